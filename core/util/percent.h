#pragma once
// Percent-encoded text ("%" and two hexadecimal digits of either case for one byte) decoded to
// its bytes: URIs and their paths, route values, form-encoded queries. The decoded bytes need
// not be UTF-8; callers that need text check or repair them.

#include <optional>
#include <string>
#include <string_view>

namespace qm {

struct PercentDecoding {
    // "+" is a space, as in form-encoded text (a URL query's names and values).
    bool plus_is_space = false;
    // For percent_decode_strict: a "%" with fewer than two characters after it stays as it is
    // instead of refusing the text (a "%" followed by two characters that are not both
    // hexadecimal digits still refuses it).
    bool keep_cut_escape = false;
};

// The bytes of `text` with every escape decoded; a "%" not followed by two hexadecimal digits
// stays as it is.
std::string percent_decode(std::string_view text, PercentDecoding rules = {});

// The bytes of `text` with every escape decoded; none when a "%" is not followed by two
// hexadecimal digits (see PercentDecoding::keep_cut_escape).
std::optional<std::string> percent_decode_strict(std::string_view text, PercentDecoding rules = {});

}  // namespace qm
