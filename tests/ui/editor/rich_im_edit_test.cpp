// Canvas edits of messenger rich-text documents written back into their XML, and the insertion
// of image and file references.

#include "ui/editor/model/rich_im_edit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/clipboard/rich_edit/rich_edit_document.h"
#include "tests/ui/editor/rich_seeded_test_support.h"
#include "ui/editor/model/rich_canvas_model.h"
#include "ui/html_document/html_canvas_text.h"
#include "ui/html_document/html_text_replace.h"

namespace qm {
namespace {

// Checks how byte offsets on the flattened editor canvas map back to the XML of a rich-text
// message, and that edits made there touch as little of that XML as possible. The lower layers
// come first: offset mapping, splitting a text body into pieces and splitting an element. Range
// replacement and image or file placement follow, and their results are compared as rendered XML.
// Refused edits must return an exact error and leave the document rendering as before. Two seeded
// runs then compare random edits with a plain string model of the canvas. The constant below is
// U+FFFC in UTF-8, the three bytes that stand for one object.
constexpr std::string_view kObj = "\xEF\xBF\xBC";

// The body is inserted as ready-made markup, without escaping. Since the envelope is added even
// around an empty body, a wrapped result is never an empty string, which lets the tables below use
// an empty expected XML to mean "refused".
std::string qq(std::string_view body) {
    return "<QQRichEditFormat>" + std::string(body) + "</QQRichEditFormat>";
}

// Differs from the QQ wrapper in the root element alone, so the same body can be run through both
// families to show which parts of the result depend on the family.
std::string wechat(std::string_view body) {
    return "<WeChatRichEditFormat>" + std::string(body) + "</WeChatRichEditFormat>";
}

// A failed parse is reported but does not stop the test: the fatal gtest assertions need a
// function returning void, and this one returns a value. The empty document returned instead keeps
// the failed result from being dereferenced, so later checks in the same test may fail as a
// consequence of the first message.
RichEditDocument parse_or_die(std::string_view xml, ImRichFamily family) {
    Expected<RichEditDocument, RichEditError> parsed = parse_rich_edit_document(xml, family);
    EXPECT_TRUE(parsed.has_value()) << xml;
    return parsed ? std::move(*parsed) : RichEditDocument{};
}

// Each object takes three bytes on the canvas, the length of U+FFFC. With this image followed by
// the second one, the valid caret stops are 0, 3 and 6, and an offset such as 4 lies inside an
// object.
constexpr std::string_view kImage = R"(<EditElement type="1" filepath="C:\a.png" />)";
constexpr std::string_view kImage2 = R"(<EditElement type="1" filepath="C:\b.png" />)";
// Type 9 stands for an element the editor does not know. It may be displayed, but an edit whose
// range covers it has to be refused as a whole.
constexpr std::string_view kUnknown = R"(<EditElement type="9" />)";

// The canvas shows CR LF as one line break, while the source keeps both bytes. In "a\r\nb" canvas
// offset 2 is just after the break, which is raw offset 3. A lone CR is not folded, so in "a\rb"
// offset 2 stays 2. An offset past the end, or between the two bytes of "é", has no raw
// counterpart and gives an empty optional.
TEST(ImTextRawOffset, CountsCrLfAsOneCanvasByte) {
    struct Case {
        std::string_view text;
        std::size_t canvas;
        std::optional<std::size_t> raw;
    };
    const std::vector<Case> cases = {
        {"a\r\nb", 0, 0},  {"a\r\nb", 1, 1}, {"a\r\nb", 2, 3},     {"a\r\nb", 3, 4},
        {"a\r\nb", 4, {}}, {"a\rb", 2, 2},   {"\xC3\xA9x", 1, {}}, {"\xC3\xA9x", 2, 2},
        {"", 0, 0},        {"", 1, {}},
    };
    for (const Case& c : cases) {
        // The text is printed through gtest so that CR and LF show up as escapes in a failure
        // message instead of breaking the line.
        EXPECT_EQ(im_text_raw_offset(c.text, c.canvas), c.raw)
            << "text " << testing::PrintToString(std::string(c.text)) << " offset " << c.canvas;
    }
}

TEST(ParseImTextBody, SplitsCdataReferencesAndPlainPieces) {
    // The quoted attribute holds a ">" on purpose: a scan that ended the opening tag at the first
    // ">" would take y'> as body text. The body then mixes CDATA, a named reference, plain text, a
    // comment, an instruction and a numeric reference.
    const std::string source =
        R"(<EditElement type="0" a='x>y'><![CDATA[ab]]>&amp;cd<!-->x--><?p?>&#x1F600;</EditElement>)";
    // The second argument is the text the canvas shows for this element. The parser must decode
    // the body to exactly that text, and a mismatch is an error, as the last case of the next test
    // shows.
    const auto pieces = parse_im_text_body(source, "ab&cdx-->\xF0\x9F\x98\x80");
    // The comment opener followed by ">" is already a whole comment, so "x-->" is plain text.
    ASSERT_TRUE(pieces.has_value()) << pieces.error();
    // Comments and instructions produce no piece of their own, but they do end the piece before
    // them, which is why "cd" and "x-->" stay separate.
    ASSERT_EQ(pieces->size(), 5U);
    EXPECT_EQ((*pieces)[0].text, "ab");
    EXPECT_TRUE((*pieces)[0].is_cdata);
    // The source range of a CDATA piece starts after the section opener, at its first content
    // byte, so text can be inserted there without disturbing the delimiters.
    EXPECT_EQ(source.substr((*pieces)[0].source_start, 2), "ab");
    EXPECT_EQ((*pieces)[1].text, "&");
    EXPECT_TRUE((*pieces)[1].is_reference);
    // A reference is one unit: its source range spans all five bytes of the entity, although it
    // decodes to one. Removing the decoded character therefore means removing the whole range.
    EXPECT_EQ(source.substr((*pieces)[1].source_start,
                            (*pieces)[1].source_end - (*pieces)[1].source_start),
              "&amp;");
    EXPECT_EQ((*pieces)[2].text, "cd");
    EXPECT_EQ((*pieces)[3].text, "x-->");
    EXPECT_EQ((*pieces)[4].text, "\xF0\x9F\x98\x80");
    // Decoded offsets count UTF-8 bytes across all pieces: "ab" is 0 to 2, "&" 2 to 3, "cd" 3 to
    // 5, "x-->" 5 to 9, and the four-byte emoji 9 to 13.
    EXPECT_EQ((*pieces)[4].decoded_start, 9U);
    EXPECT_EQ((*pieces)[4].decoded_end, 13U);
}

// A body that cannot be mapped byte for byte to its canvas text must be refused, because an edit
// based on a wrong mapping would land in the wrong place. This covers unterminated constructs,
// nested elements and references outside the accepted set. For numbers, a surrogate (D800), an
// uppercase X and 1114112, one past the last code point 10FFFF, are all turned down.
TEST(ParseImTextBody, RefusesBodiesItCannotRewrite) {
    struct Case {
        std::string source;
        std::string expected;
        std::string message;
    };
    const std::vector<Case> cases = {
        {R"(<EditElement type="0")", "", "Invalid text object opening tag"},
        {R"(<EditElement type="0">ab)", "ab", "Text object has no closing tag"},
        {R"(<EditElement type="0"><![CDATA[ab</EditElement>)", "ab", "Invalid text CDATA"},
        {R"(<EditElement type="0"><!-- x</EditElement>)", "", "Invalid text comment"},
        {R"(<EditElement type="0"><? x</EditElement>)", "", "Invalid text instruction"},
        {R"(<EditElement type="0">a&amp</EditElement>)", "a&", "Invalid XML character reference"},
        {R"(<EditElement type="0">a&nbsp;b</EditElement>)", "a b",
         "Unknown XML character reference is protected"},
        {R"(<EditElement type="0">&#xD800;</EditElement>)", "",
         "Unknown XML character reference is protected"},
        {R"(<EditElement type="0">&#X41;</EditElement>)", "A",
         "Unknown XML character reference is protected"},
        {R"(<EditElement type="0">&#1114112;</EditElement>)", "",
         "Unknown XML character reference is protected"},
        {R"(<EditElement type="0">a<b>c</b></EditElement>)", "ac",
         "Nested text markup cannot be changed by the canvas"},
        {R"(<EditElement type="0">ab</EditElement>)", "abc",
         "Text object source no longer matches its canvas text"},
    };
    for (const Case& c : cases) {
        const auto pieces = parse_im_text_body(c.source, c.expected);
        ASSERT_FALSE(pieces.has_value()) << c.source;
        // Messages are compared word for word, so rewording one in the parser means changing this
        // table too.
        EXPECT_EQ(pieces.error(), c.message) << c.source;
    }
}

// One edit of a QQ document. The offsets are byte positions on the canvas before the edit, with
// the end exclusive, and equal offsets mean a caret. The resulting caret is a byte position on the
// canvas after the edit and is checked for successful edits only.
struct ReplaceCase {
    std::string name;
    std::string xml;
    std::uint64_t start;
    std::uint64_t end;
    std::string text;
    std::string expected_xml;  // empty: the edit is refused with `error`
    std::string error;
    std::uint64_t caret = 0;
};

// The rewrite depends on the piece that receives the text. Plain text gets "&" escaped, while
// CDATA keeps it raw. Typing "]]>" after "ab" in CDATA would close the section early, so it is
// split over two sections, and the caret still moves by three, from 2 to 5. Where no text element
// can take the typing, as between two objects, a new element with CDATA is created.
TEST(ReplaceImCanvasRange, RewritesTheXmlAsLittleAsPossible) {
    const std::string obj(kObj);
    // The deletion across an object can be followed by its offsets: "ab" is 0 to 2, the image 2 to
    // 5, "cd" 5 to 7. Range 1 to 6 thus removes "b", the image and "c", and the two text elements
    // stay separate with their own encodings. In the CR LF paste, six typed bytes become four on
    // the canvas, so the caret goes from 1 to 5.
    const std::vector<ReplaceCase> cases = {
        {"ampersand into a plain body is escaped", qq(R"(<EditElement type="0">ab</EditElement>)"),
         1, 1, "&", qq(R"(<EditElement type="0">a&amp;b</EditElement>)"), "", 2},
        {"ampersand into CDATA stays as typed",
         qq(R"(<EditElement type="0"><![CDATA[ab]]></EditElement>)"), 1, 1, "&",
         qq(R"(<EditElement type="0"><![CDATA[a&b]]></EditElement>)"), "", 2},
        {"a CDATA close typed into CDATA is split",
         qq(R"(<EditElement type="0"><![CDATA[ab]]></EditElement>)"), 2, 2, "]]>",
         qq(R"(<EditElement type="0"><![CDATA[ab]]]]><![CDATA[>]]></EditElement>)"), "", 5},
        {"deleting a referenced ampersand removes the whole reference",
         qq(R"(<EditElement type="0"><![CDATA[ab]]>&amp;cd</EditElement>)"), 2, 3, "",
         qq(R"(<EditElement type="0"><![CDATA[ab]]>cd</EditElement>)"), "", 2},
        {"a caret before a reference types at the end of the CDATA",
         qq(R"(<EditElement type="0"><![CDATA[ab]]>&amp;cd</EditElement>)"), 2, 2, "X",
         qq(R"(<EditElement type="0"><![CDATA[abX]]>&amp;cd</EditElement>)"), "", 3},
        {"an empty CDATA section at the start of a range receives the text",
         qq(R"(<EditElement type="0"><![CDATA[]]>ab</EditElement>)"), 0, 1, "X",
         qq(R"(<EditElement type="0"><![CDATA[X]]>b</EditElement>)"), "", 1},
        {"replacing a reference writes the text before it is removed",
         qq(R"(<EditElement type="0">a&lt;b</EditElement>)"), 1, 2, "<>",
         qq(R"(<EditElement type="0">a&lt;&gt;b</EditElement>)"), "", 3},
        {"deleting across two text elements and the object between them",
         qq(R"(<EditElement type="0">ab</EditElement>)" + std::string(kImage) +
            R"(<EditElement type="0"><![CDATA[cd]]></EditElement>)"),
         1, 6, "",
         qq(R"(<EditElement type="0">a</EditElement><EditElement type="0"><![CDATA[d]]></EditElement>)"),
         "", 1},
        {"an object covered whole is removed", qq(std::string(kImage) + std::string(kImage2)), 0, 3,
         "", qq(kImage2), "", 0},
        {"a range ending inside an object is no canvas selection",
         qq(std::string(kImage) + std::string(kImage2)), 0, 4, "", "",
         "Invalid IM canvas selection"},
        {"a reversed range", qq(R"(<EditElement type="0">ab</EditElement>)"), 2, 1, "", "",
         "Invalid IM canvas selection"},
        {"deleting an unknown element is refused", qq(std::string("x") + std::string(kUnknown)), 0,
         3, "", "", "Unknown XML objects are protected; the original content was retained"},
        {"a text element with nested markup is protected",
         qq(R"(<EditElement type="0">a<b/>c</EditElement><EditElement type="0">d</EditElement>)"),
         0, 4, "", "", "Unknown XML objects are protected; the original content was retained"},
        {"a named reference other than the five protects its element",
         qq(R"(<EditElement type="0">a&nbsp;b</EditElement>)"), 0, 3, "x", "",
         "Unknown XML objects are protected; the original content was retained"},
        {"typing between two objects makes a CDATA text element",
         qq(std::string(kImage) + std::string(kImage2)), 3, 3, "x&y",
         qq(std::string(kImage) + R"(<EditElement type="0"><![CDATA[x&y]]></EditElement>)" +
            std::string(kImage2)),
         "", 6},
        {"typing before a leading object makes a text element before it", qq(kImage), 0, 0, "hi",
         qq(R"(<EditElement type="0"><![CDATA[hi]]></EditElement>)" + std::string(kImage)), "", 2},
        {"typing after the last object appends a text element", qq(kImage), 3, 3, "z",
         qq(std::string(kImage) + R"(<EditElement type="0"><![CDATA[z]]></EditElement>)"), "", 4},
        {"typing into an empty element written as one", qq(R"(<EditElement type="0"/>)"), 0, 0,
         "a&", qq(R"(<EditElement type="0">a&amp;</EditElement>)"), "", 2},
        {"typing after a hexadecimal emoji reference",
         qq(R"(<EditElement type="0">&#x1F600;</EditElement>)"), 4, 4, "a",
         qq(R"(<EditElement type="0">&#x1F600;a</EditElement>)"), "", 5},
        {"pasted CR LF pairs move the caret one byte less per pair",
         qq(R"(<EditElement type="0">ab</EditElement>)"), 1, 1, "x\r\ny\r\n",
         qq("<EditElement type=\"0\">ax\r\ny\r\nb</EditElement>"), "", 5},
        {"a caret after a CR LF of the element", qq("<EditElement type=\"0\">a\r\nb</EditElement>"),
         2, 2, "X", qq("<EditElement type=\"0\">a\r\nXb</EditElement>"), "", 3},
        {"an uppercase hexadecimal reference is not rewritten",
         qq(R"(<EditElement type="0">&#X41;b</EditElement>)"), 2, 2, "c", "",
         "Unknown XML character reference is protected"},
        {"a character XML cannot hold is refused", qq(R"(<EditElement type="0">ab</EditElement>)"),
         1, 1, std::string("\x01", 1), "",
         "Input contains a character that XML 1.0 cannot represent"},
        {"comments inside the element stay",
         qq(R"(<EditElement type="0">a<!--c-->b</EditElement>)"), 0, 2, "Z",
         qq(R"(<EditElement type="0">Z<!--c--></EditElement>)"), "", 1},
    };
    for (const ReplaceCase& c : cases) {
        RichEditDocument document = parse_or_die(c.xml, ImRichFamily::Qq);
        // Rendered before the edit so that a refusal can be shown to change nothing, even when the
        // protected element lies behind parts of the range that could have been edited.
        const std::string before = render_rich_edit_document(document);
        const auto caret = replace_im_canvas_range(document, c.start, c.end, c.text);
        if (c.expected_xml.empty()) {
            ASSERT_FALSE(caret.has_value()) << c.name;
            EXPECT_EQ(caret.error(), c.error) << c.name;
            EXPECT_EQ(render_rich_edit_document(document), before) << c.name;
            continue;
        }
        ASSERT_TRUE(caret.has_value()) << c.name << ": " << caret.error();
        EXPECT_EQ(render_rich_edit_document(document), c.expected_xml) << c.name;
        EXPECT_EQ(*caret, c.caret) << c.name;
    }
}

// The canvas must show the decoded character, not the reference. Its four bytes are why the table
// above places the caret after this emoji at offset 4.
TEST(ReplaceImCanvasRange, EmojiReferenceShowsItsCharacter) {
    const RichEditDocument document =
        parse_or_die(qq(R"(<EditElement type="0">&#x1F600;</EditElement>)"), ImRichFamily::Qq);
    EXPECT_EQ(flatten_im_document(document).text, "\xF0\x9F\x98\x80");
}

// The same number means different things by family: 3 is an image for QQ but a file for WeChat and
// WeWork. An unknown family is numbered like QQ. Writing the number without regard to the family
// would turn an image into a file.
TEST(ImReference, TypeNumberFollowsTheFamily) {
    struct Case {
        ImRichFamily family;
        bool is_image;
        std::uint8_t type;
    };
    const std::vector<Case> cases = {
        {ImRichFamily::Qq, true, 3},      {ImRichFamily::Qq, false, 4},
        {ImRichFamily::Unknown, true, 3}, {ImRichFamily::Unknown, false, 4},
        {ImRichFamily::Wechat, true, 1},  {ImRichFamily::Wechat, false, 3},
        {ImRichFamily::Wework, true, 1},  {ImRichFamily::Wework, false, 3},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(im_reference_type_number(c.family, c.is_image), c.type)
            << static_cast<int>(c.family) << " image " << c.is_image;
    }
}

// With no position given, the new element goes after the existing ones. Double quotes in the path
// have to become &quot; or they would end the attribute, while backslashes are written unchanged.
// A path of spaces and tabs counts as blank, just like an empty one, and its refusal leaves the
// document as it was.
TEST(ImReference, InsertsAnElementOrRefusesABlankPath) {
    RichEditDocument document = parse_or_die(qq(kImage), ImRichFamily::Qq);
    const auto id = insert_im_reference(document, std::nullopt, false, R"(D:\a "b".txt)");
    ASSERT_TRUE(id.has_value()) << id.error();
    EXPECT_EQ(
        render_rich_edit_document(document),
        qq(std::string(kImage) + R"(<EditElement type="4" filepath="D:\a &quot;b&quot;.txt" />)"));
    const std::string before = render_rich_edit_document(document);
    for (const std::string_view blank : {"", "  \t"}) {
        const auto refused = insert_im_reference(document, std::nullopt, true, blank);
        ASSERT_FALSE(refused.has_value());
        EXPECT_EQ(refused.error(), "Image/file path cannot be empty");
        EXPECT_EQ(render_rich_edit_document(document), before);
    }
}

// Splitting closes the text element before the object and reopens it afterwards with the same
// opening tag, attributes included, so both halves keep their properties. A split inside CDATA
// closes and reopens the section as well: "abcd" at 2 becomes sections "ab" and "cd". At the edge
// of a section or reference the cut falls between the pieces, and no empty section is left behind.
TEST(SplitImTextElement, SplitsAroundTheObjectWithTheSameTags) {
    struct Case {
        std::string name;
        std::string source;
        std::string text;
        std::size_t offset;
        std::string expected;  // empty: refused with `error`
        std::string error;
    };
    const std::string open = R"(<EditElement type="0" k="v">)";
    const std::string close = "</EditElement>";
    // The offset must leave text on both sides. Offset 2 of "ab" is the end and is refused, as is
    // offset 1 of "é", which would cut a character in half.
    const std::vector<Case> cases = {
        {"inside CDATA", open + "<![CDATA[abcd]]>" + close, "abcd", 2,
         open + "<![CDATA[ab]]>" + close + "OBJ" + open + "<![CDATA[cd]]>" + close, ""},
        {"at the start of CDATA", open + "x<![CDATA[ab]]>" + close, "xab", 1,
         open + "x" + close + "OBJ" + open + "<![CDATA[ab]]>" + close, ""},
        {"at the end of CDATA", open + "<![CDATA[ab]]>x" + close, "abx", 2,
         open + "<![CDATA[ab]]>" + close + "OBJ" + open + "x" + close, ""},
        {"inside plain text", open + "hello" + close, "hello", 3,
         open + "hel" + close + "OBJ" + open + "lo" + close, ""},
        {"before a reference", open + "a&amp;b" + close, "a&b", 1,
         open + "a" + close + "OBJ" + open + "&amp;b" + close, ""},
        {"after a reference", open + "&amp;b" + close, "&b", 1,
         open + "&amp;" + close + "OBJ" + open + "b" + close, ""},
        {"at the end of the text", open + "ab" + close, "ab", 2, "",
         "Text object must be split at an interior character boundary"},
        {"inside a character", open + "\xC3\xA9" + close, "\xC3\xA9", 1, "",
         "Text object must be split at an interior character boundary"},
        {"without a closing tag", open + "ab", "ab", 1, "", "Text object has no closing tag"},
    };
    for (const Case& c : cases) {
        // "OBJ" is a marker rather than real markup, which makes the insertion point easy to see
        // in the expected strings.
        const auto split = split_im_text_element(c.source, c.text, c.offset, "OBJ");
        if (c.expected.empty()) {
            ASSERT_FALSE(split.has_value()) << c.name;
            EXPECT_EQ(split.error(), c.error) << c.name;
        } else {
            ASSERT_TRUE(split.has_value()) << c.name << ": " << split.error();
            EXPECT_EQ(*split, c.expected) << c.name;
        }
    }
}

// Carries the family as well as the XML, because the type number written for the new object
// depends on it. Start and end are canvas byte offsets, as in the replacement cases.
struct PlaceCase {
    std::string name;
    std::string xml;
    ImRichFamily family;
    std::uint64_t start;
    std::uint64_t end;
    bool is_image;
    std::string path;
    std::string expected_xml;  // empty: refused with `error`
    std::string error;
};

// Placement replaces the selection with one object. A caret inside a text element splits it, while
// a caret at its start or end leaves the element whole and puts the object beside it. With "abcd"
// and range 1 to 3, "bc" is deleted first and the object lands between "a" and "d". In the
// protected case the text covers 0 to 4 and the unknown element 4 to 7, so range 3 to 7 reaches
// into it and the call is refused.
TEST(PlaceImReference, PutsTheObjectWhereTheSelectionWas) {
    const std::string cd = R"(<EditElement type="0"><![CDATA[abcd]]></EditElement>)";
    const std::vector<PlaceCase> cases = {
        {"middle of CDATA in the QQ family", qq(cd), ImRichFamily::Qq, 2, 2, true, "p.png",
         qq(R"(<EditElement type="0"><![CDATA[ab]]></EditElement><EditElement type="3" filepath="p.png" /><EditElement type="0"><![CDATA[cd]]></EditElement>)"),
         ""},
        {"middle of CDATA in the WeChat family", wechat(cd), ImRichFamily::Wechat, 2, 2, true,
         "p.png",
         wechat(
             R"(<EditElement type="0"><![CDATA[ab]]></EditElement><EditElement type="1" filepath="p.png" /><EditElement type="0"><![CDATA[cd]]></EditElement>)"),
         ""},
        {"a caret at the start of a text element goes before it", qq(cd), ImRichFamily::Qq, 0, 0,
         false, "f.txt", qq(R"(<EditElement type="4" filepath="f.txt" />)" + cd), ""},
        {"a caret at the end of the last text element goes to the end", qq(cd), ImRichFamily::Qq, 4,
         4, false, "f.txt", qq(cd + R"(<EditElement type="4" filepath="f.txt" />)"), ""},
        {"a caret at the end of a text element goes before the next node",
         qq(cd + std::string(kImage)), ImRichFamily::Qq, 4, 4, false, "f.txt",
         qq(cd + R"(<EditElement type="4" filepath="f.txt" />)" + std::string(kImage)), ""},
        {"a selection inside a text element is deleted first", qq(cd), ImRichFamily::Qq, 1, 3, true,
         "p.png",
         qq(R"(<EditElement type="0"><![CDATA[a]]></EditElement><EditElement type="3" filepath="p.png" /><EditElement type="0"><![CDATA[d]]></EditElement>)"),
         ""},
        {"a caret between objects", qq(std::string(kImage) + std::string(kImage2)),
         ImRichFamily::Qq, 3, 3, true, "p.png",
         qq(std::string(kImage) + R"(<EditElement type="3" filepath="p.png" />)" +
            std::string(kImage2)),
         ""},
        {"a selected object is replaced", qq(std::string(kImage) + std::string(kImage2)),
         ImRichFamily::Qq, 0, 3, true, "p.png",
         qq(R"(<EditElement type="3" filepath="p.png" />)" + std::string(kImage2)), ""},
        {"an empty envelope", qq(""), ImRichFamily::Qq, 0, 0, true, "p.png",
         qq(R"(<EditElement type="3" filepath="p.png" />)"), ""},
        {"a blank path", qq(cd), ImRichFamily::Qq, 2, 2, true, "  ", "",
         "Image/file path cannot be empty"},
        {"a selection touching an unknown element", qq(cd + std::string(kUnknown)),
         ImRichFamily::Qq, 3, 7, true, "p.png", "",
         "Unknown XML objects are protected; the original content was retained"},
        {"a reversed selection", qq(cd), ImRichFamily::Qq, 3, 1, true, "p.png", "",
         "Invalid IM canvas selection"},
    };
    for (const PlaceCase& c : cases) {
        RichEditDocument document = parse_or_die(c.xml, c.family);
        const std::string before = render_rich_edit_document(document);
        const auto placed = place_im_reference(document, c.start, c.end, c.is_image, c.path);
        if (c.expected_xml.empty()) {
            ASSERT_FALSE(placed.has_value()) << c.name;
            EXPECT_EQ(placed.error(), c.error) << c.name;
            // A placement can involve both a deletion and an insertion. Comparing the full XML
            // shows that a refusal does not leave the deletion half done.
            EXPECT_EQ(render_rich_edit_document(document), before) << c.name;
            continue;
        }
        ASSERT_TRUE(placed.has_value()) << c.name << ": " << placed.error();
        EXPECT_EQ(render_rich_edit_document(document), c.expected_xml) << c.name;
    }
}

// The HTML counterpart reports an enum instead of a message. The canvas of the sample paragraph is
// "ab" plus a line break, three bytes, so an end of 9 is off the text. Range 1 to 3 includes the
// final line break, yet the result still ends with one. A drive path such as C:/x.png must be
// accepted although it begins like a URL scheme, whereas a javascript: source is refused.
TEST(PlaceHtmlImageReference, InsertsAnImageOrRefusesTheSource) {
    struct Case {
        std::string name;
        std::string source;
        std::uint64_t start;
        std::uint64_t end;
        std::string path;
        std::optional<HtmlEditError> error;
        std::string canvas;  // the canvas text after a success
    };
    const std::string obj(kObj);
    const std::vector<Case> cases = {
        {"into a paragraph", "<p>ab</p>", 1, 1, "C:/x.png", std::nullopt, "a" + obj + "b\n"},
        {"over the final line break", "<p>ab</p>", 1, 3, "x.png", std::nullopt, "a" + obj + "\n"},
        {"blank path", "<p>ab</p>", 1, 1, "  ", HtmlEditError::UnsafeReference, ""},
        {"unsafe scheme", "<p>ab</p>", 1, 1, "javascript:alert(1)", HtmlEditError::UnsafeReference,
         ""},
        {"range off the text", "<p>ab</p>", 1, 9, "x.png", HtmlEditError::InvalidTextSelection, ""},
    };
    for (const Case& c : cases) {
        HtmlEditDocument document = html_document_from_source(c.source);
        const auto caret = place_html_image_reference(document, c.start, c.end, c.path);
        if (c.error) {
            ASSERT_FALSE(caret.has_value()) << c.name;
            EXPECT_EQ(caret.error(), *c.error) << c.name;
            EXPECT_EQ(document.source, c.source) << c.name;
            continue;
        }
        ASSERT_TRUE(caret.has_value()) << c.name;
        EXPECT_EQ(flatten_html_model_to_canvas_text(document).text, c.canvas) << c.name;
        // The caret ends up behind the inserted image, which takes three bytes on the canvas,
        // whether or not a selection was replaced.
        EXPECT_EQ(*caret, c.start + 3) << c.name;
        EXPECT_NE(document.source.find("<img src=\"" + c.path + "\" alt=\"\">"), std::string::npos)
            << c.name << ": " << document.source;
    }
}

}  // namespace
}  // namespace qm

namespace qm {
namespace {

// The canvas text a successful edit must leave: the old text with the range replaced by the
// inserted text, CR LF as LF.
std::string im_expected_canvas(std::string_view canvas, std::uint64_t start, std::uint64_t end,
                               std::string_view text) {
    std::string inserted;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Only a CR directly followed by LF is dropped, so "a\r\nb" becomes "a\nb" and a lone CR
        // survives. This repeats the folding of the canvas without using the code under test.
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            continue;
        }
        inserted += text[i];
    }
    return std::string(canvas.substr(0, start)) + inserted + std::string(canvas.substr(end));
}

// Lists the byte offsets where a caret may stand: the start of each UTF-8 character and the end of
// the text. Continuation bytes have the form 10xxxxxx, which the mask detects. For "a" followed by
// an object the result is 0, 1, 4, so a selection never cuts an object or character. The end is
// tested first, so the byte there is not read, and an empty text still yields 0.
std::vector<std::uint64_t> im_boundaries(std::string_view text) {
    std::vector<std::uint64_t> out;
    for (std::uint64_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            out.push_back(i);
        }
    }
    return out;
}

// Compares random edits with the string model above. Each round makes four attempts on the same
// document, so later steps work on XML that earlier edits have already rewritten, including split
// CDATA sections and newly created text elements.
TEST(ReplaceImCanvasRange, SeededEditsChangeExactlyTheirRange) {
    const std::vector<std::string> elements = {
        R"(<EditElement type="0"><![CDATA[ab]]>&amp;cd</EditElement>)",
        R"(<EditElement type="0">x&lt;y&#x1F600;z</EditElement>)",
        "<EditElement type=\"0\">l1\r\nl2<!--note--></EditElement>",
        R"(<EditElement type="0"/>)",
        R"(<EditElement type="1" filepath="C:\a.png" />)",
        R"(<EditElement type="4" filepath="D:\f.txt" />)",
        R"(<EditElement type="9" />)",
        R"(<EditElement type="0"><![CDATA[é]]><?pi x?>ü</EditElement>)",
        "\n",
    };
    const std::vector<std::string> texts = {"",       "q",
                                            "&",      "<>",
                                            "]]>",    "\r\n",
                                            "é",      "\xF0\x9F\x98\x80",
                                            "a\r\nb", std::string("\x01", 1)};
    // The two refusals that the chosen elements and texts may cause. An invalid selection is
    // deliberately not among them, since the offsets come from valid boundaries, so that error
    // would fail the test.
    const std::vector<std::string> refusals = {
        "Unknown XML objects are protected; the original content was retained",
        "Input contains a character that XML 1.0 cannot represent",
    };
    const std::uint32_t seed = 0x5EED1234U;
    rich_test::SeededPicks picks(seed);
    int applied = 0;
    for (int round = 0; round < 300; ++round) {
        const std::string body = picks.join(elements, 1 + picks.next(5));
        RichEditDocument document = parse_or_die(qq(body), ImRichFamily::Qq);
        for (int step = 0; step < 4; ++step) {
            const std::string before = render_rich_edit_document(document);
            const std::string canvas = flatten_im_document(document).text;
            const std::vector<std::uint64_t> stops = im_boundaries(canvas);
            const auto [start, end] = picks.ordered_pair(stops);
            const std::string& text = texts[picks.next(static_cast<std::uint32_t>(texts.size()))];
            const auto caret = replace_im_canvas_range(document, start, end, text);
            // Records the XML before the step, the range and the text, so a failing step can be
            // turned into a table case without replaying the earlier rounds.
            const std::string where = "seed " + std::to_string(seed) + " round " +
                                      std::to_string(round) + " step " + std::to_string(step) +
                                      ": " + before + " [" + std::to_string(start) + ", " +
                                      std::to_string(end) + ") <- " + testing::PrintToString(text);
            if (!caret) {
                EXPECT_EQ(render_rich_edit_document(document), before) << where;
                EXPECT_NE(std::find(refusals.begin(), refusals.end(), caret.error()),
                          refusals.end())
                    << where << ": " << caret.error();
                continue;
            }
            ++applied;
            const std::string expected = im_expected_canvas(canvas, start, end, text);
            EXPECT_EQ(flatten_im_document(document).text, expected) << where;
            // The text after the selection is unchanged, so the caret must sit that many bytes
            // before the new end. Inserting CR LF at 1 in "ab" gives a canvas of three bytes with
            // one byte behind the caret, hence 3 - (2 - 1) = 2.
            EXPECT_EQ(*caret, expected.size() - (canvas.size() - end)) << where;
        }
    }
    // The script must mostly edit, not mostly meet refusals.
    EXPECT_GT(applied, 600) << "seed " << seed;
}

}  // namespace
}  // namespace qm

namespace qm {
namespace {

// The elements leave out the unknown type, so no selection touches protected content and each
// placement has to succeed. That is why a refusal is a fatal failure here, unlike in the
// replacement run.
TEST(PlaceImReference, SeededSelectionsGetOneObjectInPlace) {
    const std::vector<std::string> elements = {
        R"(<EditElement type="0"><![CDATA[ab]]>&amp;cd</EditElement>)",
        R"(<EditElement type="0">x&lt;y</EditElement>)",
        "<EditElement type=\"0\">l1\r\nl2</EditElement>",
        R"(<EditElement type="0"/>)",
        R"(<EditElement type="1" filepath="C:\a.png" />)",
        R"(<EditElement type="4" filepath="D:\f.txt" />)",
        "\n",
    };
    const std::uint32_t seed = 0xC0FFEEU;
    rich_test::SeededPicks picks(seed);
    for (int round = 0; round < 400; ++round) {
        // The count may be zero, which also exercises an envelope without any elements, where the
        // one caret position is 0.
        const std::string body = picks.join(elements, picks.next(5));
        RichEditDocument document = parse_or_die(qq(body), ImRichFamily::Qq);
        const std::string before = render_rich_edit_document(document);
        const std::string canvas = flatten_im_document(document).text;
        const std::vector<std::uint64_t> stops = im_boundaries(canvas);
        const auto [start, end] = picks.ordered_pair(stops);
        const bool is_image = picks.next(2) == 0;
        const auto placed = place_im_reference(document, start, end, is_image, "p.png");
        const std::string where = "seed " + std::to_string(seed) + " round " +
                                  std::to_string(round) + ": " + before + " [" +
                                  std::to_string(start) + ", " + std::to_string(end) + ")";
        ASSERT_TRUE(placed.has_value()) << where << ": " << placed.error();
        // The selection must give way to exactly one object character, with the canvas on both
        // sides unchanged, even where the XML had to be split.
        EXPECT_EQ(flatten_im_document(document).text,
                  canvas.substr(0, start) + std::string(kObj) + canvas.substr(end))
            << where;
        const std::string type = is_image ? "type=\"3\"" : "type=\"4\"";
        // The canvas shows images and files alike, so the type is checked in the XML. No source
        // element uses the path p.png, so a match can only be the new object.
        EXPECT_NE(render_rich_edit_document(document).find(type + " filepath=\"p.png\""),
                  std::string::npos)
            << where;
    }
}

}  // namespace
}  // namespace qm
