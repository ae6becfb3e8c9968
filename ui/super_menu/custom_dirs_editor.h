#pragma once
// The file category's editor of the custom directories: the button that opens it, the editor
// panel over the menu and its commands.

#include <optional>

#include "core/util/json.h"
#include "ui/super_menu/super_menu_frame.h"
#include "uikit/element.h"
#include "uikit/entity.h"
#include "uikit/task.h"

namespace qm {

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

}  // namespace qm
