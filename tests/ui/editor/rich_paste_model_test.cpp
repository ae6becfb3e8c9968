// What a paste puts into the visual HTML editor's document: plain text as lines, fragments with
// their line and inline formats, and hostile pasted HTML reduced to inert markup.

#include "ui/editor/model/rich_paste_model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "tests/ui/editor/rich_seeded_test_support.h"
#include "ui/html_document/html_canvas_text.h"
#include "ui/html_document/html_paste_sanitiser.h"
#include "ui/html_document/html_text_replace.h"

namespace qm {
namespace {

// Builds paste fragments by hand, from plain text or from pasted HTML, inserts them into small
// documents and checks the canvas text, block formats, inline styles and source that result.
// Offsets throughout are byte positions in the flattened canvas text, where a block ends with a
// line feed, so a block is looked up at its line feed and a run at a character. The last part
// feeds markup through sanitize_pasted_html and insert_rich_paste_fragment, then scans the written
// source with a small tag reader. Documents are edited in place, so table-driven tests build a new
// one for each case.
HtmlBlock paste_paragraph() {
    // The default block is the format that breaks of non-preformatted plain text are expected to
    // carry.
    return HtmlBlock{};
}

// The level is stored as given, with no range check, so callers pass 1 to 6.
HtmlBlock paste_heading(std::uint8_t level) {
    HtmlBlock block;
    block.kind = kHtmlBlockHeading;
    block.heading_level = level;
    return block;
}

HtmlBlock paste_pre() {
    HtmlBlock block;
    // Kind and flag are set together because the break formats are compared as whole blocks; with
    // one of them missing the comparison would not match.
    block.kind = kHtmlBlockPreformatted;
    block.preformatted = true;
    return block;
}

// The style of the run shown at a canvas offset.
std::optional<HtmlInlineStyle> style_at(const HtmlEditDocument& document, std::uint64_t offset) {
    const HtmlCanvasText canvas = flatten_html_model_to_canvas_text(document);
    const std::optional<std::size_t> index = find_html_canvas_piece(canvas, offset);
    // The piece lookup can miss, and a piece it finds need not be a text run. Both give nullopt,
    // so a test asserts on the result before reading a style.
    if (!index || canvas.pieces[*index].as_run() == nullptr) {
        return std::nullopt;
    }
    // The piece stores only an index into the document's runs, so the style is read from the
    // document that was flattened, and copied out.
    return document.runs[canvas.pieces[*index].as_run()->run].style;
}

// The block whose line feed is at a canvas offset.
std::optional<HtmlBlock> block_ending_at(const HtmlEditDocument& document, std::uint64_t offset) {
    // An offset that resolves to no block gives nullopt. Tests therefore pass the position of the
    // line feed: for "ab\n" that is 2, not 0 or 1.
    const std::optional<HtmlResolvedBlock> resolved =
        resolve_and_flatten_html_block(document, offset);
    if (!resolved) {
        return std::nullopt;
    }
    return resolved->block;
}

// Break positions count bytes of the normalised text, not of the input. In "a\rb\n" the CR turns
// into a line feed at 1 and the final one sits at 3; in "a\r\nb" the pair shrinks to a single line
// feed at 1.
TEST(PlainTextPasteFragment, NormalisesLineEndsIntoBreaks) {
    struct Case {
        std::string text;
        bool preformatted;
        std::string expected_text;
        std::vector<std::uint64_t> break_positions;
    };
    const std::vector<Case> cases = {
        {"a\r\nb", false, "a\nb", {1}},     {"a\rb\n", false, "a\nb\n", {1, 3}},
        {"\r\n\r\n", true, "\n\n", {0, 1}}, {"", false, "", {}},
        {"one line", true, "one line", {}},
    };
    for (const Case& c : cases) {
        const RichPasteFragment fragment = plain_text_paste_fragment(c.text, c.preformatted);
        EXPECT_EQ(fragment.text, c.expected_text);
        // Empty input must give no run at all, not a run of length zero. Other input gives a
        // single unstyled run over the whole text, line feeds included.
        if (c.expected_text.empty()) {
            EXPECT_TRUE(fragment.runs.empty());
        } else {
            ASSERT_EQ(fragment.runs.size(), 1U);
            EXPECT_EQ(fragment.runs[0],
                      (RichPasteRun{HtmlInlineStyle{}, 0, c.expected_text.size()}));
        }
        // The sizes are asserted, not just expected, because the loop below indexes both lists
        // with the same counter.
        ASSERT_EQ(fragment.breaks.size(), c.break_positions.size()) << c.text;
        for (std::size_t i = 0; i < fragment.breaks.size(); ++i) {
            EXPECT_EQ(fragment.breaks[i].position, c.break_positions[i]);
            // The preformatted argument decides the format of the breaks, so lines pasted as
            // preformatted text carry that format with them.
            EXPECT_EQ(fragment.breaks[i].format, c.preformatted ? paste_pre() : paste_paragraph());
        }
    }
}

// The CRLF in the pasted text counts as one byte after normalising, so three bytes go in at offset
// 1 and the caret ends at 1 + 3 = 4, between "b" and "y". The old paragraph is split: "x" stays
// before the pasted first line and "y" follows the last.
TEST(InsertRichPasteFragment, PlainLinesSplitTheParagraph) {
    HtmlEditDocument document = html_document_from_source("<p>xy</p>");
    const auto caret =
        insert_rich_paste_fragment(document, 1, 1, plain_text_paste_fragment("a\r\nb", false));
    ASSERT_TRUE(caret.has_value()) << html_edit_error_message(caret.error());
    EXPECT_EQ(*caret, 4U);
    EXPECT_EQ(flatten_html_model_to_canvas_text(document).text, "xa\nby\n");
    // The canvas text alone would not show a carriage return left behind in the markup, so the
    // source is searched as well.
    EXPECT_EQ(document.source.find('\r'), std::string::npos);
}

TEST(InsertRichPasteFragment, LineFormatsGoToTheLinesTheyEnd) {
    // A heading line, then a plain line, into the middle of a paragraph.
    HtmlEditDocument document = html_document_from_source("<p>hello world</p>");
    RichPasteFragment fragment;
    fragment.text = "H\nP";
    // Runs are half-open byte ranges. Here they cover "H" and "P" and leave out the line feed at
    // 1, which is described by the break instead.
    fragment.runs = {{HtmlInlineStyle{}, 0, 1}, {HtmlInlineStyle{}, 2, 3}};
    // One break for two lines: the heading belongs to the line that ends at position 1. The last
    // pasted line has no break of its own and takes over the end of the paragraph it lands in.
    fragment.breaks = {{paste_heading(2), 1}};
    const auto caret = insert_rich_paste_fragment(document, 5, 5, fragment);
    ASSERT_TRUE(caret.has_value()) << html_edit_error_message(caret.error());
    // The fragment is three bytes long and goes in at 5, so the caret is at 8, just after "P".
    EXPECT_EQ(*caret, 8U);
    EXPECT_EQ(flatten_html_model_to_canvas_text(document).text, "helloH\nP world\n");
    // The pasted line feed at 1 lands at 5 + 1 = 6. The document's own line feed stood at 11 and
    // moves by three to 14.
    const std::optional<HtmlBlock> first = block_ending_at(document, 6);
    const std::optional<HtmlBlock> second = block_ending_at(document, 14);
    ASSERT_TRUE(first && second) << document.source;
    EXPECT_EQ(first->kind, kHtmlBlockHeading);
    EXPECT_EQ(first->heading_level, 2);
    EXPECT_EQ(second->kind, kHtmlBlockParagraph);
}

// The same kind of fragment as for a paragraph, but the target wins: inside preformatted text the
// heading format of the break is dropped, while the line feed still splits the line.
TEST(InsertRichPasteFragment, PreformattedTargetKeepsItsFormat) {
    HtmlEditDocument document = html_document_from_source("<pre>ab</pre>");
    RichPasteFragment fragment;
    fragment.text = "H\nx";
    fragment.runs = {{HtmlInlineStyle{}, 0, 1}, {HtmlInlineStyle{}, 2, 3}};
    fragment.breaks = {{paste_heading(1), 1}};
    const auto caret = insert_rich_paste_fragment(document, 1, 1, fragment);
    ASSERT_TRUE(caret.has_value()) << html_edit_error_message(caret.error());
    EXPECT_EQ(flatten_html_model_to_canvas_text(document).text, "aH\nxb\n");
    // "aH\nxb\n" has its line feeds at 2 and 5, so both halves of the split block are checked.
    for (const std::uint64_t line_end : {2U, 5U}) {
        const std::optional<HtmlBlock> block = block_ending_at(document, line_end);
        ASSERT_TRUE(block.has_value()) << document.source;
        EXPECT_TRUE(block->preformatted) << document.source;
        EXPECT_NE(block->kind, kHtmlBlockHeading) << document.source;
    }
}

// Covers what a pasted run takes from its surroundings. Bold of a neighbouring run is not
// inherited, the bold of a heading is, and a colour is inherited only when the pasted run names
// none of its own.
TEST(InsertRichPasteFragment, InlineStylesOverTheTarget) {
    struct Case {
        std::string name;
        std::string source;
        std::uint64_t at;
        HtmlInlineStyle pasted;
        bool bold;
        std::optional<std::string> color;
        bool italic;
    };
    HtmlInlineStyle italic;
    italic.italic = true;
    HtmlInlineStyle blue;
    blue.color = "blue";
    // In the heading case the source has no bold element, so the expected bold comes from the
    // block. An empty expected colour means that the run must show no colour, not that the check
    // is skipped.
    const std::vector<Case> cases = {
        {"plain text into a bold run is not bold", "<p><b>bold</b></p>", 2, {}, false, {}, false},
        {"plain text into a heading stays bold", "<h1>head</h1>", 2, {}, true, {}, false},
        {"plain text into red text stays red",
         R"h(<p><span style="color:red">red</span></p>)h",
         1,
         {},
         false,
         "red",
         false},
        {"an italic run stays italic", "<p>ab</p>", 1, italic, false, {}, true},
        {"a coloured run takes its colour", R"h(<p><span style="color:red">red</span></p>)h", 1,
         blue, false, "blue", false},
    };
    for (const Case& c : cases) {
        HtmlEditDocument document = html_document_from_source(c.source);
        RichPasteFragment fragment;
        fragment.text = "x";
        // One run over the one-byte text. An empty pasted style is the state of text that brought
        // no formatting with it.
        fragment.runs = {{c.pasted, 0, 1}};
        const auto caret = insert_rich_paste_fragment(document, c.at, c.at, fragment);
        ASSERT_TRUE(caret.has_value()) << c.name << ": " << html_edit_error_message(caret.error());
        // The pasted "x" lands at the insertion offset itself, so the style read there is that of
        // the new character and not of the text it was put into.
        const std::optional<HtmlInlineStyle> style = style_at(document, c.at);
        ASSERT_TRUE(style.has_value()) << c.name;
        EXPECT_EQ(style->bold, c.bold) << c.name << ": " << document.source;
        EXPECT_EQ(style->italic, c.italic) << c.name << ": " << document.source;
        EXPECT_EQ(style->color, c.color) << c.name << ": " << document.source;
    }
}

// The fragment and the range are both checked before the document changes: each case gives the
// same error and leaves the source as it was, so a caller may keep using the document after a
// refusal.
TEST(InsertRichPasteFragment, RefusesAMalformedFragmentOrRange) {
    struct Case {
        std::string name;
        RichPasteFragment fragment;
        std::uint64_t start;
        std::uint64_t end;
    };
    RichPasteFragment with_cr;
    // Fragment text must already use line feeds only. plain_text_paste_fragment does that
    // conversion; a fragment built by hand gets no such help.
    with_cr.text = "a\rb";
    RichPasteFragment run_past_end;
    run_past_end.text = "ab";
    // The text has two bytes, so 2 is the largest end a run may have and 3 is refused.
    run_past_end.runs = {{HtmlInlineStyle{}, 0, 3}};
    RichPasteFragment break_not_on_lf;
    break_not_on_lf.text = "ab";
    // Position 1 holds "b". A break must point at a line feed in the fragment's text.
    break_not_on_lf.breaks = {{HtmlBlock{}, 1}};
    RichPasteFragment run_inside_character;
    // One character of two bytes in UTF-8. A run ending at 1 would cut between them, so run bounds
    // must fall on character boundaries as well as inside the text.
    run_inside_character.text = "\xC3\xA9";
    run_inside_character.runs = {{HtmlInlineStyle{}, 0, 1}};
    // A well-formed fragment, so in the last two cases the refusal can only come from the range: 2
    // to 1 runs backwards, and 9 lies beyond the three bytes of "ab\n".
    const RichPasteFragment fine = plain_text_paste_fragment("x", false);
    const std::vector<Case> cases = {
        {"a CR in the text", with_cr, 1, 1},
        {"a run past the text", run_past_end, 1, 1},
        {"a break that is no line feed", break_not_on_lf, 1, 1},
        {"a run ending inside a character", run_inside_character, 1, 1},
        {"a reversed range", fine, 2, 1},
        {"a range past the canvas text", fine, 1, 9},
    };
    for (const Case& c : cases) {
        HtmlEditDocument document = html_document_from_source("<p>ab</p>");
        const auto caret = insert_rich_paste_fragment(document, c.start, c.end, c.fragment);
        ASSERT_FALSE(caret.has_value()) << c.name;
        EXPECT_EQ(caret.error(), HtmlEditError::InvalidTextSelection) << c.name;
        EXPECT_EQ(document.source, "<p>ab</p>") << c.name;
    }
}

// The format replaces that of the block and is not merged into it: fields left at their defaults
// in the format must be cleared in the block, as when a heading or a preformatted block turns into
// a paragraph.
TEST(SetBlockFormatAt, GivesTheBlockTheWholeFormat) {
    struct Case {
        std::string name;
        std::string source;
        HtmlBlock format;
    };
    HtmlBlock quoted_bullet;
    quoted_bullet.kind = kHtmlBlockListItem;
    quoted_bullet.list = kHtmlListBullet;
    quoted_bullet.in_blockquote = true;
    // Applied to an ordered list item, this checks two things at once: the indent arrives, and the
    // list is gone because the format names none.
    HtmlBlock indented;
    indented.indent = 2;
    const std::vector<Case> cases = {
        {"paragraph to heading", "<p>ab</p>", paste_heading(3)},
        {"heading to paragraph", "<h2>ab</h2>", paste_paragraph()},
        {"heading level change", "<h2>ab</h2>", paste_heading(4)},
        {"pre to paragraph", "<pre>ab</pre>", paste_paragraph()},
        {"paragraph to a quoted bullet", "<p>ab</p>", quoted_bullet},
        {"list to indented paragraph", "<ol><li>ab</li></ol>", indented},
    };
    for (const Case& c : cases) {
        HtmlEditDocument document = html_document_from_source(c.source);
        // Offset 2 is the line feed of "ab\n" in each case, whichever markup the block starts
        // from.
        const HtmlEditResult<void> set = set_block_format_at(document, 2, c.format);
        ASSERT_TRUE(set.has_value()) << c.name << ": " << html_edit_error_message(set.error());
        const std::optional<HtmlBlock> block = block_ending_at(document, 2);
        ASSERT_TRUE(block.has_value()) << c.name;
        EXPECT_EQ(block->preformatted, c.format.preformatted) << c.name << ": " << document.source;
        // Kinds are compared only as heading or not heading. The other differences between formats
        // are caught by the checks on the flag, list, quote and indent.
        EXPECT_EQ(block->kind == kHtmlBlockHeading, c.format.kind == kHtmlBlockHeading) << c.name;
        EXPECT_EQ(block->heading_level, c.format.heading_level)
            << c.name << ": " << document.source;
        EXPECT_EQ(block->list, c.format.list) << c.name << ": " << document.source;
        EXPECT_EQ(block->in_blockquote, c.format.in_blockquote) << c.name;
        EXPECT_EQ(block->indent, c.format.indent) << c.name << ": " << document.source;
        // Changing the format must neither add, drop nor split text.
        EXPECT_EQ(flatten_html_model_to_canvas_text(document).text, "ab\n") << c.name;
    }
}

// Offset 1 lies between "a" and "b", so no block ends there and the call fails without touching
// the source. The same request at 2, the line feed, succeeds on that same document, which shows
// that only the offset was at fault.
TEST(RewriteBlockAtCanvasOffset, NeedsABlockEndAtTheOffset) {
    HtmlEditDocument document = html_document_from_source("<p>ab</p>");
    const HtmlEditResult<void> off_end =
        rewrite_block_at_canvas_offset(document, 1, BlockFormatKind::Heading, 1);
    ASSERT_FALSE(off_end.has_value());
    EXPECT_EQ(off_end.error(), HtmlEditError::UnsafeBlockStructure);
    EXPECT_EQ(document.source, "<p>ab</p>");
    const HtmlEditResult<void> at_end =
        rewrite_block_at_canvas_offset(document, 2, BlockFormatKind::Heading, 1);
    ASSERT_TRUE(at_end.has_value());
    const std::optional<HtmlBlock> block = block_ending_at(document, 2);
    ASSERT_TRUE(block.has_value());
    EXPECT_EQ(block->heading_level, 1);
}

// ----- hostile pasted HTML

std::string paste_lower(std::string_view text) {
    std::string out(text);
    // The lambda takes unsigned char because std::tolower is undefined for negative values, which
    // bytes of UTF-8 text have where char is signed.
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// Every tag of the source: its name and its attribute names (a small reader for the markup the
// editor writes, which quotes every attribute value).
struct PasteTag {
    // Stored in lower case, so the lookups in the allowed sets need no case handling. It stays
    // empty when no letter or digit follows the "<".
    std::string name;
    std::vector<std::string> attributes;
};

std::vector<PasteTag> paste_tags(std::string_view source) {
    std::vector<PasteTag> tags;
    std::size_t at = 0;
    // A "<" is taken as the start of a tag wherever it stands. One that was left unescaped in text
    // gives a tag with an empty name, which is in no allowed set, so the caller's check reports
    // it.
    while ((at = source.find('<', at)) != std::string_view::npos) {
        std::size_t i = at + 1;
        // End tags are recorded under the same name as start tags, so "</b>" is checked as "b".
        if (i < source.size() && source[i] == '/') {
            ++i;
        }
        PasteTag tag;
        while (i < source.size() && std::isalnum(static_cast<unsigned char>(source[i]))) {
            tag.name += static_cast<char>(std::tolower(static_cast<unsigned char>(source[i])));
            ++i;
        }
        // Each pass moves forward by at least one character, so the loop ends even on odd input.
        // For an "a" tag with a quoted href it skips the space, reads "href", steps over "=",
        // jumps over the value and stops at ">".
        while (i < source.size() && source[i] != '>') {
            if (std::isspace(static_cast<unsigned char>(source[i]))) {
                ++i;
                continue;
            }
            // A quoted value is skipped as a whole, so a ">" or an attribute-like word inside it
            // is not mistaken for markup. With no closing quote, the rest of the source counts as
            // the value.
            if (source[i] == '"' || source[i] == '\'') {
                const std::size_t close = source.find(source[i], i + 1);
                i = close == std::string_view::npos ? source.size() : close + 1;
                continue;
            }
            std::string attribute;
            while (i < source.size() && source[i] != '=' && source[i] != '>' &&
                   !std::isspace(static_cast<unsigned char>(source[i]))) {
                attribute += static_cast<char>(std::tolower(static_cast<unsigned char>(source[i])));
                ++i;
            }
            // The slash of a self-closing tag is read as a word of its own and is not an
            // attribute.
            if (!attribute.empty() && attribute != "/") {
                tag.attributes.push_back(attribute);
            }
            if (i < source.size() && source[i] == '=') {
                ++i;
            }
        }
        tags.push_back(std::move(tag));
        at = i;
    }
    return tags;
}

// Expects only the editor's own small dialect in `source`: the block and inline elements it
// writes, only `style`, `class` and `href` attributes, safe link targets and inert styles.
void expect_inert_markup(const std::string& source, const std::string& name) {
    const std::set<std::string> allowed_tags = {
        "p",   "div", "span", "strong", "b",          "em",  "i",  "u",  "s",
        "sub", "sup", "code", "a",      "h1",         "h2",  "h3", "h4", "h5",
        "h6",  "ol",  "ul",   "li",     "blockquote", "pre", "br"};
    const std::set<std::string> allowed_attributes = {"style", "class", "href"};
    // Text that reaches the document is escaped, so none of these may appear at all.
    const std::vector<std::string_view> forbidden = {"<script", "<iframe", "<svg",  "<style",
                                                     "<object", "<embed",  "<form", "<input",
                                                     "<math",   "<img",    "<!--"};
    // Searching a lower-case copy finds the words in any mix of case, while the messages still
    // show the source as written.
    const std::string lower = paste_lower(source);
    for (const std::string_view word : forbidden) {
        EXPECT_EQ(lower.find(word), std::string::npos) << name << ": " << source.substr(0, 400);
    }
    // The word search names certain elements; this check works the other way round and fails on
    // whatever is not listed, including tags and attributes nobody thought of.
    for (const PasteTag& tag : paste_tags(source)) {
        EXPECT_TRUE(allowed_tags.contains(tag.name))
            << name << ": tag <" << tag.name << "> in " << source.substr(0, 400);
        for (const std::string& attribute : tag.attributes) {
            EXPECT_TRUE(allowed_attributes.contains(attribute))
                << name << ": attribute " << attribute << " in " << source.substr(0, 400);
        }
    }
    // Attribute values carry no active content either.
    std::size_t at = 0;
    while ((at = lower.find("href=\"", at)) != std::string::npos) {
        // Six is the length of the searched text, so the target starts right after the opening
        // quote. If the closing quote is missing, the target runs to the end of the source, and
        // the next search starts at npos and finds nothing.
        const std::size_t close = lower.find('"', at + 6);
        const std::string target = lower.substr(at + 6, close - (at + 6));
        // A target with a colon must start with one of the listed forms, so "javascript:" and
        // "data:" links fail. A target without a colon has no scheme and passes as a relative
        // link.
        EXPECT_TRUE(target == "about:blank" || target.starts_with("http") ||
                    target.starts_with("mailto:") || target.starts_with("tel:") ||
                    target.find(':') == std::string::npos)
            << name << ": " << target;
        at = close;
    }
    at = 0;
    while ((at = lower.find("style=\"", at)) != std::string::npos) {
        const std::size_t close = lower.find('"', at + 7);
        const std::string style = lower.substr(at + 7, close - (at + 7));
        // The backslash is listed because a CSS escape can spell a letter of the other words,
        // which the plain search would then miss.
        for (const std::string_view word : {"expression", "url(", "javascript", "\\"}) {
            EXPECT_EQ(style.find(word), std::string::npos) << name << ": " << style;
        }
        at = close;
    }
}

TEST(HostilePaste, EndsAsInertMarkupInTheDocument) {
    struct Case {
        std::string name;
        std::string html;
    };
    std::string deep_divs;
    std::string deep_bold;
    // The divs are closed again further down, the bold and italic elements never are. That gives
    // 4000 nested blocks in one input and 8000 open inline elements in the other.
    for (int i = 0; i < 4000; ++i) {
        deep_divs += "<div>";
        deep_bold += "<b><i>";
    }
    deep_divs += "deep";
    deep_bold += "bold";
    for (int i = 0; i < 4000; ++i) {
        deep_divs += "</div>";
    }
    const std::vector<Case> cases = {
        {"script element", "<script>alert(1)</script>x<script src=e.js></script>"},
        {"script inside svg", "<svg><script>alert(1)</script></svg>w<svg onload=alert(1)>"},
        {"event handlers",
         R"h(<div onclick="x()" onmouseover='y()'>d</div><b onmouseover=alert(1)>b</b>)h"},
        {"handler on an image", "<img src=x onerror=alert(1)>y"},
        {"javascript link", R"h(<a href="javascript:alert(1)">click</a>)h"},
        {"javascript link in mixed case and with spaces",
         R"h(<a href="  JaVaScRiPt:alert(1)">c</a>)h"},
        {"javascript link hidden by a tab reference",
         R"h(<a href="java&#x09;script:alert(1)">c</a>)h"},
        {"data link", R"h(<a href="data:text/html,<script>alert(1)</script>">d</a>)h"},
        {"style expression", R"h(<span style="color:expression(alert(1))">e</span>)h"},
        {"style url", R"h(<span style="background:url(javascript:alert(1))">u</span>)h"},
        {"style escapes", R"h(<span style="color:\65xpression(alert(1))">s</span>)h"},
        {"style element", "<style>*{background:url(javascript:x)}</style>s"},
        {"frames and objects",
         R"h(<iframe src="javascript:x"></iframe>z<object data="x.swf"></object>o<embed src=x>)h"},
        {"forms", "<form action=x><input value=x onfocus=alert(1) autofocus>f</form>"},
        {"math with a link", R"h(<math><mi xlink:href="javascript:x">m</mi></math>t)h"},
        {"comment holding a script", "<!--<script>alert(1)</script>-->k"},
        {"attribute breakout", R"h(<span title='"><script>alert(1)</script>'>t</span>)h"},
        {"broken markup", "<b <script>alert(1)</script>>x</b <p>y"},
        {"deeply nested blocks", deep_divs},
        {"deeply nested inline elements", deep_bold},
    };
    for (const Case& c : cases) {
        const RichPasteFragment fragment = sanitize_pasted_html(c.html);
        // Each input holds some ordinary text. Without this check, a sanitiser that dropped
        // everything would still pass the canvas comparison below.
        ASSERT_FALSE(fragment.text.empty()) << c.name;
        HtmlEditDocument document = html_document_from_source("<p>ab</p>");
        const auto caret = insert_rich_paste_fragment(document, 1, 1, fragment);
        ASSERT_TRUE(caret.has_value()) << c.name << ": " << html_edit_error_message(caret.error());
        // The fragment's text must arrive unchanged between "a" and "b", line feeds included, so
        // inserting neither loses nor adds characters.
        EXPECT_EQ(flatten_html_model_to_canvas_text(document).text, "a" + fragment.text + "b\n")
            << c.name;
        expect_inert_markup(document.source, c.name);
    }
}

TEST(HostilePaste, SeededTagSoupEndsAsInertMarkup) {
    // Pieces of markup, hostile and ordinary, thrown together at random.
    const std::vector<std::string> pieces = {
        "<script>alert(1)</script>",
        "<b onmouseover=alert(1)>",
        "</b>",
        "<i>",
        "</i>",
        "<a href=\"javascript:alert(1)\">",
        "<a href='https://e.org/?a=1&b=2'>",
        "</a>",
        "<p style=\"color:red;background:url(x)\">",
        "</p>",
        "<h2>",
        "</h2>",
        "<ul><li>",
        "</li></ul>",
        "<blockquote>",
        "</blockquote>",
        "<pre>",
        "</pre>",
        "<br>",
        "<span style=\"color:expression(alert(1))\">",
        "</span>",
        "<img src=x onerror=alert(1)>",
        "<svg><g onload=alert(1)>",
        "</svg>",
        "<table><tr><td>",
        "</td></tr></table>",
        "<!--",
        "-->",
        "<![CDATA[",
        "]]>",
        "&lt;script&gt;",
        "&amp;",
        "&#x3C;b&#x3E;",
        "<",
        ">",
        "\"",
        "'",
        "text",
        " more words ",
        "\r\n",
        "\n",
        "\xC3\xA9",
        "<div class=\"ql-indent-3\">",
        "</div>",
        "<sub>",
        "</sub>",
        "<sup>",
        "</sup>",
        "<iframe srcdoc=\"<script>x</script>\">",
        "<style>*{}</style>",
        "<math><mtext>",
        "</math>",
        "<noscript><p title=\"</noscript><img>\">",
    };
    const std::uint32_t seed = 0xBADC0DEU;
    // One generator serves all rounds, so the input of a round depends on the draws before it.
    // Adding, removing or moving a piece changes the inputs that follow.
    rich_test::SeededPicks picks(seed);
    for (int round = 0; round < 200; ++round) {
        // The bound 30 gives 0 to 29, so a round joins 1 to 30 pieces. Tags open and close in no
        // order, which yields overlapping and unfinished elements.
        const std::string html = picks.join(pieces, 1 + picks.next(30));
        // The name carries the seed, the round and the joined input, so a failure can be repeated
        // from its message alone.
        const std::string name =
            "seed " + std::to_string(seed) + " round " + std::to_string(round) + ": " + html;
        const RichPasteFragment fragment = sanitize_pasted_html(html);
        // Unlike the fixed cases, no text is demanded here, since a draw may consist of end tags
        // alone. The canvas then has to stay "ab\n".
        HtmlEditDocument document = html_document_from_source("<p>ab</p>");
        const auto caret = insert_rich_paste_fragment(document, 1, 1, fragment);
        ASSERT_TRUE(caret.has_value()) << name << ": " << html_edit_error_message(caret.error());
        EXPECT_EQ(flatten_html_model_to_canvas_text(document).text, "a" + fragment.text + "b\n")
            << name;
        expect_inert_markup(document.source, name);
    }
}

}  // namespace
}  // namespace qm
