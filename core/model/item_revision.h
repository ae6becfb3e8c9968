#pragma once
// The revision of a clip or favorite: a short text that changes whenever anything written in the
// record's JSON text changes. Editors send it back so that an edit of a stale copy is refused.

#include <string>
#include <string_view>

namespace qm {

// "sha256:" followed by the SHA-256 of the bytes as 64 upper-case hex digits (71 characters).
// The revision of a record is that of its JSON text form.
std::string compute_item_revision(std::string_view bytes);

}  // namespace qm
