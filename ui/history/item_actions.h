#pragma once
// The history window's actions on items: which rows an action targets, the named actions of
// the window's keys and clicks, the list's row actions (hover buttons, clicks by the execute
// mode, body entries, the row menu). Each runs its host operation off the UI thread and applies
// the result only while what it was started for is still current.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/util/expected.h"
#include "ui/history/history_list_view.h"
#include "uikit/app.h"
#include "uikit/window.h"

namespace qm {

class ClipboardPreview;

// Focuses row `index` and makes it the only selected row; an index past the end does nothing.
void select_single_row(ClipboardPreview& view, std::size_t index, uikit::App& app);
// The ids an item action applies to: the multi-selection when not empty, else the focused row.
std::vector<std::string> target_item_ids(const ClipboardPreview& view, const uikit::App& app);
// Runs a named item action ("copy", "paste", "pin", "delete") on the target ids (paste: the
// focused row only); ignored while the window is busy, composing or in design preview.
// "addText" and "clearHistory" open those dialogs (open_history_dialog); "favorite" says that
// the favorites are not available; any other name fails with "Unknown operation". The
// result comes back as the entity's events (ErrorText; HistoryChanged after "pin", "delete").
void run_item_action(ClipboardPreview& view, std::string_view action, uikit::Window& window,
                     uikit::Context<ClipboardPreview>& cx);
// Opens the row context menu for the ids: the in-window menu is not built, so this fails with
// its unavailable text.
Expected<void, std::string> open_list_context_menu(ClipboardPreview& view,
                                                   std::vector<std::string> target_ids);
// The list's row actions for the window `view` (hover buttons, clicks by the execute mode, body
// entries, the row menu); each runs one effect cycle later on the window. The design preview's
// skip every host action as the window does.
std::shared_ptr<HistoryListActions> make_history_list_actions(
    uikit::WeakEntity<ClipboardPreview> view, uikit::AnyWindowHandle window, uikit::App& app);


}  // namespace qm
