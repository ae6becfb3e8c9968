// Applying Tab plans to HTML documents: plans from the planner applied to small documents (the
// resulting canvas text and indent levels), hand-built plans that do not fit the document, the
// canvas range check and the block lookup by canvas offset.

#include "ui/editor/model/rich_autofill_model.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "ui/editor/model/rich_html_helpers.h"
#include "ui/html_document/html_scanner.h"

namespace qm {
namespace {

// Shown on the canvas as "one\ntwo\n", 8 bytes. The second item starts at offset 4, offset 7 is
// its line break and offset 8 is the text end, so the cases below use 4 for a line start, 5 for
// mid line and 8 for past the last offset.
constexpr const char* kTabApplyTwoItems = "<ul><li>one</li><li>two</li></ul>";
// Levels 0, 3 and 8 put one item at the bottom of the range, one in the middle and one at the top.
// A single range over all three lines then shows a normal step and the clamping at either end.
constexpr const char* kTabApplyLevels038 =
    "<ul><li>a</li><li class=\"ql-indent-3\">b</li><li class=\"ql-indent-8\">c</li></ul>";

std::string tab_apply_canvas(const HtmlEditDocument& document) {
    return flatten_html_model_to_canvas_text(document).text;
}

// Returns one level per canvas line, not per block, so an item with a <br> contributes two
// entries. A line is counted when its '\n' is reached, which relies on the canvas ending its last
// line with a break too.
std::vector<int> tab_apply_levels(const HtmlEditDocument& document) {
    const HtmlCanvasText canvas = flatten_html_model_to_canvas_text(document);
    std::vector<int> levels;
    std::uint64_t line_start = 0;
    for (std::uint64_t i = 0; i < canvas.text.size(); ++i) {
        if (canvas.text[i] != '\n') {
            continue;
        }
        // Looks up the line's first byte rather than its break, and passes in the canvas already
        // built so that the document isn't flattened again for each line.
        const auto found = block_at_canvas_offset(document, canvas, line_start);
        // -1 marks a line whose block can't be resolved. It keeps a failed lookup from passing as
        // level 0.
        levels.push_back(found ? found->block.indent : -1);
        line_start = i + 1;
    }
    return levels;
}

// A key planned with plan_html_tab and applied: the canvas text and the line levels after it.
struct TabApplyCase {
    std::string name;
    std::string source;
    // Canvas byte offsets for the first press only. Later presses start from the selection that
    // the previous plan returned.
    std::uint64_t start;
    std::uint64_t end;
    bool shift;
    int presses;
    std::string canvas_after;
    std::vector<int> levels_after;
};

// Which change a key makes depends on the place. At a list line start, or over several list lines,
// levels move: 0, 3, 8 become 1, 4, 8 with Tab and 0, 2, 7 with Shift. In mid line a tab character
// replaces the selection. In a pre, two spaces go to the line start, so a caret at 4 in
// "ab\ncd\nef" gives "  cd", not "c  d". Shift in a pre leaves " b" and "\tc" alone, because
// neither starts with two spaces.
TEST(RichTabApply, AppliesPlannedKeys) {
    const std::vector<TabApplyCase> cases = {
        {"list line start", kTabApplyTwoItems, 4, 4, false, 1, "one\ntwo\n", {0, 1}},
        {"three presses", kTabApplyTwoItems, 4, 4, false, 3, "one\ntwo\n", {0, 3}},
        {"shift back to zero",
         "<ul><li>one</li><li class=\"ql-indent-2\">two</li></ul>",
         4,
         4,
         true,
         2,
         "one\ntwo\n",
         {0, 0}},
        {"levels tab", kTabApplyLevels038, 0, 5, false, 1, "a\nb\nc\n", {1, 4, 8}},
        {"levels shift", kTabApplyLevels038, 0, 5, true, 1, "a\nb\nc\n", {0, 2, 7}},
        {"caret tab", "<p>abcd</p>", 2, 2, false, 1, "ab\tcd\n", {0}},
        {"selection becomes a tab", "<p>abcd</p>", 1, 3, false, 1, "a\td\n", {0}},
        {"list mid line tab", kTabApplyTwoItems, 5, 5, false, 1, "one\nt\two\n", {0, 0}},
        {"shift deletes a tab", "<p>ab\tcd</p>", 3, 3, true, 1, "abcd\n", {0}},
        {"pre caret", "<pre>ab\ncd\nef</pre>", 4, 4, false, 1, "ab\n  cd\nef\n", {0, 0, 0}},
        {"pre three lines",
         "<pre>ab\ncd\nef</pre>",
         1,
         7,
         false,
         1,
         "  ab\n  cd\n  ef\n",
         {0, 0, 0}},
        {"pre shift",
         "<pre>  a\n b\n\tc\n  d</pre>",
         0,
         14,
         true,
         1,
         "a\n b\n\tc\nd\n",
         {0, 0, 0, 0}},
        // A list item shown on two lines changes only when both lines are selected.
        {"two-line item selected", "<ul><li>a<br>b</li></ul>", 0, 3, false, 1, "a\nb\n", {1, 1}},
    };
    for (const TabApplyCase& c : cases) {
        HtmlEditDocument document = make_html_document(c.source);
        std::uint64_t start = c.start;
        std::uint64_t end = c.end;
        for (int press = 0; press < c.presses; ++press) {
            const auto plan = plan_html_tab(document, start, end, c.shift);
            // The outer value reports whether planning failed, the inner one whether the key is
            // handled at all. Both must hold before the double dereference below.
            ASSERT_TRUE(plan.has_value()) << c.name;
            ASSERT_TRUE(plan->has_value()) << c.name << ": not handled";
            const auto applied = apply_html_tab_plan(document, **plan);
            ASSERT_TRUE(applied.has_value())
                << c.name << ": error " << static_cast<int>(applied.error());
            // Applying changes only the document, so the selection is carried over by hand. The
            // plan states it in offsets of the canvas after the edit, which is what the next press
            // needs.
            start = (*plan)->selection_start;
            end = (*plan)->selection_end;
        }
        EXPECT_EQ(tab_apply_canvas(document), c.canvas_after) << c.name;
        EXPECT_EQ(tab_apply_levels(document), c.levels_after) << c.name;
        // Scanning the edited source afresh gives the tables that belong to it. Any run or block
        // entry that the edit left out of step with the source shows up as a difference.
        HtmlEditDocument rescanned = make_html_document(document.source);
        // The hint is copied so that the comparison rests on the source and the tables derived
        // from it, not on the caret.
        rescanned.caret_hint = document.caret_hint;
        EXPECT_EQ(document, rescanned) << c.name << ": tables stale";
    }
}

// Builds a plan without checking it, so that ill-fitting plans reach apply_html_tab_plan. An edit
// reads as text, start, end, and an update as line start offset, new level.
HtmlTabPlan tab_apply_plan(std::vector<CanvasTextEdit> edits, std::vector<IndentUpdate> updates,
                           std::uint64_t start, std::uint64_t end, bool inserts_tab = false) {
    HtmlTabPlan plan;
    plan.text_edits = std::move(edits);
    plan.indent_updates = std::move(updates);
    plan.selection_start = start;
    plan.selection_end = end;
    plan.inserts_tab = inserts_tab;
    return plan;
}

// A plan that does not fit the document it is applied to is refused and changes nothing.
struct TabApplyRefusalCase {
    std::string name;
    std::string source;
    HtmlTabPlan plan;
    // InvalidTextSelection covers offsets, texts and levels that are wrong in themselves.
    // UnsafeBlockStructure covers updates that are well formed but whose block can't take the
    // level that way.
    HtmlEditError error;
};

// The selection is checked against the text after the edits: two spaces added to "abcd\n" make 7
// bytes, so the last usable offset is 6 and a selection at 7 is refused. A plan marked as
// inserting a tab must hold one "\t" edit and leave a caret right behind it, so a tab at 1 needs
// the caret at 2. The overlapping edits [2, 4) and [3, 5) each remove two spaces, but share byte
// 3.
TEST(RichTabApply, RefusesPlansThatDoNotFit) {
    const auto bad = HtmlEditError::InvalidTextSelection;
    // "abcd\n": the last usable offset is 4.
    const std::string para = "<p>abcd</p>";
    const std::vector<TabApplyRefusalCase> cases = {
        {"edits and updates", para, tab_apply_plan({{"  ", 0, 0}}, {{0, 1}}, 2, 2), bad},
        {"edit past the last offset", para, tab_apply_plan({{"", 4, 6}}, {}, 4, 4), bad},
        {"reversed edit", para, tab_apply_plan({{"  ", 3, 2}}, {}, 2, 2), bad},
        {"unknown text", para, tab_apply_plan({{"x", 1, 1}}, {}, 2, 2), bad},
        {"two spaces over a range", para, tab_apply_plan({{"  ", 1, 2}}, {}, 3, 3), bad},
        {"deleting a letter", para, tab_apply_plan({{"", 1, 2}}, {}, 1, 1), bad},
        {"overlapping edits", "<pre>ab    cd</pre>",
         tab_apply_plan({{"", 2, 4}, {"", 3, 5}}, {}, 2, 2), bad},
        {"two edits at one start", para, tab_apply_plan({{"  ", 1, 1}, {"  ", 1, 1}}, {}, 5, 5),
         bad},
        {"edit inside an image", "<p>a<img src=\"x.png\">b</p>",
         tab_apply_plan({{"  ", 2, 2}}, {}, 4, 4), bad},
        {"edit inside a character", "<p>\xC3\xA9</p>", tab_apply_plan({{"  ", 1, 1}}, {}, 3, 3),
         bad},
        {"selection past the text", para, tab_apply_plan({{"  ", 0, 0}}, {}, 7, 7), bad},
        {"level above 8", kTabApplyTwoItems, tab_apply_plan({}, {{4, 9}}, 4, 4), bad},
        {"update off a line start", kTabApplyTwoItems, tab_apply_plan({}, {{5, 1}}, 4, 4), bad},
        {"update past the last offset", kTabApplyTwoItems, tab_apply_plan({}, {{8, 1}}, 4, 4), bad},
        {"two updates at one line", kTabApplyTwoItems, tab_apply_plan({}, {{4, 1}, {4, 1}}, 4, 4),
         bad},
        {"tab that is not one tab", para, tab_apply_plan({{"  ", 1, 1}}, {}, 2, 2, true), bad},
        {"tab with a selection after", para, tab_apply_plan({{"\t", 1, 1}}, {}, 2, 3, true), bad},
        {"tab caret elsewhere", para, tab_apply_plan({{"\t", 1, 1}}, {}, 3, 3, true), bad},
        // One block shown on two lines ("a\nb\n") must get one level on both lines.
        {"one line of a two-line block", "<ul><li>a<br>b</li></ul>",
         tab_apply_plan({}, {{0, 1}}, 0, 0), HtmlEditError::UnsafeBlockStructure},
        {"two levels for one block", "<ul><li>a<br>b</li></ul>",
         tab_apply_plan({}, {{0, 1}, {2, 2}}, 0, 3), HtmlEditError::UnsafeBlockStructure},
        // A level change of a block that is not a plain block element.
        {"table cell", "<table><tr><td>a</td></tr></table>", tab_apply_plan({}, {{0, 1}}, 0, 0),
         HtmlEditError::UnsafeBlockStructure},
    };
    for (const TabApplyRefusalCase& c : cases) {
        HtmlEditDocument document = make_html_document(c.source);
        // A full copy, so the last check also notices a plan that was applied in part before being
        // refused.
        const HtmlEditDocument before = document;
        const auto applied = apply_html_tab_plan(document, c.plan);
        // Stops the test here on an unexpected success, since error() may be read only when there
        // is no value.
        ASSERT_FALSE(applied.has_value()) << c.name;
        EXPECT_EQ(applied.error(), c.error) << c.name;
        EXPECT_EQ(document, before) << c.name << ": document changed";
    }
}

// The tab splits "abcd" into text before it, the tab and text after it. The tab's run must lose
// the bold style while its neighbours keep it.
TEST(RichTabApply, TabInsideBoldTextIsPlain) {
    HtmlEditDocument document = make_html_document("<p><b><a href=\"x.html\">abcd</a></b></p>");
    const auto plan = plan_html_tab(document, 2, 2, false);
    ASSERT_TRUE(plan.has_value() && plan->has_value());
    ASSERT_TRUE(apply_html_tab_plan(document, **plan).has_value());
    ASSERT_EQ(tab_apply_canvas(document), "ab\tcd\n");
    // Flattened after the edit, because the run indexes in the pieces refer to the document's
    // current run table.
    const HtmlCanvasText canvas = flatten_html_model_to_canvas_text(document);
    for (const HtmlCanvasPiece& piece : canvas.pieces) {
        const auto* run = piece.as_run();
        // Pieces that aren't text, such as line breaks, have no run and no style to check.
        if (run == nullptr) {
            continue;
        }
        const HtmlTextRun& text_run = document.runs[run->run];
        const bool holds_tab = text_run.text.find('\t') != std::string::npos;
        // Checks both directions at once: a tab merged into a bold run fails, and so does a letter
        // that lost its bold style.
        EXPECT_EQ(text_run.style.bold, !holds_tab) << text_run.text << " in " << document.source;
        // Links stay: the plain style keeps colours and links.
        EXPECT_TRUE(text_run.style.href.has_value()) << text_run.text;
    }
}

// Planning succeeds here and the refusal comes only on applying. The caret at 0 touches the first
// line of "a\nb\n", while the level belongs to the block that also shows the line at 2. Selecting
// 0 to 3 covers both lines and is accepted in the table of planned keys.
TEST(RichTabApply, PlannedTabOnTheFirstLineOfATwoLineItemIsRefused) {
    HtmlEditDocument document = make_html_document("<ul><li>a<br>b</li></ul>");
    const HtmlEditDocument before = document;
    const auto plan = plan_html_tab(document, 0, 0, false);
    ASSERT_TRUE(plan.has_value() && plan->has_value());
    const auto applied = apply_html_tab_plan(document, **plan);
    ASSERT_FALSE(applied.has_value());
    EXPECT_EQ(applied.error(), HtmlEditError::UnsafeBlockStructure);
    EXPECT_EQ(document, before);
}

struct CanvasRangeCase {
    std::string name;
    std::string text;
    std::uint64_t start;
    std::uint64_t end;
    // The caller's own upper limit, separate from the text length. An offset must satisfy both: 4
    // in "abc" fails even with a limit of 9, and 3 fails with a limit of 2.
    std::uint64_t last;
    bool ok;
};

// Offsets count bytes but must fall between characters. In "\xC3\xA9x" the first character takes
// bytes 0 and 1, so 1 is refused and 2 is accepted. An empty range is valid, also in an empty
// text.
TEST(RichCanvasRange, ChecksOrderLimitAndBoundaries) {
    const std::vector<CanvasRangeCase> cases = {
        {"caret", "abc", 1, 1, 2, true},
        {"up to last", "abc", 0, 2, 2, true},
        {"text end counts as a boundary", "abc", 3, 3, 3, true},
        {"empty text", "", 0, 0, 0, true},
        {"reversed", "abc", 2, 1, 2, false},
        {"past last", "abc", 0, 3, 2, false},
        {"past the text", "abc", 4, 4, 9, false},
        {"inside a character", "\xC3\xA9x", 1, 2, 2, false},
        {"after a character", "\xC3\xA9x", 2, 3, 3, true},
    };
    for (const CanvasRangeCase& c : cases) {
        const auto checked = check_canvas_range(c.text, c.start, c.end, c.last);
        EXPECT_EQ(checked.has_value(), c.ok) << c.name;
        if (!checked) {
            EXPECT_EQ(checked.error(), HtmlEditError::InvalidTextSelection) << c.name;
        }
    }
}

struct BlockAtOffsetCase {
    std::string name;
    std::string source;
    std::uint64_t offset;
    // The found block's source range; nothing when no block should be found.
    std::optional<std::pair<std::uint64_t, std::uint64_t>> range;
};

// A line owns its break, so offset 2 still finds the first paragraph and 3 the second. Offset 6 is
// the text end and lies in no line. An empty document still has a block, with the empty source
// range [0, 0).
TEST(RichBlockAtOffset, FindsTheLineSpanThatHoldsTheOffset) {
    // "ab\ncd\n"; the blocks are source [0, 9) and [9, 18).
    const std::string two = "<p>ab</p><p>cd</p>";
    const std::vector<BlockAtOffsetCase> cases = {
        {"first byte", two, 0, std::pair<std::uint64_t, std::uint64_t>{0, 9}},
        {"own line break", two, 2, std::pair<std::uint64_t, std::uint64_t>{0, 9}},
        {"second line", two, 3, std::pair<std::uint64_t, std::uint64_t>{9, 18}},
        {"text end", two, 6, std::nullopt},
        {"far past", two, 100, std::nullopt},
        {"empty document", "", 0, std::pair<std::uint64_t, std::uint64_t>{0, 0}},
        // A block behind mis-nested markup does not resolve.
        {"unresolvable", "<p><b><i>x</b></i></p><p></p>", 2, std::nullopt},
    };
    for (const BlockAtOffsetCase& c : cases) {
        const HtmlEditDocument document = make_html_document(c.source);
        // This overload takes only the document and the offset, with no canvas supplied by the
        // caller.
        const auto found = block_at_canvas_offset(document, c.offset);
        // Must stop on a mismatch, because the checks below dereference the expected range
        // whenever a block was found.
        ASSERT_EQ(found.has_value(), c.range.has_value()) << c.name;
        if (found) {
            EXPECT_EQ(found->reference.source_start, c.range->first) << c.name;
            EXPECT_EQ(found->reference.source_end, c.range->second) << c.name;
        }
    }
}

// Compares two lookups that must stay in step: the block at an offset and the first block of the
// empty range there. The sources mix an empty document, a two-line item, a pre, an image and an
// empty heading, so offsets inside multi-byte pieces and on empty lines are included.
TEST(RichBlockAtOffset, AgreesWithTheBlockReferencesOfAnEmptyRange) {
    for (const std::string source :
         {"<p>ab</p><p>cd</p>", "", "<ul><li>a<br>b</li></ul><pre>x\ny</pre>",
          "<p>a<img src=\"i.png\">b</p><h1></h1><p>c</p>"}) {
        const HtmlEditDocument document = make_html_document(source);
        const std::string text = tab_apply_canvas(document);
        // The bound includes text.size() on purpose, to check that both lookups also agree at the
        // text end.
        for (std::uint64_t offset = 0; offset <= text.size(); ++offset) {
            const auto found = block_at_canvas_offset(document, offset);
            const std::vector<HtmlBlockRef> refs = block_refs_at_range(document, offset, offset);
            // Also guards refs.front(), which needs a non-empty vector.
            ASSERT_EQ(found.has_value(), !refs.empty()) << source << " @" << offset;
            if (found) {
                EXPECT_EQ(found->reference, refs.front()) << source << " @" << offset;
            }
        }
    }
}

}  // namespace
}  // namespace qm
