// The editor's counter, kind icons and hover colours.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "ui/editor/model/editor_controls_model.h"
#include "ui/theme/theme_colors.h"

namespace qm {
namespace {

TEST(EditorCounter, CountsScalarValuesAndEveryKindOfLineBreakOnce) {
    const struct {
        const char* what;
        std::string text;
        CharLineCount count;
    } cases[] = {
        {"empty", "", {0, 0}},
        {"one letter", "a", {1, 1}},
        {"letter LF", "a\n", {2, 2}},
        {"letter CR LF letter", "a\r\nb", {4, 2}},
        {"letter CR letter", "a\rb", {3, 2}},
        {"two letters CR LF", "ab\r\n", {4, 2}},
        {"a CR LF b LF", "a\r\nb\n", {5, 3}},
        {"LF CR is two breaks", "\n\r", {2, 3}},
        {"trailing lone CR", "a\r", {2, 2}},
        {"multi-byte scalars", "\xE4\xBD\xA0\xE5\xA5\xBD\xF0\x9F\x98\x80", {3, 1}},
        {"only breaks", "\r\n\r\n", {4, 3}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(count_chars_and_lines(c.text), c.count) << c.what;

    // Texts of many words, counted in steps of eight bytes: every shift of a mixed text puts its
    // multi-byte scalars and breaks across another step boundary.
    const std::string mixed =
        "abc\xE4\xBD\xA0"
        "defgh\xF0\x9F\x98\x80\r\nij\xC3\xA9\rk\n@\x7F\xC3\x80";
    for (std::size_t shift = 0; shift < 9; ++shift) {
        const std::string text = std::string(shift, 'x') + mixed;
        EXPECT_EQ(count_chars_and_lines(text), (CharLineCount{shift + 21, 4})) << shift;
    }
    // Long enough that the byte-wide counts are summed on the way.
    std::string long_text;
    for (int i = 0; i < 3000; ++i)
        long_text += "\xC3\xA9";
    EXPECT_EQ(count_chars_and_lines(long_text + "\n" + long_text), (CharLineCount{6001, 2}));
}

TEST(EditorKindIcon, NamesTheFileOfEachKnownKindAndTheClipboardOtherwise) {
    const struct {
        const char* kind;
        const char* icon;
    } cases[] = {
        {"TextClipItem", "text.svg"},
        {"HtmlClipItem", "code.svg"},
        {"CmdClipItem", "code.svg"},
        {"FileClipItem", "file.svg"},
        {"ImageClipItem", "image.svg"},
        {"LinkClipItem", "link.svg"},
        {"StepClipItem", "list.svg"},
        {"ActionClipItem", "play.svg"},
        {"FavoriteClipItem", "folder-closed.svg"},
        {"QQRichTextItem", "clipboard.svg"},
        {"", "clipboard.svg"},
        {"textclipitem", "clipboard.svg"},
        {"TextClipItem ", "clipboard.svg"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(clip_kind_icon(c.kind), c.icon) << c.kind;
}

TEST(EditorHoverColours, ATransparentEndFadesInAlphaOnly) {
    const uikit::Hsla clear{0.1f, 0.2f, 0.3f, 0.0f};
    const uikit::Hsla blue{0.6f, 0.8f, 0.5f, 1.0f};
    for (const float fade : {0.0f, 0.25f, 0.5f, 1.0f}) {
        const uikit::Hsla in = hover_fade_background(clear, blue, fade);
        EXPECT_FLOAT_EQ(in.h, 0.6f) << fade;
        EXPECT_FLOAT_EQ(in.s, 0.8f) << fade;
        EXPECT_FLOAT_EQ(in.l, 0.5f) << fade;
        EXPECT_FLOAT_EQ(in.a, fade) << fade;
        const uikit::Hsla out = hover_fade_background(blue, clear, fade);
        EXPECT_FLOAT_EQ(out.h, 0.6f) << fade;
        EXPECT_FLOAT_EQ(out.a, 1.0f - fade) << fade;
    }
}

// How far apart two hues are on the colour circle (0 and 1 are the same hue).
float hue_distance(float a, float b) {
    const float d = std::fabs(a - b);
    return std::min(d, 1.0f - d);
}

TEST(EditorHoverColours, HuesFarApartMeetAcrossTheZeroBoundary) {
    const uikit::Hsla a{0.05f, 0.5f, 0.5f, 1.0f};
    const uikit::Hsla b{0.95f, 0.5f, 0.5f, 1.0f};
    // 0.9 apart one way is 0.1 the other: half-way is 0.0, a quarter is 0.025, never 0.5.
    EXPECT_LT(hue_distance(hover_fade_background(a, b, 0.5f).h, 0.0f), 1e-6f);
    EXPECT_LT(hue_distance(hover_fade_background(a, b, 0.25f).h, 0.025f), 1e-6f);
    EXPECT_LT(hue_distance(hover_fade_background(b, a, 0.25f).h, 0.975f), 1e-6f);
    for (const float fade : {0.1f, 0.3f, 0.6f, 0.9f}) {
        const float h = hover_fade_background(a, b, fade).h;
        EXPECT_GE(h, 0.0f) << fade;
        EXPECT_LE(h, 1.0f) << fade;
        EXPECT_LT(hue_distance(h, 0.0f), 0.051f) << fade;
    }
    EXPECT_NEAR(hover_fade_background(a, b, 0.5f).a, 1.0f, 1e-6f);
}

TEST(EditorHoverColours, TheFadeIsClampedToItsEnds) {
    const uikit::Hsla a{0.2f, 0.4f, 0.4f, 1.0f};
    const uikit::Hsla b{0.3f, 0.6f, 0.6f, 1.0f};
    EXPECT_EQ(hover_fade_background(a, b, -1.0f), hover_fade_background(a, b, 0.0f));
    EXPECT_EQ(hover_fade_background(a, b, 3.0f), hover_fade_background(a, b, 1.0f));
}

TEST(EditorHoverColours, ThePrimaryHoverLightensEachChannelByEightPercentCappedAtOne) {
    const struct {
        const char* hex;
        uikit::Rgba lifted;
    } cases[] = {
        {"#3B82F6", {0x3B / 255.f * 1.08f, 0x82 / 255.f * 1.08f, 1.0f, 1.0f}},
        {"#FFFFFF", {1.0f, 1.0f, 1.0f, 1.0f}},
        {"#00000080", {0.0f, 0.0f, 0.0f, 0x80 / 255.f}},
        {"#808080", {0x80 / 255.f * 1.08f, 0x80 / 255.f * 1.08f, 0x80 / 255.f * 1.08f, 1.0f}},
    };
    for (const auto& c : cases) {
        const uikit::Hsla input = theme_color_hsla(c.hex);
        const uikit::Hsla lifted = lighten_for_hover(input);
        EXPECT_FLOAT_EQ(lifted.a, input.a) << c.hex;
        const uikit::Rgba rgb = lifted.to_rgba();
        EXPECT_NEAR(rgb.r, c.lifted.r, 1e-4f) << c.hex;
        EXPECT_NEAR(rgb.g, c.lifted.g, 1e-4f) << c.hex;
        EXPECT_NEAR(rgb.b, c.lifted.b, 1e-4f) << c.hex;
    }
}

}  // namespace
}  // namespace qm
