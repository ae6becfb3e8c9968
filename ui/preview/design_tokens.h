#pragma once
// The design-token document: sizes, fonts, layout, palettes, icon files and scrollbar metrics
// that every window draws with, read from the built-in document and validated in one step.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "core/util/expected.h"
#include "core/util/json.h"
#include "ui/preview/layout_tokens.h"
#include "ui/preview/theme_tokens.h"

namespace qm {

// The history window's size when the command line gives none.
struct WindowTokens {
    float width = 0;
    float height = 0;

    bool operator==(const WindowTokens&) const = default;
};

struct TypographyTokens {
    std::string font_family;
    std::string fallback_font_family;
    float font_size = 0;
    float small_font_size = 0;
    float title_font_size = 0;
    float category_font_size = 0;
    float line_height = 0;  // a multiple of the font size
    std::uint16_t text_weight = 0;

    bool operator==(const TypographyTokens&) const = default;
};

// The search box in the history window's title bar.
struct TitlebarSearchTokens {
    float button_size = 0;
    float min_search_width = 0;
    float preferred_search_width = 0;
    float min_drag_width = 0;  // title-bar width kept free for dragging the window

    bool operator==(const TitlebarSearchTokens&) const = default;
};

// Metrics of the settings window.
struct SettingsTokens {
    float width = 0;
    float height = 0;
    float min_width = 0;
    float min_height = 0;
    float sidebar_width = 0;
    float sidebar_item_height = 0;
    float sidebar_padding = 0;
    float content_padding_x = 0;
    float content_padding_y = 0;
    float page_title_font_size = 0;
    float group_title_font_size = 0;
    float description_font_size = 0;
    float card_radius = 0;
    float row_padding_x = 0;
    float row_padding_y = 0;
    float row_gap = 0;
    float control_height = 0;
    float control_width = 0;
    float chip_height = 0;
    float chip_padding_x = 0;
    float switch_width = 0;
    float switch_height = 0;
    float panel_width = 0;

    bool operator==(const SettingsTokens&) const = default;
};

// The overlay scrollbar of lists; durations in milliseconds, opacities from 0 to 1.
struct ScrollbarTokens {
    float hit_width = 0;
    float thumb_width = 0;
    float thumb_expanded_width = 0;
    float thumb_inset_right = 0;
    float min_thumb = 0;
    float idle_hide_ms = 0;
    float fade_in_ms = 0;
    float fade_out_ms = 0;
    float thumb_alpha = 0;
    float thumb_hover_alpha = 0;
    float thumb_drag_alpha = 0;
    float track_alpha = 0;

    bool operator==(const ScrollbarTokens&) const = default;
};

// The whole validated document. A plain value: windows keep and may change their own copies.
struct DesignTokens {
    std::uint32_t schema_version = 0;
    WindowTokens window;
    TypographyTokens typography;
    LayoutTokens layout;
    TitlebarSearchTokens titlebar_search;
    SettingsTokens settings;
    ThemeVariants themes;
    std::map<std::string, std::string> icons;  // icon name -> SVG file name under assets/
    ScrollbarTokens scrollbar;

    bool operator==(const DesignTokens&) const = default;
};

// Parses and validates a design-token document; the record, or one error text: a JSON fault
// behind "Invalid clipboard design tokens: ", or the text of the first broken rule.
Expected<DesignTokens, std::string> load_design_tokens(std::string_view text);

// The editor window's lookup of one `editorDock` number in the generically parsed document:
// the number as a float when the root object's `editorDock` object holds the key with a finite,
// non-negative JSON number, else the caller's fallback.
float editor_dock_number(const Json& document, std::string_view key, float fallback);

}  // namespace qm
