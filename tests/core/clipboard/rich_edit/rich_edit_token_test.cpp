/*
 * Drives next_rich_edit_token over short markup strings and checks token kinds, spans and fault
 * positions, then checks the decoding, escaping, lookup and copy helpers used with its results.
 * The tokenizer takes the text and a position by reference: a good token moves the position to its
 * own end, so repeated calls walk the text, while an error token leaves it where it was. Attribute
 * values come back as offsets into the text, so the string is needed again to read or decode them.
 * The tests share no state; each builds its own input and position.
 */
#include "core/clipboard/rich_edit/rich_edit_token.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qm {
namespace {

// The from field is where tokenizing begins, while position is the expected fault offset counted
// from the start of text. For "x<" with from 1 the fault is at 1, not at 0.
struct TokenErrorCase {
    std::string text;
    std::size_t from;
    std::string message;
    std::size_t position;
};

// Attribute faults carry the offset where the rule broke. In "<a x='1'y='2'>" that is 8, the y
// with no space before it. A duplicate is reported just past the repeated name, so "<a x='1'
// x='2'>" gives 10, the second equals sign. An unterminated value gives the offset of its first
// character, 6 in "<a x='1", not that of the quote. Faults of a whole tag or section give the
// offset of its opening "<".
TEST(RichEditTokenizer, ReportsFirstFaultWithItsPosition) {
    // Opening and closing marks may not share characters: "<!-->" is an unterminated comment and
    // "<?>" an unterminated instruction. In a declaration, a ">" inside brackets or quotes does
    // not end it. A ">" is allowed in an attribute value but "<" is not, so "<a x='1>' y='<'>"
    // fails at 13 and not at 7.
    const std::vector<TokenErrorCase> cases = {
        {"<a x='1'y='2'>", 0, "attribute requires whitespace", 8},
        {"<a/x>", 0, "attribute requires whitespace", 2},
        {"<a x='1' x='2'>", 0, "duplicate attribute", 10},
        {"<a x='<'>", 0, "unescaped angle in attribute", 6},
        {"<a x='1>' y='<'>", 0, "unescaped angle in attribute", 13},
        {"<a x='1' / >", 0, "invalid attribute name", 9},
        {"<a =1>", 0, "invalid attribute name", 3},
        {"<a b=1>", 0, "attribute requires quotes", 5},
        {"<a x=", 0, "attribute requires quotes", 5},
        {"<a x y='1'>", 0, "attribute requires equals", 5},
        {"<a x", 0, "attribute requires equals", 4},
        {"<a x='1", 0, "unterminated attribute", 6},
        {"<a x='1'", 0, "unterminated opening tag", 0},
        {"<a ", 0, "unterminated opening tag", 0},
        {"<a", 0, "unterminated opening tag", 0},
        {"< a>", 0, "invalid opening tag", 0},
        {"<a\"b>", 0, "invalid opening tag", 0},
        {"<a<b>", 0, "invalid opening tag", 0},
        {"x<", 1, "invalid opening tag", 1},
        {"</>", 0, "invalid closing tag", 0},
        {"</a b>", 0, "invalid closing tag", 0},
        {"</a=b>", 0, "invalid closing tag", 0},
        {"</a", 0, "unterminated closing tag", 0},
        {"ab<![CDATA[x]]", 2, "unterminated CDATA", 2},
        {"<!-->", 0, "unterminated comment", 0},
        {"<?x ?", 0, "unterminated processing instruction", 0},
        {"<?>", 0, "unterminated processing instruction", 0},
        {"<!", 0, "unterminated declaration", 0},
        {"<!DOCTYPE x [ > ", 0, "unterminated declaration", 0},
        {"<!DOCTYPE x '>", 0, "unterminated declaration", 0},
    };
    for (const TokenErrorCase& c : cases) {
        SCOPED_TRACE(c.text);
        std::size_t position = c.from;
        const RichEditToken token = next_rich_edit_token(c.text, position);
        ASSERT_EQ(token.kind, RichEditTokenKind::Error);
        // A fatal check, because the lines below dereference the error.
        ASSERT_TRUE(token.error.has_value());
        EXPECT_EQ(token.error->message, c.message);
        EXPECT_EQ(token.error->position, c.position);
        EXPECT_EQ(position, c.from) << "an error token must not move the position";
    }
}

// Value ranges are half-open and leave out the quotes. Spaces around the equals sign are skipped,
// so the value of x is the single character at 8 and its range is 8 to 9. The value of y keeps its
// apostrophe, its ">" and its undecoded "&amp;"; decoding is a separate step.
TEST(RichEditTokenizer, KeepsRawAttributeRangesAndQuotes) {
    const std::string text = "<a x = '1' y=\"it's > &amp;\">";
    std::size_t position = 0;
    const RichEditToken token = next_rich_edit_token(text, position);
    ASSERT_EQ(token.kind, RichEditTokenKind::StartTag);
    EXPECT_EQ(position, text.size());
    EXPECT_EQ(token.start, 0u);
    EXPECT_EQ(token.end, text.size());
    const RichEditTag& tag = *token.tag;
    EXPECT_EQ(tag.name, "a");
    EXPECT_EQ(tag.start, 0u);
    EXPECT_EQ(tag.end, text.size());
    EXPECT_FALSE(tag.self_closing_slash.has_value());
    ASSERT_EQ(tag.attributes.size(), 2u);
    EXPECT_EQ(tag.attributes[0], (RichEditAttribute{"x", 8, 9, '\''}));
    EXPECT_EQ(tag.attributes[1].name, "y");
    EXPECT_EQ(tag.attributes[1].quote, '"');
    EXPECT_EQ(text.substr(tag.attributes[1].value_start,
                          tag.attributes[1].value_end - tag.attributes[1].value_start),
              "it's > &amp;");
}

TEST(RichEditTokenizer, EmptyElementTagsPointAtTheirSlash) {
    for (const std::string text : {"<br/>", "<br />", "<br x='1'/>"}) {
        SCOPED_TRACE(text);
        std::size_t position = 0;
        const RichEditToken token = next_rich_edit_token(text, position);
        ASSERT_EQ(token.kind, RichEditTokenKind::EmptyElementTag);
        ASSERT_TRUE(token.tag->self_closing_slash.has_value());
        // Each input ends in "/>", so the slash is the second character from the end: offset 3 in
        // the five characters of "<br/>".
        EXPECT_EQ(*token.tag->self_closing_slash, text.size() - 2);
        EXPECT_EQ(text[*token.tag->self_closing_slash], '/');
    }
}

TEST(RichEditTokenizer, SplitsMixedMarkupIntoExactSpans) {
    // Holds characters that look like markup in places where they are not: a quoted ">" inside the
    // declaration's brackets, a bare ">" and "&" in text, and "<x>" inside CDATA. Splitting at the
    // first ">" would cut the declaration short.
    const std::string text =
        "<?xml version='1.0'?><!DOCTYPE x [ <!ENTITY y '>'> ]>a > b & c<!-- c --><![CDATA[<x>]]>"
        "</ QQRichEditFormat >";
    struct Expected {
        RichEditTokenKind kind;
        std::string raw;
    };
    const std::vector<Expected> expected = {
        {RichEditTokenKind::ProcessingInstruction, "<?xml version='1.0'?>"},
        {RichEditTokenKind::Declaration, "<!DOCTYPE x [ <!ENTITY y '>'> ]>"},
        {RichEditTokenKind::Text, "a > b & c"},
        {RichEditTokenKind::Comment, "<!-- c -->"},
        {RichEditTokenKind::Cdata, "<![CDATA[<x>]]>"},
        {RichEditTokenKind::EndTag, "</ QQRichEditFormat >"},
    };
    std::size_t position = 0;
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.raw);
        // Continues from where the previous call left the position, so a wrong end in one token
        // also upsets the tokens after it.
        const RichEditToken token = next_rich_edit_token(text, position);
        ASSERT_EQ(token.kind, e.kind);
        EXPECT_EQ(text.substr(token.start, token.end - token.start), e.raw);
        EXPECT_EQ(position, token.end);
    }
    // At the end of the text the tokenizer answers EndOfInput and the position stays at the size,
    // which shows that the expected list covers the whole string.
    const RichEditToken end = next_rich_edit_token(text, position);
    EXPECT_EQ(end.kind, RichEditTokenKind::EndOfInput);
    EXPECT_EQ(position, text.size());
}

TEST(RichEditTokenizer, TrimsUnicodeSpaceAroundClosingNames) {
    // The bytes E3 80 80 are U+3000, the ideographic space. Trimming must recognise the three-byte
    // sequence, since a check for ASCII blanks would leave it in front of the name.
    const std::string text = "</\xE3\x80\x80 QQRichEditFormat\t>";
    std::size_t position = 0;
    const RichEditToken token = next_rich_edit_token(text, position);
    ASSERT_EQ(token.kind, RichEditTokenKind::EndTag);
    EXPECT_EQ(token.end_tag_name, "QQRichEditFormat");
}

// The names n0 to n39 are distinct, but n3 is a prefix of n30 to n39, so the duplicate check has
// to compare whole names.
TEST(RichEditTokenizer, FindsDuplicateAmongManyAttributes) {
    std::string text = "<a";
    for (int i = 0; i < 40; ++i) {
        text += " n" + std::to_string(i) + "='v'";
    }
    std::size_t position = 0;
    EXPECT_EQ(next_rich_edit_token(text + ">", position).kind, RichEditTokenKind::StartTag);

    const std::string duplicated = text + " n3='w'>";
    // The first call moved the position to the end of its text, so it must be reset before the
    // second string.
    position = 0;
    const RichEditToken token = next_rich_edit_token(duplicated, position);
    ASSERT_EQ(token.kind, RichEditTokenKind::Error);
    EXPECT_EQ(token.error->message, "duplicate attribute");
    // The five characters after the repeated name are ='w'> and so the fault lies right behind n3.
    EXPECT_EQ(token.error->position, duplicated.size() - 5);
}

TEST(RichEditTokenizer, AttributeLookupIsExactByName) {
    // Type comes first on purpose: a lookup that ignored case would return 9 instead of 1.
    const std::string text = "<e Type='9' type='1'>";
    std::size_t position = 0;
    const RichEditToken token = next_rich_edit_token(text, position);
    const std::optional<RichEditAttribute> type = find_rich_edit_attribute(*token.tag, "type");
    ASSERT_TRUE(type.has_value());
    EXPECT_EQ(text.substr(type->value_start, type->value_end - type->value_start), "1");
    EXPECT_FALSE(find_rich_edit_attribute(*token.tag, "TYPE").has_value());
}

// One bad reference makes the whole result nullopt, even after good ones. Decoding is a single
// pass, so "&lt;&amp;lt;" gives "<&lt;" and the new "&lt;" is not decoded again. One plus sign
// before the digits is accepted, two are not. The value 0x100000041 is 2^32 + 0x41, which would
// pass for "A" if the number wrapped at 32 bits.
TEST(XmlEntities, DecodesStrictly) {
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        {"&#x41;", "A"},
        {"&#X41;", "A"},
        {"&#65;", "A"},
        {"&#+65;", "A"},
        {"&#x+41;", "A"},
        {"&lt;&amp;lt;", "<&lt;"},
        {"a&quot;b&apos;c&gt;", "a\"b'c>"},
        {"&#x1F600;", "\xF0\x9F\x98\x80"},
        {"&#9;&#10;&#13;", "\t\n\r"},
        {"no references", "no references"},
        {"", ""},
        {"&#0;", std::nullopt},
        {"&#x1;", std::nullopt},
        {"&#xD800;", std::nullopt},
        {"&#xFFFE;", std::nullopt},
        {"&#x110000;", std::nullopt},
        {"&#x100000041;", std::nullopt},
        {"&#99999999999;", std::nullopt},
        {"&#;", std::nullopt},
        {"&#x;", std::nullopt},
        {"&#++65;", std::nullopt},
        {"&#6a;", std::nullopt},
        {"&foo;", std::nullopt},
        {"&LT;", std::nullopt},
        {"&;", std::nullopt},
        {"&amp", std::nullopt},
        {"fine &amp; then &bad;", std::nullopt},
    };
    for (const auto& [input, expected] : cases) {
        SCOPED_TRACE(input);
        EXPECT_EQ(decode_xml_entities(input), expected);
    }
}

TEST(XmlEntities, DecodesAnAttributeRangeOfTheText) {
    // The value runs from 3 to 10. An empty range gives an empty string, while an end past the 11
    // characters or a start behind the end gives nullopt.
    const std::string text = "x='a&amp;b'";
    EXPECT_EQ(decode_rich_edit_attribute_range(text, 3, 10), "a&b");
    EXPECT_EQ(decode_rich_edit_attribute_range(text, 3, 3), "");
    EXPECT_EQ(decode_rich_edit_attribute_range(text, 4, 7), std::nullopt);  // a cut "&amp;"
    EXPECT_EQ(decode_rich_edit_attribute_range(text, 3, 99), std::nullopt);
    EXPECT_EQ(decode_rich_edit_attribute_range(text, 8, 3), std::nullopt);
}

// In text both quote characters stay as they are; in an attribute only the enclosing one is
// escaped. CR, LF and tab become numeric references there, because an XML parser turns literal
// ones into spaces. A "]]>" cannot stand inside CDATA, so it is split: the first section ends
// after "]]" and the next begins with ">".
TEST(XmlEscapes, EscapeTextAndAttributes) {
    EXPECT_EQ(escape_xml_text("a&b<c>\"'"), "a&amp;b&lt;c&gt;\"'");
    EXPECT_EQ(escape_xml_attribute("x'y\"z", '\''), "x&apos;y\"z");
    EXPECT_EQ(escape_xml_attribute("x'y\"z", '"'), "x'y&quot;z");
    EXPECT_EQ(escape_xml_attribute("a\r\n\tb&<>", '"'), "a&#13;&#10;&#9;b&amp;&lt;&gt;");
    EXPECT_EQ(escape_xml_text_or_cdata("x]]>y", true), "<![CDATA[x]]]]><![CDATA[>y]]>");
    EXPECT_EQ(escape_xml_text_or_cdata("", true), "<![CDATA[]]>");
    EXPECT_EQ(escape_xml_text_or_cdata("a<b", false), "a&lt;b");
}

TEST(XmlEscapes, EscapedAttributeDecodesBackToTheValue) {
    // Contains both quote characters, so in each round one is escaped and the other stays raw.
    const std::string value = "C:\\a & b\\<x>\n'\"\t\r.png";
    for (const char quote : {'\'', '"'}) {
        EXPECT_EQ(decode_xml_entities(escape_xml_attribute(value, quote)), value);
    }
}

TEST(Xml10Text, AcceptsOnlyCharactersXmlCanCarry) {
    // The string with a NUL is built with an explicit length; from the bare literal it would end
    // at "a" and count as valid. U+FFFD (EF BF BD) is accepted while its neighbours U+FFFE and
    // U+FFFF are not. A lone C3 is a two-byte sequence cut short, and FF does not occur in UTF-8.
    const std::vector<std::pair<std::string, bool>> cases = {
        {"plain \t\r\n text", true},
        {"\xE4\xBD\xA0\xE5\xA5\xBD", true},
        {"\xF0\x9F\x98\x80", true},
        {"\xEF\xBF\xBD", true},
        {"", true},
        {std::string("a\0b", 3), false},
        {"\x01", false},
        {"\x1F", false},
        {"\xEF\xBF\xBE", false},
        {"\xEF\xBF\xBF", false},
        {"\xED\xA0\x80", false},  // an encoded surrogate is not UTF-8
        {"\xC3", false},
        {"a\xFF", false},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(is_xml10_text(text), expected);
    }
}

TEST(RichEditTag, CloneIsAnIndependentCopy) {
    const std::string text = "<e a='1' b='2'/>";
    std::size_t position = 0;
    // Kept by value, since the token is a temporary that is gone after this statement.
    const RichEditTag original = *next_rich_edit_token(text, position).tag;
    RichEditTag copy = clone_rich_edit_tag(original);
    EXPECT_EQ(copy, original);
    copy.attributes.front().name = "z";
    EXPECT_EQ(original.attributes.front().name, "a");
}

}  // namespace
}  // namespace qm
