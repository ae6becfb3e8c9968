#pragma once
// The built-in text transform StandardText: text copied from a paginated document (a PDF
// article, a paper) made into running paragraphs. It cleans typographic artefacts (ligatures,
// doubled spaces, stray control characters, spaces between Chinese characters) and joins the
// lines of one sentence or paragraph, keeping the breaks after sentence ends, before list items,
// around section titles and between reference entries. Pure, and safe on any thread.

#include <string>
#include <string_view>

namespace qm {

// The reflowed text of UTF-8 `text`; never fails. A text with an empty line between its lines,
// an empty one and one that is not valid UTF-8 come back exactly as given.
std::string reflow_paragraphs(std::string_view text);

}  // namespace qm
