#pragma once
// The content of one action tile of a list's context menu: the row of square-ish tiles above
// the ordinary menu rows shows the most frequent actions as an icon with a short label under
// it. The popup builds the tile's button (corners, id, click) around this content.

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "uikit/color.h"
#include "uikit/div.h"
#include "uikit/element.h"

namespace qm {

// One action of the tile row.
struct ActionTileItem {
    std::string label;    // the menu's label of the action, already in the UI language
    std::string id;       // the action id ("paste", "pin-toggle", "copy-only", ...)
    bool danger = false;  // destructive: icon and label in the error colour

    bool operator==(const ActionTileItem&) const = default;
};

// The colours the popup hands its tiles: the theme's accent, error and text colours.
struct ActionTileColors {
    uikit::Rgba accent;  // icons of ordinary tiles
    uikit::Rgba error;   // icon and label of danger tiles
    uikit::Rgba text;    // labels of ordinary tiles
};

// The icon map of the design tokens: icon name -> SVG file name of the embedded assets.
using TileIconMap = std::map<std::string, std::string>;

// Whether a pin toggle's label says unpin: it contains "取消" but not "或", or it is exactly
// "unpin" in any ASCII letter case.
bool is_unpin_label(std::string_view label);
// The icon name of the item's action id (a pin toggle's by its label); none for other ids.
std::optional<std::string_view> action_tile_icon(const ActionTileItem& item);
// The tile's short label in the UI language for the ids that have one, else the item's label.
std::string action_tile_label(const ActionTileItem& item);
// The icon `name` of the map as a `size` x `size` px SVG element tinted `color`; none when the
// map has no such name.
std::optional<uikit::AnyElement> render_tile_icon(const TileIconMap& icons, std::string_view name,
                                                  uikit::Rgba color, float size);
// The tile: a `tile_width` x 46 px column centring an 18 px icon (when there is one) above the
// short label ("tile-label", clipped to the tile's width).
uikit::Div render_action_tile(const ActionTileItem& item, const ActionTileColors& colors,
                              const TileIconMap& icons, float tile_width);

}  // namespace qm
