#pragma once
// The 64 layout values of the history window and the rules fixed on single fields.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/util/json.h"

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

// A layout value's key in the document ("titleBarHeight") and its member; the member is null
// for textMaxLines, the one unsigned integer field.
struct LayoutTokenField {
    std::string_view key;
    float LayoutTokens::*member;
};

// The 64 fields in declaration order.
inline constexpr std::array<LayoutTokenField, kLayoutTokenCount> kLayoutTokenFields = {{
    {"titleBarHeight", &LayoutTokens::title_bar_height},
    {"titleBarPaddingX", &LayoutTokens::title_bar_padding_x},
    {"titleBarGap", &LayoutTokens::title_bar_gap},
    {"navHeight", &LayoutTokens::nav_height},
    {"navPaddingX", &LayoutTokens::nav_padding_x},
    {"navGap", &LayoutTokens::nav_gap},
    {"navRadius", &LayoutTokens::nav_radius},
    {"chromeButtonSize", &LayoutTokens::chrome_button_size},
    {"chromeButtonGap", &LayoutTokens::chrome_button_gap},
    {"contentPaddingX", &LayoutTokens::content_padding_x},
    {"contentPaddingY", &LayoutTokens::content_padding_y},
    {"searchHeight", &LayoutTokens::search_height},
    {"searchRadius", &LayoutTokens::search_radius},
    {"searchIconSize", &LayoutTokens::search_icon_size},
    {"searchIconInset", &LayoutTokens::search_icon_inset},
    {"searchInputPaddingX", &LayoutTokens::search_input_padding_x},
    {"searchActionWidth", &LayoutTokens::search_action_width},
    {"toolbarGap", &LayoutTokens::toolbar_gap},
    {"searchMarginBottom", &LayoutTokens::search_margin_bottom},
    {"categoryHeight", &LayoutTokens::category_height},
    {"categoryGap", &LayoutTokens::category_gap},
    {"categoryIconGap", &LayoutTokens::category_icon_gap},
    {"categoryPaddingX", &LayoutTokens::category_padding_x},
    {"categoryRadius", &LayoutTokens::category_radius},
    {"categoryMarginBottom", &LayoutTokens::category_margin_bottom},
    {"listPaddingTop", &LayoutTokens::list_padding_top},
    {"listPaddingBottom", &LayoutTokens::list_padding_bottom},
    {"rowPaddingX", &LayoutTokens::row_padding_x},
    {"rowPaddingY", &LayoutTokens::row_padding_y},
    {"relaxedRowPaddingY", &LayoutTokens::relaxed_row_padding_y},
    {"rowIndexWidth", &LayoutTokens::row_index_width},
    {"rowDividerWidth", &LayoutTokens::row_divider_width},
    {"textMaxLines", nullptr},
    {"pinWidth", &LayoutTokens::pin_width},
    {"pinInsetY", &LayoutTokens::pin_inset_y},
    {"imageMaxWidth", &LayoutTokens::image_max_width},
    {"imageMaxHeight", &LayoutTokens::image_max_height},
    {"imageRadius", &LayoutTokens::image_radius},
    {"fileChipGap", &LayoutTokens::file_chip_gap},
    {"fileChipPaddingX", &LayoutTokens::file_chip_padding_x},
    {"fileChipPaddingY", &LayoutTokens::file_chip_padding_y},
    {"fileChipRadius", &LayoutTokens::file_chip_radius},
    {"footerHeight", &LayoutTokens::footer_height},
    {"iconSize", &LayoutTokens::icon_size},
    {"chromeIconSize", &LayoutTokens::chrome_icon_size},
    {"actionIconSize", &LayoutTokens::action_icon_size},
    {"scrollbarWidth", &LayoutTokens::scrollbar_width},
    {"iconButtonSize", &LayoutTokens::icon_button_size},
    {"inlineIconButtonSize", &LayoutTokens::inline_icon_button_size},
    {"toolbarHeight", &LayoutTokens::toolbar_height},
    {"searchRestWidth", &LayoutTokens::search_rest_width},
    {"searchMinWidth", &LayoutTokens::search_min_width},
    {"chipHeight", &LayoutTokens::chip_height},
    {"chipPaddingX", &LayoutTokens::chip_padding_x},
    {"chipGap", &LayoutTokens::chip_gap},
    {"chipRadius", &LayoutTokens::chip_radius},
    {"rowRadius", &LayoutTokens::row_radius},
    {"rowInsetX", &LayoutTokens::row_inset_x},
    {"rowMetaWidth", &LayoutTokens::row_meta_width},
    {"pinMarkSize", &LayoutTokens::pin_mark_size},
    {"digitShortcutRows", &LayoutTokens::digit_shortcut_rows},
    {"minimalImageMaxHeight", &LayoutTokens::minimal_image_max_height},
    {"minimalRowPaddingX", &LayoutTokens::minimal_row_padding_x},
    {"minimalRowPaddingY", &LayoutTokens::minimal_row_padding_y},
}};

// The record's JSON form: the 64 keys in declaration order, floats as numbers (null when not
// finite), textMaxLines as an integer. The history list takes it into its row signature.
Json layout_tokens_to_json(const LayoutTokens& layout);

// The validation rule: every float finite and not below zero (textMaxLines always passes).
bool layout_tokens_non_negative(const LayoutTokens& layout);

// Whether the row at this zero-based position shows its one-based position as a label.
bool shows_position_label(const LayoutTokens& layout, std::size_t position);

}  // namespace qm
