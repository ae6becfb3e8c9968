/*
 * Edits a parsed rich-edit document in place: changes a node's text or path, and deletes, moves or
 * inserts nodes. Nodes and anchors are named by id, since positions shift with every edit. Content
 * edits patch a copy of the node's raw XML at the stored offsets and pass it through
 * build_rich_edit_node, so offsets and decoded fields always match the new text. All checks come
 * before the first change, so a failed call leaves the document as it was. The source string keeps
 * the text as first parsed.
 */
#include "core/clipboard/rich_edit/rich_edit_edits.h"

#include <algorithm>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "core/clipboard/rich_edit/rich_edit_token.h"
#include "core/util/expected.h"
#include "core/util/text.h"

namespace qm {
namespace {

using NodeIterator = std::vector<RichEditNode>::iterator;

// Returns end() for an unknown id, so callers must test before dereferencing. An insert or erase
// on the node list invalidates the iterator.
NodeIterator find_node(RichEditDocument& document, std::uint64_t node_id) {
    return std::ranges::find(document.nodes, node_id, &RichEditNode::id);
}

// The node to change: it must exist and be of a kind the edits may touch.
Expected<NodeIterator, RichEditError> find_editable_node(RichEditDocument& document,
                                                         std::uint64_t node_id) {
    const NodeIterator node = find_node(document, node_id);
    if (node == document.nodes.end()) {
        return std::unexpected(RichEditError::node_not_found(node_id));
    }
    // Covers Info, comments, blank text and elements of unknown type: they can be neither deleted
    // nor moved, which keeps them in the rendered text.
    if (node->kind == RichEditNodeKind::Other) {
        return std::unexpected(RichEditError::node_read_only(node_id));
    }
    return node;
}

// Where a node goes: before the anchor, or at the end without one.
Expected<std::size_t, RichEditError> anchor_index(const RichEditDocument& document,
                                                  std::optional<std::uint64_t> anchor) {
    if (!anchor) {
        return document.nodes.size();
    }
    // The anchor's kind is not checked, so a node that is itself read-only can still mark the
    // place for another.
    const auto found = std::ranges::find(document.nodes, *anchor, &RichEditNode::id);
    if (found == document.nodes.end()) {
        return std::unexpected(RichEditError::node_not_found(*anchor));
    }
    return static_cast<std::size_t>(found - document.nodes.begin());
}

// The node's text rebuilt under the document's family replaces the node; on failure the node
// stays as it was.
Expected<void, RichEditError> replace_node_text(const RichEditDocument& document,
                                                RichEditNode& node, const std::string& text) {
    // Passing the old id on keeps references held by callers valid across the edit.
    Expected<RichEditNode, RichEditError> rebuilt =
        build_rich_edit_node(text, node.id, document.family);
    if (!rebuilt) {
        return std::unexpected(std::move(rebuilt.error()));
    }
    // This also replaces the start tag and runs, so references into the old node must not be used
    // after the call.
    node = std::move(*rebuilt);
    return {};
}

// New node XML must be exactly one body item: one element with its whole body, or one other
// token. Anything else would leave nodes that no longer match what a parse of the rendered
// document finds, or a document that no longer parses at all.
Expected<void, RichEditError> check_single_node(std::string_view node_xml) {
    std::size_t position = 0;
    const RichEditToken token = next_rich_edit_token(node_xml, position);
    std::size_t end = token.end;
    switch (token.kind) {
        case RichEditTokenKind::EndOfInput:
            return std::unexpected(RichEditError::invalid_xml(0, "empty node"));
        case RichEditTokenKind::Error:
            return std::unexpected(
                RichEditError::invalid_xml(token.error->position, token.error->message));
        case RichEditTokenKind::EndTag:
            // Placed in the body, a lone end tag would close the envelope early or fail the scan
            // as a mismatch.
            return std::unexpected(RichEditError::invalid_xml(0, "mismatched closing tag"));
        case RichEditTokenKind::StartTag: {
            const Expected<RichEditElementBody, RichEditError> body =
                scan_rich_edit_element_body(node_xml, *token.tag);
            if (!body) {
                return std::unexpected(body.error());
            }
            // An element ends where its own close tag ends, not where its start tag does; one that
            // never closes has already failed in the scan.
            end = body->after_close;
            break;
        }
        default:
            break;
    }
    // For <a>x</a><b/> the first element ends at 8 of 12 bytes, so the error points at byte 8.
    // Even a single space after the element is refused, because a parse would make it a node of
    // its own.
    if (end != node_xml.size()) {
        return std::unexpected(RichEditError::invalid_xml(end, "more than one node"));
    }
    return {};
}

}  // namespace

Expected<void, RichEditError> set_rich_edit_text(RichEditDocument& document, std::uint64_t node_id,
                                                 std::string_view text) {
    // Comes before the lookup, so a bad character is reported even when the node does not exist
    // either.
    if (!is_xml10_text(text)) {
        return std::unexpected(RichEditError::invalid_xml_character());
    }
    const NodeIterator node = find_node(document, node_id);
    if (node == document.nodes.end()) {
        return std::unexpected(RichEditError::node_not_found(node_id));
    }
    if (node->kind != RichEditNodeKind::Text) {
        return std::unexpected(RichEditError::node_read_only(node_id));
    }
    // Only text runs are replaced below, so nested tags would stay behind around the new text.
    if (!node->is_plain_text) {
        return std::unexpected(RichEditError::nested_xml(node_id));
    }
    // Leaves the raw XML alone when nothing changes; a rewrite could alter how entities are
    // spelled or merge several runs into one.
    if (node->display_text == text) {
        return {};
    }
    // Text nodes are always EditElement nodes, so the start tag is there.
    const RichEditTag& tag = *node->start_tag;
    std::string changed = node->text;
    if (tag.self_closing_slash) {
        // "<EditElement type='0' />" opens as "<EditElement type='0' >": only the slash goes.
        changed.erase(*tag.self_closing_slash, 1);
        // tag.end still counts the erased slash. In the example it is 24, and after the erase the
        // ">" is at 22, so 24 - 1 is the position right behind it.
        changed.insert(tag.end - 1, escape_xml_text(text) + "</EditElement>");
    } else if (!node->text_runs.empty()) {
        // From the last run to the first, so that the offsets of earlier runs stay valid.
        const std::vector<RichEditTextRun>& runs = node->text_runs;
        // Visits the last index down to 1 and leaves run 0 for the replacement: three runs erase
        // 2, then 1, and a single run erases nothing.
        for (std::size_t i = runs.size(); i-- > 1;) {
            changed.erase(runs[i].start, runs[i].end - runs[i].start);
        }
        const RichEditTextRun& first = runs.front();
        // All the new text goes into the first run, and whether that run was CDATA is passed on to
        // the escaping. In hi<!--n--><![CDATA[yo]]> the new text takes the place of "hi", the
        // comment stays and the CDATA section is gone.
        changed.replace(first.start, first.end - first.start,
                        escape_xml_text_or_cdata(text, first.is_cdata));
    } else {
        // The body is empty or holds only comments and processing instructions, and the text goes
        // in front of them. body_range is set because the element has an open/close pair.
        changed.insert(node->body_range->start, escape_xml_text(text));
    }
    return replace_node_text(document, *node, changed);
}

Expected<void, RichEditError> set_rich_edit_element_path(RichEditDocument& document,
                                                         std::uint64_t node_id,
                                                         std::string_view path) {
    if (!is_xml10_text(path)) {
        return std::unexpected(RichEditError::invalid_xml_character());
    }
    // Refuses white space alone; a path with spaces around it is stored as given.
    if (is_blank(path)) {
        return std::unexpected(RichEditError::empty_path());
    }
    const NodeIterator node = find_node(document, node_id);
    if (node == document.nodes.end()) {
        return std::unexpected(RichEditError::node_not_found(node_id));
    }
    if (node->kind != RichEditNodeKind::Image && node->kind != RichEditNodeKind::File) {
        return std::unexpected(RichEditError::node_read_only(node_id));
    }
    // A node without a filepath has an empty file_path, which never equals the non-blank path, so
    // the attribute does get added.
    if (node->file_path == path) {
        return {};
    }
    // Image and file nodes are always EditElement nodes, so the start tag is there.
    const RichEditTag& tag = *node->start_tag;
    std::string text = node->text;
    if (const std::optional<RichEditAttribute> attribute =
            find_rich_edit_attribute(tag, "filepath")) {
        // The range excludes the quotes, so the existing ones stay and the value is escaped for
        // that quote character.
        text.replace(attribute->value_start, attribute->value_end - attribute->value_start,
                     escape_xml_attribute(path, attribute->quote));
    } else {
        // Before the "/" of "/>", else before the ">" that ends the start tag.
        const std::size_t at = tag.self_closing_slash.value_or(tag.end - 1);
        // The leading space separates it from what comes before: <EditElement type="1"/> has its
        // slash at 21 and becomes <EditElement type="1" filepath="p"/>.
        text.insert(at, " filepath=\"" + escape_xml_attribute(path, '"') + "\"");
    }
    return replace_node_text(document, *node, text);
}

Expected<void, RichEditError> delete_rich_edit_node(RichEditDocument& document,
                                                    std::uint64_t node_id) {
    QM_ASSIGN_OR_RETURN(const NodeIterator node, find_editable_node(document, node_id));
    // next_node_id is left alone, so the id of a deleted node is not given out again. An envelope
    // that loses its last node keeps its open/close pair.
    document.nodes.erase(node);
    return {};
}

Expected<void, RichEditError> move_rich_edit_node(RichEditDocument& document, std::uint64_t node_id,
                                                  std::optional<std::uint64_t> anchor) {
    QM_ASSIGN_OR_RETURN(const NodeIterator node, find_editable_node(document, node_id));
    // A node placed before itself stays where it is. The test follows the lookup, so an unknown or
    // read-only node still fails.
    if (anchor == node_id) {
        return {};
    }
    // Resolved before the node is taken out, so an unknown anchor cannot lose it.
    QM_ASSIGN_OR_RETURN(const std::size_t target, anchor_index(document, anchor));
    const auto from = static_cast<std::size_t>(node - document.nodes.begin());
    RichEditNode moved = std::move(*node);
    document.nodes.erase(node);
    // The anchor's index was taken before the node left the list.
    const std::size_t to = target > from ? target - 1 : target;
    // Moving A before D in A B C D has target 3 and from 0; the erase shifts D to 2, giving B C A
    // D. Moving D before B has target 1, which the erase does not shift, giving A D B C. Without
    // an anchor the target is 4 and becomes 3, the end of the shortened list.
    document.nodes.insert(document.nodes.begin() + static_cast<std::ptrdiff_t>(to),
                          std::move(moved));
    return {};
}

Expected<std::uint64_t, RichEditError> insert_rich_edit_text(RichEditDocument& document,
                                                             std::optional<std::uint64_t> anchor,
                                                             std::string_view text) {
    if (!is_xml10_text(text)) {
        return std::unexpected(RichEditError::invalid_xml_character());
    }
    // Type 0 is text in both families, so no family check is needed. Empty text is accepted.
    const std::string node_xml =
        "<EditElement type=\"0\">" + escape_xml_text_or_cdata(text, true) + "</EditElement>";
    return insert_rich_edit_node_xml(document, anchor, node_xml);
}

Expected<std::uint64_t, RichEditError> insert_rich_edit_object(RichEditDocument& document,
                                                               std::optional<std::uint64_t> anchor,
                                                               std::string_view path,
                                                               std::uint8_t type_number) {
    if (!is_xml10_text(path)) {
        return std::unexpected(RichEditError::invalid_xml_character());
    }
    if (is_blank(path)) {
        return std::unexpected(RichEditError::empty_path());
    }
    // type_number is not checked against the family: 3 gives an image under QQ and a file under
    // WeChat, and a number that maps to Other inserts a node the edits then refuse to change.
    // to_string promotes the 8-bit value to int, so it prints digits, not a character.
    const std::string node_xml = "<EditElement type=\"" + std::to_string(type_number) +
                                 "\" filepath=\"" + escape_xml_attribute(path, '"') + "\" />";
    return insert_rich_edit_node_xml(document, anchor, node_xml);
}

Expected<std::uint64_t, RichEditError> insert_rich_edit_node_xml(
    RichEditDocument& document, std::optional<std::uint64_t> anchor, std::string_view node_xml) {
    QM_ASSIGN_OR_RETURN(const std::size_t index, anchor_index(document, anchor));
    QM_TRY(check_single_node(node_xml));
    // The id is only borrowed here; a failed build does not use it up.
    Expected<RichEditNode, RichEditError> node =
        build_rich_edit_node(node_xml, document.next_node_id, document.family);
    if (!node) {
        return std::unexpected(std::move(node.error()));
    }
    if (document.self_closing_slash) {
        // The first child of "<QQRichEditFormat/>" needs an open/close pair around it.
        document.open_tag.erase(*document.self_closing_slash, 1);
        // The offset is stale once the slash is gone; if it stayed set, the next insert would
        // erase another byte of open_tag.
        document.self_closing_slash.reset();
        document.close_tag = "</" + document.envelope_name + ">";
    }
    document.nodes.insert(document.nodes.begin() + static_cast<std::ptrdiff_t>(index),
                          std::move(*node));
    // Returns the new node's id and then advances the counter, so ids stay unique within the
    // document.
    return document.next_node_id++;
}

}  // namespace qm
