#include "core/clipboard/rich_edit/rich_edit_document.h"
#include "core/util/expected.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qm {
namespace {

RichEditDocument parse_ok(std::string_view text, ImRichFamily hint = ImRichFamily::Unknown) {
    Expected<RichEditDocument, RichEditError> document = parse_rich_edit_document(text, hint);
    EXPECT_TRUE(document.has_value()) << (document ? "" : fmt_rich_edit_error(document.error()));
    return document ? std::move(*document) : RichEditDocument{};
}

RichEditNode node_ok(std::string_view text, ImRichFamily family) {
    Expected<RichEditNode, RichEditError> node = build_rich_edit_node(text, 7, family);
    EXPECT_TRUE(node.has_value()) << (node ? "" : fmt_rich_edit_error(node.error()));
    return node ? std::move(*node) : RichEditNode{};
}

TEST(RichEditDocument, WritesBackExactlyWhatWasParsed) {
    const std::vector<std::string> texts = {
        "<QQRichEditFormat></QQRichEditFormat>",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<QQRichEditFormat><Info version='1001'>"
        "</Info><EditElement type='0'>hi</EditElement></QQRichEditFormat>",
        "<html><body><!--StartFragment--><QQRichEditFormat>\n  <EditElement type=\"1\" "
        "filepath=\"C:\\a.png\" shortcut=''/>\n  <!-- note -->\n</QQRichEditFormat>"
        "<!--EndFragment--></body></html>",
        "<WeChatRichEditFormat><EditElement type='0'><![CDATA[a]]>b&amp;c</EditElement>"
        "<EditElement type=\"1\" filepath='D:\\p&apos;s.jpg'></EditElement>"
        "</ WeChatRichEditFormat >tail < broken & not tokenized",
        "<QQRichEditFormat><EditElement type='0'><b>x</b>&nbsp;</EditElement>"
        "<Unknown a='1'><x/></Unknown>stray text</QQRichEditFormat>",
        "<QQRichEditFormat/>",
        "prefix <QQRichEditFormat />\n<QQRichEditFormat></QQRichEditFormat>",
        "<QQRichEditFormat>\xE4\xBD\xA0\xE5\xA5\xBD<?pi x?><!DECL></QQRichEditFormat>",
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        const RichEditDocument document = parse_ok(text);
        EXPECT_EQ(render_rich_edit_document(document), text);
        EXPECT_EQ(document.source, text);
        std::string body;
        for (const RichEditNode& node : document.nodes) {
            body += node.text;
        }
        EXPECT_EQ(document.prefix + document.open_tag + body + document.close_tag + document.tail,
                  text);
    }
}

TEST(RichEditDocument, SplitsEnvelopeIntoNumberedNodes) {
    const std::string text =
        "<!DOCTYPE x><QQRichEditFormat a='1'><Info/> <EditElement type='0'>t</EditElement>"
        "<EditElement type='3' filepath='p'/></ QQRichEditFormat >after</QQRichEditFormat>";
    const RichEditDocument document = parse_ok(text);
    EXPECT_EQ(document.prefix, "<!DOCTYPE x>");
    EXPECT_EQ(document.open_tag, "<QQRichEditFormat a='1'>");
    EXPECT_EQ(document.close_tag, "</ QQRichEditFormat >");
    EXPECT_EQ(document.tail, "after</QQRichEditFormat>");
    EXPECT_EQ(document.envelope_name, "QQRichEditFormat");
    EXPECT_FALSE(document.self_closing_slash.has_value());
    ASSERT_EQ(document.nodes.size(), 4u);
    EXPECT_EQ(document.nodes[0].text, "<Info/>");
    EXPECT_EQ(document.nodes[1].text, " ");
    EXPECT_EQ(document.nodes[2].text, "<EditElement type='0'>t</EditElement>");
    EXPECT_EQ(document.nodes[3].text, "<EditElement type='3' filepath='p'/>");
    for (std::size_t i = 0; i < document.nodes.size(); ++i) {
        EXPECT_EQ(document.nodes[i].id, i + 1);
    }
    EXPECT_EQ(document.next_node_id, 5u);
    EXPECT_EQ(document.family, ImRichFamily::Qq);
}

TEST(RichEditDocument, EmptyElementEnvelopeHasNoNodesAndNoCloseTag) {
    const RichEditDocument document = parse_ok("x<QQRichEditFormat />y");
    EXPECT_TRUE(document.nodes.empty());
    EXPECT_EQ(document.open_tag, "<QQRichEditFormat />");
    EXPECT_EQ(document.close_tag, "");
    EXPECT_EQ(document.tail, "y");
    ASSERT_TRUE(document.self_closing_slash.has_value());
    EXPECT_EQ(document.open_tag[*document.self_closing_slash], '/');
    EXPECT_EQ(*document.self_closing_slash, 18u);
    EXPECT_EQ(document.next_node_id, 1u);
}

struct ParseErrorCase {
    std::string text;
    RichEditError error;
};

TEST(RichEditDocument, RejectsTextsWithoutAUsableEnvelope) {
    const std::vector<ParseErrorCase> cases = {
        {"", RichEditError::envelope_not_found()},
        {"plain text", RichEditError::envelope_not_found()},
        {"<qqricheditformat></qqricheditformat>", RichEditError::envelope_not_found()},
        {"<a><b><RichEditFormat/>", RichEditError::envelope_not_found()},
        {"<a b=1><QQRichEditFormat/>", RichEditError::invalid_xml(5, "attribute requires quotes")},
        {"<QQRichEditFormat><EditElement type='0'>x</EditElement>",
         RichEditError::invalid_xml(55, "unclosed element")},
        {"<QQRichEditFormat></WeChatRichEditFormat>",
         RichEditError::invalid_xml(18, "mismatched closing tag")},
        {"<QQRichEditFormat><a><b></a></b></QQRichEditFormat>",
         RichEditError::invalid_xml(24, "mismatched closing tag")},
        {"<QQRichEditFormat>x<!-- y</QQRichEditFormat>",
         RichEditError::invalid_xml(19, "unterminated comment")},
    };
    for (const ParseErrorCase& c : cases) {
        SCOPED_TRACE(c.text);
        const auto document = parse_rich_edit_document(c.text, ImRichFamily::Unknown);
        ASSERT_FALSE(document.has_value());
        EXPECT_EQ(document.error(), c.error);
    }
}

TEST(RichEditDocument, SkipsOtherMarkupBeforeTheEnvelopeAndIgnoresDamageAfterIt) {
    const RichEditDocument document =
        parse_ok("<a><b>text</c><WeChatRichEditFormat></WeChatRichEditFormat><broken x=1");
    EXPECT_EQ(document.prefix, "<a><b>text</c>");
    EXPECT_EQ(document.tail, "<broken x=1");
}

struct FamilyCase {
    std::string body;
    ImRichFamily hint;
    ImRichFamily family;
};

TEST(RichEditDocument, ChoosesFamilyFromEnvelopeHintAndContent) {
    const std::string info = "<Info version='1'/>";
    const std::string image1 = "<EditElement type='1' filepath='a.png'/>";
    const std::string image3 = "<EditElement type='3' filepath='b.png'/>";
    const std::vector<FamilyCase> cases = {
        {"<QQRichEditFormat>" + info + image1 + "</QQRichEditFormat>", ImRichFamily::Unknown,
         ImRichFamily::Qq},
        {"<QQRichEditFormat>" + image1 + "</QQRichEditFormat>", ImRichFamily::Unknown,
         ImRichFamily::Wechat},
        {"<QQRichEditFormat>" + image1 + info + "</QQRichEditFormat>", ImRichFamily::Unknown,
         ImRichFamily::Qq},
        {"<QQRichEditFormat>" + image1 + image3 + "</QQRichEditFormat>", ImRichFamily::Unknown,
         ImRichFamily::Qq},
        {"<QQRichEditFormat><EditElement type=' &#49; ' filepath='a'/></QQRichEditFormat>",
         ImRichFamily::Unknown, ImRichFamily::Wechat},
        {"<QQRichEditFormat><EditElement type='01' filepath='a'/></QQRichEditFormat>",
         ImRichFamily::Unknown, ImRichFamily::Qq},
        {"<QQRichEditFormat><EditElement type='1' filepath=''/></QQRichEditFormat>",
         ImRichFamily::Unknown, ImRichFamily::Qq},
        {"<QQRichEditFormat><EditElement type='1'/></QQRichEditFormat>", ImRichFamily::Unknown,
         ImRichFamily::Qq},
        {"<QQRichEditFormat>" + image1 + "</QQRichEditFormat>", ImRichFamily::Wework,
         ImRichFamily::Wework},
        {"<QQRichEditFormat>" + image1 + "</QQRichEditFormat>", ImRichFamily::Qq, ImRichFamily::Qq},
        {"<QQRichEditFormat></QQRichEditFormat>", ImRichFamily::Unknown, ImRichFamily::Qq},
        {"<WeChatRichEditFormat>" + info + "</WeChatRichEditFormat>", ImRichFamily::Unknown,
         ImRichFamily::Wechat},
        {"<WeChatRichEditFormat/>", ImRichFamily::Wework, ImRichFamily::Wework},
        {"<WeChatRichEditFormat/>", ImRichFamily::Qq, ImRichFamily::Wechat},
    };
    for (const FamilyCase& c : cases) {
        SCOPED_TRACE(c.body + " hint " + std::to_string(static_cast<int>(c.hint)));
        EXPECT_EQ(parse_ok(c.body, c.hint).family, c.family);
    }
}

struct KindCase {
    std::string type;
    ImRichFamily family;
    RichEditNodeKind kind;
};

TEST(RichEditNode, ClassifiesEditElementsByTypeAndFamily) {
    const std::vector<KindCase> cases = {
        {"0", ImRichFamily::Qq, RichEditNodeKind::Text},
        {"1", ImRichFamily::Qq, RichEditNodeKind::Image},
        {"2", ImRichFamily::Qq, RichEditNodeKind::Emoji},
        {"3", ImRichFamily::Qq, RichEditNodeKind::Image},
        {"4", ImRichFamily::Qq, RichEditNodeKind::File},
        {"5", ImRichFamily::Qq, RichEditNodeKind::Other},
        {"6", ImRichFamily::Qq, RichEditNodeKind::Emoji},
        {"6", ImRichFamily::Unknown, RichEditNodeKind::Emoji},
        {"0", ImRichFamily::Wechat, RichEditNodeKind::Text},
        {"1", ImRichFamily::Wechat, RichEditNodeKind::Image},
        {"2", ImRichFamily::Wework, RichEditNodeKind::Emoji},
        {"3", ImRichFamily::Wechat, RichEditNodeKind::File},
        {"4", ImRichFamily::Wechat, RichEditNodeKind::Other},
        {"6", ImRichFamily::Wechat, RichEditNodeKind::Other},
        {" +4", ImRichFamily::Qq, RichEditNodeKind::File},
        {"&#x34;", ImRichFamily::Qq, RichEditNodeKind::File},
        {"\xC2\xA0"
         "004 ",
         ImRichFamily::Qq, RichEditNodeKind::File},
        {"256", ImRichFamily::Qq, RichEditNodeKind::Other},
        {"-1", ImRichFamily::Qq, RichEditNodeKind::Other},
        {"x", ImRichFamily::Qq, RichEditNodeKind::Other},
        {"+", ImRichFamily::Qq, RichEditNodeKind::Other},
        {"", ImRichFamily::Qq, RichEditNodeKind::Other},
        {"1 1", ImRichFamily::Qq, RichEditNodeKind::Other},
        {"&bad;", ImRichFamily::Qq, RichEditNodeKind::Other},
        {"99999999999999999999", ImRichFamily::Qq, RichEditNodeKind::Other},
    };
    for (const KindCase& c : cases) {
        const std::string text = "<EditElement type='" + c.type + "' filepath='f'/>";
        SCOPED_TRACE(text + " family " + std::to_string(static_cast<int>(c.family)));
        const RichEditNode node = node_ok(text, c.family);
        EXPECT_EQ(node.kind, c.kind);
        EXPECT_TRUE(node.start_tag.has_value());
        EXPECT_FALSE(node.is_decoration);
    }
    const RichEditNode no_type = node_ok("<EditElement filepath='f'/>", ImRichFamily::Qq);
    EXPECT_EQ(no_type.kind, RichEditNodeKind::Other);
    EXPECT_TRUE(no_type.start_tag.has_value());
}

TEST(RichEditNode, MarksDecorationsAndLeavesOtherTagsAlone) {
    struct Case {
        std::string text;
        bool decoration;
        bool has_start_tag;
    };
    const std::vector<Case> cases = {
        {"", false, false},
        {" \n\t\xE3\x80\x80", true, false},
        {"x", false, false},
        {"<![CDATA[ ]]>", false, false},
        {"<!-- c -->", true, false},
        {"<?pi?>", true, false},
        {"<!X>", true, false},
        {"<Info a='1'></Info>", true, false},
        {"<Info/>", true, false},
        {"<info/>", false, false},
        {"<Other type='0'>x</Other>", false, false},
        {"</Stray>", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const RichEditNode node = node_ok(c.text, ImRichFamily::Qq);
        EXPECT_EQ(node.kind, RichEditNodeKind::Other);
        EXPECT_EQ(node.is_decoration, c.decoration);
        EXPECT_EQ(node.start_tag.has_value(), c.has_start_tag);
        EXPECT_EQ(node.text, c.text);
        EXPECT_EQ(node.id, 7u);
        EXPECT_TRUE(node.display_text.empty());
    }
}

TEST(RichEditNode, ReadsTextBodyIntoDisplayTextAndRuns) {
    const std::string text = "<EditElement type='0'>a &amp; b<![CDATA[ <c> ]]></EditElement>";
    const RichEditNode node = node_ok(text, ImRichFamily::Qq);
    EXPECT_EQ(node.kind, RichEditNodeKind::Text);
    EXPECT_EQ(node.display_text, "a & b <c> ");
    EXPECT_TRUE(node.is_plain_text);
    ASSERT_TRUE(node.body_range.has_value());
    EXPECT_EQ(text.substr(node.body_range->start, node.body_range->end - node.body_range->start),
              "a &amp; b<![CDATA[ <c> ]]>");
    ASSERT_EQ(node.text_runs.size(), 2u);
    EXPECT_EQ(node.text_runs[0], (RichEditTextRun{22, 31, false}));
    EXPECT_EQ(text.substr(node.text_runs[1].start, node.text_runs[1].end - node.text_runs[1].start),
              "<![CDATA[ <c> ]]>");
    EXPECT_TRUE(node.text_runs[1].is_cdata);
}

TEST(RichEditNode, TextBodyThatCannotBeEditedAsTextIsNotPlain) {
    struct Case {
        std::string body;
        std::string display;
        bool plain;
        std::size_t runs;
    };
    const std::vector<Case> cases = {
        {"a&nbsp;b", "a&nbsp;b", false, 1},
        {"<b>x</b>y", "xy", false, 2},
        {"a<!-- c -->b<?p?>", "ab", true, 2},
        {"a<!D>b", "ab", false, 2},
        {"<br/>", "", false, 0},
        {"", "", true, 0},
    };
    for (const Case& c : cases) {
        const std::string text = "<EditElement type='0'>" + c.body + "</EditElement>";
        SCOPED_TRACE(text);
        const RichEditNode node = node_ok(text, ImRichFamily::Wechat);
        EXPECT_EQ(node.kind, RichEditNodeKind::Text);
        EXPECT_EQ(node.display_text, c.display);
        EXPECT_EQ(node.is_plain_text, c.plain);
        EXPECT_EQ(node.text_runs.size(), c.runs);
        ASSERT_TRUE(node.body_range.has_value());
        EXPECT_EQ(node.body_range->start, 22u);
        EXPECT_EQ(node.body_range->end, 22u + c.body.size());
    }
    const RichEditNode empty = node_ok("<EditElement type='0'/>", ImRichFamily::Qq);
    EXPECT_TRUE(empty.is_plain_text);
    EXPECT_FALSE(empty.body_range.has_value());
    EXPECT_TRUE(empty.display_text.empty());
}

TEST(RichEditNode, ReadsPathsAndEmojiTexts) {
    const RichEditNode image =
        node_ok("<EditElement type='3' filepath='C:\\a&amp;b &#x4E2D;.png'></EditElement>",
                ImRichFamily::Qq);
    EXPECT_EQ(image.kind, RichEditNodeKind::Image);
    EXPECT_EQ(image.file_path, "C:\\a&b \xE4\xB8\xAD.png");
    EXPECT_FALSE(image.body_range.has_value());

    const RichEditNode no_path = node_ok("<EditElement type='4'/>", ImRichFamily::Qq);
    EXPECT_EQ(no_path.kind, RichEditNodeKind::File);
    EXPECT_EQ(no_path.file_path, "");

    const RichEditNode bad_path =
        node_ok("<EditElement type='1' filepath='a&b.png'/>", ImRichFamily::Wechat);
    EXPECT_EQ(bad_path.kind, RichEditNodeKind::Other);
    EXPECT_EQ(bad_path.file_path, "");

    const RichEditNode case_sensitive =
        node_ok("<EditElement type='1' FilePath='x.png'/>", ImRichFamily::Wechat);
    EXPECT_EQ(case_sensitive.kind, RichEditNodeKind::Image);
    EXPECT_EQ(case_sensitive.file_path, "");

    struct EmojiCase {
        std::string text;
        ImRichFamily family;
        std::string display;
    };
    const std::vector<EmojiCase> emoji = {
        {"<EditElement type='2' fileid='smile'/>", ImRichFamily::Qq, "[emoji]"},
        {"<EditElement type='6' fileid='sm&amp;ile'/>", ImRichFamily::Qq, "sm&ile"},
        {"<EditElement type='6' fileid=''/>", ImRichFamily::Qq, "[emoji]"},
        {"<EditElement type='6' fileid='&x;'/>", ImRichFamily::Unknown, "[emoji]"},
        {"<EditElement type='6'/>", ImRichFamily::Qq, "[emoji]"},
        {"<EditElement type='2' fileid='smile'/>", ImRichFamily::Wechat, "[emoji]"},
    };
    for (const EmojiCase& c : emoji) {
        SCOPED_TRACE(c.text);
        const RichEditNode node = node_ok(c.text, c.family);
        EXPECT_EQ(node.kind, RichEditNodeKind::Emoji);
        EXPECT_EQ(node.display_text, c.display);
    }
}

TEST(RichEditNode, ReportsErrorsRelativeToTheNodeText) {
    struct Case {
        std::string text;
        RichEditError error;
    };
    const std::vector<Case> cases = {
        {"<EditElement type='0'>abc", RichEditError::invalid_xml(25, "unclosed element")},
        {"<EditElement type='0'>a</b>", RichEditError::invalid_xml(23, "mismatched closing tag")},
        {"<EditElement type='0'x='1'>",
         RichEditError::invalid_xml(21, "attribute requires whitespace")},
        {"<", RichEditError::invalid_xml(0, "invalid opening tag")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto node = build_rich_edit_node(c.text, 1, ImRichFamily::Qq);
        ASSERT_FALSE(node.has_value());
        EXPECT_EQ(node.error(), c.error);
    }
    // Only text elements have their bodies scanned.
    EXPECT_TRUE(build_rich_edit_node("<EditElement type='1'>abc", 1, ImRichFamily::Qq));
}

TEST(RichEditElementBody, ChildrenCoverTheBodyWithoutGaps) {
    const std::string text = "<r>a<x><y/>b</x><!--c--><z/><![CDATA[d]]></r>tail";
    std::size_t position = 0;
    const RichEditToken start = next_rich_edit_token(text, position);
    const auto body = scan_rich_edit_element_body(text, *start.tag);
    ASSERT_TRUE(body.has_value());
    std::vector<std::string> children;
    for (const RichEditRange& span : body->child_spans) {
        children.push_back(text.substr(span.start, span.end - span.start));
    }
    EXPECT_EQ(children,
              (std::vector<std::string>{"a", "<x><y/>b</x>", "<!--c-->", "<z/>", "<![CDATA[d]]>"}));
    EXPECT_EQ(text.substr(body->close_start, body->close_end - body->close_start), "</r>");
    EXPECT_EQ(body->after_close, text.size() - 4);

    const std::string empty = "<r/>x";
    position = 0;
    const RichEditToken empty_start = next_rich_edit_token(empty, position);
    const auto empty_body = scan_rich_edit_element_body(empty, *empty_start.tag);
    ASSERT_TRUE(empty_body.has_value());
    EXPECT_TRUE(empty_body->child_spans.empty());
    EXPECT_EQ(empty_body->close_start, 4u);
    EXPECT_EQ(empty_body->close_end, 4u);
    EXPECT_EQ(empty_body->after_close, 4u);
}

TEST(RichEditError, FormatsEveryKind) {
    const std::vector<std::pair<RichEditError, std::string>> cases = {
        {RichEditError::envelope_not_found(), "QQ/WeChat rich-edit envelope was not found"},
        {RichEditError::invalid_xml(12, "unclosed element"),
         "Invalid rich-edit XML at byte 12: unclosed element"},
        {RichEditError::node_not_found(3), "Rich-edit node 3 no longer exists"},
        {RichEditError::node_read_only(4), "Rich-edit node 4 cannot be changed by this control"},
        {RichEditError::nested_xml(5),
         "Rich-edit text node 5 contains unsupported nested XML; edit its source instead"},
        {RichEditError::invalid_xml_character(),
         "Input contains a character that XML 1.0 cannot represent"},
        {RichEditError::empty_path(), "Image/file path cannot be empty"},
    };
    for (const auto& [error, text] : cases) {
        EXPECT_EQ(fmt_rich_edit_error(error), text);
    }
}

}  // namespace
}  // namespace qm
