// The overlay as drawn offscreen from fixture states: the texts it chooses (title, hint line,
// sequential-paste banner, empty state) in both languages, the list panel's place and look in
// the light, dark and a custom palette, the rows (numbers, file suffix, empty titles, colour
// swatch and the title budget), the active row on the highlight card, pinned rows readable with
// their pin in both palettes, the failure line, and the
// reporters: the placement probe recording the panels once per frame and refusing frames of
// another window state, the reveal of an active row the panel is too short for.
#include "ui/quick_paste/overlay_render.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/scoped_ui_language.h"
#include "tests/ui/quick_paste/overlay_render_test_support.h"
#include "ui/native/custom_theme_derivation.h"
#include "ui/quick_paste/overlay_colors.h"
#include "ui/quick_paste/overlay_reporters.h"
#include "ui/quick_paste/overlay_row.h"
#include "ui/quick_paste/overlay_rows.h"

namespace qm {
namespace {

using namespace overlay_render_test;

// The keyboard hint in the form the state carries it, naming Esc. The overlay recognises this text
// and builds its own line in its place, so the Esc here does not reach the screen.
constexpr std::string_view kKeyboardHintZh =
    "按 1/2 选择操作 · D 删除 · E 粘贴并回车 · Esc 取消 · 松开 Alt 执行 · 连按 ` 切换";
// The line the overlay shows for it: C cancels (window managers take Alt+Escape).
constexpr std::string_view kKeyboardLineZh =
    "按 1/2 选择操作 · D 删除 · E 粘贴并回车 · C 取消 · 松开 Alt 执行 · 连按 ` 切换";

// ----- Texts

TEST(QuickPasteOverlayTexts, WindowTitleFollowsTheLanguage) {
    EXPECT_EQ(quick_paste_window_title(false), "Quillmarsh · Quick paste");
    EXPECT_EQ(quick_paste_window_title(true), "Quillmarsh · 便捷粘贴");
}

TEST(QuickPasteOverlayTexts, HintLineReplacesTheCoreHintsAndKeepsOthers) {
    // The hint is a JSON value rather than a string, so a case can also hold null or a number.
    struct Case {
        const char* name;
        Json hint;
        bool delete_shortcut;
        bool paste_enter;
        bool chinese;
        std::string expected;
    };
    // The English line with both optional shortcuts present. An empty hint, the known keyboard
    // hint and a hint that is not a string all lead to it.
    const std::string keyboard_en =
        "1/2 to select an action · D to delete · E to paste and Enter · C to cancel · Release "
        "Alt to execute · Repeat ` to select";
    // Three ways through the code are covered. An empty or unusable hint and the known keyboard
    // hint give the built line, without the parts whose shortcut is off; the two known wheel hints
    // are translated for English and kept for Chinese; any other text is shown as it came.
    const std::vector<Case> cases{
        {"empty, English", "", true, true, false, keyboard_en},
        {"core keyboard hint, English", std::string(kKeyboardHintZh), true, true, false,
         keyboard_en},
        {"core keyboard hint, Chinese", std::string(kKeyboardHintZh), true, true, true,
         std::string(kKeyboardLineZh)},
        {"no delete", "", false, true, false,
         "1/2 to select an action · E to paste and Enter · C to cancel · Release Alt to "
         "execute · Repeat ` to select"},
        {"no paste and Enter, Chinese", "", true, false, true,
         "按 1/2 选择操作 · D 删除 · C 取消 · 松开 Alt 执行 · 连按 ` 切换"},
        {"neither shortcut", Json(), false, false, false,
         "1/2 to select an action · C to cancel · Release Alt to execute · Repeat ` to select"},
        {"Back, English", "滚轮切换 · 松开后退键粘贴 · 右键 / Esc 取消", true, true, false,
         "Wheel to select · Release Back to paste · Right click / Esc to cancel"},
        {"Forward, Chinese", "滚轮切换 · 松开前进键粘贴 · 右键 / Esc 取消", true, true, true,
         "滚轮切换 · 松开前进键粘贴 · 右键 / Esc 取消"},
        {"Forward, English", "滚轮切换 · 松开前进键粘贴 · 右键 / Esc 取消", true, true, false,
         "Wheel to select · Release Forward to paste · Right click / Esc to cancel"},
        {"other hint verbatim", "Esc 取消", true, true, false, "Esc 取消"},
        {"hint of another type", 7, true, true, false, keyboard_en},
    };
    for (const Case& c : cases) {
        Json state = overlay_state(Json::array());
        state["overlayHint"] = c.hint;
        state["enableDeleteShortcut"] = c.delete_shortcut;
        state["enablePasteEnterShortcut"] = c.paste_enter;
        EXPECT_EQ(quick_paste_hint_line(state, c.chinese), c.expected) << c.name;
    }
    // A shortcut flag of another type keeps its part.
    Json state = overlay_state(Json::array());
    // A string is not the boolean false, so the delete part stays. Just a real false removes a
    // part, which keeps a malformed state from hiding a working shortcut.
    state["enableDeleteShortcut"] = "no";
    EXPECT_EQ(quick_paste_hint_line(state, false), keyboard_en);
}

TEST(QuickPasteOverlayTexts, SequentialPasteBannerUsesTheCoreTextOrTheCounts) {
    // The inputs are JSON values, so a case can give a field the wrong type or, through null,
    // leave it out.
    struct Case {
        const char* name;
        Json armed;
        Json banner;
        Json remaining;
        Json total;
        bool chinese;
        std::optional<std::string> expected;
    };
    // The armed flag must be the boolean true, or there is no banner at all. Banner text that is
    // not blank is used as it is, spaces included; otherwise the counts are written out. A missing
    // or negative total takes the remaining count, so 4 of -1 reads "4 / 4", and with no counts
    // both are 0.
    const std::vector<Case> cases{
        {"not armed", false, "Queue", 3, 5, false, std::nullopt},
        {"armed of another type", "true", "Queue", 3, 5, false, std::nullopt},
        {"core text kept untrimmed", true, "  Queue 2 ", 3, 5, false, "  Queue 2 "},
        {"blank text, no total", true, "   ", 3, Json(), false,
         "Sequential paste · 3 / 3 remaining"},
        {"no text, total", true, Json(), 2, 6, false, "Sequential paste · 2 / 6 remaining"},
        {"negative total falls back", true, Json(), 4, -1, false,
         "Sequential paste · 4 / 4 remaining"},
        {"Chinese", true, Json(), 1, 4, true, "连续粘贴 · 剩余 1 / 4"},
        {"no counts", true, Json(), Json(), Json(), false, "Sequential paste · 0 / 0 remaining"},
    };
    for (const Case& c : cases) {
        Json state = overlay_state(Json::array());
        state["fifoArmed"] = c.armed;
        // A null field is left out of the state instead of being stored as null, so these cases
        // exercise an absent key.
        if (!c.banner.is_null())
            state["fifoBanner"] = c.banner;
        if (!c.remaining.is_null())
            state["fifoRemainingCount"] = c.remaining;
        if (!c.total.is_null())
            state["fifoTotalCount"] = c.total;
        EXPECT_EQ(quick_paste_sequential_paste_banner(state, c.chinese), c.expected) << c.name;
    }
}

// ----- Row rules

TEST(QuickPasteOverlayRowRules, FileSuffixOnlyForSeveralFiles) {
    EXPECT_EQ(quick_paste_file_suffix(file_row("f", {"/a", "/b", "/c"}, 3), false), " (3 files)");
    EXPECT_EQ(quick_paste_file_suffix(file_row("f", {"/a", "/b", "/c"}, 3), true), " (3 个文件)");
    EXPECT_EQ(quick_paste_file_suffix(file_row("f", {"/a"}, 1), false), std::nullopt);
    Json text = text_row("t", "x");
    // A text row gets no suffix even with a file count of 4: the row must be a file row, and the
    // count alone does not make it one.
    text["fileCount"] = 4;
    EXPECT_EQ(quick_paste_file_suffix(text, false), std::nullopt);
    Json odd = file_row("f", {"/a", "/b"}, 2);
    // The count is the string "2" here. It is not converted, and the two paths in the row are not
    // counted in its place.
    odd["fileCount"] = "2";
    EXPECT_EQ(quick_paste_file_suffix(odd, false), std::nullopt);
}

TEST(QuickPasteOverlayRowRules, TitleBudgetKeepsOnePixel) {
    // The budget is the row width less 46 px of fixed parts and less the room before the title.
    // For 382 that is 336 - 8 = 328 without a visual, 336 - 64 = 272 for an image, 336 - 60 = 276
    // for a file and 336 - 46 = 290 for a colour.
    EXPECT_FLOAT_EQ(
        quick_paste_title_budget(382, quick_paste_row_lead_width(QuickPasteRowLead::None)), 328);
    EXPECT_FLOAT_EQ(
        quick_paste_title_budget(382, quick_paste_row_lead_width(QuickPasteRowLead::Image)), 272);
    EXPECT_FLOAT_EQ(
        quick_paste_title_budget(382, quick_paste_row_lead_width(QuickPasteRowLead::File)), 276);
    EXPECT_FLOAT_EQ(
        quick_paste_title_budget(382, quick_paste_row_lead_width(QuickPasteRowLead::Color)), 290);
    // 40 - 46 - 64 is -70, and the budget is held at 1 so the text column never gets a width of
    // zero or less. A NaN width ends at 1 too instead of spreading into the layout.
    EXPECT_FLOAT_EQ(quick_paste_title_budget(40, 64), 1);
    EXPECT_FLOAT_EQ(quick_paste_title_budget(std::nanf(""), 8), 1);
    // An empty title and a row that is not an object both show a single ellipsis, so the row still
    // has something to draw.
    EXPECT_EQ(quick_paste_row_title(text_row("e", "")), "\u2026");
    EXPECT_EQ(quick_paste_row_title(Json("not a row")), "\u2026");
}

// ----- Drawn

class QuickPasteOverlayRender : public OverlayWindowFixture {
protected:
    void SetUp() override { open_overlay(); }

    // Collects the texts of all elements whose id ends in the suffix, in the order they are found.
    // An element without text adds an empty string, so the number of entries still matches the
    // number of elements.
    std::vector<std::string> texts_of(std::string_view suffix) {
        std::vector<std::string> out;
        for (const auto& found : find_all_suffix(inspect(), suffix))
            out.push_back(found.text.value_or(""));
        return out;
    }

    // As a member it is set up before SetUp opens the overlay and stays until after the test, so
    // every frame is built in English unless a test sets another language.
    ScopedOverlayLanguage language_{UiLanguageCode::English};
};

TEST_F(QuickPasteOverlayRender, HiddenStateDrawsNothing) {
    Json state = overlay_state(Json::array({text_row("a", "alpha")}));
    // The rows stay in the state: being hidden must be enough to keep them off the screen.
    state["visible"] = false;
    show(state);
    EXPECT_FALSE(has_element("qp-list-panel"));
    EXPECT_FALSE(has_element("qp-row.0"));
    // Nothing covers the transparent window.
    const uikit::RgbaImage shot = image();
    EXPECT_EQ(pixel(shot, {40, 40}).a, 0.0f);
}

TEST_F(QuickPasteOverlayRender, LightPanelAtTheClusterOffsetWithRowsAndHint) {
    Json rows = Json::array(
        {text_row("a", "Quarterly report draft"),
         text_row("b", "https://example.com/releases/notes"), text_row("c", "#3e7cf0"),
         text_row("d", "meeting notes", true),
         file_row("f", {"/home/user/Documents/plan.odt", "/home/user/b.png", "/home/user/c.txt"},
                  3)});
    Json state = overlay_state(rows, 1);
    state["clusterOffsetLeftPx"] = 24;
    state["clusterOffsetTopPx"] = 16;
    show(state);

    const auto panel = element("qp-list-panel");
    // The state gives offsets and widths in device pixels, while element bounds are in logical
    // ones, hence the division. At a scale of 2 the offset 24 would become 12.
    EXPECT_FLOAT_EQ(panel.bounds.left(), 24 / scale());
    EXPECT_FLOAT_EQ(panel.bounds.top(), 16 / scale());
    EXPECT_FLOAT_EQ(panel.bounds.size.width, 380 / scale());
    // The optional is asserted first, because the next line reads it and reading an empty one is
    // undefined.
    ASSERT_TRUE(panel.background.has_value());
    EXPECT_TRUE(near(*panel.background, theme_color_hsla(tokens_.themes.light.surface), 1));

    // The numbers run on through all rows; the pinned fourth row and the file row take their place
    // in the count like the others.
    EXPECT_EQ(texts_of("qp-row-number"), (std::vector<std::string>{"1", "2", "3", "4", "5"}));
    EXPECT_EQ(element("qp-hint").text,
              "1/2 to select an action · D to delete · E to paste and Enter · C to cancel · "
              "Release Alt to execute · Repeat ` to select");
    EXPECT_FALSE(has_element("qp-empty"));
    EXPECT_FALSE(has_element("qp-fifo-banner"));
    EXPECT_FALSE(has_element("qp-failure"));
    // The rows stack inside the panel and the hint comes after them.
    const auto first = element("qp-row.0");
    const auto hint = element("qp-hint");
    EXPECT_GE(first.bounds.top(), panel.bounds.top());
    EXPECT_GT(hint.bounds.top(), element("qp-row.4").bounds.bottom());
    // Half a pixel of slack covers edges that were rounded differently on their way through the
    // layout.
    EXPECT_LE(hint.bounds.bottom(), panel.bounds.bottom() + 0.5f);

    settle();
    save(image(), "overlay-light.png");
}

TEST_F(QuickPasteOverlayRender, ActiveRowStandsOnTheHighlightCard) {
    // The middle row of three is active, so there is a plain row above and below it to show that
    // the highlight does not spill over.
    show(overlay_state(
        Json::array({text_row("a", "one"), text_row("b", "two"), text_row("c", "three")}), 1));
    const ThemeTokens& light = tokens_.themes.light;
    const uikit::Hsla surface = theme_color_hsla(light.surface);
    const uikit::Hsla accent = theme_color_hsla(light.accent);
    const uikit::RgbaImage shot = image();
    // Right of the short titles, in the middle of each row box.
    const auto probe = [&](std::string_view row) {
        const auto box = element(std::string(row) + "/qp-row-box");
        return pixel(shot, {box.bounds.right() - 20, box.bounds.center().y});
    };
    const uikit::Rgba active = probe("qp-row.1");
    // The two checks need each other. The tolerance of 14 around the tinted colour is wide, and a
    // faint accent could let the bare surface pass it; the first check therefore demands a clear
    // difference from the surface.
    EXPECT_FALSE(near(active, surface, 6)) << describe(active);
    EXPECT_TRUE(near(active, blend_hsla_colors(surface, accent, 0.14f), 14)) << describe(active);
    EXPECT_TRUE(near(probe("qp-row.0"), surface, 2)) << describe(probe("qp-row.0"));
    EXPECT_TRUE(near(probe("qp-row.2"), surface, 2)) << describe(probe("qp-row.2"));
    // The active row's title is semibold and in the text colour; the text column keeps the
    // budget of a row without a visual.
    EXPECT_FLOAT_EQ(element("qp-row.1/qp-row-box/qp-row-text").bounds.size.width, 328);
}

// The contrast ratio of two colours by their relative luminance (alpha ignored): 1 for the same
// colour, 21 for black on white; 4.5 is the floor for reading body text, 3 for large marks.
float contrast_ratio(uikit::Rgba a, uikit::Rgba b) {
    // The channels are turned from sRGB into linear light before they are weighted. Without that
    // step middle greys would count as too bright and the ratios would come out wrong.
    const auto luminance = [](uikit::Rgba c) {
        const auto linear = [](float v) {
            return v <= 0.04045f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f);
        };
        return 0.2126f * linear(c.r) + 0.7152f * linear(c.g) + 0.0722f * linear(c.b);
    };
    const float la = luminance(a);
    const float lb = luminance(b);
    // The lighter colour always goes on top, so the order of the arguments does not matter. The
    // 0.05 also keeps black from dividing by zero: white on black gives 1.05 / 0.05 = 21.
    return (std::max(la, lb) + 0.05f) / (std::min(la, lb) + 0.05f);
}

// The pixel of `box` (window coordinates) that stands out most from `ground`: the ink drawn on it.
uikit::Rgba strongest_ink(const uikit::RgbaImage& shot, float scale, uikit::Bounds box,
                          uikit::Rgba ground) {
    // The search starts at the ground colour itself, so a box with nothing drawn in it returns the
    // ground, with a ratio of 1, and the caller's contrast check fails.
    uikit::Rgba best = ground;
    // The box is in logical pixels and the image in device pixels, so the edges are multiplied by
    // the scale. The right and bottom edges are left out.
    for (int y = static_cast<int>(box.top() * scale); y < static_cast<int>(box.bottom() * scale);
         ++y)
        for (int x = static_cast<int>(box.left() * scale);
             x < static_cast<int>(box.right() * scale); ++x) {
            // Taking the strongest pixel skips the paler edges that smoothing gives to glyphs,
            // which would otherwise make readable text look weak.
            const uikit::Rgba seen = shot.color_at(x, y);
            if (contrast_ratio(seen, ground) > contrast_ratio(best, ground))
                best = seen;
        }
    return best;
}

TEST_F(QuickPasteOverlayRender, PinnedRowsReadAndShowTheirPinInBothPalettes) {
    const Json rows = Json::array({text_row("p1", "pinned first", true),
                                   text_row("p2", "pinned second", true), text_row("u", "plain")});
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        // The theme is set before the state is shown, so one pass through the loop never mixes the
        // colours of the two palettes.
        set_theme(tokens_, dark);
        show(overlay_state(rows, 0));
        settle();
        const uikit::RgbaImage shot = image();
        save(shot, dark ? "overlay-pinned-dark.png" : "overlay-pinned-light.png");
        const ThemeTokens& palette = dark ? tokens_.themes.dark : tokens_.themes.light;
        const uikit::Rgba surface = theme_color_hsla(palette.surface);
        // Row 0 is pinned and active, row 1 pinned and at rest, so the text and the pin are judged
        // on both kinds of ground.
        for (const std::string row : {"qp-row.0", "qp-row.1"}) {
            SCOPED_TRACE(row);
            const auto box = element(row + "/qp-row-box");
            // The ground right of the short title: the highlight card on the active row.
            const uikit::Rgba ground =
                pixel(shot, {box.bounds.right() - 20, box.bounds.center().y});
            // The highlight is expected under the active row alone. The resting pinned row is not
            // compared with the surface here.
            if (row == "qp-row.0") {
                EXPECT_FALSE(near(ground, surface, 6)) << "no highlight: " << describe(ground);
            }
            const auto title = element(row + "/qp-row-box/qp-row-text/qp-row-title");
            const uikit::Rgba ink = strongest_ink(shot, scale(), title.bounds, ground);
            // The title is measured against the pixel beside it, not against a palette colour, so
            // the highlight under the active row counts as it is really drawn.
            EXPECT_GE(contrast_ratio(ink, ground), 4.5f)
                << describe(ink) << " on " << describe(ground);

            // The pin: a warm badge that stands out from the row, its digit readable on it.
            const auto badge = element(row + "/qp-row-box/qp-row-number");
            // The badge's face is sampled 4 px in from its corner rather than at the centre, where
            // the digit could be hit.
            const uikit::Rgba face = pixel(shot, {badge.bounds.left() + 4, badge.bounds.top() + 4});
            // Warm means here that red exceeds blue by more than a quarter of the full channel
            // range, so a grey or bluish badge fails.
            EXPECT_GT(face.r, face.b + 0.25f) << describe(face);
            EXPECT_GE(contrast_ratio(face, ground), 1.8f)
                << describe(face) << " on " << describe(ground);
            // Inside the rounded corners, where only the face and the digit are drawn.
            const uikit::Bounds inner{
                {badge.bounds.left() + 5, badge.bounds.top() + 5},
                {badge.bounds.size.width - 10, badge.bounds.size.height - 10}};
            const uikit::Rgba digit = strongest_ink(shot, scale(), inner, face);
            EXPECT_GE(contrast_ratio(digit, face), 4.5f)
                << describe(digit) << " on " << describe(face);
        }
    }
}

TEST_F(QuickPasteOverlayRender, DarkAndCustomPalettes) {
    const Json rows = Json::array({text_row("a", "Dark mode row"), text_row("b", "Second row"),
                                   text_row("c", "Third row", true)});
    set_theme(tokens_, true);
    Json state = overlay_state(rows, 0);
    // Arming the sequence and giving both counts, with no banner text, makes the banner write the
    // counts out itself.
    state["fifoArmed"] = true;
    state["fifoRemainingCount"] = 2;
    state["fifoTotalCount"] = 5;
    show(state);
    const auto panel = element("qp-list-panel");
    ASSERT_TRUE(panel.background.has_value());
    EXPECT_TRUE(near(*panel.background, theme_color_hsla(tokens_.themes.dark.surface), 1));
    const auto banner = element("qp-fifo-banner");
    EXPECT_EQ(banner.text, "Sequential paste · 2 / 5 remaining");
    ASSERT_TRUE(banner.background.has_value());
    // The banner's fill is the surface with 18% accent mixed in, computed from the dark palette; a
    // banner still using the light colours would fail.
    EXPECT_TRUE(near(*banner.background,
                     blend_hsla_colors(theme_color_hsla(tokens_.themes.dark.surface),
                                       theme_color_hsla(tokens_.themes.dark.accent), 0.18f),
                     1));
    // The banner comes first in the panel.
    EXPECT_LT(banner.bounds.top(), element("qp-row.0").bounds.top());
    settle();
    const uikit::RgbaImage dark = image();
    save(dark, "overlay-dark.png");
    // Row 1 is neither active nor pinned, so right of its title the bare dark surface must show.
    const auto box = element("qp-row.1/qp-row-box");
    EXPECT_TRUE(near(pixel(dark, {box.bounds.right() - 20, box.bounds.center().y}),
                     theme_color_hsla(tokens_.themes.dark.surface), 2));

    const DesignTokens custom = derive_custom_theme(tokens_, Json{{"uiThemeMode", "custom"},
                                                                  {"windowBackground", "#FF2B1F3A"},
                                                                  {"fontForeground", "#FFF2E6D9"}});
    // Guards the check that follows: if the derived surface equalled the built-in one, a panel
    // that ignored the custom theme would pass unnoticed.
    ASSERT_NE(custom.themes.light.surface, tokens_.themes.light.surface);
    // The custom colours are read from the light slot of the derived tokens, so dark is switched
    // off. The state is not shown again: the same rows must take on the new theme by themselves.
    set_theme(custom, false);
    settle();
    const auto custom_panel = element("qp-list-panel");
    ASSERT_TRUE(custom_panel.background.has_value());
    EXPECT_TRUE(near(*custom_panel.background, theme_color_hsla(custom.themes.light.surface), 1));
    save(image(), "overlay-custom.png");
}

// The hint line's glyphs stand out from the panel by the contrast small text needs on custom
// themes whose muted colour lies close to their background, light and dark.
TEST_F(QuickPasteOverlayRender, TheHintLineReadsOnCustomThemes) {
    struct Case {
        const char* background;
        const char* foreground;
    };
    // The cases range from plain black on white to pairs of middling contrast on a light and on a
    // dark background, where a muted colour has little room left.
    for (const Case& c : {Case{"#FFFFFFFF", "#FF000000"}, Case{"#FF1E1E2E", "#FFE0E0F0"},
                          Case{"#FFF4ECD8", "#FF6B5B45"}, Case{"#FF202840", "#FF8090B0"}}) {
        SCOPED_TRACE(std::string(c.background) + " " + c.foreground);
        const DesignTokens custom =
            derive_custom_theme(tokens_, Json{{"uiThemeMode", "custom"},
                                              {"windowBackground", c.background},
                                              {"fontForeground", c.foreground}});
        set_theme(custom, false);
        show(overlay_state(Json::array({text_row("a", "one"), text_row("b", "two")}), 0));
        settle();
        const uikit::RgbaImage shot = image();
        const uikit::Hsla surface = theme_color_hsla(custom.themes.light.surface);
        const uikit::Bounds hint = element("qp-hint").bounds;
        // 1 is the ratio of two equal colours and the lowest possible, so a hint line that draws
        // nothing ends below the required contrast.
        float strongest = 1;
        // Steps of half a logical pixel reach each device pixel up to a scale of 2. Larger steps
        // could miss the thin strokes of small text.
        for (float y = hint.top(); y < hint.bottom(); y += 0.5f) {
            for (float x = hint.left(); x < hint.right(); x += 0.5f) {
                const uikit::Rgba p = pixel(shot, {x, y});
                strongest =
                    std::max(strongest, contrast_ratio(rgb_to_hsla(p.r, p.g, p.b, 1), surface));
            }
        }
        // The first check measures what was drawn, the second the colour the hint is meant to use.
        // The pair separates a badly chosen colour from a hint line that does not apply it.
        EXPECT_GE(strongest, kQuickPasteHintContrast);
        EXPECT_GE(contrast_ratio(quick_paste_hint_color(custom.themes.light), surface),
                  kQuickPasteHintContrast);
        // Adding 3 to the pointer skips the leading "#FF", so every background gets its own
        // picture, such as overlay-hint-F4ECD8.png, without a "#" in the name.
        save(shot, std::string("overlay-hint-") + (c.background + 3) + ".png");
    }
}

TEST_F(QuickPasteOverlayRender, ChineseTextsAndEmptyState) {
    // Set before the state is shown, because the texts are chosen while the overlay is built. It
    // takes the place of the fixture's English for the rest of this test.
    ScopedOverlayLanguage chinese(UiLanguageCode::Chinese);
    show(overlay_state(Json::array()));
    EXPECT_EQ(element("qp-empty").text, "暂无记录");
    EXPECT_EQ(element("qp-hint").text,
              "按 1/2 选择操作 · D 删除 · E 粘贴并回车 · C 取消 · 松开 Alt 执行 · 连按 ` 切换");
    EXPECT_FALSE(has_element("qp-row.0"));
    // No rows: no action bar either.
    EXPECT_FALSE(has_element("qp-action-bar-slot"));
    save(image(), "overlay-empty-zh.png");

    show(overlay_state(Json::array({file_row("f", {"/tmp/a.txt", "/tmp/b.txt"}, 2)})));
    // The short id is enough because the list has one row. With several file rows the id would
    // need the row's path in front, as in the tests with more rows.
    EXPECT_EQ(element("qp-row-suffix").text, " (2 个文件)");
}

TEST_F(QuickPasteOverlayRender, EnglishEmptyStateIsCentred) {
    Json state = overlay_state(Json::array());
    state["fifoArmed"] = true;
    state["fifoRemainingCount"] = 1;
    show(state);
    EXPECT_EQ(element("qp-empty").text, "No clipboard records");
    // The ink of the empty line and of the banner is centred in its box.
    const uikit::RgbaImage shot = image();
    const uikit::Rgba surface = theme_color_hsla(tokens_.themes.light.surface);
    for (const char* id : {"qp-empty", "qp-fifo-banner"}) {
        const auto box = element(id);
        // An element without a fill of its own is compared with the panel's surface, so the same
        // loop serves the empty line and the filled banner.
        const uikit::Rgba fill = box.background.value_or(surface);
        // The two edges start swapped, so the first ink pixel sets both. If no ink is found, left
        // stays greater than right and the assertion below fails instead of a meaningless centre
        // being compared.
        float left = box.bounds.right();
        float right = box.bounds.left();
        // The outermost pixels are skipped, so that blended edges of the box are not counted as
        // ink.
        for (float y = box.bounds.top() + 1; y < box.bounds.bottom() - 1; y += 1) {
            for (float x = box.bounds.left() + 2; x < box.bounds.right() - 2; x += 1) {
                // The wide tolerance of 40 passes over faint smoothing around the glyphs and keeps
                // the solid strokes.
                if (!near(pixel(shot, {x, y}), fill, 40)) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
            }
        }
        ASSERT_LT(left, right) << id;
        // Glyphs do not fill their advance width evenly, so the ink's middle may be off the box's
        // centre by up to 3 px.
        EXPECT_NEAR((left + right) / 2, box.bounds.center().x, 3) << id;
    }
}

TEST_F(QuickPasteOverlayRender, RowNumbersSuffixAndEmptyTitle) {
    Json rows = Json::array({text_row("p1", "pinned one", true), text_row("p2", "pinned two", true),
                             text_row("u1", ""), file_row("u2", {"/tmp/a", "/tmp/b", "/tmp/c"}, 3),
                             file_row("u3", {"/tmp/solo.txt"}, 1)});
    // Written out, so the title is empty for certain, whatever text_row makes of an empty text.
    rows[2]["title"] = "";
    show(overlay_state(rows, 0));
    EXPECT_EQ(texts_of("qp-row-number"), (std::vector<std::string>{"1", "2", "3", "4", "5"}));
    EXPECT_EQ(element("qp-row.2/qp-row-box/qp-row-text/qp-row-title").text, "\u2026");
    EXPECT_EQ(element("qp-row.3/qp-row-box/qp-row-text/qp-row-suffix").text, " (3 files)");
    // One file needs no count, so its row has no suffix element at all, not an empty one.
    EXPECT_FALSE(has_element("qp-row.4/qp-row-box/qp-row-text/qp-row-suffix"));
    // The suffix follows the title in the same column.
    EXPECT_GE(element("qp-row.3/qp-row-box/qp-row-text/qp-row-suffix").bounds.left(),
              element("qp-row.3/qp-row-box/qp-row-text/qp-row-title").bounds.right() - 0.5f);
}

TEST_F(QuickPasteOverlayRender, LongTitleIsCutToItsBudget) {
    // One word without a space, so the title cannot be shortened by wrapping and has to be cut.
    const std::string long_text(400, 'w');
    show(overlay_state(Json::array({text_row("a", long_text)}), 0));
    const auto title = element("qp-row-title");
    ASSERT_TRUE(title.text.has_value());
    EXPECT_TRUE(title.text->ends_with("\u2026")) << *title.text;
    // Sizes are in bytes and the ellipsis takes three in UTF-8, so the result is shorter only if
    // more than three letters were dropped.
    EXPECT_LT(title.text->size(), long_text.size());
    EXPECT_LE(title.bounds.size.width, 328.0f);
    // Together with the limit of 328 above, this shows that the cut comes late: the title must use
    // most of its budget and not stop far too early.
    EXPECT_GT(title.bounds.size.width, 300.0f);
}

TEST_F(QuickPasteOverlayRender, ColourRowShowsASwatchAndReservesItsWidth) {
    show(overlay_state(Json::array({text_row("c", "#3e7cf0"), text_row("s", "#3e7cf0 #ffffff")}),
                       1));
    const auto swatch = element("qp-row.0/qp-row-box/qp-row-swatch");
    EXPECT_FLOAT_EQ(swatch.bounds.size.width, 26);
    EXPECT_FLOAT_EQ(swatch.bounds.size.height, 26);
    ASSERT_TRUE(swatch.background.has_value());
    // The channels are packed as red, green, blue, alpha, so the final ff says that the swatch is
    // opaque.
    EXPECT_EQ(uikit::to_rgba8(*swatch.background), 0x3e7cf0ffu);
    // A colour row sets aside 46 px before the title instead of 8. The difference of 38 turns the
    // usual 328 into 290.
    EXPECT_FLOAT_EQ(element("qp-row.0/qp-row-box/qp-row-text").bounds.size.width, 290);
    // Two colours with a space between are a text, not a swatch.
    EXPECT_FALSE(has_element("qp-row.1/qp-row-box/qp-row-swatch"));
    EXPECT_FLOAT_EQ(element("qp-row.1/qp-row-box/qp-row-text").bounds.size.width, 328);

    // Without a live presentation no visual is built and every row reserves 8 px.
    with_overlay([](QuickPasteOverlay& overlay) { overlay.presentation_token->store(false); });
    draw();
    EXPECT_FALSE(has_element("qp-row.0/qp-row-box/qp-row-swatch"));
    EXPECT_FLOAT_EQ(element("qp-row.0/qp-row-box/qp-row-text").bounds.size.width, 328);
}

TEST_F(QuickPasteOverlayRender, NarrowAndNegativeSizesAreClamped) {
    Json state = overlay_state(Json::array({text_row("a", "alpha")}));
    // The width of 50 is raised to the minimum of 100. The negative preview width counts as no
    // preview, so placing it on the left has nothing to move.
    state["panelWidthPx"] = 50;
    state["previewWidthPx"] = -40;
    state["previewOnLeft"] = true;
    show(state);
    EXPECT_FLOAT_EQ(element("qp-list-panel").bounds.size.width, 100);
    // No preview width: the list stays at the cluster's left offset and the action bar goes
    // under the list.
    EXPECT_FLOAT_EQ(element("qp-list-panel").bounds.left(), 8 / scale());
    EXPECT_TRUE(has_element("qp-action-bar-slot"));
    // The row box is 2 px wider than the panel, 102 here as it is 382 for a panel of 380, which
    // leaves 102 - 22 - 24 - 8 = 48 for the text.
    EXPECT_FLOAT_EQ(element("qp-row-text").bounds.size.width, 102 - 22 - 24 - 8);

    // A reserved preview on the left moves the list to its right, by the width and the gap.
    state["panelWidthPx"] = 380;
    state["previewWidthPx"] = 200;
    show(state);
    // The offset and the preview width come from the state and are divided by the scale, while the
    // gap of 8 is already logical and is added afterwards. At scale 1 the list starts at 216.
    EXPECT_FLOAT_EQ(element("qp-list-panel").bounds.left(), (8 + 200) / scale() + 8);
    // The action bar then heads the preview instead of following the list.
    EXPECT_FALSE(has_element("qp-action-bar-slot"));
    EXPECT_TRUE(has_element("qp-detail-preview/qp-preview-actions"));
}

TEST_F(QuickPasteOverlayRender, FailureLineAndCancelRing) {
    Json state = overlay_state(Json::array({text_row("a", "alpha")}));
    state["hoverCancel"] = true;
    show(state);
    EXPECT_FALSE(has_element("qp-failure"));
    const auto ring = element("qp-list-container/qp-cancel-ring");
    // The ring's element has exactly the container's bounds, so switching it on shifts nothing.
    // Its colour is drawn beyond those bounds, where the pixel below is taken.
    EXPECT_EQ(ring.bounds, element("qp-list-container").bounds);

    // The error is a field of the overlay and not part of the shown state, so it is set directly
    // and needs a draw of its own to appear.
    with_overlay([](QuickPasteOverlay& overlay) { overlay.last_action_error = "Target is gone"; });
    draw();
    const auto failure = element("qp-failure");
    EXPECT_EQ(failure.text, "Target is gone");
    EXPECT_GT(failure.bounds.top(), element("qp-hint").bounds.bottom() - 0.5f);
    // The ring is drawn outside the container, in the muted text colour.
    const uikit::RgbaImage shot = image();
    const auto container = element("qp-list-container");
    // A point 3 px above the container's top edge, half way across it. If the ring were missing,
    // the panel's surface would be seen here.
    const uikit::Rgba on_ring =
        pixel(shot, {container.bounds.center().x, container.bounds.top() - 3});
    EXPECT_FALSE(near(on_ring, theme_color_hsla(tokens_.themes.light.surface), 8))
        << describe(on_ring);
}

// ----- Reporters

class QuickPasteOverlayReporters : public OverlayWindowFixture {
protected:
    void SetUp() override {
        open_overlay();
        with_overlay([this](QuickPasteOverlay& overlay) {
            // Without a window handle the reporter does not report, so these tests would find
            // nothing recorded.
            overlay.overlay_hwnd = host_window_handle(window());
        });
    }
    ScopedOverlayLanguage language_{UiLanguageCode::English};
};

TEST_F(QuickPasteOverlayReporters, FrameRecordsListPanelActiveRowAndActionBar) {
    show(overlay_state(Json::array({text_row("a", "alpha"), text_row("b", "beta")}), 1));
    // What is read here was recorded while the frame was painted, so it is compared below with the
    // elements of that same frame.
    const OverlayLayoutBounds& recorded = overlay().frame_cell->bounds;
    ASSERT_TRUE(recorded.list_panel.has_value());
    ASSERT_TRUE(recorded.active_row.has_value());
    ASSERT_TRUE(recorded.action_bar.has_value());
    EXPECT_FALSE(recorded.preview_panel.has_value());
    EXPECT_EQ(*recorded.list_panel, element("qp-list-panel").bounds);
    // The active row is recorded as its inner box, not as the whole list row around it.
    EXPECT_EQ(*recorded.active_row, element("qp-row.1/qp-row-box").bounds);
    EXPECT_EQ(*recorded.action_bar, element("qp-action-bar-slot").bounds);
    EXPECT_EQ(recorded.session_revision, 3u);
    EXPECT_EQ(recorded.state_revision, 4u);
    EXPECT_EQ(recorded.source_window, static_cast<std::int64_t>(host_window_handle(window())));
    EXPECT_EQ(recorded.viewport_width, window().viewport_size().width);
    // The scale is a float in the window and a double in the record, so it is widened for an exact
    // comparison.
    EXPECT_EQ(recorded.device_pixel_ratio, static_cast<double>(window().scale_factor()));
    EXPECT_FALSE(recorded.preview_shown);
    EXPECT_TRUE(recorded.action_bar_shown);
    // The measurement ran once the frame was done.
    EXPECT_FALSE(overlay().frame_cell->scheduled);
}

TEST_F(QuickPasteOverlayReporters, ProbeSchedulesOneMeasurementForManyParts) {
    show(overlay_state(Json::array({text_row("a", "alpha")})));
    OverlayPlacementReporter reporter;
    with_overlay([&](QuickPasteOverlay& overlay) {
        // The two flags say that no preview is shown and the action bar is, in the same order the
        // cluster functions use.
        reporter = prepare_placement_reporter(overlay, window(), false, true);
    });
    ASSERT_TRUE(reporter.report);
    // A fresh cell replaces the one from the frame just drawn, so its records and its scheduled
    // flag cannot make the checks pass.
    auto cell = std::make_shared<OverlayFrameCell>();
    reporter.cell = cell;
    // True means that the frame was accepted. The first accepted part also schedules the
    // measurement, which later parts then share.
    EXPECT_TRUE(
        run_placement_probe(reporter, OverlayRegion::ListPanel, {{8, 8}, {380, 200}}, window()));
    EXPECT_TRUE(cell->scheduled);
    // Later parts of the same frame record and find the measurement already scheduled.
    cell->scheduled = true;
    EXPECT_TRUE(
        run_placement_probe(reporter, OverlayRegion::ActiveRow, {{9, 9}, {380, 44}}, window()));
    EXPECT_TRUE(
        run_placement_probe(reporter, OverlayRegion::ActionBar, {{8, 150}, {380, 50}}, window()));
    EXPECT_EQ(cell->bounds.list_panel, (uikit::Bounds{{8, 8}, {380, 200}}));
    EXPECT_EQ(cell->bounds.active_row, (uikit::Bounds{{9, 9}, {380, 44}}));
    EXPECT_EQ(cell->bounds.action_bar, (uikit::Bounds{{8, 150}, {380, 50}}));
    // The cell must hold the very same token, not an equal one, so that a later change to the
    // presentation is seen through it.
    EXPECT_EQ(cell->token, reporter.token);
    // Bounds without area leave the slot as it was.
    EXPECT_TRUE(
        run_placement_probe(reporter, OverlayRegion::ActiveRow, {{9, 9}, {0, 44}}, window()));
    EXPECT_EQ(cell->bounds.active_row, (uikit::Bounds{{9, 9}, {380, 44}}));
}

TEST_F(QuickPasteOverlayReporters, ProbeRefusesFramesOfAnotherWindowState) {
    show(overlay_state(Json::array({text_row("a", "alpha")})));
    OverlayPlacementReporter base;
    with_overlay([&](QuickPasteOverlay& overlay) {
        base = prepare_placement_reporter(overlay, window(), false, false);
    });
    struct Case {
        const char* name;
        // A plain function pointer is enough, because the lambdas below capture nothing.
        void (*change)(OverlayPlacementReporter&);
    };
    // Each case changes one value of a reporter that would otherwise be accepted, so a refusal can
    // be put down to that value. A token that is off and a token that is absent are separate
    // cases.
    const std::vector<Case> cases{
        {"not reporting", [](OverlayPlacementReporter& r) { r.report = false; }},
        {"another window", [](OverlayPlacementReporter& r) { r.window += 1; }},
        {"retired presentation",
         [](OverlayPlacementReporter& r) { r.token = std::make_shared<std::atomic<bool>>(false); }},
        {"no presentation", [](OverlayPlacementReporter& r) { r.token.reset(); }},
        {"another scale", [](OverlayPlacementReporter& r) { r.scale_factor *= 1.5; }},
        {"another width", [](OverlayPlacementReporter& r) { r.viewport_width += 1; }},
        {"another height", [](OverlayPlacementReporter& r) { r.viewport_height -= 1; }},
    };
    for (const Case& c : cases) {
        OverlayPlacementReporter reporter = base;
        // Copies of a reporter share its cell, so every case gets a new one; a record left by one
        // case would otherwise show up in the next.
        reporter.cell = std::make_shared<OverlayFrameCell>();
        c.change(reporter);
        EXPECT_FALSE(
            run_placement_probe(reporter, OverlayRegion::ListPanel, {{8, 8}, {380, 200}}, window()))
            << c.name;
        // A refused frame must leave no trace: neither bounds nor a scheduled measurement that
        // would later run on the wrong window state.
        EXPECT_FALSE(reporter.cell->bounds.list_panel.has_value()) << c.name;
        EXPECT_FALSE(reporter.cell->scheduled) << c.name;
    }
}

TEST_F(QuickPasteOverlayReporters, ReporterNeedsRevisionsAndTheWindowHandle) {
    struct Case {
        const char* name;
        Json session;
        Json state_revision;
        bool visible;
        bool handle;
        bool report;
    };
    // One good case is followed by cases that each spoil one input. Revisions must be numbers
    // above zero, so the string "3" is refused just like 0.
    const std::vector<Case> cases{
        {"all there", 3, 4, true, true, true},
        {"session 0", 0, 4, true, true, false},
        {"state revision missing", 3, Json(), true, true, false},
        {"revision of another type", "3", 4, true, true, false},
        {"hidden", 3, 4, false, true, false},
        {"no window handle", 3, 4, true, false, false},
    };
    for (const Case& c : cases) {
        Json state = overlay_state(Json::array({text_row("a", "alpha")}));
        state["sessionRevision"] = c.session;
        // Null stands for a missing key here, so the field is erased instead of being set to null.
        if (c.state_revision.is_null())
            state.erase("stateRevision");
        else
            state["stateRevision"] = c.state_revision;
        state["visible"] = c.visible;
        with_overlay([&](QuickPasteOverlay& overlay) {
            // The state is put in place without a draw, so the reporter is judged by itself, and
            // no frame of its own can change the overlay in between.
            overlay.applied_state = state;
            overlay.overlay_hwnd = c.handle ? host_window_handle(window()) : 0;
            EXPECT_EQ(prepare_placement_reporter(overlay, window(), false, false).report, c.report)
                << c.name;
        });
    }
}

TEST_F(QuickPasteOverlayReporters, RevealProbeOnlyForAContainerShorterThanTheList) {
    RevealActiveRowProbe probe;
    // Half a pixel of difference is tolerated as layout rounding. A container of 99.6 for a list
    // of 100 is short by 0.4 and needs no reveal; at 99.4 it is short by 0.6 and does.
    probe.list_height = 100;
    EXPECT_FALSE(reveal_active_row_probe(probe, {{0, 0}, {380, 100}}, app_));
    EXPECT_FALSE(reveal_active_row_probe(probe, {{0, 0}, {380, 99.6f}}, app_));
    EXPECT_TRUE(reveal_active_row_probe(probe, {{0, 0}, {380, 99.4f}}, app_));
}

// A window that leaves room for about three rows.
class QuickPasteOverlayShortPanel : public OverlayWindowFixture {
protected:
    void SetUp() override { open_overlay({560, 200}); }
    ScopedOverlayLanguage language_{UiLanguageCode::English};
};

TEST_F(QuickPasteOverlayShortPanel, RevealsTheActiveRow) {
    Json rows = Json::array();
    // With twenty rows and the last one active, the list has to scroll as far as it can before
    // that row is in view.
    for (int i = 0; i < 20; ++i)
        rows.push_back(text_row("r" + std::to_string(i), "row " + std::to_string(i)));
    show(overlay_state(rows, 19));
    // Checks the setup: the container must be shorter than the list by more than the half pixel
    // the probe tolerates, or no reveal would be asked for and the test would prove nothing.
    EXPECT_LT(element("qp-list-container").bounds.size.height,
              quick_paste_list_height(rows, 19) - 0.5f);
    // Each frame's probe may defer one reveal; it runs once the frame's work is done.
    for (int frame = 0; frame < 4 && !overlay().list_state.visible_range().contains(19); ++frame) {
        // Deferred work runs first and the draw comes after it, because a scroll position changed
        // by the reveal becomes visible with the next frame.
        app_.foreground().run_until_idle();
        draw();
    }
    EXPECT_TRUE(overlay().list_state.visible_range().contains(19));
    EXPECT_TRUE(has_element("qp-row.19"));

    // A reveal for a row that is no longer the active one does nothing.
    const uikit::ListOffset settled = overlay().list_state.logical_scroll_top();
    RevealActiveRowProbe stale;
    // The probe holds a weak handle to the view, while its token is the one in use. Apart from the
    // row it names, it looks like a current probe.
    stale.overlay = window_.root_view(app_).value().downgrade();
    stale.token = overlay().presentation_token;
    // Row r3 with revisions 3 and 4, while the state shown has r19 active. This mismatch is the
    // reason the reveal must do nothing.
    stale.active_row = OverlayActiveRow{"r3", 3, 4};
    stale.active_index = 3;
    // 1000 against a container of 50 px makes the probe ask for a reveal in any case, so the
    // outcome depends on the row check alone.
    stale.list_height = 1000;
    // (The reveal runs when the update that deferred it ends.)
    with_overlay([&](QuickPasteOverlay&) {
        // The probe answers true even for the outdated row, because it merely defers the reveal.
        // Whether the row is still active is checked when the deferred work runs.
        EXPECT_TRUE(reveal_active_row_probe(stale, {{0, 0}, {380, 50}}, app_));
    });
    EXPECT_EQ(overlay().list_state.logical_scroll_top(), settled);
    // The same probe for the row shown scrolls to its index.
    stale.active_row = read_overlay_state(overlay().applied_state);
    with_overlay([&](QuickPasteOverlay&) {
        reveal_active_row_probe(stale, {{0, 0}, {380, 50}}, app_);
    });
    draw();
    EXPECT_TRUE(overlay().list_state.visible_range().contains(3));
}

}  // namespace
}  // namespace qm
