#pragma once
// The 64 layout values of the history window and the rules fixed on single fields.

#include <cstddef>
#include <cstdint>
#include <tuple>

#include "core/util/json.h"
#include "core/util/json_mapping.h"

namespace qm {

// Sizes in device-independent pixels; every field but text_max_lines is a 32-bit float.
struct LayoutTokens {
    float title_bar_height = 0;
    float title_bar_padding_x = 0;
    float title_bar_gap = 0;
    float nav_height = 0;
    float nav_padding_x = 0;
    float nav_gap = 0;
    float nav_radius = 0;
    float chrome_button_size = 0;
    float chrome_button_gap = 0;
    float content_padding_x = 0;
    float content_padding_y = 0;
    float search_height = 0;
    float search_radius = 0;
    float search_icon_size = 0;
    float search_icon_inset = 0;
    float search_input_padding_x = 0;
    float search_action_width = 0;
    float toolbar_gap = 0;
    float search_margin_bottom = 0;
    float category_height = 0;
    float category_gap = 0;
    float category_icon_gap = 0;
    float category_padding_x = 0;
    float category_radius = 0;
    float category_margin_bottom = 0;
    float list_padding_top = 0;
    float list_padding_bottom = 0;
    float row_padding_x = 0;
    float row_padding_y = 0;
    float relaxed_row_padding_y = 0;
    float row_index_width = 0;
    float row_divider_width = 0;
    std::uint32_t text_max_lines = 0;
    float pin_width = 0;
    float pin_inset_y = 0;
    float image_max_width = 0;
    float image_max_height = 0;
    float image_radius = 0;
    float file_chip_gap = 0;
    float file_chip_padding_x = 0;
    float file_chip_padding_y = 0;
    float file_chip_radius = 0;
    float footer_height = 0;
    float icon_size = 0;
    float chrome_icon_size = 0;
    float action_icon_size = 0;
    float scrollbar_width = 0;
    float icon_button_size = 0;
    float inline_icon_button_size = 0;
    float toolbar_height = 0;
    float search_rest_width = 0;
    float search_min_width = 0;
    float chip_height = 0;
    float chip_padding_x = 0;
    float chip_gap = 0;
    float chip_radius = 0;
    float row_radius = 0;
    float row_inset_x = 0;
    float row_meta_width = 0;
    float pin_mark_size = 0;
    float digit_shortcut_rows = 0;
    float minimal_image_max_height = 0;
    float minimal_row_padding_x = 0;
    float minimal_row_padding_y = 0;

    bool operator==(const LayoutTokens&) const = default;
};

inline constexpr std::size_t kLayoutTokenCount = 64;

// The 64 fields in declaration order, every one required: the floats and textMaxLines, the one
// unsigned integer.
inline constexpr auto kLayoutTokenFields = record_json::all_required(std::tuple{
    record_json::field("titleBarHeight", &LayoutTokens::title_bar_height),
    record_json::field("titleBarPaddingX", &LayoutTokens::title_bar_padding_x),
    record_json::field("titleBarGap", &LayoutTokens::title_bar_gap),
    record_json::field("navHeight", &LayoutTokens::nav_height),
    record_json::field("navPaddingX", &LayoutTokens::nav_padding_x),
    record_json::field("navGap", &LayoutTokens::nav_gap),
    record_json::field("navRadius", &LayoutTokens::nav_radius),
    record_json::field("chromeButtonSize", &LayoutTokens::chrome_button_size),
    record_json::field("chromeButtonGap", &LayoutTokens::chrome_button_gap),
    record_json::field("contentPaddingX", &LayoutTokens::content_padding_x),
    record_json::field("contentPaddingY", &LayoutTokens::content_padding_y),
    record_json::field("searchHeight", &LayoutTokens::search_height),
    record_json::field("searchRadius", &LayoutTokens::search_radius),
    record_json::field("searchIconSize", &LayoutTokens::search_icon_size),
    record_json::field("searchIconInset", &LayoutTokens::search_icon_inset),
    record_json::field("searchInputPaddingX", &LayoutTokens::search_input_padding_x),
    record_json::field("searchActionWidth", &LayoutTokens::search_action_width),
    record_json::field("toolbarGap", &LayoutTokens::toolbar_gap),
    record_json::field("searchMarginBottom", &LayoutTokens::search_margin_bottom),
    record_json::field("categoryHeight", &LayoutTokens::category_height),
    record_json::field("categoryGap", &LayoutTokens::category_gap),
    record_json::field("categoryIconGap", &LayoutTokens::category_icon_gap),
    record_json::field("categoryPaddingX", &LayoutTokens::category_padding_x),
    record_json::field("categoryRadius", &LayoutTokens::category_radius),
    record_json::field("categoryMarginBottom", &LayoutTokens::category_margin_bottom),
    record_json::field("listPaddingTop", &LayoutTokens::list_padding_top),
    record_json::field("listPaddingBottom", &LayoutTokens::list_padding_bottom),
    record_json::field("rowPaddingX", &LayoutTokens::row_padding_x),
    record_json::field("rowPaddingY", &LayoutTokens::row_padding_y),
    record_json::field("relaxedRowPaddingY", &LayoutTokens::relaxed_row_padding_y),
    record_json::field("rowIndexWidth", &LayoutTokens::row_index_width),
    record_json::field("rowDividerWidth", &LayoutTokens::row_divider_width),
    record_json::field("textMaxLines", &LayoutTokens::text_max_lines),
    record_json::field("pinWidth", &LayoutTokens::pin_width),
    record_json::field("pinInsetY", &LayoutTokens::pin_inset_y),
    record_json::field("imageMaxWidth", &LayoutTokens::image_max_width),
    record_json::field("imageMaxHeight", &LayoutTokens::image_max_height),
    record_json::field("imageRadius", &LayoutTokens::image_radius),
    record_json::field("fileChipGap", &LayoutTokens::file_chip_gap),
    record_json::field("fileChipPaddingX", &LayoutTokens::file_chip_padding_x),
    record_json::field("fileChipPaddingY", &LayoutTokens::file_chip_padding_y),
    record_json::field("fileChipRadius", &LayoutTokens::file_chip_radius),
    record_json::field("footerHeight", &LayoutTokens::footer_height),
    record_json::field("iconSize", &LayoutTokens::icon_size),
    record_json::field("chromeIconSize", &LayoutTokens::chrome_icon_size),
    record_json::field("actionIconSize", &LayoutTokens::action_icon_size),
    record_json::field("scrollbarWidth", &LayoutTokens::scrollbar_width),
    record_json::field("iconButtonSize", &LayoutTokens::icon_button_size),
    record_json::field("inlineIconButtonSize", &LayoutTokens::inline_icon_button_size),
    record_json::field("toolbarHeight", &LayoutTokens::toolbar_height),
    record_json::field("searchRestWidth", &LayoutTokens::search_rest_width),
    record_json::field("searchMinWidth", &LayoutTokens::search_min_width),
    record_json::field("chipHeight", &LayoutTokens::chip_height),
    record_json::field("chipPaddingX", &LayoutTokens::chip_padding_x),
    record_json::field("chipGap", &LayoutTokens::chip_gap),
    record_json::field("chipRadius", &LayoutTokens::chip_radius),
    record_json::field("rowRadius", &LayoutTokens::row_radius),
    record_json::field("rowInsetX", &LayoutTokens::row_inset_x),
    record_json::field("rowMetaWidth", &LayoutTokens::row_meta_width),
    record_json::field("pinMarkSize", &LayoutTokens::pin_mark_size),
    record_json::field("digitShortcutRows", &LayoutTokens::digit_shortcut_rows),
    record_json::field("minimalImageMaxHeight", &LayoutTokens::minimal_image_max_height),
    record_json::field("minimalRowPaddingX", &LayoutTokens::minimal_row_padding_x),
    record_json::field("minimalRowPaddingY", &LayoutTokens::minimal_row_padding_y),
});
static_assert(record_json::field_count<decltype(kLayoutTokenFields)> == kLayoutTokenCount);

// The record's JSON form: the 64 keys in declaration order, floats as numbers (null when not
// finite), textMaxLines as an integer. The history list takes it into its row signature.
Json layout_tokens_to_json(const LayoutTokens& layout);

// The validation rule: every float finite and not below zero (textMaxLines always passes).
bool layout_tokens_non_negative(const LayoutTokens& layout);

// Whether the row at this zero-based position shows its one-based position as a label.
bool shows_position_label(const LayoutTokens& layout, std::size_t position);

}  // namespace qm
