#include "ui/preview/design_tokens.h"

#include <cfloat>
#include <cmath>
#include <limits>
#include <tuple>
#include <utility>

#include "core/util/expected.h"
#include "core/util/text.h"
#include "ui/preview/token_reader.h"

namespace qm {
namespace {

using record_json::field;
using token_json::Cursor;
using token_json::Read;

constexpr std::string_view kParsePrefix = "Invalid clipboard design tokens: ";

constexpr auto kWindowFields = record_json::all_required(std::tuple{
    field("width", &WindowTokens::width),
    field("height", &WindowTokens::height),
});

constexpr auto kTypographyFields = record_json::all_required(std::tuple{
    field("fontFamily", &TypographyTokens::font_family),
    field("fallbackFontFamily", &TypographyTokens::fallback_font_family),
    field("fontSize", &TypographyTokens::font_size),
    field("smallFontSize", &TypographyTokens::small_font_size),
    field("titleFontSize", &TypographyTokens::title_font_size),
    field("categoryFontSize", &TypographyTokens::category_font_size),
    field("lineHeight", &TypographyTokens::line_height),
    field("textWeight", &TypographyTokens::text_weight),
});

constexpr auto kTitlebarSearchFields = record_json::all_required(std::tuple{
    field("buttonSize", &TitlebarSearchTokens::button_size),
    field("minSearchWidth", &TitlebarSearchTokens::min_search_width),
    field("preferredSearchWidth", &TitlebarSearchTokens::preferred_search_width),
    field("minDragWidth", &TitlebarSearchTokens::min_drag_width),
});

constexpr auto kSettingsFields = record_json::all_required(std::tuple{
    field("width", &SettingsTokens::width),
    field("height", &SettingsTokens::height),
    field("minWidth", &SettingsTokens::min_width),
    field("minHeight", &SettingsTokens::min_height),
    field("sidebarWidth", &SettingsTokens::sidebar_width),
    field("sidebarItemHeight", &SettingsTokens::sidebar_item_height),
    field("sidebarPadding", &SettingsTokens::sidebar_padding),
    field("contentPaddingX", &SettingsTokens::content_padding_x),
    field("contentPaddingY", &SettingsTokens::content_padding_y),
    field("pageTitleFontSize", &SettingsTokens::page_title_font_size),
    field("groupTitleFontSize", &SettingsTokens::group_title_font_size),
    field("descriptionFontSize", &SettingsTokens::description_font_size),
    field("cardRadius", &SettingsTokens::card_radius),
    field("rowPaddingX", &SettingsTokens::row_padding_x),
    field("rowPaddingY", &SettingsTokens::row_padding_y),
    field("rowGap", &SettingsTokens::row_gap),
    field("controlHeight", &SettingsTokens::control_height),
    field("controlWidth", &SettingsTokens::control_width),
    field("chipHeight", &SettingsTokens::chip_height),
    field("chipPaddingX", &SettingsTokens::chip_padding_x),
    field("switchWidth", &SettingsTokens::switch_width),
    field("switchHeight", &SettingsTokens::switch_height),
    field("panelWidth", &SettingsTokens::panel_width),
});

constexpr auto kThemeVariantFields = record_json::all_required(std::tuple{
    field("light", &ThemeVariants::light),
    field("dark", &ThemeVariants::dark),
});

constexpr auto kScrollbarFields = record_json::all_required(std::tuple{
    field("hitWidth", &ScrollbarTokens::hit_width),
    field("thumbWidth", &ScrollbarTokens::thumb_width),
    field("thumbExpandedWidth", &ScrollbarTokens::thumb_expanded_width),
    field("thumbInsetRight", &ScrollbarTokens::thumb_inset_right),
    field("minThumb", &ScrollbarTokens::min_thumb),
    field("idleHideMs", &ScrollbarTokens::idle_hide_ms),
    field("fadeInMs", &ScrollbarTokens::fade_in_ms),
    field("fadeOutMs", &ScrollbarTokens::fade_out_ms),
    field("thumbAlpha", &ScrollbarTokens::thumb_alpha),
    field("thumbHoverAlpha", &ScrollbarTokens::thumb_hover_alpha),
    field("thumbDragAlpha", &ScrollbarTokens::thumb_drag_alpha),
    field("trackAlpha", &ScrollbarTokens::track_alpha),
});

constexpr auto kDesignTokenFields = record_json::all_required(std::tuple{
    field("schemaVersion", &DesignTokens::schema_version),
    field("window", &DesignTokens::window),
    field("typography", &DesignTokens::typography),
    field("layout", &DesignTokens::layout),
    field("titlebarSearch", &DesignTokens::titlebar_search),
    field("settings", &DesignTokens::settings),
    field("themes", &DesignTokens::themes),
    field("icons", &DesignTokens::icons),
    field("scrollbar", &DesignTokens::scrollbar),
});

// The document's form: the token form with its nested records and the icon map.
struct DesignTokenForm : token_json::TokenForm {
    using TokenForm::read;

    template <typename Record, typename List>
    static Read<void> read_nested(Cursor& cursor, std::string_view name, const List& fields,
                                  Record& out) {
        return token_json::read_record<DesignTokenForm>(cursor, name, fields, out);
    }
    static Read<void> read(Cursor& cursor, WindowTokens& out) {
        return read_nested(cursor, "struct WindowTokens", kWindowFields, out);
    }
    static Read<void> read(Cursor& cursor, TypographyTokens& out) {
        return read_nested(cursor, "struct TypographyTokens", kTypographyFields, out);
    }
    static Read<void> read(Cursor& cursor, LayoutTokens& out) {
        return read_nested(cursor, "struct LayoutTokens", kLayoutTokenFields, out);
    }
    static Read<void> read(Cursor& cursor, TitlebarSearchTokens& out) {
        return read_nested(cursor, "struct TitlebarSearchTokens", kTitlebarSearchFields, out);
    }
    static Read<void> read(Cursor& cursor, SettingsTokens& out) {
        return read_nested(cursor, "struct SettingsTokens", kSettingsFields, out);
    }
    static Read<void> read(Cursor& cursor, ThemeTokens& out) {
        return read_nested(cursor, "struct ThemeTokens", kThemeColorFields, out);
    }
    static Read<void> read(Cursor& cursor, ThemeVariants& out) {
        return read_nested(cursor, "struct ThemeVariants", kThemeVariantFields, out);
    }
    static Read<void> read(Cursor& cursor, ScrollbarTokens& out) {
        return read_nested(cursor, "struct ScrollbarTokens", kScrollbarFields, out);
    }
    static Read<void> read(Cursor& cursor, DesignTokens& out) {
        return read_nested(cursor, "struct DesignTokens", kDesignTokenFields, out);
    }

    // The icon map: an object of names to file names, where a name given twice keeps its last
    // file.
    static Read<void> read(Cursor& cursor, std::map<std::string, std::string>& out) {
        std::map<std::string, std::string> icons;
        auto result = token_json::read_object(
            cursor, "a map of icon names to file names", [&](std::string name) -> Read<void> {
                auto file = cursor.read_string();
                if (!file) {
                    return std::unexpected(std::move(file.error()));
                }
                icons.insert_or_assign(std::move(name), std::move(*file));
                return {};
            });
        if (result) {
            out = std::move(icons);
        }
        return result;
    }
};

Read<void> read_design_tokens(Cursor& cursor, DesignTokens& out) {
    return DesignTokenForm::read(cursor, out);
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
    const auto entry = dock->find(key);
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
