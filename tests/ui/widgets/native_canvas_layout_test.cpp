/*
 * Checks how canvas text becomes lines and positioned items: parsing of span colours, fitting of
 * natural image sizes, label clean-up, wrapping, markers, object boxes and baselines. A shared
 * fixture owns the app, its text system and one canvas; tests fill in text, blocks, spans and
 * objects, lay it out and compare byte ranges and geometry. Later tests treat the plain layout as
 * the reference: layouts made through a memo, handed back to it, or grown in steps must equal it,
 * or its first lines, exactly. These run random edits and print their seed. The closing tests
 * compare the span and block lookups with the plain position queries in the same way.
 */
#include "ui/widgets/native_canvas_layout.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "tests/ui/widgets/widgets_test_support.h"
#include "ui/theme/theme_colors.h"
#include "uikit/app.h"

namespace qm::widgets {
namespace {

// ----- CSS colours of spans

struct ColorCase {
    // Also serves as the failure message of each check, so a failing row names itself.
    const char* text;
    std::optional<uikit::Rgba> expected;  // none: the text is no colour
};

// Takes doubles so that table rows can write channels as 128 / 255.0 without a cast; the narrowing
// to float happens here, since a braced Rgba would refuse it for values that aren't constants.
uikit::Rgba rgba_of(double r, double g, double b, double a) {
    return {static_cast<float>(r), static_cast<float>(g), static_cast<float>(b),
            static_cast<float>(a)};
}

class CanvasCssColorTest : public ::testing::TestWithParam<ColorCase> {};

// The parser answers in HSL while the table is written in RGB, so the result is converted back
// before the comparison. The tolerance of 1e-3 absorbs that round trip yet stays below one 8-bit
// step (1/255 is about 0.0039), so a channel that is off by one still fails.
TEST_P(CanvasCssColorTest, ReadsTheColourOrRefusesIt) {
    const ColorCase& c = GetParam();
    std::optional<uikit::Hsla> got = parse_canvas_css_color(c.text);
    // Fatal on purpose: once both sides agree on having a value, the reads of c.expected below
    // can't touch an empty optional.
    ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.text;
    if (!got)
        return;
    uikit::Rgba rgba = got->to_rgba();
    EXPECT_NEAR(rgba.r, c.expected->r, 1e-3) << c.text;
    EXPECT_NEAR(rgba.g, c.expected->g, 1e-3) << c.text;
    EXPECT_NEAR(rgba.b, c.expected->b, 1e-3) << c.text;
    EXPECT_NEAR(rgba.a, c.expected->a, 1e-3) << c.text;
}

// The rows fix the edges of the grammar. Names ignore case and surrounding space, including the
// wide U+3000, but the CSS name orange is refused. Channels are divided by 255, so 51 and 102 give
// 0.2 and 0.4. In "rgb(300, -5, 50%)" the first channel is clamped from about 1.18 to 1, the
// second from below zero to 0, and the percentage gives 0.5. Both rgb and rgba accept three or
// four values. Surplus closing parentheses are tolerated, a missing one is not, and a percentage
// is refused as alpha.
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
    // The natural size comes first, then the limits. max_height counts just when use_max_height is
    // set: 1000x500 within 400 and 100 gives 400x200 without it and 200x100 with it.
    float width, height, max_width, max_height;
    bool use_max_height;
    // None where the natural size is refused, which the table shows for a negative, NaN or
    // infinite dimension.
    std::optional<std::pair<float, float>> expected;
};

class FitNaturalSizeTest : public ::testing::TestWithParam<FitCase> {};

// Width and height share the smallest of the factors 1, max_width / width and, if used, max_height
// / height, so the proportions hold. For 1000x500 in 400x100 the factors are 0.4 and 0.2; 0.2 wins
// and the result is 200x100.
TEST_P(FitNaturalSizeTest, ScalesByOneFactorWithoutEnlarging) {
    const FitCase& c = GetParam();
    std::optional<std::pair<float, float>> got =
        fit_natural_size(c.width, c.height, c.max_width, c.max_height, c.use_max_height);
    ASSERT_EQ(got.has_value(), c.expected.has_value());
    if (got) {
        EXPECT_FLOAT_EQ(got->first, c.expected->first);
        EXPECT_FLOAT_EQ(got->second, c.expected->second);
    }
}

// Infinity appears in the table in two roles with different outcomes: as a natural dimension it is
// refused, as a limit it is accepted.
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kFloatMax = std::numeric_limits<float>::max();

// The zero rows guard the division by a natural dimension. For 0x500 in 400x100 the width
// contributes no factor and the height gives 0.2, so the result is 0x100. For 300x0 in 100x10 the
// width alone gives one third and the result is 100x0. The row with the largest float checks that
// a factor of 1 returns the size unchanged.
INSTANTIATE_TEST_SUITE_P(
    Table, FitNaturalSizeTest,
    ::testing::Values(FitCase{100, 50, 400, 0, false, std::pair<float, float>{100, 50}},
                      FitCase{1000, 500, 400, 0, false, std::pair<float, float>{400, 200}},
                      FitCase{1000, 500, 400, 100, true, std::pair<float, float>{200, 100}},
                      FitCase{1000, 500, 400, 100, false, std::pair<float, float>{400, 200}},
                      // a zero dimension sets no limit of its own
                      FitCase{0, 500, 400, 100, true, std::pair<float, float>{0, 100}},
                      FitCase{300, 0, 100, 10, true, std::pair<float, float>{100, 0}},
                      FitCase{-1, 5, 100, 0, false, std::nullopt},
                      FitCase{5, -1, 100, 0, false, std::nullopt},
                      FitCase{kNaN, 5, 100, 0, false, std::nullopt},
                      FitCase{5, kInf, 100, 0, false, std::nullopt},
                      // an infinite limit leaves the factor at 1
                      FitCase{kFloatMax, 1, kInf, 0, false, std::pair<float, float>{kFloatMax, 1}},
                      // a limit that enlarges is not taken
                      FitCase{10, 10, 1000, 1000, true, std::pair<float, float>{10, 10}}));

// ----- Label helpers

TEST(CanvasLabelTextTest, ReplacesEitherCharacterAndTrimsClosingParens) {
    // Each matching character is replaced separately, so CR LF turns into two spaces here.
    // canvas_label_line, checked further down, turns the same pair into one.
    EXPECT_EQ(replace_chars("a\rb\nc\r\nd", U'\r', U'\n', ' '), "a b c  d");
    // The match works on code points, not bytes: U+00E9 takes two bytes in UTF-8 and still becomes
    // a single underscore. Passing the same character twice searches for just that one.
    EXPECT_EQ(replace_chars("x\u00e9y\u00e9", U'\u00e9', U'\u00e9', '_'), "x_y_");
    EXPECT_EQ(replace_chars("", U'a', U'b', 'c'), "");
    EXPECT_EQ(trim_trailing_close_parens("0.5)))"), "0.5");
    // A closing parenthesis inside the text stays; trimming stops at the first other character
    // from the end.
    EXPECT_EQ(trim_trailing_close_parens("(a)b"), "(a)b");
    EXPECT_EQ(trim_trailing_close_parens(")))"), "");
}

// ----- The layout

constexpr float kBase = 14;
// U+FFFC, the object replacement character, stands in the text where an object sits. It takes
// three bytes in UTF-8, and the byte offsets written in the tests below count on that.
constexpr std::string_view kObject = "\uFFFC";

// Holds one canvas that tests change in place. Laying out another text leaves blocks, spans,
// objects, the marked range and the composition as they were, so a test with several cases has to
// clear or replace what its next case must not inherit.
class CanvasLayoutTest : public ::testing::Test {
protected:
    // Fixes the font size and family, so that heights can be written as kBase plus constants,
    // while widths are measured through the same text system. The text colour is set to a known
    // value because a span with an unreadable colour must fall back to it.
    CanvasLayoutTest() : canvas_(app_, widgets_test::document_tokens()) {
        canvas_.theme.typography.font_size = kBase;
        canvas_.theme.typography.font_family = "DejaVu Sans";
        canvas_.colors.text = rgb_to_hsla(0.1f, 0.2f, 0.3f, 1);
    }

    // Lays out without a memo. The memo tests use this same path, layout_canvas, as their
    // reference.
    CanvasLayout lay_out(std::string text, float width = 400) {
        canvas_.edit.text = std::move(text);
        return layout_canvas(canvas_, ts_, width);
    }

    // The item text of every item of a line.
    std::vector<std::string> line_texts(const CanvasLayout& layout, std::size_t line) const {
        // Item offsets are byte positions in the canvas text, not in the layout, so the canvas
        // must still hold the text that the layout was made from. items_start and items_end form a
        // half-open range into the items of the whole layout. The visitor is generic because text
        // and object items both carry start and end; an object yields its three placeholder bytes.
        std::vector<std::string> out;
        const LayoutLine& l = layout.lines.at(line);
        for (std::size_t i = l.items_start; i < l.items_end; ++i) {
            std::visit(
                [&](const auto& item) {
                    out.push_back(canvas_.edit.text.substr(item.start, item.end - item.start));
                },
                layout.items[i]);
        }
        return out;
    }

    // A wrong index or an item of the other kind throws here and fails the test, so callers check
    // the kind just by choosing the accessor. The reference points into the layout, which has to
    // outlive it.
    static const LayoutTextItem& text_item(const CanvasLayout& layout, std::size_t i) {
        return std::get<LayoutTextItem>(layout.items.at(i));
    }
    static const LayoutObjectItem& object_item(const CanvasLayout& layout, std::size_t i) {
        return std::get<LayoutObjectItem>(layout.items.at(i));
    }

    // Measures text as a single run in the canvas's font, so that tests can derive widths instead
    // of writing font-dependent numbers. The run length must be set to the whole text, and the
    // background is dropped because the runs in a layout carry none either.
    float shaped_width(std::string_view text, float size = kBase) {
        uikit::TextRun run = canvas_text_run(canvas_, 0, 0, false, false);
        run.len = text.size();
        run.background.reset();
        return ts_.shape_line(text, size, std::span(&run, 1)).width();
    }

    // Offsets are bytes, end exclusive. Where a test has several paragraphs, a block's end
    // includes the line feed, so the last block ends one past the text.
    void add_block(HtmlBlock block, std::size_t start, std::size_t end) {
        canvas_.blocks.push_back(CanvasBlock{std::move(block), start, end});
    }

    // Describes an object over the three bytes at `at`; the caller has to put kObject into the
    // text at that place. Without a path it is a file shown as a label chip, with a path an image.
    // The default sizing is an empty optional, meaning no CSS sizes at all, which differs from an
    // ObjectSizing whose lengths are all automatic.
    void add_object(std::size_t at, std::optional<std::string> path = std::nullopt,
                    std::string label = "file.txt", std::optional<ObjectSizing> sizing = {}) {
        CanvasObject object;
        object.label = std::move(label);
        object.image_path = std::move(path);
        object.sizing = sizing;
        object.role = object.image_path ? "image" : "file";
        object.start = at;
        object.end = at + kObject.size();
        canvas_.objects.push_back(std::move(object));
    }

    // Gives the path a natural size with an image that has no bytes, as the layout tests look at
    // sizes and not at pixels. A second call for the same path replaces the size.
    void know_image(const std::string& path, float w, float h) {
        canvas_.image_sizes.insert_or_assign(
            path, CanvasImageSize{uikit::Image({}, uikit::ImageFormat::Png), w, h});
    }

    // The order of these members matters: they are initialised from top to bottom, and both the
    // text system reference and the canvas need the app. In reverse, the canvas is destroyed
    // before the app it was built with.
    uikit::App app_;
    uikit::TextSystem& ts_ = app_.text_system();
    NativeCanvas canvas_;
};

TEST_F(CanvasLayoutTest, LinesAtLineFeedsAndTheProtectedFinalLineFeed) {
    struct Case {
        std::string text;
        bool terminal_newline;
        std::vector<std::pair<std::size_t, std::size_t>> lines;
    };
    const Case cases[] = {
        {"", false, {{0, 0}}},
        {"", true, {{0, 0}}},
        {"abc\n", false, {{0, 3}, {4, 4}}},
        {"abc\n", true, {{0, 3}}},
        // CR LF is one break (the CR stays inside the line's bytes), a lone CR is text
        {"a\r\nb", false, {{0, 2}, {3, 4}}},
        {"a\rb", false, {{0, 3}}},
        {"a\n\nb", true, {{0, 1}, {2, 2}, {3, 4}}},
    };
    for (const Case& c : cases) {
        canvas_.terminal_newline = c.terminal_newline;
        const CanvasLayout layout = lay_out(c.text);
        ASSERT_EQ(layout.lines.size(), c.lines.size()) << c.text;
        // Lines are stacked without gaps. With a base size of 14 each is 20 high, so "a\n\nb" has
        // tops 0, 20 and 40 and a layout height of 60. The layout's width is the width asked for,
        // not that of the longest line.
        float top = 0;
        for (std::size_t i = 0; i < c.lines.size(); ++i) {
            const LayoutLine& line = layout.lines[i];
            EXPECT_EQ(line.start, c.lines[i].first) << c.text << " line " << i;
            EXPECT_EQ(line.end, c.lines[i].second) << c.text << " line " << i;
            EXPECT_FLOAT_EQ(line.top, top);
            // a line of plain text is one line box high
            EXPECT_FLOAT_EQ(line.height, kBase + 6) << c.text;
            top += line.height;
        }
        EXPECT_FLOAT_EQ(layout.height, top);
        EXPECT_FLOAT_EQ(layout.width, 400);
    }
    // The one line of an empty text holds no items, so code that reads a line's first item must
    // check the range first.
    EXPECT_TRUE(lay_out("").items.empty());
}

// The size is 24 - 2 * level: 22, 18 and 12 for levels 1, 3 and 6, with boxes 6 higher. Bases of
// 10 and 30 lie on either side of those sizes, so a heading that was scaled from the base or kept
// at least as large as it would fail.
TEST_F(CanvasLayoutTest, HeadingsTakeTheirOwnSizeWhateverTheBaseSize) {
    for (float base : {10.0f, 14.0f, 30.0f}) {
        canvas_.theme.typography.font_size = base;
        for (std::uint8_t level : {1, 3, 6}) {
            // Blocks are appended, and where several hold a position the first one answers, so a
            // heading left from the previous level would hide the new one.
            canvas_.blocks.clear();
            HtmlBlock heading;
            heading.kind = kHtmlBlockHeading;
            heading.heading_level = level;
            add_block(heading, 0, 5);
            const CanvasLayout layout = lay_out("Title");
            const float size = 24.0f - 2.0f * level;
            ASSERT_EQ(layout.items.size(), 1u);
            EXPECT_FLOAT_EQ(text_item(layout, 0).font_size, size);
            EXPECT_FLOAT_EQ(text_item(layout, 0).box_height, size + 6);
            EXPECT_FLOAT_EQ(layout.lines[0].height, size + 6);
            // headings are bold without a span
            EXPECT_EQ(text_item(layout, 0).run->font.weight, uikit::FontWeight::Bold);
        }
    }
}

TEST_F(CanvasLayoutTest, AQuotedBulletStartsAtFiftyAndOnlyItsFirstLineHasTheMarker) {
    HtmlBlock bullet;
    bullet.kind = kHtmlBlockListItem;
    bullet.list = kHtmlListBullet;
    bullet.in_blockquote = true;
    bullet.indent = 1;
    const std::string text = "one two three four five six seven eight nine ten";
    add_block(bullet, 0, text.size());
    // The 50 of indentation is added to the measured text so that about three words fit on a line
    // and the paragraph has to wrap.
    const CanvasLayout layout = lay_out(text, 50 + shaped_width("one two three "));
    ASSERT_GE(layout.lines.size(), 2u);
    ASSERT_TRUE(layout.lines[0].marker.has_value());
    EXPECT_EQ(layout.lines[0].marker->text(), "\u2022 ");
    EXPECT_FLOAT_EQ(layout.lines[0].marker->font_size(), kBase);
    for (std::size_t i = 0; i < layout.lines.size(); ++i) {
        // Wrapped lines keep the indentation of the first, which makes a hanging indent: the
        // line's x and the x of its first item both start after the room for the marker.
        EXPECT_FLOAT_EQ(layout.lines[i].x, 50) << i;
        EXPECT_FLOAT_EQ(text_item(layout, layout.lines[i].items_start).x, 50) << i;
        EXPECT_EQ(layout.lines[i].marker.has_value(), i == 0) << i;
    }
}

// A numbered item shows its place in its own list, not among all the paragraphs of the text.
TEST_F(CanvasLayoutTest, OrderedMarkersCountTheItemsOfTheirOwnList) {
    // One letter per paragraph; each paragraph's block: p (none), o/O (ordered at indent 0/1),
    // b (bullet at indent 0), or "=" for a second paragraph of the block before (a line break
    // inside an item).
    struct Case {
        const char* name;
        // One character per paragraph, so "oOOoO" is an outer item, two inner ones, an outer one
        // and an inner one. The last gets "1. " again because the outer item before it ended the
        // earlier sublist.
        std::string_view blocks;
        std::vector<std::string> markers;  // "" for none
    };
    // A paragraph outside a list or a bullet at the same level ends the count, while a deeper item
    // does not: "obo" gives 1, bullet, 1 but "oBo" gives 1, bullet, 2.
    const Case cases[] = {
        {"after a paragraph", "poo", {"", "1. ", "2. "}},
        {"restarts after a paragraph", "oopo", {"1. ", "2. ", "", "1. "}},
        {"a sublist starts at 1, the outer list goes on",
         "oOOoO",
         {"1. ", "1. ", "2. ", "2. ", "1. "}},
        {"a bullet item at its level restarts the count", "obo", {"1. ", "\u2022 ", "1. "}},
        {"a deeper bullet leaves the outer count", "oBo", {"1. ", "\u2022 ", "2. "}},
        {"one item over two paragraphs keeps one number", "o=o", {"1. ", "1. ", "2. "}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        canvas_.blocks.clear();
        std::string text;
        for (std::size_t i = 0; i < c.blocks.size(); ++i) {
            if (i > 0)
                text += '\n';
            // Taken after the line feed is appended, so a block starts at its own letter and the
            // line feed belongs to the block before.
            const std::size_t start = text.size();
            text += static_cast<char>('a' + i);
            const char kind = c.blocks[i];
            if (kind == '=') {
                // Stretches the previous block over this paragraph instead of adding one. For
                // "o=o" the first block grows from 0..2 to 0..4 and the third paragraph gets 4..6;
                // the first two paragraphs then share one record and so one number.
                canvas_.blocks.back().end = text.size() + 1;
                continue;
            }
            HtmlBlock record;
            // A plain paragraph keeps the default record, which is no list item and therefore ends
            // a running count.
            if (kind != 'p') {
                record.kind = kHtmlBlockListItem;
                record.list = kind == 'o' || kind == 'O' ? kHtmlListOrdered : kHtmlListBullet;
                record.indent = std::isupper(static_cast<unsigned char>(kind)) ? 1 : 0;
            }
            add_block(record, start, text.size() + 1);
        }
        // Through the memo too: the same text laid out again reuses every paragraph.
        CanvasLayoutMemo memo;
        canvas_.edit.text = text;
        // The braces are evaluated from left to right: first a layout without a memo, then one
        // that fills the empty memo, then one that can draw on it. All three must show the same
        // markers.
        for (const CanvasLayout& layout :
             {lay_out(text), layout_canvas_memoised(canvas_, memo, ts_, 400),
              layout_canvas_memoised(canvas_, memo, ts_, 400)}) {
            ASSERT_EQ(layout.lines.size(), c.markers.size());
            for (std::size_t i = 0; i < c.markers.size(); ++i)
                EXPECT_EQ(layout.lines[i].marker ? layout.lines[i].marker->text() : "",
                          c.markers[i])
                    << "line " << i;
        }
    }
    // An item put in front of a list renumbers the list under it, also through the memo.
    HtmlBlock ordered;
    // The last two paragraphs start as items 1 and 2 under a plain one.
    ordered.kind = kHtmlBlockListItem;
    ordered.list = kHtmlListOrdered;
    canvas_.blocks.clear();
    canvas_.edit.text = "x\na\nb";
    add_block(HtmlBlock{}, 0, 2);
    add_block(ordered, 2, 4);
    add_block(ordered, 4, 6);
    CanvasLayoutMemo memo;
    (void)layout_canvas_memoised(canvas_, memo, ts_, 400);
    // Changes the first paragraph's record and nothing else. The text and the blocks of the other
    // two are untouched, yet their numbers go from 1 and 2 to 2 and 3, so a memo that compared
    // just a paragraph's own text and block would return outdated markers.
    canvas_.blocks[0].block = ordered;
    const CanvasLayout renumbered = layout_canvas_memoised(canvas_, memo, ts_, 400);
    ASSERT_EQ(renumbered.lines.size(), 3u);
    EXPECT_EQ(renumbered.lines[0].marker->text(), "1. ");
    EXPECT_EQ(renumbered.lines[1].marker->text(), "2. ");
    EXPECT_EQ(renumbered.lines[2].marker->text(), "3. ");
    EXPECT_FLOAT_EQ(renumbered.lines[1].x, 24);
}

// Without CSS sizes a known image is scaled down and gets 2 more each way: 1000x500 becomes 180x90
// and a box of 182x92. While the natural size is unknown the box is 100x76, its width cut to the
// available width but not below 16. CSS sizes describe the box itself, with no 2 added, and an
// unresolved or negative length falls back to the 100x76 box even when the natural size is known.
TEST_F(CanvasLayoutTest, ObjectBoxes) {
    struct Case {
        const char* name;
        std::optional<std::string> path;
        std::optional<std::pair<float, float>> natural;
        std::optional<ObjectSizing> sizing;
        float width;
        // expected box; a negative width: the label chip
        float box_width, box_height;
    };
    using K = CssLengthSpec::Kind;
    // Pixels are absolute, while a percentage is taken of the available width: 50 percent of 400
    // is 200.
    auto px = [](float v) { return CssLengthSpec{K::Pixels, v}; };
    auto pct = [](float v) { return CssLengthSpec{K::Percent, v}; };
    const CssLengthSpec automatic{};
    const CssLengthSpec unresolved{K::Unresolved, 0};
    // Two rows are worth tracing. Height 80 with max-height 50 on a 200x100 image: the height sets
    // the width to 160, then the limit halves the image to 100x50. A max-width of 300 alone on
    // 1000x500 fits the natural size by 0.3 to 300x150.
    const Case cases[] = {
        {"natural 1000x500 in 400", "a.png", std::pair{1000.0f, 500.0f}, {}, 400, 182, 92},
        {"natural small", "a.png", std::pair{40.0f, 30.0f}, {}, 400, 42, 32},
        {"not yet sized", "a.png", {}, {}, 400, 100, 76},
        {"not yet sized, narrow", "a.png", {}, {}, 50, 50, 76},
        {"not yet sized, very narrow", "a.png", {}, {}, 5, 16, 76},
        {"css width and height",
         "a.png",
         {},
         ObjectSizing{px(120), px(40), automatic, automatic},
         400,
         120,
         40},
        {"css width capped by the available width",
         "a.png",
         {},
         ObjectSizing{px(900), px(40), automatic, automatic},
         400,
         400,
         40},
        {"css width percent, natural height", "a.png", std::pair{200.0f, 100.0f},
         ObjectSizing{pct(50), automatic, automatic, automatic}, 400, 200, 100},
        {"css height only, max-height", "a.png", std::pair{200.0f, 100.0f},
         ObjectSizing{automatic, px(80), automatic, px(50)}, 400, 100, 50},
        {"css max-width only fits the natural size", "a.png", std::pair{1000.0f, 500.0f},
         ObjectSizing{automatic, automatic, px(300), automatic}, 400, 300, 150},
        {"css width only without natural size",
         "a.png",
         {},
         ObjectSizing{px(100), automatic, automatic, automatic},
         400,
         100,
         76},
        {"css unresolved width", "a.png", std::pair{10.0f, 10.0f},
         ObjectSizing{unresolved, px(10), automatic, automatic}, 400, 100, 76},
        {"css negative height", "a.png", std::pair{10.0f, 10.0f},
         ObjectSizing{px(10), px(-1), automatic, automatic}, 400, 100, 76},
    };
    for (const Case& c : cases) {
        // Both lists are emptied because the rows share the path "a.png". A size left from an
        // earlier row would turn the rows for images not yet sized into sized ones.
        canvas_.objects.clear();
        canvas_.image_sizes.clear();
        add_object(0, c.path, "label", c.sizing);
        if (c.natural)
            know_image(*c.path, c.natural->first, c.natural->second);
        const CanvasLayout layout = lay_out(std::string(kObject), c.width);
        ASSERT_EQ(layout.items.size(), 1u) << c.name;
        const LayoutObjectItem& item = object_item(layout, 0);
        EXPECT_FLOAT_EQ(item.width, c.box_width) << c.name;
        EXPECT_FLOAT_EQ(item.height, c.box_height) << c.name;
        EXPECT_EQ(item.object_index, 0u);
    }
}

TEST_F(CanvasLayoutTest, ALabelChipIsItsLabelPlusTwelveBetweenSixteenAnd240) {
    struct Case {
        std::string label;
        float width;
    };
    const std::string long_label(200, 'W');
    // The three cases hit different bounds: a short label takes its own width plus 12, 200 wide
    // letters run into the limit of 240, and an available width of 10 is raised to 16 before it
    // caps the chip.
    for (const Case& c : {Case{"notes.txt", 400}, Case{long_label, 400}, Case{"x", 10}}) {
        canvas_.objects.clear();
        add_object(0, std::nullopt, c.label);
        const CanvasLayout layout = lay_out(std::string(kObject), c.width);
        // The available width is applied last, so it also cuts a chip that is below 240. The
        // height of 14 + 6 + 8 = 28 does not depend on the label.
        const float expected =
            std::min(std::max(c.width, 16.0f), std::min(shaped_width(c.label) + 12, 240.0f));
        EXPECT_FLOAT_EQ(object_item(layout, 0).width, expected) << c.label;
        EXPECT_FLOAT_EQ(object_item(layout, 0).height, kBase + 6 + 8) << c.label;
    }
    // line breaks of a label are spaces
    EXPECT_EQ(canvas_label_line("a\r\nb\rc\nd"), "a b c d");
}

// The width ends inside "world", so the break moves back to just after the space. That space stays
// at the end of the first line, and the second starts at byte 6; no byte of the text is left
// between two lines.
TEST_F(CanvasLayoutTest, WrapsAfterTheLastSpaceThatFits) {
    const CanvasLayout layout = lay_out("hello world", shaped_width("hello wor"));
    ASSERT_EQ(layout.lines.size(), 2u);
    EXPECT_EQ(line_texts(layout, 0), std::vector<std::string>{"hello "});
    EXPECT_EQ(line_texts(layout, 1), std::vector<std::string>{"world"});
    EXPECT_FLOAT_EQ(layout.lines[1].top, layout.lines[0].height);
    EXPECT_EQ(layout.lines[1].start, 6u);
}

// A width of 3 is narrower than each letter at this size. Every line must still take at least one
// cluster, or the layout could not advance; the cost is a line wider than the limit. The accented
// letter is three bytes and two code points, but is not split.
TEST_F(CanvasLayoutTest, AClusterWiderThanTheWidthStandsAloneAndOverflows) {
    // "e" with a combining acute stays one cluster
    const CanvasLayout layout = lay_out("We\u0301W", 3);
    ASSERT_EQ(layout.lines.size(), 3u);
    EXPECT_EQ(line_texts(layout, 0), std::vector<std::string>{"W"});
    EXPECT_EQ(line_texts(layout, 1), std::vector<std::string>{"e\u0301"});
    EXPECT_EQ(line_texts(layout, 2), std::vector<std::string>{"W"});
    EXPECT_GT(layout.lines[0].width, 3);
    // no empty line follows an overflowing cluster, at the text end or before a line feed
    EXPECT_EQ(lay_out("W", 3).lines.size(), 1u);
    // Two lines and not three: after the first letter overflows, the line feed ends that same line
    // instead of opening an empty one.
    EXPECT_EQ(lay_out("W\nW", 3).lines.size(), 2u);
}

// The chip is its label plus 12, so it can't fit into the 10 left after "ab" and starts the second
// line at x 0. An object that already starts its line stays there, since moving it on would find
// no more room on the next line.
TEST_F(CanvasLayoutTest, AnObjectThatDoesNotFitMovesToTheNextLineUnlessItStartsIt) {
    add_object(2, std::nullopt, "x");  // after "ab"
    const std::string text = "ab" + std::string(kObject);
    const float ab = shaped_width("ab");
    const CanvasLayout moved = lay_out(text, ab + 10);
    ASSERT_EQ(moved.lines.size(), 2u);
    EXPECT_EQ(line_texts(moved, 0), std::vector<std::string>{"ab"});
    EXPECT_EQ(moved.lines[1].items_end - moved.lines[1].items_start, 1u);
    EXPECT_FLOAT_EQ(object_item(moved, 1).x, 0);

    // The earlier object sat at byte 2, which means nothing in the next text.
    canvas_.objects.clear();
    add_object(0, std::nullopt, "a long label for a chip");
    const CanvasLayout kept = lay_out(std::string(kObject), 20);
    ASSERT_EQ(kept.lines.size(), 1u);
    EXPECT_FLOAT_EQ(object_item(kept, 0).x, 0);
    // The label alone would need more, but the chip is capped at the available width, so it fills
    // the line exactly.
    EXPECT_FLOAT_EQ(object_item(kept, 0).width, 20);
}

// The glyph size is 0.8 of the base, 11.2 for 14, with half a unit of tolerance so that a rounded
// size passes. The shift is 0.2 of the full base size and not of the reduced one, so it is 2.8,
// positive downwards. A superscript takes the same amount with the opposite sign.
TEST_F(CanvasLayoutTest, SubscriptIsSmallerAndShiftedDownAndDeepensTheLine) {
    HtmlInlineStyle sub;
    sub.subscript = true;
    HtmlInlineStyle sup;
    sup.superscript = true;
    canvas_.spans = {CanvasSpan{sub, 1, 2}};
    const CanvasLayout layout = lay_out("H2O");
    ASSERT_EQ(layout.items.size(), 3u);
    const LayoutTextItem& two = text_item(layout, 1);
    EXPECT_NEAR(two.font_size, kBase * 0.8f, 0.5f);
    EXPECT_FLOAT_EQ(two.baseline_shift, 0.2f * kBase);
    EXPECT_FLOAT_EQ(text_item(layout, 0).baseline_shift, 0);
    // The lowered item reaches below the ordinary line box, so the line has to grow past 20 to
    // hold it.
    EXPECT_GT(layout.lines[0].height, kBase + 6);

    canvas_.spans = {CanvasSpan{sup, 1, 2}};
    const CanvasLayout up = lay_out("x2");
    EXPECT_FLOAT_EQ(text_item(up, 1).baseline_shift, -0.2f * kBase);
}

// Item borders come from two sources. Spans cut at 3 and 6, and the marked range 7..9 cuts the
// unstyled rest "ghij" into "g", "hi" and "j", of which just the middle one is underlined.
TEST_F(CanvasLayoutTest, RunsFollowSpansAndMarkedTextIsItsOwnUnderlinedItem) {
    HtmlInlineStyle styled;
    styled.bold = true;
    styled.italic = true;
    styled.strike = true;
    styled.color = "red";
    styled.background = "#00ff00";
    HtmlInlineStyle bad;
    // A colour that the parser refuses: the text keeps the canvas colour, and the other properties
    // of the same span still apply.
    bad.color = "hsl(0, 0%, 0%)";
    bad.code = true;
    canvas_.spans = {CanvasSpan{styled, 0, 3}, CanvasSpan{bad, 3, 6}};
    canvas_.edit.marked_range = ByteRange{7, 9};
    const CanvasLayout layout = lay_out("abcdefghij");
    EXPECT_EQ(line_texts(layout, 0), (std::vector<std::string>{"abc", "def", "g", "hi", "j"}));
    const uikit::TextRun& first = *text_item(layout, 0).run;
    EXPECT_EQ(first.font.weight, uikit::FontWeight::Bold);
    EXPECT_EQ(first.font.style, uikit::FontStyle::Italic);
    EXPECT_EQ(uikit::to_rgba8(first.color), 0xFF0000FFu);
    EXPECT_TRUE(first.strikethrough.has_value());
    // the background is painted separately, under the selection
    EXPECT_FALSE(first.background.has_value());
    // The function that builds runs does report the background; it is the layout that takes it
    // off. shaped_width drops it for the same reason.
    ASSERT_TRUE(canvas_text_run(canvas_, 0, 3, false, false).background.has_value());
    const uikit::TextRun& code = *text_item(layout, 1).run;
    EXPECT_EQ(code.font.family, kCanvasMonospaceFamily);
    EXPECT_EQ(code.color, canvas_.colors.text.to_rgba());
    EXPECT_FALSE(text_item(layout, 2).run->underline.has_value());
    EXPECT_TRUE(text_item(layout, 3).run->underline.has_value());
    EXPECT_FALSE(text_item(layout, 4).run->underline.has_value());

    // The flag concerns the whole canvas: the first item gets the monospace family although its
    // span is not marked as code.
    canvas_.monospace = true;
    const CanvasLayout mono = lay_out("abcdefghij");
    EXPECT_EQ(text_item(mono, 0).run->font.family, kCanvasMonospaceFamily);
}

// While a composition runs, objects and spans keep their positions from before it and are mapped
// on reading. Replacing 1..2 by 1..4 adds two bytes, so the object at 2 is found at 4 and the bold
// span 5..7 at 7..9. The four items are "a", the marked "xyz", the object and "cd".
TEST_F(CanvasLayoutTest, NodesAreReadThroughARunningComposition) {
    // "ab" + object + "cd": a composition replaced "b" (1..2) by "xyz" (1..4)
    add_object(2, std::nullopt, "x");
    HtmlInlineStyle bold;
    bold.bold = true;
    canvas_.spans = {CanvasSpan{bold, 5, 7}};
    canvas_.composition = CompositionEdit{1, 2, 1, 4};
    canvas_.edit.marked_range = ByteRange{1, 4};
    const std::string text = "axyz" + std::string(kObject) + "cd";
    const CanvasLayout layout = lay_out(text);
    ASSERT_EQ(layout.items.size(), 4u);
    EXPECT_EQ(object_item(layout, 2).start, 4u);
    EXPECT_EQ(text_item(layout, 3).start, 7u);
    EXPECT_EQ(text_item(layout, 3).run->font.weight, uikit::FontWeight::Bold);
    // The position is one in the current text, with the composition in it. Offset 7 is the "c"
    // under the moved span; offset 6 is still inside the object, although the stored span 5..7
    // would contain it.
    EXPECT_EQ(canvas_span_style_at(canvas_, 7), bold);
    EXPECT_FALSE(canvas_span_style_at(canvas_, 6).has_value());

    // an object the composition overlaps is left out: its bytes are laid out as text
    canvas_.composition = CompositionEdit{2, 5, 2, 5};
    canvas_.edit.marked_range = ByteRange{2, 5};
    const CanvasLayout without = lay_out(text);
    for (const LayoutItem& item : without.items)
        EXPECT_TRUE(std::holds_alternative<LayoutTextItem>(item));
}

// 3 * kCanvasSegmentBytes + 5 bytes need at least four pieces when none may exceed the bound. The
// huge width rules out wrapping as the cause of the cuts, so the pieces must stand next to each
// other on one line.
TEST_F(CanvasLayoutTest, ALongParagraphIsShapedInBoundedSegments) {
    const std::string text(3 * kCanvasSegmentBytes + 5, 'a');
    const CanvasLayout layout = lay_out(text, 1e9f);
    ASSERT_EQ(layout.lines.size(), 1u);
    ASSERT_EQ(layout.items.size(), 4u);
    for (const LayoutItem& item : layout.items) {
        const auto& t = std::get<LayoutTextItem>(item);
        EXPECT_LE(t.end - t.start, kCanvasSegmentBytes);
    }
    EXPECT_EQ(text_item(layout, 3).end, text.size());
}

TEST_F(CanvasLayoutTest, ItemsSitOnTheLineBaseline) {
    add_object(1, std::nullopt, "chip");
    const CanvasLayout layout = lay_out("a" + std::string(kObject) + "b");
    ASSERT_EQ(layout.lines.size(), 1u);
    const LayoutLine& line = layout.lines[0];
    // the chip (taller than the line box) grows the line, centred on half the x-height
    EXPECT_GT(line.height, kBase + 6 + 7);
    // A chip is 28 high here, more than the 20 of a text line, and the line must contain it at the
    // top and at the bottom. The small allowance at the bottom is for rounding in the sums.
    const LayoutObjectItem& chip = object_item(layout, 1);
    EXPECT_GE(chip.y, line.top);
    EXPECT_LE(chip.y + chip.height, line.top + line.height + 1e-3f);
    const LayoutTextItem& a = text_item(layout, 0);
    // Distance from the top of the text's box to its baseline: the space left over by ascent and
    // descent is split evenly above and below. With a box of 20, an ascent of 13 and a descent of
    // 3, say, it is 13 + 2 = 15. Adding it to the item's y must give the line's baseline.
    const float own = a.ascent + (a.box_height - a.ascent - a.descent) / 2;
    EXPECT_FLOAT_EQ(a.y + own, line.baseline);
    EXPECT_FLOAT_EQ(line.width, text_item(layout, 2).x + text_item(layout, 2).width);
}

// ----- The paragraph memo gives the layout a fresh one gives

// The first lines and items of `a` equal those of `b` in every field (shaped texts by their
// text, size, width and runs).
void expect_same_first_lines(const CanvasLayout& a, const CanvasLayout& b,
                             const std::string& where) {
    // Shaped texts of two layouts may be separate objects, so they are compared by content. The
    // form of std::equal with both ends also fails when the numbers of runs differ.
    auto same_shaped = [](const uikit::ShapedLine& x, const uikit::ShapedLine& y) {
        return x.text() == y.text() && x.font_size() == y.font_size() && x.width() == y.width() &&
               std::equal(x.runs().begin(), x.runs().end(), y.runs().begin(), y.runs().end());
    };
    // These two checks make it valid to index b with the positions of a below. Like all fatal
    // checks they leave just this helper, so tests that loop ask HasFatalFailure afterwards.
    ASSERT_LE(a.lines.size(), b.lines.size()) << where;
    ASSERT_LE(a.items.size(), b.items.size()) << where;
    EXPECT_EQ(a.width, b.width) << where;
    for (std::size_t i = 0; i < a.lines.size(); ++i) {
        const LayoutLine& x = a.lines[i];
        const LayoutLine& y = b.lines[i];
        // Floats are compared with == and no tolerance: a reused paragraph moved to another top
        // must end up with the very numbers a fresh layout computes. A tolerance would hide an
        // error that adds up over many edits. The block record is compared as well, so lines have
        // to carry the current one.
        const bool same = x.block == y.block && x.start == y.start && x.end == y.end &&
                          x.items_start == y.items_start && x.items_end == y.items_end &&
                          x.top == y.top && x.height == y.height && x.x == y.x &&
                          x.width == y.width && x.baseline == y.baseline &&
                          x.marker.has_value() == y.marker.has_value() &&
                          (!x.marker || same_shaped(*x.marker, *y.marker));
        ASSERT_TRUE(same) << where << " line " << i;
    }
    for (std::size_t i = 0; i < a.items.size(); ++i) {
        // Must come before the std::get calls below, which throw if the two items are of different
        // kinds.
        ASSERT_EQ(a.items[i].index(), b.items[i].index()) << where << " item " << i;
        if (const auto* x = std::get_if<LayoutObjectItem>(&a.items[i])) {
            ASSERT_EQ(*x, std::get<LayoutObjectItem>(b.items[i])) << where << " item " << i;
            continue;
        }
        const auto& x = std::get<LayoutTextItem>(a.items[i]);
        const auto& y = std::get<LayoutTextItem>(b.items[i]);
        // The run is held through a pointer, so its presence is tested first; a missing one makes
        // the comparison false instead of being dereferenced. Contents are compared, as two
        // layouts need not share runs.
        const bool same = x.run && y.run && *x.run == *y.run && x.font_size == y.font_size &&
                          x.ascent == y.ascent && x.descent == y.descent && x.start == y.start &&
                          x.end == y.end && x.x == y.x && x.y == y.y && x.width == y.width &&
                          x.height == y.height && x.box_height == y.box_height &&
                          x.baseline_shift == y.baseline_shift;
        ASSERT_TRUE(same) << where << " item " << i;
    }
}

// Both layouts equal in every field.
void expect_same_layout(const CanvasLayout& a, const CanvasLayout& b, const std::string& where) {
    // Equal counts turn the comparison of the first lines into one of all lines. Height and rest
    // are compared here and not in the helper, because a partial layout rightly differs from the
    // whole one in both.
    ASSERT_EQ(a.lines.size(), b.lines.size()) << where;
    ASSERT_EQ(a.items.size(), b.items.size()) << where;
    EXPECT_EQ(a.height, b.height) << where;
    EXPECT_EQ(a.rest, b.rest) << where;
    expect_same_first_lines(a, b, where);
}

// A memo that keeps no lines of its own: its layouts are handed back (mostly), as the canvas
// does, and its entries take their lines from the layout handed back; now and then an older
// layout is offered first, which it must not take.
struct HandedBackMemo {
    // The mode is set on construction, before the memo has seen its first layout.
    HandedBackMemo() { memo.takes_layouts_back = true; }

    // Hands back (or not) what it holds, lays `canvas` out and checks it against `fresh`.
    void lay_out(const NativeCanvas& canvas, uikit::TextSystem& ts, float width,
                 std::mt19937& random, const CanvasLayout& fresh, int step) {
        // `older` is the layout before the last one. The memo's entries no longer match its lines,
        // so taking it would show up as wrong lines in the comparison below. One step in four
        // offers it ahead of the right one.
        if (older && random() % 4 == 0)
            give_canvas_layout_back(memo, std::move(*older));
        if (held) {
            // The copy must be made before `held` is moved away. It also replaces the `older` that
            // may just have been moved from. One time in six the layout is not handed back at all,
            // and the memo then has to manage without those lines.
            older = *held;
            if (random() % 6 != 0)
                give_canvas_layout_back(memo, std::move(*held));
        }
        held = layout_canvas_memoised(canvas, memo, ts, width);
        expect_same_layout(*held, fresh, "handed back, step " + std::to_string(step));
    }

    CanvasLayoutMemo memo;
    std::optional<CanvasLayout> held;
    std::optional<CanvasLayout> older;
};

// `partial` holds exactly the first lines of `whole`, up to a paragraph start (its rest), with
// the height of those lines; or it is `whole`.
void expect_first_lines_of(const CanvasLayout& partial, const CanvasLayout& whole,
                           const std::string& where) {
    // The reference itself must be whole, otherwise two layouts that both stop early would seem to
    // agree.
    ASSERT_TRUE(whole.complete()) << where;
    if (partial.complete()) {
        expect_same_layout(partial, whole, where);
        return;
    }
    ASSERT_LT(partial.lines.size(), whole.lines.size()) << where;
    ASSERT_FALSE(partial.lines.empty()) << where;
    // The first line that the partial layout lacks tells where it must have stopped: its start is
    // the rest, its first item index the number of items so far, its top the height so far. If the
    // whole has lines at 0, 6 and 11, each 20 high, a partial layout of two lines has rest 11 and
    // height 40.
    const LayoutLine& next = whole.lines[partial.lines.size()];
    EXPECT_EQ(*partial.rest, next.start) << where;
    EXPECT_EQ(partial.items.size(), next.items_start) << where;
    EXPECT_EQ(partial.height, next.top) << where;
    expect_same_first_lines(partial, whole, where);
}

// Node positions after `length` bytes at `at` were replaced by `inserted` bytes: a range start
// at or after the change moves past it, a range end at or before it stays; positions inside it
// go to its edge.
std::size_t layout_test_shift_start(std::size_t p, std::size_t at, std::size_t length,
                                    std::size_t inserted) {
    // With 3 bytes at 4 replaced by 2, a start at 10 moves to 9, and a start at 4 or 5 goes to 6,
    // behind the new text. Inserted text therefore does not join the node that begins where it is
    // put in.
    if (p < at)
        return p;
    if (p >= at + length)
        return p - length + inserted;
    return at + inserted;
}
std::size_t layout_test_shift_end(std::size_t p, std::size_t at, std::size_t length,
                                  std::size_t inserted) {
    // The counterpart for ends: for the same change 10 becomes 9, and 4 or 5 becomes 4. An
    // insertion right at the end of a node does not extend it. An empty range at the place of an
    // insertion gets a start behind its end from this pair, so the caller has to put that right.
    if (p <= at)
        return p;
    if (p >= at + length)
        return p - length + inserted;
    return at;
}

TEST_F(CanvasLayoutTest, TheMemoGivesTheLayoutOfAFreshLayoutOverRandomEdits) {
    // A new seed on each run covers other edits over time; the trace prints it with a failure, so
    // the run can be repeated by putting that number here.
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    // A number from 0 up to n - 1, and 0 for n = 0, where the remainder would be undefined.
    auto pick = [&random](std::size_t n) { return n == 0 ? 0 : random() % n; };
    know_image("wide.png", 900, 300);
    HtmlInlineStyle bold;
    bold.bold = true;
    HtmlInlineStyle sub;
    sub.subscript = true;
    sub.color = "#336699";
    HtmlInlineStyle link;
    link.href = "https://example.org";
    const HtmlInlineStyle styles[] = {bold, sub, link};
    HtmlBlock heading;
    heading.kind = kHtmlBlockHeading;
    heading.heading_level = 2;
    HtmlBlock ordered;
    ordered.kind = kHtmlBlockListItem;
    ordered.list = kHtmlListOrdered;
    HtmlBlock quote;
    quote.in_blockquote = true;
    quote.indent = 2;
    HtmlBlock nested = ordered;
    nested.indent = 1;
    HtmlBlock bullet = ordered;
    bullet.list = kHtmlListBullet;
    // Runs of list items, so that numbers depend on the paragraphs before them.
    const HtmlBlock blocks[] = {HtmlBlock{}, heading, ordered, ordered, nested, bullet, quote};
    const std::string_view snippets[] = {"word ",   "longerword",   " ",
                                         "\n",      "\r\n",         "\u00e9",
                                         "e\u0301", "\u4e2d\u6587", std::string_view(kObject)};

    canvas_.edit.text = "first paragraph of text\nsecond one\nthird";
    CanvasLayoutMemo memo;
    HandedBackMemo handed;
    float width = 120;
    for (int step = 0; step < 300; ++step) {
        std::string& text = canvas_.edit.text;
        // An edit: remove a range and insert a snippet at a character boundary.
        const std::size_t at = code_point_floor(text, pick(text.size() + 1));
        // Removes up to 5 bytes, again to a code point boundary. `at` is such a boundary itself,
        // so the rounded end can't fall before it and the subtraction does not wrap around.
        const std::size_t length = code_point_floor(text, std::min(text.size(), at + pick(6))) - at;
        const std::string_view snippet = snippets[pick(std::size(snippets))];
        // Texts below 10 bytes get an insertion each time, which keeps the text from staying empty
        // for many steps.
        const bool insert = random() % 3 != 0 || text.size() < 10;
        const std::string inserted = insert ? std::string(snippet) : std::string();
        text.replace(at, length, inserted);
        auto shift_start = [&](std::size_t p) {
            return layout_test_shift_start(p, at, length, inserted.size());
        };
        auto shift_end = [&](std::size_t p) {
            return layout_test_shift_end(p, at, length, inserted.size());
        };
        for (CanvasSpan& span : canvas_.spans) {
            span.start = shift_start(span.start);
            // Keeps the span valid when the two shifts cross: for 2 bytes inserted at 4, an empty
            // span at 4 gets start 6 and end 4 and is stored as 6..6.
            span.end = std::max(span.start, shift_end(span.end));
        }
        // An object that loses some of its bytes is no longer an object; half-open overlap
        // decides, so one that merely touches the edit stays.
        std::erase_if(canvas_.objects,
                      [&](const CanvasObject& o) { return o.start < at + length && o.end > at; });
        for (CanvasObject& object : canvas_.objects) {
            object.start = shift_start(object.start);
            // An object is exactly one placeholder long, so its end follows from its start and
            // needs no shift of its own.
            object.end = object.start + kObject.size();
        }
        // Added after the shifting, since `at` is already a position in the new text. The object
        // goes to the end of the list, so the list does not stay in text order.
        if (inserted == kObject)
            add_object(at, random() % 2 ? std::optional<std::string>("wide.png") : std::nullopt,
                       "chip " + std::to_string(step));
        // Now and then new nodes, a marked range, another width or the final line feed rule.
        if (random() % 4 == 0) {
            const std::size_t a = code_point_floor(text, pick(text.size() + 1));
            const std::size_t b = code_point_floor(text, std::min(text.size(), a + pick(12)));
            canvas_.spans.push_back(CanvasSpan{styles[pick(std::size(styles))], a, b});
        }
        // Block records also tell where their block lies in the source, which moves with
        // every edit before it without changing the lines.
        if (random() % 5 == 0) {
            canvas_.blocks.clear();
            std::size_t start = 0;
            // Runs one past the last byte so that the final paragraph gets a block too. Each block
            // includes its line feed, and the last ends at size + 1.
            for (std::size_t i = 0; i <= text.size(); ++i) {
                if (i == text.size() || text[i] == '\n') {
                    HtmlBlock record = blocks[pick(std::size(blocks))];
                    // The source places need no real source behind them; they just have to differ
                    // from block to block, so that a line carrying the wrong record is noticed.
                    record.source_start = start * 2;
                    record.source_end = i * 2 + 7;
                    canvas_.blocks.push_back(CanvasBlock{record, start, i + 1});
                    start = i + 1;
                }
            }
        } else {
            for (CanvasBlock& block : canvas_.blocks) {
                // Tested against the block's old start, before it is shifted below. The record
                // changes although the paragraph's text and style do not, and the reused lines
                // must still show the new record.
                if (block.block && block.start >= at + length)
                    block.block->source_end += inserted.size() + 1;
                block.start = shift_start(block.start);
                block.end = shift_end(block.end);
            }
        }
        // In the remaining steps the marked range stays at its old bytes while the text moves
        // under it, so the same range can cover other characters than at the step before.
        if (random() % 6 == 0) {
            const std::size_t a = code_point_floor(text, pick(text.size() + 1));
            canvas_.edit.marked_range =
                ByteRange{a, code_point_floor(text, std::min(text.size(), a + pick(5)))};
        } else if (random() % 3 == 0) {
            canvas_.edit.marked_range.reset();
        }
        if (random() % 10 == 0)
            width = 60.0f + static_cast<float>(pick(200));
        if (random() % 10 == 0)
            canvas_.terminal_newline = !canvas_.terminal_newline;

        const CanvasLayout memoised = layout_canvas_memoised(canvas_, memo, ts_, width);
        // Laid out once and used as the reference for both memos, which see the same sequence of
        // edits but obtain their old lines in different ways.
        const CanvasLayout fresh = layout_canvas(canvas_, ts_, width);
        expect_same_layout(memoised, fresh, "step " + std::to_string(step));
        handed.lay_out(canvas_, ts_, width, random, fresh, step);
        // Both memos carry their state from step to step, so after a mismatch the later steps
        // would just repeat the first failure.
        if (HasFatalFailure())
            return;
    }
    // the memo was used: an unchanged canvas lays out nothing afresh
    (void)layout_canvas_memoised(canvas_, memo, ts_, width);
    (void)layout_canvas_memoised(canvas_, memo, ts_, width);
    // The counters describe the latest call: after hundreds of layouts they are 0 and above 0
    // because the second call found nothing changed. The first of the two calls brings the memo up
    // to date with the canvas.
    EXPECT_EQ(memo.laid_out, 0u);
    EXPECT_GT(memo.reused, 0u);
    // and so does the one whose layouts are handed back, once the last one is back
    if (handed.held)
        give_canvas_layout_back(handed.memo, std::move(*handed.held));
    // One layout to settle, handed back, and another to count. Without the hand-over the memo
    // would have no lines to draw from, as it keeps none itself.
    handed.held = layout_canvas_memoised(canvas_, handed.memo, ts_, width);
    give_canvas_layout_back(handed.memo, std::move(*handed.held));
    (void)layout_canvas_memoised(canvas_, handed.memo, ts_, width);
    EXPECT_EQ(handed.memo.laid_out, 0u);
    EXPECT_GT(handed.memo.reused, 0u);
}

TEST_F(CanvasLayoutTest, ThePlainMemoGivesTheLayoutOfAFreshLayoutOverRandomEdits) {
    // The same comparison for a canvas without spans, blocks or objects. The edits here turn on
    // line breaks, a lone CR included, and on marked text.
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    auto pick = [&random](std::size_t n) { return n == 0 ? 0 : random() % n; };
    const std::string_view snippets[] = {
        "word ", "x", " ", "\n", "\n\n", "\r\n", "\r", "\u00e9", "a long run of words that wraps "};
    // A reference to the canvas's own text, so each replace edits the canvas directly.
    std::string& text = canvas_.edit.text;
    text = "one two three four five six seven\nsecond paragraph here\n\nlast one";
    CanvasLayoutMemo memo;
    HandedBackMemo handed;
    float width = 90;
    for (int step = 0; step < 400; ++step) {
        const std::size_t at = code_point_floor(text, pick(text.size() + 1));
        const std::size_t length = code_point_floor(text, std::min(text.size(), at + pick(8))) - at;
        const std::string_view snippet =
            random() % 3 != 0 ? snippets[pick(std::size(snippets))] : "";
        text.replace(at, length, snippet);
        if (random() % 15 == 0)
            width = 40.0f + static_cast<float>(pick(200));
        if (random() % 15 == 0)
            canvas_.terminal_newline = !canvas_.terminal_newline;
        // Marked text (an input-method composition) comes, moves, changes and goes, with or
        // without a text change.
        if (random() % 4 == 0) {
            const std::size_t m = code_point_floor(text, pick(text.size() + 1));
            canvas_.edit.marked_range =
                ByteRange{m, code_point_floor(text, std::min(text.size(), m + pick(12)))};
            // Nothing replaced at m and the marked bytes put in there, so that the composition and
            // the marked range describe the same place.
            canvas_.composition = CompositionEdit{m, m, m, canvas_.edit.marked_range->end};
        } else if (random() % 3 == 0) {
            canvas_.edit.marked_range.reset();
            canvas_.composition.reset();
        } else if (canvas_.edit.marked_range && canvas_.edit.marked_range->end > text.size()) {
            canvas_.edit.marked_range =
                ByteRange{code_point_floor(text, pick(text.size() + 1)), text.size()};
            canvas_.edit.marked_range->start =
                std::min(canvas_.edit.marked_range->start, text.size());
        }
        const CanvasLayout memoised = layout_canvas_memoised(canvas_, memo, ts_, width);
        const CanvasLayout fresh = layout_canvas(canvas_, ts_, width);
        expect_same_layout(memoised, fresh, "step " + std::to_string(step) + " text " + text);
        handed.lay_out(canvas_, ts_, width, random, fresh, step);
        if (HasFatalFailure())
            return;
    }
    // a keystroke in the middle lays out one paragraph and keeps the others
    canvas_.edit.marked_range.reset();
    canvas_.composition.reset();
    // The paragraphs start at 0, 6, 11 and 17. Byte 8 lies inside "beta", so the insertion touches
    // that paragraph and just moves the two after it.
    text = "alpha\nbeta\ngamma\ndelta";
    (void)layout_canvas_memoised(canvas_, memo, ts_, width);
    text.insert(8, "x");
    (void)layout_canvas_memoised(canvas_, memo, ts_, width);
    EXPECT_EQ(memo.laid_out, 1u);
    // so does composing there, and its end, without a text change
    canvas_.edit.marked_range = ByteRange{8, 9};
    (void)layout_canvas_memoised(canvas_, memo, ts_, width);
    // The marked text gets its own underlined item, so this paragraph's lines do change although
    // the text does not. The same holds in reverse once the marking ends.
    EXPECT_EQ(memo.laid_out, 1u);
    canvas_.edit.marked_range.reset();
    (void)layout_canvas_memoised(canvas_, memo, ts_, width);
    EXPECT_EQ(memo.laid_out, 1u);
}

// An edit moves the source places of the blocks after it: their paragraphs keep their lines,
// which carry the moved records.
TEST_F(CanvasLayoutTest, ParagraphsWhoseBlocksOnlyMovedInTheSourceKeepTheirLines) {
    canvas_.edit.text = "alpha\nbeta\ngamma";
    HtmlBlock quote;
    quote.in_blockquote = true;
    const std::size_t starts[] = {0, 6, 11};
    const std::size_t ends[] = {6, 11, 17};
    for (int i = 0; i < 3; ++i) {
        HtmlBlock record = quote;
        // The records differ in nothing but their source places: 0..9, 10..19 and 20..29.
        record.source_start = 10 * static_cast<std::uint64_t>(i);
        record.source_end = record.source_start + 9;
        add_block(record, starts[i], ends[i]);
    }
    CanvasLayoutMemo memo;
    (void)layout_canvas_memoised(canvas_, memo, ts_, 300);
    // Imitates a keystroke in "alpha": the first block grows by one at its end, in the text and in
    // the source, and the two after it move by one in both.
    canvas_.edit.text.insert(1, "x");
    canvas_.blocks[0].end += 1;
    for (int i = 1; i < 3; ++i) {
        canvas_.blocks[i].start += 1;
        canvas_.blocks[i].end += 1;
        canvas_.blocks[i].block->source_start += 1;
        canvas_.blocks[i].block->source_end += 1;
    }
    canvas_.blocks[0].block->source_end += 1;
    const CanvasLayout memoised = layout_canvas_memoised(canvas_, memo, ts_, 300);
    // Moved offsets and changed source places must not count as a change of the paragraph, or each
    // keystroke would lay out everything below it again.
    EXPECT_EQ(memo.laid_out, 1u);
    EXPECT_EQ(memo.reused, 2u);
    expect_same_layout(memoised, layout_canvas(canvas_, ts_, 300), "after the edit");
    ASSERT_EQ(memoised.lines.size(), 3u);
    // The last block moved from 20..29 to 21..30 in the source. A line reused together with its
    // old record would still say 20..29.
    EXPECT_EQ(memoised.lines[2].block, canvas_.blocks[2].block);
}

// ----- Layouts laid out over several steps

// A long plain text laid out in parts gives, at every step, the first lines of the whole
// layout, holding what each goal asks for (the lines down to an offset, down past a y, a budget
// of bytes), and in the end the whole layout; random texts, widths, goals and final line feeds.
TEST_F(CanvasLayoutTest, APartialLayoutIsTheStartOfTheWholeOneAndGrowsIntoIt) {
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    auto pick = [&random](std::size_t n) { return n == 0 ? 0 : random() % n; };
    const std::string_view pieces[] = {"word ", "longerword ", "\n",      "\n\n",        "\r\n",
                                       "\r",    "\u00e9 ",     "e\u0301", "\u4e2d\u6587"};
    for (int round = 0; round < 12; ++round) {
        std::string& text = canvas_.edit.text;
        text.clear();
        const std::size_t length = 200 + pick(3000);
        while (text.size() < length)
            text += pieces[pick(std::size(pieces))];
        canvas_.terminal_newline = random() % 2 == 0;
        const float width = 60.0f + static_cast<float>(pick(300));
        const CanvasLayout whole = layout_canvas(canvas_, ts_, width);
        // Each part of the goal can be zero, alone or together with the others, so steps occur
        // that ask for nothing new.
        auto random_goal = [&] {
            return CanvasLayoutGoal{pick(text.size() + 1), static_cast<float>(pick(400)),
                                    pick(600)};
        };
        // A complete layout has no rest and meets every goal. Otherwise both limits are strict:
        // rest is the first byte not laid out, so it must lie beyond the offset for the line with
        // that offset to be there.
        auto expect_goal_met = [&](const CanvasLayout& layout, const CanvasLayoutGoal& goal,
                                   const std::string& where) {
            if (layout.complete())
                return;
            EXPECT_GT(*layout.rest, goal.through_offset) << where;
            EXPECT_GT(layout.height, goal.through_y) << where;
        };
        CanvasLayoutMemo memo;
        const CanvasLayoutGoal first = random_goal();
        CanvasLayout layout = layout_canvas_partially(canvas_, memo, ts_, width, first);
        const std::string where =
            "round " + std::to_string(round) + " width " + std::to_string(width) + " text " + text;
        expect_first_lines_of(layout, whole, where + " first step");
        expect_goal_met(layout, first, where + " first step");
        if (HasFatalFailure())
            return;
        for (int step = 0; !layout.complete(); ++step) {
            // Ends the test with a failure instead of an endless loop if steps stop making
            // progress.
            ASSERT_LT(step, 10000) << where;
            const CanvasLayoutGoal goal = random_goal();
            const std::size_t lines_before = layout.lines.size();
            // Extending must give the same lines whether or not a memo learns them.
            extend_canvas_layout(canvas_, layout, ts_, goal, random() % 2 ? &memo : nullptr);
            const std::string at = where + " step " + std::to_string(step);
            expect_first_lines_of(layout, whole, at);
            expect_goal_met(layout, goal, at);
            if (HasFatalFailure())
                return;
            // Every step lays out at least one more paragraph unless its goal was met already.
            if (layout.lines.size() == lines_before) {
                EXPECT_EQ(goal.budget_bytes, 0u) << at;
            }
        }
        expect_same_layout(layout, whole, where + " at the end");
        if (HasFatalFailure())
            return;
    }
}

// Edits of a text whose layouts are partial (the first frames of a long text) give, through the
// memo, the first lines of a fresh whole layout; laid out to the end they are that layout. The
// memo's last layout is partial or whole, extended or not, and the edits fall above, inside
// and below its laid-out lines.
TEST_F(CanvasLayoutTest, ThePlainMemoOverPartialLayoutsGivesTheStartOfAFreshLayout) {
    // Unlike the test before, the text changes between the layouts, so the memo has to carry over
    // lines from a layout that may have stopped anywhere above, in or below the edit.
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    auto pick = [&random](std::size_t n) { return n == 0 ? 0 : random() % n; };
    const std::string_view snippets[] = {"word ", "x",    " ",  "\n",
                                         "\n\n",  "\r\n", "\r", "a long run of words that wraps "};
    std::string& text = canvas_.edit.text;
    for (int i = 0; i < 120; ++i)
        text += "paragraph " + std::to_string(i) + " of words that wrap at the width\n";
    // The canvas's way: each layout handed back when the next edit drops it.
    CanvasLayoutMemo memo;
    // Has to be set before the first layout, as in HandedBackMemo.
    memo.takes_layouts_back = true;
    std::optional<CanvasLayout> held;
    float width = 90;
    for (int step = 0; step < 300; ++step) {
        const std::size_t at = code_point_floor(text, pick(text.size() + 1));
        // Most removals are at most 7 bytes; one in eight can reach 399, which takes out several
        // whole paragraphs at once.
        const std::size_t length =
            code_point_floor(text, std::min(text.size(), at + pick(random() % 8 ? 8 : 400))) - at;
        const std::string_view snippet =
            random() % 3 != 0 ? snippets[pick(std::size(snippets))] : "";
        text.replace(at, length, snippet);
        if (random() % 25 == 0)
            width = 40.0f + static_cast<float>(pick(200));
        if (random() % 25 == 0)
            canvas_.terminal_newline = !canvas_.terminal_newline;
        if (random() % 5 == 0) {
            const std::size_t m = code_point_floor(text, pick(text.size() + 1));
            canvas_.edit.marked_range =
                ByteRange{m, code_point_floor(text, std::min(text.size(), m + pick(40)))};
        } else if (random() % 3 == 0 ||
                   (canvas_.edit.marked_range && canvas_.edit.marked_range->end > text.size())) {
            canvas_.edit.marked_range.reset();
        }
        // One time in eight the layout is dropped without being handed back. The reset then also
        // discards what a move or a refusal left behind.
        if (held && random() % 8 != 0)
            give_canvas_layout_back(memo, std::move(*held));
        held.reset();
        const CanvasLayoutGoal goal{pick(text.size() + 1), static_cast<float>(pick(300)),
                                    pick(2000)};
        // One step in four asks for the whole layout, so whole and partial layouts follow each
        // other through the same memo.
        CanvasLayout layout = random() % 4 == 0
                                  ? layout_canvas_memoised(canvas_, memo, ts_, width)
                                  : layout_canvas_partially(canvas_, memo, ts_, width, goal);
        const CanvasLayout fresh = layout_canvas(canvas_, ts_, width);
        const std::string where = "step " + std::to_string(step);
        expect_first_lines_of(layout, fresh, where);
        if (HasFatalFailure())
            return;
        // Now and then the frames after it lay out more, the memo learning the new lines (or
        // not, when laid out without it: it must then not take the layout back).
        if (random() % 3 == 0) {
            // Offset and y are 0, so here the budget alone decides how far the layout grows.
            extend_canvas_layout(canvas_, layout, ts_, CanvasLayoutGoal{0, 0, pick(3000)},
                                 random() % 4 != 0 ? &memo : nullptr);
            expect_first_lines_of(layout, fresh, where + " extended");
        }
        if (random() % 8 == 0) {
            // No rest can lie beyond the end of the text, so this goal can be met just by
            // completing the layout, with a budget of zero.
            extend_canvas_layout(canvas_, layout, ts_, CanvasLayoutGoal{text.size(), 1e9f, 0},
                                 &memo);
            expect_same_layout(layout, fresh, where + " completed");
        }
        if (HasFatalFailure())
            return;
        // Kept for the next step, where it is handed back in whichever state the random steps left
        // it: partial, extended or complete.
        held = std::move(layout);
    }
}

// The frame's goal lays out a viewport and the budget, not the whole text, of a long text; a
// canvas with nodes is always laid out whole.
TEST_F(CanvasLayoutTest, OnlyAPlainCanvasIsLaidOutInParts) {
    std::string& text = canvas_.edit.text;
    for (int i = 0; i < 3000; ++i)
        text += "line " + std::to_string(i) + " of a long plain text\n";
    CanvasLayoutMemo memo;
    // Lines are about 30 bytes and 20 high, so the 300 of height need some 16 lines, about 500
    // bytes. The budget of 4096 bytes reaches much further and sets the stop. The check of rest
    // leaves 200 bytes beyond it for finishing a paragraph.
    const CanvasLayoutGoal goal{0, 300, 4096};
    const CanvasLayout partial = layout_canvas_partially(canvas_, memo, ts_, 400, goal);
    ASSERT_FALSE(partial.complete());
    EXPECT_LT(*partial.rest, 4096u + 200u);
    EXPECT_GT(partial.height, 300);
    // A single bold span over the first four bytes is enough for the same goal to return a
    // complete layout. A second memo keeps the lines of the plain canvas out of it.
    canvas_.spans.push_back(CanvasSpan{HtmlInlineStyle{.bold = true}, 0, 4});
    CanvasLayoutMemo rich_memo;
    EXPECT_TRUE(layout_canvas_partially(canvas_, rich_memo, ts_, 400, goal).complete());
}

// One time in three, a running composition somewhere in the first `size` bytes (and a little past
// them) of the canvas.
void maybe_compose_at_random(NativeCanvas& canvas, std::mt19937& random, std::size_t size) {
    // The new range starts where the old one does. Either may be empty, so pure insertions and
    // pure removals occur as well as replacements, and the text after them moves by up to 9 bytes
    // either way.
    if (random() % 3 == 0) {
        const std::size_t old_start = random() % (size + 1);
        const std::size_t old_end = old_start + random() % 10;
        const std::size_t new_end = old_start + random() % 10;
        canvas.composition = CompositionEdit{old_start, old_end, old_start, new_end};
    }
}

// The span lookup answers as canvas_span_style_at does at every position: spans in order
// without overlap (the bisection), overlapping or unordered ones, empty ones, with and without a
// running composition.
TEST(CanvasSpanLookupTest, AnswersAsTheFirstHoldingSpanOverRandomLists) {
    const std::uint32_t seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    uikit::App app;
    for (int round = 0; round < 400; ++round) {
        NativeCanvas canvas(app, widgets_test::document_tokens());
        const std::size_t size = random() % 80;
        // Half of the rounds build a list that can be searched by bisection, the other half one
        // where spans may overlap and the first in the list has to win.
        const bool ordered = random() % 2 == 0;
        const std::size_t count = random() % 12;
        std::size_t at = 0;
        for (std::size_t i = 0; i < count; ++i) {
            HtmlInlineStyle style;
            style.href = "s" + std::to_string(i);  // tells the spans apart
            std::size_t start = 0;
            std::size_t end = 0;
            if (ordered) {
                // Gaps of 0 to 5 bytes, so spans may touch; an empty span holds no position but
                // still stands in the list that is searched.
                start = at + random() % 6;
                end = start + random() % 8;  // sometimes empty
                at = end;
            } else {
                start = random() % (size + 1);
                end = random() % 3 == 0 ? start : start + random() % 20;
            }
            canvas.spans.push_back(CanvasSpan{std::move(style), start, end});
        }
        maybe_compose_at_random(canvas, random, size);
        // Built after the spans and the composition are in place, then asked for every position.
        // The canvas does not change while the lookup is in use.
        const CanvasSpanLookup lookup(canvas);
        // Goes on past the nominal size, because spans can end beyond it and a composition can
        // move them further.
        for (std::size_t pos = 0; pos <= size + 30; ++pos) {
            const CanvasSpan* found = lookup.at(pos);
            const std::optional<HtmlInlineStyle> plain = canvas_span_style_at(canvas, pos);
            ASSERT_EQ(found != nullptr, plain.has_value()) << "round " << round << " at " << pos;
            if (found != nullptr) {
                // Comparing the style identifies the span, since each has its own href. With equal
                // styles, picking the wrong one of two overlapping spans would go unnoticed.
                ASSERT_EQ(found->style, *plain) << "round " << round << " at " << pos;
            }
        }
    }
}

// The block lookup answers as canvas_block_at does at every position: blocks in order without
// overlap (the bisection), overlapping, unordered, empty or absent ones, with and without a
// running composition.
TEST(CanvasBlockLookupTest, AnswersAsTheFirstHoldingBlockOverRandomLists) {
    const std::uint32_t seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    uikit::App app;
    for (int round = 0; round < 400; ++round) {
        NativeCanvas canvas(app, widgets_test::document_tokens());
        const std::size_t size = random() % 80;
        // Blocks get a third shape compared with spans: directly adjoining ones, as the paragraphs
        // of a text give, besides those with gaps and those in random order.
        const int shape = static_cast<int>(random() % 3);  // ordered, ordered with gaps, random
        const std::size_t count = random() % 12;
        std::size_t at = 0;
        for (std::size_t i = 0; i < count; ++i) {
            std::optional<HtmlBlock> block;
            // One entry in six has a range but no record. Both queries must then agree on the
            // answer, and a pointer to such an entry would have to come with a record from
            // canvas_block_at, so the case can't be passed over.
            if (random() % 6 != 0) {
                block = HtmlBlock{};
                block->indent = static_cast<std::uint8_t>(i);  // tells the blocks apart
            }
            std::size_t start = 0;
            std::size_t end = 0;
            if (shape < 2) {
                start = at + (shape == 1 ? random() % 4 : 0);
                end = start + 1 + random() % 8;
                // Without this case ordered blocks would each have at least one byte, and a
                // bisection that trips over an empty range would not be seen.
                if (random() % 20 == 0)
                    end = start;  // an empty block now and then
                at = end;
            } else {
                start = random() % (size + 1);
                end = random() % 3 == 0 ? start : start + random() % 20;
            }
            canvas.blocks.push_back(CanvasBlock{std::move(block), start, end});
        }
        maybe_compose_at_random(canvas, random, size);
        const CanvasBlockLookup lookup(canvas);
        for (std::size_t pos = 0; pos <= size + 30; ++pos) {
            const CanvasBlock* found = lookup.at(pos);
            const std::optional<HtmlBlock> plain = canvas_block_at(canvas, pos);
            ASSERT_EQ(found != nullptr, plain.has_value()) << "round " << round << " at " << pos;
            if (found != nullptr) {
                // Compares the optional records, told apart by their indent, so both the right
                // entry and its content are checked.
                ASSERT_EQ(found->block, plain) << "round " << round << " at " << pos;
            }
        }
    }
}

}  // namespace
}  // namespace qm::widgets
