#include "core/clipboard/rich_edit/rich_edit_edits.h"

#include <gtest/gtest.h>

#include <string>

namespace qm {
namespace {

RichEditDocument parse(std::string_view text) {
    auto document = parse_rich_edit_document(text, ImRichFamily::Qq);
    EXPECT_TRUE(document.has_value()) << text;
    return document.value_or(RichEditDocument{});
}

// The id of the first node whose kind is `kind`.
std::uint64_t first_node(const RichEditDocument& document, RichEditNodeKind kind) {
    for (const RichEditNode& node : document.nodes) {
        if (node.kind == kind) {
            return node.id;
        }
    }
    ADD_FAILURE() << "no such node";
    return 0;
}

TEST(RichEditElementPath, ReplacesOnlyTheAttributeValueInItsOwnQuotes) {
    const std::string before =
        "<QQRichEditFormat><EditElement type='0'>hi</EditElement>"
        "<EditElement  filepath = 'C:\\old.png' type='3'/>"
        "<EditElement type=\"4\" filepath=\"f.zip\"></EditElement>"
        "</QQRichEditFormat>";
    RichEditDocument document = parse(before);
    const std::uint64_t image = first_node(document, RichEditNodeKind::Image);
    ASSERT_TRUE(set_rich_edit_element_path(document, image, "/img/it's \"new\".png").has_value());
    EXPECT_EQ(render_rich_edit_document(document),
              "<QQRichEditFormat><EditElement type='0'>hi</EditElement>"
              "<EditElement  filepath = '/img/it&apos;s \"new\".png' type='3'/>"
              "<EditElement type=\"4\" filepath=\"f.zip\"></EditElement></QQRichEditFormat>");
    EXPECT_EQ(document.nodes[1].file_path, "/img/it's \"new\".png");
    EXPECT_EQ(document.nodes[1].id, image);

    const std::uint64_t file = first_node(document, RichEditNodeKind::File);
    ASSERT_TRUE(set_rich_edit_element_path(document, file, "a\"b & c").has_value());
    EXPECT_EQ(document.nodes[2].text,
              "<EditElement type=\"4\" filepath=\"a&quot;b &amp; c\"></EditElement>");
    EXPECT_EQ(document.nodes[2].file_path, "a\"b & c");
}

TEST(RichEditElementPath, AddsTheAttributeWhenTheElementHasNone) {
    struct Case {
        const char* node;
        const char* after;
    };
    const Case cases[] = {
        {"<EditElement type='3'/>", "<EditElement type='3' filepath=\"/p.png\"/>"},
        {"<EditElement type='3' />", "<EditElement type='3'  filepath=\"/p.png\"/>"},
        {"<EditElement type='3'></EditElement>",
         "<EditElement type='3' filepath=\"/p.png\"></EditElement>"},
    };
    for (const Case& c : cases) {
        RichEditDocument document =
            parse(std::string("<QQRichEditFormat>") + c.node + "</QQRichEditFormat>");
        ASSERT_TRUE(set_rich_edit_element_path(document, 1, "/p.png").has_value()) << c.node;
        EXPECT_EQ(document.nodes[0].text, c.after);
        EXPECT_EQ(document.nodes[0].file_path, "/p.png");
    }
}

TEST(RichEditElementPath, RefusesWithoutTouchingTheDocument) {
    const std::string text =
        "<QQRichEditFormat><Info/><EditElement type='0'>hi</EditElement>"
        "<EditElement type='3' filepath='a.png'/></QQRichEditFormat>";
    struct Case {
        std::uint64_t node;
        std::string path;
        RichEditError error;
    };
    const Case cases[] = {
        {3, "b\x01.png", RichEditError::invalid_xml_character()},
        {3, " \t ", RichEditError::empty_path()},
        {9, "b.png", RichEditError::node_not_found(9)},
        {2, "b.png", RichEditError::node_read_only(2)},
        {1, "b.png", RichEditError::node_read_only(1)},
    };
    for (const Case& c : cases) {
        RichEditDocument document = parse(text);
        const auto result = set_rich_edit_element_path(document, c.node, c.path);
        ASSERT_FALSE(result.has_value()) << c.path;
        EXPECT_EQ(result.error(), c.error) << c.path;
        EXPECT_EQ(render_rich_edit_document(document), text);
    }
}

TEST(RichEditElementPath, WritesThePathUntrimmed) {
    RichEditDocument document =
        parse("<QQRichEditFormat><EditElement type='3' filepath='a.png'/></QQRichEditFormat>");
    ASSERT_TRUE(set_rich_edit_element_path(document, 1, " /p q.png\t").has_value());
    EXPECT_EQ(document.nodes[0].text, "<EditElement type='3' filepath=' /p q.png&#9;'/>");
    EXPECT_EQ(document.nodes[0].file_path, " /p q.png\t");
}

TEST(RichEditElementPath, SamePathChangesNothing) {
    const std::string text =
        "<QQRichEditFormat><EditElement type='3' filepath='a&amp;b.png' /></QQRichEditFormat>";
    RichEditDocument document = parse(text);
    ASSERT_TRUE(set_rich_edit_element_path(document, 1, "a&b.png").has_value());
    EXPECT_EQ(render_rich_edit_document(document), text);
}

}  // namespace
}  // namespace qm
