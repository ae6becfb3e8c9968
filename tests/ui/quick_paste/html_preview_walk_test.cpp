// The HTML preview's document walk: fragments parsed by the HTML5 tree builder and walked into
// blocks, compared with the blocks expected. White space collapsing, containers and inline
// elements, dropped and hidden content, styles reaching the runs, and every walk limit.
#include "ui/html_preview/html_preview_walk.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "tests/ui/quick_paste/html_block_builders.h"
#include "ui/html_preview/html_preview_dom.h"

namespace qm {
namespace {

using Blocks = std::vector<HtmlPreviewBlock>;
using html_blocks::block;
using html_blocks::cell;
using html_blocks::local;
using html_blocks::paragraph;
using html_blocks::table;

// ---- Expected blocks ---------------------------------------------------------------------

HtmlRunStyle plain() {
    // The value-initialised style leaves family, size and colours unset. It is what a run under a
    // bare p is expected to carry, so a stray explicit size or colour makes the comparison fail
    // even when the text matches.
    return HtmlRunStyle{};
}

HtmlRunStyle bold() {
    HtmlRunStyle style;
    // 700 is the weight expected for b, strong, th, headings and a bold font-weight declaration,
    // so this one helper serves them all.
    style.weight = 700;
    return style;
}

HtmlRunStyle italic() {
    HtmlRunStyle style;
    style.italic = true;
    return style;
}

// The style defaults to plain, so a call with text alone also asserts that no styling leaked into
// the run.
HtmlInline run(std::string text, HtmlRunStyle style = plain()) {
    return HtmlPreviewRun{std::move(text), std::move(style)};
}

// A line break is an inline of its own, not a line feed in a run. That difference separates the
// pre-line cases from the pre cases, where the line feed stays in the text.
HtmlInline line_break() {
    return HtmlLineBreak{};
}

// A plain paragraph of inlines.
HtmlPreviewBlock para(std::vector<HtmlInline> inlines) {
    // Everything but the inlines keeps its default: no marker, no indent, no quote, left aligned
    // and not pre. Tests that need one of these set it on an HtmlParagraph and wrap that with
    // block.
    return block(paragraph(std::move(inlines)));
}

// A paragraph of one plain run.
HtmlPreviewBlock text_para(std::string text) {
    return para({run(std::move(text))});
}

// A list item's paragraph: a bullet, or a number when `number` is given.
HtmlPreviewBlock item(std::vector<HtmlInline> inlines, std::uint32_t indent = 0,
                      std::optional<std::int64_t> number = std::nullopt) {
    // The test is on the presence of number, not on its value, so 0 makes an ordered marker with
    // number 0. The list starting at -1 relies on this for its second item.
    HtmlParagraph p = paragraph(std::move(inlines));
    p.marker = number ? ListMarker{PreviewListMarkerKind::Ordered, *number}
                      : ListMarker{PreviewListMarkerKind::Bullet, 0};
    // The indent counts the lists around the item's own list: 0 for an outermost list, 1 for a
    // list inside one item. The marker and the indent are independent, so a numbered item can be
    // nested too.
    p.indent = indent;
    return block(std::move(p));
}

// Covers outermost lists alone, since the indent is fixed at 0; nested numbered items call item
// directly, as in item({run("b")}, 1, 1).
HtmlPreviewBlock numbered(std::int64_t number, std::string text) {
    return item({run(std::move(text))}, 0, number);
}

HtmlInline image(std::string alt, HtmlImageSource source) {
    return HtmlImageInline{std::move(alt), std::move(source)};
}

HtmlPreviewBlock rule() {
    return HtmlPreviewBlock{HtmlRule{}};
}

// ---- Describing blocks for failures ------------------------------------------------------

void describe_blocks(const Blocks& blocks, std::ostream& os, int level);

// Long texts are shown by their start and length.
std::string shorten(std::string_view text) {
    // Sizes are in bytes. A text of 80 bytes is printed whole, one of 81 is cut to its first 40. A
    // run of 16,000 four-byte characters reports 64000 bytes, so do not compare the printed figure
    // with the character limit.
    if (text.size() <= 80) {
        return std::string(text);
    }
    return std::string(text.substr(0, 40)) + "...(" + std::to_string(text.size()) + " bytes)";
}

// Prints just what departs from the default style, so a plain run shows its text alone and a
// difference between the actual and the expected output stands out. A weight of 400 counts as the
// default. A style field added later must be printed here as well, or two unequal runs would look
// the same in a failure.
void describe_style(const HtmlRunStyle& s, std::ostream& os) {
    const auto rgba = [](const Rgba8& c) {
        return std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + "," +
               std::to_string(c.a);
    };
    if (s.font_family)
        os << " family=" << *s.font_family;
    if (s.font_size)
        os << " size=" << *s.font_size;
    if (s.weight != 400)
        os << " weight=" << s.weight;
    if (s.italic)
        os << " italic";
    if (s.underline)
        os << " underline";
    if (s.strikethrough)
        os << " strike";
    if (s.color)
        os << " color=" << rgba(*s.color);
    if (s.background)
        os << " background=" << rgba(*s.background);
}

void describe_inline(const HtmlInline& item, std::ostream& os) {
    // The variant is tested for a run, then for an image; whatever remains is reported as a line
    // break. A new kind of inline would print as [br] until it gets a branch here.
    if (const auto* text = std::get_if<HtmlPreviewRun>(&item)) {
        os << "[\"" << shorten(text->text) << "\"";
        describe_style(text->style, os);
        os << "]";
    } else if (const auto* image = std::get_if<HtmlImageInline>(&item)) {
        // The index of the source variant is printed as a number, so two images with equal alt
        // text but different kinds of source can be told apart even when html_image_key gives
        // nothing.
        os << "[img alt=\"" << image->alt << "\" source#" << image->source.index();
        if (const auto key = html_image_key(image->source))
            os << " " << *key;
        os << "]";
    } else {
        os << "[br]";
    }
}

void describe_blocks(const Blocks& blocks, std::ostream& os, int level) {
    // Two spaces per level after a base of four: level 0 gives 4 spaces, level 3 gives 10. The
    // base sets blocks apart from the html, actual and expected labels, which are indented by two.
    const std::string pad(static_cast<std::size_t>(level) * 2 + 4, ' ');
    for (const HtmlPreviewBlock& b : blocks) {
        os << "\n" << pad;
        if (const auto* p = std::get_if<HtmlParagraph>(&b.value)) {
            os << "P";
            if (p->marker.kind == PreviewListMarkerKind::Bullet)
                os << " bullet";
            if (p->marker.kind == PreviewListMarkerKind::Ordered)
                os << " #" << p->marker.number;
            if (p->indent != 0)
                os << " indent=" << p->indent;
            if (p->quote_depth != 0)
                os << " quote=" << p->quote_depth;
            if (p->pre)
                os << " pre";
            // The alignment is written as its enum number, and left alignment is omitted as the
            // default.
            if (p->align != TextAlign::Left)
                os << " align=" << static_cast<int>(p->align);
            os << ":";
            for (const HtmlInline& item : p->inlines) {
                os << " ";
                describe_inline(item, os);
            }
        } else if (const auto* t = std::get_if<HtmlTable>(&b.value)) {
            os << "TABLE";
            for (const auto& row : t->rows) {
                os << "\n" << pad << "  ROW";
                for (const HtmlTableCell& cell : row) {
                    os << "\n" << pad << "    " << (cell.header ? "TH" : "TD");
                    // A cell's TD or TH line is indented by pad plus 4, which is 8 spaces at level
                    // 0. Going down three levels puts the blocks of the cell at 10, two further in
                    // than their cell. Nested tables repeat the step through this recursion.
                    describe_blocks(cell.blocks, os, level + 3);
                }
            }
        } else {
            os << "HR";
        }
    }
}

std::string blocks_text(const Blocks& blocks) {
    std::ostringstream os;
    describe_blocks(blocks, os, 0);
    // Without blocks the stream stays empty, and the label in the failure message would be
    // followed by nothing, so (none) is written instead.
    return blocks.empty() ? std::string(" (none)") : os.str();
}

// ---- Walking -----------------------------------------------------------------------------

struct Walked {
    Blocks blocks;
    // Holds the counters and the truncated flag as the walk left them, so a test can check what
    // was consumed as well as what was produced.
    HtmlPreviewBudget budget;
};

// The budget is taken by value: a caller's limits or preset flag go in, and the counters come back
// in the result alone. One budget object can therefore be passed to several walks without carrying
// use over from one to the next.
Walked walk(const std::string& html, HtmlPreviewBudget budget = {}) {
    // The sink holds the parsed tree and must live until the walk below has finished.
    const HtmlPreviewSink sink = parse_html_dom(html);
    Walked walked;
    walked.blocks = walk_preview_document(sink.document(), budget);
    // The copy must follow the walk, which updates this budget by reference. Taken earlier, it
    // would show zero counters and miss a truncation.
    walked.budget = budget;
    return walked;
}

::testing::AssertionResult walks_to(const std::string& html, const Blocks& expected,
                                    bool truncated = false) {
    const Walked walked = walk(html);
    // Both the blocks and the flag must match. Right blocks with the wrong flag is a failure,
    // which is how the tests tell a document that just fits a limit from one that was cut there.
    if (walked.blocks == expected && walked.budget.truncated == truncated) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
           << "\n  html: " << shorten(html) << "\n  actual (truncated=" << walked.budget.truncated
           << "):" << blocks_text(walked.blocks) << "\n  expected (truncated=" << truncated
           << "):" << blocks_text(expected);
}

// There is no field for truncation: cases in these tables are expected to fit the limits. A
// document meant to hit a limit is checked by calling walks_to with true.
struct WalkCase {
    const char* name;
    std::string html;
    Blocks expected;
};

void expect_walks(const std::vector<WalkCase>& cases) {
    for (const WalkCase& c : cases) {
        // EXPECT rather than ASSERT lets the remaining cases run after a mismatch. The name is
        // added to the message because all cases of a table fail on this same line.
        EXPECT_TRUE(walks_to(c.html, c.expected)) << c.name;
    }
}

// Concatenates without a separator, so a repeated opening tag gives nesting and a repeated closed
// element gives siblings. Zero times gives an empty string.
std::string repeat(std::string_view piece, std::size_t times) {
    std::string text;
    text.reserve(piece.size() * times);
    for (std::size_t i = 0; i < times; ++i) {
        text.append(piece);
    }
    return text;
}

// ---- White space -------------------------------------------------------------------------

TEST(HtmlPreviewWalkWhiteSpace, NormalTextCollapses) {
    // A white space run becomes a pending space, written once more text follows and dropped if the
    // paragraph closes or breaks first. In the first b and i case "a" is written, the space is
    // held, and the italic text comes out as " b". In the merging case the space before the last b
    // takes bold as well, so x, y and " z" share one style and become a single run "xy z".
    expect_walks({
        {"line feed and spaces between words", "<p>a\n   b</p>", {text_para("a b")}},
        {"tabs and carriage returns", "<p>a\t\r\n \tb  \t c</p>", {text_para("a b c")}},
        {"leading and trailing spaces of a paragraph",
         "<p>   a   </p><p> b </p>",
         {text_para("a"), text_para("b")}},
        {"leading spaces after a line break",
         "<p>a <br>   b</p>",
         {para({run("a"), line_break(), run("b")})}},
        {"a line break alone", "<p><br></p>", {para({line_break()})}},
        {"white space between blocks is nothing",
         "<p>a</p>\n  \n<p>b</p>\n",
         {text_para("a"), text_para("b")}},
        // A space between two inline elements is written once, with the style of the text
        // that follows it.
        {"space between inline elements",
         "<p><b>a</b> <i>b</i></p>",
         {para({run("a", bold()), run(" b", italic())})}},
        {"trailing space inside an element",
         "<p><b>a </b><i>b</i></p>",
         {para({run("a", bold()), run(" b", italic())})}},
        {"spaces on both sides collapse to one",
         "<p><b>a </b> <i> b</i></p>",
         {para({run("a", bold()), run(" b", italic())})}},
        {"space before an element only",
         "<p>a<b> b</b></p>",
         {para({run("a"), run(" b", bold())})}},
        {"empty element between words", "<p>a <span></span> b</p>", {text_para("a b")}},
        // Only tab, line feed, carriage return and space are white space.
        {"no-break spaces are kept", "<p>a&nbsp;&nbsp; b</p>", {text_para("a\u00a0\u00a0 b")}},
        {"form feed is kept", "<p>a&#12;b</p>", {text_para("a\fb")}},
        {"a reference past the parser's int reads as U+FFFD",
         "<p>a&#6666666666;b</p>",
         {text_para("a\uFFFDb")}},
        {"equal styles merge into one run",
         "<p><b>x</b><strong>y</strong> <b>z</b></p>",
         {para({run("xy z", bold())})}},
    });
}

TEST(HtmlPreviewWalkWhiteSpace, PreKeepsTextExactly) {
    // The first line feed of the source is absent here while the last one, before the closing tag,
    // is kept. Line feeds stay inside the single run instead of becoming line breaks.
    HtmlParagraph pre = paragraph({run("  x\n\n   y  \n")});
    pre.pre = true;
    HtmlParagraph styled = paragraph({run("a  b\n c")});
    styled.pre = true;
    // A paragraph opened by pre text is a pre paragraph, whatever follows in it.
    HtmlParagraph line_then_normal = paragraph({run("a\nb")});
    // The pre text "a\n" ends a line, so the two spaces after it are dropped and b follows
    // directly. Both parts have the same run style and merge into one run.
    line_then_normal.pre = true;
    // Here the pre text ends in the middle of a line, so the two spaces after it collapse to one
    // pending space, written in front of b.
    HtmlParagraph pre_then_normal = paragraph({run("a b")});
    pre_then_normal.pre = true;
    // The span after normal text gives three spaces: one pending from "a " and two kept from the
    // pre text "  b". The paragraph was opened by "a", so its pre flag stays off although part of
    // its text was kept exactly.
    expect_walks({
        // The line feed right after the opening tag belongs to the markup.
        {"pre element", "<pre>\n  x\n\n   y  \n</pre>", {block(pre)}},
        {"white-space pre-wrap",
         "<div style=\"white-space: pre-wrap\">a  b\n c</div>",
         {block(styled)}},
        // A pending space from normal text is written before the pre text; a paragraph opened
        // by normal text is not a pre paragraph.
        {"pre span after normal text",
         "<p>a <span style=\"white-space:pre\">  b</span></p>",
         {text_para("a   b")}},
        // After pre text that ends a line, white space starts nothing.
        {"normal text after a pre line",
         "<p><span style=\"white-space:pre\">a\n</span>  b</p>",
         {block(line_then_normal)}},
        {"normal text after pre text",
         "<p><span style=\"white-space:pre\">a</span>  b</p>",
         {block(pre_then_normal)}},
    });
}

TEST(HtmlPreviewWalkWhiteSpace, PreLineKeepsLineFeedsAndCollapsesTheRest) {
    // Each line feed becomes a line break inline, and a collapsed space next to it vanishes on
    // both sides. Thus "a\n   two" ends one run at a, adds a break and starts the next run at two.
    // Two line feeds in a row give two breaks, so the blank line survives.
    expect_walks({
        {"three lines",
         "<p style=\"white-space: pre-line\">one   a\n   two \t b\nthree  c  </p>",
         {para({run("one a"), line_break(), run("two b"), line_break(), run("three c")})}},
        {"blank lines",
         "<p style=\"white-space: pre-line\">a\n\nb</p>",
         {para({run("a"), line_break(), line_break(), run("b")})}},
        {"space before a line feed is dropped",
         "<p style=\"white-space: pre-line\">a \nb</p>",
         {para({run("a"), line_break(), run("b")})}},
    });
}

// ---- Containers and inline elements ------------------------------------------------------

TEST(HtmlPreviewWalkContainers, ContainersOpenBlocks) {
    // A paragraph without inlines is still a block. An empty p or pre takes a line of its own with
    // its pre flag or alignment, whereas an empty div makes no block at all.
    HtmlParagraph empty_pre;
    empty_pre.pre = true;
    HtmlParagraph centered = paragraph({run("c")});
    centered.align = TextAlign::Center;
    HtmlParagraph right = paragraph({run("r")});
    right.align = TextAlign::Right;
    HtmlParagraph empty_right;
    empty_right.align = TextAlign::Right;
    HtmlParagraph quoted = paragraph({run("q")});
    quoted.quote_depth = 1;
    // The depth counts the blockquotes around the paragraph, so the inner text gets 2. It is kept
    // apart from the list indent.
    HtmlParagraph quoted_twice = paragraph({run("r")});
    quoted_twice.quote_depth = 2;
    // Opening or closing a container ends the running paragraph, so bare text before and after a
    // nested block comes out as separate paragraphs. Inline elements such as span, a, font and wbr
    // do not end it: their texts run on, and equal styles merge, giving one run "abcd".
    expect_walks({
        {"an empty p takes its line",
         "<p>a</p><p></p><p>b</p>",
         {text_para("a"), para({}), text_para("b")}},
        {"a p of white space is empty", "<p>a</p><p>  \n </p>", {text_para("a"), para({})}},
        {"an empty pre", "<pre></pre>", {block(empty_pre)}},
        {"an empty p keeps its align", "<p align=\"right\"></p>", {block(empty_right)}},
        {"an empty div makes nothing",
         "<p>a</p><div></div><div> </div><p>b</p>",
         {text_para("a"), text_para("b")}},
        {"text around a nested block",
         "<div>a<p>b</p>c</div>",
         {text_para("a"), text_para("b"), text_para("c")}},
        {"nested containers",
         "<section><article><div><p>x</p></div></article></section>",
         {text_para("x")}},
        {"bare text at body level", "a <b>b</b>", {para({run("a"), run(" b", bold())})}},
        {"a div ends the paragraph before it",
         "a<div>b</div>c",
         {text_para("a"), text_para("b"), text_para("c")}},
        {"align of the element",
         "<center>c</center><div align=\"right\">r</div>",
         {block(centered), block(right)}},
        {"blockquotes nest",
         "<blockquote>q<blockquote>r</blockquote></blockquote>",
         {block(quoted), block(quoted_twice)}},
        {"rule between paragraphs", "a<hr>b", {text_para("a"), rule(), text_para("b")}},
        {"wbr writes nothing", "<p>ab<wbr>cd</p>", {text_para("abcd")}},
        {"inline elements keep the flow",
         "<p>a<span>b</span><a href=\"x\">c</a><font>d</font></p>",
         {text_para("abcd")}},
        {"comments write nothing", "<p>a<!-- b -->c</p>", {text_para("ac")}},
    });
}

TEST(HtmlPreviewWalkContainers, DroppedAndHiddenContent) {
    // Dropped content must leave no trace in the flow: the expected "ab" is one run, so neither a
    // break nor a space may appear where the element stood. Hiding by attribute, by display and by
    // visibility all give the same result. A hidden p differs from an empty one, which would take
    // a line.
    expect_walks({
        {"script, style, svg and template",
         "<p>a<script>x()</script><style>p{}</style><svg><text>s</text></svg>"
         "<template>t</template><noscript>n</noscript>b</p>",
         {text_para("ab")}},
        {"head content",
         "<html><head><title>T</title><meta charset=\"utf-8\"></head>"
         "<body>x</body></html>",
         {text_para("x")}},
        {"embedded content",
         "<p>a<iframe>i</iframe><object>o</object><canvas>c</canvas><video>v</video>"
         "<audio>u</audio><math><mi>m</mi></math>b</p>",
         {text_para("ab")}},
        {"hidden attribute", "<p>a<span hidden>x</span>b</p><p hidden>gone</p>", {text_para("ab")}},
        {"display none and visibility hidden",
         "<p>a<span style=\"display:none\">x</span><b style=\"visibility:hidden\">y</b>b</p>"
         "<div style=\"display: none\"><p>gone</p></div>",
         {text_para("ab")}},
        {"a hidden p leaves no empty line", "<p>a</p><p hidden></p>", {text_para("a")}},
        {"a hidden br", "<p>a<br hidden>b</p>", {text_para("ab")}},
    });
}

TEST(HtmlPreviewWalkStyles, StylesReachTheRuns) {
    HtmlRunStyle h1 = bold();
    // Headings carry an explicit size on top of bold, while ordinary text leaves font_size unset.
    // An unset size and a set one never compare equal, whatever the number.
    h1.font_size = 28.0f;
    HtmlRunStyle h2 = bold();
    h2.font_size = 21.0f;
    HtmlRunStyle underline;
    underline.underline = true;
    HtmlRunStyle strike;
    strike.strikethrough = true;
    HtmlRunStyle red;
    // The short form #f00 doubles each digit to ff0000, and the alpha is 255 because none is
    // given. The span inside inherits the colour, so r and s have equal styles and merge into the
    // run "rs".
    red.color = Rgba8{255, 0, 0, 255};
    HtmlRunStyle font;
    font.color = Rgba8{0, 0, 255, 255};
    // From the face list the first family is taken, without its quotes; the generic serif after it
    // is not kept.
    font.font_family = "Georgia";
    font.font_size = 24.0f;
    HtmlRunStyle marked;
    // The mark element brings this yellow background by itself; the markup in its case has no
    // style attribute.
    marked.background = Rgba8{255, 255, 0, 255};
    HtmlRunStyle bold_italic = bold();
    bold_italic.italic = true;
    HtmlRunStyle background;
    // The keyword green is 0,128,0 and not full green, which is the keyword lime.
    background.background = Rgba8{0, 128, 0, 255};
    expect_walks({
        {"headings",
         "<h1>Title</h1><h2>Sub</h2>",
         {para({run("Title", h1)}), para({run("Sub", h2)})}},
        {"b i u s",
         "<p><b>b</b><i>i</i><u>u</u><s>s</s><b><i>bi</i></b></p>",
         {para({run("b", bold()), run("i", italic()), run("u", underline), run("s", strike),
                run("bi", bold_italic)})}},
        {"font element",
         "<p><font color=\"blue\" face=\"'Georgia', serif\" size=\"5\">f</font></p>",
         {para({run("f", font)})}},
        {"colour declaration",
         "<p style=\"color: #f00\">r<span>s</span></p>",
         {para({run("rs", red)})}},
        {"mark", "<p>a<mark>m</mark></p>", {para({run("a"), run("m", marked)})}},
        // Children's runs carry the background too; a space takes the style after it.
        {"background reaches nested runs",
         "<p style=\"background: green\">a <i>b</i></p>",
         {para({run("a", background), run(" b",
                                          [&] {
                                              // Starts from the background style and adds italic,
                                              // since the nested run must show both. The space
                                              // before b belongs to this run and not to "a", so it
                                              // has to carry italic too.
                                              HtmlRunStyle s = background;
                                              s.italic = true;
                                              return s;
                                          }())})}},
    });
}

// ---- Lists -------------------------------------------------------------------------------

TEST(HtmlPreviewWalkLists, MarkersAndNumbers) {
    // The ends of the 64-bit range, where counting must stop instead of overflowing, which for a
    // signed integer is undefined behaviour.
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
    // A start must be a number as a whole: "3a" is not read as 3 but ignored, and the list begins
    // at 1. 9223372036854775808 is one more than the largest 64-bit value, so it is ignored as
    // well. Near the end the number sticks: from kMax - 1 the items get kMax - 1, kMax and kMax. A
    // value attribute sets the count for the items after it: 10 is followed by 11, or 7 by 6 when
    // reversed.
    expect_walks({
        {"bullets", "<ul><li>a</li><li>b</li></ul>", {item({run("a")}), item({run("b")})}},
        {"numbers from 1", "<ol><li>a<li>b</ol>", {numbered(1, "a"), numbered(2, "b")}},
        {"start 5 reversed",
         "<ol start=\"5\" reversed><li>a<li>b<li>c</ol>",
         {numbered(5, "a"), numbered(4, "b"), numbered(3, "c")}},
        {"reversed without start counts the items",
         "<ol reversed><li>a<li>b<!-- x --><li>c<li>d</ol>",
         {numbered(4, "a"), numbered(3, "b"), numbered(2, "c"), numbered(1, "d")}},
        {"value 10 then 11",
         "<ol><li>a<li value=\"10\">b<li>c</ol>",
         {numbered(1, "a"), numbered(10, "b"), numbered(11, "c")}},
        {"value in a reversed list",
         "<ol reversed><li value=\"7\">a<li>b</ol>",
         {numbered(7, "a"), numbered(6, "b")}},
        {"signed start",
         "<ol start=\"-1\"><li>a<li>b<li>c</ol>",
         {numbered(-1, "a"), numbered(0, "b"), numbered(1, "c")}},
        {"start with a plus sign", "<ol start=\"+3\"><li>a</ol>", {numbered(3, "a")}},
        {"start not a number",
         "<ol start=\"3a\"><li>a</ol><ol start=\"+-3\"><li>b</ol>"
         "<ol start=\"\"><li>c</ol>",
         {numbered(1, "a"), numbered(1, "b"), numbered(1, "c")}},
        {"start beyond 64 bits",
         "<ol start=\"9223372036854775808\"><li>a</ol>",
         {numbered(1, "a")}},
        {"numbers stop at the largest",
         "<ol start=\"9223372036854775806\"><li>a<li>b<li>c</ol>",
         {numbered(kMax - 1, "a"), numbered(kMax, "b"), numbered(kMax, "c")}},
        {"numbers stop at the smallest",
         "<ol reversed start=\"-9223372036854775808\"><li>a<li>b</ol>",
         {numbered(kMin, "a"), numbered(kMin, "b")}},
        // A hidden item is left out, and its number is not given to the next.
        {"hidden item consumes its number",
         "<ol><li>a<li style=\"display: none\">b<li>c<li hidden>d<li>e</ol>",
         {numbered(1, "a"), numbered(3, "c"), numbered(5, "e")}},
        {"empty item keeps its marker", "<ul><li></li><li> </li></ul>", {item({}), item({})}},
        {"marker on the item's first paragraph only",
         "<ul><li><p>a</p><p>b</p></ul>",
         {item({run("a")}), text_para("b")}},
        {"item text and a line break",
         "<ul><li>a<br>b</ul>",
         {item({run("a"), line_break(), run("b")})}},
        {"list ends the paragraph before and after it",
         "a<ul><li>b</ul>c",
         {text_para("a"), item({run("b")}), text_para("c")}},
        {"text inside a list joins the flow",
         "<ul>t<li>a</li>u</ul>",
         {text_para("t"), item({run("a")}), text_para("u")}},
        {"item style reaches its runs",
         "<ul><li style=\"font-weight: bold\">a</ul>",
         {item({run("a", bold())})}},
    });
}

TEST(HtmlPreviewWalkLists, NestedListsIndent) {
    // No inlines are set, because this is the line made for an outer item that holds nothing but
    // another list. It exists so that the outer bullet is still shown.
    HtmlParagraph centered;
    centered.marker = ListMarker{PreviewListMarkerKind::Bullet, 0};
    centered.align = TextAlign::Center;
    HtmlParagraph quoted;
    quoted.marker = ListMarker{PreviewListMarkerKind::Ordered, 1};
    // The blockquote raises the quote depth alone; the indent stays 0 because no other list
    // surrounds this one.
    quoted.quote_depth = 1;
    quoted.inlines = {run("q")};
    // The outer marker is spent on the item's own text when there is some, and otherwise on an
    // empty line before the nested list. Inner lists number from 1 by themselves, and the outer
    // count goes on afterwards: 1, then the nested 1, then 2.
    expect_walks({
        // The outer item gets an empty bulleted line at indent 0.
        {"item holding only a nested list",
         "<ul><li><ul><li>x<li>y</ul></ul>",
         {item({}), item({run("x")}, 1), item({run("y")}, 1)}},
        {"text then a nested list",
         "<ol><li>a<ol><li>b</ol><li>c</ol>",
         {numbered(1, "a"), item({run("b")}, 1, 1), numbered(2, "c")}},
        {"three levels",
         "<ul><li>a<ul><li>b<ul><li>c</ul></ul></ul>",
         {item({run("a")}), item({run("b")}, 1), item({run("c")}, 2)}},
        {"the empty marker line takes the item's align",
         "<ul><li style=\"text-align: center\"><ul><li>x</ul></ul>",
         {block(centered),
          [] {
              HtmlParagraph p = paragraph({run("x")});
              p.marker = ListMarker{PreviewListMarkerKind::Bullet, 0};
              p.indent = 1;
              // text-align is inherited, so the inner item is centred although only the outer li
              // declares it.
              p.align = TextAlign::Center;
              return block(p);
          }()}},
        {"list in a blockquote", "<blockquote><ol><li>q</ol></blockquote>", {block(quoted)}},
    });
}

TEST(HtmlPreviewWalkLists, ListsStayInsideTheLimits) {
    // ul i at depth 3 + 2i, its li at 4 + 2i, the li's text at 5 + 2i: item 46's text is too
    // deep (97), and so is the list inside it.
    Blocks expected;
    // The last full item is i = 45, whose text is at depth 5 + 2 * 45 = 95. The indent rises with
    // i because each list sits inside the item before it.
    for (std::uint32_t i = 0; i < 46; ++i) {
        expected.push_back(item({run("x")}, i));
    }
    // Item 46 itself is at depth 4 + 2 * 46 = 96 and is still walked, so its bullet is shown. Its
    // text at 97 is not, which leaves an empty line.
    expected.push_back(item({}, 46));
    EXPECT_TRUE(walks_to(repeat("<ul><li>x", 60), expected, true));

    // At the limit itself (divs from depth 3): a list at 95 has its item at 96 and the item's
    // text at 97; a list at 96 would have its items beyond the limit.
    EXPECT_TRUE(walks_to(repeat("<div>", 92) + "<ul><li>x</ul>", {item({})}, true));
    // 93 divs fill depths 3 to 95 and the list is at 96, so the item would be at 97. Nothing is
    // shown, not even a bullet, yet the cut is still reported.
    EXPECT_TRUE(walks_to(repeat("<div>", 93) + "<ul><li>x</ul>", {}, true));

    // A marker line needs a block of its own.
    Blocks rules(511, rule());
    // After 511 rules one block is left, while the outer item's empty bullet line and the inner
    // item's text would need two. The expected result spends it on the text, at indent 1, and
    // leaves the bullet line out.
    rules.push_back(item({run("x")}, 1));
    EXPECT_TRUE(walks_to(repeat("<hr>", 511) + "<ul><li><ul><li>x</ul></ul>", rules, true));

    // Items count as nodes: document, html, head, body and ol use five, each item one and
    // each of its b elements and texts one more. 196 items of 61 nodes fit, and 39 nodes
    // are left for the 197th.
    Blocks items;
    // An item is 1 + 30 * 2 = 61 nodes, so 196 items take 11,956 and the five outer nodes bring
    // that to 11,961. The thirty b elements of an item share one style and merge into a single
    // run.
    for (std::int64_t i = 1; i <= 196; ++i) {
        items.push_back(item({run(repeat("x", 30), bold())}, 0, i));
    }
    // Of the 39 nodes left the item takes one, and the other 38 are 19 pairs of a b and its text,
    // hence 19 letters. The marker is kept although the item is cut in the middle.
    items.push_back(item({run(repeat("x", 19), bold())}, 0, 197));
    EXPECT_TRUE(
        walks_to("<ol>" + repeat("<li>" + repeat("<b>x</b>", 30), 300) + "</ol>", items, true));
}

// ---- Tables ------------------------------------------------------------------------------

TEST(HtmlPreviewWalkTables, RowsAndCells) {
    // A caption becomes a first row with one ordinary cell. A th is marked as a header and its
    // text is bold. An empty cell stays in its row with no blocks, but a hidden cell is removed,
    // and a row whose cells are all hidden goes with it. White space alone in a cell makes no
    // paragraph.
    expect_walks({
        {"cells and header cells",
         "<table><tr><td>a</td><th>b</th></tr><tr><td>c</td></tr></table>",
         {table({{cell({text_para("a")}), cell({para({run("b", bold())})}, true)},
                 {cell({text_para("c")})}})}},
        {"caption, thead, tbody and tfoot",
         "<table><caption>cap</caption><thead><tr><th>h</th></tr></thead>"
         "<tbody><tr><td>b</td></tr></tbody><tfoot><tr><td>f</td></tr></tfoot></table>",
         {table({{cell({text_para("cap")})},
                 {cell({para({run("h", bold())})}, true)},
                 {cell({text_para("b")})},
                 {cell({text_para("f")})}})}},
        {"an empty caption still makes a row",
         "<table><caption></caption></table>",
         {table({{cell({})}})}},
        {"empty cells",
         "<table><tr><td></td><td> </td></tr></table>",
         {table({{cell({}), cell({})}})}},
        {"cells hold blocks",
         "<table><tr><td>a<p>b</p><ul><li>c</ul><hr></td></tr></table>",
         {table({{cell({text_para("a"), text_para("b"), item({run("c")}), rule()})}})}},
        {"a table between paragraphs",
         "a<table><tr><td>b</td></tr></table>c",
         {text_para("a"), table({{cell({text_para("b")})}}), text_para("c")}},
        {"a table ends a list item's text",
         "<ul><li><table><tr><td>x</td></tr></table></ul>",
         {item({}), table({{cell({[] {
              // The paragraph in the cell has no marker: the bullet was already spent on the empty
              // line before the table, and the list around the table does not reach into its
              // cells.
              HtmlParagraph p = paragraph({run("x")});
              return block(p);
          }()})}})}},
        {"nested tables",
         "<table><tr><td><table><tr><td>in</td></tr></table></td></tr></table>",
         {table({{cell({table({{cell({text_para("in")})}})})}})}},
        // The parser moves text out of a table; a table without rows is left out.
        {"text in a row", "<table><tr>x</tr></table>", {text_para("x")}},
        {"hidden rows and cells",
         "<table><tr hidden><td>a</td></tr><tr><td style=\"display:none\">b</td><td>c</td></tr>"
         "<tr><td hidden>d</td></tr><tbody style=\"display:none\"><tr><td>e</td></tr></tbody>"
         "</table>",
         {table({{cell({text_para("c")})}})}},
        {"hidden table", "<table hidden><tr><td>a</td></tr></table>", {}},
    });
}

// Documents the parser would not make: rows, cells and text placed by hand.
struct HandTree {
    // Owns the nodes that add hands out by reference, so those references are good only while the
    // HandTree lives.
    HtmlPreviewSink sink;

    HtmlPreviewNode& add(HtmlPreviewNode& parent, std::string name) {
        // Creates the element without attributes. It is not part of the tree until the append
        // below, and the returned reference lets calls nest: add(add(document, "table"), "tr")
        // puts a row in a new table.
        HtmlPreviewNode& node = sink.create_element(std::move(name), {});
        sink.append(parent, node);
        return node;
    }
    Walked walk() {
        Walked walked;
        // The walk works directly on the budget in the result, so no copy is needed afterwards,
        // and the default limits apply.
        walked.blocks = walk_preview_document(sink.document(), walked.budget);
        return walked;
    }
};

TEST(HtmlPreviewWalkTables, OnlyCellsMakeRows) {
    {
        // A row of text and other elements has no cells and makes no row.
        HandTree tree;
        // The table hangs straight from the document, without html or body, because nothing has
        // been through the parser. Depths in such trees are therefore smaller than in parsed ones.
        HtmlPreviewNode& tr = tree.add(tree.add(tree.sink.document(), "table"), "tr");
        tree.sink.append_text(tr, "text");
        tree.sink.append_text(tree.add(tr, "span"), "span");
        const Walked walked = tree.walk();
        // The table was charged a block before its rows were known, and the charge is not given
        // back when no row has a cell. The block count can thus exceed the number of blocks
        // returned.
        EXPECT_EQ(walked.blocks, Blocks{});
        EXPECT_EQ(walked.budget.blocks, 1u);  // the table's block was used
        EXPECT_FALSE(walked.budget.truncated);
    }
    {
        // Text and other elements beside the cells are not shown; rows directly in the table,
        // beside sections, are kept in order.
        HandTree tree;
        HtmlPreviewNode& t = tree.add(tree.sink.document(), "table");
        tree.sink.append_text(t, "loose");
        HtmlPreviewNode& tr = tree.add(t, "tr");
        tree.sink.append_text(tr, "skipped");
        tree.sink.append_text(tree.add(tr, "td"), "a");
        tree.sink.append_text(tree.add(tr, "div"), "skipped too");
        // Read from the inside out: a tbody in the table, a row in it, a th in the row, then the
        // text. This row lies between two rows placed directly in the table, so the order a, b, c
        // shows that sections are not gathered first or last.
        tree.sink.append_text(tree.add(tree.add(tree.add(t, "tbody"), "tr"), "th"), "b");
        tree.sink.append_text(tree.add(tree.add(t, "tr"), "td"), "c");
        EXPECT_EQ(tree.walk().blocks, (Blocks{table({{cell({text_para("a")})},
                                                     {cell({para({run("b", bold())})}, true)},
                                                     {cell({text_para("c")})}})}));
    }
    {
        // Outside a table, rows and cells are inline content.
        HandTree tree;
        // With a p as parent there is no table to collect rows, so both letters flow into one
        // paragraph. The bold of the second comes from the th element itself and does not depend
        // on a surrounding table.
        HtmlPreviewNode& p = tree.add(tree.sink.document(), "p");
        tree.sink.append_text(tree.add(p, "td"), "a");
        tree.sink.append_text(tree.add(tree.add(p, "tr"), "th"), "b");
        EXPECT_EQ(tree.walk().blocks, (Blocks{para({run("a"), run("b", bold())})}));
    }
}

TEST(HtmlPreviewWalkTables, TablesStayInsideTheLimits) {
    // Table i is at depth 3 + 4i (tbody, tr and td below it), the text of its cell at 7 + 4i:
    // table 22's text is the last shown (95); table 23's rows are too deep (97), so it makes
    // no table.
    Blocks expected = {text_para("x")};
    // Builds the expected value from the innermost cell outwards. It starts as the content of
    // table 22's cell, a lone x, and each of the 22 steps makes the content of table i's cell: its
    // x followed by table i + 1.
    for (int i = 21; i >= 0; --i) {
        expected = {text_para("x"), table({{cell(expected)}})};
    }
    // The loop ends with the content of table 0's cell, so one more wrap adds the outermost table,
    // which has no x in front of it. That makes 23 tables, 0 to 22.
    expected = {table({{cell(expected)}})};
    EXPECT_TRUE(walks_to(repeat("<table><tr><td>x", 30), expected, true));

    // At the limit itself (divs from depth 3). A table at 95 has its caption at 96 and the
    // caption's text at 97; a table at 96 would have its caption beyond the limit.
    const std::string captioned = "<table><caption>c</caption></table>";
    EXPECT_TRUE(walks_to(repeat("<div>", 92) + captioned, {table({{cell({})}})}, true));
    // With 93 divs the table is at 96 and its caption would be at 97, so the table has no row and
    // is left out whole. One div fewer keeps the caption as an empty cell.
    EXPECT_TRUE(walks_to(repeat("<div>", 93) + captioned, {}, true));
    // A table at 93: tbody 94, tr 95, td 96, the cell's text 97. At 94 the cell is too deep.
    const std::string celled = "<table><tr><td>x</td></tr></table>";
    EXPECT_TRUE(walks_to(repeat("<div>", 90) + celled, {table({{cell({})}})}, true));
    // 91 divs put the table at 94, tbody at 95 and the row at 96, so the td would be at 97. A row
    // without cells makes no row, and a table without rows makes no block.
    EXPECT_TRUE(walks_to(repeat("<div>", 91) + celled, {}, true));

    // The table's block is used before its cells' blocks.
    Blocks rules(511, rule());
    // The table takes the 512th and last block, so the paragraph in its cell finds none left and
    // the cell stays empty.
    rules.push_back(table({{cell({})}}));
    EXPECT_TRUE(walks_to(repeat("<hr>", 511) + "<table><tr><td>x</td></tr></table>", rules, true));
    // All 512 blocks are used by the rules, so the table cannot be opened and no part of it
    // appears.
    EXPECT_TRUE(walks_to(repeat("<hr>", 512) + "<table><tr><td>x</td></tr></table>",
                         Blocks(512, rule()), true));
}

// ---- Images ------------------------------------------------------------------------------

TEST(HtmlPreviewWalkImages, ImagesAreInlines) {
    // An image is written like a word: a space pending before it is written first, in the image's
    // style, and white space after it counts. Between plain words that space joins the run before
    // it, giving "a "; inside a b it becomes a bold run of its own. Sources that cannot be shown
    // still yield an image, with the reason and the original address kept. Two equal images stay
    // two inlines, unlike equal runs.
    expect_walks({
        {"image between words",
         "<p>a <img src=\"/p/a.png\" alt=\"pic\"> b</p>",
         {para({run("a "), image("pic", local("/p/a.png")), run(" b")})}},
        {"image opens a paragraph",
         "<img src=\"img/a.png\">",
         {para({image("", HtmlImageRelative{"img/a.png"})})}},
        {"no source",
         "<p><img alt=\"x\"></p>",
         {para({image("x", HtmlImageUnsupported{"", UnsupportedImageReason::Empty})})}},
        {"remote source",
         "<p><img src=\"https://example.com/a.png\"></p>",
         {para({image("", HtmlImageUnsupported{"https://example.com/a.png",
                                               UnsupportedImageReason::Remote})})}},
        {"data source",
         "<p><img src=\"data:image/png;base64,AAAA\"></p>",
         {para({image("", HtmlImageData{"image/png", "data:image/png;base64,AAAA"})})}},
        {"equal images never merge",
         "<p><img src=\"/a.png\"><img src=\"/a.png\"></p>",
         {para({image("", local("/a.png")), image("", local("/a.png"))})}},
        {"white space after an image is a space",
         "<p><img src=\"/a.png\">\n<b>b</b></p>",
         {para({image("", local("/a.png")), run(" b", bold())})}},
        {"leading white space before an image is dropped",
         "<p>  <img src=\"/a.png\"></p>",
         {para({image("", local("/a.png"))})}},
        {"image after a line break",
         "<p>a<br> <img src=\"/a.png\"></p>",
         {para({run("a"), line_break(), image("", local("/a.png"))})}},
        {"pending space takes the image's style",
         "<p>a <b><img src=\"/a.png\"></b></p>",
         {para({run("a"), run(" ", bold()), image("", local("/a.png"))})}},
        {"hidden image", "<p>a<img hidden src=\"/a.png\">b</p>", {text_para("ab")}},
        {"image in a table cell",
         "<table><tr><td><img src=\"/a.png\"></td></tr></table>",
         {table({{cell({para({image("", local("/a.png"))})})}})}},
    });
}

TEST(HtmlPreviewWalkImages, ImagesStopAt64) {
    std::vector<HtmlInline> images;
    for (int i = 0; i < 64; ++i) {
        // The alt text and the path both carry the index, so the comparison shows that the first
        // 64 images are kept, in order.
        images.push_back(image(std::to_string(i), local("/" + std::to_string(i) + ".png")));
    }
    std::string html = "<p>";
    // Six images more than the limit. Their alt texts add up to well under 16,000 characters, so
    // the image limit is the one that is reached.
    for (int i = 0; i < 70; ++i) {
        html += "<img src=\"/" + std::to_string(i) + ".png\" alt=\"" + std::to_string(i) + "\">";
    }
    EXPECT_TRUE(walks_to(html + "</p>", {para(images)}, true));
    // Exactly 64 images use up the limit without passing it, so the flag must stay off.
    EXPECT_TRUE(walks_to("<p>" + repeat("<img src=\"/a.png\">", 64) + "</p>",
                         {para(std::vector<HtmlInline>(64, image("", local("/a.png"))))}));
    // Hidden images use no image.
    EXPECT_TRUE(walks_to(repeat("<img hidden>", 70) + "<img src=\"/a.png\">",
                         {para({image("", local("/a.png"))})}));
}

TEST(HtmlPreviewWalkImages, AltTextUsesTheCharacterBudget) {
    // After 15,998 letters two characters are left. The alt text takes b and c, its d is cut, and
    // the e after the image has nothing left.
    EXPECT_TRUE(walks_to("<p>" + repeat("a", 15998) + "<img src=\"/a.png\" alt=\"bcd\">e</p>",
                         {para({run(repeat("a", 15998)), image("bc", local("/a.png"))})}, true));
    // With the text used up an image is still shown, without alt text.
    EXPECT_TRUE(walks_to("<p>" + repeat("a", 16000) + " <img src=\"/a.png\" alt=\"b\"></p>",
                         {para({run(repeat("a", 16000)), image("", local("/a.png"))})}, true));
}

// ---- Limits ------------------------------------------------------------------------------

TEST(HtmlPreviewWalkLimits, BlocksStopAt512) {
    std::string html;
    Blocks expected;
    for (int i = 0; i < 513; ++i) {
        html += "<p>" + std::to_string(i) + "</p>";
        // Paragraph 512, the 513th, is in the html but not in the expected blocks, which end with
        // 511.
        if (i < 512) {
            expected.push_back(text_para(std::to_string(i)));
        }
    }
    EXPECT_TRUE(walks_to(html, expected, true));

    // Rules and empty paragraphs use blocks as well.
    std::string mixed = repeat("<hr>", 510) + "<p></p><p>a</p><hr><p>b</p>";
    // 510 rules, the empty paragraph and a make 512, so the rule and the b after them are dropped.
    Blocks mixed_expected(510, rule());
    mixed_expected.push_back(para({}));
    mixed_expected.push_back(text_para("a"));
    EXPECT_TRUE(walks_to(mixed, mixed_expected, true));

    // Exactly 512 is not truncated.
    expected.pop_back();
    html = "";
    // 511 paragraphs numbered 0 to 510, plus the rule added below, make exactly 512. The expected
    // list, shortened by one, holds the same 511.
    for (int i = 0; i < 511; ++i) {
        html += "<p>" + std::to_string(i) + "</p>";
    }
    EXPECT_TRUE(walks_to(html + "<hr>", [&] {
        Blocks b = expected;
        b.push_back(rule());
        return b;
    }()));
}

TEST(HtmlPreviewWalkLimits, DeepNestingStopsAtDepth96) {
    // document 0, html 1, body 2: the i-th div is at depth 3 + i, its text at 4 + i.
    std::string html;
    for (int i = 0; i < 120; ++i) {
        // The divs are not closed, so each one lies inside the one before it, and its text comes
        // before the next div.
        html += "<div>t" + std::to_string(i);
    }
    Blocks expected;
    // The text of div i is at 4 + i, so the last one shown is i = 92 and 93 paragraphs are
    // expected. Div 93 is itself at 96, but its text would be at 97.
    for (int i = 0; i + 4 <= 96; ++i) {
        expected.push_back(text_para("t" + std::to_string(i)));
    }
    EXPECT_TRUE(walks_to(html, expected, true));

    // Inline nesting is bounded the same way.
    const std::string spans = "<p>" + repeat("<span>x", 120) + "</p>";
    // p at 3, the i-th span at 4 + i, its text at 5 + i.
    EXPECT_TRUE(walks_to(spans, {text_para(repeat("x", 92))}, true));

    // A budget with a lower limit is obeyed; it can never raise the fixed one.
    HtmlPreviewBudget shallow;
    // The outer div is at 3 and its text a at 4, just allowed. The inner div is also at 4, but its
    // text b would be at 5.
    shallow.depth_limit = 4;
    EXPECT_EQ(walk("<div>a<div>b<div>c</div></div></div>", shallow).blocks,
              (Blocks{text_para("a")}));
    // A tree far deeper than the parser would make: the walk stops at the limit instead of
    // following it down.
    HandTree tree;
    // A pointer, because it has to move down to the new child at every step; a reference could not
    // be made to refer to another node.
    HtmlPreviewNode* parent = &tree.sink.document();
    for (int i = 0; i < 100000; ++i) {
        // Alternating div and ul takes the walk through both the container and the list handling
        // on its way down. The first node is at depth 1, since there is no html or body above it.
        parent = &tree.add(*parent, i % 2 == 0 ? "div" : "ul");
        if (i < 3) {
            tree.sink.append_text(*parent, "d" + std::to_string(i));
        }
    }
    const Walked hand = tree.walk();
    // d1 is text directly in a ul, so it gets neither a marker nor an indent. The levels down to
    // the limit hold about a hundred nodes, far from the node limit, so the flag below can come
    // from the depth alone.
    EXPECT_EQ(hand.blocks, (Blocks{text_para("d0"), text_para("d1"), text_para("d2")}));
    EXPECT_TRUE(hand.budget.truncated);

    // Called on a node already too deep, the walk uses nothing.
    HtmlPreviewBudget budget;
    HtmlBlockBuilder builder;
    // The last argument is the depth of the node passed in. At 97 the call must return before
    // counting the node, which is why the node counter below stays 0 while the flag is set.
    walk_preview_node(tree.sink.document(), HtmlTextStyle{}, HtmlListContext{}, builder, budget,
                      97);
    EXPECT_TRUE(builder.blocks.empty());
    EXPECT_EQ(budget.nodes, 0u);
    EXPECT_TRUE(budget.truncated);

    HtmlPreviewBudget deep;
    // The lower of the two limits applies. With 100000 asked for, the result must equal the one
    // expected for 96 above.
    deep.depth_limit = 100000;
    const Walked walked = walk(html, deep);
    EXPECT_EQ(walked.blocks, expected);
    EXPECT_TRUE(walked.budget.truncated);
}

TEST(HtmlPreviewWalkLimits, NodesStopAt12000) {
    // document, html, head and body use four nodes; each b and its text two more.
    const Walked walked = walk("<p>" + repeat("<b>x</b>", 7000) + "</p>");
    // The p is the fifth node. 5,997 pairs of b and text bring the count to 11,999, the next b is
    // number 12,000, and its text no longer fits. That is why 5,997 letters are shown while the
    // counter stands exactly at the limit.
    EXPECT_EQ(walked.blocks, (Blocks{para({run(repeat("x", 5997), bold())})}));
    EXPECT_EQ(walked.budget.nodes, kHtmlPreviewMaxNodes);
    EXPECT_TRUE(walked.budget.truncated);
}

TEST(HtmlPreviewWalkLimits, TextStopsAt16000Characters) {
    // Counted in Unicode scalar values; the cut never splits a character.
    const std::string two_byte = "\u00e9";
    const std::string four_byte = "\U0001F600";
    // One of the three two-byte characters fits as number 16,000. The result is 16,001 bytes long,
    // so a count in bytes would fail here, and so would a cut in the middle of a character.
    EXPECT_TRUE(walks_to("<p>" + repeat("a", 15999) + repeat(two_byte, 3) + "</p>",
                         {text_para(repeat("a", 15999) + two_byte)}, true));
    // 16,000 characters of four bytes are 64,000 bytes. Each of them is a surrogate pair in
    // UTF-16, so a count in those units would stop after 8,000.
    EXPECT_TRUE(walks_to("<p>" + repeat(four_byte, 16001) + "</p>",
                         {text_para(repeat(four_byte, 16000))}, true));
    // Exactly 16,000 characters, collapsed spaces counted once.
    EXPECT_TRUE(walks_to("<p>" + repeat(two_byte, 7999) + "    " + repeat("b", 8000) + "</p>",
                         {text_para(repeat(two_byte, 7999) + " " + repeat("b", 8000))}));
    // Once the text is used up no text opens a paragraph, nor does a pending space.
    EXPECT_TRUE(walks_to("<div>" + repeat("a", 16000) + " </div><div><b>b</b></div><div>c</div>",
                         {text_para(repeat("a", 16000))}, true));
    // Within one paragraph the same holds: the space and the b would form a bold run " b", but
    // with no characters left no run is added, not even an empty one.
    EXPECT_TRUE(walks_to("<p>" + repeat("a", 16000) + " <b>b</b></p>",
                         {text_para(repeat("a", 16000))}, true));
}

TEST(HtmlPreviewWalkLimits, TruncationFromTheParseIsKept) {
    HtmlPreviewBudget budget;
    // Set before the walk, as a caller would do after a parse that was cut short. The walk may set
    // the flag but must not clear it, so one flag can report both stages.
    budget.truncated = true;
    const Walked walked = walk("<p>a</p>", budget);
    EXPECT_EQ(walked.blocks, (Blocks{text_para("a")}));
    EXPECT_TRUE(walked.budget.truncated);
    // The parser still builds html, head and body for an empty string; a body without content
    // makes no block.
    EXPECT_EQ(walk("").blocks, Blocks{});
    EXPECT_FALSE(walk("<p>a</p>").budget.truncated);
}

TEST(HtmlPreviewWalkBuilder, ClosingAParagraph) {
    HtmlPreviewBudget budget;
    HtmlBlockBuilder builder;
    // Closed, or open without inlines: no block, none used.
    close_preview_block(builder, budget);
    // An open paragraph without inlines is discarded, marker or not being no question here since
    // none is set. The call still has to reset open and pending_space, or the held space would
    // reach the next paragraph.
    builder.open = true;
    builder.pending_space = true;
    close_preview_block(builder, budget);
    EXPECT_TRUE(builder.blocks.empty());
    EXPECT_EQ(budget.blocks, 0u);
    EXPECT_FALSE(builder.open);
    EXPECT_FALSE(builder.pending_space);

    builder.open = true;
    // The fields set from here on all get values other than their defaults, so one that is not
    // carried over to the finished paragraph shows up in the comparison.
    builder.marker = ListMarker{PreviewListMarkerKind::Ordered, 3};
    builder.inlines = {run("x")};
    builder.indent = 2;
    builder.quote_depth = 1;
    builder.pre = true;
    builder.align = TextAlign::Justify;
    close_preview_block(builder, budget);
    HtmlParagraph expected = paragraph({run("x")});
    expected.marker = ListMarker{PreviewListMarkerKind::Ordered, 3};
    expected.indent = 2;
    expected.quote_depth = 1;
    expected.pre = true;
    expected.align = TextAlign::Justify;
    EXPECT_EQ(builder.blocks, (Blocks{block(expected)}));
    EXPECT_EQ(budget.blocks, 1u);
    // The inlines must be gone after closing; left in place they would appear again in the next
    // paragraph.
    EXPECT_TRUE(builder.inlines.empty());
    EXPECT_FALSE(budget.truncated);

    // Closing twice adds nothing.
    close_preview_block(builder, budget);
    // The first close left the builder closed and empty, so the second has nothing to write.
    // Callers may therefore close before a new block without checking whether a paragraph is open.
    EXPECT_EQ(builder.blocks.size(), 1u);
}

}  // namespace
}  // namespace qm
