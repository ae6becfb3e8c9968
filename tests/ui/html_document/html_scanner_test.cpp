// The source scanner: documents built from source text, summarised as blocks with their items,
// and the tag reader and structure queries the edits use.

#include "ui/html_document/html_scanner.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "tests/ui/html_document/html_random_source_test_support.h"

namespace qm {
namespace {

using html_test::repeated;

// Compares compact text renderings of scanner results with expected strings. For document tests,
// source text goes through make_html_document, helpers turn the blocks, runs, styles and segments
// into one string per case, and expect_consistent checks that the parallel vectors and back
// references of the document agree. Later tests call the tag reader and the structure queries
// directly on source text, with positions given as byte offsets. The last two tests compare the
// empty-block search with a reference implementation over random input and run the scanner on
// sources of several megabytes.
std::string shown(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        // Line breaks and tabs are escaped because summary gives each block one line; a raw line
        // break inside a run would look like the end of its block.
        if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else {
            out += c;
        }
    }
    return out + "\"";
}

// Builds the style suffix from the properties that are set, in a fixed order, so equal styles give
// equal strings. A bold link to a&b gives {b,href=a&b}.
std::string style_text(const HtmlInlineStyle& style) {
    std::vector<std::string> parts;
    if (style.bold)
        parts.push_back("b");
    if (style.italic)
        parts.push_back("i");
    if (style.underline)
        parts.push_back("u");
    if (style.strike)
        parts.push_back("s");
    if (style.subscript)
        parts.push_back("sub");
    if (style.superscript)
        parts.push_back("sup");
    if (style.code)
        parts.push_back("code");
    // Color, background and href are optionals, and the test is for presence, not content: a color
    // that is set but empty would still show as "color=".
    if (style.color)
        parts.push_back("color=" + *style.color);
    if (style.background)
        parts.push_back("bg=" + *style.background);
    if (style.href)
        parts.push_back("href=" + *style.href);
    // A plain run gets no braces at all, so its expected text ends at the closing quote.
    if (parts.empty()) {
        return "";
    }
    std::string out = "{";
    for (std::size_t i = 0; i < parts.size(); ++i) {
        out += (i ? "," : "") + parts[i];
    }
    return out + "}";
}

// One line per block, in the document's block order:
//   <kind>[ q][ pf][ ol|ul][ in<N>] <source_start>-<source_end>: <item>, <item>
// kind p, h<level>, li, pre or hr; items "text"{style}, img(src), br, hr.
std::string summary(const HtmlEditDocument& d) {
    std::string out;
    for (const HtmlBlock& block : d.blocks) {
        switch (block.kind) {
            case kHtmlBlockParagraph:
                out += "p";
                break;
            case kHtmlBlockHeading:
                out += "h" + std::to_string(block.heading_level);
                break;
            case kHtmlBlockListItem:
                out += "li";
                break;
            case kHtmlBlockPreformatted:
                out += "pre";
                break;
            case kHtmlBlockRule:
                out += "hr";
                break;
            default:
                // A kind outside the five above prints a question mark, so it shows up as a
                // mismatch in the compared string instead of being dropped silently.
                out += "?";
                break;
        }
        if (block.in_blockquote)
            out += " q";
        // The flag is printed only where the kind does not already say it; a pre block would
        // otherwise carry the same fact twice.
        if (block.preformatted && block.kind != kHtmlBlockPreformatted)
            out += " pf";
        if (block.list == kHtmlListOrdered)
            out += " ol";
        if (block.list == kHtmlListBullet)
            out += " ul";
        if (block.indent != 0)
            out += " in" + std::to_string(block.indent);
        // The cell mark follows the indent and precedes the range, as in "p td 11-21:". A block
        // that is in no cell prints neither mark.
        if (block.table_cell == kHtmlTableDataCell)
            out += " td";
        if (block.table_cell == kHtmlTableHeaderCell)
            out += " th";
        out +=
            " " + std::to_string(block.source_start) + "-" + std::to_string(block.source_end) + ":";
        for (std::size_t i = 0; i < block.items.size(); ++i) {
            const HtmlBlockItem& item = block.items[i];
            // The first item follows the colon after a blank and later ones after a comma, so a
            // block without items ends right at its colon.
            out += i ? ", " : " ";
            switch (item.kind) {
                case kHtmlItemTextRun:
                    // The item's index counts into runs for text and into images for an image; for
                    // breaks and rules it is not read here.
                    out += shown(d.runs[item.index].text) + style_text(d.runs[item.index].style);
                    break;
                case kHtmlItemImage:
                    out += "img(" + d.images[item.index].src + ")";
                    break;
                case kHtmlItemLineBreak:
                    out += "br";
                    break;
                case kHtmlItemRule:
                    out += "hr";
                    break;
                default:
                    out += "?";
                    break;
            }
        }
        out += "\n";
    }
    return out;
}

// Checks the document invariants every scan must keep, whatever the input.
void expect_consistent(const HtmlEditDocument& d) {
    const std::uint64_t n = d.source.size();
    ASSERT_EQ(d.runs.size(), d.run_segments.size());
    ASSERT_EQ(d.runs.size(), d.run_wrappers.size());
    ASSERT_EQ(d.blocks.size(), d.block_wrappers.size());
    ASSERT_EQ(d.blocks.size(), d.block_wrapper_starts.size());
    for (std::size_t b = 0; b < d.blocks.size(); ++b) {
        EXPECT_LE(d.blocks[b].source_start, d.blocks[b].source_end);
        EXPECT_LE(d.blocks[b].source_end, n);
        // Wrapper tags and their source offsets are kept in two parallel lists per block, so entry
        // k of one belongs to entry k of the other.
        EXPECT_EQ(d.block_wrappers[b].size(), d.block_wrapper_starts[b].size());
        for (const HtmlBlockItem& item : d.blocks[b].items) {
            if (item.kind == kHtmlItemTextRun) {
                ASSERT_LT(item.index, d.runs.size());
                // Ownership is recorded twice: the block lists the run as an item, and the run
                // names its block. Both have to agree, and the same holds for images below.
                EXPECT_EQ(d.runs[item.index].block, b);
            } else if (item.kind == kHtmlItemImage) {
                ASSERT_LT(item.index, d.images.size());
                EXPECT_EQ(d.images[item.index].block, b);
            }
        }
    }
    for (std::size_t r = 0; r < d.runs.size(); ++r) {
        const HtmlTextRun& run = d.runs[r];
        ASSERT_LT(run.block, d.blocks.size());
        ASSERT_LE(run.source_start, run.source_end);
        ASSERT_LE(run.source_end, n);
        // The segments tile the run's source range and its text, in order.
        std::uint64_t source_at = run.source_start;
        // Two cursors walk the source and the decoded text side by side. For "&amp;lt;" they go
        // from 0 and 0 to 5 and 1 after the reference, then to 8 and 4 after the literal rest.
        std::uint64_t text_at = 0;
        for (const HtmlTextSegment& segment : d.run_segments[r]) {
            EXPECT_EQ(segment.source_start, source_at);
            EXPECT_EQ(segment.text_start, text_at);
            source_at = segment.source_end;
            text_at = segment.text_end;
            // A verbatim segment promises byte-for-byte equality between source and text, so its
            // two ranges must also have the same length. Segments that were decoded are exempt.
            if (segment.verbatim) {
                EXPECT_EQ(std::string_view(d.source).substr(
                              segment.source_start, segment.source_end - segment.source_start),
                          std::string_view(run.text).substr(segment.text_start,
                                                            segment.text_end - segment.text_start));
            }
        }
        // The loop alone would accept segments that stop early. Comparing the cursors with the
        // run's ends catches that, and a run without any segment passes only if its source range
        // and its text are both empty.
        EXPECT_EQ(source_at, run.source_end);
        EXPECT_EQ(text_at, run.text.size());
    }
    for (const HtmlImage& image : d.images) {
        ASSERT_LT(image.block, d.blocks.size());
        EXPECT_LE(image.tag_end, n);
    }
    for (const HtmlBreak& br : d.breaks) {
        ASSERT_LT(br.block, d.blocks.size());
        ASSERT_LT(br.item_index, d.blocks[br.block].items.size());
        // This compares enum values: it accepts a line break and any item kind numbered above it,
        // so the check depends on the order in which the item kinds are declared.
        EXPECT_GE(d.blocks[br.block].items[br.item_index].kind, kHtmlItemLineBreak);
        EXPECT_LE(br.source_end, n);
    }
    for (const HtmlOpaqueElement& opaque : d.opaque_elements) {
        EXPECT_LE(opaque.source_start, opaque.source_end);
        EXPECT_LE(opaque.source_end, n);
    }
}

// The expected string is the complete output of summary, including the line break after each
// block. An empty string means that the source yields no block.
struct SummaryCase {
    std::string source;
    std::string blocks;
};

// Runs each source through one scan and checks the summary, the invariants, that the document
// keeps its source unchanged, and that a freshly scanned document carries no caret hint.
void expect_summaries(const std::vector<SummaryCase>& cases) {
    for (const SummaryCase& c : cases) {
        const HtmlEditDocument d = make_html_document(c.source);
        EXPECT_EQ(summary(d), c.blocks) << "source: " << c.source;
        expect_consistent(d);
        EXPECT_EQ(d.source, c.source);
        EXPECT_FALSE(d.caret_hint);
    }
}

// Markup that cannot be read as a tag stays text: in the case with the unclosed quote, all 13
// bytes are shown. An unclosed comment or doctype instead swallows the rest. A comment or a stray
// end tag still splits the text into two runs, as with x and y. The processing instruction ends at
// its "?>", not at the quoted ">", so the a starts at 15 + 13 = 28.
TEST(HtmlScannerDocument, CharacterDataCommentsAndUnreadableMarkup) {
    expect_summaries({
        {"a < b", "p 0-5: \"a < b\"\n"},
        {"<3 and </ p>", "p 0-12: \"<3 and </ p>\"\n"},
        {"<p>x<!-- c -->y</p>", "p 0-19: \"x\", \"y\"\n"},
        {"x<!-- never closed <p>y</p>", "p 0-1: \"x\"\n"},
        {"<!DOCTYPE html><?xml v='>'?>a", "p 28-29: \"a\"\n"},
        {"a<!DOCTYPE html", "p 0-1: \"a\"\n"},
        {"<a title='x>y", "p 0-13: \"<a title='x>y\"\n"},
        {"<b>x</i>y</b>z", "p 3-14: \"x\"{b}, \"y\"{b}, \"z\"\n"},
        {"<P><B>x</B></P>", "p 0-15: \"x\"{b}\n"},
        {"", ""},
        {"   ", ""},
    });
}

// A block made by an element spans its tags, while loose text spans only itself: in x<p>y</p>z the
// ranges are 0-1, 1-9 and 9-10. A blank between top-level paragraphs makes no block, but inside a
// div it becomes one with the div's range. Such ranges can enclose others, so blocks are not
// sorted by source_start. Text on both sides of a nested block yields two blocks with the same
// range. Headings are bold unless their own style says otherwise.
TEST(HtmlScannerDocument, BlocksAndWhiteSpace) {
    expect_summaries({
        {"<p> </p>", "p 0-8: \" \"\n"},
        {"<p>a</p> <p>b</p>", "p 0-8: \"a\"\np 9-17: \"b\"\n"},
        {"<div><p>a</p> <p>b</p></div>", "p 5-13: \"a\"\np 0-28: \" \"\np 14-22: \"b\"\n"},
        {"x<p>y</p>z", "p 0-1: \"x\"\np 1-9: \"y\"\np 9-10: \"z\"\n"},
        {"<p>x", "p 0-4: \"x\"\n"},
        {"<div>a<div/>b</div>", "p 0-19: \"a\"\np 0-19: \"b\"\n"},
        {"<pre>a\n  b</pre>", "pre 0-16: \"a\\n  b\"{code}\n"},
        {"<span><pre></pre> </span>", ""},
        {"<ul><li>x</li></ul>", "li ul 4-14: \"x\"\n"},
        {"<ol><li><p>x</p></li></ol>", "li ol 8-16: \"x\"\n"},
        {"<blockquote><ul><li>a<ol><li>b</li></ol></li></ul></blockquote>",
         "li q ul 16-45: \"a\"\nli q ol 25-35: \"b\"\n"},
        {"<ol><li data-list='bullet'>x</li><li data-list='other'>y</li></ol>",
         "li ul 4-33: \"x\"\nli ol 33-61: \"y\"\n"},
        {"<div class='ql-code-block'>x</div>", "pre 0-34: \"x\"{code}\n"},
        {"<h3>x</h3><h6 style='font-weight:normal'>y</h6>", "h3 0-10: \"x\"{b}\nh6 10-47: \"y\"\n"},
        // Each cell is a block of its own, and a block inside a cell is in that cell.
        {"<table><tr><td>a</td><td>b</td></tr><tr><td>c</td></tr></table>",
         "p td 11-21: \"a\"\np td 21-31: \"b\"\np td 40-50: \"c\"\n"},
        {"<table><thead><tr><th>h</th></tr></thead><tbody><tr><td><p>x</p></td></tr></tbody>"
         "</table>",
         "p th 18-28: \"h\"\np td 56-64: \"x\"\n"},
    });
}

// A span that opens before the paragraph has content sets the indent, but after "a" the block is
// already open and the span comes too late. Among several usable classes the last one wins, a
// malformed one such as ql-indent-2x is passed over, and 300 gives no indent. Of two class
// attributes only the first counts, so the last case has no indent.
TEST(HtmlScannerDocument, IndentComesFromTheElementInForceWhenTheBlockOpens) {
    expect_summaries({
        {"<p><span class='ql-indent-2'>x</span></p>", "p in2 0-41: \"x\"\n"},
        {"<p>a<span class='ql-indent-2'>b</span></p>", "p 0-42: \"a\", \"b\"\n"},
        {"<p class='ql-indent-300'>x</p>", "p 0-30: \"x\"\n"},
        {"<p class='ql-indent-+3'>x</p>", "p in3 0-29: \"x\"\n"},
        {"<p class='ql-indent-2 x ql-indent-5'>x</p>", "p in5 0-42: \"x\"\n"},
        {"<p class='ql-indent-2 ql-indent-2x'>x</p>", "p in2 0-41: \"x\"\n"},
        {"<p class='a' class='ql-indent-1'>x</p>", "p 0-38: \"x\"\n"},
    });
}

// A rule inside a paragraph cuts it into three blocks that all carry the paragraph's range 0-13. A
// rule between loose text has the range of its own tag, 1-6. Breaks and images inside svg leave no
// trace in the blocks.
TEST(HtmlScannerDocument, BreaksRulesAndImages) {
    expect_summaries({
        {"<p>a<br>b</p>", "p 0-13: \"a\", br, \"b\"\n"},
        {"<p>a<hr>b</p>", "p 0-13: \"a\"\nhr 0-13: hr\np 0-13: \"b\"\n"},
        {"a<hr/>b", "p 0-1: \"a\"\nhr 1-6: hr\np 6-7: \"b\"\n"},
        {"<p><img src='a.png' alt='A'>t<br/></p>", "p 0-38: img(a.png), \"t\", br\n"},
        {"<svg><br>x<img src=a></svg>", ""},
    });
}

// Raw text ends only at its own end tag, whatever its case and with blanks allowed before the ">".
// So "</b" within the script is content, and the x starts at 8 + 8 + 9 = 25. Without an end tag
// the content runs to the end of the source, and plaintext is not ended even by one that names it.
// The stray end tag inside video does not end the skipping either.
TEST(HtmlScannerDocument, SkippedAndRawTextContent) {
    expect_summaries({
        {"<script>if(a</b)</script>x", "p 25-26: \"x\"\n"},
        {"<style>p{}<p>x</p>", ""},
        {"<svg><text>x</text></svg>y", "p 25-26: \"y\"\n"},
        {"<title>a</TITLE >b", "p 17-18: \"b\"\n"},
        {"<textarea><b>x</b></textarea>y", "p 29-30: \"y\"\n"},
        {"<plaintext>a</plaintext>b", ""},
        {"<noscript><p>x</p></noscript>y", "p 29-30: \"y\"\n"},
        {"<video><p>x</p></p></video>y", "p 27-28: \"y\"\n"},
    });
}

// The innermost element decides. An inner link without href removes the outer link, and of sub and
// sup only the inner one remains. A font element drops the surrounding color even if its own is
// missing or unusable, whereas a span whose color is unusable keeps the inherited one.
TEST(HtmlScannerDocument, InlineStyles) {
    expect_summaries({
        {"<a href='x'><a>y</a></a>", "p 15-16: \"y\"\n"},
        {"<a href='a&amp;b'>y</a>", "p 18-19: \"y\"{href=a&b}\n"},
        {"<sub><sup>x</sup></sub><sup><sub>y</sub></sup>", "p 10-34: \"x\"{sup}, \"y\"{sub}\n"},
        {"<b><i><u><s><code>x</code></s></u></i></b>", "p 18-19: \"x\"{b,i,u,s,code}\n"},
        {"<strong><em><del><strike>x</strike></del></em></strong>", "p 25-26: \"x\"{b,i,s}\n"},
        {"<font color=' red '>x</font>", "p 20-21: \"x\"{color= red }\n"},
        {"<span style='color:red'><font color='url(x)'>x</font></span>", "p 45-46: \"x\"\n"},
        {"<span style='color:red'><font>x</font></span>", "p 30-31: \"x\"\n"},
        {"<span style='color:red'><span style='color:url(x)'>x</span></span>",
         "p 51-52: \"x\"{color=red}\n"},
    });
}

// The css text is placed between single quotes in a style attribute, so it must not contain a
// single quote itself.
struct CssCase {
    std::string outer;  // an element around the span, or empty
    std::string css;
    std::string style;
};

// The cases separate three outcomes: a value that sets a property, one that resets it, and one
// that is ignored. Inside b, 599 resets the weight since bold begins at 600, but lighter, -700 and
// 65536 are ignored and bold stays. An important declaration beats a later plain one, and between
// two important ones the later wins. The color keeps its spelling, so Red is not lowered.
TEST(HtmlScannerDocument, CssDeclarations) {
    const std::vector<CssCase> cases = {
        {"", "color: #f00", "{color=#f00}"},
        {"", "color:red;color:unset", ""},
        {"", "color:red;color:INITIAL", ""},
        {"", " COLOR : Red !IMPORTANT ; color: blue", "{color=Red}"},
        {"", "color:blue !important;color:red !important", "{color=red}"},
        {"", "background:blue", "{bg=blue}"},
        {"", "background:url(x) red", ""},
        {"", "background-color:blue;background:transparent", ""},
        {"", "font-weight:bold !important; font-weight:normal", "{b}"},
        {"", "font-weight:700", "{b}"},
        {"", "font-weight:+600", "{b}"},
        {"", "font-weight:bolder", "{b}"},
        {"b", "font-weight:599", ""},
        {"b", "font-weight:lighter", "{b}"},
        {"b", "font-weight:-700", "{b}"},
        {"b", "font-weight:65536", "{b}"},
        {"", "font-style:oblique", "{i}"},
        {"i", "font-style:normal", ""},
        {"", "text-decoration: underline line-through", "{u,s}"},
        {"u", "text-decoration-line:none", ""},
        {"u", "text-decoration:overline", "{u}"},
        {"", "vertical-align:super", "{sup}"},
        {"sup", "vertical-align:sub", "{sub}"},
        {"sub", "vertical-align:baseline", ""},
        {"code", "font-family:initial", ""},
        {"code", "font-family:monospace", "{code}"},
        {"", "color;;:red", ""},
    };
    for (const CssCase& c : cases) {
        // The span always holds a single letter, so exactly one run is expected. With the outer
        // element b the source becomes <b><span style='...'>x</span></b>, which gives the span a
        // style to inherit or to reset.
        std::string source = "<span style='" + c.css + "'>x</span>";
        if (!c.outer.empty()) {
            source = "<" + c.outer + ">" + source + "</" + c.outer + ">";
        }
        const HtmlEditDocument d = make_html_document(source);
        ASSERT_EQ(d.runs.size(), 1u) << source;
        EXPECT_EQ(style_text(d.runs[0].style), c.style) << source;
    }
}

// A run's segments as "source_start-source_end:text_start-text_end[v]" (v: verbatim).
std::string segments_text(const std::vector<HtmlTextSegment>& segments) {
    std::string out;
    for (const HtmlTextSegment& s : segments) {
        // The string built so far tells whether a blank is needed, so segments are separated
        // without a trailing blank.
        out += (out.empty() ? "" : " ") + std::to_string(s.source_start) + "-" +
               std::to_string(s.source_end) + ":" + std::to_string(s.text_start) + "-" +
               std::to_string(s.text_end) + (s.verbatim ? "v" : "");
    }
    return out;
}

struct DecodingCase {
    std::string source;
    std::string text;
    std::string segments;
};

TEST(HtmlScannerText, ReferencesAndLineEndsBecomeSegments) {
    const std::vector<DecodingCase> cases = {
        {"&amp;lt;", "&lt;", "0-5:0-1 5-8:1-4v"},
        {"&copy x", "\u00a9 x", "0-5:0-2 5-7:2-4v"},
        {"&bogus;", "&bogus;", "0-7:0-7v"},
        {"AT&T", "AT&T", "0-2:0-2v 2-4:2-4v"},
        {"a & b", "a & b", "0-2:0-2v 2-3:2-3v 3-5:3-5v"},
        {"a\r\nb", "a\nb", "0-1:0-1v 1-3:1-2 3-4:2-3v"},
        {"a\rb\n", "a\nb\n", "0-1:0-1v 1-2:1-2 2-4:2-4v"},
        {"&#x41;&#65;&#0;", "AA\ufffd", "0-6:0-1 6-11:1-2 11-15:2-5"},
        {"&#128;", "\u20ac", "0-6:0-3"},
        {"&notin;&notit;", "\u2209\u00acit;", "0-7:0-3 7-14:3-8"},
        {"&lt&gt;", "<>", "0-3:0-1 3-7:1-2"},
        {"&amp;&amp;", "&&", "0-5:0-1 5-10:1-2"},
    };
    for (const DecodingCase& c : cases) {
        const HtmlEditDocument d = make_html_document(c.source);
        ASSERT_EQ(d.runs.size(), 1u) << c.source;
        EXPECT_EQ(d.runs[0].text, c.text) << c.source;
        EXPECT_EQ(segments_text(d.run_segments[0]), c.segments) << c.source;
        expect_consistent(d);
    }
}

TEST(HtmlScannerText, SameTokenDecodesAlikeAcrossRuns) {
    // Decodings are cached per token within a scan; every run still gets its own segments.
    const HtmlEditDocument d = make_html_document("<p>&amp;&nbsp;</p><p>x&amp;&nbsp;</p>");
    ASSERT_EQ(d.runs.size(), 2u);
    EXPECT_EQ(d.runs[0].text, "&\u00a0");
    EXPECT_EQ(d.runs[1].text, "x&\u00a0");
    // Source offsets count from the start of the document, text offsets from the start of the run.
    // The first paragraph takes 18 bytes and the second start tag 3, so x lies at 21, and the two
    // bytes of the no-break space fill 2-4 of the text.
    EXPECT_EQ(segments_text(d.run_segments[1]), "21-22:0-1v 22-27:1-2 27-33:2-4");
}

TEST(HtmlScannerText, ClipboardHeaderIsNeverText) {
    const std::string header =
        "Version:0.9\r\nStartHTML:0000000105\r\nEndHTML:0000000190\r\n"
        "StartFragment:0000000141\r\nEndFragment:0000000154\r\n";
    // Within the body, x lies at 37: 14 bytes for two tags and a line end, 20 for the start
    // comment and 3 for the b tag. The line end behind the end comment covers 62-64, which gives
    // the other bound.
    const std::string body =
        "<html><body>\r\n<!--StartFragment--><b>x</b> y<!--EndFragment-->\r\n</body></html>";
    const HtmlEditDocument d = make_html_document(header + body);
    // The line end after the fragment joins the block that is still open.
    EXPECT_EQ(summary(d), "p " + std::to_string(header.size() + 37) + "-" +
                              std::to_string(header.size() + 64) + ": \"x\"{b}, \" y\", \"\\n\"\n");
    // Without a `<` in the body, the fragment start from the header still skips the header.
    const std::string no_tags = "Version:0.9\r\nStartFragment:47\r\nEndFragment:51\r\nabcd";
    // The three header lines take 13, 18 and 16 bytes with their line ends, 47 in all, so the
    // stated fragment start is exactly where abcd begins.
    EXPECT_EQ(summary(make_html_document(no_tags)), "p 47-51: \"abcd\"\n");
}

TEST(HtmlScannerText, InvalidUtf8StaysAsWrittenAndPositionsStayOnAsciiBytes) {
    // The bytes before the b tag and the one after it would form a complete three-byte sequence if
    // joined. The tag between them must keep them in separate runs, each left as it is written.
    // Only the reference in the middle run is decoded.
    const std::string source = "<p>\xff\xe3\x81<b>\x80&amp;\xc3</b>\xe3\x81\x82</p>";
    const HtmlEditDocument d = make_html_document(source);
    expect_consistent(d);
    ASSERT_EQ(d.runs.size(), 3u);
    EXPECT_EQ(d.runs[0].text, "\xff\xe3\x81");
    EXPECT_EQ(d.runs[1].text, "\x80&\xc3");
    EXPECT_EQ(d.runs[2].text, "\xe3\x81\x82");
    // A run starts after an ASCII byte and ends at one, so no multi-byte sequence is cut.
    const auto ascii = [&](std::uint64_t at) {
        // The cast matters where char is signed: bytes from 0x80 up would be negative and would
        // all pass as ASCII.
        return static_cast<unsigned char>(source[at]) < 0x80;
    };
    for (const HtmlTextRun& run : d.runs) {
        // The comparison with 0 comes first so that the byte before the run is read only if there
        // is one. The next check treats the end of the source the same way.
        EXPECT_TRUE(run.source_start == 0 || ascii(run.source_start - 1)) << run.source_start;
        EXPECT_TRUE(run.source_end == source.size() || ascii(run.source_end)) << run.source_end;
    }
}

// The innermost block element divides the open elements: those inside it wrap the run, those
// outside it wrap the block. The p itself is in neither list. Each list goes from the outermost
// element inwards and keeps the start tag as written, attributes included.
TEST(HtmlScannerDocument, WrappersOfRunsAndBlocks) {
    const std::string source =
        "<div class=a><section><p><b id=1><i>x</i></b></p></section></div><span>y<em>z</em></span>";
    const HtmlEditDocument d = make_html_document(source);
    expect_consistent(d);
    ASSERT_EQ(d.runs.size(), 3u);
    ASSERT_EQ(d.blocks.size(), 2u);
    const std::vector<HtmlWrapperTag> inside_p = {{"b", "<b id=1>"}, {"i", "<i>"}};
    EXPECT_EQ(d.run_wrappers[0], inside_p);
    const std::vector<HtmlWrapperTag> outside_p = {{"div", "<div class=a>"},
                                                   {"section", "<section>"}};
    EXPECT_EQ(d.block_wrappers[0], outside_p);
    // The starts are the offsets of the wrapper tags: the div at 0 and, after its 13 bytes, the
    // section. Nine bytes later, at 22, the p opens the block.
    EXPECT_EQ(d.block_wrapper_starts[0], (std::vector<std::uint64_t>{0, 13}));
    EXPECT_EQ(d.blocks[0].source_start, 22u);
    // Without a block element, every open element wraps the run and the block.
    const std::vector<HtmlWrapperTag> span = {{"span", "<span>"}};
    const std::vector<HtmlWrapperTag> span_em = {{"span", "<span>"}, {"em", "<em>"}};
    EXPECT_EQ(d.run_wrappers[1], span);
    EXPECT_EQ(d.run_wrappers[2], span_em);
    EXPECT_EQ(d.block_wrappers[1], span);
    // The span tag starts at 65 and is 6 bytes long. The wrapper records the tag's place, while
    // the block itself begins with its text at 71.
    EXPECT_EQ(d.block_wrapper_starts[1], (std::vector<std::uint64_t>{65}));
    EXPECT_EQ(d.blocks[1].source_start, 71u);
}

TEST(HtmlScannerDocument, ImageRecordsAndBreakPositions) {
    const std::string source =
        "<p>a<br><IMG SRC=\"p&amp;q.png\" alt='A' src='second' width=+10 height=10px "
        "title=\"T\" style='s' />b</p><img width=4294967296 height=4294967295>";
    const HtmlEditDocument d = make_html_document(source);
    expect_consistent(d);
    ASSERT_EQ(d.images.size(), 2u);
    const HtmlImage& first = d.images[0];
    ASSERT_TRUE(first.src_attribute);
    EXPECT_EQ(first.src_attribute->name, "src");
    EXPECT_EQ(first.src_attribute->value, "p&q.png");
    EXPECT_EQ(source.substr(first.src_attribute->value_start,
                            first.src_attribute->value_end - first.src_attribute->value_start),
              "p&amp;q.png");
    EXPECT_EQ(first.src, "p&q.png");
    EXPECT_EQ(first.alt, "A");
    EXPECT_EQ(first.title, "T");
    EXPECT_EQ(first.style, "s");
    EXPECT_EQ(first.width, 10u);
    EXPECT_FALSE(first.height);
    EXPECT_EQ(first.tag_start, 8u);
    EXPECT_EQ(source.substr(first.tag_end - 2, 2), "/>");
    // The attributes end at the slash of a self-closing tag. The second image has no slash, so
    // there they end at the ">", one byte before the end of the source.
    EXPECT_EQ(first.attributes_end, first.tag_end - 2);
    EXPECT_EQ(first.block, 0u);
    const HtmlImage& second = d.images[1];
    // A missing src shows in the absent attribute record; the src string is merely empty and
    // cannot tell a missing attribute from an empty one.
    EXPECT_FALSE(second.src_attribute);
    EXPECT_EQ(second.src, "");
    EXPECT_FALSE(second.title);
    // 4294967296 is one more than 32 bits can hold and leaves the width unset, while the largest
    // 32-bit value is kept.
    EXPECT_FALSE(second.width);
    EXPECT_EQ(second.height, 4294967295u);
    EXPECT_EQ(second.attributes_end, source.size() - 1);
    ASSERT_EQ(d.breaks.size(), 1u);
    // The break is item 1 of block 0, after the run "a", and its tag covers bytes 4-8.
    EXPECT_EQ(d.breaks[0], (HtmlBreak{0, 1, 4, 8}));
}

// Most entries cover just the start tag, such as svg 0-5, but script covers the whole element,
// 25-43. Elements nested in svg are listed too. A record does not mean that the content is hidden:
// the text in the table and in the custom element still appears in the summary. Table rows, cells
// and the span are not recorded.
TEST(HtmlScannerDocument, OpaqueElements) {
    const std::string source =
        "<svg><text>x</text></svg><script>a</script><table><tr><td>y</td></tr></table>"
        "<custom-el>z</custom-el><span>w</span><style>";
    const HtmlEditDocument d = make_html_document(source);
    std::string opaque;
    for (const HtmlOpaqueElement& e : d.opaque_elements) {
        opaque += e.name + " " + std::to_string(e.source_start) + "-" +
                  std::to_string(e.source_end) + "\n";
    }
    EXPECT_EQ(opaque,
              "svg 0-5\ntext 5-11\nscript 25-43\ntable 43-50\ncustom-el 77-88\nstyle 115-122\n");
    EXPECT_EQ(summary(d), "p td 54-64: \"y\"\np 88-108: \"z\", \"w\"\n");
}

// The position has to be that of the "<"; any other place, or one beyond the end, is expected to
// give no tag.
struct TagCase {
    std::string source;
    std::uint64_t position;
    std::string tag;  // empty: no tag
};

// name[/][!end] start-end ae=<attributes_end> then each attribute as
// name[=value] n<name_start> v<value_start>-<value_end> e<end> q<quote>
std::string tag_text(const std::optional<HtmlTag>& tag) {
    if (!tag) {
        return "";
    }
    std::string out = (tag->is_end ? "/" : "") + tag->name + (tag->self_closing ? "/" : "") + " " +
                      std::to_string(tag->start) + "-" + std::to_string(tag->end) +
                      " ae=" + std::to_string(tag->attributes_end);
    for (const HtmlAttribute& a : tag->attributes) {
        // The equals sign is printed only if the source has one, which keeps "b=" with an empty
        // value apart from a bare "b".
        out += " [" + a.name + (a.has_value ? "=" + a.value : "") + " n" +
               std::to_string(a.name_start) + " v" + std::to_string(a.value_start) + "-" +
               std::to_string(a.value_end) + " e" + std::to_string(a.end) +
               (a.quoted ? std::string(" q") + static_cast<char>(a.quote) : "") + "]";
    }
    return out;
}

// In the case with x = "1>2", the quoted ">" does not end the tag: the value is 8-11 and the
// attribute ends at 12, behind the quote. A bare attribute gets an empty value range after the
// blanks that follow it, so in "<a b c>" b has 5-5, where c begins. A leading "=" is dropped, and
// repeated attributes are all kept in source order. An unfinished tag gives none.
TEST(HtmlScannerTag, ReadsTagsAndAttributes) {
    const std::vector<TagCase> cases = {
        {"<p>", 0, "p 0-3 ae=2"},
        {"x<Div Class=A>", 1, "div 1-14 ae=13 [class=A n6 v12-13 e13]"},
        {"</p >", 0, "/p 0-5 ae=4"},
        {"<br/>", 0, "br/ 0-5 ae=3"},
        {"<br / >", 0, "br/ 0-7 ae=4"},
        {"<a b/c>", 0, "a 0-7 ae=6 [b n3 v4-4 e4] [c n5 v6-6 e6]"},
        {"<a x = \"1>2\" y='q\"' z>", 0,
         "a 0-22 ae=21 [x=1>2 n3 v8-11 e12 q\"] [y=q\" n13 v16-18 e19 q'] [z n20 v21-21 e21]"},
        {"<a =x>", 0, "a 0-6 ae=5 [x n4 v5-5 e5]"},
        {"<a b= >", 0, "a 0-7 ae=6 [b= n3 v6-6 e6]"},
        {"<a t=\"&lt;&quot;\">", 0, "a 0-18 ae=17 [t=<\" n3 v6-16 e17 q\"]"},
        {"<a href=\"?a=1&copy=2&amp;x\">", 0, "a 0-28 ae=27 [href=?a=1&copy=2&x n3 v9-26 e27 q\"]"},
        {"<a t='it\"s &amp; more'>", 0, "a 0-23 ae=22 [t=it\"s & more n3 v6-21 e22 q']"},
        {"<a b c>", 0, "a 0-7 ae=6 [b n3 v5-5 e5] [c n5 v6-6 e6]"},
        {"<a b='x' b='y'>", 0, "a 0-15 ae=14 [b=x n3 v6-7 e8 q'] [b=y n9 v12-13 e14 q']"},
        {"<x:y-z_1>", 0, "x:y-z_1 0-9 ae=8"},
        {"<3>", 0, ""},
        {"</ p>", 0, ""},
        {"< p>", 0, ""},
        {"<p", 0, ""},
        {"<a title='x>", 0, ""},
        {"<p>", 1, ""},
        {"<p>", 7, ""},
    };
    for (const TagCase& c : cases) {
        EXPECT_EQ(tag_text(parse_html_tag(c.source, c.position)), c.tag) << c.source;
    }
}

// A value with a reference decodes as inside a double-quoted attribute of an HTML5 document:
// a named reference without ";" stays before "=" or a letter or digit, numeric references are
// checked, and (the value having gone through the parser) line ends, NUL, controls and bytes
// that are no UTF-8 come out as the parser gives them. A value without "&" is kept as written.
TEST(HtmlScannerTag, AttributeReferencesDecodeAsInAnHtml5Attribute) {
    struct ValueCase {
        std::string tag;
        std::string value;
    };
    // The case with the NUL passes its length of 19 bytes, because a string built from the literal
    // alone would stop at the NUL.
    const std::vector<ValueCase> cases = {
        {"<a href=\"a&amp;b\">", "a&b"},
        {"<a href=\"&copy=x\">", "&copy=x"},
        {"<a href=\"&copy;=x\">", "\u00a9=x"},
        {"<a href=\"&ampx&amp\">", "&ampx&"},
        {"<a href=\"&notit;&notin\">", "&notit;&notin"},
        {"<a href=\"&#65;&#x42&#0;&#x110000;&#128;\">", "AB\ufffd\ufffd\u20ac"},
        {"<a href='&quot;\"&amp;'>", "\"\"&"},
        {"<a href=&amp;&lt>", "&<"},
        {"<a href=\"&\">", "&"},
        {"<a href=\"&;&#;&#x;\">", "&;&#;&#x;"},
        {"<a href=\"caf\u00e9 &amp; cr\u00e8me\">", "caf\u00e9 & cr\u00e8me"},
        {"<a href=\"a\r\nb&amp;\rc\">", "a\nb&\nc"},
        {std::string("<a href=\"a\0b&amp;\">", 19), "a\ufffdb&"},
        {"<a href=\"\x01&amp;\">", "\ufffd&"},
        {"<a href=\"\u0085&amp;\">", "\ufffd&"},
        {"<a href=\"\uFFFE&amp;\">", "\ufffd&"},
        {"<a href=\"\xff&amp;\">", "\ufffd&"},
        {"<a href=\"a\r\nb\x01\">", "a\r\nb\x01"},
    };
    for (const ValueCase& c : cases) {
        const auto tag = parse_html_tag(c.tag, 0);
        ASSERT_TRUE(tag) << c.tag;
        ASSERT_EQ(tag->attributes.size(), 1u) << c.tag;
        EXPECT_EQ(tag->attributes[0].value, c.value) << c.tag;
        // Inside a document, where decoded tokens are shared between tags, it is the same.
        const HtmlEditDocument d = make_html_document("<p><a href='&amp;'>w</a>" + c.tag + "x</p>");
        // The surrounding paragraph holds two links, and the second run, x, belongs to the tag
        // under test. The link around w comes first so that a decoded reference already exists
        // when that tag is read.
        ASSERT_EQ(d.runs.size(), 2u) << c.tag;
        EXPECT_EQ(d.runs[1].style.href, c.value) << c.tag;
    }
}

// Lookup returns the first match, "one" here. An attribute without a value is found with an empty
// string, unlike a missing one, which gives no value at all.
TEST(HtmlScannerTag, AttributeLookupAndImportantStripping) {
    const auto tag = parse_html_tag("<a HREF='one' href='two' title>", 0);
    ASSERT_TRUE(tag);
    EXPECT_EQ(find_html_attribute(tag->attributes, "href"), "one");
    EXPECT_EQ(find_html_attribute(tag->attributes, "title"), "");
    EXPECT_FALSE(find_html_attribute(tag->attributes, "alt"));

    // The mark is removed in any case, but only if "!" and the word touch. White space is trimmed
    // on both sides, and that includes the no-break space and the ideographic space.
    const std::vector<std::pair<std::string, std::string>> important = {
        {"  red !important ", "red"},
        {"red!IMPORTANT", "red"},
        {"red ! important", "red ! important"},
        {"\u00a0bold\u3000", "bold"},
        {"!important", ""},
        {"important", "important"},
    };
    for (const auto& [value, stripped] : important) {
        EXPECT_EQ(strip_css_important(value), stripped) << value;
    }
}

// Names are compared as given, so the upper-case P is refused. Tag names from parse_html_tag come
// in lower case, as "<Div" read as "div" shows, and therefore fit these checks.
TEST(HtmlScannerTag, ElementClasses) {
    EXPECT_TRUE(is_html_block_element("figcaption"));
    EXPECT_TRUE(is_html_block_element("tr"));
    EXPECT_TRUE(is_html_block_element("td"));
    EXPECT_FALSE(is_html_block_element("tbody"));
    EXPECT_FALSE(is_html_block_element("P"));
    EXPECT_TRUE(is_void_html_element("wbr"));
    EXPECT_FALSE(is_void_html_element("p"));
    EXPECT_TRUE(is_skipped_html_element("template"));
    EXPECT_TRUE(is_skipped_html_element("embed"));
    EXPECT_FALSE(is_skipped_html_element("span"));
}

// The search starts at from, which is the offset just behind the start tag, and end is the offset
// behind the closing tag.
struct ClosingCase {
    std::string source;
    std::uint64_t from;
    std::string name;
    std::uint64_t end;
};

// A longer name such as "</scripts>" does not count as the closing tag, and a ">" within quotes
// does not finish it, so the case with x='>' ends at 24 and not at 22. If the closing tag is
// missing or cut off, the result is the size of the source, 17 for the unfinished script.
TEST(HtmlScannerTag, ClosingTagOfRawText) {
    const std::vector<ClosingCase> cases = {
        {"<script>a</b></script>x", 8, "script", 22},
        {"<script>a</SCRIPT >x", 8, "script", 19},
        {"<script>a</scripts></script>", 8, "script", 28},
        {"<script>a</script", 8, "script", 17},
        {"<script>a</script x='>'>b", 8, "script", 24},
        {"<style>a", 7, "style", 8},
        {"<plaintext></plaintext>", 11, "plaintext", 23},
    };
    for (const ClosingCase& c : cases) {
        EXPECT_EQ(find_closing_tag_end(c.source, c.from, c.name), c.end) << c.source;
    }
}

struct MatchCase {
    std::string source;
    std::uint64_t position;
    std::optional<std::uint64_t> end_tag_start;
};

// An element left open inside gives no match, while a stray end tag with nothing to close is
// ignored. Comments and processing instructions are passed over, and the self-closing p opens
// nothing. An end tag written inside the script content makes the result empty, although plain
// script text does not. Void elements, self-closing tags and end tags have no match of their own.
TEST(HtmlScannerQuery, MatchingEndTag) {
    const std::vector<MatchCase> cases = {
        {"<div><p></div>", 0, std::nullopt},
        {"<div></span></div>", 0, 12},
        {"<div><div></div><br><img></div>x", 0, 25},
        {"<div><!-- </div> --></div>", 0, 20},
        {"<div><!-- </div>", 0, std::nullopt},
        {"<div><script></div></script></div>", 0, std::nullopt},
        {"<div><script>a</script></div>", 0, 23},
        {"<div><script>a</b></script></div>", 0, std::nullopt},
        {"<div><p/></div>", 0, 9},
        {"<div>", 0, std::nullopt},
        {"<br>", 0, std::nullopt},
        {"<p/>", 0, std::nullopt},
        {"</p>", 0, std::nullopt},
        {"x<b>y</b>", 1, 5},
        {"<script>a</script>", 0, 9},
        {"<div><?x </div> ?></div>", 0, 18},
    };
    for (const MatchCase& c : cases) {
        const auto tag = find_matching_end_tag(c.source, c.position);
        // Reduces the result to the start offset, so that a missing tag and a wrong offset are
        // compared in one step.
        EXPECT_EQ(tag ? std::optional<std::uint64_t>(tag->start) : std::nullopt, c.end_tag_start)
            << c.source;
        if (tag) {
            EXPECT_TRUE(tag->is_end);
        }
    }
}

// No value and an empty list differ: the first says that the query gives no answer for the
// position, the second that no element is open there.
struct OpenCase {
    std::string source;
    std::uint64_t position;
    std::optional<std::vector<std::uint64_t>> starts;
};

// The starts are those of the open elements, outermost first. At 5, directly before the p tag,
// only the div is open; at 9, between a and b, both are. A position inside a tag, a comment or raw
// text gives no answer, and neither does one after wrongly nested end tags. A position past the
// end counts as the end.
TEST(HtmlScannerQuery, ElementsOpenAtAPosition) {
    using Starts = std::vector<std::uint64_t>;
    const std::vector<OpenCase> cases = {
        {"<div><p>ab</p></div>", 9, Starts{0, 5}},
        {"<div><p>ab</p></div>", 14, Starts{0}},
        {"<div><p>ab</p></div>", 5, Starts{0}},
        {"<div><p>ab</p></div>", 3, std::nullopt},
        {"<div><br><img>x", 15, Starts{0}},
        {"<b><i>x</b>", 11, std::nullopt},
        {"<b></i>x", 8, Starts{0}},
        {"<b><!-- c -->x", 14, Starts{0}},
        {"<b><!-- c", 9, std::nullopt},
        {"<b><!-- c -->", 6, std::nullopt},
        {"<script>a</script>x", 19, Starts{}},
        {"<script>a</script>x", 9, std::nullopt},
        {"x", 1, Starts{}},
        {"<p>x", 99, Starts{0}},
    };
    for (const OpenCase& c : cases) {
        EXPECT_EQ(open_elements_at(c.source, c.position), c.starts)
            << c.source << " @" << c.position;
    }
}

struct EmptyCase {
    std::string source;
    bool with_items;
    std::string ranges;  // start-end/content_start-content_end per range
};

// A block counts as empty with nothing, white space, or one br without attributes inside. For "<p>
// <br> </p>" the content range 3-9 includes the blanks. A second br, an attribute on it or a
// comment makes the block not empty. List items count only when with_items is set, and paragraphs
// inside svg, style or an unclosed comment are left out.
TEST(HtmlScannerQuery, EmptyBlockRanges) {
    const std::vector<EmptyCase> cases = {
        {"<p></p>", false, "0-7/3-3"},
        {"<p> <br> </p>", false, "0-13/3-9"},
        {"<p><br/></p>", false, "0-12/3-8"},
        {"<p>x</p>", false, ""},
        {"<p><br><br></p>", false, ""},
        {"<p><br class=x></p>", false, ""},
        {"<p><!-- --></p>", false, ""},
        {"<li></li>", false, ""},
        {"<li></li><h2> </h2><h7></h7>", true, "0-9/4-4 9-19/13-14"},
        {"<p/></p>", false, ""},
        {"<svg><p></p></svg><p></p>", false, "18-25/21-21"},
        {"<svg></svg><p></p>", false, "11-18/14-14"},
        {"<div><p></P></div><P>\n</p>", false, "5-12/8-8 18-26/21-22"},
        {"<style><p></p></style><p></p>", false, "22-29/25-25"},
        {"<p></p><!-- <p></p>", false, "0-7/3-3"},
    };
    for (const EmptyCase& c : cases) {
        std::string ranges;
        for (const EmptyBlockRange& r : find_empty_block_ranges(c.source, c.with_items)) {
            ranges += (ranges.empty() ? "" : " ") + std::to_string(r.start) + "-" +
                      std::to_string(r.end) + "/" + std::to_string(r.content_start) + "-" +
                      std::to_string(r.content_end);
        }
        EXPECT_EQ(ranges, c.ranges) << c.source;
    }
}

// find_empty_block_ranges first looks only at the candidates' start tags; over random sources
// (empty and almost empty blocks, tags inside comments, raw text, foreign content and attribute
// values, upper case, unclosed tags) its answer is that of reading every tag.
TEST(HtmlScannerQuery, EmptyBlockRangesAsReadingEveryTagFindsThem) {
    // Several pieces are incomplete on purpose: "<p", "<" and "<!-- " take their meaning from
    // whatever follows them, so joining pieces creates tags and comments that are not in this
    // list.
    const char* const parts[] = {
        "<p>",       "</p>",    "<P >",       "</P>",        "<li>",      "</li>",
        "<h3>",      "</H3>",   "<br>",       "<BR/>",       "<br =/ >",  "<br class=x>",
        " ",         "\n",      "x",          "<b>",         "</b>",      "<!-- ",
        " -->",      "<style>", "</style>",   "<svg>",       "</svg>",    "<p title=\"<p></p>\">",
        "<p a='>'>", "<p/>",    "<h7></h7>",  "<p></p>",     "<li></li>", "<h1> </h1>",
        "<p",        "<",       "<template>", "</template>", "<p></P>",   "<hr>"};
    // Every round builds its generator from its own seed, so a failing round can be repeated
    // without running the ones before it.
    for (std::uint32_t seed = 1; seed <= 400; ++seed) {
        std::mt19937 rng(seed);
        const std::string source = html_test::random_source(rng, parts, 0, 24);
        for (const bool with_items : {false, true}) {
            // The trace is printed only with a failure and names the seed, the mode and the
            // source.
            SCOPED_TRACE(testing::Message() << "seed " << seed << " with items " << with_items
                                            << " source " << source);
            EXPECT_EQ(find_empty_block_ranges(source, with_items),
                      find_empty_block_ranges_reading_every_tag(source, with_items));
        }
    }
}

// Hostile sources end and keep the document consistent (no time is asserted; the benchmark
// measures speed).
TEST(HtmlScannerHostile, DeepNestingUnclosedTagsAndQuotes) {
    const std::size_t five_mb = 5u << 20;
    // The size is divided by the length of the repeated piece, which keeps each source near 5 MB:
    // 5242880 / 5 gives 1048576 div tags. The pieces aim at costs that grow with depth or with
    // repeated searches, such as tags never closed, quotes never ended and references without a
    // semicolon.
    const std::vector<std::string> sources = {
        repeated("<div>", five_mb / 5) + "x",
        repeated("<b>x", five_mb / 4),
        repeated("<div>x", five_mb / 6),
        repeated("<a\"", five_mb / 3),
        repeated("<a'<b\"", five_mb / 6),
        repeated("&#", five_mb / 2),
        repeated("<p>&#1", five_mb / 6),
        repeated("</i>", five_mb / 8) + repeated("<i>", five_mb / 8),
    };
    HtmlEditDocument deep;
    HtmlEditDocument nested;
    for (std::size_t i = 0; i < sources.size(); ++i) {
        const std::string& source = sources[i];
        HtmlEditDocument d = make_html_document(source);
        expect_consistent(d);
        (void)find_empty_block_ranges(source, true);
        (void)open_elements_at(source, source.size());
        (void)find_matching_end_tag(source, 0);
        // Two of the documents are kept for the checks after the loop. They are moved because
        // copying records of this size would be costly, and d is not used again in the round.
        if (i == 0) {
            deep = std::move(d);
        } else if (i == 1) {
            nested = std::move(d);
        }
    }
    // The nesting with text is cut once its derived records outgrow what a real document needs:
    // what is shown is a consistent prefix.
    ASSERT_FALSE(nested.runs.empty());
    // Each repetition opens one more b before its x, so run n has n wrappers and the last run has
    // as many as there are runs. Kept whole, the lists would hold n(n+1)/2 entries in total, which
    // is why this source is cut; an uncut one would have 1310720 runs.
    EXPECT_EQ(nested.run_wrappers.back().size(), nested.runs.size());
    EXPECT_LT(nested.runs.size(), five_mb / 4);
    // A deep but text-free nesting is read whole.
    ASSERT_EQ(deep.blocks.size(), 1u);
    // The innermost div is the block itself and not one of its wrappers, which leaves 1048576 - 1
    // = 1048575.
    EXPECT_EQ(deep.block_wrappers[0].size(), five_mb / 5 - 1);
}

}  // namespace
}  // namespace qm
