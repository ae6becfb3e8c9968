// Block formatting edits: writing and removing block formats on whole documents, taking a
// format off enclosing elements in place, the tag helpers, batches of source edits, blank
// markup and the position of new body content.

#include "ui/html_document/html_block_edits.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "ui/html_document/html_document.h"
#include "ui/html_document/html_scanner.h"

namespace qm {
namespace {

// The index of the block holding the run whose text is `run_text`; the block count (an index
// that no longer exists) for the empty text.
std::uint64_t block_holding(const HtmlEditDocument& document, const std::string& run_text) {
    // An empty text deliberately yields an index one past the last block, which the out-of-range
    // cases use to provoke BlockGone. A real index runs from 0 to blocks.size() - 1.
    if (run_text.empty()) {
        return document.blocks.size();
    }
    // The first run with this exact text wins, so a case has to give its target block a text that
    // no earlier run in the same source has.
    for (const HtmlTextRun& run : document.runs) {
        if (run.text == run_text) {
            return run.block;
        }
    }
    // ADD_FAILURE marks the test as failed but does not leave the function. A mistyped block text
    // therefore reports the source and still returns an out-of-range index, not that of some
    // unrelated block.
    ADD_FAILURE() << "no run '" << run_text << "' in " << document.source;
    return document.blocks.size();
}

// One edit of one block: the source, the block (by the text of its run), the format and the
// whole source afterwards, or the error (and then the document must be exactly as before).
struct BlockEditCase {
    std::string name;
    std::string source;
    // Names the block by its text, so the case does not depend on how many blocks the scanner
    // makes. Empty selects the out-of-range index.
    std::string block_text;
    BlockFormatKind kind;
    // Depends on the kind: the level for a heading (1 to 6 are valid) or an indent, and for a list
    // 0 for ordered and 1 for bullet. The removal cases set it to 0 and never pass it on.
    std::uint8_t parameter;
    // Compared only when no error is set, so the error cases leave it empty.
    std::string expected;
    // Left out of the initializer for a successful case, which makes it nullopt. expect_block_edit
    // picks its branch on this field.
    std::optional<HtmlEditError> error;
};

// The ASSERT macros return from this helper only, so a failing case does not stop the loop in the
// calling test and the cases after it still run.
void expect_block_edit(const BlockEditCase& c, const HtmlEditDocument& before,
                       const HtmlEditDocument& after, const Expected<void, HtmlEditError>& result) {
    if (c.error) {
        // Must be fatal: reading error() from a result that holds a value is undefined, and the
        // next line does so.
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error(), *c.error);
        // Compares the whole document and not just its source, so an edit that fails after
        // touching the tables is caught as well.
        EXPECT_EQ(after, before);
        return;
    }
    // The message is built only when the assertion fails, so error() is not read from a successful
    // result.
    ASSERT_TRUE(result.has_value()) << html_edit_error_message(result.error());
    EXPECT_EQ(after.source, c.expected);
    // The edit leaves a scanned document behind, as if built from the new source.
    EXPECT_EQ(after, make_html_document(c.expected));
}

// Short names keep the case tables readable. The tables also cast raw numbers such as 9 and 7 to
// BlockFormatKind, and those are expected to behave like kPre.
constexpr auto kPara = BlockFormatKind::Paragraph;
constexpr auto kHeading = BlockFormatKind::Heading;
constexpr auto kList = BlockFormatKind::List;
constexpr auto kIndent = BlockFormatKind::Indent;
constexpr auto kQuote = BlockFormatKind::Quote;
constexpr auto kPre = BlockFormatKind::Preformatted;

// An own element that closes is renamed, or wrapped when the format is a quote or a list. Without
// a closed own element the block is wrapped: "<p>a" as heading 2 gives "<h2><p>a</h2>". Indent
// differs, since it changes only the opening tag and so works on "<p>a" in place.
TEST(HtmlBlockWrite, RewritesTheSourceAroundTheBlock) {
    // A list item that leaves its list splits that list, and both halves repeat the opening tag
    // with its attributes. With items a, b, c and b made a heading, the list closes after a, the
    // h2 stands alone, and a copy of the list opens for c. At the first or last item, one half
    // stays behind as an empty list.
    const std::vector<BlockEditCase> cases = {
        {"paragraph renamed to heading keeps attributes", "<p class=\"x\">a</p>", "a", kHeading, 2,
         "<h2 class=\"x\">a</h2>"},
        {"upper-case tags renamed in place", "<P id=t>a</P>", "a", kPre, 0, "<pre id=t>a</pre>"},
        {"heading to paragraph", "<h1>a</h1><p>b</p>", "a", kPara, 0, "<div>a</div><p>b</p>"},
        {"kind above 5 acts as preformatted", "<p>a</p>", "a", static_cast<BlockFormatKind>(9), 0,
         "<pre>a</pre>"},
        {"paragraph made a quote is wrapped", "<p>a</p>", "a", kQuote, 0,
         "<blockquote><p>a</p></blockquote>"},
        {"paragraph made an ordered list is wrapped", "<p>a</p>", "a", kList, 0,
         "<ol><li><p>a</p></li></ol>"},
        {"text without a block element is wrapped", "a<br>b", "a", kHeading, 3, "<h3>a<br>b</h3>"},
        {"own element without its closing tag is wrapped", "<p>a", "a", kHeading, 2,
         "<h2><p>a</h2>"},
        {"middle list item made a heading splits the list",
         "<ul class=\"l\"><li>a</li><li>b</li><li>c</li></ul>", "b", kHeading, 2,
         "<ul class=\"l\"><li>a</li></ul><h2>b</h2><ul class=\"l\"><li>c</li></ul>"},
        {"first list item made a heading leaves an empty list before it",
         "<ul><li>a</li><li>b</li></ul>", "a", kHeading, 2,
         "<ul></ul><h2>a</h2><ul><li>b</li></ul>"},
        {"list item made a paragraph", "<ol><li>a</li><li>b</li></ol>", "b", kPara, 0,
         "<ol><li>a</li></ol><div>b</div><ol></ol>"},
        {"list item made a quote becomes a div inside it, the list split around it",
         "<ol start=\"3\"><li>a</li></ol>", "a", kQuote, 0,
         "<ol start=\"3\"></ol><blockquote><div>a</div></blockquote><ol start=\"3\"></ol>"},
        {"middle ordered item made bullet", "<ol><li>a</li><li>b</li><li>c</li></ol>", "b", kList,
         1, "<ol><li>a</li></ol><ul><li>b</li></ul><ol><li>c</li></ol>"},
        {"list kind change keeps the list's attributes",
         "<ul type=\"disc\"><li id=\"i\">a</li></ul>", "a", kList, 0,
         "<ul type=\"disc\"></ul><ol type=\"disc\"><li id=\"i\">a</li></ol><ul "
         "type=\"disc\"></ul>"},
        {"list of the requested kind is left alone", "<ul><li>a</li></ul>", "a", kList, 1,
         "<ul><li>a</li></ul>"},
        {"inline wrapper between list and item is closed and reopened",
         "<ul><span><li>a</li></span></ul>", "a", kHeading, 1,
         "<ul><span></span></ul><h1>a</h1><ul><span></span></ul>"},
        {"indent replaces the old indent token and keeps the others",
         "<p class=\"x ql-indent-1\">a</p>", "a", kIndent, 3, "<p class=\"x ql-indent-3\">a</p>"},
        {"indent 0 on the only indent token leaves an empty class",
         "<p class=\"ql-indent-2\">a</p>", "a", kIndent, 0, "<p class=\"\">a</p>"},
        {"indent on an element without class adds one", "<li>a</li>", "a", kIndent, 2,
         "<li class=\"ql-indent-2\">a</li>"},
        {"indent on an unquoted class quotes it", "<p class=x>a</p>", "a", kIndent, 1,
         "<p class=\"x ql-indent-1\">a</p>"},
        {"indent re-escapes the decoded class value", "<p class='a&amp;b'>a</p>", "a", kIndent, 1,
         "<p class='a&amp;b ql-indent-1'>a</p>"},
        {"indent on an own element without closing tag stays in place", "<p>a", "a", kIndent, 1,
         "<p class=\"ql-indent-1\">a"},
        {"indent without an own element wraps, also for level 0", "a", "a", kIndent, 0,
         "<div class=\"ql-indent-0\">a</div>"},
        {"only the block's range is rewritten",
         "<!-- keep --><p>a</p><table><tr><td>b</td></tr></table>", "a", kHeading, 4,
         "<!-- keep --><h4>a</h4><table><tr><td>b</td></tr></table>"},
        {"heading level 7 is refused", "<p>a</p>", "a", kHeading, 7, "",
         HtmlEditError::InvalidHeadingLevel},
        {"heading level 0 is refused", "<p>a</p>", "a", kHeading, 0, "",
         HtmlEditError::InvalidHeadingLevel},
        {"block index out of range", "<p>a</p>", "", kQuote, 0, "", HtmlEditError::BlockGone},
    };
    for (const BlockEditCase& c : cases) {
        SCOPED_TRACE(c.name);
        HtmlEditDocument document = make_html_document(c.source);
        // The edit works on the document in place, so the state to compare with has to be copied
        // before the call.
        const HtmlEditDocument before = clone_html_document(document);
        const auto result = write_html_block_format(document, block_holding(document, c.block_text),
                                                    c.kind, c.parameter);
        expect_block_edit(c, before, document, result);
    }
}

// The split gives "<ul><li>a</li></ul><h2>b</h2><ul><li>c</li></ul>". The tables must follow the
// new markup: b loses its list and gains level 2, while c is still a bullet in the second list.
TEST(HtmlBlockWrite, SplitListItemIsScannedWithItsNewFormat) {
    HtmlEditDocument document = make_html_document("<ul><li>a</li><li>b</li><li>c</li></ul>");
    ASSERT_TRUE(write_html_block_format(document, block_holding(document, "b"), kHeading, 2));
    // The block is looked up again by its text, because the edit has replaced the tables and an
    // index from before it need not name the same block. The reference holds only while the
    // document is not edited again.
    const HtmlBlock& heading = document.blocks[block_holding(document, "b")];
    EXPECT_EQ(heading.kind, kHtmlBlockHeading);
    EXPECT_EQ(heading.heading_level, 2);
    EXPECT_EQ(heading.list, kHtmlListNone);
    EXPECT_EQ(document.blocks[block_holding(document, "c")].list, kHtmlListBullet);
}

// A format on the block's own element is taken off by renaming it or dropping the class token. A
// format on an enclosing element is taken off by splitting: the part before, the block inside a
// renamed copy, and the part after. For the second paragraph of a quote this gives the quote with
// a, a div with b, then an empty quote.
TEST(HtmlBlockRemove, TakesTheFormatOffTheBlockAndItsEnclosingElements) {
    // The renamed copy keeps the carrier's other attributes, such as cite, and elements between
    // carrier and block are closed and reopened around it. Tags are copied as written, so
    // "</BLOCKQUOTE >" becomes "</div >" with its space. Where nothing carries the format, or the
    // elements do not nest or close properly, the result is UnsafeBlockStructure and the document
    // stays as it was.
    const std::vector<BlockEditCase> cases = {
        {"heading becomes a div with its attributes", "<h3 class=\"c\" id=\"i\">a</h3>", "a",
         kHeading, 0, "<div class=\"c\" id=\"i\">a</div>"},
        {"code block class token dropped, pre renamed",
         "<pre class=\"ql-code-block other\">a</pre>", "a", kPre, 0,
         "<div class=\"other\">a</div>"},
        {"code block class on a div", "<div class=\"ql-code-block\">a</div>", "a", kPre, 0,
         "<div class=\"\">a</div>"},
        {"indent token dropped", "<p class=\"x ql-indent-2\">a</p>", "a", kIndent, 0,
         "<p class=\"x\">a</p>"},
        {"quote split around the second of two paragraphs",
         "<blockquote><p>a</p><p>b</p></blockquote>", "b", kQuote, 0,
         "<blockquote><p>a</p></blockquote><div><p>b</p></div><blockquote></blockquote>"},
        {"closing tags are kept as written in the split part",
         "<BlockQuote cite=\"x\"><p>a</p><p>b</p>\n</BLOCKQUOTE >", "a", kQuote, 0,
         "<BlockQuote cite=\"x\"></BLOCKQUOTE ><div cite=\"x\"><p>a</p></div >"
         "<BlockQuote cite=\"x\"><p>b</p>\n</BLOCKQUOTE >"},
        {"the chain below the carrier is split too", "<blockquote><div><p>a</p></div></blockquote>",
         "a", kQuote, 0,
         "<blockquote><div></div></blockquote><div><div><p>a</p></div></div>"
         "<blockquote><div></div></blockquote>"},
        {"list item and its list both lose the list", "<ol><li data-list=\"bullet\">a</li></ol>",
         "a", kList, 0, "<ol></ol><div><div >a</div></div><ol></ol>"},
        // A paragraph inside an item (the editor's own markup) takes the item along on the side
        // where the item holds nothing else, so that no empty item is left to show a line.
        {"paragraph alone in its item", "<ol><li><p>a</p></li><li><p>b</p></li></ol>", "a", kList,
         0, "<ol></ol><div><div><p>a</p></div></div><ol><li><p>b</p></li></ol>"},
        {"second paragraph of an item", "<ol><li><p>a</p><p>b</p></li></ol>", "b", kList, 0,
         "<ol><li><p>a</p></li></ol><div><div><p>b</p></div></div><ol></ol>"},
        {"first paragraph of an item", "<ul><li><p>a</p>\n<p>b</p></li></ul>", "a", kList, 0,
         "<ul></ul><div><div><p>a</p></div></div><ul><li>\n<p>b</p></li></ul>"},
        {"middle paragraph splits its item", "<ol><li><p>a</p><p>b</p><p>c</p></li></ol>", "b",
         kList, 0,
         "<ol><li><p>a</p></li></ol><div><div><p>b</p></div></div><ol><li><p>c</p></li></ol>"},
        {"indented div around a paragraph keeps its other classes",
         "<div class=\"ql-indent-1 k\"><p>a</p></div>", "a", kIndent, 0,
         "<div class=\"ql-indent-1 k\"></div><div class=\"k\"><p>a</p></div>"
         "<div class=\"ql-indent-1 k\"></div>"},
        {"nothing carries the format", "<p>a</p>", "a", kQuote, 0, "",
         HtmlEditError::UnsafeBlockStructure},
        {"paragraph is never carried", "<div><p>a</p></div>", "a", kPara, 0, "",
         HtmlEditError::UnsafeBlockStructure},
        {"block holding another block", "<blockquote>a<p>b</p></blockquote>", "a", kQuote, 0, "",
         HtmlEditError::UnsafeBlockStructure},
        {"own element never closes", "<h1>a", "a", kHeading, 0, "",
         HtmlEditError::UnsafeBlockStructure},
        {"text without an own element", "x", "x", kHeading, 0, "",
         HtmlEditError::UnsafeBlockStructure},
        {"mis-nested own element", "<blockquote><h2>a</blockquote></h2>", "a", kHeading, 0, "",
         HtmlEditError::UnsafeBlockStructure},
        {"block index out of range", "<h1>a</h1>", "", kHeading, 0, "", HtmlEditError::BlockGone},
    };
    for (const BlockEditCase& c : cases) {
        SCOPED_TRACE(c.name);
        HtmlEditDocument document = make_html_document(c.source);
        const HtmlEditDocument before = clone_html_document(document);
        const auto result =
            remove_html_block_format(document, block_holding(document, c.block_text), c.kind);
        expect_block_edit(c, before, document, result);
    }
}

// Taking a format off enclosing elements in place: handled with the whole new source, not
// handled (the source unchanged), or an error (the document unchanged).
struct AncestorCase {
    std::string name;
    std::string source;
    std::string block_text;
    BlockFormatKind kind;
    // Three outcomes are kept apart: Handled, NotHandled (a normal answer that changes nothing)
    // and an error. For the last two, expected is left empty and is not read.
    Expected<AncestorFormatStrip, HtmlEditError> result;
    std::string expected;  // for Handled
};

// Here the carriers are renamed where they stand, with no split and no empty leftovers.
// "<ol><li><p>a</p></li></ol>" simply becomes two nested divs around the paragraph, where
// remove_html_block_format would leave an empty list on each side.
TEST(HtmlBlockAncestor, StripsEnclosingElementsThatHoldOnlyTheBlock) {
    using enum AncestorFormatStrip;
    // Wraps the code in std::unexpected so that a table row can convert it to the error side of
    // the result field.
    const auto error = [](HtmlEditError e) { return std::unexpected(e); };
    // Renaming in place would also change whatever else the carrier holds, so a second paragraph
    // or loose text beside the block gives NotHandled. White space and complete comments do not
    // count as content, but an unterminated comment does.
    const std::vector<AncestorCase> cases = {
        {"quote around one paragraph renamed in place", "<blockquote><p>a</p></blockquote>", "a",
         kQuote, Handled, "<div><p>a</p></div>"},
        {"blank markup beside the block is fine",
         "<blockquote cite=x>\n <!-- c --><p>a</p>\n</blockquote>", "a", kQuote, Handled,
         "<div cite=x>\n <!-- c --><p>a</p>\n</div>"},
        {"a chain of list and item", "<ol><li><p>a</p></li></ol>", "a", kList, Handled,
         "<div><div><p>a</p></div></div>"},
        {"class-only change keeps the name", "<div class=\"ql-indent-1 x\"><p>a</p></div>", "a",
         kIndent, Handled, "<div class=\"x\"><p>a</p></div>"},
        {"quote holding two paragraphs", "<blockquote><p>a</p><p>b</p></blockquote>", "a", kQuote,
         NotHandled},
        {"quote holding text beside the block", "<blockquote>x<p>a</p></blockquote>", "a", kQuote,
         NotHandled},
        {"unterminated comment beside the block", "<blockquote><p>a</p><!-- x</blockquote>", "a",
         kQuote, NotHandled},
        {"no enclosing element carries it", "<div><p>a</p></div>", "a", kQuote, NotHandled},
        {"enclosing element never closes", "<blockquote><p>a</p>", "a", kQuote, NotHandled},
        {"block holding another block", "<blockquote><div>a<p>b</p></div></blockquote>", "a",
         kQuote, error(HtmlEditError::UnsafeBlockStructure)},
        {"carrier around text without an own element", "<span class=\"ql-indent-1\">a</span>", "a",
         kIndent, error(HtmlEditError::UnsafeBlockStructure)},
        {"block index out of range", "<blockquote><p>a</p></blockquote>", "", kQuote,
         error(HtmlEditError::BlockGone)},
    };
    for (const AncestorCase& c : cases) {
        SCOPED_TRACE(c.name);
        HtmlEditDocument document = make_html_document(c.source);
        const HtmlEditDocument before = clone_html_document(document);
        const auto result =
            strip_ancestor_block_format(document, block_holding(document, c.block_text), c.kind);
        // Compares value or error in one step. Being fatal in the test body itself, a mismatch
        // ends the whole test, so later cases do not run.
        ASSERT_EQ(result, c.result);
        // result is tested first because it may hold an error, in which case it must not be
        // dereferenced.
        if (result && *result == Handled) {
            EXPECT_EQ(document.source, c.expected);
            EXPECT_EQ(document, make_html_document(c.expected));
        } else {
            // Reached for both NotHandled and errors: neither may leave a partial change behind.
            EXPECT_EQ(document, before);
        }
    }
}

struct CarriesCase {
    std::string tag;
    BlockFormatKind kind;
    bool carries;
};

// Tag and attribute names match in any case, but class tokens and data-list values are
// case-sensitive: "QL-INDENT-1" and "Bullet" do not count.
TEST(HtmlBlockTags, WhichTagCarriesAFormat) {
    // Repeated attributes are treated differently. Only the first class attribute is read, so an
    // indent token in a second one is ignored, while any data-list with a known value counts, even
    // after "check". An indent token needs just the prefix "ql-indent-", so "ql-indent-x" carries
    // the format and "ql-indentx" does not.
    const std::vector<CarriesCase> cases = {
        {"<h4>", kHeading, true},
        {"<H6 class=x>", kHeading, true},
        {"<h7>", kHeading, false},
        {"<p>", kHeading, false},
        {"<li>", kList, true},
        {"<OL start=2>", kList, true},
        {"<p data-list=\"bullet\">", kList, true},
        {"<p DATA-LIST=ordered>", kList, true},
        {"<p data-list=\"check\">", kList, false},
        {"<p data-list=\"Bullet\">", kList, false},
        {"<p data-list=\"check\" data-list=\"ordered\">", kList, true},
        {"<p class=\"a ql-indent-4\">", kIndent, true},
        {"<p class=\"ql-indent-x\">", kIndent, true},
        {"<p class=\"ql-indentx\">", kIndent, false},
        {"<p class=\"QL-INDENT-1\">", kIndent, false},
        {"<p class=\"a\" class=\"ql-indent-1\">", kIndent, false},
        {"<blockquote cite=x>", kQuote, true},
        {"<q>", kQuote, false},
        {"<pre>", kPre, true},
        {"<div class=\"x\tql-code-block\">", kPre, true},
        {"<div class=\"ql-code-blocks\">", kPre, false},
        {"<pre>", static_cast<BlockFormatKind>(7), true},
        {"<p>", kPara, false},
        {"<div>", kPara, false},
        {"h1>", kHeading, false},
    };
    for (const CarriesCase& c : cases) {
        // The kind is cast to int for the message because a scoped enum has no stream output of
        // its own.
        EXPECT_EQ(tag_has_block_format(c.tag, c.kind), c.carries)
            << c.tag << " kind " << static_cast<int>(c.kind);
    }
}

struct StripCase {
    std::string tag;
    BlockFormatKind kind;
    // The element name after stripping, in lower case. It is "div" when the element itself was the
    // format, and unchanged when only a class or attribute was. A closing tag has to be renamed to
    // match it.
    std::string name;
    std::string result;
};

// Removing data-list leaves the white space around it, hence the two spaces in "<div
// class=\"x\">". A class value is rejoined with single spaces only if a token was dropped: "a
// ql-indent-2  b" becomes "a b", while "a  b" without such a token stays as written. Text that is
// no tag comes back unchanged.
TEST(HtmlBlockTags, StripsAFormatOffOneTag) {
    const std::vector<StripCase> cases = {
        {"<h2 id=\"a\">", kHeading, "div", "<div id=\"a\">"},
        {"<H2>", kHeading, "div", "<div>"},
        {"<p>", kHeading, "p", "<p>"},
        {"<li data-list=\"bullet\" class=\"x\">", kList, "div", "<div  class=\"x\">"},
        {"<p data-list=ordered data-list=\"bullet\">", kList, "p", "<p  >"},
        {"<p data-list=\"check\">", kList, "p", "<p data-list=\"check\">"},
        {"<ul>", kList, "div", "<div>"},
        {"<div class=\"a ql-indent-2  b\">", kIndent, "div", "<div class=\"a b\">"},
        {"<div class=ql-indent-2>", kIndent, "div", "<div class=\"\">"},
        {"<div class=\"a  b\">", kIndent, "div", "<div class=\"a  b\">"},
        {"<div>", kIndent, "div", "<div>"},
        {"<BLOCKQUOTE cite=x>", kQuote, "div", "<div cite=x>"},
        {"<pre class=\"ql-code-block x\">", kPre, "div", "<div class=\"x\">"},
        {"<p class=\"ql-code-block\">", kPre, "p", "<p class=\"\">"},
        {"<p>", kPara, "p", "<p>"},
        {"not a tag", kHeading, "div", "not a tag"},
    };
    for (const StripCase& c : cases) {
        const StrippedBlockTag stripped = strip_block_format_from_tag(c.tag, c.kind);
        EXPECT_EQ(stripped.name, c.name) << c.tag;
        EXPECT_EQ(stripped.tag, c.result) << c.tag;
    }
}

// The old name is matched in any case, and what follows it is kept, so "</H2 >" becomes "</div >".
// A different name, an opening tag or a cut-off tag is returned as it was.
TEST(HtmlBlockTags, RenamesAClosingTag) {
    EXPECT_EQ(rename_closing_tag("</H2 >", "h2", "div"), "</div >");
    EXPECT_EQ(rename_closing_tag("</blockquote>", "blockquote", "div"), "</div>");
    EXPECT_EQ(rename_closing_tag("</p>", "h2", "div"), "</p>");
    EXPECT_EQ(rename_closing_tag("<h2>", "h2", "div"), "<h2>");
    EXPECT_EQ(rename_closing_tag("</h", "h2", "div"), "</h");
}

struct ClassCase {
    std::string source;
    // Byte offset of the tag's "<" in source. It is not 0 in the last case, which shows that the
    // edit's range counts from the start of the source and not of the tag.
    std::uint64_t tag_at;
    std::string value;
    std::string result;
};

// The value is escaped for the quotes already there: in single quotes x'y becomes "x&#39;y". An
// unquoted or valueless class gets double quotes, and of two class attributes the first is
// changed. A missing one is added after the last attribute, before the slash in "<br/>".
TEST(HtmlBlockTags, SetsTheClassAttributeWithOneEdit) {
    const std::vector<ClassCase> cases = {
        {"<p class=\"a\">", 0, "b&\"", "<p class=\"b&amp;&quot;\">"},
        {"<p class='a'>", 0, "x'y", "<p class='x&#39;y'>"},
        {"<p class=a id=b>", 0, "c d", "<p class=\"c d\" id=b>"},
        {"<p class id=b>", 0, "c", "<p class=\"c\" id=b>"},
        {"<p CLASS>", 0, "c", "<p class=\"c\">"},
        {"<p id=b>", 0, "c", "<p id=b class=\"c\">"},
        {"<p hidden>", 0, "c", "<p hidden class=\"c\">"},
        {"<p>", 0, "c", "<p class=\"c\">"},
        {"<br/>", 0, "c", "<br class=\"c\"/>"},
        {"<p class=\"a\" class=\"b\">", 0, "", "<p class=\"\" class=\"b\">"},
        {"ab<p id=x>cd", 2, "c", "ab<p id=x class=\"c\">cd"},
    };
    for (const ClassCase& c : cases) {
        const std::optional<HtmlTag> tag = parse_html_tag(c.source, c.tag_at);
        ASSERT_TRUE(tag) << c.source;
        const SourceReplacement edit = set_class_attribute(*tag, c.value);
        // apply_source_edits takes a batch, so the single edit is put into a list of one.
        const std::vector<SourceReplacement> edits = {edit};
        const auto result = apply_source_edits(c.source, edits);
        ASSERT_TRUE(result) << c.source;
        EXPECT_EQ(*result, c.result) << c.source;
    }
}

struct EditBatchCase {
    std::string name;
    std::string source;
    // Each edit is start, end and new text. The range is half-open, in byte offsets of the
    // original source, so edits need no adjusting for one another; equal offsets insert without
    // removing anything.
    std::vector<SourceReplacement> edits;
    Expected<std::string, HtmlEditError> result;
};

// In the first case bytes 1 to 2 become "ab", "-" goes in at 4 and bytes 7 to 9 become "x", which
// gives "0ab23-456x9" whatever order the edits come in. Insertions at the same offset do keep
// their given order.
TEST(HtmlBlockSourceEdits, AppliesABatchOfNonOverlappingEdits) {
    const auto error = [](HtmlEditError e) { return std::unexpected(e); };
    // Touching ranges such as 2-4 and 4-6 are fine, and so is an insertion at a replacement's
    // start, but one inside it is an overlap. Offsets must also fall between characters: the
    // two-byte character at 1 may be replaced as 1-3, while offset 2 is refused. Ranges are judged
    // before overlaps, so a batch with both faults reports StaleSourceSelection.
    const std::vector<EditBatchCase> cases = {
        {"given out of order",
         "0123456789",
         {{7, 9, "x"}, {1, 2, "ab"}, {4, 4, "-"}},
         std::string("0ab23-456x9")},
        {"adjacent edits", "0123456789", {{2, 4, "A"}, {4, 6, "B"}}, std::string("01AB6789")},
        {"insertion at the start of a replacement",
         "0123",
         {{1, 3, "R"}, {1, 1, "I"}},
         std::string("0IR3")},
        {"two insertions at one place keep their order",
         "ab",
         {{1, 1, "x"}, {1, 1, "y"}},
         std::string("axyb")},
        {"whole source replaced", "abc", {{0, 3, ""}}, std::string("")},
        {"nothing to do", "abc", {}, std::string("abc")},
        {"multi-byte characters on their boundaries",
         "a\xC3\xA9z",
         {{1, 3, "e"}},
         std::string("aez")},
        {"edits sharing a byte",
         "0123456789",
         {{2, 5, "A"}, {4, 6, "B"}},
         error(HtmlEditError::UnsafeBlockStructure)},
        {"insertion inside a replacement",
         "0123",
         {{1, 3, "R"}, {2, 2, "I"}},
         error(HtmlEditError::UnsafeBlockStructure)},
        {"reversed range", "0123", {{3, 1, ""}}, error(HtmlEditError::StaleSourceSelection)},
        {"past the end", "0123", {{2, 5, ""}}, error(HtmlEditError::StaleSourceSelection)},
        {"inside a character",
         "a\xC3\xA9z",
         {{2, 2, "x"}},
         error(HtmlEditError::StaleSourceSelection)},
        {"out of range wins over an overlap",
         "0123",
         {{0, 2, ""}, {1, 2, ""}, {3, 9, ""}},
         error(HtmlEditError::StaleSourceSelection)},
    };
    for (const EditBatchCase& c : cases) {
        EXPECT_EQ(apply_source_edits(c.source, c.edits), c.result) << c.name;
    }
}

// Blank is narrower than what looks empty on screen: a vertical tab and a no-break space both
// count as content, as does any tag. A comment counts only when closed by "-->", so "-- >" leaves
// it open.
TEST(HtmlBlockBlank, WhiteSpaceAndCompleteCommentsOnly) {
    const std::vector<std::pair<std::string, bool>> cases = {
        {"", true},
        {" \t\n\r\f", true},
        {"<!-- a --> <!---->\n", true},
        {"<!-- <p>x</p> -->", true},
        {"<!--", false},
        {" <!-- a -- >", false},
        {"x", false},
        {"<br>", false},
        {"\v", false},
        {"\xC2\xA0", false},
        {"<!-- a -->x", false},
    };
    for (const auto& [text, blank] : cases) {
        EXPECT_EQ(is_blank_html(text), blank) << "'" << text << "'";
    }
}

struct AppendCase {
    std::string name;
    std::string source;
    std::string before;  // the result is where this text starts in the source; empty: its end
    // How many matches of before to skip: 0 takes the first, 1 the second.
    std::size_t occurrence = 0;
};

// The position is before the last closing body tag that is real markup, else before a closing html
// tag, else the end of the source. If the source ends inside a script, a skipped element such as
// svg, or a comment, the position moves ahead of its opening, since content added at the end would
// become part of it.
TEST(HtmlBlockAppend, FindsWhereNewBodyContentGoes) {
    const std::vector<AppendCase> cases = {
        {"full document", "<html><body><p>a</p></body>\n</html>", "</body>"},
        {"closing html only", "<html><p>a</p></html>", "</html>"},
        {"fragment", "<p>a</p>", ""},
        {"plain text with a stray less-than", "a < b </body>", "</body>"},
        {"unclosed script", "<p>a</p><script>if (a < b) {", "<script>"},
        {"script closed at the very end", "<p>a</p><script>x</script>", ""},
        {"script closing tag without its bracket", "<p>a</p><script>x</script", "<script>"},
        {"unclosed plaintext", "<p>a</p><plaintext>x</plaintext>", "<plaintext>"},
        {"closing body inside a script", "<body><script>\"</body>\"</script><p>a</p></body>",
         "</body>", 1},
        {"closing body inside a comment", "<p>a</p><!-- </body> -->", ""},
        {"closing body inside an open skipped element", "<p>a</p><svg></body>", "<svg>"},
        {"source ending inside a skipped element", "<p>a</p><template><p>b</p>", "<template>"},
        {"closing tags seen inside an unclosed head", "<html><head><body>a</body></html>", ""},
        {"closed head and title", "<html><head><title>t</title></head><body>a</body></html>",
         "</body>"},
        {"unterminated comment", "<p>a</p><!-- x", "<!--"},
        {"unterminated comment inside a skipped element", "<p>a</p><svg><!-- x", "<svg>"},
        {"the last closing body counts", "<body>a</body><body>b</body>", "</body>", 1},
        {"declaration with a quoted bracket", "<!x \">\"></body>", "</body>"},
        {"clipboard document with its header",
         "Version:0.9\r\nStartHTML:000097\r\n<html><body><!--StartFragment-->a<!--EndFragment-->"
         "</body></html>",
         "</body>"},
    };
    for (const AppendCase& c : cases) {
        // An empty before means the end of the source, so this value stays.
        std::size_t expected = c.source.size();
        if (!c.before.empty()) {
            expected = c.source.find(c.before);
            for (std::size_t i = 0; i < c.occurrence; ++i) {
                // Searching from one past the current match finds the next one. In the case with a
                // closing body inside a script the first match is at 15, within the script's
                // string, and the second at 40 is the real one.
                expected = c.source.find(c.before, expected + 1);
            }
            // Catches a case whose marker does not occur in its source, so that npos is not taken
            // for an expected position.
            ASSERT_NE(expected, std::string::npos) << c.name;
        }
        EXPECT_EQ(html_append_position(c.source), expected) << c.name;
    }
}

}  // namespace
}  // namespace qm
