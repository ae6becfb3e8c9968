// The stack model of the HTML5 tree builder: the depth each element and text gets as the tree
// builder places it, the tokens it reads with their byte ranges, what keeping and dropping a
// token does, the attribute limit, the elements the tree builder cannot take, and, against the
// tree builder itself, that no document nests deeper than the model says.

#include "ui/html_values/html_stack_model.h"

#include <gtest/gtest.h>
#include <gumbo.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qm {
namespace {

// What the model places, keeping every token: "name=depth" for a start tag that makes an
// element ("name-" for one that makes none) and "#depth" for a text that makes a node.
std::string placed(std::string_view html) {
    // The model is a pull reader: next() steps to a token, token() describes it, keep() places it,
    // and only then does placed_depth() have an answer for it.
    HtmlStackModel model(html);
    std::string out;
    while (model.next()) {
        const HtmlStackToken& token = model.token();
        // Kind and name are copied out before keep(), so the line written below describes the
        // token as it was read, whatever placing it changes in the model.
        const HtmlStackTokenKind kind = token.kind;
        const std::string name = token.name;
        model.keep();
        // Depth 0 means the token made no node. In "<td>x" the cell stands outside a table and is
        // written "td-", while its text still lands in the body as "#3".
        const std::uint32_t depth = model.placed_depth();
        if (kind == HtmlStackTokenKind::StartTag) {
            out += name + (depth == 0 ? "-" : "=" + std::to_string(depth)) + " ";
        } else if (kind == HtmlStackTokenKind::Text && depth != 0) {
            out += "#" + std::to_string(depth) + " ";
        }
    }
    // Every entry ends in a space, so the last one is cut off. Text that places nothing leaves the
    // string empty, and pop_back() on an empty string is undefined.
    if (!out.empty()) {
        out.pop_back();
    }
    return out;
}

struct PlacedCase {
    // The rule and the markup are printed when a row fails; only the markup is parsed, and its
    // result must equal the expected string exactly.
    const char* rule;
    const char* html;
    const char* expected;
};

// Each expectation is the depth the tree builder gives the element or text (html 1, body 2).
TEST(HtmlStackModel, PlacesEachElementWhereTheTreeBuilderDoes) {
    // Markup without html and body tags still gets both, so the first element in the body is at
    // depth 3. Implied elements show up only as gaps: in "<table><td>x" the table is 3, the
    // implied tbody 4 and tr 5, so the cell is 6 and its text 7. Formatting made again shows the
    // same way: after four identical b elements and "</p>", three return at depths 3 to 5, which
    // puts the i at 6.
    const std::vector<PlacedCase> cases = {
        {"a block closes a paragraph", "<p>a<div>b", "p=3 #4 div=3 #4"},
        {"list items close list items, past a div", "<ul><li>a<li>b<div><li>c",
         "ul=3 li=4 #5 li=4 #5 div=5 li=4 #5"},
        {"definitions close each other", "<dl><dt>a<dd>b", "dl=3 dt=4 #5 dd=4 #5"},
        {"a heading closes a heading", "<h1>a<h2>b", "h1=3 #4 h2=3 #4"},
        {"a paragraph in a button's scope stays", "<p><button><p>x", "p=3 button=4 p=5 #6"},
        {"ruby parts close ruby parts", "<ruby><rt>a<rt>b", "ruby=3 rt=4 #5 rt=4 #5"},
        {"option groups nest outside a select", "<optgroup><optgroup>x",
         "optgroup=3 optgroup=4 #5"},
        {"implied table section and row", "<table><td>x", "table=3 td=6 #7"},
        {"cells and rows close each other", "<table><tr><td>a<td>b<tr><td>c",
         "table=3 tr=5 td=6 #7 td=6 #7 tr=5 td=6 #7"},
        {"content in a table goes beside it", "<table><div>x", "table=3 div=3 #4"},
        {"table parts outside a table are ignored", "<td>x<tr><caption>", "td- #3 tr- caption-"},
        {"a form in a table closes at once", "<table><form><tr>", "table=3 form=4 tr=5"},
        {"a template takes cells directly", "<template><td>x<td>y", "template=3 td=4 #5 td=4 #5"},
        {"formatting is made again in the next paragraph", "<p><b>x<p><i>y",
         "p=3 b=4 #5 p=3 i=5 #6"},
        {"of identical formatting three are made again", "<p><b><b><b><b>x</p><i>y",
         "p=3 b=4 b=5 b=6 b=7 #8 i=6 #7"},
        {"different attributes are not identical", "<p><b><b id=1><b><b>x</p><i>y",
         "p=3 b=4 b=5 b=6 b=7 #8 i=7 #8"},
        {"a caption clears its formatting", "<table><caption><b>x</caption><i>y",
         "table=3 caption=4 b=5 #6 i=3 #4"},
        {"a popped object keeps its formatting", "<table><object><u>x<table><u>y",
         "table=3 object=3 u=4 #5 table=3 u=4 #5"},
        {"a formatting end tag moves the block out", "<b><div>x</b><i>y", "b=3 div=4 #5 i=4 #5"},
        {"main is no block the tree builder moves", "<b><main>x</b><i>y", "b=3 main=4 #5 i=3 #4"},
        {"an open link is closed by the next", "<a>1<div><a>2", "a=3 #4 div=4 a=4 #5"},
        {"a form inside a form is ignored, its end leaves the rest open",
         "<form><div></form><form><div></form>x", "form=3 div=4 form=5 div=6 #7"},
        {"select content takes options only", "<select><div>x</div><option>y<option>z",
         "select=3 div- #4 option=4 #5 option=4 #5"},
        {"end tags in select content are ignored", "<div><select></div><select></select><div>x",
         "div=3 select=4 select- div=4 #5"},
        {"an unknown end tag closes any unknown element", "<x-a><x-b></x-a>x", "x-a=3 x-b=4 #4"},
        {"an end tag stops at a special element", "<div><noscript><center></noscript>x",
         "div=3 noscript=4 center=5 #6"},
        {"a block leaves SVG", "<svg><g><p>x", "svg=3 g=4 p=3 #4"},
        {"a self-closing svg stays empty", "<div><svg/><p>x", "div=3 svg=4 p=4 #5"},
        {"SVG description holds HTML", "<svg><desc><p>x", "svg=3 desc=4 p=5 #6"},
        {"MathML annotation is HTML only when it says so", "<math><annotation-xml><p>x",
         "math=3 annotation-xml=4 p=3 #4"},
        {"MathML annotation of HTML holds HTML",
         "<math><annotation-xml encoding=\"text/html\"><p>x", "math=3 annotation-xml=4 p=5 #6"},
        {"a font with a colour leaves SVG", "<svg><font color=red>x", "svg=3 font=3 #4"},
        {"a plain font stays in SVG", "<svg><font>x", "svg=3 font=4 #5"},
        {"a frameset after content is ignored", "x<frameset><i>y", "#3 frameset- i=3 #4"},
        {"a noscript before the body stays in the head", "<noscript><p>x", "noscript=3 p=3 #4"},
        {"a title's content is text", "<title><b>x</title><i>y", "title=3 #4 i=3 #4"},
        {"text after plaintext makes formatting again", "<p><b>x</p><plaintext>y",
         "p=3 b=4 #5 plaintext=3 #5"},
        {"a script escape hides an end tag", "<script><!--<script></script><p>--></script><i>x",
         "script=3 #4 i=3 #4"},
        {"a comment ends at --!>", "<!-- a --!><div>x", "div=3 #4"},
    };
    for (const PlacedCase& c : cases) {
        EXPECT_EQ(placed(c.html), c.expected) << c.rule << ": " << c.html;
    }
}

// The tokens of a text and their bytes, which together cover the whole text.
TEST(HtmlStackModel, ReadsTokensAsTheTokenizerDoes) {
    // The text packs in the awkward boundaries: a ">" inside a quoted value, a "<b" inside a
    // script, a "<" inside CDATA, and a last tag whose quote never closes, so the input ends
    // within it.
    const std::string_view html =
        "a<b c=\"1>2\">t</b><!-- x --!>y<!doctype html></><? p ><script>if (a<b) x</script>"
        "<svg><![CDATA[<]]></svg><p title='open";
    struct Expected {
        HtmlStackTokenKind kind;
        std::string_view bytes;
        std::string_view name;
    };
    using Kind = HtmlStackTokenKind;
    // CDATA reads as text here because the svg before it is open. The unfinished tag still reports
    // its name and reaches to the end of the input.
    const std::vector<Expected> expected = {
        {Kind::Text, "a", ""},
        {Kind::StartTag, "<b c=\"1>2\">", "b"},
        {Kind::Text, "t", ""},
        {Kind::EndTag, "</b>", "b"},
        {Kind::Comment, "<!-- x --!>", ""},
        {Kind::Text, "y", ""},
        {Kind::Doctype, "<!doctype html>", ""},
        {Kind::Doctype, "</>", ""},
        {Kind::Comment, "<? p >", ""},
        {Kind::StartTag, "<script>", "script"},
        {Kind::Text, "if (a<b) x", ""},
        {Kind::EndTag, "</script>", "script"},
        {Kind::StartTag, "<svg>", "svg"},
        {Kind::Text, "<![CDATA[<]]>", ""},
        {Kind::EndTag, "</svg>", "svg"},
        {Kind::Unfinished, "<p title='open", "p"},
    };
    // No token is kept or dropped explicitly in this loop. Calling next() on an undecided token
    // counts as keeping it, which is how the svg comes to be open when the CDATA is read.
    HtmlStackModel model(html);
    std::size_t index = 0;
    // Each token must begin where the one before it ended, which rules out gaps and overlaps.
    // Together with the size check after the loop, this proves that the tokens cover the whole
    // text.
    std::size_t covered = 0;
    while (model.next()) {
        const HtmlStackToken& token = model.token();
        // This has to be an ASSERT: with one token too many, the lookups below would index past
        // the end of the vector. The message shows the input from the surplus token onwards.
        ASSERT_LT(index, expected.size()) << html.substr(token.begin);
        EXPECT_EQ(token.kind, expected[index].kind) << index;
        EXPECT_EQ(html.substr(token.begin, token.end - token.begin), expected[index].bytes);
        EXPECT_EQ(token.name, expected[index].name) << index;
        EXPECT_EQ(token.begin, covered);
        covered = token.end;
        ++index;
    }
    // Too few tokens would end the loop without any failure, so the count is checked separately.
    EXPECT_EQ(index, expected.size());
    EXPECT_EQ(covered, html.size());
}

// Where a script's content ends: at its end tag, unless the tokenizer's escapes hide it.
TEST(HtmlStackModel, ScriptContentEndsWhereTheTokenizerEndsIt) {
    // In "<!--<script></script>--></script>" the comment opening starts an escape and the inner
    // script tag a second one. The first end tag closes only the inner level, "-->" ends the
    // escape, and the last end tag ends the script. "<scripts>" starts no second level because the
    // whole name must match. An end tag without its ">" stays content.
    const std::vector<std::pair<std::string_view, std::string_view>> cases = {
        {"<script>a</script>", "a"},
        {"<script>a</SCRIPT >", "a"},
        {"<script>a</scripts></script>", "a</scripts>"},
        {"<script><!--</script>", "<!--"},
        {"<script><!--<script></script>--></script>", "<!--<script></script>-->"},
        {"<script><!--<script></script></script>", "<!--<script></script>"},
        {"<script><!--<script>--></script>", "<!--<script>-->"},
        {"<script><!--<scripts></script>", "<!--<scripts>"},
        {"<script>a</script", "a</script"},
    };
    for (const auto& [html, content] : cases) {
        HtmlStackModel model(html);
        ASSERT_TRUE(model.next());
        ASSERT_EQ(model.token().kind, HtmlStackTokenKind::StartTag) << html;
        // The start tag already says that what follows it is read as text up to the matching end
        // tag, not as markup.
        EXPECT_TRUE(model.token().content_is_text) << html;
        ASSERT_TRUE(model.next()) << html;
        const HtmlStackToken& text = model.token();
        EXPECT_EQ(text.kind, HtmlStackTokenKind::Text) << html;
        EXPECT_EQ(html.substr(text.begin, text.end - text.begin), content) << html;
    }
}

// Dropping a token leaves the model as if its bytes were not in the text.
TEST(HtmlStackModel, DroppedTokensLeaveNoTrace) {
    // A dropped block closes no paragraph.
    const auto open_after = [](std::string_view html, std::string_view dropped) {
        // Runs the whole text, dropping each start tag with the given name, and returns how many
        // elements are still open at the end, the implied html and body included.
        HtmlStackModel model(html);
        while (model.next()) {
            if (model.token().kind == HtmlStackTokenKind::StartTag &&
                model.token().name == dropped) {
                // drop() applies to the current token, so it has to come before the next call of
                // next(), which would keep the token.
                model.drop();
            }
        }
        return model.open_elements();
    };
    // The div closes the paragraph and the span inside it, leaving three open elements. Once the
    // div is dropped, html, body, p and span all stay open, which makes four.
    EXPECT_EQ(open_after("<p><span>a<div>", ""), 3u);  // html, body, div
    EXPECT_EQ(open_after("<p><span>a<div>", "div"), 4u);

    // Without the end tag of a title its content goes on to the next one.
    HtmlStackModel title("<title>a</title><b>x</b></title>y");
    std::vector<std::string> tokens;
    while (title.next()) {
        const HtmlStackToken& token = title.token();
        // Exactly two entries, the title and its text, come before the first end tag, so the size
        // check drops that one and keeps the second.
        if (token.kind == HtmlStackTokenKind::EndTag && tokens.size() == 2) {
            tokens.push_back("dropped");
            title.drop();
            continue;
        }
        tokens.push_back(token.kind == HtmlStackTokenKind::Text ? "text" : token.name);
    }
    EXPECT_EQ(tokens,
              (std::vector<std::string>{"title", "text", "dropped", "text", "title", "text"}));

    // A start tag dropped with its element: the model goes on after the matching end tag.
    HtmlStackModel element("<svg><svg></svg>x</svg>y");
    ASSERT_TRUE(element.next());
    element.drop_element();
    ASSERT_TRUE(element.next());
    EXPECT_EQ(element.token().begin, 23u);
    EXPECT_EQ(element.token().kind, HtmlStackTokenKind::Text);
    // Keeping the text places it in the body. The two elements then open are html and body, so
    // nothing of the dropped svg is left on the stack.
    element.keep();
    EXPECT_EQ(element.open_elements(), 2u);
    EXPECT_FALSE(element.next());
}

// A caller can cut a tag between limit_end and excess_begin. For "<p a b=1 c='>' d>" with a limit
// of 2, the kept part ends at byte 8 and the excess starts at byte 9; the space between belongs to
// neither.
TEST(HtmlStackModel, AttributeLimitMarksWhereToCut) {
    struct Case {
        std::string_view html;
        std::size_t limit;
        std::string_view kept;    // the tag's text up to `limit_end`
        std::string_view excess;  // from `excess_begin` to the tag's end
        std::size_t count;
        bool self_closing;
    };
    // The count covers all attributes, not just those within the limit. A tag exactly at its limit
    // has nothing to cut: both offsets are then the tag's end, so the kept part includes the ">".
    const std::vector<Case> cases = {
        {"<p a b=1 c='>' d>", 2, "<p a b=1", "c='>' d>", 4, false},
        {"<x a=\"1\"/b/>", 1, "<x a=\"1\"", "b/>", 2, true},
        {"<br a=b/>", 0, "<br", "a=b/>", 1, false},  // "/" belongs to the unquoted value
        {"<p a b>", 2, "<p a b>", "", 2, false},
    };
    for (const Case& c : cases) {
        HtmlStackModel model(c.html, c.limit);
        ASSERT_TRUE(model.next());
        const HtmlStackToken& tag = model.token();
        EXPECT_EQ(tag.attribute_count, c.count) << c.html;
        EXPECT_EQ(tag.self_closing, c.self_closing) << c.html;
        // Each case is a single tag starting at byte 0, so the token's offsets into the text serve
        // directly as offsets into the tag.
        EXPECT_EQ(c.html.substr(0, tag.limit_end), c.kept) << c.html;
        EXPECT_EQ(c.html.substr(tag.excess_begin), c.excess) << c.html;
    }
    // Attributes merged onto html and body count for each element.
    HtmlStackModel merged("<html a b><body c><p><body d e f><html g>");
    while (merged.next()) {
    }
    EXPECT_EQ(merged.html_attributes(), 3u);
    EXPECT_EQ(merged.body_attributes(), 4u);
}

// What counts is where the tag would be placed, not its name alone. A td directly in svg is
// marked, but below desc, which holds HTML, the same tag is just a table part outside a table.
TEST(HtmlStackModel, MarksForeignElementsTheTreeBuilderCannotTake) {
    struct Case {
        const char* why;
        std::string_view html;
        bool unsafe;
    };
    const std::vector<Case> cases = {
        {"an SVG cell", "<svg><td>", true},
        {"a MathML header cell", "<math><th>", true},
        {"an SVG select", "<svg><select>", true},
        {"a MathML html element", "<math><html>", true},
        {"HTML again: a table part outside a table", "<svg><desc><td>", false},
        {"a table leaves SVG", "<svg><table>", false},
        {"an HTML cell", "<td>", false},
        {"an SVG group", "<svg><g>", false},
    };
    for (const Case& c : cases) {
        HtmlStackModel model(c.html);
        // The mark sits on a single token, and not always the first, so it is gathered over the
        // whole text.
        bool marked = false;
        while (model.next()) {
            marked = marked || model.token().unsafe;
        }
        EXPECT_EQ(marked, c.unsafe) << c.why << ": " << c.html;
    }
}

// --- against the tree builder ----------------------------------------------------------------

std::uint32_t tree_depth(std::string_view html) {
    GumboOptions options = kGumboDefaultOptions;
    // Recording no parse errors leaves the tree as it is, and the repeated broken markup would
    // otherwise pile up many of them.
    options.max_errors = 0;
    GumboOutput* output = gumbo_parse_with_options(&options, html.data(), html.size());
    std::uint32_t deepest = 0;
    // The walk keeps its own list of nodes instead of recursing, so a deep tree uses no call
    // stack. The document counts as 0, which gives html 1 and body 2, the same scale as the
    // model's depths.
    std::vector<std::pair<const GumboNode*, std::uint32_t>> pending{{output->document, 0}};
    while (!pending.empty()) {
        // The pair is copied, because pop_back() destroys the entry it came from.
        const auto [node, depth] = pending.back();
        pending.pop_back();
        deepest = std::max(deepest, depth);
        // Stays null for texts, comments and other nodes without children, which makes the loop
        // below skip them.
        const GumboVector* children = nullptr;
        if (node->type == GUMBO_NODE_DOCUMENT) {
            children = &node->v.document.children;
        } else if (node->type == GUMBO_NODE_ELEMENT || node->type == GUMBO_NODE_TEMPLATE) {
            children = &node->v.element.children;
        }
        for (unsigned i = 0; children != nullptr && i < children->length; ++i) {
            pending.emplace_back(static_cast<const GumboNode*>(children->data[i]), depth + 1);
        }
    }
    // The output owns every node, so it is released only after the walk, and with the options it
    // was made with.
    gumbo_destroy_output(&options, output);
    return deepest;
}

std::string repeated(std::string_view piece, std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        text += piece;
    }
    return text;
}

// Markup repeated so that each round nests deeper in the tree builder's tree: the model's depth
// must keep up, or a caller would let hostile text through to a quadratic parse.
TEST(HtmlStackModel, NeverSaysLessThanTheTreeBuilderBuilds) {
    // Each unit leaves something open when it ends. After "<form><div></form>" the div remains, so
    // the next round's form goes inside it: depths 3 and 4, then 5 and 6, up to 82 after 40
    // rounds.
    const std::vector<std::string_view> units = {
        "<!-- --!><div>",
        "<form><div></form>",
        "<div><select></div><select></select>",
        "<x-a><x-b></x-a>",
        "<dialog><path></dialog>",
        "<p><dialog>",
        "<div><noscript><center></noscript>",
        "<div><script><!--<script></script></div>--></script>",
        "<p><b id=1>x</p><table><object><u>y<table>",
        "<ruby><dd><rt><dd>",
        "<template><form><p><a></form><h1>",
        "<template><tr></table><applet><thead>",
        "<table><frameset><i>",
        "<b><div>x</b>",
        "<font><b><b id=2><circle><mi><li></font></b>",
        "<table><p><form>",
        "<em><template><marquee></template></em><button>",
        "<table><template><thead><i>",
    };
    for (const std::string_view unit : units) {
        // Repetition makes a small error visible: a model that missed one level per round would
        // fall 40 levels short.
        const std::string html = repeated(unit, 40);
        HtmlStackModel model(html);
        // The loop body is empty because next() does the work; max_depth() is read once the whole
        // text has gone through.
        while (model.next()) {
        }
        // The model may say more than the tree builder builds, but never less, so this is no test
        // for equality.
        EXPECT_GE(model.max_depth(), tree_depth(html)) << unit;
    }
}

}  // namespace
}  // namespace qm
