// Inline edits of HTML edit documents, checked on whole documents: the source before, the edit,
// and the whole source after. In expected sources "[[" and "]]" mark the range the edit reports
// for the selected text; they are removed before the comparison.

#include "ui/html_document/html_inline_edits.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "tests/ui/html_document/html_random_source_test_support.h"
#include "ui/html_document/html_scanner.h"

namespace qm {
namespace {

// Runs inline edits on small whole documents and compares the resulting source, the reported range
// and the rebuilt tables with expectations. Most tests scan a source, apply a wrap, toggle, splice
// or image deletion in place, then compare the document with a fresh scan of the expected source,
// so stale offsets or tables cannot pass. Refused edits are compared with a clone taken
// beforehand. Smaller tests cover the building blocks the edits rest on: locating a selection,
// escaping, comparing colours and writing wrapper tags. The last test replaces fixed expectations
// with agreement between planned, joint and one-by-one edits on random sources.
InlineFormat plain(InlineFormatKind kind) {
    return InlineFormat{kind, std::nullopt};
}
// The text goes in untouched, so outer spaces and letter case reach the edit exactly as a case
// writes them.
InlineFormat valued(InlineFormatKind kind, std::string text) {
    return InlineFormat{kind, std::move(text)};
}

// The expected source without its markers and the marked range.
struct MarkedSource {
    std::string source;
    InlineEditRange range;
};

// For "<p><strong>[[Hello]]</strong> world</p>" the markers are found at 11 and 18, and the range
// becomes 11 to 16. The first occurrence of each marker counts, so a test source must not contain
// double brackets of its own.
MarkedSource unmark(std::string_view marked) {
    const std::size_t open = marked.find("[[");
    const std::size_t close = marked.find("]]");
    // EXPECT is used because the ASSERT macros return without a value and cannot stand in a
    // function that returns one.
    EXPECT_NE(open, std::string_view::npos) << marked;
    EXPECT_NE(close, std::string_view::npos) << marked;
    MarkedSource out;
    out.source = std::string(marked.substr(0, open)) +
                 std::string(marked.substr(open + 2, close - open - 2)) +
                 std::string(marked.substr(close + 2));
    // The closing marker was found while the two bytes of the opening one were still in place,
    // hence the subtraction. With both markers at a caret, as in "<p>a<strong>[[]]", 12 and 14
    // give the empty range 12 to 12.
    out.range = {open, close - 2};
    return out;
}

enum class Edit { Wrap, Toggle };

struct InlineCase {
    const char* name;
    Edit edit;
    std::string source;
    // Zero-based index into the document's text runs. In "<p>ab<i>cd</i>ef</p>" the run "ef" is
    // number 2.
    std::uint64_t run;
    // Start and end are byte offsets into the run's decoded text, not into the source: in
    // "a&amp;b" the range 1 to 2 covers the whole reference, and in a run that begins with "é" the
    // next character starts at 2.
    std::uint64_t start;
    std::uint64_t end;
    InlineFormat format;
    std::string expected;  // marked
};

// Both edits change the document in place and return the range of the selected text in the new
// source.
Expected<InlineEditRange, HtmlEditError> apply(HtmlEditDocument& document, const InlineCase& c) {
    return c.edit == Edit::Wrap
               ? wrap_run_selection(document, c.run, c.start, c.end, c.format)
               : toggle_run_inline_format(document, c.run, c.start, c.end, c.format);
}

void expect_edit(const InlineCase& c) {
    SCOPED_TRACE(c.name);
    HtmlEditDocument document = make_html_document(c.source);
    const auto result = apply(document, c);
    // A failed ASSERT leaves only this helper, so the caller's loop still goes on to the next
    // case.
    ASSERT_TRUE(result.has_value()) << html_edit_error_message(result.error());
    const MarkedSource expected = unmark(c.expected);
    EXPECT_EQ(document.source, expected.source);
    EXPECT_EQ(*result, expected.range);
    // The tables are those of a fresh scan of the new source.
    HtmlEditDocument rescanned = make_html_document(expected.source);
    // The hint cannot be derived from the source, so it is carried over before the comparison.
    // These cases therefore say nothing about its value; the collapsed wrap test checks it.
    rescanned.caret_hint = document.caret_hint;
    EXPECT_EQ(document, rescanned);
}

using K = InlineFormatKind;

// Each kind has its own element, except the colours, which become a span with a style. A colour is
// written exactly as given, while a link target is escaped for the double-quoted attribute.
TEST(HtmlInlineEdits, WrapWritesTheFormatsTagsAroundTheSelection) {
    // A selection whose ends fall between source units keeps its source bytes, so "&amp;" stays a
    // reference. "&NotEqualTilde;" decodes to 3 plus 2 bytes, and a start at 3 falls inside it:
    // the first character is then written out decoded before the new tag. In the longer case, 3 to
    // 7 takes in the second character, "a" and "<", and the "<" is escaped again.
    const std::vector<InlineCase> cases = {
        {"bold over a word", Edit::Wrap, "<p>Hello world</p>", 0, 0, 5, plain(K::Bold),
         "<p><strong>[[Hello]]</strong> world</p>"},
        {"italic", Edit::Wrap, "<p>abcdefg</p>", 0, 1, 2, plain(K::Italic),
         "<p>a<em>[[b]]</em>cdefg</p>"},
        {"underline", Edit::Wrap, "<p>ab</p>", 0, 0, 1, plain(K::Underline),
         "<p><u>[[a]]</u>b</p>"},
        {"strike", Edit::Wrap, "<p>ab</p>", 0, 0, 1, plain(K::Strike), "<p><s>[[a]]</s>b</p>"},
        {"subscript", Edit::Wrap, "<p>ab</p>", 0, 1, 2, plain(K::Subscript),
         "<p>a<sub>[[b]]</sub></p>"},
        {"superscript", Edit::Wrap, "<p>ab</p>", 0, 1, 2, plain(K::Superscript),
         "<p>a<sup>[[b]]</sup></p>"},
        {"code", Edit::Wrap, "<p>ab</p>", 0, 0, 2, plain(K::Code), "<p><code>[[ab]]</code></p>"},
        {"second run of a paragraph", Edit::Wrap, "<p>ab<i>cd</i>ef</p>", 2, 0, 1, plain(K::Bold),
         "<p>ab<i>cd</i><strong>[[e]]</strong>f</p>"},
        {"colour written as given, spaces and all", Edit::Wrap, "<p>ab</p>", 0, 0, 2,
         valued(K::Color, " #abc "), "<p><span style=\"color: #abc \">[[ab]]</span></p>"},
        {"background colour with a slash and a percentage", Edit::Wrap, "<p>ab</p>", 0, 0, 1,
         valued(K::Background, "rgb(1 2 3 / 50%)"),
         "<p><span style=\"background-color:rgb(1 2 3 / 50%)\">[[a]]</span>b</p>"},
        {"link target escaped for the attribute", Edit::Wrap, "<p>ab</p>", 0, 0, 2,
         valued(K::Link, "https://x.test/?a=1&b='2'"),
         "<p><a href=\"https://x.test/?a=1&amp;b=&#39;2&#39;\">[[ab]]</a></p>"},
        {"upper-case scheme kept as given", Edit::Wrap, "<p>ab</p>", 0, 0, 1,
         valued(K::Link, "HTTPS://Example.test/A"),
         "<p><a href=\"HTTPS://Example.test/A\">[[a]]</a>b</p>"},
        {"fragment-only target", Edit::Wrap, "<p>ab</p>", 0, 0, 1, valued(K::Link, "#top"),
         "<p><a href=\"#top\">[[a]]</a>b</p>"},
        {"one whole reference keeps its source", Edit::Wrap, "<p>a&amp;b</p>", 0, 1, 2,
         plain(K::Underline), "<p>a<u>[[&amp;]]</u>b</p>"},
        {"references inside the selection stay as written", Edit::Wrap, "<p>&lt;ab</p>", 0, 0, 2,
         plain(K::Bold), "<p><strong>[[&lt;a]]</strong>b</p>"},
        {"a CR LF line end is cut only whole", Edit::Wrap, "<p>a\r\nb</p>", 0, 1, 2, plain(K::Code),
         "<p>a<code>[[\r\n]]</code>b</p>"},
        {"text without a block element", Edit::Wrap, "x<b>yz</b>", 1, 1, 2, plain(K::Italic),
         "x<b>y<em>[[z]]</em></b>"},
        // U+2242 U+0338: one reference that decodes to two characters.
        {"start inside a reference of two characters", Edit::Wrap, "<p>&NotEqualTilde;</p>", 0, 3,
         5, plain(K::Bold), "<p>\u2242<strong>[[\u0338]]</strong></p>"},
        {"head and tail make the middle decoded and escaped", Edit::Wrap,
         "<p>&NotEqualTilde;a&lt;b</p>", 0, 3, 7, plain(K::Italic),
         "<p>\u2242<em>[[\u0338a&lt;]]</em>b</p>"},
        {"end inside a reference of two characters", Edit::Wrap, "<p>a&NotEqualTilde;</p>", 0, 0, 4,
         plain(K::Bold), "<p><strong>[[a\u2242]]</strong>\u0338</p>"},
        {"multi-byte characters", Edit::Wrap, "<p>\u00e9t\u00e9</p>", 0, 2, 5, plain(K::Bold),
         "<p>\u00e9<strong>[[t\u00e9]]</strong></p>"},
    };
    for (const InlineCase& c : cases) {
        expect_edit(c);
    }
}

// An empty selection still produces an element, so text typed next can land inside it with the
// format applied. The reported range is empty and lies between the two tags.
TEST(HtmlInlineEdits, CollapsedWrapWritesAnEmptyElementAndPutsTheCaretInside) {
    struct Case {
        std::string source;
        std::uint64_t run;
        // Serves as both start and end of the selection, counted in decoded bytes: 2 in "a&amp;"
        // is the point after the whole reference.
        std::uint64_t at;
        InlineFormat format;
        std::string expected;  // marked; both markers at the caret
    };
    const std::vector<Case> cases = {
        {"<p>ab</p>", 0, 1, plain(K::Bold), "<p>a<strong>[[]]</strong>b</p>"},
        {"<p>ab</p>", 0, 0, plain(K::Italic), "<p><em>[[]]</em>ab</p>"},
        {"<p>ab</p>", 0, 2, valued(K::Color, "red"),
         "<p>ab<span style=\"color:red\">[[]]</span></p>"},
        {"<p>a&amp;</p>", 0, 2, plain(K::Code), "<p>a&amp;<code>[[]]</code></p>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        HtmlEditDocument document = make_html_document(c.source);
        const auto result = wrap_run_selection(document, c.run, c.at, c.at, c.format);
        // Unlike the check in expect_edit, this one sits in the test body, so a failure ends the
        // test and skips the remaining cases.
        ASSERT_TRUE(result.has_value());
        const MarkedSource expected = unmark(c.expected);
        EXPECT_EQ(document.source, expected.source);
        EXPECT_EQ(*result, expected.range);
        // The hint has to equal the start of the empty range, for example 12 after wrapping at 1
        // in "<p>ab</p>" with bold, which is just past "<p>a<strong>".
        EXPECT_EQ(document.caret_hint, std::optional<std::uint64_t>(expected.range.start));
    }
}

// Removal closes the run's wrappers before the selection, reopens copies without the format, adds
// an inner span that switches the format off, and then restores the original wrappers for the
// rest. For "<p><b>abcd</b></p>" and 1 to 3, "a" and "d" stay bold, "bc" gets font-weight:normal,
// and the reported range is 50 to 52. A selection that touches an end of the run leaves an empty
// pair of the original tags there.
TEST(HtmlInlineEdits, ToggleRemovesAFormatTheRunCarries) {
    // Only what carries the format is taken out of a reopened tag: a bold or italic element
    // becomes a span with its other attributes, a link loses its target but keeps its title, and a
    // style declaration is reset in place with its "!important". Decorations share one property,
    // so turning underline off has to name the lines that remain, here line-through and overline.
    // Table cells and captions are not closed and reopened; just the wrappers inside them are. A
    // link to another target counts as a format the run lacks and is nested inside the old one.
    const std::vector<InlineCase> cases = {
        {"bold element split around the selection", Edit::Toggle, "<p><b>abcd</b></p>", 0, 1, 3,
         plain(K::Bold),
         "<p><b>a</b><span><span style=\"font-weight:normal\">[[bc]]</span></span><b>d</b></p>"},
        {"italic element reopened as a span with its class", Edit::Toggle,
         "<p><em class=\"x\">abc</em></p>", 0, 0, 3, plain(K::Italic),
         "<p><em class=\"x\"></em><span class=\"x\"><span style=\"font-style:normal\">[[abc]]"
         "</span></span><em class=\"x\"></em></p>"},
        {"link loses its target and keeps its title", Edit::Toggle,
         "<p><a href=\"https://a.test\" title=\"t\">xy</a></p>", 0, 0, 1,
         valued(K::Link, "https://a.test"),
         "<p><a href=\"https://a.test\" title=\"t\"></a><a title=\"t\"><span>[[x]]</span></a>"
         "<a href=\"https://a.test\" title=\"t\">y</a></p>"},
        {"font colour attribute removed, colour compared loosely", Edit::Toggle,
         "<p><font color=\"red\" face=\"x\">ab</font></p>", 0, 0, 1, valued(K::Color, " RED"),
         "<p><font color=\"red\" face=\"x\"></font><font face=\"x\"><span "
         "style=\"color:initial\">[[a]]</span></font><font color=\"red\" face=\"x\">b</font></p>"},
        {"background shorthand that is no plain colour stays", Edit::Toggle,
         "<p><span style=\"background-color:red\"><span style=\"background:url(a.png) "
         "red\">ab</span></span></p>",
         0, 0, 2, valued(K::Background, "red"),
         "<p><span style=\"background-color:red\"><span style=\"background:url(a.png) "
         "red\"></span></span><span style=\"background-color:transparent\"><span "
         "style=\"background:url(a.png) red\"><span "
         "style=\"background-color:transparent\">[[ab]]</span></span></span><span "
         "style=\"background-color:red\"><span style=\"background:url(a.png) red\"></span></span>"
         "</p>"},
        {"background shorthand with a plain colour", Edit::Toggle,
         "<p><span style=\"background: #ff0\">ab</span></p>", 0, 0, 2,
         valued(K::Background, "#FF0"),
         "<p><span style=\"background: #ff0\"></span><span style=\"background:transparent\"><span "
         "style=\"background-color:transparent\">[[ab]]</span></span><span style=\"background: "
         "#ff0\"></span></p>"},
        {"important declaration keeps its importance", Edit::Toggle,
         "<p><span style=\"font-weight:bold !important\">ab</span></p>", 0, 0, 2, plain(K::Bold),
         "<p><span style=\"font-weight:bold !important\"></span><span style=\"font-weight:normal "
         "!important\"><span style=\"font-weight:normal\">[[ab]]</span></span><span "
         "style=\"font-weight:bold !important\"></span></p>"},
        {"unquoted style value gets quotes", Edit::Toggle,
         "<p><i style=font-style:italic>ab</i></p>", 0, 0, 2, plain(K::Italic),
         "<p><i style=font-style:italic></i><span style=\"font-style:normal\"><span "
         "style=\"font-style:normal\">[[ab]]</span></span><i style=font-style:italic></i></p>"},
        {"underline off keeps line-through and an overline", Edit::Toggle,
         "<p><b style=\"text-decoration:overline\"><u><s>ab</s></u></b></p>", 0, 0, 2,
         plain(K::Underline),
         "<p><b style=\"text-decoration:overline\"><u><s></s></u></b><b "
         "style=\"text-decoration:overline\"><span><s><span "
         "style=\"text-decoration:none;text-decoration-line:line-through "
         "overline\">[[ab]]</span></s></span></b><b style=\"text-decoration:overline\"><u><s>"
         "</s></u></b></p>"},
        {"strike off takes only its word out of a decoration", Edit::Toggle,
         "<p><span style=\"text-decoration: underline line-through\">ab</span></p>", 0, 0, 2,
         plain(K::Strike),
         "<p><span style=\"text-decoration: underline line-through\"></span><span "
         "style=\"text-decoration:underline\"><span "
         "style=\"text-decoration:none;text-decoration-line:underline\">[[ab]]</span></span>"
         "<span style=\"text-decoration: underline line-through\"></span></p>"},
        {"strike elements of every name become spans", Edit::Toggle,
         "<p><del><strike>ab</strike></del></p>", 0, 0, 1, plain(K::Strike),
         "<p><del><strike></strike></del><span><span><span "
         "style=\"text-decoration:none;text-decoration-line:none\">[[a]]</span></span></span>"
         "<del><strike>b</strike></del></p>"},
        {"subscript by style, other declarations kept", Edit::Toggle,
         "<p><span style=\"vertical-align:SUB;color:red\">ab</span></p>", 0, 1, 2,
         plain(K::Subscript),
         "<p><span style=\"vertical-align:SUB;color:red\">a</span><span "
         "style=\"vertical-align:baseline;color:red\"><span "
         "style=\"vertical-align:baseline\">[[b]]</span></span><span "
         "style=\"vertical-align:SUB;color:red\"></span></p>"},
        {"superscript element", Edit::Toggle, "<p>x<sup>2</sup></p>", 1, 0, 1,
         plain(K::Superscript),
         "<p>x<sup></sup><span><span style=\"vertical-align:baseline\">[[2]]</span></span>"
         "<sup></sup></p>"},
        {"code element", Edit::Toggle, "<p><code>ab</code></p>", 0, 0, 2, plain(K::Code),
         "<p><code></code><span><span style=\"font-family:initial\">[[ab]]</span></span>"
         "<code></code></p>"},
        {"colour style declaration", Edit::Toggle, "<p><span style=\"color:#00F\">ab</span></p>", 0,
         0, 2, valued(K::Color, "#00f"),
         "<p><span style=\"color:#00F\"></span><span style=\"color:initial\"><span "
         "style=\"color:initial\">[[ab]]</span></span><span style=\"color:#00F\"></span></p>"},
        {"head of a split reference goes before the closers", Edit::Toggle,
         "<p><b>&NotEqualTilde;</b></p>", 0, 3, 5, plain(K::Bold),
         "<p><b>\u2242</b><span><span style=\"font-weight:normal\">[[\u0338]]</span></span>"
         "<b></b></p>"},
        {"a table cell is never split", Edit::Toggle,
         "<table><tr><td class=\"c\"><b>ab</b></td></tr></table>", 0, 0, 1, plain(K::Bold),
         "<table><tr><td class=\"c\"><b></b><span><span style=\"font-weight:normal\">[[a]]"
         "</span></span><b>b</b></td></tr></table>"},
        {"a caption is never split", Edit::Toggle, "<table><caption><i>ab</i></caption></table>", 0,
         1, 2, plain(K::Italic),
         "<table><caption><i>a</i><span><span style=\"font-style:normal\">[[b]]</span></span>"
         "<i></i></caption></table>"},
        {"a run that lacks the format gets it", Edit::Toggle, "<p><b>ab</b></p>", 0, 0, 1,
         plain(K::Italic), "<p><b><em>[[a]]</em>b</b></p>"},
        {"a different link target is applied, not removed", Edit::Toggle,
         "<p><a href=\"https://a.test\">ab</a></p>", 0, 0, 1, valued(K::Link, "https://b.test"),
         "<p><a href=\"https://a.test\"><a href=\"https://b.test\">[[a]]</a>b</a></p>"},
    };
    // A few rows add the format instead of removing it, which shows that toggle then writes the
    // same tags as a wrap.
    for (const InlineCase& c : cases) {
        expect_edit(c);
    }
}

// A caret has no text to change, so the toggle succeeds without touching the source, whether the
// run carries the format or not. Bold and italic stand for the two cases.
TEST(HtmlInlineEdits, CollapsedToggleChangesNothing) {
    HtmlEditDocument document = make_html_document("<p><b>ab</b></p>");
    const HtmlEditDocument before = clone_html_document(document);
    // One document serves both formats, which works only because the first toggle leaves it
    // unchanged.
    for (const InlineFormat& format : {plain(K::Bold), plain(K::Italic)}) {
        const auto result = toggle_run_inline_format(document, 0, 1, 1, format);
        ASSERT_TRUE(result.has_value());
        // The caret after "a" lies at byte 7: six bytes of "<p><b>" plus one. The extra
        // parentheses keep the comma between the braces from splitting the macro's arguments.
        EXPECT_EQ(*result, (InlineEditRange{7, 7}));
        EXPECT_EQ(document, before);
    }
}

// A refusal must not leave a half-made edit, so the whole document is compared, tables and caret
// hint included.
TEST(HtmlInlineEdits, RefusedEditsLeaveTheDocumentAsItWas) {
    struct Case {
        const char* name;
        Edit edit;
        std::string source;
        std::uint64_t run;
        std::uint64_t start;
        std::uint64_t end;
        InlineFormat format;
        HtmlEditError error;
    };
    // The order of the checks is part of the contract. Wrap looks at the format first: run 7 with
    // a reversed selection and the colour "#ab" reports the colour. Toggle looks at the run, then
    // the selection, then the format, so the same input reports the missing run. Toggle checks the
    // format even at a caret, where it would change nothing, and a colour format without a value
    // is refused as an unsafe colour.
    const std::vector<Case> cases = {
        {"run gone", Edit::Wrap, "<p>ab</p>", 1, 0, 1, plain(K::Bold), HtmlEditError::RunGone},
        {"toggle on a run gone", Edit::Toggle, "<p>ab</p>", 3, 0, 1, plain(K::Bold),
         HtmlEditError::RunGone},
        {"reversed", Edit::Wrap, "<p>ab</p>", 0, 2, 1, plain(K::Bold),
         HtmlEditError::InvalidTextSelection},
        {"past the text", Edit::Toggle, "<p>ab</p>", 0, 1, 3, plain(K::Bold),
         HtmlEditError::InvalidTextSelection},
        {"inside a character", Edit::Wrap, "<p>\u00e9</p>", 0, 1, 2, plain(K::Bold),
         HtmlEditError::InvalidTextSelection},
        {"two hex digits", Edit::Wrap, "<p>ab</p>", 0, 0, 1, valued(K::Color, "#ab"),
         HtmlEditError::UnsafeColor},
        {"custom property", Edit::Wrap, "<p>ab</p>", 0, 0, 1, valued(K::Background, "var(--x)"),
         HtmlEditError::UnsafeColor},
        {"angle unit", Edit::Wrap, "<p>ab</p>", 0, 0, 1, valued(K::Color, "hsl(120deg 50% 50%)"),
         HtmlEditError::UnsafeColor},
        {"no colour at all", Edit::Toggle, "<p>ab</p>", 0, 0, 1, plain(K::Color),
         HtmlEditError::UnsafeColor},
        {"colour checked even at a caret", Edit::Toggle, "<p>ab</p>", 0, 1, 1,
         valued(K::Color, "url(x)"), HtmlEditError::UnsafeColor},
        {"script scheme", Edit::Wrap, "<p>ab</p>", 0, 0, 1, valued(K::Link, "JavaScript:alert(1)"),
         HtmlEditError::UnsafeReference},
        {"tab in the target", Edit::Toggle, "<p>ab</p>", 0, 0, 1, valued(K::Link, "https://a\tb"),
         HtmlEditError::UnsafeReference},
        // Which check comes first when two would fail.
        {"wrap checks the format before the selection", Edit::Wrap, "<p>ab</p>", 7, 2, 1,
         valued(K::Color, "#ab"), HtmlEditError::UnsafeColor},
        {"toggle checks the run first", Edit::Toggle, "<p>ab</p>", 7, 2, 1, valued(K::Color, "#ab"),
         HtmlEditError::RunGone},
        {"toggle checks the selection before the format", Edit::Toggle, "<p>ab</p>", 0, 2, 1,
         valued(K::Link, "javascript:x"), HtmlEditError::InvalidTextSelection},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HtmlEditDocument document = make_html_document(c.source);
        // A hint is set so that a refused edit which clears or moves it fails the comparison
        // below.
        document.caret_hint = 2;
        const HtmlEditDocument before = clone_html_document(document);
        const auto result =
            c.edit == Edit::Wrap
                ? wrap_run_selection(document, c.run, c.start, c.end, c.format)
                : toggle_run_inline_format(document, c.run, c.start, c.end, c.format);
        // Must hold before the next line, as there is an error to read only when the edit was
        // refused.
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error(), c.error);
        EXPECT_EQ(document, before);
    }
}

// The result holds the decoded text to write before the selection, the selection's source, the
// source range to replace, and the decoded text to write after it. The outer two strings are empty
// unless an end of the selection cuts through a reference.
TEST(HtmlInlineEdits, LocateRunSelectionMapsDecodedTextToSource) {
    struct Case {
        std::string source;
        std::uint64_t start;
        std::uint64_t end;
        RunSelectionSpan expected;
    };
    // "<p>" is 3 bytes; the run starts at 3.
    const std::vector<Case> cases = {
        {"<p>abc</p>", 1, 2, {"", "b", 4, 5, ""}},
        {"<p>abc</p>", 0, 0, {"", "", 3, 3, ""}},
        {"<p>abc</p>", 3, 3, {"", "", 6, 6, ""}},
        {"<p>a&amp;b</p>", 1, 1, {"", "", 4, 4, ""}},
        {"<p>a&amp;b</p>", 2, 2, {"", "", 9, 9, ""}},
        {"<p>a&amp;b</p>", 0, 3, {"", "a&amp;b", 3, 10, ""}},
        {"<p>x\r\ny</p>", 1, 2, {"", "\r\n", 4, 6, ""}},
        {"<p>&NotEqualTilde;</p>", 3, 3, {"\u2242", "", 3, 18, "\u0338"}},
        {"<p>&NotEqualTilde;&lt;</p>", 3, 6, {"\u2242", "\u0338&lt;", 3, 22, ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source + " " + std::to_string(c.start) + ".." + std::to_string(c.end));
        const HtmlEditDocument document = make_html_document(c.source);
        // Each source holds a single run, hence the fixed index 0.
        const auto span = locate_run_selection(document, 0, c.start, c.end);
        ASSERT_TRUE(span.has_value());
        EXPECT_EQ(*span, c.expected);
    }
}

// If "<" were replaced before "&", the ampersand of the new "&lt;" would be escaped again. Input
// that already looks like a reference is treated as literal text, so "&amp;" becomes "&amp;amp;".
TEST(HtmlInlineEdits, EscapingReplacesAmpersandsFirst) {
    struct Case {
        // The views point at string literals, which live as long as the program, so nothing
        // dangles here.
        std::string_view input;
        std::string_view text;
        std::string_view attribute;
    };
    const std::vector<Case> cases = {
        {"", "", ""},
        {"plain", "plain", "plain"},
        {"a&b<c>d\"e'f", "a&amp;b&lt;c&gt;d\"e'f", "a&amp;b&lt;c&gt;d&quot;e&#39;f"},
        {"&amp;&lt;", "&amp;amp;&amp;lt;", "&amp;amp;&amp;lt;"},
        {"\u00e9\"", "\u00e9\"", "\u00e9&quot;"},
    };
    for (const Case& c : cases) {
        // Quotes pass through unchanged in text and are replaced in attributes, where either kind
        // could end the value.
        EXPECT_EQ(escape_html_edit_text(c.input), c.text) << c.input;
        EXPECT_EQ(escape_html_attribute(c.input), c.attribute) << c.input;
    }
}

TEST(HtmlInlineEdits, SpliceRescansAndClearsTheCaretHint) {
    HtmlEditDocument document = make_html_document("<p>ab</p><p>cd</p>");
    // The hint gives the splice something to clear; the comparison with a fresh scan would fail if
    // it were kept.
    document.caret_hint = 4;
    // Bytes 3 to 5 are the "ab" of the first paragraph. The new text brings its own markup, so the
    // run, its bold style and the image can come only from scanning the result again.
    splice_html_source(document, 3, 5, "<b>x&amp;y</b><img src=\"a.png\">");
    EXPECT_EQ(document, make_html_document("<p><b>x&amp;y</b><img src=\"a.png\"></p><p>cd</p>"));
    // Stops the test before the runs are indexed below if the scan did not find both.
    ASSERT_EQ(document.runs.size(), 2u);
    EXPECT_EQ(document.runs[0].text, "x&y");
    EXPECT_TRUE(document.runs[0].style.bold);
    EXPECT_EQ(document.images.size(), 1u);

    // Replacing everything with nothing is allowed and gives the document of an empty source.
    splice_html_source(document, 0, document.source.size(), "");
    EXPECT_EQ(document, make_html_document(""));
}

// The bytes of the tag go, including the slash of "<img src="y.png"/>", and the text on both sides
// stays. Images are addressed by index, and the tables are rebuilt after each deletion.
TEST(HtmlInlineEdits, DeleteImageRemovesItsTagOnly) {
    HtmlEditDocument document =
        make_html_document("<p>a<img src=\"x.png\" alt=\"x\">b<img src=\"y.png\"/></p>");
    // The later image goes first, so index 0 still names the same image in the next step.
    ASSERT_TRUE(delete_html_image(document, 1).has_value());
    EXPECT_EQ(document, make_html_document("<p>a<img src=\"x.png\" alt=\"x\">b</p>"));
    ASSERT_TRUE(delete_html_image(document, 0).has_value());
    EXPECT_EQ(document, make_html_document("<p>ab</p>"));

    // No image is left at this point, so index 0 is past the end of the table and must be refused
    // without a change.
    const HtmlEditDocument before = clone_html_document(document);
    const auto gone = delete_html_image(document, 0);
    ASSERT_FALSE(gone.has_value());
    EXPECT_EQ(gone.error(), HtmlEditError::ImageGone);
    EXPECT_EQ(document, before);
}

// Colours are compared without regard to case or blanks, so "RGB( 1,2,3 )" equals "rgb(1, 2, 3)".
// Link targets must match exactly, and a link format without a target is not carried even by a
// linked run. A text colour never answers for a background.
TEST(HtmlInlineEdits, RunCarriesAFormatByItsStyle) {
    HtmlInlineStyle style;
    style.bold = true;
    style.color = "RGB( 1,2,3 )";
    style.href = "https://a.test/X";
    struct Case {
        InlineFormat format;
        bool carried;
    };
    const std::vector<Case> cases = {
        {plain(K::Bold), true},
        {plain(K::Italic), false},
        {valued(K::Color, "rgb(1, 2, 3)"), true},
        {valued(K::Color, "rgb(1, 2, 4)"), false},
        {valued(K::Background, "rgb(1,2,3)"), false},
        {valued(K::Link, "https://a.test/X"), true},
        {valued(K::Link, "https://a.test/x"), false},
        {plain(K::Link), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(run_has_inline_format(style, c.format), c.carried)
            << static_cast<int>(c.format.kind) << " " << c.format.text.value_or("-");
    }
    // Outer tabs and line ends are ignored too, but a common beginning is not enough: "#abc" and
    // "#abcd" differ.
    EXPECT_TRUE(css_colors_equal("\t#ABC\n", "#abc"));
    EXPECT_FALSE(css_colors_equal("#abc", "#abcd"));
}

// Wrappers are listed from the outermost inwards, so closers are written in reverse order. They
// are built from the tag name, giving "</b>", while openers repeat the stored tag as written,
// "<B>" included.
TEST(HtmlInlineEdits, WrapperClosersAndOpeners) {
    const std::vector<HtmlWrapperTag> wrappers = {{"span", "<span class=\"a\">"}, {"b", "<B>"}};
    EXPECT_EQ(html_wrapper_closers(wrappers), "</b></span>");
    EXPECT_EQ(html_wrapper_openers(wrappers), "<span class=\"a\"><B>");
    EXPECT_EQ(html_wrapper_closers({}), "");

    // Only the wrappers after the last table cell may be reopened: of td, b, th, i and u just i
    // and u remain. Repeating a cell tag would add a cell to the row. Without a cell in the list,
    // all wrappers are kept.
    const std::vector<HtmlWrapperTag> in_cells = {
        {"td", "<td>"}, {"b", "<b>"}, {"th", "<th>"}, {"i", "<i>"}, {"u", "<u>"}};
    EXPECT_EQ(html_reopenable_wrappers(in_cells),
              (std::vector<HtmlWrapperTag>{{"i", "<i>"}, {"u", "<u>"}}));
    EXPECT_EQ(html_reopenable_wrappers(wrappers), wrappers);
}

// Random documents and selections: what plan_run_inline_format_toggle works out, applied, is what
// toggle_run_inline_format does (same refusals, same documents), and several splices made
// together give the document of making them one by one from the last to the first.
TEST(HtmlInlineEdits, PlannedTogglesAndSplicesMadeTogetherMatchTheOneByOneEdits) {
    // The parts are joined without regard to nesting, so unclosed and stray tags occur. The
    // reference and the three-byte character make decoded and source offsets differ.
    const char* const parts[] = {"<p>",
                                 "</p>",
                                 "<b>",
                                 "</b>",
                                 "<i>",
                                 "</i>",
                                 "text ",
                                 "a&amp;b",
                                 "<br>",
                                 "<li>",
                                 "</li>",
                                 "<pre>",
                                 "</pre>",
                                 "<span style=\"font-weight:bold\">",
                                 "</span>",
                                 "<td>",
                                 "\xE4\xB8\xAD",
                                 "  ",
                                 "<a href=\"x.html\">",
                                 "</a>"};
    // The last colour is one the rule refuses, so the runs also compare how both functions fail.
    const InlineFormat formats[] = {plain(K::Bold),
                                    plain(K::Italic),
                                    plain(K::Underline),
                                    valued(K::Color, "red"),
                                    valued(K::Link, "https://e.test/"),
                                    valued(K::Color, "url(x)")};
    for (std::uint32_t seed = 1; seed <= 300; ++seed) {
        // The seed alone fixes the sequence, and the trace prints it with the source, so a failing
        // case can be repeated.
        std::mt19937 rng(seed);
        const std::string source = html_test::random_source(rng, parts, 2, 30);
        SCOPED_TRACE(testing::Message() << "seed " << seed << " source " << source);
        const HtmlEditDocument original = make_html_document(source);
        // Without text there is nothing to toggle; the splice checks further down are skipped for
        // this source too.
        if (original.runs.empty()) {
            continue;
        }
        // One toggle, planned and made.
        const std::uint64_t run = rng() % (original.runs.size() + 1);
        // A missing run counts as length 0, so the table is not read past its end.
        const std::uint64_t length =
            run < original.runs.size() ? original.runs[run].text.size() : 0;
        // With a length of 5 the offsets go from 0 to 6, and 6 lies past the text, so invalid
        // selections are tried as well.
        std::uint64_t text_start = rng() % (length + 2);
        std::uint64_t text_end = rng() % (length + 2);
        // Reversed ends are put in order about three times in four; the rest stay reversed to
        // reach the refusal.
        if (text_end < text_start && rng() % 4 != 0) {
            std::swap(text_start, text_end);
        }
        const InlineFormat& format = formats[rng() % std::size(formats)];
        HtmlEditDocument made = original;
        const auto toggled = toggle_run_inline_format(made, run, text_start, text_end, format);
        // Planning works on the untouched original, while the toggle above changed its own copy.
        const auto planned =
            plan_run_inline_format_toggle(original, run, text_start, text_end, format);
        ASSERT_EQ(toggled.has_value(), planned.has_value());
        if (!toggled) {
            EXPECT_EQ(toggled.error(), planned.error());
        } else {
            HtmlEditDocument applied = original;
            // The plan has no splice when the source stays as it is, as for a toggle at a caret.
            if (planned->splice) {
                splice_html_source_all(applied, {*planned->splice});
            }
            // Comes after the splice, because splicing clears the hint and would wipe it out.
            if (planned->sets_caret_hint) {
                applied.caret_hint = planned->range.start;
            }
            EXPECT_EQ(planned->range, *toggled);
            EXPECT_EQ(applied, made);
        }

        // Splices at random points (ordered, touching allowed), together and one by one.
        std::vector<std::uint64_t> cuts;
        const int splice_count = 1 + static_cast<int>(rng() % 6);
        for (int i = 0; i < 2 * splice_count; ++i) {
            // The end of the source is a possible cut as well, so text can be appended.
            std::uint64_t at = rng() % (source.size() + 1);
            // Bytes of the form 10xxxxxx continue a UTF-8 character. A cut on the second or third
            // byte of the three-byte part moves on to its end, so no splice breaks a character.
            while (at < source.size() && (static_cast<unsigned char>(source[at]) & 0xC0) == 0x80) {
                ++at;
            }
            cuts.push_back(at);
        }
        // Sorting makes consecutive pairs ordered and free of overlap: cuts 9, 2, 5 and 5 give 2
        // to 5 and 5 to 9. Equal cuts within a pair make an insertion.
        std::sort(cuts.begin(), cuts.end());
        // The empty text turns a splice into a deletion, and the lone tags can change the
        // structure of everything that follows.
        static constexpr std::string_view kTexts[] = {"",    "<b>",  "</b>",         "x",
                                                      "<p>", "&lt;", "</span><span>"};
        std::vector<HtmlSourceSplice> splices;
        for (std::size_t i = 0; i + 1 < cuts.size(); i += 2) {
            splices.push_back(
                {cuts[i], cuts[i + 1], std::string(kTexts[rng() % std::size(kTexts)])});
        }
        HtmlEditDocument together = original;
        together.caret_hint = 3;
        splice_html_source_all(together, splices);
        HtmlEditDocument one_by_one = original;
        // Going from the last to the first keeps the earlier offsets valid. If 2 to 5 were
        // replaced by "x" first, everything behind it would move back by two and the splice at 5
        // to 9 would hit the wrong bytes.
        for (auto it = splices.rbegin(); it != splices.rend(); ++it) {
            splice_html_source(one_by_one, it->start, it->end, it->text);
        }
        EXPECT_EQ(together, one_by_one);
        // Compares with a full scan as well, so an error shared by both ways of splicing cannot
        // hide. It also shows that the hint of 3 is gone.
        EXPECT_EQ(together, make_html_document(one_by_one.source));
        // A new document from the splices (a fresh scan when they span half the source or more,
        // else a spliced copy) is the same document, caret hint included.
        HtmlEditDocument hinted = original;
        hinted.caret_hint = 3;
        EXPECT_EQ(spliced_html_document(hinted, splices), together);
        // With no splices the result is a plain copy, and here the hint is kept.
        EXPECT_EQ(spliced_html_document(hinted, {}), hinted);
    }
}

}  // namespace
}  // namespace qm
