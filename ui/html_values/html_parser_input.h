#pragma once
// Text made ready for the HTML5 parser. The parser adds up the digits of a numeric character
// reference in a signed int, so a reference past 2^31 - 1 wraps: "&#2147483648;" becomes no
// text, "&#x100000040;" an "@", and other values a lone byte that is not UTF-8. HTML reads any
// value past U+10FFFF as U+FFFD, so such a reference is spelled, at the same length, as one
// just past U+10FFFF ("&#0001114112", "&#x00110000"), which the parser reads so. The text keeps
// its length and every offset into it. Where the parser takes text as written (comments,
// scripts, `xmp`), only the digits of such a reference read differently. Pure.

#include <optional>
#include <string>
#include <string_view>

namespace qm {

// The text with every numeric reference whose value passes 2^31 - 1 spelled as one just past
// U+10FFFF; nothing when the text holds none.
std::optional<std::string> clamp_numeric_references(std::string_view text);

}  // namespace qm
