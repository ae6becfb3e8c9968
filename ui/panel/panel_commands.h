#pragma once
// The favorite panel's command runner. Every action of the panel whose work is a host operation
// (running an item, adding favorites from files, folders, the clipboard or the browser, opening
// or revealing a file, pasting or copying items, deleting items, undoing the last drag) goes
// through start_panel_command: at most one command per panel is in flight, a second start is
// ignored, the work runs on the UI framework's background executor with the panel's host
// (FavoritePanelHost) held shared, and its reply is applied on the UI thread only while the panel's
// command generation and presentation key are still the ones the command started with.
//
// Applying a reply: an error text becomes the notice unchanged; a reply whose `ok` is false
// becomes "操作未完成" / "Operation did not complete"; {"action": "navigate",
// "navigateFolderId": id} opens that folder inside the panel's favorite; otherwise a command
// that reloads on success reloads the page.
//
// Entry points for the other parts of the panel:
// - start_panel_command(panel, work, window, cx): the menus, keys, selection bar and drag undo
//   start their command here with a PanelCommandWork; panel_add_command and
//   panel_shell_path_command build the work of the add menu's and the item menu's ids;

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/favorites/panel/service/panel_input_session.h"
#include "core/util/expected.h"
#include "core/util/json.h"
#include "ui/panel/panel_window.h"
#include "uikit/app.h"
#include "uikit/window.h"

namespace qm {

// What the background half of a command yields: the operation's reply or its error text.
using PanelReply = Expected<Json, std::string>;

// The notice of a reply whose `ok` is false.
inline constexpr std::string_view kPanelNotCompletedChinese = "操作未完成";
inline constexpr std::string_view kPanelNotCompletedEnglish = "Operation did not complete";
// The notice of a panel step whose handler the view did not wire.
inline constexpr std::string_view kPanelStepUnavailableText = "This panel action is not available.";

// ----- The work of each command

// A tile clicked or Enter: invoke_favorite_for_surface {"favorId", "itemId"} with the session
// resolved at activation.
struct PanelInvokeItem {
    std::string favorite_id;
    std::string item_id;
    PanelInputSession target;
};
// "add-files" / "add-directories": the picker above the panel, then add_favor_paths
// {"parentId", "paths"}; a cancelled pick answers {"ok": true} without adding, a dialog that
// could not be shown the text saying why.
struct PanelAddPaths {
    enum class Picker : std::uint8_t { Files, Directories };
    Picker picker = Picker::Files;
    std::string parent_id;
    // The panel's window, which the dialog shows above (0: none).
    WindowHandle owner = 0;
};
// "add-clipboard" (no option) and "clipboard-text" / "-files" / "-action": the clipboard read
// on the background executor (empty when headless or unreadable), then add_favor_from_clipboard
// {"parentId", "optionKey"}.
struct PanelAddFromClipboard {
    std::string parent_id;
    std::optional<std::string> option_key;
};
// "add-link": add_favor_browser_link {"parentId"}.
struct PanelAddLink {
    std::string parent_id;
};
// "open-file" (open_shell_path), "reveal-file" and "reveal-folder" (reveal_shell_path of the
// path, or of its folder).
struct PanelShellPath {
    enum class Action : std::uint8_t { Open, RevealFile, RevealFolder };
    Action action = Action::Open;
    std::string path;
};
// "paste" and "copy-only": paste_favor_item_for_menu / copy_favor_item_for_menu {"id"} once per
// id with the resolved target, stopping at the first failure.
struct PanelPasteItems {
    std::vector<std::string> ids;
    PanelInputSession target;
};
struct PanelCopyItems {
    std::vector<std::string> ids;
    PanelInputSession target;
};
// "delete": delete_favor_item {"id"} once per id, stopping at the first failure.
struct PanelDeleteItems {
    std::vector<std::string> ids;
};
// Work another part of the panel writes (the undo of the last drag organisation, which holds
// its accepted-write ticket): run once on the background executor with the host.
struct PanelHostWork {
    std::move_only_function<PanelReply(const FavoritePanelHost&)> run;
    bool reload_on_success = false;
};

using PanelCommandWork =
    std::variant<PanelInvokeItem, PanelAddPaths, PanelAddFromClipboard, PanelAddLink,
                 PanelShellPath, PanelPasteItems, PanelCopyItems, PanelDeleteItems, PanelHostWork>;

// Whether the command reloads the page after a success: the adds, the deletion and a host work
// that says so.
bool panel_command_reloads(const PanelCommandWork& work);

// The add menu's commands by id ("add-files", "add-directories", "add-clipboard",
// "clipboard-text", "clipboard-files", "clipboard-action", "add-link"), adding to `parent_id`
// (the page's currentFavorId); none for another id.
std::optional<PanelCommandWork> panel_add_command(std::string_view command_id,
                                                  std::string parent_id);
// The item menu's "open-file", "reveal-file" and "reveal-folder" on the item's first file path;
// none for another id.
std::optional<PanelCommandWork> panel_shell_path_command(std::string_view command_id,
                                                         std::string path);

// The command as it runs: its work, and what the start captured.
struct PanelCommand {
    PanelCommandWork work;
    bool reload_on_success = false;
    std::uint64_t generation = 0;
    PanelPresentationKey presentation_key;
    uikit::AnyWindowHandle window;
    uikit::WeakEntity<PanelWindow> panel;
    std::shared_ptr<const FavoritePanelHost> host;
};

// The background half: builds the request of the work, calls its host operation(s) and returns
// the reply or the first failure. Blocks; never on the UI thread.
PanelReply run_panel_command_work(const FavoritePanelHost& host, PanelCommandWork work);

// ----- The runner (UI thread)

// Starts the command unless one is in flight, the page is loading or the presentation is not
// current (then the work is dropped without a message); true when it started.
bool start_panel_command(PanelWindow& panel, PanelCommandWork work, uikit::Window& window,
                         uikit::Context<PanelWindow>& cx);

// The start's last steps, for a starter that made the checks itself: command in flight set,
// notice cleared, command generation raised, the values captured, the task spawned.
void launch_panel_command(PanelWindow& panel, PanelCommandWork work, uikit::Window& window,
                          uikit::Context<PanelWindow>& cx);

// Applies a command's reply to the panel (the UI-thread half of the runner).
void finish_panel_command(PanelWindow& panel, const PanelCommand& command, PanelReply reply,
                          uikit::Window& window, uikit::Context<PanelWindow>& cx);

// ----- Shared with the dialogs and the menus

// "操作未完成" / "Operation did not complete" by the UI language.
std::string panel_not_completed_text();
// True when the reply is an object whose `ok` is the boolean false.
bool panel_reply_not_ok(const Json& reply);
// The notice for a handler the view did not wire.
void report_panel_step_unavailable(PanelWindow& panel, uikit::Window& window);

}  // namespace qm
