#include "ui/preview/layout_tokens.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string_view>
#include <vector>

#include "assets/embedded_assets.h"
#include "ui/preview/design_tokens.h"

namespace qm {
namespace {

LayoutTokens builtin_layout() {
    auto tokens = load_design_tokens(assets::design_tokens_document());
    EXPECT_TRUE(tokens.has_value());
    return tokens ? tokens->layout : LayoutTokens{};
}

TEST(LayoutTokens, JsonFormHasTheKeysInDeclarationOrder) {
    const Json json = layout_tokens_to_json(builtin_layout());
    ASSERT_EQ(json.size(), kLayoutTokenCount);
    std::vector<std::string_view> keys;
    record_json::for_each_field(kLayoutTokenFields,
                                [&](const auto& field) { keys.push_back(field.key); });
    std::size_t i = 0;
    for (const auto& [key, value] : json.items()) {
        EXPECT_EQ(key, keys[i]);
        ++i;
    }
    EXPECT_TRUE(json["textMaxLines"].is_number_unsigned());
    EXPECT_EQ(json["textMaxLines"], 3);
    EXPECT_TRUE(json["rowRadius"].is_number_float());
    EXPECT_EQ(json["rowRadius"], 6.0);
}

TEST(LayoutTokens, JsonFormWritesFloatsShortestAndNonFiniteAsNull) {
    LayoutTokens layout = builtin_layout();
    layout.row_radius = 6.1f;
    layout.nav_gap = std::numeric_limits<float>::infinity();
    layout.pin_width = std::numeric_limits<float>::quiet_NaN();
    const Json json = layout_tokens_to_json(layout);
    EXPECT_EQ(json["rowRadius"].dump(), "6.1");
    EXPECT_TRUE(json["navGap"].is_null());
    EXPECT_TRUE(json["pinWidth"].is_null());
}

TEST(LayoutTokens, ValuesMustBeFiniteAndNotBelowZero) {
    LayoutTokens layout = builtin_layout();
    EXPECT_TRUE(layout_tokens_non_negative(layout));
    layout.minimal_row_padding_y = 0;
    EXPECT_TRUE(layout_tokens_non_negative(layout));
    layout.text_max_lines = 0;
    EXPECT_TRUE(layout_tokens_non_negative(layout));

    for (const float bad : {-1.0f, -0.001f, std::numeric_limits<float>::infinity(),
                            std::numeric_limits<float>::quiet_NaN()}) {
        LayoutTokens changed = builtin_layout();
        changed.minimal_row_padding_y = bad;  // the last field
        EXPECT_FALSE(layout_tokens_non_negative(changed)) << bad;
        changed = builtin_layout();
        changed.title_bar_height = bad;  // the first field
        EXPECT_FALSE(layout_tokens_non_negative(changed)) << bad;
    }
}

TEST(LayoutTokens, DigitShortcutRowsBoundsThePositionLabels) {
    LayoutTokens layout = builtin_layout();
    for (std::size_t position = 0; position < 9; ++position) {
        EXPECT_TRUE(shows_position_label(layout, position)) << position;
    }
    EXPECT_FALSE(shows_position_label(layout, 9));
    layout.digit_shortcut_rows = 0;
    EXPECT_FALSE(shows_position_label(layout, 0));
    layout.digit_shortcut_rows = 9.5f;
    EXPECT_TRUE(shows_position_label(layout, 9));
    EXPECT_FALSE(shows_position_label(layout, 10));
}

}  // namespace
}  // namespace qm
