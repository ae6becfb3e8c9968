#pragma once
// The frame of one item row of the history and favorites lists, by the list appearance's row
// chrome, row layout and density: paddings, the gap below, border, corners, background, and the
// layers that show selection, pointer hover, the keyboard-current row, the pin marker and the
// divider. Also the relative time the rows show ("3 minutes ago", "昨天").

#include <cstdint>
#include <string>
#include <string_view>

#include "core/util/time.h"
#include "ui/lists/list_appearance.h"
#include "ui/preview/design_tokens.h"
#include "uikit/color.h"
#include "uikit/div.h"

namespace qm {

struct RowFrameMetrics {
    float padding_x = 0;
    float padding_y = 0;
    float gap_below = 0;
    float border_width = 0;
    float corner_radius = 0;
    float inner_inset_x = 0;
    float divider_inset = 0;  // 0: no divider
    bool has_divider = false;

    bool operator==(const RowFrameMetrics&) const = default;
};
RowFrameMetrics row_frame_metrics(RowChrome chrome, bool minimal, bool relaxed);

// The row's states.
struct RowFrameFlags {
    bool selected = false;
    bool current = false;  // the keyboard-current (focused) row
    bool pinned = false;
    bool last = false;
    bool hover_off = false;
    bool background_image = false;  // the window shows a custom background picture
};

// The frame element (an id'd, relatively positioned, full-width div in hover group `group`);
// the caller adds the row content as its children after the frame's own layers, which are, in
// this order and only where they apply: "frame-layer" (hairline inner layer, flush focus ring),
// "pin-marker", "divider". The gap below is the frame's bottom margin: a virtual list lays its
// rows out as roots, where a margin does not count, so a list row puts the frame in a box.
uikit::Div build_item_row_frame(std::string_view id, std::string_view group,
                                const ListAppearance& appearance, const DesignTokens& tokens,
                                bool dark, const RowFrameFlags& flags);

// The background of search hits inside a selected row: the selection colour drawn 35% of the
// way towards the accent, so that hits stand out from the selection (whose own colour is close
// to the usual hit colour) in both palettes. "#RRGGBBAA".
std::string selected_row_search_hit_color(const ThemeTokens& palette);
// The tokens a selected row's body is drawn with: the hit colour (the palettes' `selected`)
// replaced by selected_row_search_hit_color in the light and the dark palette.
DesignTokens selected_row_body_tokens(const DesignTokens& tokens);

struct RelativeTimeText {
    std::string label;      // the given label, trimmed
    std::string timestamp;  // the given timestamp text
    std::string relative;   // empty when the timestamp is not RFC 3339

    bool operator==(const RelativeTimeText&) const = default;
};
// The relative time of an RFC 3339 timestamp against `now`, in the UI language; dates older or
// later than 30 days in local time.
RelativeTimeText format_relative_time(std::string_view label, std::string_view timestamp,
                                      Instant now);
// The same against the current time.
RelativeTimeText format_relative_time(std::string_view label, std::string_view timestamp);

// The alpha-weighted mix of two colour texts with weight w for `first`; transparent when both
// weigh nothing.
uikit::Hsla mix_theme_colors(std::string_view first, std::string_view second, double weight);
// "#"s skipped; empty: black, alpha 1; 8 hex digits: RRGGBBAA; other hex: RRGGBB, alpha 1;
// not hex: black, alpha 0 for 8 characters and 1 otherwise.
struct ParsedHexColor {
    std::uint8_t r = 0, g = 0, b = 0;
    float alpha = 1;

    bool operator==(const ParsedHexColor&) const = default;
};
ParsedHexColor parse_hex_color_text(std::string_view text);

}  // namespace qm
