#pragma once
// The panel's one command in flight, its open dialog and what the command runner and the dialogs
// are handed of the other parts of the panel.

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/util/json.h"
#include "ui/panel/panel_dialog.h"
#include "uikit/scroll_handle.h"

namespace qm {

class PanelWindow;

namespace uikit {
class Window;
template <class T>
class Context;
}  // namespace uikit

// A folder row of the move dialog: the folder, its title and its depth below the top level.
struct PanelMoveFolderRow {
    std::string folder_id;
    std::string title;
    std::size_t depth = 0;
    bool operator==(const PanelMoveFolderRow&) const = default;
};

// The operations of the panel's page and records that commands and dialogs call. The view wires
// them when it is built; one left empty fails with kPanelStepUnavailableText as the notice.
struct PanelCommandHandlers {
    // Opens `folder_id` (none: the favorite itself) inside the favorite `favorite_id`.
    std::function<void(PanelWindow&, std::string favorite_id, std::optional<std::string> folder_id,
                       uikit::Window&, uikit::Context<PanelWindow>&)>
        navigate_folder;
    // Reloads the page shown.
    std::function<void(PanelWindow&, uikit::Window&, uikit::Context<PanelWindow>&)> reload_page;
    // Adds to `ids` every id reachable below `id` in the favorites tree (the id itself not).
    std::function<void(const Json& tree, const std::string& id, std::set<std::string>& ids)>
        collect_descendants;
    // The folder column's rows of the panel's layout with exactly `expanded` open, in tree order.
    std::function<std::vector<PanelMoveFolderRow>(const PanelWindow&,
                                                  const std::set<std::string>& expanded)>
        navigation_rows;
};

struct PanelCommandState {
    bool in_flight = false;
    // The panel told the host that one of its overlays (a file or folder picker) is open for
    // the command.
    bool overlay_mark = false;

    // The open dialog; none when no dialog is shown.
    std::optional<PanelDialog> dialog;
    // Raised when a dialog opens, when it closes and when a rename starts: a title fetch or a
    // save of an older dialog is dropped.
    std::uint64_t dialog_generation = 0;
    // The move dialog's folder list.
    uikit::ScrollHandle move_list_scroll;

    PanelCommandHandlers handlers;
};

}  // namespace qm
