#include "ui/preview/design_tokens.h"

#include <array>
#include <cfloat>
#include <cmath>
#include <limits>
#include <utility>

#include "core/util/expected.h"
#include "core/util/text.h"
#include "ui/preview/token_reader.h"

namespace qm {
namespace {

using token_json::Cursor;
using token_json::Field;
using token_json::field;
using token_json::field_with;
using token_json::Read;

constexpr std::string_view kParsePrefix = "Invalid clipboard design tokens: ";

Read<void> read_window(Cursor& cursor, WindowTokens& out) {
    static constexpr std::array<Field<WindowTokens>, 2> kFields = {{
        field<&WindowTokens::width>("width"),
        field<&WindowTokens::height>("height"),
    }};
    return token_json::read_record(cursor, "struct WindowTokens", kFields, out);
}

Read<void> read_typography(Cursor& cursor, TypographyTokens& out) {
    static constexpr std::array<Field<TypographyTokens>, 8> kFields = {{
        field<&TypographyTokens::font_family>("fontFamily"),
        field<&TypographyTokens::fallback_font_family>("fallbackFontFamily"),
        field<&TypographyTokens::font_size>("fontSize"),
        field<&TypographyTokens::small_font_size>("smallFontSize"),
        field<&TypographyTokens::title_font_size>("titleFontSize"),
        field<&TypographyTokens::category_font_size>("categoryFontSize"),
        field<&TypographyTokens::line_height>("lineHeight"),
        field<&TypographyTokens::text_weight>("textWeight"),
    }};
    return token_json::read_record(cursor, "struct TypographyTokens", kFields, out);
}

template <std::size_t I>
Read<void> read_layout_field(Cursor& cursor, LayoutTokens& out) {
    if constexpr (kLayoutTokenFields[I].member == nullptr) {
        return token_json::read_value(cursor, out.text_max_lines);
    } else {
        return token_json::read_value(cursor, out.*kLayoutTokenFields[I].member);
    }
}

template <std::size_t... I>
constexpr std::array<Field<LayoutTokens>, sizeof...(I)> layout_fields(std::index_sequence<I...>) {
    return {{Field<LayoutTokens>{kLayoutTokenFields[I].key, &read_layout_field<I>}...}};
}

Read<void> read_layout(Cursor& cursor, LayoutTokens& out) {
    static constexpr auto kFields = layout_fields(std::make_index_sequence<kLayoutTokenCount>{});
    return token_json::read_record(cursor, "struct LayoutTokens", kFields, out);
}

Read<void> read_titlebar_search(Cursor& cursor, TitlebarSearchTokens& out) {
    static constexpr std::array<Field<TitlebarSearchTokens>, 4> kFields = {{
        field<&TitlebarSearchTokens::button_size>("buttonSize"),
        field<&TitlebarSearchTokens::min_search_width>("minSearchWidth"),
        field<&TitlebarSearchTokens::preferred_search_width>("preferredSearchWidth"),
        field<&TitlebarSearchTokens::min_drag_width>("minDragWidth"),
    }};
    return token_json::read_record(cursor, "struct TitlebarSearchTokens", kFields, out);
}

Read<void> read_settings(Cursor& cursor, SettingsTokens& out) {
    static constexpr std::array<Field<SettingsTokens>, 23> kFields = {{
        field<&SettingsTokens::width>("width"),
        field<&SettingsTokens::height>("height"),
        field<&SettingsTokens::min_width>("minWidth"),
        field<&SettingsTokens::min_height>("minHeight"),
        field<&SettingsTokens::sidebar_width>("sidebarWidth"),
        field<&SettingsTokens::sidebar_item_height>("sidebarItemHeight"),
        field<&SettingsTokens::sidebar_padding>("sidebarPadding"),
        field<&SettingsTokens::content_padding_x>("contentPaddingX"),
        field<&SettingsTokens::content_padding_y>("contentPaddingY"),
        field<&SettingsTokens::page_title_font_size>("pageTitleFontSize"),
        field<&SettingsTokens::group_title_font_size>("groupTitleFontSize"),
        field<&SettingsTokens::description_font_size>("descriptionFontSize"),
        field<&SettingsTokens::card_radius>("cardRadius"),
        field<&SettingsTokens::row_padding_x>("rowPaddingX"),
        field<&SettingsTokens::row_padding_y>("rowPaddingY"),
        field<&SettingsTokens::row_gap>("rowGap"),
        field<&SettingsTokens::control_height>("controlHeight"),
        field<&SettingsTokens::control_width>("controlWidth"),
        field<&SettingsTokens::chip_height>("chipHeight"),
        field<&SettingsTokens::chip_padding_x>("chipPaddingX"),
        field<&SettingsTokens::switch_width>("switchWidth"),
        field<&SettingsTokens::switch_height>("switchHeight"),
        field<&SettingsTokens::panel_width>("panelWidth"),
    }};
    return token_json::read_record(cursor, "struct SettingsTokens", kFields, out);
}

template <std::size_t I>
Read<void> read_theme_color(Cursor& cursor, ThemeTokens& out) {
    return token_json::read_value(cursor, out.*kThemeColorFields[I].member);
}

template <std::size_t... I>
constexpr std::array<Field<ThemeTokens>, sizeof...(I)> theme_fields(std::index_sequence<I...>) {
    return {{Field<ThemeTokens>{kThemeColorFields[I].key, &read_theme_color<I>}...}};
}

Read<void> read_theme(Cursor& cursor, ThemeTokens& out) {
    static constexpr auto kFields = theme_fields(std::make_index_sequence<kThemeColorCount>{});
    return token_json::read_record(cursor, "struct ThemeTokens", kFields, out);
}

Read<void> read_themes(Cursor& cursor, ThemeVariants& out) {
    static constexpr std::array<Field<ThemeVariants>, 2> kFields = {{
        field_with<&ThemeVariants::light, &read_theme>("light"),
        field_with<&ThemeVariants::dark, &read_theme>("dark"),
    }};
    return token_json::read_record(cursor, "struct ThemeVariants", kFields, out);
}

// The icon map: an object of names to file names, where a name given twice keeps its last file.
Read<void> read_icons(Cursor& cursor, std::map<std::string, std::string>& out) {
    if (cursor.peek() != '{') {
        return std::unexpected(cursor.invalid_type("a map of icon names to file names"));
    }
    if (auto begun = cursor.begin_object(); !begun) {
        return begun;
    }
    std::map<std::string, std::string> icons;
    for (;;) {
        auto key = cursor.next_key();
        if (!key) {
            return std::unexpected(std::move(key.error()));
        }
        if (!*key) {
            break;
        }
        auto file = cursor.read_string();
        if (!file) {
            return std::unexpected(std::move(file.error()));
        }
        icons.insert_or_assign(std::move(**key), std::move(*file));
    }
    out = std::move(icons);
    return {};
}

Read<void> read_scrollbar(Cursor& cursor, ScrollbarTokens& out) {
    static constexpr std::array<Field<ScrollbarTokens>, 12> kFields = {{
        field<&ScrollbarTokens::hit_width>("hitWidth"),
        field<&ScrollbarTokens::thumb_width>("thumbWidth"),
        field<&ScrollbarTokens::thumb_expanded_width>("thumbExpandedWidth"),
        field<&ScrollbarTokens::thumb_inset_right>("thumbInsetRight"),
        field<&ScrollbarTokens::min_thumb>("minThumb"),
        field<&ScrollbarTokens::idle_hide_ms>("idleHideMs"),
        field<&ScrollbarTokens::fade_in_ms>("fadeInMs"),
        field<&ScrollbarTokens::fade_out_ms>("fadeOutMs"),
        field<&ScrollbarTokens::thumb_alpha>("thumbAlpha"),
        field<&ScrollbarTokens::thumb_hover_alpha>("thumbHoverAlpha"),
        field<&ScrollbarTokens::thumb_drag_alpha>("thumbDragAlpha"),
        field<&ScrollbarTokens::track_alpha>("trackAlpha"),
    }};
    return token_json::read_record(cursor, "struct ScrollbarTokens", kFields, out);
}

Read<void> read_design_tokens(Cursor& cursor, DesignTokens& out) {
    static constexpr std::array<Field<DesignTokens>, 9> kFields = {{
        field<&DesignTokens::schema_version>("schemaVersion"),
        field_with<&DesignTokens::window, &read_window>("window"),
        field_with<&DesignTokens::typography, &read_typography>("typography"),
        field_with<&DesignTokens::layout, &read_layout>("layout"),
        field_with<&DesignTokens::titlebar_search, &read_titlebar_search>("titlebarSearch"),
        field_with<&DesignTokens::settings, &read_settings>("settings"),
        field_with<&DesignTokens::themes, &read_themes>("themes"),
        field_with<&DesignTokens::icons, &read_icons>("icons"),
        field_with<&DesignTokens::scrollbar, &read_scrollbar>("scrollbar"),
    }};
    return token_json::read_record(cursor, "struct DesignTokens", kFields, out);
}

bool positive(float value) {
    return value > 0;
}

bool finite_positive(float value) {
    return std::isfinite(value) && value > 0;
}

// The rules after a successful read, in order; the text of the first broken one.
std::optional<std::string> broken_rule(const DesignTokens& tokens) {
    if (tokens.schema_version != 1) {
        return "Unsupported clipboard design tokens schemaVersion.";
    }
    const auto& typography = tokens.typography;
    if (!positive(tokens.window.width) || !positive(tokens.window.height) ||
        !positive(typography.font_size) || !positive(typography.line_height) ||
        is_blank(typography.font_family)) {
        return "Clipboard design tokens require positive dimensions and a font.";
    }
    if (!layout_tokens_non_negative(tokens.layout)) {
        return "Clipboard layout tokens must be non-negative numbers.";
    }
    const auto& search = tokens.titlebar_search;
    if (!finite_positive(search.button_size) || !finite_positive(search.min_search_width) ||
        !finite_positive(search.preferred_search_width) ||
        !finite_positive(search.min_drag_width) ||
        search.min_search_width > search.preferred_search_width) {
        return "Clipboard titlebar search tokens require positive sizes and an ordered search "
               "range.";
    }
    if (!theme_colors_valid(tokens.themes)) {
        return "Clipboard theme colors must use #RRGGBB.";
    }
    return std::nullopt;
}

}  // namespace

Expected<DesignTokens, std::string> load_design_tokens(std::string_view text) {
    DesignTokens tokens;
    if (auto read = read_document(text, tokens, read_design_tokens); !read) {
        return std::unexpected(std::string(kParsePrefix) + read.error());
    }
    if (auto broken = broken_rule(tokens)) {
        return std::unexpected(std::move(*broken));
    }
    return tokens;
}

float editor_dock_number(const Json& document, std::string_view key, float fallback) {
    if (!document.is_object()) {
        return fallback;
    }
    const auto dock = document.find("editorDock");
    if (dock == document.end() || !dock->is_object()) {
        return fallback;
    }
    const auto entry = dock->find(std::string(key));
    if (entry == dock->end() || !entry->is_number()) {
        return fallback;
    }
    const double value = entry->get<double>();
    if (!std::isfinite(value) || value < 0) {
        return fallback;
    }
    return value > FLT_MAX ? std::numeric_limits<float>::infinity() : static_cast<float>(value);
}

}  // namespace qm
