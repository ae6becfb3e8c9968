#include "core/util/text.h"

#include "core/util/utf.h"

namespace qm {

bool is_unicode_whitespace(char32_t c) {
    if (c <= 0x7F) {
        return c == 0x20 || (c >= 0x09 && c <= 0x0D);
    }
    switch (c) {
        case 0x85:
        case 0xA0:
        case 0x1680:
        case 0x2028:
        case 0x2029:
        case 0x202F:
        case 0x205F:
        case 0x3000:
            return true;
        default:
            return c >= 0x2000 && c <= 0x200A;
    }
}

std::string_view trim_unicode_start(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const Utf8Char ch = decode_utf8_at(text, i);
        if (!is_unicode_whitespace(ch.code_point)) {
            break;
        }
        i += ch.length;
    }
    return text.substr(i);
}

std::string_view trim_unicode_end(std::string_view text) {
    // Walk forward, remembering where the last non-white character ended; UTF-8 cannot be
    // decoded backwards safely when it may be malformed.
    std::size_t end = 0;
    for (std::size_t i = 0; i < text.size();) {
        const Utf8Char ch = decode_utf8_at(text, i);
        i += ch.length;
        if (!is_unicode_whitespace(ch.code_point)) {
            end = i;
        }
    }
    return text.substr(0, end);
}

std::string_view trim_unicode(std::string_view text) {
    return trim_unicode_end(trim_unicode_start(text));
}

bool is_trimmed_with_bom(char32_t code_point) {
    return code_point == 0xFEFF || (code_point != 0x85 && is_unicode_whitespace(code_point));
}

std::string_view trim_whitespace_and_bom(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        const Utf8Char ch = decode_utf8_at(text, begin);
        if (!is_trimmed_with_bom(ch.code_point)) {
            break;
        }
        begin += ch.length;
    }
    std::size_t end = begin;
    for (std::size_t i = begin; i < text.size();) {
        const Utf8Char ch = decode_utf8_at(text, i);
        i += ch.length;
        if (!is_trimmed_with_bom(ch.code_point)) {
            end = i;
        }
    }
    return text.substr(begin, end - begin);
}

bool is_blank(std::string_view text) {
    return trim_unicode_start(text).empty();
}

std::string collapse_unicode_white_space(std::string_view text) {
    std::string result;
    result.reserve(text.size());
    bool pending_space = false;
    for (std::size_t offset = 0; offset < text.size();) {
        const Utf8Char c = decode_utf8_at(text, offset);
        const std::size_t length = c.length > 0 ? c.length : 1;
        if (is_unicode_whitespace(c.code_point)) {
            pending_space = true;
        } else {
            if (pending_space && !result.empty()) {
                result.push_back(' ');
            }
            pending_space = false;
            result.append(text, offset, length);
        }
        offset += length;
    }
    return result;
}

std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return out;
}

std::string ascii_upper(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return out;
}

namespace {
char fold(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}
}  // namespace

bool equals_ascii_ci(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (fold(a[i]) != fold(b[i])) {
            return false;
        }
    }
    return true;
}

bool starts_with_ascii_ci(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && equals_ascii_ci(text.substr(0, prefix.size()), prefix);
}

bool ends_with_ascii_ci(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() &&
           equals_ascii_ci(text.substr(text.size() - suffix.size()), suffix);
}

std::string replace_all(std::string_view text, std::string_view from, std::string_view to) {
    if (from.empty()) {
        return std::string(text);  // an empty pattern would match forever
    }
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (true) {
        const std::size_t hit = text.find(from, pos);
        if (hit == std::string_view::npos) {
            out.append(text.substr(pos));
            return out;
        }
        out.append(text.substr(pos, hit - pos));
        out.append(to);
        pos = hit + from.size();
    }
}

std::string join(const std::vector<std::string>& parts, std::string_view separator) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) {
            out.append(separator);
        }
        out.append(parts[i]);
    }
    return out;
}

std::string double_quoted(std::string_view text) {
    std::string out = "\"";
    out.append(text);
    out += '"';
    return out;
}

std::string replace_chars_with(std::string_view text, char32_t first, char32_t second,
                               char32_t replacement) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const Utf8Char ch = decode_utf8_at(text, i);
        // A malformed sequence decodes as U+FFFD: its bytes are copied, never replaced, unless
        // U+FFFD itself was asked for and really is there.
        const std::string_view bytes = text.substr(i, ch.length);
        const bool well_formed = ch.code_point != 0xFFFD || bytes == "\xEF\xBF\xBD";
        if (well_formed && (ch.code_point == first || ch.code_point == second)) {
            append_utf8(out, replacement);
        } else {
            out.append(bytes);
        }
        i += ch.length;
    }
    return out;
}

std::string capped_for_log(std::string_view value, std::size_t max_bytes) {
    if (value.size() <= max_bytes) {
        return std::string(value);
    }
    const std::size_t cut = utf8_boundary_at_or_before(value, max_bytes);
    std::string capped(value.substr(0, cut));
    capped += "... (" + std::to_string(value.size() - cut) + " more bytes)";
    return capped;
}

std::string percent_encode_component(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string encoded;
    encoded.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        const bool kept = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                          (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' ||
                          byte == '_' || byte == '~';
        if (kept) {
            encoded.push_back(c);
        } else {
            encoded.push_back('%');
            encoded.push_back(kHex[byte >> 4]);
            encoded.push_back(kHex[byte & 0x0F]);
        }
    }
    return encoded;
}

std::size_t find_unquoted_tag_close(std::string_view source, std::size_t from) {
    char quote = 0;
    for (std::size_t i = from; i < source.size(); ++i) {
        const char c = source[i];
        if (quote != 0) {
            if (c == quote) {
                quote = 0;
            }
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '>') {
            return i;
        }
    }
    return std::string_view::npos;
}

}  // namespace qm
