/*
 * Decodes, encodes, checks and measures UTF-8 text and converts it to and from UTF-16. The loops
 * over UTF-8 advance by the length each decoded character reports, which is at least one byte even
 * for malformed input, so they reach the end of the text. They share one decoder and therefore
 * agree on where a malformed sequence ends. Output in UTF-8 goes through append_utf8, which writes
 * U+FFFD in place of what has no valid form.
 */
#include "core/util/utf.h"

namespace qm {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool is_continuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

}  // namespace

// The lead byte decides how many continuation bytes must follow, and each of them adds six bits to
// the code point. F0 9F 98 80 starts at 0 and grows to 0x1F, 0x7D8 and 0x1F600, with length 4.
Utf8Char decode_utf8_at_slow(std::string_view text, std::size_t offset) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data()) + offset;
    const std::size_t left = text.size() - offset;
    const unsigned char lead = bytes[0];
    if (lead < 0x80) {
        return {lead, 1};
    }
    std::size_t need = 0;
    char32_t cp = 0;
    char32_t min = 0;
    // C0 and C1 could only start overlong forms and F5 and above would pass U+10FFFF, so they end
    // up in the last branch, like a stray continuation byte.
    if (lead >= 0xC2 && lead <= 0xDF) {
        need = 1;
        cp = lead & 0x1F;
        min = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        need = 2;
        cp = lead & 0x0F;
        min = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        need = 3;
        cp = lead & 0x07;
        min = 0x10000;
    } else {
        return {kReplacement, 1};
    }
    // A malformed sequence is replaced as one unit up to the first byte that cannot continue it.
    std::size_t used = 1;
    for (; used <= need; ++used) {
        // The byte that does not fit is left unread, as it may start the next character: E2 82 41
        // gives U+FFFD with length 2, and 41 is then read as "A".
        if (used >= left || !is_continuation(bytes[used])) {
            return {kReplacement, used};
        }
        cp = (cp << 6) | (bytes[used] & 0x3F);
        if (used == 1) {
            // Reject overlong forms and surrogates as early as the second byte allows.
            if ((lead == 0xE0 && bytes[1] < 0xA0) || (lead == 0xED && bytes[1] > 0x9F) ||
                (lead == 0xF0 && bytes[1] < 0x90) || (lead == 0xF4 && bytes[1] > 0x8F)) {
                // Only the lead is consumed; the second byte is then decoded by itself and gives a
                // U+FFFD of its own.
                return {kReplacement, 1};
            }
        }
    }
    if (cp < min) {
        return {kReplacement, used};
    }
    return {cp, used};
}

// The ranges pick the shortest form. U+20AC takes the three-byte one: its bits split into 0x2,
// 0x02 and 0x2C, written as E2 82 AC.
void append_utf8(std::string& out, char32_t cp) {
    if (is_surrogate(cp) || cp > 0x10FFFF) {
        cp = kReplacement;
    }
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

std::size_t utf8_boundary_at_or_before(std::string_view text, std::size_t at) {
    if (at >= text.size())
        return text.size();
    // Steps back over continuation bytes to the lead: in the two bytes C3 A9, position 1 gives 0.
    while (at > 0 && is_continuation(static_cast<unsigned char>(text[at])))
        --at;
    return at;
}

bool is_valid_utf8(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
        const unsigned char lead = static_cast<unsigned char>(bytes[i]);
        if (lead < 0x80) {
            ++i;
            continue;
        }
        const Utf8Char ch = decode_utf8_at(bytes, i);
        // A U+FFFD truly present in the text is EF BF BD, three bytes long. A malformed sequence
        // led by EF stops at its second or third byte, so its length is 1 or 2 and the two cases
        // cannot be confused.
        if (ch.code_point == kReplacement && !(ch.length == 3 && lead == 0xEF)) {
            return false;
        }
        i += ch.length;
    }
    return true;
}

std::string to_valid_utf8(std::string_view bytes) {
    if (is_valid_utf8(bytes)) {
        return std::string(bytes);
    }
    std::string out;
    out.reserve(bytes.size() + 8);
    for (std::size_t i = 0; i < bytes.size();) {
        const Utf8Char ch = decode_utf8_at(bytes, i);
        append_utf8(out, ch.code_point);
        i += ch.length;
    }
    return out;
}

std::u16string to_utf16(std::string_view utf8) {
    std::u16string out;
    // One unit per byte is an upper bound, since even a four-byte character gives only two units.
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        const unsigned char lead = static_cast<unsigned char>(utf8[i]);
        if (lead < 0x80) {
            out.push_back(lead);
            ++i;
            continue;
        }
        const Utf8Char ch = decode_utf8_at(utf8, i);
        if (ch.code_point >= 0x10000) {
            // U+1F600 becomes the pair D83D DE00.
            out.push_back(high_surrogate_of(ch.code_point));
            out.push_back(low_surrogate_of(ch.code_point));
        } else {
            out.push_back(static_cast<char16_t>(ch.code_point));
        }
        i += ch.length;
    }
    return out;
}

std::string to_utf8(std::u16string_view utf16) {
    std::string out;
    out.reserve(utf16.size() * 3 / 2);
    for (std::size_t i = 0; i < utf16.size(); ++i) {
        const char16_t unit = utf16[i];
        if (is_high_surrogate(unit) && i + 1 < utf16.size() && is_low_surrogate(utf16[i + 1])) {
            append_utf8(out, combine_surrogates(unit, utf16[i + 1]));
            // Skips the low surrogate, which the pair has used up; the loop's own step passes the
            // high one.
            ++i;
        } else {
            append_utf8(out, unit);  // a lone surrogate becomes U+FFFD
        }
    }
    return out;
}

std::size_t utf16_length(std::string_view utf8) {
    std::size_t units = 0;
    for (std::size_t i = 0; i < utf8.size();) {
        const unsigned char lead = static_cast<unsigned char>(utf8[i]);
        if (lead < 0x80) {
            ++units;
            ++i;
            continue;
        }
        const Utf8Char ch = decode_utf8_at(utf8, i);
        // Must count as to_utf16 writes: a surrogate pair above U+FFFF, otherwise one unit.
        units += ch.code_point >= 0x10000 ? 2 : 1;
        i += ch.length;
    }
    return units;
}

std::size_t scalar_count(std::string_view utf8) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < utf8.size(); ++count) {
        const unsigned char lead = static_cast<unsigned char>(utf8[i]);
        i += lead < 0x80 ? 1 : decode_utf8_at(utf8, i).length;
    }
    return count;
}

std::string_view first_scalars(std::string_view utf8, std::size_t count) {
    std::size_t i = 0;
    for (std::size_t n = 0; n < count && i < utf8.size(); ++n) {
        const unsigned char lead = static_cast<unsigned char>(utf8[i]);
        i += lead < 0x80 ? 1 : decode_utf8_at(utf8, i).length;
    }
    // A view into the argument that ends between characters, so a malformed sequence is not cut
    // either.
    return utf8.substr(0, i);
}

std::string_view without_utf8_bom(std::string_view bytes) {
    if (bytes.starts_with(kUtf8ByteOrderMark)) {
        bytes.remove_prefix(kUtf8ByteOrderMark.size());
    }
    return bytes;
}

}  // namespace qm
