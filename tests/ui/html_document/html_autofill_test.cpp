// The Tab and list autofill planners: whole plans for small documents, the marker rule, the
// offset mapping and the inline style of a run.

#include "ui/html_document/html_autofill.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "ui/html_document/html_scanner.h"

namespace qm {
namespace {

// What plan_html_tab should give: a plan, or nothing when the key is not handled.
struct AutofillTabCase {
    std::string name;
    std::string source;
    std::uint64_t start;
    std::uint64_t end;
    bool shift;
    std::optional<HtmlTabPlan> plan;
};

constexpr std::nullopt_t kAutofillNotHandled = std::nullopt;

HtmlTabPlan autofill_text_plan(std::vector<CanvasTextEdit> edits, std::uint64_t start,
                               std::uint64_t end, bool inserts_tab = false) {
    HtmlTabPlan plan;
    plan.text_edits = std::move(edits);
    plan.selection_start = start;
    plan.selection_end = end;
    plan.inserts_tab = inserts_tab;
    return plan;
}

HtmlTabPlan autofill_indent_plan(std::vector<IndentUpdate> updates, std::uint64_t start,
                                 std::uint64_t end) {
    HtmlTabPlan plan;
    plan.indent_updates = std::move(updates);
    plan.selection_start = start;
    plan.selection_end = end;
    return plan;
}

constexpr const char* kAutofillTwoItems = "<ul><li>one</li><li>two</li></ul>";
constexpr const char* kAutofillLevels038 =
    "<ul><li>a</li><li class=\"ql-indent-3\">b</li><li class=\"ql-indent-8\">c</li></ul>";
constexpr const char* kAutofillPre3 = "<pre>ab\ncd\nef</pre>";
constexpr const char* kAutofillQuotedPre = "<blockquote><pre>ab\ncd</pre></blockquote>";

TEST(HtmlTabPlan, PlansForEachMode) {
    const std::vector<AutofillTabCase> cases = {
        // Ordinary paragraph "abcd\n".
        {"caret tab", "<p>abcd</p>", 2, 2, false, autofill_text_plan({{"\t", 2, 2}}, 3, 3, true)},
        {"selection tab", "<p>abcd</p>", 1, 3, false,
         autofill_text_plan({{"\t", 1, 3}}, 2, 2, true)},
        {"shift after tab", "<p>ab\tcd</p>", 3, 3, true, autofill_text_plan({{"", 2, 3}}, 2, 2)},
        {"shift elsewhere", "<p>ab\tcd</p>", 4, 4, true, kAutofillNotHandled},
        {"shift with selection", "<p>ab\tcd</p>", 3, 4, true, kAutofillNotHandled},
        {"shift on line two", "<p>x</p><p>\ty</p>", 3, 3, true,
         autofill_text_plan({{"", 2, 3}}, 2, 2)},
        // The single line of an empty document is plain text.
        {"empty document", "", 0, 0, false, autofill_text_plan({{"\t", 0, 0}}, 1, 1, true)},
        // A caret on the final "\n" is clamped to the byte before it.
        {"caret on final LF", "<p>ab</p>", 3, 3, false,
         autofill_text_plan({{"\t", 2, 2}}, 3, 3, true)},
        // List items "one\ntwo\n": at a line start the level changes, elsewhere a tab goes in.
        {"list line start", kAutofillTwoItems, 4, 4, false, autofill_indent_plan({{4, 1}}, 4, 4)},
        {"list mid line", kAutofillTwoItems, 5, 5, false,
         autofill_text_plan({{"\t", 5, 5}}, 6, 6, true)},
        {"list shift at level 0", kAutofillTwoItems, 4, 4, true, autofill_indent_plan({}, 4, 4)},
        // Levels 0, 3, 8 on "a\nb\nc\n": a level that would leave 0..8 is left out.
        {"levels tab", kAutofillLevels038, 0, 5, false,
         autofill_indent_plan({{0, 1}, {2, 4}}, 0, 5)},
        {"levels shift", kAutofillLevels038, 0, 5, true,
         autofill_indent_plan({{2, 2}, {4, 7}}, 0, 5)},
        // One plain paragraph and one list item "plain\nitem\n": plain text.
        {"mixed is plain", "<p>plain</p><ul><li>item</li></ul>", 0, 8, false,
         autofill_text_plan({{"\t", 0, 8}}, 1, 1, true)},
        // Ordinary preformatted "ab\ncd\nef\n": two spaces at line starts.
        {"pre caret", kAutofillPre3, 4, 4, false, autofill_text_plan({{"  ", 3, 3}}, 6, 6)},
        {"pre three lines", kAutofillPre3, 1, 7, false,
         autofill_text_plan({{"  ", 0, 0}, {"  ", 3, 3}, {"  ", 6, 6}}, 3, 13)},
        // A selection ending at a line start of the same block takes that line too.
        {"pre to line start", "<pre>ab\ncd</pre>", 0, 3, false,
         autofill_text_plan({{"  ", 0, 0}, {"  ", 3, 3}}, 2, 7)},
        // "  a\n b\n\tc\n  d\n", selected through the final "\n" (clamped to 13).
        {"pre shift", "<pre>  a\n b\n\tc\n  d</pre>", 0, 14, true,
         autofill_text_plan({{"", 0, 2}, {"", 10, 12}}, 0, 9)},
        // A quoted preformatted block "ab\ncd\n": its first line start changes the level, its
        // other lines take two spaces.
        {"quoted pre first line", kAutofillQuotedPre, 0, 0, false,
         autofill_indent_plan({{0, 1}}, 0, 0)},
        {"quoted pre second line", kAutofillQuotedPre, 3, 3, false,
         autofill_text_plan({{"  ", 3, 3}}, 5, 5)},
    };
    for (const AutofillTabCase& c : cases) {
        const HtmlEditDocument document = make_html_document(c.source);
        const auto result = plan_html_tab(document, c.start, c.end, c.shift);
        ASSERT_TRUE(result.has_value()) << c.name << ": error " << static_cast<int>(result.error());
        EXPECT_EQ(*result, c.plan) << c.name;
    }
}

struct AutofillTabErrorCase {
    std::string name;
    std::string source;
    std::uint64_t start;
    std::uint64_t end;
    HtmlEditError error;
};

TEST(HtmlTabPlan, Refusals) {
    const std::vector<AutofillTabErrorCase> cases = {
        {"past end", "<p>ab</p>", 0, 4, HtmlEditError::InvalidTextSelection},
        {"reversed", "<p>ab</p>", 2, 1, HtmlEditError::InvalidTextSelection},
        {"inside character", "<p>\xC3\xA9</p>", 1, 1, HtmlEditError::InvalidTextSelection},
        // An empty paragraph behind mis-nested markup no longer resolves.
        {"unresolvable line", "<p><b><i>x</b></i></p><p></p>", 0, 0,
         HtmlEditError::UnsafeBlockStructure},
    };
    for (const AutofillTabErrorCase& c : cases) {
        for (const bool shift : {false, true}) {
            const auto result = plan_html_tab(make_html_document(c.source), c.start, c.end, shift);
            ASSERT_FALSE(result.has_value()) << c.name;
            EXPECT_EQ(result.error(), c.error) << c.name;
        }
    }
}

TEST(HtmlTabPlan, LeavesTheDocumentAlone) {
    const HtmlEditDocument document = make_html_document("<pre>ab\ncd</pre>");
    const HtmlEditDocument before = clone_html_document(document);
    ASSERT_TRUE(plan_html_tab(document, 0, 4, false).has_value());
    EXPECT_EQ(document, before);
}

struct AutofillMapCase {
    std::uint64_t offset;
    std::uint64_t expected;
};

TEST(HtmlTabPlan, MapsOffsetsThroughEdits) {
    // An insertion of two bytes at 3, a deletion of [6, 8) and a replacement of [10, 12) by one
    // byte.
    const std::vector<CanvasTextEdit> edits = {{"  ", 3, 3}, {"", 6, 8}, {"x", 10, 12}};
    const std::vector<AutofillMapCase> cases = {
        {0, 0},    // before every edit
        {3, 5},    // at the insertion: moves behind the inserted text
        {5, 7},    // between edits
        {7, 8},    // inside the deletion: its start, shifted
        {8, 8},    // just after the deletion
        {11, 11},  // inside the replacement: the end of the new text
        {12, 11},  // after everything
        {20, 19},
    };
    for (const AutofillMapCase& c : cases) {
        EXPECT_EQ(map_canvas_offset_through_edits(c.offset, edits), c.expected)
            << "offset " << c.offset;
    }
    EXPECT_EQ(map_canvas_offset_through_edits(4, {}), 4u);
}

struct AutofillMarkerCase {
    std::string text;
    ListMarkerKind kind;
};

TEST(HtmlListAutofill, ClassifiesMarkers) {
    const std::vector<AutofillMarkerCase> cases = {
        {"", ListMarkerKind::None},
        {"-", ListMarkerKind::Bullet},
        {"*", ListMarkerKind::Bullet},
        {"+", ListMarkerKind::None},
        {"  *", ListMarkerKind::Bullet},
        {"\t\xC2\xA0-", ListMarkerKind::Bullet},  // tab and U+00A0
        {"\xE3\x80\x80"
         "1.",
         ListMarkerKind::Ordered},  // U+3000
        {"\xEF\xBB\xBF"
         "-",
         ListMarkerKind::Bullet},             // U+FEFF
        {"\xC2\x85-", ListMarkerKind::None},  // U+0085 is not skipped
        {"   ", ListMarkerKind::None},
        {"1.", ListMarkerKind::Ordered},
        {"12.", ListMarkerKind::Ordered},
        {"1)", ListMarkerKind::None},
        {"a.", ListMarkerKind::None},
        {".", ListMarkerKind::None},
        {"1.2.", ListMarkerKind::None},
        {"-.", ListMarkerKind::None},
        {"--", ListMarkerKind::None},
        {"- ", ListMarkerKind::None},
        {"\xC3\xA9", ListMarkerKind::None},   // one character that is no marker
        {"\xD9\xA1.", ListMarkerKind::None},  // a non-ASCII digit
    };
    for (const AutofillMarkerCase& c : cases) {
        EXPECT_EQ(classify_list_marker(c.text), c.kind) << "marker '" << c.text << "'";
    }
}

struct AutofillPlanCase {
    std::string name;
    std::string source;
    std::uint64_t start;
    std::uint64_t end;
    // Marker start, caret, block start, block end and kind of the expected plan.
    std::uint64_t marker_start;
    std::uint64_t marker_end;
    std::uint64_t block_start;
    std::uint64_t block_end;
    ListMarkerKind kind;
};

TEST(HtmlListAutofill, PlansAtTheBlockStart) {
    const std::vector<AutofillPlanCase> cases = {
        {"bold ordered", "<p><b>1.</b></p>", 2, 2, 0, 2, 0, 2, ListMarkerKind::Ordered},
        {"bullet", "<p>-</p>", 1, 1, 0, 1, 0, 1, ListMarkerKind::Bullet},
        {"bullet before text", "<p>*rest</p>", 1, 1, 0, 1, 0, 5, ListMarkerKind::Bullet},
        {"spaces first", "<p>  *</p>", 3, 3, 0, 3, 0, 3, ListMarkerKind::Bullet},
        // Runs of the same style make one marker: "1" and "0." in a plain span.
        {"chained runs", "<p><span>1</span>0.</p>", 3, 3, 0, 3, 0, 3, ListMarkerKind::Ordered},
        {"second block", "<p>x</p><p>3.</p>", 4, 4, 2, 4, 2, 4, ListMarkerKind::Ordered},
        // A heading is no bold text here, so its marker chains with the plain text after it.
        {"heading", "<h2>1<span style=\"font-weight:normal\">.</span></h2>", 2, 2, 0, 2, 0, 2,
         ListMarkerKind::Ordered},
    };
    for (const AutofillPlanCase& c : cases) {
        const auto result = plan_html_list_autofill(make_html_document(c.source), c.start, c.end);
        ASSERT_TRUE(result.has_value()) << c.name << ": error " << static_cast<int>(result.error());
        HtmlListAutofillPlan expected;
        expected.marker_start = c.marker_start;
        expected.marker_end = c.marker_end;
        expected.block_start = c.block_start;
        expected.block_end = c.block_end;
        expected.caret_after_start = c.marker_start;
        expected.caret_after_end = c.marker_start;
        expected.kind = c.kind;
        EXPECT_EQ(*result, expected) << c.name;
    }
}

struct AutofillNoPlanCase {
    std::string name;
    std::string source;
    std::uint64_t start;
    std::uint64_t end;
};

TEST(HtmlListAutofill, NothingAppliesOffTheBlockStart) {
    const std::vector<AutofillNoPlanCase> cases = {
        // "1" bold and "2." plain: the style chain stops at "2.", which is not the block start.
        {"style break", "<p><b>1</b>2.</p>", 3, 3},
        {"after a word", "<p>word -</p>", 6, 6},
        {"after other styled text", "<p>ab<i>-</i></p>", 3, 3},
        {"already a list item", "<ul><li>-</li></ul>", 1, 1},
        {"selection", "<p>-</p>", 0, 1},
        {"no marker", "<p>ab</p>", 2, 2},
        // An image before the marker: the chain ends at the image.
        {"after image", "<p><img src=\"a.png\">-</p>", 4, 4},
        {"caret at image end", "<p><img src=\"a.png\">-</p>", 3, 3},
        {"empty paragraph", "<p></p>", 0, 0},
    };
    for (const AutofillNoPlanCase& c : cases) {
        const auto result = plan_html_list_autofill(make_html_document(c.source), c.start, c.end);
        ASSERT_TRUE(result.has_value()) << c.name << ": error " << static_cast<int>(result.error());
        EXPECT_EQ(*result, HtmlListAutofillPlan{}) << c.name;
    }
}

TEST(HtmlListAutofill, RefusesSelectionsOffTheText) {
    // "a\n": the final "\n" is no caret position; "é\n" has no boundary at 1.
    const HtmlEditDocument plain = make_html_document("<p>a</p>");
    const HtmlEditDocument accent = make_html_document("<p>\xC3\xA9-</p>");
    for (const auto& [document, start, end] :
         std::vector<std::tuple<const HtmlEditDocument*, std::uint64_t, std::uint64_t>>{
             {&plain, 2, 2}, {&plain, 1, 0}, {&accent, 1, 1}}) {
        const auto result = plan_html_list_autofill(*document, start, end);
        ASSERT_FALSE(result.has_value()) << start << ".." << end;
        EXPECT_EQ(result.error(), HtmlEditError::InvalidTextSelection);
    }
}

TEST(HtmlRunInlineStyle, ReadsTheOpenElements) {
    HtmlInlineStyle bold_link;
    bold_link.bold = true;
    bold_link.href = "https://example.org/";
    HtmlInlineStyle code;
    code.code = true;

    const HtmlEditDocument linked =
        make_html_document("<h1><a href=\"https://example.org/\"><b>x</b></a></h1>");
    EXPECT_EQ(html_run_inline_style(linked, 0), bold_link);
    // In a preformatted block the style is empty, whatever the markup says.
    const HtmlEditDocument pre = make_html_document("<pre><b>x</b></pre>");
    EXPECT_EQ(html_run_inline_style(pre, 0), HtmlInlineStyle{});
    // A block element's own attributes still count.
    HtmlInlineStyle bold;
    bold.bold = true;
    const HtmlEditDocument styled_block = make_html_document("<p style=\"font-weight:bold\">x</p>");
    EXPECT_EQ(html_run_inline_style(styled_block, 0), bold);
    const HtmlEditDocument styled = make_html_document("<div><code>x</code></div>");
    EXPECT_EQ(html_run_inline_style(styled, 0), code);

    EXPECT_EQ(html_run_inline_style(linked, 1), std::nullopt);
    const HtmlEditDocument misnested = make_html_document("<b><i>a</b></i><p>x</p>");
    EXPECT_EQ(html_run_inline_style(misnested, misnested.runs.size() - 1), std::nullopt);
}

}  // namespace
}  // namespace qm
