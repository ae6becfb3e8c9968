#pragma once
// The context-menu popup's view and what it draws: a rounded card floating 8 px inside its
// transparent window (or, opaque, a square card filling the window), with ordinary items (icon and
// label), section captions, thin separators and groups of quick actions drawn as a grid of tiles or
// a flow of chips. Every choosable element lights up under the pointer and hands its id to the
// requester's choice handler after the click has been dispatched, as long as the popup is armed.
//
// The sizes here are the ones context_menu_layout estimates the window from; labels are
// wrapped or clipped inside fixed boxes because text is never measured for the window size.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/context_menu/context_menu_layout.h"
#include "ui/lists/action_tiles.h"
#include "ui/preview/theme_tokens.h"
#include "uikit/app.h"
#include "uikit/color.h"
#include "uikit/div.h"
#include "uikit/element.h"
#include "uikit/window.h"

namespace qm {

// The requester's display settings copied into the popup: the font family and the light and
// dark colour sets of the design tokens. Icons come from the shared icon assets.
struct ContextMenuPalette {
    std::string font_family;
    ThemeTokens light;
    ThemeTokens dark;

    bool operator==(const ContextMenuPalette&) const = default;
};

// The choice: the route id the popup was armed with and the chosen entry's id. Runs on the UI
// thread after the click's own dispatch.
using ContextMenuChoice =
    std::function<void(std::uint64_t route_id, std::string id, uikit::App& app)>;

// The popup window's root view: the menu it shows and the requester it answers.
struct ContextMenuPopup {
    ContextMenuPalette palette;
    std::vector<ContextMenuEntry> entries;  // after grouping, in display order
    std::shared_ptr<const ContextMenuChoice> on_choose;
    // The requester's input-route id while a click may deliver a choice; 0 when disarmed.
    std::uint64_t armed_route = 0;
    float card_width = kContextMenuMinWidth;  // logical pixels
    bool dark = false;
    bool scrolls = false;  // the menu is taller than the work area: the card scrolls
    // No compositing manager shows the window's alpha: the card fills the window, square and
    // without the margin.
    bool opaque = false;
    // The keyboard's selection among the choosable elements (context_menu_choosable_ids); none
    // until a key selects one.
    std::optional<std::size_t> selected;

    uikit::AnyElement render(uikit::Window& window, uikit::Context<ContextMenuPopup>& cx);
};

// The element id of the card.
inline constexpr std::string_view kContextMenuCardId = "context-menu-card";

// The popup window's title in the UI language: the product's internal name with the UI kit's
// tag, then " · 菜单" / " · Menu".
std::string context_menu_window_title();

// The click handler of every choosable element: queues on_choose(armed route, id) to run once
// the current event has been handled; a disarmed popup ignores the click.
void on_context_menu_item_click(const ContextMenuPopup& popup, const std::string& id,
                                uikit::App& app);

// The icon name of an entry: the action tiles' table, by id (a pin toggle's by its label).
std::optional<std::string_view> context_menu_icon_name(const ContextMenuItem& item);

// The shared icon map (icon name -> embedded SVG file) of the design tokens, read once per App.
const TileIconMap& context_menu_icon_map(uikit::App& app);

// The icon `name` of `icons` at `size` px tinted `color`; nothing for no name or a name the map
// lacks.
std::optional<uikit::AnyElement> context_menu_icon(const TileIconMap& icons,
                                                   std::optional<std::string_view> name,
                                                   uikit::Rgba color, float size);

// The whole window content for one frame (the view's render): sets the title, then builds the
// transparent root and the card with every entry.
uikit::AnyElement render_context_menu_card(const ContextMenuPopup& popup, uikit::Window& window,
                                           uikit::Context<ContextMenuPopup>& cx);

// Makes `element` a choosable row for `id`: id, 8 px corners, the pointing hand, the `hover`
// background under the pointer (and all the time while the keyboard has it `selected`) and the
// click handler.
uikit::Div context_menu_hover_row(uikit::Div element, const std::string& id, uikit::Rgba hover,
                                  uikit::Context<ContextMenuPopup>& cx, bool selected = false);

// The id of the element the keyboard selected; none while nothing is selected.
std::optional<std::string> context_menu_selected_id(const ContextMenuPopup& popup);

// The colours of a card, parsed from the popup's current colour set.
struct ContextMenuColors {
    uikit::Rgba surface;
    uikit::Rgba secondary;
    uikit::Rgba text;
    uikit::Rgba text_muted;
    uikit::Rgba border;
    uikit::Rgba accent;
    uikit::Rgba error;
    uikit::Rgba tab_active;
};
ContextMenuColors context_menu_colors(const ContextMenuPopup& popup);

// One tile of a group of `columns` per row on a card of `card_width`: icon above the short
// label, 46 px high.
uikit::Div context_menu_tile(const ContextMenuItem& item, const ContextMenuColors& colors,
                             const TileIconMap& icons, float card_width, std::size_t columns,
                             uikit::Context<ContextMenuPopup>& cx, bool selected = false);
// One chip: a bordered pill with the icon and the item's own label, as wide as the label's
// estimate but never wider than the card's inside.
uikit::Div context_menu_chip(const ContextMenuItem& item, const ContextMenuColors& colors,
                             const TileIconMap& icons, float card_width,
                             uikit::Context<ContextMenuPopup>& cx, bool selected = false);

}  // namespace qm
