/*
 * Shapes, wraps, hit-tests and paints text through TextSystem and checks the answers mostly
 * against each other rather than against stored pixel widths. The helpers shape and wrap lay a
 * string out in one DejaVu Sans run; the ShapedLine or WrappedText they return is then asked for
 * carets, nearest indices, rows and selection rectangles. Indices are UTF-8 byte offsets
 * throughout, so code_point_boundaries supplies the offsets at which a caret may stand. Later
 * tests drive the line cache, either through finish_frame or by shaping thousands of other lines.
 * The painting tests draw into a QImage and look at its pixels.
 */
#include "uikit/text_system.h"

#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/util/utf.h"
#include "uikit/detail/qt_text.h"

namespace qm::uikit {
namespace {

constexpr float kSize = 16;
// Small multiples of 20 are exact in a float, so row tops and heights can be compared with
// EXPECT_EQ: the fourth row starts at exactly 60.
constexpr float kLineHeight = 20;

// The length is in bytes, not characters: a run over "é" needs a len of 2.
TextRun dejavu_run(std::size_t len, Rgba color = kBlack) {
    TextRun run;
    run.len = len;
    run.font = Font{"DejaVu Sans"};
    run.color = color;
    return run;
}

// The single run is as long as the text, so neither the cutting nor the stretching of runs that
// RunsCoverTheTextAndStyleIt checks comes into play. An empty text gets a run of length 0.
ShapedLine shape(TextSystem& ts, std::string_view text, float size = kSize) {
    TextRun run = dejavu_run(text.size());
    return ts.shape_line(text, size, std::span(&run, 1));
}

// A width of nullopt turns soft wrapping off, so that only "\n" ends a row.
WrappedText wrap(TextSystem& ts, std::string_view text, std::optional<float> width,
                 TextWrapOptions options = {}) {
    TextRun run = dejavu_run(text.size());
    return ts.shape_text(text, kSize, std::span(&run, 1), width, kLineHeight, options);
}

// Byte offsets where a code point starts, and the end.
std::vector<std::size_t> code_point_boundaries(std::string_view text) {
    std::vector<std::size_t> out;
    // The step is the decoded length, so "aé" gives the offsets 0 and 1, and the loop relies on a
    // length of at least 1 for invalid bytes as well.
    for (std::size_t i = 0; i < text.size(); i += decode_utf8_at(text, i).length)
        out.push_back(i);
    // The loop stops short of the end, so the end is added here; an empty text therefore gives the
    // single offset 0.
    out.push_back(text.size());
    return out;
}

// The end of the text counts as a boundary too. The list is rebuilt on each call, which is fine
// for short test strings.
bool is_boundary(std::string_view text, std::size_t index) {
    auto b = code_point_boundaries(text);
    return std::find(b.begin(), b.end(), index) != b.end();
}

// Reads the row out of the whole text by its byte offsets. For a truncated row this differs from
// row.line.text(), which ends in an ellipsis.
std::string row_text(const WrappedText& wrapped, const WrappedRow& row) {
    return wrapped.text().substr(row.start, row.len);
}

TEST(TextSystem, WidthGrowsWithText) {
    TextSystem ts;
    EXPECT_EQ(shape(ts, "").width(), 0);
    // Each string in the list extends the one before it, so its width must be strictly larger;
    // starting from 0 also demands that "a" has a width.
    float previous = 0;
    for (std::string_view text : {"a", "ab", "abc", "abc def"}) {
        float width = shape(ts, text).width();
        EXPECT_GT(width, previous) << text;
        previous = width;
    }
    // Twice the size, twice the width (within hinting).
    EXPECT_NEAR(shape(ts, "Hello", 32).width(), 2 * shape(ts, "Hello", 16).width(), 1.0);
    // Fonts come in whole pixel sizes: a fractional size is rounded.
    EXPECT_EQ(shape(ts, "Hello world", 13.4f).width(), shape(ts, "Hello world", 13).width());
    EXPECT_EQ(shape(ts, "Hello world", 13.6f).width(), shape(ts, "Hello world", 14).width());
    // The line reports the rounded size it was shaped at, not the 13.6 that was asked for.
    EXPECT_EQ(shape(ts, "Hello world", 13.6f).font_size(), 14);
}

TEST(TextSystem, XForIndexIsMonotonicFromZeroToWidth) {
    TextSystem ts;
    // The cases cover code points of one to four bytes and an invalid byte. Literals are split
    // after some escapes because a hex escape takes in every hex digit that follows: \x87cd would
    // be read as one escape.
    for (std::string_view text : {"Hello, world", "h\xC3\xA9llo",
                                  "ab\xE4\xB8\xAD\xE6\x96\x87"
                                  "cd",
                                  "a\xF0\x9F\x98\x80"
                                  "b",
                                  "a\xFF"
                                  "b"}) {
        ShapedLine line = shape(ts, text);
        EXPECT_EQ(line.x_for_index(0), 0) << text;
        EXPECT_FLOAT_EQ(line.x_for_index(line.len()), line.width()) << text;
        // An index past the end is clamped to the end of the line.
        EXPECT_FLOAT_EQ(line.x_for_index(line.len() + 10), line.width()) << text;
        // Starting below zero lets the first caret, at x 0, pass the strict comparison.
        float previous = -1;
        for (std::size_t i : code_point_boundaries(text)) {
            float x = line.x_for_index(i);
            EXPECT_GT(x, previous) << text << " at " << i;
            previous = x;
        }
    }
}

TEST(TextSystem, ChineseTextFallsBackToACjkFontWithRealWidths) {
    TextSystem ts;
    ShapedLine chinese = shape(ts, "\xE4\xB8\xAD\xE6\x96\x87");  // 中文
    // Each of the two characters takes three bytes, so index 3 is the caret between them. Both
    // halves must be wider than 8 px, which a zero-width or missing advance would not be.
    EXPECT_GT(chinese.x_for_index(3), kSize * 0.5f);
    EXPECT_GT(chinese.width() - chinese.x_for_index(3), kSize * 0.5f);
    // The baseline follows the asked font, not the fallback.
    EXPECT_FLOAT_EQ(chinese.ascent(), shape(ts, "a").ascent());
}

// An offset inside a code point counts as that code point's start.
TEST(TextSystem, OffsetsInsideACodePointRoundDown) {
    // The emoji takes bytes 1 to 4 and "b" sits at 5, so 2 and 4 both lie inside the emoji and
    // must answer with the x of index 1.
    TextSystem ts;
    ShapedLine line = shape(ts,
                            "a\xF0\x9F\x98\x80"
                            "b");
    EXPECT_EQ(line.x_for_index(2), line.x_for_index(1));
    EXPECT_EQ(line.x_for_index(4), line.x_for_index(1));
}

TEST(TextSystem, IndexForXRoundTripsAtCaretPositions) {
    TextSystem ts;
    struct Case {
        std::string text;
        // The end is left out because index_for_x gives nullopt at the line's full width, so it
        // cannot make the round trip.
        std::vector<std::size_t> carets;  // every caret position but the end
    };
    // Offsets count bytes: in "été" the letters start at 0, 2 and 3. In the last case offset 1
    // starts a code point, the combining accent, but is no caret position, so a caret list is
    // stricter than code_point_boundaries.
    const std::vector<Case> cases = {
        {"abc", {0, 1, 2}},
        {"\xC3\xA9t\xC3\xA9", {0, 2, 3}},  // été
        {"\xE4\xB8\xAD\xE6\x96\x87"
         "x",
         {0, 3, 6}},  // 中文x
        {"a\xF0\x9F\x98\x80"
         "b\xF0\x9F\x98\x81",
         {0, 1, 5, 6}},  // surrogate pairs
        {"e\xCC\x81"
         "a",
         {0, 3}},  // e + combining acute is one caret step
    };
    for (const Case& c : cases) {
        ShapedLine line = shape(ts, c.text);
        for (std::size_t caret : c.carets) {
            EXPECT_EQ(line.index_for_x(line.x_for_index(caret)), caret) << c.text;
        }
        // The line answers for x from 0 up to but not including its width. Past that index_for_x
        // gives nothing, while closest_index_for_x clamps to either end.
        EXPECT_EQ(line.index_for_x(line.width()), std::nullopt) << c.text;
        EXPECT_EQ(line.index_for_x(line.width() + 50), std::nullopt) << c.text;
        EXPECT_EQ(line.closest_index_for_x(line.width() + 50), c.text.size()) << c.text;
        EXPECT_EQ(line.closest_index_for_x(-50), 0u) << c.text;
        // Every x gives a caret position on a code point boundary, never inside a cluster.
        for (float x = 0; x < line.width(); x += 0.5f) {
            std::optional<std::size_t> index = line.index_for_x(x);
            ASSERT_TRUE(index.has_value());
            // Close to the right edge the nearest caret is the end of the text, which the caret
            // list leaves out, so it is accepted separately.
            EXPECT_TRUE(*index == c.text.size() ||
                        std::find(c.carets.begin(), c.carets.end(), *index) != c.carets.end())
                << c.text << " x=" << x << " -> " << *index;
        }
    }
}

// The answer is the caret nearest to x, not the letter under it. Both points lie on the second
// "M": at 0.4 of its advance the caret before it wins, at 0.6 the one after it.
TEST(TextSystem, IndexForXPicksTheNearestCaret) {
    TextSystem ts;
    ShapedLine line = shape(ts, "MMMM");
    float one = line.x_for_index(1);
    float two = line.x_for_index(2);
    EXPECT_EQ(line.index_for_x(one + (two - one) * 0.4f), 1u);
    EXPECT_EQ(line.index_for_x(one + (two - one) * 0.6f), 2u);
}

TEST(TextSystem, RunsCoverTheTextAndStyleIt) {
    TextSystem ts;
    const std::string text = "plain bold";
    // Six bytes cover "plain " and the next two cover "bo", so the runs account for 8 of the 10
    // bytes. The last run has to stretch over "ld" for the total to reach 10.
    TextRun plain = dejavu_run(6);
    TextRun bold = dejavu_run(2);  // shorter than the text: the rest is bold too
    bold.font.weight = FontWeight::Bold;
    std::vector<TextRun> runs = {plain, bold};
    ShapedLine line = ts.shape_line(text, kSize, runs);
    std::size_t total = 0;
    for (const TextRun& run : line.runs())
        total += run.len;
    EXPECT_EQ(total, text.size());
    EXPECT_EQ(line.runs().back().font.weight, FontWeight::Bold);
    // Bold letters are wider here, so a larger width than the all-regular line shows that the
    // weight reached shaping and not only the stored runs.
    EXPECT_GT(line.width(), shape(ts, text).width());

    // Runs longer than the text are cut; no runs at all draw in the default font.
    TextRun long_run = dejavu_run(100);
    EXPECT_EQ(ts.shape_line("abc", kSize, std::span(&long_run, 1)).runs().front().len, 3u);
    // With no runs given, the line still reports one run that covers all three bytes.
    EXPECT_EQ(ts.shape_line("abc", kSize, {}).runs().front().len, 3u);
    EXPECT_GT(ts.shape_line("abc", kSize, {}).width(), 0);
}

TEST(TextSystem, FontFamiliesFallBackToDejaVuSans) {
    TextSystem ts;
    EXPECT_EQ(ts.resolve_font_family("DejaVu Sans"), "DejaVu Sans");
    EXPECT_EQ(ts.resolve_font_family("No Such Family 123"), "DejaVu Sans");
    EXPECT_EQ(ts.resolve_font_family(""), "DejaVu Sans");
    // Equal widths show that shaping goes through the same fallback as resolve_font_family, not
    // only the name lookup.
    TextRun missing = dejavu_run(5);
    missing.font.family = "No Such Family 123";
    EXPECT_FLOAT_EQ(ts.shape_line("Hello", kSize, std::span(&missing, 1)).width(),
                    shape(ts, "Hello").width());
}

TEST(TextSystem, MetricsAreSaneAndScaleWithSize) {
    TextSystem ts;
    FontMetrics m = ts.metrics(Font{"DejaVu Sans"}, 20);
    EXPECT_GT(m.x_height, 0);
    // Checks the order of the heights above the baseline: lower-case letters, then capitals, then
    // the ascent.
    EXPECT_LT(m.x_height, m.cap_height);
    EXPECT_LT(m.cap_height, m.ascent);
    EXPECT_GT(m.descent, 0);
    EXPECT_GE(m.line_gap, 0);
    EXPECT_LT(m.ascent + m.descent, 20 * 1.5f);
    FontMetrics twice = ts.metrics(Font{"DejaVu Sans"}, 40);
    // One pixel of tolerance leaves room for metrics rounded at each size; exact doubling is not
    // required.
    EXPECT_NEAR(twice.x_height, 2 * m.x_height, 1.0);
    EXPECT_NEAR(twice.ascent, 2 * m.ascent, 1.0);
}

TEST(TextSystem, TextIsCentredVerticallyInItsLine) {
    TextSystem ts;
    ShapedLine line = shape(ts, "Hg");
    // The space left over in the line box is split evenly above and below the text. With an ascent
    // of 15 and a descent of 5 in a 30 px box, 10 px are left, so the baseline sits at 5 + 15 =
    // 20.
    EXPECT_FLOAT_EQ(line.baseline_offset(30),
                    (30 - (line.ascent() + line.descent())) / 2 + line.ascent());
}

TEST(WrappedText, WrapsAtWordBoundaries) {
    TextSystem ts;
    const std::string text = "aaa bbb ccc";
    // One pixel of slack keeps rounding from pushing "bbb" down, and is far too little to let
    // "ccc" in.
    float fits_two_words = shape(ts, "aaa bbb").width() + 1;
    WrappedText wrapped = wrap(ts, text, fits_two_words);
    ASSERT_EQ(wrapped.rows().size(), 2u);
    EXPECT_EQ(wrapped.rows()[0].start, 0u);
    // "aaa bbb" ends at 7 and the space there is passed over, so the second row starts at 8 and
    // does not begin with a space.
    EXPECT_EQ(wrapped.rows()[1].start, 8u);
    EXPECT_EQ(row_text(wrapped, wrapped.rows()[1]), "ccc");
    EXPECT_EQ(wrapped.rows()[1].origin, (Point{0, kLineHeight}));
    // Row widths leave out the trailing space the break happened at.
    EXPECT_NEAR(wrapped.rows()[0].width, shape(ts, "aaa bbb").width(), 0.01);
    EXPECT_EQ(wrapped.size().height, 2 * kLineHeight);
    EXPECT_NEAR(wrapped.size().width, shape(ts, "aaa bbb").width(), 0.01);

    // Without a width, only line breaks end rows.
    WrappedText unwrapped = wrap(ts, text, std::nullopt);
    EXPECT_EQ(unwrapped.rows().size(), 1u);
}

// Spaces a row broke at hang past its words: the row's line still measures them, so that its
// carets, width and hit tests agree (the end of the line is its width).
TEST(WrappedText, SpacesAtASoftWrapBelongToTheRowsLine) {
    TextSystem ts;
    const std::string text = "aaaa     bbbb";
    // Six pixels beyond "aaaa" cannot hold "bbbb", so the row breaks within the run of five
    // spaces.
    WrappedText wrapped = wrap(ts, text, shape(ts, "aaaa").width() + 6);
    ASSERT_EQ(wrapped.rows().size(), 2u);
    const WrappedRow& row = wrapped.rows()[0];
    // Four letters and five spaces: the row owns all nine bytes, although row.width counts the
    // letters alone. The width of row.line is the larger one that includes the spaces.
    ASSERT_EQ(row.len, 9u);
    EXPECT_NEAR(row.width, shape(ts, "aaaa").width(), 0.01);
    EXPECT_FLOAT_EQ(row.line.x_for_index(row.len), row.line.width());
    float previous = row.line.x_for_index(4);
    for (std::size_t i = 5; i <= row.len; ++i) {
        const float x = row.line.x_for_index(i);
        // Hanging spaces may share an x, so carets need not move strictly right, only never left
        // or past the line's width.
        EXPECT_GE(x, previous) << i;
        EXPECT_LE(x, row.line.width()) << i;
        previous = x;
    }
    // A point among the hanging spaces hits the row (a caret among those spaces), not nothing.
    const float caret = row.line.x_for_index(5);
    ASSERT_GT(caret, row.line.x_for_index(4));
    // The row starts at byte 0, so an index within its line and an index into the whole text are
    // the same number and both hit tests can share the checks below.
    for (std::optional<std::size_t> hit :
         {row.line.index_for_x(caret), wrapped.index_for_position({caret, 1})}) {
        ASSERT_TRUE(hit.has_value());
        EXPECT_GE(*hit, 4u);
        EXPECT_LE(*hit, row.len);
    }
    // A selection of the row's end reaches the last caret.
    std::vector<Bounds> selected = wrapped.bounds_for_range(5, 10);
    ASSERT_EQ(selected.size(), 2u);
    EXPECT_NEAR(selected[0].right(), row.line.x_for_index(row.len), 0.01);
}

TEST(WrappedText, BreaksAWordLongerThanTheLineAnywhere) {
    TextSystem ts;
    const std::string text = "abcdefghijkl";
    // Room for about four letters and nowhere to break between words, so the word itself has to be
    // split.
    float width = shape(ts, "abcd").width() + 0.5f;
    WrappedText wrapped = wrap(ts, text, width);
    ASSERT_GE(wrapped.rows().size(), 3u);
    std::string joined;
    for (const WrappedRow& row : wrapped.rows()) {
        EXPECT_LE(row.width, width);
        // The bytes joined so far give the offset where the next row must start. With four letters
        // to a row the starts would be 0, 4 and 8, so a lost or repeated letter shows up here.
        EXPECT_EQ(row.start, joined.size());
        joined += row_text(wrapped, row);
    }
    EXPECT_EQ(joined, text);
}

TEST(WrappedText, HardLineBreaksStartRows) {
    TextSystem ts;
    WrappedText wrapped = wrap(ts, "ab\n\ncd\n", 1000);
    ASSERT_EQ(wrapped.rows().size(), 4u);
    std::vector<std::size_t> starts;
    for (const WrappedRow& row : wrapped.rows())
        starts.push_back(row.start);
    // The newlines are bytes 2, 3 and 6, and each starts a row at the byte after it: 3, 4 and 7.
    // Since 7 is also the size of the text, the last row is empty.
    EXPECT_EQ(starts, (std::vector<std::size_t>{0, 3, 4, 7}));
    EXPECT_EQ(wrapped.rows()[1].len, 0u);
    EXPECT_EQ(row_text(wrapped, wrapped.rows()[2]), "cd");
    EXPECT_EQ(wrapped.size().height, 4 * kLineHeight);
    // The caret after the last "\n" sits on the empty last row.
    EXPECT_EQ(wrapped.position_for_index(7), (Point{0, 3 * kLineHeight}));
    // An empty text is one empty row.
    WrappedText empty = wrap(ts, "", 100);
    ASSERT_EQ(empty.rows().size(), 1u);
    EXPECT_EQ(empty.size().height, kLineHeight);
}

TEST(WrappedText, NowrapKeepsOneRowPerParagraph) {
    TextSystem ts;
    TextWrapOptions options;
    options.white_space = WhiteSpace::Nowrap;
    // The width of 20 is far below what either paragraph needs, so a soft wrap would show as extra
    // rows. The first row keeps its 11 bytes and runs past the width instead of being cut.
    WrappedText wrapped = wrap(ts, "aaa bbb ccc\nddd eee", 20, options);
    ASSERT_EQ(wrapped.rows().size(), 2u);
    EXPECT_EQ(wrapped.rows()[0].len, 11u);
    EXPECT_GT(wrapped.rows()[0].width, 20);
}

TEST(WrappedText, EllipsisTruncatesARowToFit) {
    TextSystem ts;
    TextWrapOptions options;
    options.white_space = WhiteSpace::Nowrap;
    options.overflow = TextOverflow::Ellipsis;
    const std::string text = "The quick brown fox jumps over the lazy dog";
    // Half the text's own width forces a cut whatever the font's exact advances are.
    float width = shape(ts, text).width() / 2;
    WrappedText wrapped = wrap(ts, text, width, options);
    ASSERT_EQ(wrapped.rows().size(), 1u);
    const WrappedRow& row = wrapped.rows()[0];
    EXPECT_TRUE(row.truncated);
    EXPECT_TRUE(row.line.text().ends_with("\u2026")) << row.line.text();
    EXPECT_LE(row.line.width(), width);
    // Guards against cutting too early: the shown part must fill more than half of the width
    // allowed.
    EXPECT_GT(row.line.width(), width / 2);
    // row.len counts only the bytes kept from the source, not the ellipsis that row.line.text()
    // adds, so the two texts agree over exactly that length.
    EXPECT_EQ(row.line.text().substr(0, row.len), text.substr(0, row.len));
    // An index past what is shown goes to the caret after the kept text.
    EXPECT_EQ(wrapped.position_for_index(text.size()).x, row.line.x_for_index(row.len));

    // Text that fits is left alone.
    WrappedText fits = wrap(ts, "short", 1000, options);
    EXPECT_FALSE(fits.rows()[0].truncated);
    EXPECT_EQ(fits.rows()[0].line.text(), "short");
}

TEST(WrappedText, LineClampLimitsRowsAndEllipsizesTheLastOne) {
    TextSystem ts;
    const std::string text = "one two three four five six seven eight nine ten";
    float width = shape(ts, "one two three").width() + 1;
    WrappedText full = wrap(ts, text, width);
    // Without a clamp the text needs at least three rows, so a clamp of two really hides
    // something.
    ASSERT_GE(full.rows().size(), 3u);

    TextWrapOptions clamp;
    clamp.line_clamp = 2;
    WrappedText clamped = wrap(ts, text, width, clamp);
    ASSERT_EQ(clamped.rows().size(), 2u);
    EXPECT_EQ(clamped.size().height, 2 * kLineHeight);
    // Under the default overflow mode a clamp just drops the later rows; the last one shown is
    // left as it was wrapped.
    EXPECT_FALSE(clamped.rows()[1].truncated);

    // Keeps line_clamp at 2, so only the overflow mode differs from the case before.
    clamp.overflow = TextOverflow::Ellipsis;
    WrappedText ellipsized = wrap(ts, text, width, clamp);
    ASSERT_EQ(ellipsized.rows().size(), 2u);
    EXPECT_FALSE(ellipsized.rows()[0].truncated);
    EXPECT_TRUE(ellipsized.rows()[1].truncated);
    EXPECT_TRUE(ellipsized.rows()[1].line.text().ends_with("\u2026"));
    EXPECT_LE(ellipsized.rows()[1].line.width(), width);

    // A clamp that cuts at a line break ellipsizes the last row shown too.
    TextWrapOptions one_row;
    one_row.line_clamp = 1;
    one_row.overflow = TextOverflow::Ellipsis;
    WrappedText cut = wrap(ts, "first \nsecond", 1000, one_row);
    ASSERT_EQ(cut.rows().size(), 1u);
    // The width of 1000 leaves plenty of room, so the ellipsis comes from the hidden row alone.
    // The space before the line break is dropped, giving "first…" rather than "first …".
    EXPECT_EQ(cut.rows()[0].line.text(), "first\u2026");

    // A clamp that hides nothing adds no ellipsis.
    clamp.line_clamp = 100;
    WrappedText all_shown = wrap(ts, text, width, clamp);
    for (const WrappedRow& row : all_shown.rows())
        EXPECT_FALSE(row.truncated);
}

TEST(WrappedText, AlignmentShiftsRowsWithinTheWrapWidth) {
    TextSystem ts;
    const float width = 300;
    float row_width = shape(ts, "abc").width();
    struct Case {
        TextAlign align;
        float x;
    };
    // The free space is the wrap width less the row's width. For a row 30 px wide that is 270, so
    // the row starts at 0, 135 or 270.
    for (Case c : {Case{TextAlign::Left, 0}, Case{TextAlign::Center, (width - row_width) / 2},
                   Case{TextAlign::Right, width - row_width}}) {
        TextWrapOptions options;
        options.align = c.align;
        WrappedText wrapped = wrap(ts, "abc\nabc", width, options);
        ASSERT_EQ(wrapped.rows().size(), 2u);
        for (const WrappedRow& row : wrapped.rows())
            EXPECT_NEAR(row.origin.x, c.x, 0.01);
        EXPECT_NEAR(wrapped.position_for_index(0).x, c.x, 0.01);
        // The second "abc" starts at byte 4, after the newline at 3. The small offsets put the
        // point just inside the left and top edges of its row, so hit testing has to take the
        // alignment shift into account.
        EXPECT_EQ(wrapped.index_for_position({c.x + 0.1f, kLineHeight + 1}), 4u);
    }
}

TEST(WrappedText, PositionsAndHitTestsFollowTheRows) {
    TextSystem ts;
    const std::string text = "aaa bbb ccc";
    WrappedText wrapped = wrap(ts, text, shape(ts, "aaa bbb").width() + 1);
    ASSERT_EQ(wrapped.rows().size(), 2u);
    // The index at the soft wrap begins the second row.
    EXPECT_EQ(wrapped.position_for_index(8), (Point{0, kLineHeight}));
    // Index 7, the space at the soft wrap, is left out here; the checks further down cover it. The
    // point is nudged right and down so that it falls inside the row rather than on its edge.
    for (std::size_t i : {0u, 2u, 4u, 9u, 10u}) {
        Point p = wrapped.position_for_index(i);
        EXPECT_EQ(wrapped.index_for_position({p.x + 0.1f, p.y + 1}), i) << i;
        EXPECT_EQ(wrapped.closest_index_for_position({p.x + 0.1f, p.y + 1}), i) << i;
    }
    // Outside the rows: no index, but the closest one.
    EXPECT_EQ(wrapped.index_for_position({1, 3 * kLineHeight}), std::nullopt);
    EXPECT_EQ(wrapped.index_for_position({1000, 1}), std::nullopt);
    // Right of a wrapped row the caret stays on that row, before the space the row broke at.
    EXPECT_EQ(wrapped.closest_index_for_position({1000, 1}), 7u);
    // A point below the last row goes to the end of the text, and one above and left of the first
    // row to index 0.
    EXPECT_EQ(wrapped.closest_index_for_position({1000, 100 * kLineHeight}), text.size());
    EXPECT_EQ(wrapped.closest_index_for_position({-5, -5}), 0u);
}

TEST(WrappedText, BoundsForARangeAcrossTwoRowsAreTwoRects) {
    TextSystem ts;
    const std::string text = "aaa bbb ccc";
    WrappedText wrapped = wrap(ts, text, shape(ts, "aaa bbb").width() + 1);
    ASSERT_EQ(wrapped.rows().size(), 2u);
    // Bytes 4 to 7 are "bbb " on the first row, and 8 and 9 are "cc" on the second.
    std::vector<Bounds> rects = wrapped.bounds_for_range(4, 10);
    ASSERT_EQ(rects.size(), 2u);
    const ShapedLine& first = wrapped.rows()[0].line;
    EXPECT_FLOAT_EQ(rects[0].origin.x, first.x_for_index(4));
    EXPECT_EQ(rects[0].origin.y, 0);
    // The selection runs on over the space at the break, so the rectangle reaches the line's full
    // width, not the narrower row.width.
    EXPECT_FLOAT_EQ(rects[0].right(), first.width());
    EXPECT_EQ(rects[0].size.height, kLineHeight);
    EXPECT_EQ(rects[1].origin, (Point{0, kLineHeight}));
    // Offsets within a row's line start again from zero: 10 less the row start of 8 gives index 2.
    EXPECT_FLOAT_EQ(rects[1].size.width, wrapped.rows()[1].line.x_for_index(2));

    // Within one row: one rect as wide as the range.
    std::vector<Bounds> one = wrapped.bounds_for_range(1, 2);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_FLOAT_EQ(one[0].size.width, first.x_for_index(2) - first.x_for_index(1));
    // An empty range selects nothing and gives no rectangle, not one of zero width.
    EXPECT_TRUE(wrapped.bounds_for_range(3, 3).empty());
}

TEST(WrappedText, MixedLatinAndChinesePositionsAreMonotonic) {
    TextSystem ts;
    const std::string text =
        "ab\xE4\xB8\xAD\xE6\x96\x87"
        "cd \xE4\xB8\xAD\xE6\x96\x87 ef";
    WrappedText wrapped = wrap(ts, text, std::nullopt);
    float previous = -1;
    for (std::size_t i : code_point_boundaries(text)) {
        float x = wrapped.position_for_index(i).x;
        EXPECT_GT(x, previous) << i;
        previous = x;
        std::optional<std::size_t> back = wrapped.index_for_position({x + 0.1f, 1});
        // At the end of the text x + 0.1 lies past the line, where a hit test has no index to give
        // back.
        if (i < text.size()) {
            ASSERT_TRUE(back.has_value());
            EXPECT_EQ(*back, i);
            EXPECT_TRUE(is_boundary(text, *back));
        }
    }
}

TEST(TextSystem, CacheKeepsLinesUsedInTheLastFrame) {
    TextSystem ts;
    ShapedLine a = shape(ts, "first");
    ShapedLine b = shape(ts, "second");
    // data() gives the shaped data behind a line, so equal addresses mean that the cache was used
    // and the text was not shaped again.
    EXPECT_EQ(&shape(ts, "first").data(), &a.data());  // same frame: served from the cache
    EXPECT_EQ(ts.cached_line_count(), 2u);

    // Both lines were used in the frame that ends here, so both survive it. In the next frame only
    // "first" is asked for, and the finish_frame after that drops "second".
    ts.finish_frame();
    EXPECT_EQ(&shape(ts, "first").data(), &a.data());  // used in the last frame: kept
    ts.finish_frame();
    EXPECT_EQ(ts.cached_line_count(), 1u);  // "second" went unused for a frame
    EXPECT_EQ(&shape(ts, "first").data(), &a.data());

    // Different runs are a different line.
    TextRun red = dejavu_run(5, rgb(0xFF0000));
    // Text, font and size are the same and only the colour differs, so the colour must be part of
    // what tells cached lines apart.
    EXPECT_NE(&ts.shape_line("first", kSize, std::span(&red, 1)).data(), &a.data());

    // Wrapped texts are cached the same way.
    WrappedText w1 = wrap(ts, "aaa bbb", 30);
    WrappedText w2 = wrap(ts, "aaa bbb", 30);
    // Comparing the data of a row's line shows the sharing, since the two WrappedText objects are
    // themselves distinct.
    EXPECT_EQ(&w1.rows()[0].line.data(), &w2.rows()[0].line.data());
}

class PaintShapedLine : public ::testing::Test {
protected:
    QImage image{120, 40, QImage::Format_ARGB32_Premultiplied};
    TextSystem ts;

    // Filling with white first lets one test paint several times without leftovers. The line box
    // starts at (4, 5) and is 30 px high, so it covers the pixel rows 5 to 34; the tests below
    // rely on these numbers.
    void paint(const ShapedLine& line, float opacity = 1) {
        image.fill(Qt::white);
        QPainter painter(&image);
        detail::paint_shaped_line(painter, line, Point{4, 5}, 30, opacity);
    }

    // Counts more than black glyphs: qGray weighs red, green and blue 11:16:5 out of 32, so pure
    // blue gives 39 and pure red 87, both under 100. QRect's right and bottom are the last pixels
    // inside it, hence the inclusive loops.
    int dark_pixels(const QRect& area) const {
        int count = 0;
        for (int y = area.top(); y <= area.bottom(); ++y) {
            for (int x = area.left(); x <= area.right(); ++x) {
                if (qGray(image.pixel(x, y)) < 100)
                    ++count;
            }
        }
        return count;
    }
};

TEST_F(PaintShapedLine, DrawsGlyphsInTheLineBoxAndBackgroundsBehindThem) {
    TextRun run = dejavu_run(3);
    run.background = rgb(0x0000FF);
    run.underline = UnderlineStyle{rgb(0xFF0000), 2, false};
    ShapedLine line = ts.shape_line("HHH", 20, std::span(&run, 1));
    paint(line);
    // The last pixel column of the line box: it starts at x 4 and is as wide as the line.
    const int right = 4 + static_cast<int>(line.width()) - 1;
    EXPECT_GT(dark_pixels(QRect(QPoint(4, 5), QPoint(right, 34))), 20);
    // Three pixels of margin allow for soft edges; beyond them nothing may be drawn, up to the
    // last column, 119, and the last row, 39.
    EXPECT_EQ(dark_pixels(QRect(QPoint(right + 3, 0), QPoint(119, 39))), 0);
    // The background fills the line box: its top row is blue.
    EXPECT_EQ(image.pixel(5, 5), qRgb(0, 0, 255));
    EXPECT_EQ(image.pixel(5, 4), qRgb(255, 255, 255));
    // The underline sits just below the baseline.
    int baseline = 5 + static_cast<int>(std::round(line.baseline_offset(30)));
    // The exact row depends on the font's underline position, so any red pixel in the five rows
    // from the baseline down will do. Column 6 lies inside the line, which starts at 4.
    bool red_below = false;
    for (int y = baseline; y < baseline + 5; ++y)
        red_below |= image.pixel(6, y) == qRgb(255, 0, 0);
    EXPECT_TRUE(red_below);

    // At opacity 0 the background and the underline must vanish along with the glyphs, since blue
    // and red pixels count as dark too.
    paint(line, 0);
    EXPECT_EQ(dark_pixels(image.rect()), 0);
}

// What a line shows and answers: its carets at every code-point boundary, the caret nearest to
// x every half pixel across it, and its picture.
struct LineAnswers {
    std::vector<float> carets;
    std::vector<std::size_t> hits;
    QImage picture;
    // Compares the carets exactly, with no tolerance, and the pictures by content, so a line laid
    // out a second time has to match to the last pixel.
    bool operator==(const LineAnswers&) const = default;
};

LineAnswers line_answers(const ShapedLine& line) {
    LineAnswers out;
    for (std::size_t at : code_point_boundaries(line.text()))
        out.carets.push_back(line.x_for_index(at));
    // Starts before the line and ends after it, so the clamping at both ends is part of the
    // answers.
    for (float x = -2; x < line.width() + 2; x += 0.5f)
        out.hits.push_back(line.closest_index_for_x(x));
    out.picture = QImage(320, 40, QImage::Format_ARGB32_Premultiplied);
    out.picture.fill(Qt::white);
    QPainter painter(&out.picture);
    // The origin, line height and opacity are fixed so that pictures of separate lines can be
    // compared directly.
    detail::paint_shaped_line(painter, line, Point{4, 5}, 30, 1);
    return out;
}

// Shapes so many other lines that the layouts of every line shaped before them are let go.
void shape_many_other_lines(TextSystem& ts) {
    // The number makes each text different; a repeated one could be served from the cache and
    // would push nothing out.
    for (int i = 0; i < 5000; ++i)
        shape(ts, "other line " + std::to_string(i));
}

TEST(TextSystem, ALineWhoseLayoutWasLetGoMeasuresAndPaintsAsBefore) {
    const std::string text = "Mixed 混合 text\u0301 😀👍🏽 ﬁn";
    // Lengths are in bytes: "Mixed " is 6, the two Chinese characters and a space are 7, and
    // "text" with its two-byte accent and a space is 7. That makes 20, and the last run takes the
    // rest. Run edges must fall between code points, so a change to the text needs new lengths.
    std::vector<TextRun> runs{dejavu_run(6), dejavu_run(7, rgb(0xFF0000)), dejavu_run(7),
                              dejavu_run(text.size() - 20, rgb(0x008000))};
    runs[2].background = rgb(0x0000FF);
    runs[2].underline = UnderlineStyle{rgb(0xFF0000), 2, true};
    runs[3].font.weight = FontWeight::Bold;

    // A separate text system provides the expected answers while the line's layout is still fresh.
    TextSystem reference;
    const LineAnswers expected = line_answers(reference.shape_line(text, 20, runs));

    TextSystem ts;
    ShapedLine line = ts.shape_line(text, 20, runs);
    const float width = line.width();
    EXPECT_EQ(line_answers(line), expected);
    shape_many_other_lines(ts);
    // Makes sure that the layout is really gone; without this the comparison below could pass
    // without anything being laid out again.
    ASSERT_EQ(line.data().layout, nullptr);
    EXPECT_EQ(line.width(), width);
    // Asking for carets, hits and a picture brings the layout back, which the check after the next
    // loop relies on.
    EXPECT_EQ(line_answers(line), expected);
    // Made again, the layout counts as new: the next lines shaped let older ones go first.
    for (int i = 0; i < 100; ++i)
        shape(ts, "newer line " + std::to_string(i));
    EXPECT_NE(line.data().layout, nullptr);

    // A line that outlives the text system that shaped it still measures and paints.
    std::optional<TextSystem> gone(std::in_place);
    ShapedLine orphan = gone->shape_line(text, 20, runs);
    shape_many_other_lines(*gone);
    gone.reset();
    EXPECT_EQ(line_answers(orphan), expected);
}

TEST(TextSystem, RowsOfWrappedTextKeepTheirLayout) {
    TextSystem ts;
    WrappedText wrapped = wrap(ts, "aaa bbb ccc ddd", 30);
    // With more than one row, the loop below also covers rows other than the first.
    ASSERT_GT(wrapped.rows().size(), 1u);
    shape_many_other_lines(ts);
    // The same number of other lines makes a plain ShapedLine lose its layout in the test above;
    // the rows of a wrapped text must keep theirs.
    for (const WrappedRow& row : wrapped.rows())
        EXPECT_NE(row.line.data().layout, nullptr);
}

// Mixed scripts, combining marks, emoji with modifiers, tabs, newlines and invalid bytes under
// random widths, clamps and overflow modes: rows and carets must stay on code point boundaries,
// rows must cover the text in order, and carets must move rightwards within a row.
TEST(WrappedTextProperties, RowsAndCaretsStayOnCodePointBoundariesForMixedText) {
    TextSystem ts;
    // The pieces join up at random, so an accent can follow any letter and the invalid byte can
    // land between whole characters. The thumbs-up piece is two code points, eight bytes that
    // belong together.
    const std::vector<std::string> pieces = {"a",
                                             "bc ",
                                             " ",
                                             "\xC3\xA9",
                                             "e\xCC\x81",
                                             "\xE4\xB8\xAD",
                                             "\xF0\x9F\x98\x80",
                                             "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD",
                                             "\n",
                                             "word ",
                                             "\t",
                                             "\xFF"};
    // The fixed seed makes repeated runs of one build go through the same cases, so the case
    // number in the trace is enough to find a failure again.
    std::mt19937 rng(7);
    for (int iter = 0; iter < 400; ++iter) {
        std::string text;
        // From 0 to 29 pieces, so empty texts come up as well.
        const int n = static_cast<int>(rng() % 30);
        for (int i = 0; i < n; ++i)
            text += pieces[rng() % pieces.size()];
        TextWrapOptions options;
        if (rng() % 3 == 0)
            options.line_clamp = 1 + rng() % 3;
        if (rng() % 2 == 0)
            options.overflow = TextOverflow::Ellipsis;
        if (rng() % 4 == 0)
            options.white_space = WhiteSpace::Nowrap;
        std::optional<float> width;
        // One case in five has no width. The others range from 5 to 124 px, and the low end is too
        // narrow for even one Chinese character.
        if (rng() % 5 != 0)
            width = static_cast<float>(5 + rng() % 120);
        // A width of -1 in the trace stands for no width at all.
        SCOPED_TRACE(::testing::Message() << "case " << iter << " width " << (width ? *width : -1.f)
                                          << " text '" << text << "'");

        const WrappedText wrapped = wrap(ts, text, width, options);
        const std::vector<std::size_t> boundaries = code_point_boundaries(text);
        const auto on_boundary = [&](std::size_t i) {
            return std::find(boundaries.begin(), boundaries.end(), i) != boundaries.end();
        };
        std::size_t previous_end = 0;
        for (const WrappedRow& row : wrapped.rows()) {
            ASSERT_TRUE(on_boundary(row.start));
            ASSERT_TRUE(on_boundary(row.start + row.len));
            // Rows may leave a gap, since a newline belongs to neither of its neighbours, but they
            // must not overlap or run backwards.
            ASSERT_GE(row.start, previous_end);
            previous_end = row.start + row.len;
            // Only the first row.len bytes are compared, because a truncated row's line goes on
            // with an ellipsis.
            ASSERT_EQ(row.line.text().substr(0, row.len), text.substr(row.start, row.len));
            float previous_x = -1;
            for (std::size_t i = row.start; i <= row.start + row.len; ++i) {
                if (!on_boundary(i))
                    continue;
                const Point caret = wrapped.position_for_index(i);
                // The index at a row's end can also be the start of the next row after a soft
                // wrap, and its caret then sits there. So the y is demanded only for indices
                // before the end.
                if (i < row.start + row.len) {
                    ASSERT_EQ(caret.y, row.origin.y) << "index " << i;
                }
                if (caret.y == row.origin.y) {
                    // Equal x is allowed, as a combining mark shares the caret of its letter.
                    ASSERT_GE(caret.x, previous_x - 0.01f) << "index " << i;
                    previous_x = caret.x;
                }
                ASSERT_TRUE(
                    on_boundary(wrapped.closest_index_for_position({caret.x, caret.y + 1})));
            }
            // An empty row would ask for an empty range, which has no rectangles.
            if (row.len > 0) {
                ASSERT_FALSE(wrapped.bounds_for_range(row.start, row.start + row.len).empty());
            }
        }
        for (int k = 0; k < 20; ++k) {
            // The points run from -20 to 179 across and from -10 to 109 down, so some fall outside
            // the text on each side.
            const Point p{static_cast<float>(rng() % 200) - 20,
                          static_cast<float>(rng() % 120) - 10};
            const std::size_t closest = wrapped.closest_index_for_position(p);
            ASSERT_TRUE(on_boundary(closest));
            // Having no index is a valid answer for a point off the rows; only an index that is
            // given must be on a boundary.
            if (auto index = wrapped.index_for_position(p)) {
                ASSERT_TRUE(on_boundary(*index));
            }
        }
        // Out-of-range indices and reversed ranges are answered, not crashed on.
        for (std::size_t i = 0; i <= text.size() + 2; ++i)
            wrapped.position_for_index(i);
        // Both ends are drawn from 0 to two past the size, so ranges come out reversed, empty or
        // beyond the text. The results are dropped: returning at all is the check.
        for (int k = 0; k < 10; ++k)
            wrapped.bounds_for_range(rng() % (text.size() + 3), rng() % (text.size() + 3));
    }
}

}  // namespace
}  // namespace qm::uikit
