#pragma once
// Edits of a parsed rich-edit document that touch only the raw XML of the node they change, so
// that the rendered document differs from the text before the edit only where the edit acted.
// An edit either succeeds completely or returns its error with the document untouched.

#include <cstdint>
#include <string_view>

#include "core/clipboard/rich_edit/rich_edit_document.h"
#include "core/util/expected.h"

namespace qm {

// Points an image or file node at another path: the "filepath" attribute's value is replaced
// (or the attribute added) and the node rebuilt under the document's family. A path equal to
// the node's current one changes nothing.
Expected<void, RichEditError> set_rich_edit_element_path(RichEditDocument& document,
                                                         std::uint64_t node_id,
                                                         std::string_view path);

}  // namespace qm
