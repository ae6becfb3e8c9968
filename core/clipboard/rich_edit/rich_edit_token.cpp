#include "core/clipboard/rich_edit/rich_edit_token.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

#include "core/util/hex.h"
#include "core/util/text.h"
#include "core/util/utf.h"

namespace qm {
namespace {

constexpr std::string_view kCdataOpen = "<![CDATA[";
constexpr std::string_view kCdataClose = "]]>";

// Markup white space: exactly tab, line feed, form feed, carriage return and space.
bool is_markup_space(char c) {
    return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}

bool is_quote(char c) {
    return c == '"' || c == '\'';
}

RichEditToken error_token(std::size_t token_start, std::size_t position, std::string message) {
    RichEditToken token;
    token.kind = RichEditTokenKind::Error;
    token.start = token_start;
    token.end = token_start;
    token.error = RichEditTokenError{position, std::move(message)};
    return token;
}

RichEditToken span_token(RichEditTokenKind kind, std::size_t start, std::size_t end) {
    RichEditToken token;
    token.kind = kind;
    token.start = start;
    token.end = end;
    return token;
}

// A token that runs from `p` to the end of the first `terminator` at or after `search_from`.
RichEditToken delimited_token(std::string_view text, std::size_t p, std::size_t search_from,
                              std::string_view terminator, RichEditTokenKind kind,
                              std::string_view failure) {
    const std::size_t found = text.find(terminator, search_from);
    if (found == std::string_view::npos) {
        return error_token(p, p, std::string(failure));
    }
    return span_token(kind, p, found + terminator.size());
}

RichEditToken declaration_token(std::string_view text, std::size_t p) {
    std::size_t depth = 0;
    char quote = 0;
    for (std::size_t i = p + 2; i < text.size(); ++i) {
        const char c = text[i];
        if (quote != 0) {
            if (c == quote) {
                quote = 0;
            }
        } else if (is_quote(c)) {
            quote = c;
        } else if (c == '[') {
            ++depth;
        } else if (c == ']') {
            if (depth > 0) {
                --depth;
            }
        } else if (c == '>' && depth == 0) {
            return span_token(RichEditTokenKind::Declaration, p, i + 1);
        }
    }
    return error_token(p, p, "unterminated declaration");
}

RichEditToken end_tag_token(std::string_view text, std::size_t p) {
    const std::size_t close = text.find('>', p + 1);
    if (close == std::string_view::npos) {
        return error_token(p, p, "unterminated closing tag");
    }
    const std::string_view name = trim_unicode(text.substr(p + 2, close - (p + 2)));
    bool valid = !name.empty();
    for (const char c : name) {
        if (is_markup_space(c) || is_quote(c) || c == '/' || c == '<' || c == '=' || c == '>') {
            valid = false;
            break;
        }
    }
    if (!valid) {
        return error_token(p, p, "invalid closing tag");
    }
    RichEditToken token = span_token(RichEditTokenKind::EndTag, p, close + 1);
    token.end_tag_name = std::string(name);
    return token;
}

// Duplicate attribute names are looked up linearly while a tag is small and through a set once
// it is not, so that a hostile tag with thousands of attributes stays linear.
class AttributeNames {
public:
    bool insert(std::string_view name, const std::vector<RichEditAttribute>& earlier) {
        if (earlier.size() < kLinearLimit) {
            for (const RichEditAttribute& attribute : earlier) {
                if (attribute.name == name) {
                    return false;
                }
            }
            return true;
        }
        if (names_.empty()) {
            for (const RichEditAttribute& attribute : earlier) {
                names_.insert(attribute.name);
            }
        }
        return names_.insert(std::string(name)).second;
    }

private:
    static constexpr std::size_t kLinearLimit = 16;
    std::unordered_set<std::string> names_;
};

RichEditToken opening_tag_token(std::string_view text, std::size_t p) {
    const std::size_t n = text.size();
    std::size_t i = p + 1;
    while (i < n && !is_markup_space(text[i]) && text[i] != '/' && text[i] != '=' &&
           text[i] != '>') {
        ++i;
    }
    const std::string_view name = text.substr(p + 1, i - (p + 1));
    if (name.empty() || name.find_first_of("\"'<") != std::string_view::npos) {
        return error_token(p, p, "invalid opening tag");
    }
    if (i == n) {
        return error_token(p, p, "unterminated opening tag");
    }

    RichEditTag tag;
    tag.name = std::string(name);
    tag.start = p;
    AttributeNames seen;
    while (true) {
        const std::size_t before_space = i;
        while (i < n && is_markup_space(text[i])) {
            ++i;
        }
        const bool skipped_space = i > before_space;
        if (i == n) {
            return error_token(p, p, "unterminated opening tag");
        }
        if (text[i] == '>') {
            tag.end = i + 1;
            RichEditToken token =
                span_token(tag.self_closing_slash ? RichEditTokenKind::EmptyElementTag
                                                  : RichEditTokenKind::StartTag,
                           p, i + 1);
            token.tag = std::move(tag);
            return token;
        }
        if (text[i] == '/' && i + 1 < n && text[i + 1] == '>') {
            tag.self_closing_slash = i;
            ++i;
            continue;
        }

        // An attribute: name, "=", quoted raw value.
        if (!skipped_space) {
            return error_token(p, i, "attribute requires whitespace");
        }
        const std::size_t name_start = i;
        while (i < n && !is_markup_space(text[i]) && !is_quote(text[i]) && text[i] != '/' &&
               text[i] != '<' && text[i] != '=' && text[i] != '>') {
            ++i;
        }
        if (i == name_start) {
            return error_token(p, i, "invalid attribute name");
        }
        const std::string_view attribute_name = text.substr(name_start, i - name_start);
        if (!seen.insert(attribute_name, tag.attributes)) {
            return error_token(p, i, "duplicate attribute");
        }
        while (i < n && is_markup_space(text[i])) {
            ++i;
        }
        if (i == n || text[i] != '=') {
            return error_token(p, i, "attribute requires equals");
        }
        ++i;
        while (i < n && is_markup_space(text[i])) {
            ++i;
        }
        if (i == n || !is_quote(text[i])) {
            return error_token(p, i, "attribute requires quotes");
        }
        const char quote = text[i];
        const std::size_t value_start = i + 1;
        const std::size_t value_end = text.find(quote, value_start);
        if (value_end == std::string_view::npos) {
            return error_token(p, value_start, "unterminated attribute");
        }
        const std::size_t angle = text.substr(0, value_end).find('<', value_start);
        if (angle != std::string_view::npos) {
            return error_token(p, angle, "unescaped angle in attribute");
        }
        tag.attributes.push_back(
            RichEditAttribute{std::string(attribute_name), value_start, value_end, quote});
        i = value_end + 1;
        if (i == n) {
            return error_token(p, p, "unterminated opening tag");
        }
    }
}

bool is_xml10_code_point(std::uint32_t c) {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
           (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

bool append_reference(std::string& out, std::string_view name) {
    if (name == "lt") {
        out += '<';
    } else if (name == "gt") {
        out += '>';
    } else if (name == "amp") {
        out += '&';
    } else if (name == "quot") {
        out += '"';
    } else if (name == "apos") {
        out += '\'';
    } else if (name.starts_with('#')) {
        const bool hex = name.size() > 1 && (name[1] == 'x' || name[1] == 'X');
        const std::optional<std::uint32_t> code = hex ? parse_reference_number(name.substr(2), 16)
                                                      : parse_reference_number(name.substr(1), 10);
        if (!code || !is_xml10_code_point(*code)) {
            return false;
        }
        append_utf8(out, static_cast<char32_t>(*code));
    } else {
        return false;
    }
    return true;
}

// The escape of one character in element text, or none when it is written as it is.
std::optional<std::string_view> xml_text_escape(char c) {
    switch (c) {
        case '&':
            return "&amp;";
        case '<':
            return "&lt;";
        case '>':
            return "&gt;";
        default:
            return std::nullopt;
    }
}

}  // namespace

std::optional<std::uint32_t> parse_reference_number(std::string_view digits, int base) {
    if (!digits.empty() && digits.front() == '+') {
        digits.remove_prefix(1);
    }
    if (digits.empty()) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    for (const char c : digits) {
        const int digit = decimal_or_hex_digit_value(c, base == 16);
        if (digit < 0) {
            return std::nullopt;
        }
        value = value * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(digit);
        if (value > 0xFFFFFFFFu) {
            return std::nullopt;
        }
    }
    return static_cast<std::uint32_t>(value);
}

RichEditToken next_rich_edit_token(std::string_view text, std::size_t& position) {
    const std::size_t p = position;
    if (p >= text.size()) {
        return span_token(RichEditTokenKind::EndOfInput, text.size(), text.size());
    }
    const std::string_view rest = text.substr(p);
    RichEditToken token;
    if (rest.front() != '<') {
        const std::size_t next = text.find('<', p);
        token = span_token(RichEditTokenKind::Text, p,
                           next == std::string_view::npos ? text.size() : next);
    } else if (rest.starts_with(kCdataOpen)) {
        token = delimited_token(text, p, p + kCdataOpen.size(), kCdataClose,
                                RichEditTokenKind::Cdata, "unterminated CDATA");
    } else if (rest.starts_with("<!--")) {
        token = delimited_token(text, p, p + 4, "-->", RichEditTokenKind::Comment,
                                "unterminated comment");
    } else if (rest.starts_with("<?")) {
        token = delimited_token(text, p, p + 2, "?>", RichEditTokenKind::ProcessingInstruction,
                                "unterminated processing instruction");
    } else if (rest.starts_with("<!")) {
        token = declaration_token(text, p);
    } else if (rest.starts_with("</")) {
        token = end_tag_token(text, p);
    } else {
        token = opening_tag_token(text, p);
    }
    if (token.kind != RichEditTokenKind::Error) {
        position = token.end;
    }
    return token;
}

std::optional<RichEditAttribute> find_rich_edit_attribute(const RichEditTag& tag,
                                                          std::string_view name) {
    for (const RichEditAttribute& attribute : tag.attributes) {
        if (attribute.name == name) {
            return attribute;
        }
    }
    return std::nullopt;
}

std::optional<std::string> decode_xml_entities(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t amp = text.find('&', i);
        if (amp == std::string_view::npos) {
            out.append(text.substr(i));
            break;
        }
        out.append(text.substr(i, amp - i));
        const std::size_t semicolon = text.find(';', amp + 1);
        if (semicolon == std::string_view::npos) {
            return std::nullopt;
        }
        const std::string_view name = text.substr(amp + 1, semicolon - (amp + 1));
        if (name.empty() || !append_reference(out, name)) {
            return std::nullopt;
        }
        i = semicolon + 1;
    }
    return out;
}

std::optional<std::string> decode_rich_edit_attribute_range(std::string_view text,
                                                            std::size_t start, std::size_t end) {
    if (start > end || end > text.size()) {
        return std::nullopt;
    }
    return decode_xml_entities(text.substr(start, end - start));
}

std::string escape_xml_text(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        if (const auto escape = xml_text_escape(c)) {
            out += *escape;
        } else {
            out += c;
        }
    }
    return out;
}

std::string escape_xml_attribute(std::string_view text, char quote) {
    const char escaped_quote = quote == '\'' ? '\'' : '"';
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        if (const auto escape = xml_text_escape(c)) {
            out += *escape;
        } else if (c == '\r') {
            out += "&#13;";
        } else if (c == '\n') {
            out += "&#10;";
        } else if (c == '\t') {
            out += "&#9;";
        } else if (c == escaped_quote) {
            out += escaped_quote == '\'' ? "&apos;" : "&quot;";
        } else {
            out += c;
        }
    }
    return out;
}

std::string escape_xml_text_or_cdata(std::string_view text, bool as_cdata) {
    if (!as_cdata) {
        return escape_xml_text(text);
    }
    return std::string(kCdataOpen) + replace_all(text, kCdataClose, "]]]]><![CDATA[>") +
           std::string(kCdataClose);
}

bool is_xml10_text(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const Utf8Char ch = decode_utf8_at(text, i);
        // A malformed sequence decodes as U+FFFD too; only the real three-byte form is text.
        if (ch.code_point == 0xFFFD && text.substr(i, ch.length) != "\xEF\xBF\xBD") {
            return false;
        }
        if (!is_xml10_code_point(static_cast<std::uint32_t>(ch.code_point))) {
            return false;
        }
        i += ch.length;
    }
    return true;
}

RichEditTag clone_rich_edit_tag(const RichEditTag& tag) {
    return tag;
}

}  // namespace qm
