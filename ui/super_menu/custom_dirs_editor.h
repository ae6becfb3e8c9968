#pragma once
// The file category's editor of the custom directories: the button that opens it, the editor
// panel over the menu and its commands. The panel lists the folders open in the file manager
// (each with a one-click add) and the current custom lines (move up, move down, remove); its
// toolbar picks a folder, inserts a separator and reloads. Every command edits a copy of the
// line list on the UI thread and has the core save the whole list in a background job; the
// editor never writes a file itself. One command at a time: the window's busy flag is held from
// the start of a command until its result is applied.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/menu/service/window_actions/super_menu_window_requests.h"
#include "core/util/json.h"
#include "ui/super_menu/super_menu_frame.h"
#include "uikit/element.h"
#include "uikit/entity.h"
#include "uikit/executor.h"
#include "uikit/task.h"

namespace qm {

class SuperMenuWindowHost;

namespace uikit {
class Window;
}
struct SuperMenuView;

// The editor's share of the view.
struct CustomDirsState {
    bool custom_dirs_open = false;
    Json custom_dirs;  // the custom-directories document; null until loaded
    std::optional<uikit::Task<void>> custom_dirs_load_task;
};

// The editor panel (drawn while custom_dirs_open).
uikit::AnyElement render_custom_dirs_editor(SuperMenuView& view, uikit::Window& window,
                                            uikit::Context<SuperMenuView>& cx,
                                            const SuperMenuFrame& frame);

// The "manage custom directories" button: toggles the editor, loading its document on opening.
void on_custom_dirs_button_click(SuperMenuView& view, uikit::Context<SuperMenuView>& cx);

// The reset's share: editor closed, document null, load dropped.
void reset_custom_dirs(SuperMenuView& view);

// Starts a load of the custom-directories document into custom_dirs_load_task (a running one
// is dropped). Its answer is kept only while the view shows the same session, the session is
// current, the view was not reset and the editor is still open; a file manager whose folders
// cannot be listed then puts its reason into the status line. Nothing without a session.
void begin_custom_dirs_document_load(SuperMenuView& view, uikit::Context<SuperMenuView>& cx);

// The load itself: the core's document read in the background, applied as described above.
uikit::Task<void> custom_dirs_document_load(uikit::WeakEntity<SuperMenuView> view,
                                            std::shared_ptr<const SuperMenuWindowHost> host,
                                            SuperMenuSessionRef session,
                                            std::uint64_t reset_generation, uikit::AsyncApp cx);

// The input of one command's background job: the session, a handle to the host, the command
// and the complete new line list.
struct CustomDirsJob {
    std::string session_id;
    std::uint32_t generation = 0;
    std::shared_ptr<const SuperMenuWindowHost> host;
    std::string command;
    std::vector<std::string> lines;
};

// The job: "Session not found" when the session is no longer current; for "pick", the folder
// browser's folder appended (nothing to change when it was cancelled or gave no path, and the
// session tested again once it answers); then the core's save of the list: its answer is the
// new document, its error the error.
std::variant<std::monostate, std::string, Json> custom_dirs_command_job(CustomDirsJob job);

// Runs the command `name` ("up", "down", "remove" on row `index`; "add" with the folder in
// `argument`; "pick"; "separator"). Ignored without a current session, while busy, when the
// row guard fails or for an unknown name; otherwise the edited list is saved as the view's
// action.
void run_custom_dirs_command(SuperMenuView& view, std::string_view name, std::size_t index,
                             std::string_view argument, uikit::Context<SuperMenuView>& cx);

}  // namespace qm
