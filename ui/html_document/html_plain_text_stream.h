#pragma once
// The plain text of HTML markup in one pass, without the tree builder: for markup whose tree is
// its tags as written. Every element is closed by its own end tag (or left open at the end), in a
// place where the tree builder would neither close another element first, move it out of a
// table, nor make a formatting element again; the pass knows the common elements of documents
// and mails and the tree builder's rules for them, and refuses the rest (scripts, forms, foreign
// content, preformatted text, character references beyond the simplest, control characters,
// invalid UTF-8), which then goes through the tree. What it writes is byte for byte what the walk
// over the tree writes.

#include <optional>
#include <string>
#include <string_view>

namespace qm {

// The plain text of trimmed markup (a clipboard document's fragment or a whole document), as
// html_to_plain_text writes it; none when the markup is outside what the pass models.
std::optional<std::string> html_plain_text_streamed(std::string_view markup);

}  // namespace qm
