#pragma once
// How the plain text of an HTML item is written, shared by the walk over the parsed tree and the
// one pass over the markup: pieces of character data appended with their white space folded,
// and the finished text cleaned up.

#include <string>
#include <string_view>

namespace qm {

// True when the text is empty or ends with a line end.
bool plain_text_ends_line(const std::string& output);

// Appends one piece of character data (adjacent pieces joined into one first): no-break spaces
// become spaces; outside preformatted text every line keeps its leading spaces and tabs, folds
// each later run of white space into one space and loses the white space at its end.
void plain_text_append(std::string& output, std::string_view text, bool preformatted);

// Line ends as LF, no spaces or tabs at line ends, at most one empty line in a row, no white
// space at the end.
std::string plain_text_clean_up(std::string_view output);

}  // namespace qm
