/*
 * One decoder serves both public functions, which differ only in whether a malformed escape is
 * kept or refuses the whole text.
 */
#include "core/util/percent.h"

#include "core/util/hex.h"

namespace qm {
namespace {

enum class BadEscape { Keep, Refuse };

std::optional<std::string> decode(std::string_view text, PercentDecoding rules, BadEscape bad) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '+' && rules.plus_is_space) {
            out.push_back(' ');
            continue;
        }
        if (c != '%') {
            out.push_back(c);
            continue;
        }
        // "%4" at the end is cut, since two characters must follow the "%". A whole "%41" gives 4
        // * 16 + 1 = 65, the letter "A".
        const bool cut = i + 2 >= text.size();
        const int high = cut ? -1 : hex_digit_value(text[i + 1]);
        const int low = cut ? -1 : hex_digit_value(text[i + 2]);
        if (high >= 0 && low >= 0) {
            out.push_back(static_cast<char>(high * 16 + low));
            i += 2;
            continue;
        }
        if (bad == BadEscape::Refuse && !(cut && rules.keep_cut_escape)) {
            return std::nullopt;
        }
        // Only the "%" is copied; the characters after it are read afresh, so "%%41" becomes "%A".
        out.push_back(c);
    }
    return out;
}

}  // namespace

std::string percent_decode(std::string_view text, PercentDecoding rules) {
    // Keep never takes the refusing branch, so there is always a value to dereference.
    return *decode(text, rules, BadEscape::Keep);
}

std::optional<std::string> percent_decode_strict(std::string_view text, PercentDecoding rules) {
    return decode(text, rules, BadEscape::Refuse);
}

}  // namespace qm
