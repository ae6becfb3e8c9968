// Text replacement in HTML edit documents: whole documents before and after an edit of their
// canvas text, the refusals that leave a document untouched, and the block helpers the edits
// share.

#include "ui/html_document/html_text_replace.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "tests/ui/html_document/html_random_source_test_support.h"
#include "ui/html_document/html_canvas_text.h"
#include "ui/html_document/html_scanner.h"

namespace qm {
namespace {

// U+FFFC, what one image adds to the canvas text.
const std::string kImageCanvasText = "\xEF\xBF\xBC";

// A row edits the canvas text, not the source: start and end are byte offsets into the flattened
// text, where each block ends with one LF and an image takes the three bytes of U+FFFC. That is
// why the text after the lone image in "<p><img src=\"i\"></p>" is typed at 3.
struct ReplaceCase {
    std::string name;
    std::string source;
    std::uint64_t start;  // canvas offsets
    std::uint64_t end;
    std::string text;
    // Without markup the text is escaped and written into the source. With markup the fragment
    // goes into the source as it is, and the text only says what that fragment adds to the canvas.
    std::optional<std::string> markup;
    std::string expected_source;
    // An offset into the canvas after the edit, so escaping does not count: typing the four bytes
    // <&>" at 1 gives 5, though the source grows by more.
    std::uint64_t expected_caret;
};

// The canvas text an edit should leave: the old one with [start, end) replaced by the text with
// its line ends as LF, the final LF never deleted.
std::string expected_canvas_after(const std::string& canvas, std::uint64_t start, std::uint64_t end,
                                  const std::string& text) {
    std::string normalised;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A CR LF pair and a lone CR both become one LF. Skipping the LF after a CR keeps "x\r\ny"
        // at two lines; without the skip an empty line would appear between them.
        if (text[i] == '\r') {
            normalised += '\n';
            if (i + 1 < text.size() && text[i + 1] == '\n') {
                ++i;
            }
        } else {
            normalised += text[i];
        }
    }
    // Offset of the final LF. The canvas must hold at least one byte, since the unsigned
    // subtraction would wrap on an empty string.
    const std::uint64_t last = canvas.size() - 1;
    // Both ends are pulled back to the final LF, which keeps it behind the edit. For "ab\n" last
    // is 2: deleting 1 to 3 becomes 1 to 2 and leaves "a\n", and typing "x" at 3 goes to 2 and
    // gives "abx\n".
    const std::uint64_t s = std::min(start, last);
    const std::uint64_t e = std::max(s, std::min(end, last));
    return canvas.substr(0, s) + normalised + canvas.substr(e);
}

// Each edit is checked four ways: the caret, the exact source, the document against a fresh scan,
// and the canvas handed back against both a fresh flattening and a model of the edit that works on
// plain text.
TEST(HtmlTextReplace, RewritesWholeDocuments) {
    // A join keeps the first block's element and turns each later block into a span, so its
    // attributes survive. For "abc\ndef\nghi\n", replacing 1 to 9 by "x" removes "bc", all of
    // "def" and "g": the second paragraph remains as an empty span and the third as a span with
    // "hi". Enter does the reverse and repeats the block's start tag and the open inline elements.
    const std::vector<ReplaceCase> cases = {
        {"an empty edit changes nothing", "<p>abc</p>", 1, 1, "", {}, "<p>abc</p>", 1},
        {"typed text is escaped", "<p>abc</p>", 1, 1, "<&>\"", {}, "<p>a&lt;&amp;&gt;\"bc</p>", 5},
        {"text typed at the end of a bold run joins it",
         "<p><b>ab</b>cd</p>",
         2,
         2,
         "x",
         {},
         "<p><b>abx</b>cd</p>",
         3},
        {"a selection inside a run is replaced", "<p>abcd</p>", 1, 3, "XY", {}, "<p>aXYd</p>", 3},
        {"a character reference stays when untouched",
         "<p>a&amp;b</p>",
         3,
         3,
         "c",
         {},
         "<p>a&amp;bc</p>",
         4},
        {"deleting a decoded reference removes its source",
         "<p>a&amp;b</p>",
         1,
         2,
         "",
         {},
         "<p>ab</p>",
         1},
        {"a bare br placeholder gives way to text", "<p><br></p>", 0, 0, "x", {}, "<p>x</p>", 1},
        {"a self-closing br placeholder gives way to text",
         "<p><br/></p>",
         0,
         0,
         "x",
         {},
         "<p>x</p>",
         1},
        {"an empty paragraph element takes the text",
         "<p>a</p><p></p>",
         2,
         2,
         "x",
         {},
         "<p>a</p><p>x</p>",
         3},
        {"backspace at a paragraph start joins the paragraphs",
         "<p>One</p>\n<p>Two</p>",
         3,
         4,
         "",
         {},
         "<p>One<span>Two</span></p>",
         3},
        {"a comment between joined paragraphs stays",
         "<p>One</p> <!-- c --> <p>Two</p>",
         3,
         4,
         "",
         {},
         "<p>One<!-- c --><span>Two</span></p>",
         3},
        {"joined list items share the first item's element",
         "<ul>\n<li>a</li>\n<li class=\"k\">b</li>\n</ul>",
         1,
         2,
         "",
         {},
         "<ul>\n<li>a<span class=\"k\">b</span></li>\n</ul>",
         1},
        {"a selection over three paragraphs joins them into the first",
         "<p>abc</p><p>def</p><p>ghi</p>",
         1,
         9,
         "x",
         {},
         "<p>ax<span></span><span>hi</span></p>",
         2},
        {"a join drops the first block's trailing br",
         "<p>a<br></p><p>b</p>",
         1,
         2,
         "",
         {},
         "<p>a<span>b</span></p>",
         1},
        {"an upper-case block element is renamed by its name's bytes",
         "<P>a</P><DIV>b</DIV>",
         1,
         2,
         "",
         {},
         "<P>a<span>b</span></P>",
         1},
        {"a newline inside a run is plain text", "<p>a\nb</p>", 1, 2, "", {}, "<p>ab</p>", 1},
        {"enter inside a link closes and reopens it",
         "<p><a href=\"u\">ab</a></p>",
         1,
         1,
         "\n",
         {},
         "<p><a href=\"u\">a</a></p><p><a href=\"u\">b</a></p>",
         2},
        {"enter inside bold text splits the paragraph and the bold element",
         "<p><b>Hello World</b></p>",
         6,
         6,
         "\n",
         {},
         "<p><b>Hello </b></p><p><b>World</b></p>",
         7},
        {"enter inside a list item repeats its start tag byte for byte",
         "<ul><li id=\"k\" class=\"c\">ab</li></ul>",
         1,
         1,
         "\n",
         {},
         "<ul><li id=\"k\" class=\"c\">a</li><li id=\"k\" class=\"c\">b</li></ul>",
         2},
        {"enter inside a heading gives two headings",
         "<h2>ab</h2>",
         1,
         1,
         "\n",
         {},
         "<h2>a</h2><h2>b</h2>",
         2},
        {"enter at the end of a paragraph opens an empty one",
         "<p><b>abc</b></p>",
         3,
         3,
         "\n",
         {},
         "<p><b>abc</b></p><p></p>",
         4},
        {"enter before an image reopens the inline elements before it",
         "<p><b>a<img src=\"i\"></b></p>",
         1,
         1,
         "\n",
         {},
         "<p><b>a</b></p><p><b><img src=\"i\"></b></p>",
         2},
        {"lines with LF ends", "<p>ab</p>", 1, 1, "x\ny\nz", {}, "<p>ax</p><p>y</p><p>zb</p>", 6},
        {"lines with CR LF ends",
         "<p>ab</p>",
         1,
         1,
         "x\r\ny\r\nz",
         {},
         "<p>ax</p><p>y</p><p>zb</p>",
         6},
        {"lines with CR ends", "<p>ab</p>", 1, 1, "x\ry\rz", {}, "<p>ax</p><p>y</p><p>zb</p>", 6},
        {"a selection across a block end replaced by enter",
         "<p>ab</p><p>cd</p>",
         1,
         3,
         "\n",
         {},
         "<p>a</p><p><span>cd</span></p>",
         2},
        {"typing into an empty source", "", 0, 0, "a<b", {}, "<p>a&lt;b</p>", 3},
        {"lines typed into an empty source", "", 0, 0, "a\nb", {}, "<p>a</p><p>b</p>", 3},
        {"typing into an empty body",
         "<html><body></body></html>",
         0,
         0,
         "x",
         {},
         "<html><body><p>x</p></body></html>",
         1},
        {"text after an image goes before the block's closing tag",
         "<p><img src=\"i\"></p>",
         3,
         3,
         "x",
         {},
         "<p><img src=\"i\">x</p>",
         4},
        {"text after an image goes to the end of a block that never closes",
         "<p><img src=\"i\">",
         3,
         3,
         "x",
         {},
         "<p><img src=\"i\">x",
         4},
        {"a selected image is deleted", "<p>x<img src=\"y\">z</p>", 1, 4, "", {}, "<p>xz</p>", 1},
        {"a selected line break is replaced", "<p>a<br>b</p>", 1, 2, "-", {}, "<p>a-b</p>", 2},
        {"the final newline is never deleted", "<p>ab</p>", 1, 3, "", {}, "<p>a</p>", 1},
        {"text typed past the end goes before the final newline",
         "<p>ab</p>",
         3,
         3,
         "x",
         {},
         "<p>abx</p>",
         3},
        {"an image fragment goes in unescaped", "<p>ab</p>", 1, 1, kImageCanvasText,
         "<img src=\"p.png\">", "<p>a<img src=\"p.png\">b</p>", 4},
        {"an image fragment in an empty source gets a paragraph", "", 0, 0, kImageCanvasText,
         "<img src=\"p.png\">", "<p><img src=\"p.png\"></p>", 3},
    };
    for (const ReplaceCase& c : cases) {
        SCOPED_TRACE(c.name);
        HtmlEditDocument document = make_html_document(c.source);
        // Taken before the edit, which rewrites the document in place; the expected canvas is
        // worked out from this old text.
        const std::string canvas_before = flatten_html_model_to_canvas_text(document).text;
        // Stays absent unless the row has a fragment. The view points into the row's own string,
        // which outlives the call.
        std::optional<std::string_view> markup;
        if (c.markup) {
            markup = *c.markup;
        }
        HtmlCanvasText canvas_after;
        const auto caret =
            replace_html_text_range(document, c.start, c.end, c.text, markup, &canvas_after);
        // Ends the test on a refusal, because the next line reads the caret, which exists only on
        // success.
        ASSERT_TRUE(caret.has_value()) << html_edit_error_message(caret.error());
        // Line ends count as one byte whatever their form: "x\r\ny\r\nz" typed at 1 is seven bytes
        // long but adds five to the canvas, so the caret is at 6.
        EXPECT_EQ(*caret, c.expected_caret);
        EXPECT_EQ(document.source, c.expected_source);
        // The document is the fresh scan of its new source, and the canvas handed back is the
        // fresh flattening of it, showing exactly the edit.
        EXPECT_EQ(document, make_html_document(c.expected_source));
        EXPECT_EQ(canvas_after, flatten_html_model_to_canvas_text(document));
        // Independent of the scanner's result for the new source: it would catch an edit that
        // yields a consistent document showing the wrong text.
        EXPECT_EQ(canvas_after.text, expected_canvas_after(canvas_before, c.start, c.end, c.text));
    }
}

// Like ReplaceCase, but with the expected error in place of a result; the document itself is the
// expected outcome.
struct RefusedCase {
    std::string name;
    std::string source;
    std::uint64_t start;
    std::uint64_t end;
    std::string text;
    std::optional<std::string> markup;
    HtmlEditError error;
};

TEST(HtmlTextReplace, RefusesAndLeavesTheDocumentAlone) {
    // Offsets up to the canvas size are valid and 5 in "abc\n" is one too many. They count UTF-8
    // bytes, so 1 falls between the two bytes of "\xC3\xA9". For the nested blocks the canvas is
    // "a\nb\nc\nd\n": 5 to 6 is the LF after "c", and removing it would join the outer div's tail
    // with the next paragraph.
    const std::vector<RefusedCase> cases = {
        {"a start after the end", "<p>abc</p>", 2, 1, "x", {}, HtmlEditError::InvalidTextSelection},
        {"an end past the canvas text",
         "<p>abc</p>",
         1,
         5,
         "x",
         {},
         HtmlEditError::InvalidTextSelection},
        {"an offset inside a character",
         "<p>\xC3\xA9</p>",
         1,
         1,
         "x",
         {},
         HtmlEditError::InvalidTextSelection},
        {"a br placeholder with an attribute",
         "<p><br class=\"x\"></p>",
         0,
         0,
         "x",
         {},
         HtmlEditError::UnsafeBlockStructure},
        {"a paragraph joined with the list after it",
         "<p>a</p><ul><li>b</li></ul>",
         1,
         2,
         "",
         {},
         HtmlEditError::UnsafeBlockStructure},
        {"blocks in different containers",
         "<div><p>a</p></div><p>b</p>",
         1,
         2,
         "",
         {},
         HtmlEditError::UnsafeBlockStructure},
        {"markup between the blocks",
         "<p>a</p><b></b><p>b</p>",
         1,
         2,
         "",
         {},
         HtmlEditError::UnsafeBlockStructure},
        {"a paragraph joined with the table cell after it",
         "<p>a</p><table><tr><td>b</td></tr></table>",
         1,
         2,
         "",
         {},
         HtmlEditError::TableCellBoundary},
        {"a block holding nested blocks",
         "<div>a<p>b</p>c</div><p>d</p>",
         5,
         6,
         "",
         {},
         HtmlEditError::UnsafeBlockStructure},
        {"enter in text outside any block element",
         "abc",
         1,
         1,
         "\n",
         {},
         HtmlEditError::UnsafeBlockStructure},
        {"enter where the inline elements before the caret are mis-nested",
         "<p><b><i>a</b><img src=\"i\"></p>",
         1,
         1,
         "\n",
         {},
         HtmlEditError::UnsafeBlockStructure},
        {"a fragment into an element that never closes", "<p><b>ab</p>", 1, 1, kImageCanvasText,
         "<img src=\"p.png\">", HtmlEditError::UnsafeBlockStructure},
    };
    for (const RefusedCase& c : cases) {
        SCOPED_TRACE(c.name);
        HtmlEditDocument document = make_html_document(c.source);
        // A copy to compare the whole document with after the refusal, so that a change to its
        // tables shows even when the source text is the same.
        const HtmlEditDocument before = clone_html_document(document);
        std::optional<std::string_view> markup;
        if (c.markup) {
            markup = *c.markup;
        }
        const auto caret = replace_html_text_range(document, c.start, c.end, c.text, markup);
        // The failure message may read the caret, because it is evaluated only when the call did
        // succeed.
        ASSERT_FALSE(caret.has_value()) << "caret " << *caret << ", source " << document.source;
        EXPECT_EQ(caret.error(), c.error);
        EXPECT_EQ(document, before);
    }
}

// One edit across 400 blocks must give the same result as joining a few: the first element
// survives and every later paragraph becomes a span inside it.
TEST(HtmlTextReplace, DeletingEveryBlockEndJoinsAllBlocks) {
    std::string source = "<html><body>";
    for (int i = 0; i < 400; ++i) {
        // The line break after each closing tag lies between blocks. It is no canvas text, yet the
        // join has to remove it from between the paragraphs.
        source += "<p>" + std::to_string(i) + "</p>\n";
    }
    source += "</body></html>";
    HtmlEditDocument document = make_html_document(source);
    const std::string canvas = flatten_html_model_to_canvas_text(document).text;
    // Everything after the first digit: the final newline stays, every paragraph joins the
    // first one as an empty span.
    const auto caret = replace_html_text_range(document, 1, canvas.size(), "");
    ASSERT_TRUE(caret.has_value()) << html_edit_error_message(caret.error());
    std::string expected = "<html><body><p>0";
    // Starts at 1 because paragraph 0 is the one that takes the others in, which leaves 399 empty
    // spans.
    for (int i = 1; i < 400; ++i) {
        expected += "<span></span>";
    }
    // The line break after the last paragraph stays, since nothing behind it is joined.
    expected += "</p>\n</body></html>";
    EXPECT_EQ(document.source, expected);
    EXPECT_EQ(flatten_html_model_to_canvas_text(document).text, "0\n");
    // The range began at the LF behind the single digit "0" and the text is empty, so the caret
    // stays at the start of the range.
    EXPECT_EQ(*caret, 1u);
}

// The index counts the document's blocks and must be below their number; nothing checks it here.
// The reference also carries the block's source range, and that range is what lets a later lookup
// notice that the block has moved.
HtmlBlockRef ref_of_block(const HtmlEditDocument& document, std::uint64_t index) {
    return {index, document.blocks[index].source_start, document.blocks[index].source_end};
}

// The block reference of the n-th canvas line.
HtmlBlockRef ref_of_line(const HtmlEditDocument& document, std::size_t line) {
    const HtmlCanvasText canvas = flatten_html_model_to_canvas_text(document);
    for (const HtmlCanvasPiece& piece : canvas.pieces) {
        // Only a block end closes a canvas line, so runs, images and other pieces are passed over
        // without counting.
        if (const HtmlCanvasBlockEnd* end = piece.as_block_end()) {
            if (line-- == 0) {
                return end->block;
            }
        }
    }
    // Records a failure without leaving the function, so an empty reference still has to be
    // returned.
    ADD_FAILURE() << "no line " << line;
    return {};
}

// A replacement rescans only the stretch it rewrote: over chains of random replacements in one
// document (its scan cache kept from edit to edit) the tables, the canvas text handed back and
// the caret must be those of a fresh scan of the new source.
TEST(HtmlTextReplace, TheRescanAfterAReplacementIsThatOfAFreshScan) {
    // Opening and closing tags are separate pieces, so a source strung together from them may be
    // mis-nested or left unclosed. The Chinese character takes three bytes, which lets a random
    // offset fall inside a character.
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
                                  "<img src=\"a.png\">",
                                  "<a href=\"https://e.example/\">",
                                  "</a>",
                                  "<pre>",
                                  "</pre>",
                                  "<table><tr><td>",
                                  "</td></tr></table>",
                                  "\xE4\xB8\xAD",
                                  " "};
    // The empty text makes a step a pure deletion, the ones with LF split blocks, and "<&>" needs
    // escaping.
    const char* const texts[] = {"", "a", "xy", "\n", "a\nb", "\xE4\xB8\xAD", "<&>", " "};
    for (std::uint32_t seed = 1; seed <= 120; ++seed) {
        // std::mt19937 gives the same numbers for the same seed everywhere, so the seed and step
        // in the trace are enough to repeat a failure.
        std::mt19937 rng(seed);
        const std::string source = html_test::random_source(rng, pieces, 3, 25);
        // Outside the step loop on purpose: each replacement works on the tables the previous one
        // left, and an error in them can show up some steps later.
        HtmlEditDocument document = make_html_document(source);
        for (int step = 0; step < 12; ++step) {
            // Flattened anew in each step, because the offsets have to fit the text as the last
            // edit left it.
            const std::string canvas = flatten_html_model_to_canvas_text(document).text;
            // The + 1 lets an offset reach the canvas size, the position behind the final LF.
            std::uint64_t start = rng() % (canvas.size() + 1);
            // About every third step is a plain insertion at a caret; the others draw a second
            // offset, which may come out before the first and is then swapped.
            std::uint64_t end = rng() % 3 == 0 ? start : rng() % (canvas.size() + 1);
            if (end < start)
                std::swap(start, end);
            const std::string text = texts[rng() % std::size(texts)];
            SCOPED_TRACE(testing::Message()
                         << "seed " << seed << " step " << step << " source " << document.source
                         << " replace " << start << "-" << end << " by '" << text << "'");
            const std::string before = document.source;
            HtmlCanvasText after;
            const auto caret =
                replace_html_text_range(document, start, end, text, std::nullopt, &after);
            if (!caret) {
                // A refusal hands back nothing and leaves the document as it was.
                EXPECT_EQ(document.source, before);
                // Looks beyond the source text: the tables too must still be those of a scan, or
                // the next step would start from a half-changed document.
                EXPECT_TRUE(document == make_html_document(before));
                // A refusal is a normal outcome for random input, so the chain goes on with the
                // unchanged document.
                continue;
            }
            const HtmlEditDocument fresh = make_html_document(document.source);
            // Ends the test at the first difference, as further steps would only build on tables
            // already known to differ.
            ASSERT_TRUE(document == fresh);
            // A successful replacement reports its caret through the return value and must leave
            // no hint in the document.
            EXPECT_FALSE(document.caret_hint.has_value());
            const HtmlCanvasText fresh_canvas = flatten_html_model_to_canvas_text(fresh);
            EXPECT_TRUE(after == fresh_canvas) << after.text << " vs " << fresh_canvas.text;
            // Offset of the final LF, the last place a caret may stand: 2 in "ab\n". The check for
            // an empty text keeps the unsigned subtraction from wrapping.
            const std::uint64_t last = fresh_canvas.text.empty() ? 0 : fresh_canvas.text.size() - 1;
            EXPECT_LE(*caret, last);
        }
    }
}

// A block resolves only if its source range is one closed element with nothing but that block in
// it. A table cell, bare text, an unclosed element and the tail of a div around another block are
// all refused with the same error.
TEST(HtmlBlockElement, ResolvesPlainBlockElementsOnly) {
    struct Case {
        std::string source;
        std::size_t line;
        std::optional<HtmlEditError> error;  // absent: resolves to the element at the range
    };
    const std::vector<Case> cases = {
        {"<p class=\"a\">x</p>", 0, std::nullopt},
        {"<ul><li>x</li></ul>", 0, std::nullopt},
        {"<blockquote>x</blockquote>", 0, std::nullopt},
        {"<p>a</p><h3></h3>", 1, std::nullopt},  // an element without content
        {"<table><tr><td>x</td></tr></table>", 0, HtmlEditError::UnsafeBlockStructure},
        {"x", 0, HtmlEditError::UnsafeBlockStructure},
        {"<p>x", 0, HtmlEditError::UnsafeBlockStructure},  // never closed
        {"<div>a<p>b</p>c</div>", 2, HtmlEditError::UnsafeBlockStructure},
        // The rule splits the paragraph into three blocks with the paragraph's range each.
        {"<p>a<hr>b</p>", 0, HtmlEditError::UnsafeBlockStructure},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        const HtmlEditDocument document = make_html_document(c.source);
        const HtmlBlockRef ref = ref_of_line(document, c.line);
        const auto element = resolve_block_element(document, ref);
        if (c.error) {
            ASSERT_FALSE(element.has_value());
            EXPECT_EQ(element.error(), *c.error);
            continue;
        }
        ASSERT_TRUE(element.has_value()) << html_edit_error_message(element.error());
        // The two tags must frame the block's range exactly. For "<p class=\"a\">x</p>" the start
        // tag begins at 0 and the end tag ends at 18.
        EXPECT_EQ(element->start_tag.start, ref.source_start);
        EXPECT_FALSE(element->start_tag.is_end);
        EXPECT_TRUE(element->end_tag.is_end);
        EXPECT_EQ(element->end_tag.end, ref.source_end);
        EXPECT_EQ(element->end_tag.name, element->start_tag.name);
    }
}

// A reference is good only as long as both its index and its source range fit the document; after
// an edit it has to be taken again.
TEST(HtmlBlockElement, StaleReferencesNameNoBlock) {
    HtmlEditDocument document = make_html_document("<p>a</p><p>b</p>");
    const HtmlBlockRef second = ref_of_block(document, 1);
    ASSERT_TRUE(resolve_block_element(document, second).has_value());
    // Text typed into the first paragraph shifts the second one.
    ASSERT_TRUE(replace_html_text_range(document, 0, 0, "x").has_value());
    // Index 1 still exists, but "x" moved its paragraph from 8-16 to 9-17, so the old range no
    // longer matches. Going by the index alone would accept a reference taken before the edit.
    EXPECT_EQ(resolve_block_element(document, second).error(), HtmlEditError::BlockGone);
    // Here the index is the wrong part: the document has two blocks, so 7 is out of range and must
    // be refused without reading the table there.
    EXPECT_EQ(resolve_block_element(document, {7, 0, 8}).error(), HtmlEditError::BlockGone);
}

TEST(HtmlBlockElement, EnclosingPositionsNeedClosedElements) {
    const HtmlEditDocument closed =
        make_html_document("<div><blockquote><p>a</p></blockquote></div>");
    const auto positions = block_enclosing_tag_positions(closed, ref_of_line(closed, 0));
    ASSERT_TRUE(positions.has_value());
    // Outermost first, and without the block's own tag: the div is at 0, the blockquote at 5, and
    // the paragraph at 17 is left out.
    EXPECT_EQ(*positions, (std::vector<std::uint64_t>{0, 5}));

    // The paragraph itself is closed; the div around it is not, and that alone makes the call
    // fail.
    const HtmlEditDocument unclosed = make_html_document("<div><p>a</p>");
    EXPECT_EQ(block_enclosing_tag_positions(unclosed, ref_of_line(unclosed, 0)).error(),
              HtmlEditError::UnsafeBlockStructure);
}

TEST(HtmlBlockSplit, SeparatesLinesWithTheBlockAndItsInlineElements) {
    const std::string source = "<p class=\"x\"><a href=\"u\"><b>ab</b></a></p>";
    const HtmlEditDocument document = make_html_document(source);
    const HtmlBlockRef block = ref_of_block(document, 0);
    // Closes from the innermost element outwards and reopens from the block inwards, with the
    // attributes repeated, so both sides of the split are well nested.
    const std::string separator = "</b></a></p><p class=\"x\"><a href=\"u\"><b>";
    // The caret in the run: the run's wrappers are the open elements.
    const auto in_run = build_block_split_markup(document, block, 0, 0, "1\n<2>\n3");
    ASSERT_TRUE(in_run.has_value());
    // Each LF becomes one separator, so three lines need two. The lines are escaped while the
    // separators are written as markup.
    EXPECT_EQ(*in_run, "1" + separator + "&lt;2&gt;" + separator + "3");
    // Without a run they are read from the source up to the insertion point (just before "ab").
    const auto scanned =
        build_block_split_markup(document, block, std::nullopt, source.find("ab"), "\n");
    ASSERT_TRUE(scanned.has_value());
    // The insertion point is 28, behind the start tags of the block, the link and the bold
    // element. The text is a lone LF, so both lines are empty and only the separator remains.
    EXPECT_EQ(*scanned, separator);
    // A point inside a tag cannot be split at.
    EXPECT_EQ(
        build_block_split_markup(document, block, std::nullopt, source.find("href"), "\n").error(),
        HtmlEditError::UnsafeBlockStructure);
}

// The deletion goes into a list of edits and the document stays as it is, so asking twice for the
// same block must not list the same range twice.
TEST(HtmlTrailingBreak, AddsTheDeletionOnce) {
    const HtmlEditDocument document = make_html_document("<p>a<br></p><p>b</p>");
    std::vector<SourceReplacement> edits;
    ASSERT_TRUE(drop_trailing_line_break(document, ref_of_block(document, 0), edits).has_value());
    ASSERT_TRUE(drop_trailing_line_break(document, ref_of_block(document, 0), edits).has_value());
    // In "<p>a<br></p>" the break takes the bytes 4 to 8, behind the three bytes of the start tag
    // and the "a".
    EXPECT_EQ(edits, (std::vector<SourceReplacement>{{4, 8, ""}}));
    // A block that does not end with a break adds nothing.
    ASSERT_TRUE(drop_trailing_line_break(document, ref_of_block(document, 1), edits).has_value());
    // Still the one deletion from the first block: "b" ends in text, and that counts as success,
    // not as an error.
    EXPECT_EQ(edits.size(), 1u);
}

}  // namespace
}  // namespace qm
