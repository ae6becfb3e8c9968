// Text bodies: the fragments and runs they are built from, the swatch and the plain rendering
// in an offscreen window (ids, swatch colours, the line clamp, the hovered link's "Open"
// button), the cut to what the clamp can show, and hostile texts that must stay cheap.
#include "ui/content/text_body.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/host/service/ui_language_service.h"
#include "core/link_finder/link_finder.h"
#include "core/util/utf.h"
#include "tests/ui/content/body_test_support.h"
#include "ui/theme/theme_colors.h"
#include "uikit/div.h"

namespace qm::uikit {
namespace {

// Checks the text body first as plain values (fragments, link runs, the clamped prefix) and then
// as drawn in a window. The window tests go through show() or body(), which open a view and draw
// it; afterwards they look up elements by id, search the picture for colours and read the recorded
// link requests. Links, highlights and literals are byte ranges into the text with an exclusive
// end. This helper fills the links from find_content_links, which has to run before the text is
// moved out.
LinkedText linked(std::string text, std::vector<std::pair<std::size_t, std::size_t>> hits = {}) {
    LinkedText out;
    out.links = find_content_links(text);
    out.text = std::move(text);
    out.highlights = std::move(hits);
    return out;
}

// A text without links (finding the links of 30 MiB is not what these tests are about).
LinkedText unlinked(std::string text) {
    LinkedText out;
    out.text = std::move(text);
    return out;
}

// Each line gets its break, the last one too: "ab" twice gives "ab\nab\n", 6 bytes, which is
// exactly the (2 + 1) * 2 reserved.
std::string repeat_lines(std::string_view line, std::size_t count) {
    std::string out;
    out.reserve((line.size() + 1) * count);
    for (std::size_t i = 0; i < count; ++i) {
        out.append(line);
        out.push_back('\n');
    }
    return out;
}

// ----- pure pieces

TEST(TextBodyFragments, ALiteralBecomesASwatchBetweenTextAndBreaks) {
    LinkedText body;
    body.text = "a #ff0000\r\nb";
    // The literal covers bytes 2 to 9. The CR LF pair after it makes one break, and no empty text
    // fragment appears between the swatch and that break.
    const std::vector<ColorLiteral> literals{{"#ff0000", 2, 9, Rgba8{255, 0, 0, 255}}};
    const std::vector<InlineFragment> fragments = build_color_inline_fragments(body, literals);
    const std::vector<InlineFragment> expected{
        InlineTextFragment{std::nullopt, false, "a "},
        InlineAtomicFragment{std::nullopt, false,
                             InlineSwatchAtom{"#ff0000", 2, 9, Rgba8{255, 0, 0, 255}}},
        InlineLineBreak{},
        InlineTextFragment{std::nullopt, false, "b"},
    };
    EXPECT_EQ(fragments, expected);
}

TEST(TextBodyFragments, ALinkedSegmentKeepsNoLineBreak) {
    LinkedText body;
    body.text = "a\r\nb";
    // The link covers all 4 bytes of the text, the CR LF pair included. Inside a link the pair
    // turns into one blank, so the link stays a single fragment; without the link the same pair is
    // a line break again.
    body.links = {ContentLink{ContentLinkKind::Path, "C:\\a", 0, 4}};
    EXPECT_EQ(build_color_inline_fragments(body, {}),
              (std::vector<InlineFragment>{InlineTextFragment{0, false, "a b"}}));
    body.links.clear();
    body.highlights = {{0, 1}};
    EXPECT_EQ(
        build_color_inline_fragments(body, {}),
        (std::vector<InlineFragment>{InlineTextFragment{std::nullopt, true, "a"}, InlineLineBreak{},
                                     InlineTextFragment{std::nullopt, false, "b"}}));
}

TEST(TextBodyFragments, LinkRunsCoverTheTextFromBoundaryToBoundary) {
    LinkedText body;
    body.text = "see www.a.com now";
    body.links = {ContentLink{ContentLinkKind::Web, "https://www.a.com", 4, 13}};
    // The hit ends at byte 8, inside the link at 4 to 13. The runs are therefore cut at 0, 4, 8,
    // 13 and 17, and the link is split into a highlighted and a plain part.
    body.highlights = {{0, 8}};
    EXPECT_EQ(build_link_runs(body), (std::vector<LinkRun>{{0, 4, false, true},
                                                           {4, 8, true, true},
                                                           {8, 13, true, false},
                                                           {13, 17, false, false}}));
    // An empty text gives no run at all, not one run of length zero.
    EXPECT_EQ(build_link_runs(LinkedText{}), std::vector<LinkRun>{});
}

TEST(TextBodyPrefix, OrdinaryTextsAreNotCut) {
    // At most 3 lines, 300 px wide, font size 13, line height factor 1.35. The 2000 letters need
    // more than three such lines and still come back whole, so the prefix may hold more than what
    // shows, but never less.
    const InlineFlowStyle style{3, 300, 13, 1.35f};
    for (const std::string& text : {std::string(""), std::string("one line"),
                                    std::string("a\nb\nc"), std::string(2000, 'x')}) {
        EXPECT_EQ(visible_text_prefix(linked(text), style), linked(text)) << text;
    }
}

TEST(TextBodyPrefix, KeepsTheLinesAndBytesTheClampCanShow) {
    // CR LF counts as one break and U+2028 as the second, so with two lines allowed the text ends
    // right after U+2028 and "c\nd" is dropped.
    const InlineFlowStyle style{2, 100, 13, 1.35f};
    // Two lines and the break after them (so the body knows that more follows).
    EXPECT_EQ(visible_text_prefix(linked("a\r\nb\u2028c\nd"), style).text, "a\r\nb\u2028");
    // A long line is cut on a character boundary, its links and hits clipped to the cut.
    std::string line;
    // The two-byte "é" in each repeat gives a cut at a bare byte count the chance to split a
    // character, which the UTF-8 check below would catch.
    while (line.size() < 100000)
        line += "é www.example.com ";
    LinkedText body = linked(line, {{0, line.size()}});
    const LinkedText shown = visible_text_prefix(body, style);
    // The limits are loose on purpose of the check: it asks for a small part of the 100000 bytes,
    // but for more than two 100 px lines could need.
    EXPECT_LT(shown.text.size(), 4000u);
    EXPECT_GT(shown.text.size(), 1000u);
    EXPECT_TRUE(line.starts_with(shown.text));
    EXPECT_TRUE(is_valid_utf8(shown.text));
    ASSERT_FALSE(shown.links.empty());
    EXPECT_LT(shown.links.size(), body.links.size());
    // A link that reached past the cut would index beyond the shortened text.
    EXPECT_LE(shown.links.back().end, shown.text.size());
    EXPECT_EQ(shown.highlights,
              (std::vector<std::pair<std::size_t, std::size_t>>{{0, shown.text.size()}}));
}

// ----- in a window

class TextBodyTest : public content_test::BodyWindowTest {
protected:
    // The callback keeps a pointer to the fixture and appends to requests_, so the number of
    // entries is the number of times a link was opened.
    LinkOpenCallback recorder() {
        return
            [this](const LinkOpenRequest& request, Window&, App&) { requests_.push_back(request); };
    }

    using Build = std::function<AnyElement()>;
    // The view calls build again for later drawings, so whatever build refers to must live until
    // the last draw_window(). The "card" id is the prefix the tests use to look up the body's
    // container.
    void show(Build build, float width = 300) {
        open_view(
            [this, build = std::move(build), width](Window&, App&) -> AnyElement {
                return pressable_row()
                    .text_color(rgb(0x000000))
                    .child(div().id("card").flex().flex_col().w(px(width)).child(build()));
            },
            {400, 240});
        draw_window();
    }
    void body(LinkedText text, InlineFlowStyle style = {3, 300, 13, 1.35f},
              bool secondary = false) {
        // The view and text_ share one object, so a test can change the text in place and see the
        // change at the next drawing.
        auto shared = std::make_shared<LinkedText>(std::move(text));
        text_ = shared;
        show([this, shared, style, secondary] {
            return render_text_body("x", secondary, *shared, style, tokens_.themes, false,
                                    recorder(), nullptr);
        });
    }

    // Bounds are in logical pixels and the picture in device pixels, hence the scale: at factor 2
    // a box from 10 to 20 is searched from pixel 20 to 39. The colour must match exactly in 8 bits
    // per channel, so blended glyph edges do not count and one fully covered pixel is enough.
    bool has_ink(const Bounds& b, Rgba colour) {
        const uikit::RgbaImage image = picture();
        const float s = with_window([](Window& window) { return window.scale_factor(); });
        for (int y = int(b.top() * s); y < int(b.bottom() * s); ++y)
            for (int x = int(b.left() * s); x < int(b.right() * s); ++x)
                if (to_rgba8(image.color_at(x, y)) == to_rgba8(colour))
                    return true;
        return false;
    }

    // Set by body() alone; a test that calls show() directly leaves it null.
    std::shared_ptr<LinkedText> text_;
    std::vector<LinkOpenRequest> requests_;
};

TEST_F(TextBodyTest, AColourLiteralIsShownAsASwatch) {
    body(linked("#ff0000"));
    const auto container = element("card/native-color-inline-x-primary");
    ASSERT_TRUE(container.has_value());
    // A body is drawn under one of two ids, the colour one when it has a swatch and the plain one
    // otherwise.
    EXPECT_FALSE(element("native-inline-x-primary").has_value());
    const auto swatch = element("native-color-inline-x-primary/inline-flow/inline-swatch.0");
    ASSERT_TRUE(swatch.has_value());
    EXPECT_EQ(swatch->text, std::optional<std::string>("#ff0000"));
    const uikit::RgbaImage image = picture();
    // Six pixels in from the left edge, at half height, lies within the coloured square and not on
    // the text beside it.
    const Point square{swatch->bounds.left() + 6, swatch->bounds.center().y};
    EXPECT_EQ(to_rgba8(image.color_at(int(square.x), int(square.y))), 0xff0000ffu);
    EXPECT_TRUE(has_ink(swatch->bounds, theme_color_hsla(palette_.text)));
}

TEST_F(TextBodyTest, TheSecondaryFlagChangesTheIdAndTheSwatchTextColour) {
    body(linked("#00ff00 green"), {3, 300, 13, 1.35f}, true);
    const auto swatch = element("native-color-inline-x-secondary/inline-flow/inline-swatch.0");
    ASSERT_TRUE(swatch.has_value());
    EXPECT_TRUE(has_ink(swatch->bounds, theme_color_hsla(palette_.text_secondary)));
    EXPECT_FALSE(has_ink(swatch->bounds, theme_color_hsla(palette_.text)));

    // Without a literal the plain container is used, and the secondary flag shows up in its id as
    // well.
    body(linked("plain"), {3, 300, 13, 1.35f}, true);
    EXPECT_TRUE(element("card/native-inline-x-secondary").has_value());
}

TEST_F(TextBodyTest, ALiteralCrossingAHighlightBoundaryIsNoSwatch) {
    // The hit covers only "#ff", so its end falls inside the literal. Such a literal stays
    // ordinary text, part of it on the highlight colour.
    body(linked("#ff0000", {{0, 3}}));
    EXPECT_FALSE(element("native-color-inline-x-primary").has_value());
    const auto plain = element("card/native-inline-x-primary");
    ASSERT_TRUE(plain.has_value());
    EXPECT_EQ(plain->text, std::optional<std::string>("#ff0000"));
    EXPECT_TRUE(has_ink(plain->bounds, theme_color_hsla(palette_.selected)));

    // A hit around the whole literal keeps it a swatch, on the highlight colour.
    body(linked("x #ff0000 y", {{2, 9}}));
    // The number in the id counts all fragments, not just swatches: "x " is 0 and the swatch is 1.
    const auto swatch = element("inline-flow/inline-swatch.1");
    ASSERT_TRUE(swatch.has_value());
    EXPECT_EQ(swatch->background, std::optional<Rgba>(theme_color_hsla(palette_.selected)));
}

TEST_F(TextBodyTest, ThePlainRenderingKeepsLineBreaksAndUnderlinesLinksInTheAccent) {
    body(linked("first line\nsee www.example.com\nthird"));
    const auto plain = element("card/native-inline-x-primary");
    ASSERT_TRUE(plain.has_value());
    // 13 * 1.35 is 17.55 px per line, so the three lines come to 52.65 px.
    const float L = 13 * 1.35f;
    EXPECT_NEAR(plain->bounds.size.height, 3 * L, 0.5);
    EXPECT_TRUE(has_ink(plain->bounds, theme_color_hsla(palette_.accent)));
}

TEST_F(TextBodyTest, TheLineClampNeverShowsMoreThanMaxLines) {
    const float L = 13 * 1.35f;
    const std::string five = "one\ntwo\nthree\nfour\nfive";
    // The same five lines with and without a literal in front, so that both renderings go through
    // the clamp.
    for (const std::string& text : {five, "#ff0000\n" + five}) {
        for (const std::uint64_t max_lines : {0u, 1u, 2u}) {
            body(linked(text), {max_lines, 300, 13, 1.35f});
            const auto container = element("card/native-inline-x-primary")
                                       ? element("card/native-inline-x-primary")
                                       : element("card/native-color-inline-x-primary");
            ASSERT_TRUE(container.has_value());
            // A maximum of 0 still shows one line, 17.55 px high, just as a maximum of 1 does.
            const float lines = static_cast<float>(std::max<std::uint64_t>(max_lines, 1));
            // Together the two limits pin the height: a body that shows fewer lines than allowed
            // fails as well.
            EXPECT_LE(container->bounds.size.height, lines * L + 0.01f) << text;
            EXPECT_GE(container->bounds.size.height, lines * L - 0.01f) << text;
        }
    }
    // The swatch rendering ends its last line with an ellipsis.
    body(linked("#ff0000\n" + five), {2, 300, 13, 1.35f});
    const auto flow = element("native-color-inline-x-primary/inline-flow");
    ASSERT_TRUE(flow.has_value() && flow->text.has_value());
    EXPECT_TRUE(flow->text->ends_with("two…") || flow->text->ends_with("…")) << *flow->text;
    EXPECT_EQ(flow->text->find("three"), std::string::npos);
}

TEST_F(TextBodyTest, HoveringALinkOffersOpenAndAClickOpensItOnce) {
    body(linked("see www.example.com now"));
    const auto plain = element("card/native-inline-x-primary");
    ASSERT_TRUE(plain.has_value());
    // 60 px from the left is past "see " and inside the link; 8 px down is within the first line.
    const Point on_link{plain->bounds.left() + 60, plain->bounds.top() + 8};
    move_to(on_link);
    auto button = element("native-inline-x-primary/open-inline-link.0");
    ASSERT_TRUE(button.has_value());
    EXPECT_EQ(button->text, std::optional<std::string>("Open"));
    EXPECT_FLOAT_EQ(button->bounds.size.width, 40);
    EXPECT_FLOAT_EQ(button->bounds.size.height, 18);
    EXPECT_EQ(button->background, std::optional<Rgba>(theme_color_hsla(palette_.accent)));

    const Point on = button->bounds.center();
    // The button must stay while the pointer moves from the link onto it, otherwise the click
    // would find nothing to press.
    move_to(on);
    click(on);
    // The second press of a double click, which must not open the link again.
    click(on, 2);
    ASSERT_EQ(requests_.size(), 1u);
    // The request carries the link's target and the whole text of the body, not only the words of
    // the link.
    EXPECT_EQ(requests_[0], (LinkOpenRequest{ContentLinkKind::Web, text_->links[0].target,
                                             "see www.example.com now"}));
    // The press on the button must not reach the row around the body.
    EXPECT_EQ(row_presses_, 0);

    set_process_resolved_ui_language(UiLanguageCode::Chinese);
    // The label is chosen while drawing, so the new language shows only after another drawing.
    draw_window();
    EXPECT_EQ(element("open-inline-link.0")->text, std::optional<std::string>("打开"));
}

TEST_F(TextBodyTest, TheSwatchRenderingOffersOpenToo) {
    body(linked("#ff0000 www.example.com"));
    const auto swatch = element("native-color-inline-x-primary/inline-flow/inline-swatch.0");
    ASSERT_TRUE(swatch.has_value());
    // 50 px past the swatch falls on the link. The button has another id here than in the plain
    // rendering.
    move_to({swatch->bounds.right() + 50, swatch->bounds.center().y});
    ASSERT_TRUE(element("inline-flow/inline-color-open.0").has_value());
}

TEST_F(TextBodyTest, ChangingTheTextClearsTheHoveredLink) {
    body(linked("see www.example.com now"));
    const auto plain = element("card/native-inline-x-primary");
    move_to({plain->bounds.left() + 60, plain->bounds.top() + 8});
    ASSERT_TRUE(element("open-inline-link.0").has_value());
    *text_ = linked("see www.example.org now");
    // The new link has the same length and byte range as the old one and the pointer has not
    // moved, so only the comparison of the text itself can end the hover.
    draw_window();
    EXPECT_FALSE(element("open-inline-link.0").has_value());
}

// The cut to what the clamp shows changes nothing that can be seen.
struct PrefixCase {
    // Also becomes the test's name suffix, so it must be unique and made of letters, digits or
    // underscores.
    const char* name;
    std::string text;
    std::uint64_t max_lines;
};

// GoogleTest finds this by argument lookup, so it must stay in the namespace of PrefixCase.
// Without it a failure would print the raw bytes of the struct.
void PrintTo(const PrefixCase& c, std::ostream* out) {
    *out << c.name;
}

class TextBodyCutTest : public TextBodyTest, public ::testing::WithParamInterface<PrefixCase> {};

TEST_P(TextBodyCutTest, DrawsExactlyWhatTheWholeTextWouldDraw) {
    const PrefixCase& c = GetParam();
    // A hit on the first bytes takes the highlight through both drawings; min keeps its end inside
    // a text shorter than 5 bytes.
    const LinkedText text = linked(c.text, {{0, std::min<std::size_t>(5, c.text.size())}});
    const InlineFlowStyle style{c.max_lines, 300, 13, 1.35f};
    // Capturing by reference is enough here: text, style and the case outlive both drawings. The
    // first picture has to be taken before the second show() replaces the view.
    show([&] {
        return render_text_body_uncut("x", false, text, style, tokens_.themes, false, {}, {});
    });
    const uikit::RgbaImage whole = picture();
    show([&] { return render_text_body("x", false, text, style, tokens_.themes, false, {}, {}); });
    const uikit::RgbaImage cut = picture();
    EXPECT_EQ(whole.pixels, cut.pixels);
}

INSTANTIATE_TEST_SUITE_P(
    OrdinaryTexts, TextBodyCutTest,
    ::testing::Values(PrefixCase{"Short", "hello www.example.com", 3},
                      PrefixCase{"ManyLines", repeat_lines("line www.example.com", 200), 3},
                      PrefixCase{"ManyLinesWithSwatches", repeat_lines("#ff0000 line", 200), 2},
                      PrefixCase{"LiteralPastTheClamp", repeat_lines("words", 20) + "#ff0000", 3},
                      PrefixCase{"LongLine", std::string(30000, 'w'), 2},
                      PrefixCase{"LongLineOfWords",
                                 [] {
                                     std::string s;
                                     while (s.size() < 30000)
                                         s += "word #abc ";
                                     return s;
                                 }(),
                                 3}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// ----- hostile texts: what is drawn stays what the clamp shows.

class TextBodyHostileTest : public TextBodyTest {
protected:
    // The text rows the swatch rendering drew, top to bottom.
    std::vector<std::string> flow_rows() {
        const auto flow = element("native-color-inline-x-primary/inline-flow");
        EXPECT_TRUE(flow.has_value() && flow->text.has_value());
        std::vector<std::string> rows;
        // EXPECT_TRUE does not end the function, so this return keeps a missing element from being
        // read below.
        if (!flow || !flow->text)
            return rows;
        std::string_view rest = *flow->text;
        // "a\nb" gives two rows; a text without a break gives one, and a break at the end leaves a
        // last empty row.
        while (true) {
            const std::size_t at = rest.find('\n');
            rows.emplace_back(rest.substr(0, at));
            if (at == std::string_view::npos)
                break;
            rest.remove_prefix(at + 1);
        }
        return rows;
    }
};

TEST_F(TextBodyHostileTest, ThirtyMebibytesOfTextShowThreeLines) {
    std::string text = repeat_lines("a line of text that repeats", 1200000);
    // 28 bytes times 1200000 is 33600000, above the 31457280 bytes of 30 MiB.
    ASSERT_GE(text.size(), std::size_t{30} << 20);
    body(unlinked(std::move(text)), {3, 300, 13, 1.35f});
    const auto plain = element("card/native-inline-x-primary");
    ASSERT_TRUE(plain.has_value() && plain->text.has_value());
    // The element keeps the break after the third line, and nothing of the fourth.
    EXPECT_EQ(*plain->text, repeat_lines("a line of text that repeats", 3));
    EXPECT_NEAR(plain->bounds.size.height, 3 * 13 * 1.35f, 0.01);
}

TEST_F(TextBodyHostileTest, ThirtyMebibytesWithSwatchesShowThreeLinesAndAnEllipsis) {
    std::string text = repeat_lines("#ff0000 swatch line", 1600000);
    ASSERT_GE(text.size(), std::size_t{30} << 20);
    body(unlinked(std::move(text)), {3, 300, 13, 1.35f});
    const std::vector<std::string> rows = flow_rows();
    ASSERT_EQ(rows.size(), 4u);  // three lines, each with its swatch, and the ellipsis
    // The literal is missing from the row because the swatch carries it; the blank that followed
    // it stays.
    EXPECT_EQ(rows[0], " swatch line");
    EXPECT_EQ(rows[3], "…");
    // Fragments: a swatch, its text and a break per line.
    EXPECT_TRUE(element("inline-flow/inline-swatch.6").has_value());
    // With three fragments per line the swatches are 0, 3 and 6, so number 9 would belong to a
    // fourth line.
    EXPECT_FALSE(element("inline-flow/inline-swatch.9").has_value());
}

TEST_F(TextBodyHostileTest, AOneMebibyteLineIsCutToTheRowsThatShow) {
    std::string line;
    while (line.size() < (std::size_t{1} << 20))
        line += "#abc word ";
    body(unlinked(std::move(line)), {2, 300, 13, 1.35f});
    const std::vector<std::string> rows = flow_rows();
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows.back(), "…");
    std::size_t swatches = 0;
    // Counts the swatches among all elements of the window, which shows how many were built and
    // not just how many fit the height.
    for (const auto& e : with_window([](Window& window) { return window.inspect(); }))
        swatches += e.id.find("inline-swatch.") != std::string::npos ? 1 : 0;
    EXPECT_GT(swatches, 2u);
    EXPECT_LT(swatches, 40u);  // two lines of them
    const auto container = element("card/native-color-inline-x-primary");
    EXPECT_NEAR(container->bounds.size.height, 2 * 13 * 1.35f, 0.01);

    std::string plain_line(std::size_t{1} << 20, 'x');
    body(unlinked(plain_line), {2, 300, 13, 1.35f});
    const auto plain = element("card/native-inline-x-primary");
    ASSERT_TRUE(plain.has_value() && plain->text.has_value());
    // With no line break to stop at, the cut has to come from the width and the number of lines;
    // 32 KiB is a generous ceiling for 1 MiB of input.
    EXPECT_LT(plain->text->size(), 32u * 1024);
    // One word wraps anywhere, into the two lines the clamp shows.
    EXPECT_NEAR(plain->bounds.size.height, 2 * 13 * 1.35f, 0.01);
    EXPECT_FLOAT_EQ(plain->bounds.size.width, 300);
}

TEST_F(TextBodyHostileTest, AHundredThousandLinksKeepOnlyTheVisibleOnes) {
    LinkedText text;
    for (std::size_t i = 0; i < 100000; ++i) {
        // The start is taken before the text grows, and the end leaves out the trailing blank: the
        // first link covers 0 to 10 and the second starts at 11.
        const std::size_t start = text.text.size();
        text.text += "www.a" + std::to_string(i) + ".com ";
        text.links.push_back({ContentLinkKind::Web, "https://www.a" + std::to_string(i) + ".com",
                              start, text.text.size() - 1});
    }
    body(std::move(text), {2, 300, 13, 1.35f});
    const auto plain = element("card/native-inline-x-primary");
    ASSERT_TRUE(plain.has_value() && plain->text.has_value());
    EXPECT_TRUE(plain->text->starts_with("www.a0.com www.a1.com "));
    EXPECT_LT(plain->text->size(), 32u * 1024);
    EXPECT_NEAR(plain->bounds.size.height, 2 * 13 * 1.35f, 0.01);
    // The first link still opens.
    move_to({plain->bounds.left() + 10, plain->bounds.top() + 8});
    const auto button = element("open-inline-link.0");
    ASSERT_TRUE(button.has_value());
    click(button->bounds.center());
    ASSERT_EQ(requests_.size(), 1u);
    // The target is the address stored in the link, with its scheme, not the text shown.
    EXPECT_EQ(requests_[0].target, "https://www.a0.com");
}

}  // namespace
}  // namespace qm::uikit
