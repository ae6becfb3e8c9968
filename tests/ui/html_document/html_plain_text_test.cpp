// The plain text of HTML items: block lines, cells, images, rules, left-out content, white
// space, clipboard documents and hostile markup.

#include "ui/html_document/html_plain_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <string_view>

#include <optional>
#include <random>
#include <string>
#include <vector>

#include "bench/support/html_table.h"
#include "bench/support/rich_prose.h"
#include "core/clipboard/cf_html/cf_html_document.h"
#include "tests/ui/html_document/html_random_source_test_support.h"
#include "ui/html_document/html_plain_text_stream.h"

namespace qm {
namespace {

using html_test::repeated;

struct PlainTextCase {
    std::string name;
    std::string html;
    std::string expected;
};

// Each case also holds the tree's walk and, where it takes the markup, the one pass to the same
// text: whichever the markup goes through, the text is that of the tree.
void expect_plain_text(const std::vector<PlainTextCase>& cases) {
    for (const PlainTextCase& c : cases) {
        EXPECT_EQ(html_to_plain_text(c.html), c.expected) << c.name << ": " << c.html;
        EXPECT_EQ(html_to_plain_text_by_tree(c.html), c.expected) << c.name << ": " << c.html;
        if (const std::optional<std::string> streamed = html_plain_text_streamed(c.html)) {
            EXPECT_EQ(*streamed, c.expected) << c.name << " (one pass): " << c.html;
        }
    }
}

TEST(HtmlPlainText, BlocksListsTablesAndBreaks) {
    expect_plain_text({
        {"empty", "", ""},
        {"white space only", " \t\r\n\u3000 ", ""},
        {"markup without content", "<p></p><div> </div>", ""},
        {"paragraphs", "<p>a</p><p>b</p>", "a\nb"},
        {"empty paragraphs add nothing", "<p>a</p><p></p><p></p><p>b</p>", "a\nb"},
        {"runs of breaks cut to one empty line", "a<br><br><br><br>b", "a\n\nb"},
        {"list items carry no markers", "<ul><li>one</li><li>two</li></ul>", "one\ntwo"},
        {"unclosed list items and paragraphs", "<ul><li>one<li>two</ul><p>x<p>y", "one\ntwo\nx\ny"},
        {"table cells and rows", "<table><tr><td>a</td><td>b</td></tr><tr><td>c</td></tr></table>",
         "a\tb\nc"},
        {"header cells and unclosed cells", "<table><tr><th>h<td>a<td>b</table>", "h\ta\tb"},
        {"text between cells does not stop the tab",
         "<table><tr><td>a</td> <!-- c --> <td>b</td></tr></table>", "a \tb"},
        {"cell after a non-cell element gets no tab",
         "<table><tr><td>a</td></tr></table><table><tr><td>b</td></tr></table>", "a\nb"},
        {"source line ends between cells survive",
         "<table>\n<tr>\n<td>a</td>\n<td>b</td>\n</tr>\n</table>", "\n\na\n\tb"},
        {"line ends written inside text survive", "<div>one\ntwo\r\nthree\rfour</div>",
         "one\ntwo\nthree\nfour"},
        {"headings, quotes and sections",
         "<h1>T</h1><blockquote>q</blockquote><section>s</section>", "T\nq\ns"},
        {"nested blocks end their line once", "<div><div>a</div></div><div>b</div>", "a\nb"},
        {"inline elements stay on the line", "<p><b>bold</b><i>it</i><span>s</span></p>",
         "boldits"},
        {"frameset document walks the whole document",
         "<html><head><title>T</title></head><frameset><frame></frameset></html>", "T"},
    });
}

TEST(HtmlPlainText, ImagesAndRules) {
    expect_plain_text({
        {"alt trimmed in brackets", "<img alt=' logo '>", "[logo]"},
        {"empty alt", "<img alt=\"\">", ""},
        {"blank alt", "<img alt=\" \u00a0 \">", ""},
        {"no alt", "<img src=a.png>", ""},
        {"first alt counts", "<img alt=one alt=two>", "[one]"},
        {"area alt", "<map><area alt=region></map>", "[region]"},
        {"alt folds white space", "<img alt='a\t\t b'>", "[a b]"},
        {"image inside text", "see <img alt=x> here", "see [x] here"},
        {"rule after text", "a<hr>", "a\n---"},
        {"rule at the start", "<hr>b", "---\nb"},
        {"rule after a block", "<p>a</p><hr><p>b</p>", "a\n---\nb"},
        {"break and rule children are not visited", "<br>x", "\nx"},
    });
}

TEST(HtmlPlainText, LeftOutContent) {
    expect_plain_text({
        {"script", "a<script>var x = '<p>no</p>';</script>b", "ab"},
        {"style", "<style>p { color: red }</style>a", "a"},
        {"noscript", "a<noscript>no</noscript>", "a"},
        {"template", "<template><p>no</p></template>a", "a"},
        {"iframe", "<iframe>no</iframe>a", "a"},
        {"object", "<object><p>no</p></object>a", "a"},
        {"canvas", "<canvas>no</canvas>a", "a"},
        {"video and audio", "<video>v</video><audio>au</audio>a", "a"},
        {"svg", "<svg><text>no</text></svg>a", "a"},
        {"comments", "a<!-- hidden -->b<!---->c", "abc"},
        {"head content", "<html><head><title>T</title><style>x</style></head><body>b</body>", "b"},
        {"math text shows", "<math><mi>x</mi></math>", "x"},
    });
}

TEST(HtmlPlainText, WhiteSpace) {
    expect_plain_text({
        {"preformatted kept", "<pre>  x   y</pre>", "  x   y"},
        {"preformatted lines kept", "<pre>a\n  b\tc</pre>", "a\n  b\tc"},
        {"preformatted flag passes to children", "<pre><b>  x   y</b></pre>", "  x   y"},
        {"indentation kept, inner run folded, end trimmed", "<div>  x   y  </div>", "  x y"},
        {"no-break spaces fold outside pre", "a&nbsp;&nbsp;b", "a b"},
        {"no-break spaces become spaces in pre", "<pre>a&nbsp;&nbsp;b</pre>", "a  b"},
        {"vertical tab and form feed fold", "<p>a\f\f b</p>", "a b"},
        {"trailing white space at line ends removed", "<div>a \nb\t</div>", "a\nb"},
        {"ideographic space trimmed at a line end", "<p>a\u3000</p>", "a"},
        {"indentation between blocks is dropped", "<p>a</p>\n   <p>b</p>", "a\n\nb"},
        {"start is not trimmed", "<p>&nbsp; a</p>", "  a"},
        {"leading line ends kept", "<br><br>a", "\n\na"},
    });
}

// A piece of text ending in spaces is continued by the next element on the same line, so the
// words on either side stay apart.
TEST(HtmlPlainText, SpaceBeforeAnInlineElementSeparatesWords) {
    expect_plain_text({
        {"trailing space before an element", "Hello <b>world</b>", "Hello world"},
        {"space between two elements", "<b>a</b> <i>b</i>", "a b"},
        {"tab run between two elements", "<span>a</span>\t \t<span>b</span>", "a b"},
        {"space between blocks adds nothing", "<p>a</p> <p>b</p>", "a\nb"},
        {"blocks only end lines", "a <div>b</div>c", "a b\nc"},
        {"space at the very start", " <b>a</b>", "a"},
    });
}

TEST(HtmlPlainText, ClipboardDocumentsGiveTheirFragmentOnly) {
    const std::string built = build_cf_html("<p>one</p><p>two</p>", "https://example.com/page");
    ASSERT_TRUE(is_cf_html(built));
    EXPECT_EQ(html_to_plain_text(built), "one\ntwo");

    const std::string written =
        "Version:0.9\r\nStartHTML:-1\r\nEndHTML:-1\r\nStartFragment:-1\r\nEndFragment:-1\r\n"
        "<html><body>before<!--StartFragment--><b>in</b> side<!--EndFragment-->after</body>"
        "</html>";
    EXPECT_EQ(html_to_plain_text(written), "in side");

    // A fragment of nothing but white space has no text.
    EXPECT_EQ(html_to_plain_text(build_cf_html(" \n ", std::nullopt)), "");
}

TEST(HtmlPlainText, ClosingAndMisnestingFollowTheTreeBuilder) {
    expect_plain_text({
        {"unclosed inline element", "<b>a<p>b", "ab"},
        {"formatting made again after a block", "<p><b>a</p>b", "a\nb"},
        {"misnested formatting", "<b>a<i>b</b>c</i>", "abc"},
        {"table text moved before the table", "<table>x<tr><td>a</td></tr></table>", "xa"},
        {"unfinished tag at the end is dropped", "a<b class=", "a"},
        {"stray less-than sign is text", "1 < 2 <3", "1 < 2 <3"},
        {"character references", "&lt;p&gt; &amp; &copy;", "<p> & \u00a9"},
        {"numeric references past the parser's int", "&#2147483648; &#x100000040;a",
         "\uFFFD \uFFFDa"},
        {"an overflowing reference in an attribute", "<img alt='&#6666666666'>", "[\uFFFD]"},
    });
}

TEST(HtmlPlainText, InvalidUtf8BecomesReplacementCharacters) {
    expect_plain_text({
        {"lone continuation byte", "<p>a\x80z</p>", "a\uFFFDz"},
        {"truncated sequence", "<p>\xE2\x82</p><p>b</p>", "\uFFFD\nb"},
        {"invalid lead byte in alt", "<img alt='\xFF'>", "[\uFFFD]"},
    });
}

// Nesting within the guard's depth parses unchanged; deeper tags are left out but every piece
// of text stays, and the work stays linear (these texts run for hours when parsed whole).
TEST(HtmlPlainText, DeepNestingKeepsEveryText) {
    const std::size_t within = kHtmlPlainTextMaxDepth - 8;
    EXPECT_EQ(html_to_plain_text(repeated("<div>a", within) + "<div>b</div>" +
                                 repeated("</div>", within) + "<p>c</p>"),
              repeated("a", within) + "b\nc");

    // Five megabytes of nested blocks with a text at the bottom.
    const std::size_t deep = 5 * 1024 * 1024 / 5;
    EXPECT_EQ(html_to_plain_text(repeated("<div>", deep) + "bottom" + repeated("</div>", deep) +
                                 "<p>after</p>"),
              "bottom\nafter");

    // Nested and unclosed: the text of each level in order.
    const std::string texts = html_to_plain_text(repeated("<span>x<div>", 300000));
    EXPECT_EQ(texts, repeated("x", 300000));

    // Formatting elements that the tree builder makes again after each block.
    std::string formatting;
    for (int i = 0; i < 40000; ++i) {
        formatting += "<div><b id=" + std::to_string(i) + ">t</div>";
    }
    EXPECT_EQ(html_to_plain_text(formatting), repeated("t\n", 39999) + "t");
}

TEST(HtmlPlainText, HostileMarkupEnds) {
    // Preformatted blocks nested deep keep their text as written.
    EXPECT_EQ(html_to_plain_text(repeated("<pre> x", 200000)), repeated(" x", 200000).substr(0));

    // Formatting end tags across blocks, over and over.
    EXPECT_EQ(html_to_plain_text(repeated("<b><div>y</b>", 200000)), repeated("y", 200000));

    // Scripts and media nested deep stay out of the text.
    EXPECT_EQ(html_to_plain_text(repeated("<div>", 1000) + repeated("<svg><text>no", 1000) +
                                 repeated("</svg>", 1000) + "yes"),
              "yes");

    // One tag with very many attributes, and body tags piling attributes on the body.
    std::string attributes = "<img alt=shown";
    for (int i = 0; i < 200000; ++i) {
        attributes += " a" + std::to_string(i);
    }
    EXPECT_EQ(html_to_plain_text(attributes + ">"), "[shown]");
    std::string bodies = "<body>";
    for (int i = 0; i < 100000; ++i) {
        bodies += "<body b" + std::to_string(i) + ">";
    }
    EXPECT_EQ(html_to_plain_text(bodies + "z"), "z");

    // Unclosed paragraphs, items, cells and rows, and a comment open to the end of the text.
    EXPECT_EQ(html_to_plain_text(repeated("<p>p<li>l<td>c<tr>", 100000) + "<!-- open"),
              "p\n" + repeated("lcp\n", 99999) + "lc");
}

std::string attributes(std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        text += " a" + std::to_string(i);
    }
    return text;
}

// Markup whose nesting a simple scan does not see: the guard must follow the tree builder here
// too, or these texts (each nesting tens of thousands of levels deep in the tree builder's tree)
// run for minutes. Attributes on end tags and on a tag the text ends inside are compared
// pairwise as well.
TEST(HtmlPlainText, NestingHiddenFromASimpleScanIsGuarded) {
    expect_plain_text({
        {"a comment ended by --!>", "<!-- x --!>" + repeated("<div>", 100000) + "bottom", "bottom"},
        {"a form's end leaves what it holds open", repeated("<form><div></form>", 50000) + "bottom",
         "bottom"},
        {"end tags in select content are ignored",
         repeated("<div><select></div><select></select>", 30000) + "bottom", "bottom"},
        {"an unknown end tag closes the nearest unknown element",
         repeated("<x-a><x-b></x-a>", 50000) + "bottom", "bottom"},
        {"a script escape hides end tags",
         repeated("<div><script><!--<script></script></div>--></script>", 30000) + "bottom",
         "bottom"},
        {"an end tag with very many attributes", "<p>x</p" + attributes(200000) + ">y", "x\ny"},
        {"a title's end tag with very many attributes",
         "<title>t</title" + attributes(200000) + ">x", "x"},
        {"a tag the text ends inside", "text<p" + attributes(200000), "text"},
    });
}

TEST(HtmlPlainText, WhatIsLeftOutChangesNothingElse) {
    expect_plain_text({
        // Cut to its first attributes, a self-closing title in SVG stays empty, so the
        // paragraph after it leaves the SVG (that is left out) and shows.
        {"self-closing tag with very many attributes",
         "<svg><title" + attributes(300) + "/><p>in</p>", "in"},
        // Left out at depth, a tag must not join a "<" before it with the text after it.
        {"a less-than sign before a left-out tag", repeated("<div>", 300) + "<<b>div>end",
         "<div>end"},
        // The tree builder in use aborts the process on an SVG element named like a table
        // cell once it works out its mode again; such an element is left out.
        {"a foreign element named like a cell",
         "<p>before</p><table><svg><th><desc><select></table>after", "before\nafter"},
    });
}

// Markup as editors and mail writers make it goes through the one pass, with the tree's text.
TEST(HtmlPlainText, WritersMarkupTakesOnePass) {
    const std::vector<PlainTextCase> cases = {
        {"table with its body", "<table><tbody><tr><td>a</td><td>b</td></tr></tbody></table>",
         "a\tb"},
        {"rows written straight into a table",
         "<table>\n<tr>\n<td>a</td>\n<td>b</td>\n</tr>\n</table>after", "\n\na\n\tb\n\nafter"},
        {"a mail document",
         "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>T</title><style>p{}</style>"
         "</head>\n<body>\n<p class=MsoNormal>a<o:p></o:p></p>\n<p>b&nbsp;c</p></body>\n</html>\n",
         "\na\n\nb c"},
        {"references and a stray less-than sign", "<p>x &amp; y &lt; z &#233; &#x263A; 1 < 2</p>",
         "x & y < z \u00e9 \u263a 1 < 2"},
        {"nested lists", "<ul><li>a<ul><li>b</li></ul></li><li>c</li></ul>", "ab\nc"},
        {"images, rules and breaks", "<p>see <IMG SRC=x ALT=' logo '> here<br>next</p><hr>end",
         "see [logo] here\nnext\n---\nend"},
        {"text after a head without a body", "<meta charset=utf-8>\n  text", "text"},
        {"inline elements and comments", "<div><b>a</b> <!-- c --> <i>b</i></div>", "a b"},
    };
    expect_plain_text(cases);
    for (const PlainTextCase& c : cases) {
        EXPECT_TRUE(html_plain_text_streamed(c.html).has_value()) << c.name << ": " << c.html;
    }
}

// Random trees of the elements the pass knows, some with an end tag left out, a piece of table
// text or a misplaced tag: where the pass takes the markup, its text is the tree's byte for byte.
class RandomMarkup {
public:
    explicit RandomMarkup(std::uint32_t seed) : rng_(seed) {}

    std::string document() {
        std::string out;
        const unsigned frame = rng_() % 4;
        if (frame == 1) {
            out +=
                "<!DOCTYPE html>\n<html><head><meta charset=utf-8><title>t</title></head>\n<body>";
        } else if (frame == 2) {
            out += "<html><body>";
        } else if (frame == 3) {
            out += "<meta charset=utf-8><style>p{}</style>";
        }
        flow(out, 0);
        if (frame == 1) {
            out += "</body>\n</html>\n";
        } else if (frame == 2) {
            out += "</body></html>";
        }
        return out;
    }

private:
    bool chance(unsigned percent) { return rng_() % 100 < percent; }

    void close(std::string& out, std::string_view name) {
        if (!chance(4)) {
            out += "</" + std::string(name) + ">";
        }
    }

    void text(std::string& out) {
        static const char* const kTexts[] = {"word",      " ",      "\n",     "  two  words ",
                                             "&amp;",     "&nbsp;", "&#233;", "&lt;x&gt;",
                                             "\t",        "\r\n",   "&copy;", "1 < 2",
                                             "caf\u00e9", "&#x41;", "a&b",    "&unknown;"};
        out += kTexts[rng_() % std::size(kTexts)];
    }

    void flow(std::string& out, int depth) {
        const int count = static_cast<int>(rng_() % 5);
        for (int i = 0; i < count; ++i) {
            node(out, depth);
        }
    }

    void node(std::string& out, int depth) {
        static const char* const kInline[] = {"b", "i", "span", "a", "font", "o:p", "sub", "em"};
        static const char* const kBlock[] = {"div",     "p",      "h1",  "h2", "blockquote",
                                             "section", "center", "dl",  "dt", "dd",
                                             "li",      "pre",    "form"};
        static const char* const kVoid[] = {
            "<br>",  "<hr>",       "<img alt=' x '>",    "<img>",   "<IMG ALT=\"a&amp;b\"/>",
            "<wbr>", "<!-- c -->", "<style>b{}</style>", "</span>", "<meta x=1>"};
        const unsigned kind = depth > 6 ? 0 : rng_() % 10;
        if (kind < 4) {
            text(out);
        } else if (kind < 6) {
            const char* name = kInline[rng_() % std::size(kInline)];
            out += "<" + std::string(name) + (chance(20) ? " class=\"c\">" : ">");
            flow(out, depth + 1);
            close(out, name);
        } else if (kind < 8) {
            const char* name = kBlock[rng_() % std::size(kBlock)];
            out += "<" + std::string(name) + ">";
            flow(out, depth + 1);
            close(out, name);
        } else if (kind == 8) {
            out += kVoid[rng_() % std::size(kVoid)];
        } else if (chance(50)) {
            table(out, depth);
        } else {
            const char* name = chance(50) ? "ul" : "ol";
            out += "<" + std::string(name) + ">";
            const int items = static_cast<int>(rng_() % 4);
            for (int i = 0; i < items; ++i) {
                out += chance(50) ? "\n<li>" : "<li>";
                flow(out, depth + 1);
                close(out, "li");
            }
            close(out, name);
        }
    }

    void space(std::string& out) {
        if (chance(30)) {
            out += chance(50) ? "\n" : " ";
        }
        if (chance(2)) {
            out += "x";  // table text, moved out before the table
        }
    }

    void table(std::string& out, int depth) {
        out += chance(10) ? "<TABLE>" : "<table>";
        space(out);
        const bool body = chance(50);
        if (body) {
            out += "<tbody>";
        }
        const int rows = static_cast<int>(rng_() % 4);
        for (int r = 0; r < rows; ++r) {
            space(out);
            out += "<tr>";
            const int cells = static_cast<int>(rng_() % 4);
            for (int c = 0; c < cells; ++c) {
                space(out);
                if (chance(3)) {
                    out += "<!-- c -->";
                }
                const char* cell = chance(20) ? "th" : "td";
                out += "<" + std::string(cell) + ">";
                flow(out, depth + 1);
                close(out, cell);
            }
            space(out);
            close(out, "tr");
        }
        if (body) {
            close(out, "tbody");
        }
        space(out);
        close(out, "table");
    }

    std::mt19937 rng_;
};

TEST(HtmlPlainText, OnePassMatchesTheTreeOnRandomMarkup) {
    // Tags the tree builder reads in its own way, each where the pass may take it.
    for (const std::string html :
         {"<a href='x>y'>a</a>b",
          "<P>a</P >b<BR/>c",
          "<a>1<a>2</a></a>",
          "<nobr>a<nobr>b",
          "<title>t</title>x",
          "<p>t<title>u</title></p>",
          "<head></head><head>x",
          "<html><head></head><body>a</body></html>b",
          "<body>a</body><!-- c --> \n</html> ",
          "<h1>a<h2>b</h2></h1>",
          "<li>a<span><li>b</li></span></li>",
          "<dl><dt>a<dd>b</dl>",
          "<p><table><tr><td>a</td></tr></table></p>",
          "<table><td>a</td></table>",
          "<table><tr><td>a</td></tr><tbody><tr><td>b</td></tr></tbody></table>",
          "a<img alt='&quot;q&quot;' alt=x>",
          "<img alt>b",
          "<img alt=>b",
          "<img =alt alt=z>",
          "x<style>a</style ><style/>y</style>z",
          "<div/>a</div>",
          "&#x20;a",
          "<b>\ta&amp</b>",
          "a&#0;b",
          "a&#128;b",
          "<p>a</p>\r\n<p>b\rc</p>",
          "<o:p>a</o:p><x-y>b</x-y>",
          "<meta>a<meta>b",
          "<table><!-- c --><tr><td>a<td>b</tr></table>",
          "<ul>a<li>b</li></ul>",
          "<tr><td>a</td></tr>",
          "<center><p>a</center>"}) {
        if (const std::optional<std::string> streamed = html_plain_text_streamed(html)) {
            EXPECT_EQ(*streamed, html_to_plain_text_by_tree(html)) << html;
        }
    }
    RandomMarkup markup(125);
    int taken = 0;
    constexpr int kDocuments = 20000;
    for (int i = 0; i < kDocuments; ++i) {
        const std::string html = markup.document();
        const std::optional<std::string> streamed = html_plain_text_streamed(html);
        if (!streamed) {
            continue;
        }
        ++taken;
        ASSERT_EQ(*streamed, html_to_plain_text_by_tree(html)) << html;
    }
    // Most documents keep their nesting; the pass must take a good share of them.
    EXPECT_GT(taken, kDocuments / 3) << taken;
}

// Random runs of tags, texts and references in any order, the document's own tags among them:
// where the pass takes one, its text is the tree's.
TEST(HtmlPlainText, OnePassMatchesTheTreeOnRandomPieces) {
    static const char* const kPieces[] = {"<html>",
                                          "</html>",
                                          "<head>",
                                          "</head>",
                                          "<body>",
                                          "</body>",
                                          "<title>t</title>",
                                          "<style>s</style>",
                                          "<meta charset=utf-8>",
                                          "<!DOCTYPE html>",
                                          "<!-- c -->",
                                          "<p>",
                                          "</p>",
                                          "<div>",
                                          "</div>",
                                          "<b>",
                                          "</b>",
                                          "<a href=\"a>b\">",
                                          "</a>",
                                          "<span>",
                                          "</span>",
                                          "<ul>",
                                          "</ul>",
                                          "<li>",
                                          "</li>",
                                          "<table>",
                                          "</table>",
                                          "<tbody>",
                                          "</tbody>",
                                          "<tr>",
                                          "</tr>",
                                          "<td>",
                                          "</td>",
                                          "<th>",
                                          "</th>",
                                          "<br>",
                                          "<hr>",
                                          "<img alt=' i '>",
                                          "<h1>",
                                          "</h1>",
                                          "<dl>",
                                          "<dt>",
                                          "<dd>",
                                          "</dl>",
                                          "<o:p>",
                                          "</o:p>",
                                          "<TD>",
                                          "</TR>",
                                          "<P class=x>",
                                          "x",
                                          " ",
                                          "\n",
                                          "  y  z ",
                                          "&amp;",
                                          "&nbsp;",
                                          "&#233;",
                                          "&lt;",
                                          "\t",
                                          "\r\n",
                                          "a&b",
                                          "<",
                                          "&copy;",
                                          "<pre>",
                                          "</pre>",
                                          "<nobr>",
                                          "<font>",
                                          "</font>",
                                          "<wbr>",
                                          "<center>"};
    std::mt19937 rng(7);
    int taken = 0;
    constexpr int kSources = 20000;
    for (int i = 0; i < kSources; ++i) {
        const std::string html = html_test::random_source(rng, kPieces, 1, 12);
        const std::optional<std::string> streamed = html_plain_text_streamed(html);
        if (!streamed) {
            continue;
        }
        ++taken;
        ASSERT_EQ(*streamed, html_to_plain_text_by_tree(html)) << html;
    }
    EXPECT_GT(taken, kSources / 20) << taken;
}

// The benchmarks' documents, the table the editor opens and the mail of paragraphs, go through
// the one pass with the tree's text.
TEST(HtmlPlainText, OnePassTakesTheBenchmarkDocuments) {
    for (const std::string& html : {bench::html_table(1 << 20), bench::rich_prose_html(1 << 20, 7),
                                    "<table><tr><td>x" + bench::html_table(1 << 16).substr(15)}) {
        const std::optional<std::string> streamed = html_plain_text_streamed(html);
        ASSERT_TRUE(streamed.has_value()) << html.substr(0, 200);
        EXPECT_EQ(*streamed, html_to_plain_text_by_tree(html)) << html.substr(0, 200);
    }
}

}  // namespace
}  // namespace qm
