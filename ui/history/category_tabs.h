#pragma once
// The tabs above the history list: one per category tab of the view (choosing one changes the
// active category id, which decides the query's type and category record) and one per process
// preset (choosing one makes it the selected preset, which gives the query's process filter).
// The bar that places them (which tabs fit, the more-categories menu for the rest) belongs to
// the window hosting the list; it calls these builders with the indices of the tabs to show.
// Tabs keep no state: every repaint builds them from the view.

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "ui/lists/effective_theme.h"
#include "ui/lists/process_presets.h"
#include "uikit/app.h"
#include "uikit/div.h"
#include "uikit/element.h"
#include "uikit/window.h"

namespace qm {

class HistoryListView;

// What a click on a process tab runs: the preset's id and nothing else.
using ProcessTabSelect =
    std::function<void(const std::string& preset_id, uikit::Window&, uikit::App&)>;

// One element per index of `view.config.category_tabs`, in the order given (an index past the
// end is skipped). Element id ("category", index); active when the tab's id equals the view's
// active category id (so two tabs with that id are both active, and an id that no tab has
// leaves none active). A tab is drawn as its icon alone when its index is `icon_only_index` or
// its id is "top"; otherwise as its label. Tooltip: the label. Click: select_category_tab.
std::vector<uikit::AnyElement> category_tab_items(HistoryListView& view,
                                                  std::span<const std::size_t> indices,
                                                  std::optional<std::size_t> icon_only_index,
                                                  const EffectiveTheme& theme,
                                                  uikit::Window& window,
                                                  uikit::Context<HistoryListView>& cx);

// One element per index of `models` (an index past the end is skipped), each with the model's
// tooltip.
std::vector<uikit::AnyElement> process_tab_items(const std::vector<ProcessTab>& models,
                                                 std::span<const std::size_t> indices,
                                                 const EffectiveTheme& theme, bool dark,
                                                 const ProcessTabSelect& on_select);

// One process tab: element id "process-tab-" and the preset id (kept as it is, spaces and
// all); its label in `text` when active and `textSecondary` otherwise, on `neutralActive` when
// active and with a border in `border` when not, `hover` under the pointer. Click: `on_select`
// with the preset's id.
uikit::Div render_process_tab(const ProcessTab& model, const EffectiveTheme& theme, bool dark,
                              const ProcessTabSelect& on_select);

// A category tab's click: closes the more-categories menu, makes `tab_id` the active category
// id (the all-items tab, of type "all", also switches the process filter off), focuses the list,
// cancels the pending hover preview and reloads (also when the tab was already active).
void select_category_tab(HistoryListView& view, const std::string& tab_id, uikit::Window& window,
                         uikit::Context<HistoryListView>& cx);

// A process tab's click as the list hosts it (its row of the more-categories menu too): closes
// the menu, makes `preset_id` the selected preset (or, when it is the selected one already,
// switches the process filter off), focuses the list, cancels the pending hover preview and
// reloads.
void select_process_preset(HistoryListView& view, const std::string& preset_id,
                           uikit::Window& window, uikit::Context<HistoryListView>& cx);

// The selection callback that runs select_process_preset on the view of `cx`.
ProcessTabSelect process_preset_selector(uikit::Context<HistoryListView>& cx);

}  // namespace qm
