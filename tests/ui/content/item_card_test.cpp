// The body of the copy notification's card, drawn in an offscreen window: which case a card
// takes, the texts and sizes read back from the element tree and the colours from its image.
#include "ui/content/item_card.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/host/service/ui_language_service.h"
#include "core/util/image/rgba_image.h"
#include "tests/ui/content/body_test_support.h"
#include "ui/theme/theme_colors.h"
#include "uikit/div.h"

namespace qm::uikit {
namespace {
using content_test::solid_png;

// Puts the item under the payload's "clipItem" key and leaves the card's other fields at their
// defaults. A test that needs a preview image or a step presentation sets it on the returned card.
ItemCard card_of(Json clip_item) {
    ItemCard card;
    card.payload = Json{{"clipItem", std::move(clip_item)}};
    return card;
}

// Splits an inspected text into its lines.
std::vector<std::string> lines_of(const std::optional<std::string>& text) {
    // An absent text gives no lines, while a present but empty text gives one empty line, so a
    // test can tell the two apart. "one\ntwo" pushes "one" at the line break and "two" after the
    // loop.
    std::vector<std::string> lines;
    std::string current;
    for (const char c : text.value_or("")) {
        if (c == '\n') {
            lines.push_back(current);
            current.clear();
        } else {
            current.push_back(c);
        }
    }
    // The last line has no '\n' after it, so it is pushed here; a text ending in '\n' therefore
    // ends with an empty line.
    if (text)
        lines.push_back(current);
    return lines;
}

class ItemCardBody : public content_test::BodyWindowTest {
protected:
    // Draws the card's body in a content-sized box with id "body".
    InspectedElement show(const ItemCard& card) {
        // The builder holds its own copy of the card, so drawing does not depend on the caller's
        // argument. It also reads palette_ and tokens_ through this, which ties the view to the
        // fixture's lifetime.
        open_view(
            [this, card](Window&, App&) -> AnyElement {
                return surface_column()
                    .text_color(theme_color_hsla(palette_.text))
                    .child(div().id("body").max_w(px(300)).child(
                        render_item_card_body(card, tokens_, false)));
            },
            {320, 160});
        // The draw has to come before the lookup below, as the body's bounds and text are read
        // from the drawn tree.
        draw_window();
        if (auto body = element("body"))
            return *body;
        // ASSERT_* cannot be used in a function that returns a value. The failure is recorded and
        // the caller goes on with a blank element.
        ADD_FAILURE() << "no body";
        return {};
    }
    // Matches any part of an id, so a prefix such as "native-inline-" finds an element whatever
    // item id follows it.
    bool has_id_with(const std::string& part) {
        for (auto& e : elements())
            if (e.id.find(part) != std::string::npos)
                return true;
        return false;
    }
};

TEST_F(ItemCardBody, APreviewImageWinsAndIsFittedInto112By64NeverEnlarged) {
    ItemCard card = card_of({{"kind", "ImageClipItem"}, {"id", "i1"}});
    // The card carries steps as well as an image, so the missing text checked below shows that the
    // image takes precedence.
    card.step_presentation = StepPresentation{{PreviewLine{"Step", "", "", "fa:Light_ListOl"}}};
    struct Case {
        float width, height, shown_width, shown_height;
    };
    // The scale is the smallest of 112 / width, 64 / height and 1. For 1000 x 10 that is 0.112,
    // giving 112 x 1.12; for 64 x 640 it is 0.1, giving 6.4 x 64; 50 x 20 would allow 2.24 but
    // stays at 1. A zero size is shown as 1 x 1.
    for (const Case& c : {Case{1000, 10, 112, 1.12f}, Case{50, 20, 50, 20}, Case{64, 640, 6.4f, 64},
                          Case{0, 0, 1, 1}}) {
        // The bitmap is 4 x 4 in each case, so the expected sizes can come only from the width and
        // height stated beside it.
        card.preview_image = ContentImage{solid_png(4, 4, 0x3366ccff), c.width, c.height};
        const InspectedElement body = show(card);
        EXPECT_NEAR(body.bounds.size.width, c.shown_width, 1e-3) << c.width;
        EXPECT_NEAR(body.bounds.size.height, c.shown_height, 1e-3) << c.width;
        EXPECT_FALSE(body.text.has_value());  // no step list
    }
}

TEST_F(ItemCardBody, AStepPresentationShowsTheStepListClippedTo56Pixels) {
    ItemCard card = card_of({{"kind", "StepClipItem"}, {"id", "s1"}});
    StepPresentation steps;
    for (int i = 0; i < 6; ++i)
        steps.preview_lines.push_back(PreviewLine{"Step " + std::to_string(i), "", "", "x"});
    steps.stats_label = "6 steps";
    card.step_presentation = steps;
    const InspectedElement body = show(card);
    // An upper bound with 0.01 of room for float rounding; the list is given six lines so that it
    // has more than enough to clip.
    EXPECT_LE(body.bounds.size.height, 56.01f);
    const auto lines = lines_of(body.text);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "Step 0");
}

TEST_F(ItemCardBody, FileItemsShowThreeRowsAndTheRestAsACount) {
    const Json five = {"C:\\a\\one.txt", "/b/two.txt", "three.txt", "four.txt", "five.txt"};
    // Five paths less the three rows leave "+2". Names are cut after the last separator, and both
    // '\' and '/' count as one.
    EXPECT_EQ(lines_of(show(card_of({{"kind", "FileClipItem"}, {"filePaths", five}})).text),
              (std::vector<std::string>{"one.txt", "two.txt", "three.txt", "+2"}));
    // The skipped element still uses up a place: a file count of 10 gives 10 - 3 = "+7", not "+8",
    // although two names are shown.
    const Json two = {"/x/a.png", 17, "/x/b.png"};  // a non-text element is skipped
    EXPECT_EQ(
        lines_of(
            show(card_of({{"kind", "FileClipItem"}, {"filePaths", two}, {"fileCount", 10}})).text),
        (std::vector<std::string>{"a.png", "b.png", "+7"}));
    // A negative or non-integer count counts the paths.
    EXPECT_EQ(
        lines_of(
            show(card_of({{"kind", "FileClipItem"}, {"filePaths", five}, {"fileCount", -1}})).text)
            .back(),
        "+2");
    // The text "9" is not converted to a number. It would give 9 - 3 = "+6", whereas the five
    // paths give "+2".
    EXPECT_EQ(
        lines_of(
            show(card_of({{"kind", "FileClipItem"}, {"filePaths", five}, {"fileCount", "9"}})).text)
            .back(),
        "+2");
}

TEST_F(ItemCardBody, AFileRowShowsTheFileIconInTheMutedColourAndAnEmptyNameForAFolderPath) {
    const InspectedElement body =
        show(card_of({{"kind", "FileClipItem"}, {"filePaths", {"C:\\Users\\me\\"}}}));
    // Nothing follows the path's last separator, so the name is empty, but the row is still there:
    // lines_of would return no lines at all for an absent text.
    EXPECT_EQ(lines_of(body.text), std::vector<std::string>{""});
    // The 13 px icon at the row's start, in the muted colour (the surface is not that grey).
    const uikit::RgbaImage image = picture();
    // Bounds are in window units and the picture is in device pixels. The window is 320 units
    // wide, so this ratio converts one to the other.
    const float scale = float(image.width) / 320;
    const Rgba surface = theme_color_hsla(tokens_.themes.light.surface);
    const Rgba muted = theme_color_hsla(tokens_.themes.light.text_muted);
    float strongest = 0;
    // Starting from the surface colour means that an icon that was not drawn leaves ink at the
    // surface, which makes each part below 0 and fails the 0.5 check.
    Rgba ink = surface;
    for (int y = int(body.bounds.top() * scale); y < int((body.bounds.top() + 13) * scale); ++y) {
        for (int x = int(body.bounds.left() * scale); x < int((body.bounds.left() + 13) * scale);
             ++x) {
            const Rgba c = image.color_at(x, y);
            // Sums the three channel differences, so the loop ends with the pixel furthest from
            // the surface, the one least diluted by anti-aliasing.
            const float d =
                std::abs(c.r - surface.r) + std::abs(c.g - surface.g) + std::abs(c.b - surface.b);
            if (d > strongest) {
                strongest = d;
                ink = c;
            }
        }
    }
    // The thin strokes are anti-aliased: the ink lies on the way from the surface to the muted
    // colour, the same part of the way in every channel.
    const auto part = [](float ink_channel, float surface_channel, float muted_channel) {
        // Gives 0 at the surface colour and 1 at the muted one: with surface 1.0, muted 0.4 and
        // ink 0.7 it is -0.3 / -0.6 = 0.5. The two colours must differ in each channel, or this
        // divides by zero.
        return (ink_channel - surface_channel) / (muted_channel - surface_channel);
    };
    const float r = part(ink.r, surface.r, muted.r);
    const float g = part(ink.g, surface.g, muted.g);
    const float b = part(ink.b, surface.b, muted.b);
    EXPECT_GT(g, 0.5f);
    EXPECT_NEAR(r, g, 0.06f);
    EXPECT_NEAR(b, g, 0.06f);
}

TEST_F(ItemCardBody, AnImageItemWithoutPreviewSaysImageByTheUiLanguage) {
    EXPECT_EQ(show(card_of({{"kind", "ImageClipItem"}})).text, "Image");
    // The language is process-wide state, so it has to be set before the second card is built and
    // drawn.
    set_process_resolved_ui_language(UiLanguageCode::Chinese);
    EXPECT_EQ(show(card_of({{"kind", "ImageClipItem"}})).text, "图片");
}

TEST(ItemCardText, CollapsesWhiteSpaceAndNamesEmptyTexts) {
    struct Case {
        Json item;
        std::string text;
    };
    // The first usable text of displayText, summary and title is taken, and a number is passed
    // over. U+3000 and the byte order mark (EF BB BF) count as white space. A blank text item is
    // named "Empty text", but a blank link stays empty.
    const Case cases[] = {
        {{{"kind", "TextClipItem"}, {"displayText", "one\ntwo\r\n\tthree  "}}, "one two three"},
        {{{"kind", "TextClipItem"}, {"displayText", "\n\n \u3000\n"}}, "Empty text"},
        {{{"kind", "HtmlClipItem"}, {"displayText", ""}, {"summary", ""}}, "Empty text"},
        {{{"kind", "QQRichTextItem"}}, "Empty text"},
        {{{"kind", "LinkClipItem"}, {"displayText", " \n "}}, ""},
        {{{"kind", "Whatever"}, {"title", "Only a title"}}, "Only a title"},
        {{{"kind", "TextClipItem"}, {"displayText", ""}, {"summary", "sum"}, {"title", "t"}},
         "sum"},
        {{{"kind", "TextClipItem"}, {"displayText", 12}, {"title", "not a number"}},
         "not a number"},
        {{{"kind", "TextClipItem"}, {"displayText", "\xEF\xBB\xBFword\xEF\xBB\xBF word"}},
         "word word"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(item_card_text(c.item), c.text) << c.item.dump();
}

TEST_F(ItemCardBody, AColourValueShowsASwatchBesideTheTextAndASentenceDoesNot) {
    const InspectedElement swatch =
        show(card_of({{"kind", "TextClipItem"}, {"displayText", "  #ff0000\n"}}));
    EXPECT_EQ(swatch.text, "#ff0000");
    EXPECT_NEAR(swatch.bounds.size.height, 22, 0.01);
    EXPECT_FALSE(has_id_with("native-inline-"));
    // Taken before the second show(), which opens another view.
    const uikit::RgbaImage image = picture();
    const float scale = float(image.width) / 320;
    // The point 11 units in from the left and top is the middle of a swatch 22 units high at the
    // body's start. The mask drops the top byte, so red, green and blue alone are compared.
    EXPECT_EQ(image.pixel(int((swatch.bounds.left() + 11) * scale),
                          int((swatch.bounds.top() + 11) * scale)) &
                  0xFFFFFF,
              0xFF0000u);

    const InspectedElement sentence = show(
        card_of({{"kind", "TextClipItem"}, {"id", "t9"}, {"displayText", "use #ff0000 here"}}));
    EXPECT_TRUE(has_id_with("native-color-inline-t9-primary") ||
                has_id_with("native-inline-t9-primary"));
    // Two lines of 13 px text at a line height of 1.4 are 2 x 18.2 = 36.4, plus 0.01 for rounding.
    EXPECT_LE(sentence.bounds.size.height, 36.41f);
}

TEST_F(ItemCardBody, ALongTextIsTheTwoLineTextBody) {
    std::string words;
    // 300 characters, far more than two lines of the 300 px box can hold.
    for (int i = 0; i < 60; ++i)
        words += "word ";
    const InspectedElement body =
        show(card_of({{"kind", "TextClipItem"}, {"id", "t1"}, {"displayText", words}}));
    EXPECT_TRUE(has_id_with("native-inline-t1-primary"));
    EXPECT_LE(body.bounds.size.height, 36.41f);
    // One line is 18.2 px high. A body above 19.2 and at most 36.4 is therefore taller than one
    // line and no taller than two.
    EXPECT_GT(body.bounds.size.height, 13 * 1.4f + 1);
}

}  // namespace
}  // namespace qm::uikit
