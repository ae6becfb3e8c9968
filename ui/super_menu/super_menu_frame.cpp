#include "ui/super_menu/super_menu_frame.h"

#include <algorithm>

namespace qm {

namespace {

constexpr float kEdgeMargin = 12;
constexpr float kColumnGap = 6;

// value clamped into [min(12, upper), upper]: the layout clamp that never inverts.
float clamp_in_margin(float value, float upper) {
    return std::clamp(value, std::min(kEdgeMargin, upper), upper);
}

// value clamped into [lower, upper], the upper bound winning when the two cross.
float clamp_upper_wins(float value, float lower, float upper) {
    return std::min(std::max(value, lower), upper);
}

double state_number(const Json& state, std::string_view key, double fallback) {
    if (!state.is_object()) {
        return fallback;
    }
    const auto found = state.find(key);
    if (found == state.end()) {
        return fallback;
    }
    return menu_json_number(*found).value_or(fallback);
}

struct CategoryPanel {
    float width_cap = 660;
    float bar_height_cap = 108;
    float preferred_top = 0;
};

// One panel for every category: the tabs stay where they were when a click on one switches the
// category, so the next click lands on what it was aimed at (a bar that moved with the category
// put another category's content, such as a window's close and kill entries, under the pointer).
// It sits high, where the window hub needs it, which leaves the columns and the clipboard hub
// their room below; on a short screen higher still, so that the hub (380 high, 16 below the
// bar) fits under it rather than over it.
CategoryPanel category_panel(float height) {
    constexpr float kBarHeight = 108;
    constexpr float kHubBelowBar = 16 + 380;
    const float preferred =
        std::clamp(0.3f * height, 16.0f, 32.0f) + std::clamp(0.8f * height, 48.0f, 80.0f);
    return {660, kBarHeight,
            std::min(preferred,
                     std::max(kEdgeMargin, height - kEdgeMargin - kHubBelowBar - kBarHeight))};
}

}  // namespace

std::optional<double> super_menu_style_number(const Json& state, std::string_view key) {
    if (!state.is_object()) {
        return std::nullopt;
    }
    const auto style = state.find("style");
    if (style == state.end() || !style->is_object()) {
        return std::nullopt;
    }
    const auto found = style->find(key);
    if (found == style->end()) {
        return std::nullopt;
    }
    return menu_json_number(*found);
}

SuperMenuFrame super_menu_frame(float width, float height, const Json& state, float tabs_width) {
    SuperMenuFrame frame;
    frame.width = width;
    frame.height = height;
    const CategoryPanel panel = category_panel(height);
    const float wanted = std::max(panel.width_cap, tabs_width);

    frame.panel_width = std::min(wanted, std::max(width - 24, 1.0f));
    const float right_limit = std::max(width - kEdgeMargin - frame.panel_width, 0.0f);
    frame.panel_left = clamp_in_margin((width - wanted) / 2, right_limit);
    frame.bar_height = std::min(panel.bar_height_cap, std::max(height - 24, 1.0f));
    const float bottom_limit = std::max(height - kEdgeMargin - frame.bar_height, 0.0f);
    frame.panel_top = clamp_in_margin(panel.preferred_top, bottom_limit);
    frame.bar_bottom = frame.panel_top + frame.bar_height;

    const double scale_x = std::max(state_number(state, "hostDpiScaleX", 1), 0.1);
    const double scale_y = std::max(state_number(state, "hostDpiScaleY", 1), 0.1);
    const double anchor_x =
        (state_number(state, "anchorScreenX", 0) - state_number(state, "overlayLeftPx", 0)) /
        scale_x;
    const double anchor_y =
        (state_number(state, "anchorScreenY", 0) - state_number(state, "overlayTopPx", 0)) /
        scale_y;
    frame.anchor_x =
        clamp_upper_wins(static_cast<float>(anchor_x), kEdgeMargin, std::max(width - 180, 12.0f));
    frame.anchor_y = clamp_upper_wins(static_cast<float>(anchor_y), frame.bar_bottom + 8,
                                      std::max(height - kEdgeMargin, 12.0f));
    return frame;
}

MenuColumnMetrics menu_column_metrics(const Json& state, MenuCategory category,
                                      float viewport_width) {
    MenuColumnMetrics metrics;
    const bool file = category == MenuCategory::File;
    metrics.width = static_cast<float>(
        std::clamp(super_menu_style_number(state, "menuMaxWidth").value_or(280), 160.0, 500.0));
    if (file) {
        metrics.width = std::min(metrics.width, 240.0f);
    }
    metrics.drawn_width = std::min(metrics.width, std::max(viewport_width - 24, 1.0f));
    metrics.font_size = static_cast<float>(
        std::clamp(super_menu_style_number(state, "menuFontSize").value_or(13), 10.0, 24.0));
    if (file) {
        metrics.font_size = std::min(metrics.font_size, 12.0f);
    }
    metrics.row_height = std::max(1.25f * metrics.font_size, 20.0f) + 8;
    return metrics;
}

float custom_dirs_button_top(const SuperMenuFrame& frame) {
    return std::max(frame.height - 52, kEdgeMargin);
}

float menu_columns_bottom(const SuperMenuFrame& frame, MenuCategory category) {
    constexpr float kAboveButton = 8;
    const float bottom = category == MenuCategory::File
                             ? custom_dirs_button_top(frame) - kAboveButton
                             : frame.height - kEdgeMargin;
    return std::max(bottom, kEdgeMargin + 1);
}

float menu_column_height(const MenuColumnMetrics& metrics, std::size_t items, bool has_cursor,
                         float bottom, float note_height) {
    const float content = metrics.row_height * static_cast<float>(items) + 16 +
                          (has_cursor ? 34.0f : 0.0f) + note_height;
    return clamp_upper_wins(content, 70, std::max(bottom - kEdgeMargin, 1.0f));
}

std::vector<MenuColumnPlacement> place_menu_columns(const SuperMenuFrame& frame,
                                                    const MenuColumnMetrics& metrics,
                                                    std::span<const MenuColumnShape> columns,
                                                    float bottom) {
    std::vector<MenuColumnPlacement> placements;
    placements.reserve(columns.size());
    const float drawn = metrics.drawn_width;
    const float x_limit = std::max(frame.width - kEdgeMargin - drawn, 0.0f);
    // The columns stand side by side from the first: a later one goes right of the rightmost
    // while that fits, else left of the leftmost, so that none covers another. Only when the
    // viewport has room on neither side does a column cover one, the oldest not yet covered.
    float leftmost = 0;
    float rightmost = 0;
    std::size_t covered = 0;
    for (std::size_t index = 0; index < columns.size(); ++index) {
        MenuColumnPlacement placement;
        placement.width = drawn;
        placement.height =
            menu_column_height(metrics, columns[index].items, columns[index].has_cursor, bottom,
                               columns[index].note_height);
        float y = frame.anchor_y;
        if (index == 0) {
            placement.x = clamp_in_margin(frame.anchor_x, x_limit);
            leftmost = placement.x;
            rightmost = placement.x;
        } else {
            y = columns[index].anchor_y;
            const float right = rightmost + drawn + kColumnGap;
            const float left = leftmost - kColumnGap - drawn;
            if (right + drawn <= frame.width - kEdgeMargin) {
                placement.x = right;
                rightmost = right;
            } else if (left >= kEdgeMargin) {
                placement.x = left;
                leftmost = left;
            } else {
                placement.x = placements[std::min(covered, index - 1)].x;
                ++covered;
            }
        }
        placement.y = clamp_in_margin(y, std::max(bottom - placement.height, 0.0f));
        placements.push_back(placement);
    }
    return placements;
}

std::vector<MenuColumnPlacement> place_open_menu_columns(const SuperMenuFrame& frame,
                                                         const Json& state, MenuCategory category,
                                                         std::span<const MenuColumn> columns,
                                                         std::span<const float> note_heights) {
    const MenuColumnMetrics metrics = menu_column_metrics(state, category, frame.width);
    std::vector<MenuColumnShape> shapes;
    shapes.reserve(columns.size());
    for (std::size_t index = 0; index < columns.size(); ++index) {
        const MenuColumn& column = columns[index];
        shapes.push_back({column.items.size(), column.next_cursor.has_value(), column.anchor_y,
                          index < note_heights.size() ? note_heights[index] : 0.0f});
    }
    return place_menu_columns(frame, metrics, shapes, menu_columns_bottom(frame, category));
}

}  // namespace qm
