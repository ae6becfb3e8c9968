#include "core/clipboard/rich_edit/rich_edit_edits.h"

#include <algorithm>
#include <string>

#include "core/clipboard/rich_edit/rich_edit_token.h"
#include "core/util/expected.h"
#include "core/util/text.h"

namespace qm {

Expected<void, RichEditError> set_rich_edit_element_path(RichEditDocument& document,
                                                         std::uint64_t node_id,
                                                         std::string_view path) {
    if (!is_xml10_text(path)) {
        return std::unexpected(RichEditError::invalid_xml_character());
    }
    if (is_blank(path)) {
        return std::unexpected(RichEditError::empty_path());
    }
    const auto node = std::ranges::find(document.nodes, node_id, &RichEditNode::id);
    if (node == document.nodes.end()) {
        return std::unexpected(RichEditError::node_not_found(node_id));
    }
    if (node->kind != RichEditNodeKind::Image && node->kind != RichEditNodeKind::File) {
        return std::unexpected(RichEditError::node_read_only(node_id));
    }
    if (node->file_path == path) {
        return {};
    }
    // Image and file nodes are always EditElement nodes, so the start tag is there.
    const RichEditTag& tag = *node->start_tag;
    std::string text = node->text;
    if (const std::optional<RichEditAttribute> attribute =
            find_rich_edit_attribute(tag, "filepath")) {
        text.replace(attribute->value_start, attribute->value_end - attribute->value_start,
                     escape_xml_attribute(path, attribute->quote));
    } else {
        // Before the "/" of "/>", else before the ">" that ends the start tag.
        const std::size_t at = tag.self_closing_slash.value_or(tag.end - 1);
        text.insert(at, " filepath=\"" + escape_xml_attribute(path, '"') + "\"");
    }
    Expected<RichEditNode, RichEditError> rebuilt =
        build_rich_edit_node(text, node_id, document.family);
    if (!rebuilt) {
        return std::unexpected(std::move(rebuilt.error()));
    }
    *node = std::move(*rebuilt);
    return {};
}

}  // namespace qm
