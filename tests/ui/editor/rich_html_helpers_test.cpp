// Inline formats over canvas ranges, the run pieces and blocks of a range, and line-break
// normalisation.
#include "ui/editor/model/rich_html_helpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "tests/ui/html_document/html_random_source_test_support.h"
#include "ui/html_document/html_canvas_text.h"
#include "ui/html_document/html_scanner.h"

namespace qm {
namespace {

// Leaving `text` out gives an absent value, which is not the same as an empty string. Flags such
// as Bold are built that way, and so is the one Color case below that must match nothing because
// it names no value.
InlineFormat rich_helpers_format(InlineFormatKind kind, std::optional<std::string> text = {}) {
    return {kind, std::move(text)};
}

TEST(RichHtmlHelpersMatches, FlagsValuesAndLinks) {
    // Bold, code, colour and link are set and everything else stays at its default. The table can
    // therefore ask for a flag that is set, a flag that is not, a value that differs and a value
    // the style does not have at all.
    HtmlInlineStyle style;
    style.bold = true;
    style.code = true;
    // The capital matters: the case asking for "RED" must match "Red", so colours compare without
    // regard to case. The link below differs from its case only in X against x and must not match.
    style.color = "Red";
    style.href = "https://a.example/X";
    struct Case {
        InlineFormat format;
        bool matches;
    };
    const Case cases[] = {
        {rich_helpers_format(InlineFormatKind::Bold), true},
        {rich_helpers_format(InlineFormatKind::Italic), false},
        {rich_helpers_format(InlineFormatKind::Underline), false},
        {rich_helpers_format(InlineFormatKind::Strike), false},
        {rich_helpers_format(InlineFormatKind::Subscript), false},
        {rich_helpers_format(InlineFormatKind::Superscript), false},
        {rich_helpers_format(InlineFormatKind::Code), true},
        {rich_helpers_format(InlineFormatKind::Color, "RED"), true},
        {rich_helpers_format(InlineFormatKind::Color, "re d"), false},  // no white-space folding
        {rich_helpers_format(InlineFormatKind::Color), false},
        {rich_helpers_format(InlineFormatKind::Background, "red"), false},  // absent value
        {rich_helpers_format(InlineFormatKind::Link, "https://a.example/X"), true},
        {rich_helpers_format(InlineFormatKind::Link, "https://a.example/x"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.format.kind));
        // An absent text is traced as an empty string, so the trace alone does not tell the two
        // apart.
        SCOPED_TRACE(c.format.text.value_or(""));
        EXPECT_EQ(inline_format_matches(style, c.format), c.matches);
    }
}

// Ranges are half-open canvas offsets and the line feed ending a block takes up one offset, which
// is why no piece covers offset 4 or 7. A piece is the part of one run that lies inside the range,
// so a range across several runs gives several pieces.
TEST(RichHtmlHelpersPieces, IntersectionsWithRunsInCanvasOrder) {
    // Canvas: "ab" "cd" LF "ef" LF  -> runs [0,2) [2,4) and [5,7).
    const HtmlEditDocument document = make_html_document("<p>ab<b>cd</b></p><p>ef</p>");
    // The offsets in the table only mean something for this exact text, so a different flattening
    // stops the test here rather than failing every case.
    ASSERT_EQ(flatten_html_model_to_canvas_text(document).text, "abcd\nef\n");
    struct Case {
        std::uint64_t start, end;
        std::vector<HtmlCanvasRange> pieces;
    };
    // With 1-6, the start cuts "ab" down to [1,2), "cd" is taken whole and the end cuts "ef" down
    // to [5,6). Range 4-5 holds just a line feed and 3-3 is empty, though it lies inside a run, so
    // neither gives a piece. An end of 100 on a text of 8 is cut to the run's own end, giving
    // [6,7).
    const Case cases[] = {
        {0, 8, {{0, 2}, {2, 4}, {5, 7}}},
        {1, 6, {{1, 2}, {2, 4}, {5, 6}}},
        {4, 5, {}},
        {3, 3, {}},
        {6, 100, {{6, 7}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << "-" << c.end);
        EXPECT_EQ(text_run_pieces_in_range(document, c.start, c.end), c.pieces);
    }
}

// The three blocks own the offsets [0,3), [3,6) and [6,9), each with its line feed. An empty range
// is a caret and finds the block that owns its offset; a range that is not empty finds the blocks
// it overlaps.
TEST(RichHtmlHelpersBlocks, BlocksTouchedByARangeOrHoldingACaret) {
    const HtmlEditDocument document = make_html_document("<p>ab</p><h2>cd</h2><p>ef</p>");
    const HtmlCanvasText canvas = flatten_html_model_to_canvas_text(document);
    ASSERT_EQ(canvas.text, "ab\ncd\nef\n");
    // Collected in canvas order, so the numbers in the table's `blocks` index this vector: 0 is
    // the first paragraph, 1 the heading and 2 the last paragraph.
    std::vector<HtmlBlockRef> ends;
    for (const HtmlCanvasPiece& piece : canvas.pieces) {
        if (auto* end = piece.as_block_end())
            ends.push_back(end->block);
    }
    // Guards the lookups `ends[index]` below, which use indices up to 2 without a check of their
    // own.
    ASSERT_EQ(ends.size(), 3u);
    struct Case {
        std::uint64_t start, end;
        std::vector<std::size_t> blocks;
    };
    // The end is exclusive: 2-3 covers the first line feed and stops before the heading, so it
    // gives block 0 alone, whereas 1-4 takes in the "c" at offset 3 and gives blocks 0 and 1.
    // Range 5-7 holds the heading's line feed and the "e", hence blocks 1 and 2.
    const Case cases[] = {
        {0, 0, {0}},    {2, 2, {0}},  // the line feed belongs to its block
        {3, 3, {1}},    {9, 9, {}},   // past the last line feed: no block
        {1, 4, {0, 1}}, {2, 3, {0}}, {0, 9, {0, 1, 2}}, {5, 7, {1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << "-" << c.end);
        std::vector<HtmlBlockRef> expected;
        for (std::size_t index : c.blocks)
            expected.push_back(ends[index]);
        EXPECT_EQ(block_refs_at_range(document, c.start, c.end), expected);
        // The variant with positions must return as many blocks as the plain one. Each position is
        // then checked by going back through the caret query instead of against a fixed number, so
        // a position may be anywhere in its block.
        const auto positioned = block_refs_in_range(document, c.start, c.end);
        ASSERT_EQ(positioned.size(), expected.size());
        for (const HtmlBlockAt& block : positioned) {
            // The position lies in the block: the caret query there finds it again.
            EXPECT_EQ(block_refs_at_range(document, block.position, block.position),
                      std::vector<HtmlBlockRef>{block.reference});
        }
    }
}

// The range 0-6 spans the whole canvas "ab\ncd\n", line feeds included. The two sources with one
// bold run show that the call sets a state and does not flip each run: switching on must leave the
// bold "ab" bold, and switching off must leave the plain "cd" plain.
TEST(RichHtmlHelpersInline, SwitchesAFormatOnAndOffAcrossRuns) {
    struct Case {
        const char* source;
        std::uint64_t start, end;
        InlineFormat format;
        bool on;
        bool bold_after[2];  // run pieces of the canvas "ab" / "cd" afterwards
    };
    const Case cases[] = {
        {"<p>ab</p><p>cd</p>",
         0,
         6,
         rich_helpers_format(InlineFormatKind::Bold),
         true,
         {true, true}},
        {"<p><b>ab</b></p><p>cd</p>",
         0,
         6,
         rich_helpers_format(InlineFormatKind::Bold),
         true,
         {true, true}},
        {"<p><b>ab</b></p><p><b>cd</b></p>",
         0,
         6,
         rich_helpers_format(InlineFormatKind::Bold),
         false,
         {false, false}},
        {"<p><b>ab</b></p><p>cd</p>",
         0,
         6,
         rich_helpers_format(InlineFormatKind::Bold),
         false,
         {false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        HtmlEditDocument document = make_html_document(c.source);
        // Kept as a separate copy from before the edit, since formatting may change the markup but
        // must not change a single byte of the canvas text.
        const std::string before = flatten_html_model_to_canvas_text(document).text;
        ASSERT_TRUE(apply_inline_format_to_range(document, c.start, c.end, c.format, c.on));
        // Flattened again after the edit, because the run indices read from the pieces below must
        // belong to the document as it now is.
        const HtmlCanvasText after = flatten_html_model_to_canvas_text(document);
        EXPECT_EQ(after.text, before);
        std::vector<bool> bold;
        for (const HtmlCanvasPiece& piece : after.pieces) {
            if (auto* run = piece.as_run())
                bold.push_back(document.runs[run->run].style.bold);
        }
        // A run split or lost by the edit shows up here, before the two fixed indices below are
        // read.
        ASSERT_EQ(bold.size(), 2u) << document.source;
        EXPECT_EQ(bold[0], c.bold_after[0]) << document.source;
        EXPECT_EQ(bold[1], c.bold_after[1]) << document.source;
    }
}

// The request names "blue" while the run carries "#FF0000", and the colour must go all the same:
// for switching off, the kind decides and the requested value does not. The range also covers
// "cd", which has no colour and must not gain one.
TEST(RichHtmlHelpersInline, RemovesAColourWithTheRunsOwnValue) {
    HtmlEditDocument document =
        make_html_document("<p><span style=\"color: #FF0000\">ab</span>cd</p>");
    ASSERT_TRUE(apply_inline_format_to_range(
        document, 0, 4, rich_helpers_format(InlineFormatKind::Color, "blue"), false));
    for (const HtmlTextRun& run : document.runs) {
        EXPECT_FALSE(run.style.color.has_value()) << document.source;
    }
    EXPECT_EQ(flatten_html_model_to_canvas_text(document).text, "abcd\n");
}

// Looks at two ways a call can end without an edit: a refused value, which returns an error, and a
// range with no run in it, which returns success. The source must stay byte for byte the same in
// both.
TEST(RichHtmlHelpersInline, ARefusedFormatLeavesTheDocumentAsItWas) {
    const std::string source = "<p>ab</p><p>cd</p>";
    HtmlEditDocument document = make_html_document(source);
    const auto result = apply_inline_format_to_range(
        document, 0, 6, rich_helpers_format(InlineFormatKind::Color, "url(javascript:x)"), true);
    // Must stop the test when it fails, as `error()` may only be read from a result that holds no
    // value.
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), HtmlEditError::UnsafeColor);
    EXPECT_EQ(document.source, source);
    // Nothing to format: a range over line feeds only succeeds without a change.
    ASSERT_TRUE(apply_inline_format_to_range(document, 2, 3,
                                             rich_helpers_format(InlineFormatKind::Bold), true));
    EXPECT_EQ(document.source, source);
}

// What one run's toggle is when a range is switched on or off: switching on toggles a run that
// lacks the format; switching a valued format off toggles the run's own value; any other format
// off toggles a run that carries it. Nothing when the run is already as asked.
std::optional<InlineFormat> rich_helpers_toggle_for(const HtmlInlineStyle& style,
                                                    const InlineFormat& format, bool on) {
    // A toggle on a run that already matches would take the format away, so such a run yields
    // nothing. A red run asked for blue does not match and yields blue; the new colour is then
    // applied over the old.
    if (on)
        return inline_format_matches(style, format) ? std::nullopt : std::optional(format);
    // The text in `format` is ignored from here on for valued kinds. For a run coloured red and a
    // request to remove blue, the toggle is built with red, since a toggle only removes a value
    // that the run matches.
    if (format.kind == InlineFormatKind::Color)
        return style.color ? std::optional(InlineFormat{format.kind, style.color}) : std::nullopt;
    if (format.kind == InlineFormatKind::Background) {
        return style.background ? std::optional(InlineFormat{format.kind, style.background})
                                : std::nullopt;
    }
    if (format.kind == InlineFormatKind::Link)
        return style.href ? std::optional(InlineFormat{format.kind, style.href}) : std::nullopt;
    // Only the kinds without a value get this far, so the requested format is itself the right
    // toggle for a run that carries it.
    return inline_format_matches(style, format) ? std::optional(format) : std::nullopt;
}

// The walk written out step by step: the document flattened again before every piece, the
// piece found again by its range, the canvas compared after every piece. The editor's walk
// flattens once; both must give the same document or the same refusal.
HtmlEditResult<void> rich_helpers_stepwise_format(HtmlEditDocument& document, std::uint64_t start,
                                                  std::uint64_t end, const InlineFormat& format,
                                                  bool on) {
    // All edits go to a clone that replaces the caller's document in the last step. An error on
    // any piece, even after others were toggled, therefore leaves the caller's document untouched.
    HtmlEditDocument copy = clone_html_document(document);
    const std::string before = flatten_html_model_to_canvas_text(copy).text;
    // Taken once, before the first edit. The offsets stay usable through the whole loop because
    // each round checks that the canvas text has not changed; run indices give no such assurance
    // and are looked up anew each time.
    const std::vector<HtmlCanvasRange> ranges = text_run_pieces_in_range(copy, start, end);
    for (auto it = ranges.rbegin(); it != ranges.rend(); ++it) {
        const HtmlCanvasText canvas = flatten_html_model_to_canvas_text(copy);
        const HtmlCanvasPiece* piece = nullptr;
        for (const HtmlCanvasPiece& candidate : canvas.pieces) {
            // Asks for a run that contains the range, not one equal to it, because the selection
            // may begin or end inside a run. For a run at [0,5) and a selection of 2-4, the range
            // [2,4) finds that run.
            if (candidate.as_run() != nullptr && candidate.canvas_start <= it->start &&
                it->end <= candidate.canvas_end) {
                piece = &candidate;
                break;
            }
        }
        // No single run holds the range any longer, so there is no run index to pass to the
        // toggle.
        if (piece == nullptr)
            return std::unexpected(HtmlEditError::RunGone);
        const std::uint64_t run = piece->as_run()->run;
        const HtmlInlineStyle style = copy.runs[run].style;
        const std::optional<InlineFormat> toggle = rich_helpers_toggle_for(style, format, on);
        if (toggle) {
            // The toggle counts from the start of the run, not of the canvas: for a run at [5,10)
            // and a range [7,9) it receives 2 and 4.
            auto toggled = toggle_run_inline_format(copy, run, it->start - piece->canvas_start,
                                                    it->end - piece->canvas_start, *toggle);
            if (!toggled)
                return std::unexpected(toggled.error());
        }
        // Checked after each piece, so a toggle that disturbs the text is refused at once and
        // later pieces never work with offsets that have shifted.
        if (flatten_html_model_to_canvas_text(copy).text != before) {
            return std::unexpected(HtmlEditError::UnsafeBlockStructure);
        }
    }
    document = std::move(copy);
    return {};
}

// Compares the editor's walk with the simple one above on random input. Since the expected result
// is computed and not written down, the sources can be as irregular as the fragments allow.
TEST(RichHtmlHelpersInline, OneFlatteningGivesWhatTheStepwiseWalkGives) {
    // Opening and closing tags are separate entries drawn on their own, so sources contain
    // unclosed, stray and crossed tags as well as tidy ones.
    const char* const pieces[] = {"<p>",
                                  "</p>",
                                  "<b>",
                                  "</b>",
                                  "<i>",
                                  "</i>",
                                  "text ",
                                  "x&amp;y",
                                  "<br>",
                                  "<li>",
                                  "</li>",
                                  "<ul>",
                                  "</ul>",
                                  "<h2>",
                                  "</h2>",
                                  "<u>",
                                  "</u>",
                                  "<img src=\"a.png\">",
                                  "<span style=\"color: red\">",
                                  "</span>",
                                  "<a href=\"https://e.example/\">",
                                  "</a>",
                                  "<sub>",
                                  "</sub>",
                                  "<code>",
                                  "</code>",
                                  "<table><tr><td>",
                                  "</td><td>",
                                  "</td></tr></table>",
                                  "\xE4\xB8\xAD",
                                  " "};
    // The last entry is a Color whose text is no plain colour value, there so that refusals can be
    // compared as well as edits.
    const InlineFormat formats[] = {{InlineFormatKind::Bold, {}},
                                    {InlineFormatKind::Italic, {}},
                                    {InlineFormatKind::Underline, {}},
                                    {InlineFormatKind::Strike, {}},
                                    {InlineFormatKind::Color, "#00f"},
                                    {InlineFormatKind::Background, "yellow"},
                                    {InlineFormatKind::Subscript, {}},
                                    {InlineFormatKind::Superscript, {}},
                                    {InlineFormatKind::Link, "https://b.example/"},
                                    {InlineFormatKind::Code, {}},
                                    {InlineFormatKind::Color, "expression(x)"}};
    // Each round seeds its own generator, so a round does not depend on those before it. The draws
    // below follow a fixed order; adding or moving one changes the input of the seeds.
    for (std::uint32_t seed = 1; seed <= 150; ++seed) {
        std::mt19937 rng(seed);
        const std::string source = html_test::random_source(rng, pieces, 3, 25);
        const HtmlEditDocument original = make_html_document(source);
        const std::uint64_t length = flatten_html_model_to_canvas_text(original).text.size();
        // The modulus is `length + 1` so that the offset just past the last byte can be drawn and
        // an empty canvas does not divide by zero. Lengths are in bytes, so an offset may fall
        // inside a multi-byte character, where both walks must still agree.
        std::uint64_t start = rng() % (length + 1);
        std::uint64_t end = rng() % (length + 1);
        if (end < start)
            std::swap(start, end);
        const InlineFormat& format = formats[rng() % std::size(formats)];
        // Switching on is drawn about twice as often as switching off.
        const bool on = rng() % 3 != 0;
        SCOPED_TRACE(testing::Message()
                     << "seed " << seed << " source " << source << " range " << start << "-" << end
                     << " format " << static_cast<int>(format.kind) << " on " << on);
        HtmlEditDocument fast = clone_html_document(original);
        HtmlEditDocument slow = clone_html_document(original);
        const auto fast_result = apply_inline_format_to_range(fast, start, end, format, on);
        const auto slow_result = rich_helpers_stepwise_format(slow, start, end, format, on);
        // Once both results are known to agree on success, the branch below can read `error()`
        // from both after testing only one.
        ASSERT_EQ(fast_result.has_value(), slow_result.has_value());
        if (!fast_result) {
            EXPECT_EQ(fast_result.error(), slow_result.error());
        }
        // Also runs after a refusal. The stepwise walk leaves its document alone in that case, so
        // the editor's walk must have left the source as it was too.
        EXPECT_EQ(fast.source, slow.source);
    }
}

// The block queries accept either a document or a flattening made beforehand. Both forms must name
// the same blocks at the same positions, so that a caller with many queries can flatten once and
// pass the result on.
TEST(RichHtmlHelpersBlocks, AGivenFlatteningFindsTheBlocksTheDocumentGives) {
    const char* const pieces[] = {"<p>",
                                  "</p>",
                                  "<li>",
                                  "</li>",
                                  "<ul>",
                                  "</ul>",
                                  "ab",
                                  "<b>cd</b>",
                                  "<br>",
                                  "<h2>",
                                  "</h2>",
                                  " ",
                                  "<pre>x</pre>",
                                  "<blockquote>",
                                  "</blockquote>",
                                  "<img src=\"a.png\">",
                                  "\xE4\xB8\xAD"};
    for (std::uint32_t seed = 1; seed <= 150; ++seed) {
        std::mt19937 rng(seed);
        const std::string source = html_test::random_source(rng, pieces, 2, 20);
        const HtmlEditDocument document = make_html_document(source);
        const HtmlCanvasText flat = flatten_html_model_to_canvas_text(document);
        const std::uint64_t length = flat.text.size();
        SCOPED_TRACE(testing::Message() << "seed " << seed << " source " << source);
        // Tries every ordered pair of offsets, carets included, up to one past the end of the
        // text. A canvas of 3 bytes gives starts 0 to 4 and 15 pairs; the work grows with the
        // square of the length, which is why longer sources would be costly here.
        for (std::uint64_t start = 0; start <= length + 1; ++start) {
            for (std::uint64_t end = start; end <= length + 1; ++end) {
                EXPECT_EQ(block_refs_at_range(flat, start, end),
                          block_refs_at_range(document, start, end))
                    << start << "-" << end;
                const auto fast = block_refs_in_range(flat, start, end);
                const auto plain = block_refs_in_range(document, start, end);
                // The loop below indexes both vectors with one counter, so differing sizes must
                // end the test first.
                ASSERT_EQ(fast.size(), plain.size()) << start << "-" << end;
                for (std::size_t i = 0; i < fast.size(); ++i) {
                    EXPECT_EQ(fast[i].reference, plain[i].reference);
                    EXPECT_EQ(fast[i].position, plain[i].position);
                }
            }
        }
    }
}

// The walk a piece at a time: flatten, toggle the piece's run with its own splice and rescan,
// from the last piece to the first, and compare the canvas text at the end.
HtmlEditResult<void> rich_helpers_piecewise_format(HtmlEditDocument& document, std::uint64_t start,
                                                   std::uint64_t end, const InlineFormat& format,
                                                   bool on) {
    HtmlEditDocument copy = clone_html_document(document);
    // The only flattening used to find runs, so its run indices date from before the edits. That
    // makes the backward order necessary: if toggling part of run 3 splits it, the runs after it
    // are renumbered while runs 0 to 2, still to be visited, keep their indices.
    const HtmlCanvasText canvas = flatten_html_model_to_canvas_text(copy);
    bool any = false;
    for (auto piece = canvas.pieces.rbegin(); piece != canvas.pieces.rend(); ++piece) {
        const HtmlCanvasRun* run = piece->as_run();
        // Intersects the piece with the selection. For a piece at [2,6) and a selection of 4-9
        // this gives 4 and 6; for a piece at [0,2) it gives 4 and 2, and a start not below the end
        // means no overlap.
        const std::uint64_t from = std::max(start, piece->canvas_start);
        const std::uint64_t to = std::min(end, piece->canvas_end);
        if (run == nullptr || from >= to)
            continue;
        // Set for a run that is touched, even when it turns out to need no toggle. A selection
        // over line feeds alone leaves it false and skips the final comparison.
        any = true;
        // The index comes from the earlier flattening, so it is checked against the current number
        // of runs before use.
        if (run->run >= copy.runs.size())
            return std::unexpected(HtmlEditError::RunGone);
        const HtmlInlineStyle style = copy.runs[run->run].style;
        const std::optional<InlineFormat> toggle = rich_helpers_toggle_for(style, format, on);
        if (!toggle)
            continue;
        auto toggled = toggle_run_inline_format(copy, run->run, from - piece->canvas_start,
                                                to - piece->canvas_start, *toggle);
        if (!toggled)
            return std::unexpected(toggled.error());
    }
    // The text is compared once, after all the pieces. A change is thus reported only if no toggle
    // failed first, and the clone is then dropped.
    if (any && flatten_html_model_to_canvas_text(copy).text != canvas.text)
        return std::unexpected(HtmlEditError::UnsafeBlockStructure);
    document = std::move(copy);
    return {};
}

// Long random documents (many runs, white space, nested blocks, cells, preformatted text), a
// random range and format: the batched walk gives the whole document (source, tables and caret
// hint) and the refusal of the walk a piece at a time, hands back the document it replaced, and
// keeps the result's canvas text as a plain flattening gives it.
TEST(RichHtmlHelpersInline, BatchedSplicesGiveThePiecewiseDocument) {
    // Several entries give the same format through different markup, such as `<b>`, `<strong>` and
    // a span with a font weight, or a colour from a span and from `<font>`. Switching off has to
    // cope with each form, while the spaces and the newline vary how white space ends up in the
    // canvas.
    const char* const parts[] = {"<p>",
                                 "</p>",
                                 "<b>",
                                 "</b>",
                                 "<i>",
                                 "</i>",
                                 "word ",
                                 " ",
                                 "  ",
                                 "a&lt;b",
                                 "<br>",
                                 "<li>",
                                 "</li>",
                                 "<ol>",
                                 "</ol>",
                                 "<blockquote>",
                                 "</blockquote>",
                                 "<pre>",
                                 "</pre>",
                                 "\n",
                                 "<h3>",
                                 "</h3>",
                                 "<strong>",
                                 "</strong>",
                                 "<span style=\"font-weight:700;color:red\">",
                                 "</span>",
                                 "<font color=\"blue\">",
                                 "</font>",
                                 "<a href=\"https://e.example/\">",
                                 "</a>",
                                 "<img src=\"i.png\">",
                                 "<table><tr><td>",
                                 "</td><td>",
                                 "</td></tr></table>",
                                 "<div>",
                                 "</div>",
                                 "\xF0\x9F\x98\x80",
                                 "<s>",
                                 "</s>"};
    const InlineFormat formats[] = {{InlineFormatKind::Bold, {}},
                                    {InlineFormatKind::Italic, {}},
                                    {InlineFormatKind::Strike, {}},
                                    {InlineFormatKind::Color, "#0a0"},
                                    {InlineFormatKind::Background, "yellow"},
                                    {InlineFormatKind::Link, "https://b.example/"},
                                    {InlineFormatKind::Code, {}},
                                    {InlineFormatKind::Link, "javascript:x"}};
    for (std::uint32_t seed = 1; seed <= 200; ++seed) {
        std::mt19937 rng(seed);
        const std::string source = html_test::random_source(rng, parts, 5, 80);
        HtmlEditDocument original = make_html_document(source);
        // A second format over part of it first, so that runs differ in what they carry.
        (void)apply_inline_format_to_range(original, 0, rng() % (source.size() + 1),
                                           formats[rng() % std::size(formats)], true);
        // Measured after the preparatory format above, as the range has to fit the document that
        // both walks will start from.
        const std::uint64_t length = flatten_html_model_to_canvas_text(original).text.size();
        std::uint64_t start = rng() % (length + 1);
        // About one draw in three goes right to the end of the canvas, so the last piece and the
        // final line feed are covered often.
        std::uint64_t end = rng() % 3 == 0 ? length : rng() % (length + 1);
        if (end < start)
            std::swap(start, end);
        const InlineFormat& format = formats[rng() % std::size(formats)];
        const bool on = rng() % 2 == 0;
        // Prints the source after the preparatory format, which is the actual input of both walks
        // and can differ from the generated string.
        SCOPED_TRACE(testing::Message()
                     << "seed " << seed << " source " << original.source << " range " << start
                     << "-" << end << " format " << static_cast<int>(format.kind) << " on " << on);
        HtmlEditDocument batched = clone_html_document(original);
        HtmlEditDocument piecewise = clone_html_document(original);
        // Starts out empty, so that the refusal branch can tell whether anything was written to
        // it.
        HtmlEditDocument previous;
        const auto batched_result =
            apply_inline_format_to_range(batched, start, end, format, on, &previous);
        const auto piecewise_result =
            rich_helpers_piecewise_format(piecewise, start, end, format, on);
        ASSERT_EQ(batched_result.has_value(), piecewise_result.has_value());
        if (!batched_result) {
            EXPECT_EQ(batched_result.error(), piecewise_result.error());
            // Compares the whole document and not just its source, so a refusal may not leave
            // traces in the runs or other tables either.
            EXPECT_EQ(batched, original);
            EXPECT_EQ(previous, HtmlEditDocument{}) << "a refusal hands nothing back";
        } else {
            EXPECT_EQ(previous, original) << "the document as it was comes back";
            // The canvas text the result keeps is that of a plain flattening.
            const HtmlCanvasText* kept = kept_html_canvas_text(batched);
            // The pointer is dereferenced below, so a result without a kept canvas text has to
            // stop the test here.
            ASSERT_NE(kept, nullptr);
            HtmlEditDocument plain = clone_html_document(batched);
            // Emptied so that the flattening below is worked out from the document. With the cache
            // in place, the kept text could end up being compared with itself.
            plain.canvas_cache = {};
            EXPECT_TRUE(*kept == flatten_html_model_to_canvas_text(plain));
        }
        // Holds for both outcomes: after a success the two walks must have built equal documents,
        // and after a refusal both must still equal the original.
        EXPECT_EQ(batched, piecewise);
    }
}

// CR LF becomes one LF in either mode; a CR with no LF after it is converted only when `lone_cr`
// is set.
TEST(RichHtmlHelpersLineBreaks, CrLfAndOptionallyLoneCr) {
    struct Case {
        const char* text;
        bool lone_cr;
        const char* expected;
    };
    // In "\r\r\n\n" the first CR stands alone, the second pairs with the LF after it and the last
    // LF stays, giving three LFs with the flag. Without it the lone CR is kept and now sits before
    // an LF: the result is not scanned again, so that new pair remains. The "x\r" case has a CR as
    // the last character, with nothing after it to look at.
    const Case cases[] = {
        {"a\r\nb", false, "a\nb"},     {"a\rb", false, "a\rb"},      {"a\rb", true, "a\nb"},
        {"\r\r\n\n", false, "\r\n\n"}, {"\r\r\n\n", true, "\n\n\n"}, {"", true, ""},
        {"x\r", true, "x\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(normalize_line_breaks(c.text, c.lone_cr), c.expected);
    }
}

}  // namespace
}  // namespace qm
