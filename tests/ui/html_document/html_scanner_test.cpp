// The source scanner: documents built from source text, summarised as blocks with their items,
// and the tag reader and structure queries the edits use.

#include "ui/html_document/html_scanner.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qm {
namespace {

std::string shown(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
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
    if (style.color)
        parts.push_back("color=" + *style.color);
    if (style.background)
        parts.push_back("bg=" + *style.background);
    if (style.href)
        parts.push_back("href=" + *style.href);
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
                out += "?";
                break;
        }
        if (block.in_blockquote)
            out += " q";
        if (block.preformatted && block.kind != kHtmlBlockPreformatted)
            out += " pf";
        if (block.list == kHtmlListOrdered)
            out += " ol";
        if (block.list == kHtmlListBullet)
            out += " ul";
        if (block.indent != 0)
            out += " in" + std::to_string(block.indent);
        out +=
            " " + std::to_string(block.source_start) + "-" + std::to_string(block.source_end) + ":";
        for (std::size_t i = 0; i < block.items.size(); ++i) {
            const HtmlBlockItem& item = block.items[i];
            out += i ? ", " : " ";
            switch (item.kind) {
                case kHtmlItemTextRun:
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
        EXPECT_EQ(d.block_wrappers[b].size(), d.block_wrapper_starts[b].size());
        for (const HtmlBlockItem& item : d.blocks[b].items) {
            if (item.kind == kHtmlItemTextRun) {
                ASSERT_LT(item.index, d.runs.size());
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
        std::uint64_t text_at = 0;
        for (const HtmlTextSegment& segment : d.run_segments[r]) {
            EXPECT_EQ(segment.source_start, source_at);
            EXPECT_EQ(segment.text_start, text_at);
            source_at = segment.source_end;
            text_at = segment.text_end;
            if (segment.verbatim) {
                EXPECT_EQ(
                    d.source.substr(segment.source_start,
                                    segment.source_end - segment.source_start),
                    run.text.substr(segment.text_start, segment.text_end - segment.text_start));
            }
        }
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
        EXPECT_GE(d.blocks[br.block].items[br.item_index].kind, kHtmlItemLineBreak);
        EXPECT_LE(br.source_end, n);
    }
    for (const HtmlOpaqueElement& opaque : d.opaque_elements) {
        EXPECT_LE(opaque.source_start, opaque.source_end);
        EXPECT_LE(opaque.source_end, n);
    }
}

struct SummaryCase {
    std::string source;
    std::string blocks;
};

void expect_summaries(const std::vector<SummaryCase>& cases) {
    for (const SummaryCase& c : cases) {
        const HtmlEditDocument d = make_html_document(c.source);
        EXPECT_EQ(summary(d), c.blocks) << "source: " << c.source;
        expect_consistent(d);
        EXPECT_EQ(d.source, c.source);
        EXPECT_FALSE(d.caret_hint);
    }
}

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
        {"<table><tr><td>a</td><td>b</td></tr><tr><td>c</td></tr></table>",
         "p 7-36: \"a\", \"b\"\np 36-55: \"c\"\n"},
    });
}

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

TEST(HtmlScannerDocument, BreaksRulesAndImages) {
    expect_summaries({
        {"<p>a<br>b</p>", "p 0-13: \"a\", br, \"b\"\n"},
        {"<p>a<hr>b</p>", "p 0-13: \"a\"\nhr 0-13: hr\np 0-13: \"b\"\n"},
        {"a<hr/>b", "p 0-1: \"a\"\nhr 1-6: hr\np 6-7: \"b\"\n"},
        {"<p><img src='a.png' alt='A'>t<br/></p>", "p 0-38: img(a.png), \"t\", br\n"},
        {"<svg><br>x<img src=a></svg>", ""},
    });
}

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

struct CssCase {
    std::string outer;  // an element around the span, or empty
    std::string css;
    std::string style;
};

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
        std::string source = "<span style='" + c.css + "'>x</span>";
        if (!c.outer.empty()) {
            source = "<" + c.outer + ">" + source + "</" + c.outer + ">";
        }
        const HtmlEditDocument d = make_html_document(source);
        ASSERT_EQ(d.runs.size(), 1u) << source;
        EXPECT_EQ(style_text(d.runs[0].style), c.style) << source;
    }
}

}  // namespace
}  // namespace qm
