/*
 * Applies edits to parsed rich-edit XML and compares the rendered result, byte for byte, with what
 * the edit should leave: new paths, rewritten texts, deleted, moved and inserted nodes. Each test
 * parses a literal envelope, calls an edit function and then checks the rendering, the node fields
 * or the returned error. Edits address a node by its id, numbered from 1 in document order at
 * parse time, while document.nodes is indexed from 0 in current order, so the two drift apart once
 * nodes are moved, deleted or inserted. A refused edit must return its error and leave the
 * rendering unchanged. Text edits, moves and insertions are also parsed again, which ties the
 * fields held in memory to the XML that would be saved.
 */
#include "core/clipboard/rich_edit/rich_edit_edits.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace qm {
namespace {

// Parses with the Qq family, under which the tests below see type 3 as an image and type 4 as a
// file. A failed parse is reported with EXPECT, because the ASSERT macros need a function
// returning void; the caller then goes on with an empty document.
RichEditDocument parse(std::string_view text) {
    auto document = parse_rich_edit_document(text, ImRichFamily::Qq);
    EXPECT_TRUE(document.has_value()) << text;
    return document.value_or(RichEditDocument{});
}

// The id of the first node whose kind is `kind`.
std::uint64_t first_node(const RichEditDocument& document, RichEditNodeKind kind) {
    // Nodes are scanned in document order, so with several nodes of one kind the earliest wins.
    // The 0 returned after a failure matches no parsed node, as ids start at 1.
    for (const RichEditNode& node : document.nodes) {
        if (node.kind == kind) {
            return node.id;
        }
    }
    ADD_FAILURE() << "no such node";
    return 0;
}

// Escaping depends on the quote that already surrounds the value. The image's path stands in
// single quotes, so the apostrophe becomes &apos; and the double quotes stay; the file's path
// stands in double quotes, so there the double quote becomes &quot;. The odd spacing around the
// equals sign and the neighbouring elements must survive as written.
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
    // The field holds the path as given, without the escapes that the node's XML text carries.
    EXPECT_EQ(document.nodes[1].file_path, "/img/it's \"new\".png");
    EXPECT_EQ(document.nodes[1].id, image);

    const std::uint64_t file = first_node(document, RichEditNodeKind::File);
    ASSERT_TRUE(set_rich_edit_element_path(document, file, "a\"b & c").has_value());
    EXPECT_EQ(document.nodes[2].text,
              "<EditElement type=\"4\" filepath=\"a&quot;b &amp; c\"></EditElement>");
    EXPECT_EQ(document.nodes[2].file_path, "a\"b & c");
}

// The new attribute goes directly before the end of the start tag, with its own leading space and
// in double quotes whatever quotes the element uses elsewhere. That is why the second case ends up
// with two spaces: the one that stood before the slash plus the added one.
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
        // The element is the sole node in the envelope, so its id is 1 and its index 0.
        ASSERT_TRUE(set_rich_edit_element_path(document, 1, "/p.png").has_value()) << c.node;
        EXPECT_EQ(document.nodes[0].text, c.after);
        EXPECT_EQ(document.nodes[0].file_path, "/p.png");
    }
}

// The nodes are 1 Info, 2 a text and 3 an image. Only node 3 can take a path, so the two bad paths
// are tried on it, and a good path is tried on nodes 1 and 2 and on the absent id 9.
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
        // A fresh parse for each case keeps a change made by one refused edit from showing up in,
        // or being hidden by, the next.
        RichEditDocument document = parse(text);
        const auto result = set_rich_edit_element_path(document, c.node, c.path);
        ASSERT_FALSE(result.has_value()) << c.path;
        EXPECT_EQ(result.error(), c.error) << c.path;
        EXPECT_EQ(render_rich_edit_document(document), text);
    }
}

// A path of nothing but whitespace is refused, but whitespace around a real path is part of it.
// The tab is written as &#9; because an XML reader turns a literal tab inside an attribute value
// into a space, which would alter the path on the next load.
TEST(RichEditElementPath, WritesThePathUntrimmed) {
    RichEditDocument document =
        parse("<QQRichEditFormat><EditElement type='3' filepath='a.png'/></QQRichEditFormat>");
    ASSERT_TRUE(set_rich_edit_element_path(document, 1, " /p q.png\t").has_value());
    EXPECT_EQ(document.nodes[0].text, "<EditElement type='3' filepath=' /p q.png&#9;'/>");
    EXPECT_EQ(document.nodes[0].file_path, " /p q.png\t");
}

// The path given is compared in its unescaped form: the attribute a&amp;b.png already means
// a&b.png, so nothing is to be rewritten, including the space before the slash.
TEST(RichEditElementPath, SamePathChangesNothing) {
    const std::string text =
        "<QQRichEditFormat><EditElement type='3' filepath='a&amp;b.png' /></QQRichEditFormat>";
    RichEditDocument document = parse(text);
    ASSERT_TRUE(set_rich_edit_element_path(document, 1, "a&b.png").has_value());
    EXPECT_EQ(render_rich_edit_document(document), text);
}

// The body is inserted as it stands, without escaping, so callers pass finished XML.
std::string qq(std::string_view body) {
    return "<QQRichEditFormat>" + std::string(body) + "</QQRichEditFormat>";
}

// Listing ids in current node order shows in one comparison which nodes remain and where they
// stand.
std::vector<std::uint64_t> ids_of(const RichEditDocument& document) {
    std::vector<std::uint64_t> ids;
    for (const RichEditNode& node : document.nodes) {
        ids.push_back(node.id);
    }
    return ids;
}

// The node list after an edit must be what a fresh parse of the rendered text finds (but for
// the ids), so that an edited document saved and read back shows what the editor showed.
void expect_reparses_alike(const RichEditDocument& document) {
    // The document's own family is used for the second parse, since the same type number can mean
    // another kind in another family. Ids are left out because a parse numbers nodes afresh: an
    // edited order of 5, 1, 3 would come back as 1, 2, 3.
    const std::string rendered = render_rich_edit_document(document);
    const auto reparsed = parse_rich_edit_document(rendered, document.family);
    ASSERT_TRUE(reparsed.has_value()) << rendered;
    // The sizes must match before the loop indexes both lists. A failed ASSERT here leaves this
    // helper only; the calling test carries on.
    ASSERT_EQ(reparsed->nodes.size(), document.nodes.size()) << rendered;
    for (std::size_t i = 0; i < document.nodes.size(); ++i) {
        const RichEditNode& a = document.nodes[i];
        const RichEditNode& b = reparsed->nodes[i];
        EXPECT_EQ(a.text, b.text);
        EXPECT_EQ(a.kind, b.kind) << a.text;
        EXPECT_EQ(a.display_text, b.display_text) << a.text;
        EXPECT_EQ(a.file_path, b.file_path) << a.text;
        EXPECT_EQ(a.is_plain_text, b.is_plain_text) << a.text;
        EXPECT_EQ(a.text_runs, b.text_runs) << a.text;
    }
}

// A CDATA section cannot contain its own terminator, so the text n]]>ew is split inside it: the
// first section holds n]] and the second >ew, which read together give the text back. In the case
// with three runs, a, b and c, the new text takes the place of a, while b and c vanish and the
// comment and processing instruction between them remain.
TEST(RichEditText, RewritesTheBodyInTheFormItWasWritten) {
    struct Case {
        const char* node;
        const char* text;
        const char* after;
    };
    const Case cases[] = {
        // An empty element opens; a space before its slash stays.
        {"<EditElement type='0'/>", "a<b", "<EditElement type='0'>a&lt;b</EditElement>"},
        {"<EditElement type='0' />", "a<b", "<EditElement type='0' >a&lt;b</EditElement>"},
        // An open/close pair without runs gets the text at the start of its body.
        {"<EditElement type='0'></EditElement>", "x>y",
         "<EditElement type='0'>x&gt;y</EditElement>"},
        {"<EditElement type='0'><!--c--></EditElement>", "&",
         "<EditElement type='0'>&amp;<!--c--></EditElement>"},
        // The first run keeps its form; later runs go, comments between them stay.
        {"<EditElement type='0'>x &amp; y</EditElement>", "p & q",
         "<EditElement type='0'>p &amp; q</EditElement>"},
        {"<EditElement type='0'><![CDATA[a]]>b</EditElement>", "n]]>ew",
         "<EditElement type='0'><![CDATA[n]]]]><![CDATA[>ew]]></EditElement>"},
        {"<EditElement type='0'>a<!--c--><![CDATA[b]]><?p?>c</EditElement>", "<z>",
         "<EditElement type='0'>&lt;z&gt;<!--c--><?p?></EditElement>"},
        // Clearing a text keeps its (now empty) first run's form.
        {"<EditElement type='0'><![CDATA[a]]></EditElement>", "",
         "<EditElement type='0'><![CDATA[]]></EditElement>"},
        {"<EditElement type='0'>a</EditElement>", "", "<EditElement type='0'></EditElement>"},
        // Non-ASCII text and the other characters XML 1.0 allows pass unchanged.
        {"<EditElement type='0'>a</EditElement>", "\xE4\xBD\xA0\xE5\xA5\xBD\t\n\r\"'",
         "<EditElement type='0'>\xE4\xBD\xA0\xE5\xA5\xBD\t\n\r\"'</EditElement>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.node);
        // The edited node stands between two others, so it has id 2 and index 1, and damage to
        // either neighbour would show in the rendering.
        const std::string before = qq(std::string("<Info/>") + c.node + "<EditElement type='2'/>");
        RichEditDocument document = parse(before);
        ASSERT_TRUE(set_rich_edit_text(document, 2, c.text).has_value());
        EXPECT_EQ(render_rich_edit_document(document),
                  qq(std::string("<Info/>") + c.after + "<EditElement type='2'/>"));
        // Whatever escaping or CDATA splitting the XML needed, the displayed text must equal the
        // argument exactly.
        EXPECT_EQ(document.nodes[1].display_text, c.text);
        EXPECT_EQ(document.nodes[1].id, 2u);
        EXPECT_TRUE(document.nodes[1].is_plain_text);
        expect_reparses_alike(document);
    }
}

// An unchanged text has to be noticed before any rewriting. The first node reads as "a" from CDATA
// plus " &b" from the escaped run; rewriting it would merge both runs into the first and change
// the bytes though not the text.
TEST(RichEditText, SameTextLeavesTheDocumentByteIdentical) {
    const std::string text =
        qq("<EditElement type='0'><![CDATA[a]]> &amp;b<!--x--></EditElement>"
           "<EditElement type='0'/>");
    RichEditDocument document = parse(text);
    ASSERT_TRUE(set_rich_edit_text(document, 1, "a &b").has_value());
    // An empty element already reads as the empty text, so it must not be opened into a start and
    // end tag.
    ASSERT_TRUE(set_rich_edit_text(document, 2, "").has_value());
    EXPECT_EQ(render_rich_edit_document(document), text);
}

// The nodes are 1 Info, 2 a plain text, 3 an image, 4 a text with a child element, 5 a text with
// an entity XML does not predefine, and 6 an element of type 2. Nodes 4 and 5 are texts but not
// plain ones, so they give nested_xml, while 1, 3 and 6 are not texts and give node_read_only.
TEST(RichEditText, RefusesWithoutTouchingTheDocument) {
    const std::string text =
        qq("<Info/><EditElement type='0'>a</EditElement><EditElement type='3' filepath='p'/>"
           "<EditElement type='0'>a<b>x</b></EditElement>"
           "<EditElement type='0'>&nbsp;</EditElement><EditElement type='2'/>");
    struct Case {
        std::uint64_t node;
        std::string text;
        RichEditError error;
    };
    // U+FFFE is well-formed UTF-8 yet outside the characters XML 1.0 allows, whereas the byte FF
    // can occur in no UTF-8 text. Both end in the same error as a control character.
    const Case cases[] = {
        {2, "a\x01", RichEditError::invalid_xml_character()},
        {2, "\xEF\xBF\xBE", RichEditError::invalid_xml_character()},  // U+FFFE
        {2, "\xFF", RichEditError::invalid_xml_character()},          // not UTF-8
        // The character test comes before the node lookup.
        {99, "\x01", RichEditError::invalid_xml_character()},
        {99, "b", RichEditError::node_not_found(99)},
        {1, "b", RichEditError::node_read_only(1)},
        {3, "b", RichEditError::node_read_only(3)},
        {6, "b", RichEditError::node_read_only(6)},
        {4, "b", RichEditError::nested_xml(4)},
        {5, "b", RichEditError::nested_xml(5)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.node);
        RichEditDocument document = parse(text);
        const auto result = set_rich_edit_text(document, c.node, c.text);
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error(), c.error);
        EXPECT_EQ(render_rich_edit_document(document), text);
    }
}

// The nodes are 1 Info, 2 a text, 3 a comment, 4 an image and 5 an element of type 9. A comment
// between elements is a node with an id of its own, unlike one inside a text body, but like nodes
// 1 and 5 it can be neither deleted nor moved.
TEST(RichEditNodes, DeleteAndMoveOnlyContentNodes) {
    const std::string text =
        qq("<Info/><EditElement type='0'>a</EditElement><!--c-->"
           "<EditElement type='3' filepath='p'/><EditElement type='9'/>");
    struct Case {
        std::uint64_t node;
        RichEditError error;
    };
    const Case cases[] = {
        {1, RichEditError::node_read_only(1)},
        {3, RichEditError::node_read_only(3)},
        {5, RichEditError::node_read_only(5)},
        {6, RichEditError::node_not_found(6)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.node);
        RichEditDocument document = parse(text);
        const auto deleted = delete_rich_edit_node(document, c.node);
        ASSERT_FALSE(deleted.has_value());
        EXPECT_EQ(deleted.error(), c.error);
        // Without an anchor the move would go to the end. Deleting and moving must refuse the same
        // nodes with the same errors.
        const auto moved = move_rich_edit_node(document, c.node, std::nullopt);
        ASSERT_FALSE(moved.has_value());
        EXPECT_EQ(moved.error(), c.error);
        EXPECT_EQ(render_rich_edit_document(document), text);
    }

    RichEditDocument document = parse(text);
    ASSERT_TRUE(delete_rich_edit_node(document, 4).has_value());
    EXPECT_EQ(render_rich_edit_document(document),
              qq("<Info/><EditElement type='0'>a</EditElement><!--c--><EditElement type='9'/>"));
    // The remaining nodes keep their ids, leaving a gap at 4, so ids a caller still holds stay
    // valid after a deletion.
    EXPECT_EQ(ids_of(document), (std::vector<std::uint64_t>{1, 2, 3, 5}));
    // A deleted node is gone for every later edit.
    const auto again = delete_rich_edit_node(document, 4);
    ASSERT_FALSE(again.has_value());
    EXPECT_EQ(again.error(), RichEditError::node_not_found(4));
}

// The anchor is an id, not a position, so the result does not shift when the moved node came from
// in front of it. Moving 2 before 4 takes it out, leaving 1, 3, 4, 5, and puts it back ahead of 4:
// 1, 3, 2, 4, 5.
TEST(RichEditNodes, MovePutsTheNodeDirectlyBeforeItsAnchor) {
    // Nodes 1..5: Info, a, b, image, c.
    const std::string text =
        qq("<Info/><EditElement type='0'>a</EditElement><EditElement type='0'>b</EditElement>"
           "<EditElement type='3' filepath='p'/><EditElement type='0'>c</EditElement>");
    struct Case {
        std::uint64_t node;
        // An empty anchor means the end of the document.
        std::optional<std::uint64_t> anchor;
        std::vector<std::uint64_t> order;
    };
    const Case cases[] = {
        {2, std::nullopt, {1, 3, 4, 5, 2}},
        {5, std::nullopt, {1, 2, 3, 4, 5}},
        {5, 1, {5, 1, 2, 3, 4}},  // any node may be the anchor
        {2, 4, {1, 3, 2, 4, 5}},  // forward
        {2, 3, {1, 2, 3, 4, 5}},  // before its own successor: stays
        {4, 2, {1, 4, 2, 3, 5}},  // backward
        {3, 3, {1, 2, 3, 4, 5}},  // before itself: nothing changes
    };
    for (const Case& c : cases) {
        // The 0 is just a label in the trace for "no anchor"; the call below receives the optional
        // itself.
        SCOPED_TRACE(testing::Message() << c.node << " before " << c.anchor.value_or(0));
        RichEditDocument document = parse(text);
        // Moves that leave the order as it was still count as successes.
        ASSERT_TRUE(move_rich_edit_node(document, c.node, c.anchor).has_value());
        EXPECT_EQ(ids_of(document), c.order);
        expect_reparses_alike(document);
    }

    RichEditDocument document = parse(text);
    // Node 2 exists and may be moved, so the error names the anchor. It must be found missing
    // before the node is taken out, or the node would be lost.
    const auto missing = move_rich_edit_node(document, 2, 42);
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error(), RichEditError::node_not_found(42));
    EXPECT_EQ(render_rich_edit_document(document), text);
}

// New texts are written as CDATA and new objects with double-quoted attributes, whatever style the
// neighbours use. The ids follow the order of the calls and not the position: from 1, 2 the list
// grows to 1, 3, 2, then 1, 3, 2, 4, then 5, 1, 3, 2, 4, and last 5, 1, 3, 2, 4, 6.
TEST(RichEditInsert, WritesNewNodesInTheirFixedForm) {
    RichEditDocument document = parse(qq("<Info/><EditElement type='0'>a</EditElement>"));
    const auto text_id = insert_rich_edit_text(document, 2, "x]]>y & <z>");
    ASSERT_TRUE(text_id.has_value());
    EXPECT_EQ(*text_id, 3u);
    // Even an empty text gets a CDATA section, so the node does not become an empty element.
    const auto empty_id = insert_rich_edit_text(document, std::nullopt, "");
    ASSERT_TRUE(empty_id.has_value());
    EXPECT_EQ(*empty_id, 4u);
    const auto image_id = insert_rich_edit_object(document, 1, "/a/it's \"b\".png", 3);
    ASSERT_TRUE(image_id.has_value());
    EXPECT_EQ(*image_id, 5u);
    // The newline in the path has to be written as &#10;, since a literal one in an attribute
    // would be read back as a space.
    const auto file_id = insert_rich_edit_object(document, std::nullopt, " /f\n.zip", 4);
    ASSERT_TRUE(file_id.has_value());
    EXPECT_EQ(*file_id, 6u);

    EXPECT_EQ(render_rich_edit_document(document),
              qq("<EditElement type=\"3\" filepath=\"/a/it's &quot;b&quot;.png\" />"
                 "<Info/>"
                 "<EditElement type=\"0\"><![CDATA[x]]]]><![CDATA[>y & <z>]]></EditElement>"
                 "<EditElement type='0'>a</EditElement>"
                 "<EditElement type=\"0\"><![CDATA[]]></EditElement>"
                 "<EditElement type=\"4\" filepath=\" /f&#10;.zip\" />"));
    EXPECT_EQ(ids_of(document), (std::vector<std::uint64_t>{5, 1, 3, 2, 4, 6}));
    EXPECT_EQ(document.nodes[0].kind, RichEditNodeKind::Image);
    EXPECT_EQ(document.nodes[0].file_path, "/a/it's \"b\".png");
    EXPECT_EQ(document.nodes[2].display_text, "x]]>y & <z>");
    EXPECT_EQ(document.nodes[5].kind, RichEditNodeKind::File);
    EXPECT_EQ(document.nodes[5].file_path, " /f\n.zip");
    // Four insertions took ids 3 to 6, so the counter stands one past the last.
    EXPECT_EQ(document.next_node_id, 7u);
    expect_reparses_alike(document);
}

// Ids come from a counter and not from the largest id present. After node 4 is deleted the largest
// id left is 3, yet the next insertion gets 5, so an old id can never come to mean a new node.
TEST(RichEditInsert, NewIdsAreNeverReused) {
    RichEditDocument document =
        parse(qq("<EditElement type='0'>a</EditElement><EditElement type='0'>b</EditElement>"
                 "<EditElement type='0'>c</EditElement>"));
    ASSERT_TRUE(delete_rich_edit_node(document, 2).has_value());
    const auto id = insert_rich_edit_text(document, std::nullopt, "d");
    ASSERT_TRUE(id.has_value());
    EXPECT_EQ(*id, 4u);
    ASSERT_TRUE(delete_rich_edit_node(document, 4).has_value());
    // If the insertion fails, value_or yields 0, which fails the comparison instead of reading an
    // absent value.
    EXPECT_EQ(insert_rich_edit_text(document, std::nullopt, "e").value_or(0), 5u);
}

// The type numbers are read differently here: 1 gives an image and 3 a file, while in the Qq
// documents above 3 is the image and 4 the file. The parse helper would pass the Qq family, so the
// parser is called directly with Unknown.
TEST(RichEditInsert, TheFamilyDecidesWhatANewElementIs) {
    RichEditDocument document =
        parse_rich_edit_document("<WeChatRichEditFormat></WeChatRichEditFormat>",
                                 ImRichFamily::Unknown)
            .value();
    ASSERT_EQ(insert_rich_edit_object(document, std::nullopt, "/a.png", 1).value_or(0), 1u);
    ASSERT_EQ(insert_rich_edit_object(document, std::nullopt, "/a.doc", 3).value_or(0), 2u);
    EXPECT_EQ(document.nodes[0].kind, RichEditNodeKind::Image);
    EXPECT_EQ(document.nodes[1].kind, RichEditNodeKind::File);
}

// A root written as an empty element has no body to insert into. The first insertion drops its
// slash and adds a closing tag with the root's own name, keeping the whitespace before the slash,
// the XML declaration in front and any text after the root.
TEST(RichEditInsert, OpensAnEmptyElementEnvelope) {
    struct Case {
        const char* text;
        const char* after;
    };
    const Case cases[] = {
        {"<QQRichEditFormat/>",
         "<QQRichEditFormat><EditElement type=\"0\"><![CDATA[x]]></EditElement>"
         "</QQRichEditFormat>"},
        {"<?xml version='1.0'?><QQRichEditFormat a='1' />tail",
         "<?xml version='1.0'?><QQRichEditFormat a='1' >"
         "<EditElement type=\"0\"><![CDATA[x]]></EditElement></QQRichEditFormat>tail"},
        {"<WeChatRichEditFormat\n/>",
         "<WeChatRichEditFormat\n><EditElement type=\"0\"><![CDATA[x]]></EditElement>"
         "</WeChatRichEditFormat>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        RichEditDocument document = parse(c.text);
        ASSERT_TRUE(insert_rich_edit_text(document, std::nullopt, "x").has_value());
        EXPECT_EQ(render_rich_edit_document(document), c.after);
        // The field is set while the root is still an empty element. If it stayed set after the
        // opening, a later insertion would have a reason to open the envelope again.
        EXPECT_FALSE(document.self_closing_slash.has_value());
        // The second insertion leaves the envelope alone.
        ASSERT_TRUE(insert_rich_edit_text(document, 1, "y").has_value());
        // The first text received id 1 because the envelope started without nodes, so it could
        // serve as the anchor for the second.
        EXPECT_EQ(document.nodes.size(), 2u);
        expect_reparses_alike(document);
    }
}

// An empty-element root is used on purpose: an insertion would have to open it, so a refusal that
// came too late would leave a visible trace.
TEST(RichEditInsert, RefusesWithoutTouchingTheDocument) {
    const std::string text = "<QQRichEditFormat/>";
    using Insert = std::function<Expected<std::uint64_t, RichEditError>(RichEditDocument&)>;
    // Wrapping each call in a function lets insertions with different parameters share one loop
    // and one set of checks.
    struct Case {
        const char* name;
        Insert insert;
        RichEditError error;
    };
    // Several cases are wrong in two ways to fix the order of the tests. The objects with a
    // control character or a blank path also name the missing anchor 7, and the error about the
    // path must win.
    const Case cases[] = {
        {"text with a control character",
         [](RichEditDocument& d) { return insert_rich_edit_text(d, std::nullopt, "a\x02"); },
         RichEditError::invalid_xml_character()},
        {"text before a missing anchor",
         [](RichEditDocument& d) { return insert_rich_edit_text(d, 7, "a"); },
         RichEditError::node_not_found(7)},
        {"object with a control character",
         [](RichEditDocument& d) { return insert_rich_edit_object(d, 7, "\x1F", 3); },
         RichEditError::invalid_xml_character()},
        {"object with a blank path",
         [](RichEditDocument& d) { return insert_rich_edit_object(d, 7, " \t", 3); },
         RichEditError::empty_path()},
        {"object before a missing anchor",
         [](RichEditDocument& d) { return insert_rich_edit_object(d, 7, "p", 3); },
         RichEditError::node_not_found(7)},
        {"XML that is not one node",
         [](RichEditDocument& d) {
             // The first number in the error is a byte offset into the XML passed in. Here it is
             // 23, the full length of the input, because the element is still open when the text
             // ends.
             return insert_rich_edit_node_xml(d, std::nullopt, "<EditElement type='0'>a");
         },
         RichEditError::invalid_xml(23, "unclosed element")},
        {"XML with a bad attribute",
         [](RichEditDocument& d) {
             // Offset 18 is the digit after the equals sign, where a quote had to stand.
             return insert_rich_edit_node_xml(d, std::nullopt, "<EditElement type=0/>");
         },
         RichEditError::invalid_xml(18, "attribute requires quotes")},
        {"two nodes",
         [](RichEditDocument& d) { return insert_rich_edit_node_xml(d, std::nullopt, "<a/><b/>"); },
         RichEditError::invalid_xml(4, "more than one node")},
        {"a stray close tag",
         [](RichEditDocument& d) {
             // Put into the body unchecked, this tag would close the envelope early, so it is
             // refused at offset 0.
             return insert_rich_edit_node_xml(d, std::nullopt, "</QQRichEditFormat>");
         },
         RichEditError::invalid_xml(0, "mismatched closing tag")},
        {"nothing",
         [](RichEditDocument& d) { return insert_rich_edit_node_xml(d, std::nullopt, ""); },
         RichEditError::invalid_xml(0, "empty node")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RichEditDocument document = parse(text);
        const auto result = c.insert(document);
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error(), c.error);
        EXPECT_EQ(render_rich_edit_document(document), text);
        // The rendering alone could not show a used-up id, so the state behind it is checked too:
        // the root is still an empty element and the next id is still 1.
        EXPECT_TRUE(document.self_closing_slash.has_value());
        EXPECT_EQ(document.next_node_id, 1u);
    }
}

}  // namespace
}  // namespace qm
