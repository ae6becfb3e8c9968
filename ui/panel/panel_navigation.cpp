#include "ui/panel/panel_navigation.h"

#include <algorithm>
#include <array>
#include <utility>

#include "ui/panel/panel_page_records.h"
#include "ui/panel/panel_presentation.h"

namespace qm {
namespace {

enum class NavigationMove : std::uint8_t { Previous, Next, First, Last, Activate };

struct NavigationKey {
    std::string_view name;
    NavigationMove move;
};

// The key names compared exactly; both spellings are listed where both arrive.
constexpr std::array kNavigationKeys{
    NavigationKey{"up", NavigationMove::Previous},
    NavigationKey{"left", NavigationMove::Previous},
    NavigationKey{"ArrowUp", NavigationMove::Previous},
    NavigationKey{"ArrowLeft", NavigationMove::Previous},
    NavigationKey{"down", NavigationMove::Next},
    NavigationKey{"right", NavigationMove::Next},
    NavigationKey{"ArrowDown", NavigationMove::Next},
    NavigationKey{"ArrowRight", NavigationMove::Next},
    NavigationKey{"Home", NavigationMove::First},
    NavigationKey{"home", NavigationMove::First},
    NavigationKey{"End", NavigationMove::Last},
    NavigationKey{"end", NavigationMove::Last},
    NavigationKey{"Enter", NavigationMove::Activate},
    NavigationKey{"enter", NavigationMove::Activate},
};

std::optional<NavigationMove> navigation_move(std::string_view key) {
    for (const NavigationKey& entry : kNavigationKeys) {
        if (entry.name == key)
            return entry.move;
    }
    return std::nullopt;
}

}  // namespace

void select_panel_item(PanelWindow& panel, std::size_t index, bool toggle, bool range,
                       uikit::Context<PanelWindow>& cx) {
    const std::vector<Json>& items = panel.page.visible_items;
    if (index >= items.size())
        return;
    PanelSelection& selection = panel.selection;
    std::string id = panel_item_id(items[index]);
    if (range) {
        const std::size_t base = selection.anchor.value_or(index);
        const std::size_t low = std::min(index, base);
        const std::size_t high = std::min(std::max(index, base), items.size() - 1);
        std::set<std::string> selected;
        for (std::size_t i = low; i <= high; ++i)
            selected.insert(panel_item_id(items[i]));
        selection.selected = std::move(selected);
    } else if (toggle) {
        if (selection.selected.erase(id) == 0)
            selection.selected.insert(std::move(id));
        selection.anchor = index;
    } else {
        selection.selected = {std::move(id)};
        selection.anchor = index;
    }
    selection.cursor = index;
    const std::vector<PanelVisualRow>& rows = panel.page.rows.visual_rows;
    const auto row = std::ranges::find_if(
        rows, [index](const PanelVisualRow& r) { return r.start <= index && index < r.end; });
    if (row != rows.end())
        panel.page.rows.list_state.scroll_to_reveal_item(
            static_cast<std::size_t>(row - rows.begin()));
    cx.notify();
}

void press_panel_item(PanelWindow& panel, std::size_t index, uikit::Modifiers modifiers,
                      const PanelOverlayState& overlays, uikit::Window& window,
                      uikit::Context<PanelWindow>& cx) {
    if (panel.command.in_flight || overlays.dialog_open)
        return;
    if (panel.focus_handle)
        window.focus(*panel.focus_handle);
    if (modifiers.control || modifiers.platform) {
        select_panel_item(panel, index, true, modifiers.shift, cx);
        return;
    }
    if (modifiers.shift || panel.selection.selected.empty()) {
        select_panel_item(panel, index, false, modifiers.shift, cx);
        return;
    }
    const std::vector<Json>& items = panel.page.visible_items;
    if (index < items.size() && panel.selection.selected.contains(panel_item_id(items[index]))) {
        panel.selection.cursor = index;
        cx.notify();
        return;
    }
    select_panel_item(panel, index, false, false, cx);
}

void handle_panel_navigation_key(PanelWindow& panel, std::string_view key,
                                 const std::optional<SurfaceRequestEnvelope>& route_request,
                                 const PanelOverlayState& overlays,
                                 const PanelNavigationHandlers& handlers, uikit::Window& window,
                                 uikit::Context<PanelWindow>& cx) {
    if (!is_panel_presentation_current(panel) || panel.page.page_loading || overlays.dialog_open ||
        overlays.settings_shown || panel.menu.target || panel.page.visible_items.empty())
        return;
    const std::optional<NavigationMove> move = navigation_move(key);
    if (!move)
        return;
    const std::size_t last = panel.page.visible_items.size() - 1;
    const std::optional<std::size_t> cursor = panel.selection.cursor;
    std::size_t position = 0;
    switch (*move) {
        case NavigationMove::Activate:
            if (handlers.activate_cursor_item)
                handlers.activate_cursor_item(panel, route_request, window, cx);
            return;
        case NavigationMove::Previous:
            position = cursor ? (*cursor == 0 ? 0 : std::min(*cursor - 1, last)) : last;
            break;
        case NavigationMove::Next:
            position = cursor ? std::min(*cursor + 1, last) : 0;
            break;
        case NavigationMove::First:
            position = 0;
            break;
        case NavigationMove::Last:
            position = last;
            break;
    }
    select_panel_item(panel, position, false, false, cx);
}

}  // namespace qm
