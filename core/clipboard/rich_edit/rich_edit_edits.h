#pragma once
// Edits of a parsed rich-edit document that touch only the raw XML of the node they change, so
// that the rendered document differs from the text before the edit only where the edit acted.
// An edit either succeeds completely or returns its error with the document untouched. An
// anchor names the node a new or moved node goes directly before; none means the end.

#include <cstdint>
#include <optional>
#include <string_view>

#include "core/clipboard/rich_edit/rich_edit_document.h"
#include "core/util/expected.h"

namespace qm {

// Replaces what a plain text node shows; its first text run takes the new text in the run's
// own form (CDATA or escaped), later runs are emptied.
Expected<void, RichEditError> set_rich_edit_text(RichEditDocument& document, std::uint64_t node_id,
                                                 std::string_view text);

// Points an image or file node at another path: the "filepath" attribute's value is replaced
// (or the attribute added) and the node rebuilt under the document's family. A path equal to
// the node's current one changes nothing.
Expected<void, RichEditError> set_rich_edit_element_path(RichEditDocument& document,
                                                         std::uint64_t node_id,
                                                         std::string_view path);

// Removes a content node (decorations and unknown objects cannot be removed).
Expected<void, RichEditError> delete_rich_edit_node(RichEditDocument& document,
                                                    std::uint64_t node_id);

// Moves a content node before `anchor` (any node), or to the end.
Expected<void, RichEditError> move_rich_edit_node(RichEditDocument& document, std::uint64_t node_id,
                                                  std::optional<std::uint64_t> anchor);

// Inserts a text element holding `text` as one CDATA section; returns the new node's id.
Expected<std::uint64_t, RichEditError> insert_rich_edit_text(RichEditDocument& document,
                                                             std::optional<std::uint64_t> anchor,
                                                             std::string_view text);

// Inserts an image or file element with the given type number (the caller picks it for the
// document's family); returns the new node's id.
Expected<std::uint64_t, RichEditError> insert_rich_edit_object(RichEditDocument& document,
                                                               std::optional<std::uint64_t> anchor,
                                                               std::string_view path,
                                                               std::uint8_t type_number);

// Inserts one node given as raw XML (exactly one element or other body item); an empty-element
// envelope is opened for it. Returns the new node's id.
Expected<std::uint64_t, RichEditError> insert_rich_edit_node_xml(
    RichEditDocument& document, std::optional<std::uint64_t> anchor, std::string_view node_xml);

}  // namespace qm
