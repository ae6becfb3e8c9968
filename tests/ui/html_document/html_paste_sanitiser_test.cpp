// The pasted HTML sanitiser: what the sanitising pass keeps, maps and drops (whole markup in,
// whole markup out), the link and CSS rules, and the fragment the conversion pass builds.

#include "ui/html_document/html_paste_sanitiser.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "core/util/utf.h"
#include "ui/html_document/html_paste_tokenizer.h"

namespace qm {
namespace {

// The markup is held in std::string rather than const char* because one case carries a NUL byte:
// nul_in_text_dropped passes the length 3, and a plain C string would end after the "a".
struct MarkupCase {
    const char* name;
    std::string input;
    std::string expected;
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of MarkupCase. Without it a failing case would be printed as raw bytes. The suites are
// instantiated without a name generator, so tests are numbered by position, and this label is what
// ties a failure to its row.
void PrintTo(const MarkupCase& c, std::ostream* os) {
    *os << c.name;
}

class PasteMarkupTest : public ::testing::TestWithParam<MarkupCase> {};

// The comparison is on the whole string, so attribute order, quoting and the semicolon after each
// declaration are part of what is fixed here. A change to how the writer formats its output breaks
// these cases even if a browser would render both forms alike.
TEST_P(PasteMarkupTest, WritesTheAllowedMarkup) {
    EXPECT_EQ(sanitize_pasted_html_markup(GetParam().input), GetParam().expected);
}

// References are decoded once and the result is escaped again, so "&amp;amp;" becomes the text
// "&amp;" and is written back as "&amp;amp;". The invalid UTF-8 literals are split in two because
// a hex escape takes in all hex digits after it: "\xFFa" would be read as one number. In the
// comment cases "<!--->" is complete in itself, so the "d" after it survives, and a CDATA section
// ends at its first ">", which leaves "]]>" behind as text.
INSTANTIATE_TEST_SUITE_P(
    Text, PasteMarkupTest,
    ::testing::Values(
        MarkupCase{"escaped", "a < b & c", "a &lt; b &amp; c"},
        MarkupCase{"references_decoded_then_escaped", "&lt;b&gt; &quot;q&quot; &amp;amp; &copy",
                   "&lt;b&gt; &quot;q&quot; &amp;amp; \xC2\xA9"},
        MarkupCase{"apostrophe_kept", "it's", "it's"},
        MarkupCase{"nul_in_text_dropped", std::string("a\0b", 3), "ab"},
        MarkupCase{"crlf_and_cr_become_lf", "a\r\nb\rc", "a\nb\nc"},
        MarkupCase{"bom_dropped", "\xEF\xBB\xBFx", "x"},
        MarkupCase{"invalid_utf8_replaced",
                   "<b>\xFF"
                   "a\xC3</b>",
                   "<b>\xEF\xBF\xBD"
                   "a\xEF\xBF\xBD</b>"},
        MarkupCase{"lone_less_than", "1 <2 < <", "1 &lt;2 &lt; &lt;"},
        MarkupCase{"less_than_beside_references", "1 <2 &amp; <=&lt; &copy<",
                   "1 &lt;2 &amp; &lt;=&lt; ©&lt;"},
        MarkupCase{"comments_doctype_and_bogus_comments",
                   "<!DOCTYPE html>a<!-- <b>x</b> -->b<?php x ?>c<!--->d</ 3>e<!---->f", "abcdef"},
        MarkupCase{"comment_end_bang", "a<!-- x --!>b", "ab"},
        MarkupCase{"cdata_is_bogus_comment", "a<![CDATA[<b>]]>b", "a]]&gt;b"},
        MarkupCase{"unterminated_tag_dropped", "a<b class=\"x", "a"}));

// A heading's content goes into an added span that starts with font-weight:normal, and the
// heading's own style moves into that span after it. A void element mapped to a span has no end
// tag to wait for, so the span is closed at once; otherwise the red of the col element would
// spread to the "b" that follows. A formula span gives up its whole content, nested markup
// included, for a single img.
INSTANTIATE_TEST_SUITE_P(
    Elements, PasteMarkupTest,
    ::testing::Values(
        MarkupCase{"kept_as_is",
                   "<p><b>a</b><i>b</i><u>c</u><s>d</s><em>e</em><strong>f</strong><sub>g</"
                   "sub><sup>h</sup></p>",
                   "<p><b>a</b><i>b</i><u>c</u><s>d</s><em>e</em><strong>f</strong><sub>g</"
                   "sub><sup>h</sup></p>"},
        MarkupCase{"attributes_not_copied", "<p id=x onclick=\"alert(1)\" title=t>x</p>",
                   "<p>x</p>"},
        MarkupCase{"upper_case_names", "<P ONCLICK=x><B>x</B></P>", "<p><b>x</b></p>"},
        MarkupCase{"font_loses_colour", "<font color=\"red\">x</font>", "<span>x</span>"},
        MarkupCase{"table_becomes_divs", "<table><tr><td>a</td></tr></table>",
                   "<div><div><span>a</span></div></div>"},
        MarkupCase{"section_elements_become_div",
                   "<article><header>h</header><dl><dt>t</dt><dd>d</dd></dl></article>",
                   "<div><div>h</div><div><div>t</div><div>d</div></div></div>"},
        MarkupCase{"html_body_unwrapped", "<html><body><p>x</p></body></html>", "<p>x</p>"},
        MarkupCase{"void_unwrapped", "a<meta charset=utf-8><link rel=x><input value=v>b", "ab"},
        MarkupCase{"hr_dropped", "a<hr>b<embed src=x>c<source src=y>d", "abcd"},
        MarkupCase{"void_spans", "a<wbr>b<col>c", "a<span></span>b<span></span>c"},
        MarkupCase{"void_span_style_stays_on_it", "<p>a<col style='color:red'>b</p>c",
                   "<p>a<span style=\"color:red;\"></span>b</p>c"},
        MarkupCase{"img_loses_attributes", "<img src='x.png' alt='a' width='5'>", "<img>"},
        MarkupCase{"img_keeps_style", "<img style=\"color:red\">", "<img style=\"color:red;\">"},
        MarkupCase{"self_closing_div", "<div/>", "<div></div>"},
        MarkupCase{"self_closing_br", "<br/>", "<br>"},
        MarkupCase{"heading_span", "<h1>T</h1>",
                   "<h1><span style=\"font-weight:normal;\">T</span></h1>"},
        MarkupCase{"heading_style_in_span", "<h2 style=\"color:blue\">T</h2>",
                   "<h2><span style=\"font-weight:normal;color:blue;\">T</span></h2>"},
        MarkupCase{"formula_becomes_img", "a<span class=\"x ql-formula\">E=<b>mc</b></span>b",
                   "a<img>b"}));

// An end tag closes everything up to the nearest open element of its name. In "<b><i>x</b></i>y"
// the "</b>" closes both i and b, so the later "</i>" matches nothing and "y" stays plain. The
// indent class of a list item is the number of open lists less one, capped at 8: one list writes
// no class, four write ql-indent-3, and ten would give 9 but write 8. An indent class already on
// the item stays, with the computed one after it.
INSTANTIATE_TEST_SUITE_P(
    Nesting, PasteMarkupTest,
    ::testing::Values(
        MarkupCase{"stray_end_tag_ignored", "a</span>b</p>", "ab"},
        MarkupCase{"end_tag_closes_inner", "<b><i>x</b>y", "<b><i>x</i></b>y"},
        MarkupCase{"no_implicit_close", "<p>a<p>b", "<p>a<p>b</p></p>"},
        MarkupCase{"misnested_closes_to_match", "<b><i>x</b></i>y", "<b><i>x</i></b>y"},
        MarkupCase{"nested_list_items", "<ul><li>a<ul><li>b</li></ul></li></ul>",
                   "<ul><li>a<ul><li class=\"ql-indent-1\">b</li></ul></li></ul>"},
        MarkupCase{"four_lists", "<ol><ul><ol><ul><li>x",
                   "<ol><ul><ol><ul><li class=\"ql-indent-3\">x</li></ul></ol></ul></ol>"},
        MarkupCase{"ten_lists_cap", "<ul><ul><ul><ul><ul><ul><ul><ul><ul><ul><li>x</li>",
                   "<ul><ul><ul><ul><ul><ul><ul><ul><ul><ul><li class=\"ql-indent-8\">x</li>"
                   "</ul></ul></ul></ul></ul></ul></ul></ul></ul></ul>"},
        MarkupCase{"list_class_after_kept", "<ul><ul><li class=\"ql-indent-2\">x</li></ul></ul>",
                   "<ul><ul><li class=\"ql-indent-2 ql-indent-1\">x</li></ul></ul>"}));

// Dropped elements take their content with them, and for raw text elements the tags inside are
// mere text, so "</p>" within a textarea closes nothing outside it. A trailing slash does not end
// script or style, whose text would otherwise leak out as visible text, but it does end svg, so
// the bold text after "<svg/>" survives. In the escaped script case the first "</script>" ends the
// inner script, and the element runs on to the second.
INSTANTIATE_TEST_SUITE_P(
    Dropped, PasteMarkupTest,
    ::testing::Values(
        MarkupCase{"script", "<script>x</script>y", "y"},
        MarkupCase{"style", "<style>p{}</style>y", "y"},
        MarkupCase{"noscript_markup", "<noscript><b>x</b></noscript>y", "y"},
        MarkupCase{"script_with_markup_inside",
                   "<script>if (a<b) document.write('</p><b>')</script>y", "y"},
        MarkupCase{"script_escape_keeps_end_tag_inside",
                   "<script><!--<script>x</script>y--></script>z", "z"},
        MarkupCase{"script_end_tag_any_case", "<script>x</SCRIPT >y", "y"},
        MarkupCase{"self_closing_script_keeps_its_text_out", "<script/>alert(1)</script>y", "y"},
        MarkupCase{"self_closing_style", "<style/>p{color:red}</style>y", "y"},
        MarkupCase{"title_rcdata", "<title>a<b>c</b></title>y", "y"},
        MarkupCase{"textarea_rcdata", "<textarea></p><img src=x onerror=alert(1)></textarea>y",
                   "y"},
        MarkupCase{"iframe_raw", "<iframe src=\"javascript:alert(1)\"><b>x</b></iframe>y", "y"},
        MarkupCase{"plaintext_to_end", "a<plaintext></plaintext><b>x", "a"},
        MarkupCase{"svg_foreign",
                   "<svg><script>x</script><foreignObject><b>x</b></foreignObject></svg>y", "y"},
        MarkupCase{"math_foreign", "<math><mi>x</mi></math>y", "y"},
        MarkupCase{"inside_dropped_everything_suppressed", "<object><p>x<embed></p></object>y",
                   "y"},
        MarkupCase{"unclosed_dropped_swallows_rest", "a<video><p>b", "a"},
        MarkupCase{"self_closing_dropped", "<svg/><b>x</b>", "<b>x</b>"}));

// Values are decoded before they are judged, which is why "&#106;ava&#x73;cript&colon;" is refused
// just like the plain spelling. When an attribute is repeated the first one counts, even if the
// second would be refused. Colours taken from ql-bg- and ql-color- classes are written ahead of
// the declarations from the style attribute, and they pass the same kind of check, so an
// expression in a class name is dropped too. A link without a target still gets an empty href.
INSTANTIATE_TEST_SUITE_P(
    Attributes, PasteMarkupTest,
    ::testing::Values(
        MarkupCase{"css_kept_and_dropped",
                   "<p style=\"color: red !important; font-size: 20px\">x</p>",
                   "<p style=\"color:red;\">x</p>"},
        MarkupCase{"font_weight_below_700", "<span style=\"font-weight: 600\">x</span>",
                   "<span>x</span>"},
        MarkupCase{
            "font_weight_forms",
            "<span style=\"font-weight: +700\">x</span><span style=\"font-weight: BOLD\">y</span>",
            "<span style=\"font-weight:+700;\">x</span><span style=\"font-weight:BOLD;\">y</span>"},
        MarkupCase{"quill_classes", "<p class=\"ql-indent-3 ql-align-center ql-color-red\">x</p>",
                   "<p class=\"ql-indent-3\" style=\"color:red;\">x</p>"},
        MarkupCase{"indent_out_of_range",
                   "<p class=\"ql-indent-9 ql-indent-0 ql-indent-x ql-indent- ql-indent--1\">x</p>",
                   "<p>x</p>"},
        MarkupCase{"indent_on_span_dropped", "<span class=\"ql-indent-2\">x</span>",
                   "<span>x</span>"},
        MarkupCase{
            "class_colours_then_style",
            "<span class=\"ql-bg-yellow ql-color-#ff0000\" style=\"font-style:ITALIC\">x</span>",
            "<span style=\"background-color:yellow;color:#ff0000;font-style:ITALIC;\">x</span>"},
        MarkupCase{"class_colour_without_trailing_space",
                   "<span class=\"ql-bg-yellow&nbsp; ql-color-red&#x2003;\">x</span>",
                   "<span style=\"background-color:yellow;color:red;\">x</span>"},
        MarkupCase{"first_style_attribute", "<b style=\"color:red\" style=\"color:blue\">x</b>",
                   "<b style=\"color:red;\">x</b>"},
        MarkupCase{
            "style_expression_dropped",
            "<span "
            "style=\"color:expression(alert(1));background:url(javascript:alert(1))\">x</span>"
            "<span class=\"ql-color-expression(alert(1))\">y</span>",
            "<span>x</span><span>y</span>"},
        MarkupCase{"encoded_style_expression_dropped",
                   "<span style=\"color:&#101;xpression(alert(1))\">x</span>", "<span>x</span>"},
        MarkupCase{"link_kept",
                   "<a href=\"https://e.com/?a=1&amp;b=&quot;2&quot;\" target=_blank>x</a>",
                   "<a href=\"https://e.com/?a=1&amp;b=&quot;2&quot;\">x</a>"},
        MarkupCase{"link_javascript", "<a href=\"javascript:alert(1)\">x</a>",
                   "<a href=\"about:blank\">x</a>"},
        MarkupCase{"link_encoded_javascript",
                   "<a href=\"&#106;ava&#x73;cript&colon;alert(1)\">x</a>",
                   "<a href=\"about:blank\">x</a>"},
        MarkupCase{"link_tab_in_scheme", "<a href=\"java&#9;script:alert(1)\">x</a>",
                   "<a href=\"about:blank\">x</a>"},
        MarkupCase{"link_without_target", "<a name=n>x</a>", "<a href=\"\">x</a>"},
        MarkupCase{"link_unquoted_and_single", "<a href=page.html>x</a><a href='mailto:a@b'>y</a>",
                   "<a href=\"page.html\">x</a><a href=\"mailto:a@b\">y</a>"},
        MarkupCase{"attribute_reference_rule", "<a href=\"?a=1&copy=2&copy;\">x</a>",
                   "<a href=\"?a=1&amp;copy=2\xC2\xA9\">x</a>"},
        MarkupCase{"first_href_wins", "<a href=\"x.html\" href=\"javascript:x\">x</a>",
                   "<a href=\"x.html\">x</a>"},
        MarkupCase{"quote_in_attribute_value_escaped", "<p style='color:\"red\"'>x</p>",
                   "<p>x</p>"},
        MarkupCase{"attribute_junk", "<p =x a=\"1\"b c/ d=>x</p>", "<p>x</p>"}));

// Open elements are closed innermost first. The span that the heading added counts as part of the
// heading, so it is closed between "</a>" and "</h3>" although the input never mentions it.
TEST(PasteMarkup, ClosesEveryElementStillOpenAtTheEnd) {
    EXPECT_EQ(sanitize_pasted_html_markup("<blockquote><h3>a<a href=x>b"),
              "<blockquote><h3><span style=\"font-weight:normal;\">a<a href=\"x\">b</a></span></h3>"
              "</blockquote>");
}

// Code that recursed once per level could exhaust the stack at this depth, and code that searched
// all open elements for each stray end tag would take 100000 times 100000 steps. No time limit is
// set here, so slow handling shows up as a long run rather than as a failed expectation.
TEST(PasteMarkup, DeepNestingEndsAndBalances) {
    std::string input;
    std::string expected_open;
    std::string expected_close;
    for (int i = 0; i < 100000; ++i) {
        input += "<b>";
        expected_open += "<b>";
        expected_close += "</b>";
    }
    // Stray end tags of a name that is not open cost nothing, however many there are.
    for (int i = 0; i < 100000; ++i) {
        input += "</i>";
    }
    // None of the "</i>" tags appear in the expected text, and none of them may close a "<b>"
    // early. The closing tags all come from the end of the input.
    EXPECT_EQ(sanitize_pasted_html_markup(input), expected_open + expected_close);
}

struct HrefCase {
    const char* href;
    const char* expected;
};

TEST(PasteHref, KeepsSafeSchemesAndRelativeTargets) {
    const std::vector<HrefCase> cases = {
        {"https://example.com/a", "https://example.com/a"},
        {" HTTP:/a", " HTTP:/a"},
        {"mailto:a@b.c", "mailto:a@b.c"},
        {"tel:123", "tel:123"},
        {"page.html", "page.html"},
        {"//host/path", "//host/path"},
        {"", ""},
        {"javascript:alert(1)", "about:blank"},
        {"  JavaScript:alert(1)", "about:blank"},
        {"vbscript:x", "about:blank"},
        {"data:text/html,<b>", "about:blank"},
        {"file:///etc/passwd", "about:blank"},
        {"about:blank", "about:blank"},
        {"java\tscript:x", "about:blank"},
        {"https://a/\n", "about:blank"},
        {"https://a/\xC2\x85", "about:blank"},                 // U+0085
        {"\xE3\x80\x80https://a/", "\xE3\x80\x80https://a/"},  // U+3000 trimmed for the check
    };
    for (const HrefCase& c : cases) {
        EXPECT_EQ(sanitize_pasted_href(c.href), c.expected) << c.href;
    }
}

// A kept declaration comes back with its name in lower case, the outer spaces and any "!important"
// removed, the value's own case unchanged and a semicolon added; nullopt means it is dropped.
// Among functions rgb() passes while url() and var() do not. Numeric weights are kept from 700 to
// 65535, so 699 and 65536 mark the two edges, and "7 00" is not read as a number.
TEST(PasteCss, KeepsOnlyColoursItalicAndBold) {
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        {" COLOR : Red ", "color:Red;"},
        {"background-color: #ff0 !IMPORTANT ", "background-color:#ff0;"},
        {"background: rgb(1, 2, 3)", "background:rgb(1, 2, 3);"},
        {"background: url(x.png)", std::nullopt},
        {"color: var(--x)", std::nullopt},
        {"font-style: Italic", "font-style:Italic;"},
        {"font-style: oblique", std::nullopt},
        {"font-weight: bolder", "font-weight:bolder;"},
        {"font-weight: 700", "font-weight:700;"},
        {"font-weight: 65535", "font-weight:65535;"},
        {"font-weight: 65536", std::nullopt},
        {"font-weight: 699", std::nullopt},
        {"font-weight: -700", std::nullopt},
        {"font-weight: 7 00", std::nullopt},
        {"font-size: 20px", std::nullopt},
        {"text-decoration: underline", std::nullopt},
        {"color red", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [declaration, expected] : cases) {
        EXPECT_EQ(filter_pasted_css_declaration(declaration), expected) << declaration;
    }
}

// The two styles are brought back to equality before the next difference is introduced, so each
// failed comparison can be put down to one field.
TEST(PasteStyles, EqualByFlagsAndTexts) {
    HtmlInlineStyle a;
    HtmlInlineStyle b;
    EXPECT_TRUE(inline_styles_equal(a, b));
    b.color = "";
    EXPECT_FALSE(inline_styles_equal(a, b));  // absent differs from empty
    a.color = "";
    EXPECT_TRUE(inline_styles_equal(a, b));
    // Link targets are compared byte by byte, so "x" and "X" are different styles even though
    // nothing else has changed.
    a.href = "x";
    b.href = "X";
    EXPECT_FALSE(inline_styles_equal(a, b));
    b.href = "x";
    b.code = true;
    EXPECT_FALSE(inline_styles_equal(a, b));
}

// The tokenizer's references follow the HTML5 rules: legacy names without ";" in text, not in
// attributes before "=" or a letter; numeric references with their replacements.
TEST(PasteTokenizer, DecodesReferencesByTheHtmlRules) {
    // The second argument selects the attribute rule; false means text. In text the longest known
    // name wins: "&notin;" is one character, while "&notit;" matches just "&not" and leaves "it;"
    // as written. Zero becomes U+FFFD, and 0x80 is mapped to the euro sign as HTML5 prescribes,
    // not to the control character of that number.
    EXPECT_EQ(
        decode_html_character_references("&amp &ampx &notin; &notit; &#x41;&#66;&#0;&#x80;", false),
        "& &x \xE2\x88\x89 \xC2\xACit; AB\xEF\xBF\xBD\xE2\x82\xAC");
    // In an attribute, "&amp=" and "&ampx" stay literal because of the character that follows
    // them. "&quot" also lacks its semicolon, but a quote mark follows it, which is neither "="
    // nor a letter, so it is decoded and two quote marks result.
    EXPECT_EQ(decode_html_character_references("&amp=&ampx&amp;&quot\"", true), "&amp=&ampx&\"\"");
    EXPECT_EQ(decode_html_character_references("no references", false), "no references");
}

// A numeric reference past what the HTML5 parser adds up (a signed int) reads as U+FFFD like any
// other past U+10FFFF, never as a wrapped character or a lone byte that is not UTF-8.
TEST(PasteTokenizer, NumericReferencesPastTheParsersIntReadAsReplacement) {
    const std::string replacement = "\xEF\xBF\xBD";
    // The values 2147483648 and 0x80000000 are both one more than a signed 32-bit int can hold.
    // 0x100000040 is chosen so that a sum wrapped to 32 bits would leave 0x40 and come out as "@",
    // an ordinary character that could pass unnoticed.
    for (const char* reference : {"&#6666666666", "&#2147483648;", "&#x80000000;",
                                  "&#x100000040;", "&#99999999999999999999999"}) {
        SCOPED_TRACE(reference);
        EXPECT_EQ(decode_html_character_references(reference, false), replacement);
        EXPECT_EQ(decode_html_character_references(reference, true), replacement);
    }
    // The limit is on the value and not on the count of digits: a long run of zeros before 65
    // still gives "A". 0x7FFFFFFF fits in an int, yet it lies beyond U+10FFFF and so is replaced
    // as well.
    EXPECT_EQ(decode_html_character_references("&#00000000000000000065;&#x7FFFFFFF;", false),
              "A" + replacement);
    // The same rule is followed through both entry points. The "b" ends the decimal reference and
    // has to survive as text after the replacement character.
    const std::string markup = sanitize_pasted_html_markup("<p>a&#6666666666b</p>");
    EXPECT_TRUE(is_valid_utf8(markup)) << markup;
    EXPECT_EQ(sanitize_pasted_html(markup).text, "a" + replacement + "b");
}

// Control characters are passed as written, with or without a reference beside them, so that a
// reference to one and the character itself read back alike: pasting sanitised markup again
// gives the same text.
TEST(PasteTokenizer, ControlCharactersBesideReferencesStayAsWritten) {
    EXPECT_EQ(decode_html_character_references("\x7F&amp;\x01 &#127;", false), "\x7F&\x01 \x7F");
    EXPECT_EQ(decode_html_character_references("\x7F&amp;\x01", true), "\x7F&\x01");
    // In the href "&copy" stands before "=", so it stays literal and its ampersand is written as
    // "&amp;". On the second pass "&amp;" decodes to "&" and the following "copy=2" is not read
    // again, which is why the markup no longer changes.
    const std::string markup =
        sanitize_pasted_html_markup("&#127; &amp; <a href='?a&copy=2'>x</a>");
    EXPECT_EQ(markup, "\x7F &amp; <a href=\"?a&amp;copy=2\">x</a>");
    EXPECT_EQ(sanitize_pasted_html_markup(markup), markup);
    EXPECT_EQ(sanitize_pasted_html(markup).text, sanitize_pasted_html("&#127; &amp; x").text);
}

}  // namespace
}  // namespace qm

namespace qm {
namespace {

// These small builders spell out expected run styles. A default HtmlInlineStyle has its flags off
// and its texts absent, which is not the same as having them empty.
HtmlInlineStyle plain_style() {
    return {};
}
HtmlInlineStyle bold_style() {
    HtmlInlineStyle style;
    style.bold = true;
    return style;
}
HtmlInlineStyle link_style(std::string href) {
    HtmlInlineStyle style;
    style.href = std::move(href);
    return style;
}
HtmlInlineStyle color_style(std::string color) {
    HtmlInlineStyle style;
    style.color = std::move(color);
    return style;
}

// The preformatted flag follows from the kind, so a case cannot set one and forget the other. List
// and indent default to a line outside any list.
HtmlBlock line_format(std::uint8_t kind, std::uint8_t list = kHtmlListNone,
                      std::uint8_t indent = 0) {
    HtmlBlock format;
    format.kind = kind;
    format.list = list;
    format.indent = indent;
    format.preformatted = kind == kHtmlBlockPreformatted;
    return format;
}
HtmlBlock heading_format(std::uint8_t level) {
    HtmlBlock format = line_format(kHtmlBlockHeading);
    format.heading_level = level;
    return format;
}
// A quotation is a flag on a paragraph line rather than a kind of its own.
HtmlBlock quote_format() {
    HtmlBlock format = line_format(kHtmlBlockParagraph);
    format.in_blockquote = true;
    return format;
}

// In the expected fragment a run is a style with a start and an end offset, the end not included,
// and a break is a line format with the offset of its newline. Offsets count UTF-8 bytes: "x", a
// no-break space and "y" make a run from 0 to 4.
struct FragmentCase {
    const char* name;
    std::string input;
    RichPasteFragment expected;
};

void PrintTo(const FragmentCase& c, std::ostream* os) {
    *os << c.name;
}

class PasteFragmentTest : public ::testing::TestWithParam<FragmentCase> {};

TEST_P(PasteFragmentTest, BuildsTextRunsAndLineFormats) {
    const RichPasteFragment fragment = sanitize_pasted_html(GetParam().input);
    const RichPasteFragment& expected = GetParam().expected;
    EXPECT_EQ(fragment.text, expected.text);
    EXPECT_EQ(fragment.runs, expected.runs);
    // This has to be an ASSERT, since the loop below indexes the fragment's breaks by the expected
    // count and would read past the end of a shorter list.
    ASSERT_EQ(fragment.breaks.size(), expected.breaks.size());
    for (std::size_t i = 0; i < expected.breaks.size(); ++i) {
        EXPECT_EQ(fragment.breaks[i], expected.breaks[i]) << "break " << i;
    }
}

// A newline carries the format of the line it ends and belongs to no run: in "Hello world\nSecond"
// the runs stop at 11 and resume at 12, with the break at 11. A final plain paragraph loses its
// newline, while a final list item, quotation or preformatted line keeps it, since its format
// would have no break to sit on. Collapsed spaces take the style of the first one, so "<b>a </b>
// c" gives a bold run from 0 to 2. A refused link still forms its own run, pointing to
// about:blank.
INSTANTIATE_TEST_SUITE_P(
    Fragments, PasteFragmentTest,
    ::testing::Values(
        FragmentCase{"escaped_text", "a < b & c", {"a < b & c", {{plain_style(), 0, 9}}, {}}},
        FragmentCase{"collapsed_space_and_paragraphs",
                     "<p>Hello   <b>world</b></p><p>Second</p>",
                     {"Hello world\nSecond",
                      {{plain_style(), 0, 6}, {bold_style(), 6, 11}, {plain_style(), 12, 18}},
                      {{line_format(kHtmlBlockParagraph), 11}}}},
        FragmentCase{
            "loose_text_runs_on", "one<p>two</p>", {"onetwo", {{plain_style(), 0, 6}}, {}}},
        // A void element's style stays on the element: the text after it keeps its own.
        FragmentCase{"void_span_style_holds_no_text",
                     "a<col style='color:red'>b",
                     {"ab", {{plain_style(), 0, 2}}, {}}},
        FragmentCase{
            "preformatted_keeps_spaces",
            "<pre>a  b\nc</pre>",
            {"a  b\nc\n",
             {{plain_style(), 0, 4}, {plain_style(), 5, 6}},
             {{line_format(kHtmlBlockPreformatted), 4}, {line_format(kHtmlBlockPreformatted), 6}}}},
        FragmentCase{"last_break_of_paragraph", "<p>a<br></p>", {"a", {{plain_style(), 0, 1}}, {}}},
        FragmentCase{"two_breaks_one_line_end",
                     "<p>a<br><br>b</p>",
                     {"a\nb",
                      {{plain_style(), 0, 1}, {plain_style(), 2, 3}},
                      {{line_format(kHtmlBlockParagraph), 1}}}},
        FragmentCase{
            "break_after_block_end_adds_line",
            "<p>a</p><br>b",
            {"a\n\nb",
             {{plain_style(), 0, 1}, {plain_style(), 3, 4}},
             {{line_format(kHtmlBlockParagraph), 1}, {line_format(kHtmlBlockParagraph), 2}}}},
        FragmentCase{"no_break_space_eats_following_space",
                     "x&nbsp; y",
                     {"x\xC2\xA0y", {{plain_style(), 0, 4}}, {}}},
        FragmentCase{"one_trailing_space_survives", "a  \n ", {"a ", {{plain_style(), 0, 2}}, {}}},
        FragmentCase{"space_takes_first_style",
                     "<b>a </b> c",
                     {"a c", {{bold_style(), 0, 2}, {plain_style(), 2, 3}}, {}}},
        FragmentCase{"formula_leaves_nothing",
                     "a<span class=\"ql-formula\">x</span>b",
                     {"ab", {{plain_style(), 0, 2}}, {}}},
        FragmentCase{"scripts_leave_nothing",
                     "<script>x</script>y<style>p{}</style><svg><text>z</text></svg>",
                     {"y", {{plain_style(), 0, 1}}, {}}},
        FragmentCase{"headings_and_lists",
                     "<h2>T</h2><ul><li>a</li><li>b<ul><li>c</li></ul></li></ul>",
                     {"T\na\nb\nc\n",
                      {{plain_style(), 0, 1},
                       {plain_style(), 2, 3},
                       {plain_style(), 4, 5},
                       {plain_style(), 6, 7}},
                      {{heading_format(2), 1},
                       {line_format(kHtmlBlockListItem, kHtmlListBullet), 3},
                       {line_format(kHtmlBlockListItem, kHtmlListBullet), 5},
                       {line_format(kHtmlBlockListItem, kHtmlListBullet, 1), 7}}}},
        FragmentCase{"blockquote_line_kept",
                     "<blockquote><p>q</p></blockquote>",
                     {"q\n", {{plain_style(), 0, 1}}, {{quote_format(), 1}}}},
        FragmentCase{
            "links_kept_or_blanked",
            "<a href=\"https://e.com/?a&amp;b\">x</a><a href=\"javascript:alert(1)\">y</a>",
            {"xy",
             {{link_style("https://e.com/?a&b"), 0, 1}, {link_style("about:blank"), 1, 2}},
             {}}},
        FragmentCase{"colour_kept",
                     "<span style=\"color: red; font-size: 9px\">r</span>",
                     {"r", {{color_style("red"), 0, 1}}, {}}},
        FragmentCase{
            "images_lost", "<p>a<img src=\"x.png\">b</p>", {"ab", {{plain_style(), 0, 2}}, {}}},
        FragmentCase{"empty_input", "", {"", {}, {}}}));

// What the sanitiser writes is already in its own dialect: pasting it again gives the same
// fragment.
TEST(PasteSanitiser, SanitisingItsOutputAgainGivesTheSameFragment) {
    // The inputs favour output that the sanitiser could apply twice. The nested list item is
    // written with ql-indent-1 while still inside two lists, and the second reading must arrive at
    // indent 1, not 2. The h3 already holds its added span when a second pass adds another, and
    // the quotes in the href go through escaping and decoding again.
    const std::vector<std::string> inputs = {
        "<p class=\"ql-indent-2\" style=\"color:#f00;font-weight:bold\">a<b>b</b></p>",
        "<ul><li>a<ol><li>b</li></ol></li></ul><h3 style=\"color:blue\">h</h3>",
        "<a href=\"x?a=&quot;1&quot;\">l</a>&amp;&lt;&gt;\"'",
        "<table><tr><td>c</td></tr></table><pre> x </pre><blockquote>q</blockquote>",
    };
    for (const std::string& input : inputs) {
        const std::string once = sanitize_pasted_html_markup(input);
        // Fragments are compared instead of markup, so a second pass may add redundant spans or
        // classes as long as text, runs and breaks come out the same.
        EXPECT_EQ(sanitize_pasted_html(once), sanitize_pasted_html(input)) << input;
    }
}

}  // namespace
}  // namespace qm
