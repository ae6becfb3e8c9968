#pragma once
// The plain-text targets X11 programs offer and how each one's bytes are decoded: by the charset
// its name gives (UTF8_STRING and the UTF-8 forms of text/plain as UTF-8, STRING as Latin-1,
// COMPOUND_TEXT as ISO 2022 compound text, text/plain;charset=X by X), and for the targets that
// name no charset (text/plain, and TEXT answered with a type of its own name) as UTF-8, which is
// what toolkits and command-line tools put there.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm::platform::x11 {

// How malformed bytes are taken: kStrict makes the whole target unreadable (so that the next
// offered target is tried); kReplace turns each malformed sequence into U+FFFD.
enum class TextDecoding { kStrict, kReplace };

// Whether the target is plain text this program can decode (a text/plain charset no converter
// knows is not).
bool is_plain_text_target(std::string_view target);

// Of the offered targets, the plain-text ones best first: UTF8_STRING, text/plain in UTF-8
// (named or not), the other text/plain charsets in the owner's order, COMPOUND_TEXT, STRING,
// TEXT.
std::vector<std::string> plain_text_targets_best_first(const std::vector<std::string>& offered);

// The UTF-8 text of a plain-text target's bytes. `reply_type` is the type the owner gave its
// answer (it decides for TEXT, which owners answer as UTF8_STRING, STRING or COMPOUND_TEXT);
// empty means the target itself. None when the target is not plain text, or when strict
// decoding meets a malformed sequence.
std::optional<std::string> decode_plain_text(std::string_view target, std::string_view reply_type,
                                             std::string_view bytes, TextDecoding decoding);

}  // namespace qm::platform::x11
