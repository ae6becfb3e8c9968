#include "ui/widgets/native_canvas_layout.h"

#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "ui/theme/theme_colors.h"

namespace qm::widgets {
namespace {

// ----- CSS colours of spans

struct ColorCase {
    const char* text;
    std::optional<uikit::Rgba> expected;  // none: the text is no colour
};

uikit::Rgba rgba_of(double r, double g, double b, double a) {
    return {static_cast<float>(r), static_cast<float>(g), static_cast<float>(b),
            static_cast<float>(a)};
}

class CanvasCssColorTest : public ::testing::TestWithParam<ColorCase> {};

TEST_P(CanvasCssColorTest, ReadsTheColourOrRefusesIt) {
    const ColorCase& c = GetParam();
    std::optional<uikit::Hsla> got = parse_canvas_css_color(c.text);
    ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.text;
    if (!got)
        return;
    uikit::Rgba rgba = got->to_rgba();
    EXPECT_NEAR(rgba.r, c.expected->r, 1e-3) << c.text;
    EXPECT_NEAR(rgba.g, c.expected->g, 1e-3) << c.text;
    EXPECT_NEAR(rgba.b, c.expected->b, 1e-3) << c.text;
    EXPECT_NEAR(rgba.a, c.expected->a, 1e-3) << c.text;
}

INSTANTIATE_TEST_SUITE_P(
    Table, CanvasCssColorTest,
    ::testing::Values(
        ColorCase{"red", rgba_of(1, 0, 0, 1)}, ColorCase{" Blue\u3000", rgba_of(0, 0, 1, 1)},
        ColorCase{"GREY", rgba_of(128 / 255.0, 128 / 255.0, 128 / 255.0, 1)},
        ColorCase{"gray", rgba_of(128 / 255.0, 128 / 255.0, 128 / 255.0, 1)},
        ColorCase{"green", rgba_of(0, 128 / 255.0, 0, 1)}, ColorCase{"yellow", rgba_of(1, 1, 0, 1)},
        ColorCase{"white", rgba_of(1, 1, 1, 1)}, ColorCase{"black", rgba_of(0, 0, 0, 1)},
        ColorCase{"transparent", rgba_of(0, 0, 0, 0)}, ColorCase{"orange", std::nullopt},
        // #ABC is #AABBCC; four digits carry a doubled alpha
        ColorCase{"#ABC", rgba_of(0xAA / 255.0, 0xBB / 255.0, 0xCC / 255.0, 1)},
        ColorCase{"#abc8", rgba_of(0xAA / 255.0, 0xBB / 255.0, 0xCC / 255.0, 0x88 / 255.0)},
        ColorCase{"#102030", rgba_of(0x10 / 255.0, 0x20 / 255.0, 0x30 / 255.0, 1)},
        ColorCase{"#10203040", rgba_of(0x10 / 255.0, 0x20 / 255.0, 0x30 / 255.0, 0x40 / 255.0)},
        ColorCase{"#12345", std::nullopt}, ColorCase{"#12", std::nullopt},
        ColorCase{"#ggg", std::nullopt}, ColorCase{"#", std::nullopt},
        // rgb(100%, 0, 0) is red; rgba(0, 0, 0, 0.5) has alpha 0.5
        ColorCase{"rgb(100%, 0, 0)", rgba_of(1, 0, 0, 1)},
        ColorCase{"rgba(0, 0, 0, 0.5)", rgba_of(0, 0, 0, 0.5)},
        ColorCase{"RGB( 51 , 102 , 255 )", rgba_of(0.2, 0.4, 1, 1)},
        ColorCase{"rgb(0, 0, 0, 0.25)", rgba_of(0, 0, 0, 0.25)},
        ColorCase{"rgba(0, 0, 0, 0.5))", rgba_of(0, 0, 0, 0.5)},
        // channels and alpha are clamped to 0..1
        ColorCase{"rgb(300, -5, 50%)", rgba_of(1, 0, 0.5, 1)},
        ColorCase{"rgba(0, 0, 0, 7)", rgba_of(0, 0, 0, 1)}, ColorCase{"rgb(1, 2)", std::nullopt},
        ColorCase{"rgb(1, 2, 3, 4, 5)", std::nullopt}, ColorCase{"rgb(1, 2, 3", std::nullopt},
        ColorCase{"rgb(a, 2, 3)", std::nullopt}, ColorCase{"rgba(0, 0, 0, 50%)", std::nullopt},
        ColorCase{"hsl(0, 0%, 0%)", std::nullopt}, ColorCase{"", std::nullopt}));

// ----- Natural sizes inside a limit

struct FitCase {
    float width, height, max_width, max_height;
    bool use_max_height;
    std::optional<FittedSize> expected;
};

class FitNaturalSizeTest : public ::testing::TestWithParam<FitCase> {};

TEST_P(FitNaturalSizeTest, ScalesByOneFactorWithoutEnlarging) {
    const FitCase& c = GetParam();
    std::optional<FittedSize> got =
        fit_natural_size(c.width, c.height, c.max_width, c.max_height, c.use_max_height);
    ASSERT_EQ(got.has_value(), c.expected.has_value());
    if (got) {
        EXPECT_FLOAT_EQ(got->width, c.expected->width);
        EXPECT_FLOAT_EQ(got->height, c.expected->height);
    }
}

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kFloatMax = std::numeric_limits<float>::max();

INSTANTIATE_TEST_SUITE_P(
    Table, FitNaturalSizeTest,
    ::testing::Values(FitCase{100, 50, 400, 0, false, FittedSize{100, 50}},
                      FitCase{1000, 500, 400, 0, false, FittedSize{400, 200}},
                      FitCase{1000, 500, 400, 100, true, FittedSize{200, 100}},
                      FitCase{1000, 500, 400, 100, false, FittedSize{400, 200}},
                      // a zero dimension sets no limit of its own
                      FitCase{0, 500, 400, 100, true, FittedSize{0, 100}},
                      FitCase{300, 0, 100, 10, true, FittedSize{100, 0}},
                      FitCase{-1, 5, 100, 0, false, std::nullopt},
                      FitCase{5, -1, 100, 0, false, std::nullopt},
                      FitCase{kNaN, 5, 100, 0, false, std::nullopt},
                      FitCase{5, kInf, 100, 0, false, std::nullopt},
                      // an infinite limit leaves the factor at 1
                      FitCase{kFloatMax, 1, kInf, 0, false, FittedSize{kFloatMax, 1}},
                      // a limit that enlarges is not taken
                      FitCase{10, 10, 1000, 1000, true, FittedSize{10, 10}}));

// ----- Label helpers

TEST(CanvasLabelTextTest, ReplacesEitherCharacterAndTrimsClosingParens) {
    EXPECT_EQ(replace_chars("a\rb\nc\r\nd", U'\r', U'\n', ' '), "a b c  d");
    EXPECT_EQ(replace_chars("x\u00e9y\u00e9", U'\u00e9', U'\u00e9', '_'), "x_y_");
    EXPECT_EQ(replace_chars("", U'a', U'b', 'c'), "");
    EXPECT_EQ(trim_trailing_close_parens("0.5)))"), "0.5");
    EXPECT_EQ(trim_trailing_close_parens("(a)b"), "(a)b");
    EXPECT_EQ(trim_trailing_close_parens(")))"), "");
}

}  // namespace
}  // namespace qm::widgets
