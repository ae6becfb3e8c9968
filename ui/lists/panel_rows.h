#pragma once
// The favorite panel's visual rows: the panel items broken into lines for the window's width and
// look (one item per line in the List style, wrapping tiles otherwise), a key per line (its
// items and a digest of its look and content), and the in-place update of the panel's list state
// by the shared splice planner, keeping the items at the top on screen.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/util/json.h"
#include "ui/lists/list_reconcile.h"
#include "ui/preview/design_tokens.h"
#include "uikit/list.h"

namespace qm {

namespace uikit {
class Window;
}

// The panel's tile style.
enum class PanelStyle : std::uint8_t { Big, List, Chips, Icons };
// "Big", "List", "Chips", "Icons".
std::string_view panel_style_name(PanelStyle style);
// The style of the panel settings' appearance.panelStyle ("1"/"PanelStyle1" Big, "3"/...
// Chips, "4"/... Icons, anything else List; exact comparison).
PanelStyle panel_style(const Json& panel_settings);
// The width of one item's tile for the style, from the appearance's sizes (each clamped to
// 1..1024), never more than the available width.
float panel_tile_width(const Json& item, PanelStyle style, const Json& appearance,
                       float available_width);

// One line of the panel: the items [start, end).
struct PanelVisualRow {
    std::size_t start = 0;
    std::size_t end = 0;

    bool operator==(const PanelVisualRow&) const = default;
};

// A visual row's key: its items' (id, occurrence) pairs, and its digest (64 lowercase hex).
struct PanelRowKey {
    std::vector<std::pair<std::string, std::size_t>> items;
    std::string digest;

    bool operator==(const PanelRowKey&) const = default;
};
struct PanelRowKeyHash {
    std::size_t operator()(const PanelRowKey& key) const;
};

// The window's size in pixels and its scale factor.
struct PanelWindowSize {
    float pixel_width = 0;
    float scale = 1;
};

// The width the panel lays out for while its window size is unknown.
inline constexpr float kPanelFallbackWidth = 420;

// The panel view's fields that the row layout reads and writes.
struct PanelRowsModel {
    Json items = Json::array();            // the page's items; each object's `id` names it
    Json panel_settings = Json::object();  // holds `appearance`
    Json clip_config = Json::object();     // holds `fontFamilyString`
    Json favorites_tree = Json::object();  // holds `items`: id -> {childrenCount, ...}
    DesignTokens tokens;
    std::optional<PanelWindowSize> window_size;
    bool folder_sidebar_shown = false;
    // Written by the reconcile, read by the renderer.
    float available_row_width = 0;
    std::vector<PanelVisualRow> visual_rows;
    std::vector<PanelRowKey> row_keys;
    uikit::ListState list_state;
};

// The row width available to the tiles.
float panel_available_width(const PanelRowsModel& model, PanelStyle style);
// The items broken into visual rows for the style and width.
std::vector<PanelVisualRow> break_panel_rows(const Json& items, PanelStyle style,
                                             const Json& appearance, float available_width);
// The keys of the visual rows of the model's items for the style and width.
std::vector<PanelRowKey> panel_row_keys(const PanelRowsModel& model,
                                        std::span<const PanelVisualRow> rows, PanelStyle style,
                                        float available_width);
// Brings the list state in line with the items, settings, look and width: new visual rows and
// keys, the list state reset, left alone or spliced, the items at the top kept on screen; the
// window (when given) is redrawn.
ReconcileReport reconcile_panel_rows(PanelRowsModel& model, uikit::Window* window);

}  // namespace qm
