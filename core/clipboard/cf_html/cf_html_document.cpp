#include "core/clipboard/cf_html/cf_html_document.h"

#include <initializer_list>

#include "core/clipboard/cf_html/cf_html.h"
#include "core/util/numeric.h"
#include "core/util/text.h"
#include "core/util/utf.h"

namespace qm {

namespace {

// How far into a document the header offsets are looked for.
constexpr std::size_t kHeaderScanUnits = 16384;
// "Version:0.9" and the four offset lines, each value 10 digits: the header without the
// optional source line.
constexpr std::size_t kFixedHeaderLength = 105;

constexpr std::string_view kLowerStartMarker = "<!--startfragment-->";
constexpr std::string_view kLowerEndMarker = "<!--endfragment-->";

// The text after leading Unicode white space and byte-order marks.
std::string_view skip_leading_space_and_bom(std::string_view text) {
    std::size_t offset = 0;
    while (offset < text.size()) {
        const Utf8Char c = decode_utf8_at(text, offset);
        if (!is_unicode_whitespace(c.code_point) && c.code_point != 0xFEFF) {
            break;
        }
        offset += c.length;
    }
    return text.substr(offset);
}

bool is_char_boundary(std::string_view text, std::size_t offset) {
    return offset == text.size() ||
           (offset < text.size() && (static_cast<unsigned char>(text[offset]) & 0xC0) != 0x80);
}

// Rule 1 of the fragment bounds: between the first start marker and the first end marker
// after it. Lower-casing touches ASCII letters only, so offsets found in the copy hold in the
// text.
std::optional<std::pair<std::size_t, std::size_t>> marker_bounds(std::string_view text) {
    const std::string lowered = ascii_lower(text);
    const std::size_t start_marker = lowered.find(kLowerStartMarker);
    if (start_marker == std::string::npos) {
        return std::nullopt;
    }
    const std::size_t start = start_marker + kLowerStartMarker.size();
    const std::size_t end = lowered.find(kLowerEndMarker, start);
    if (end == std::string::npos) {
        return std::nullopt;
    }
    return std::pair{start, end};
}

// The StartFragment/EndFragment header values of a document, unchecked.
std::optional<std::pair<std::uint64_t, std::uint64_t>> header_fragment_offsets(
    std::string_view document) {
    const std::string_view header = utf16_prefix(document, kHeaderScanUnits);
    const std::optional<std::uint64_t> start = cf_html_header_number(header, "StartFragment:");
    const std::optional<std::uint64_t> end = cf_html_header_number(header, "EndFragment:");
    if (!start || !end) {
        return std::nullopt;
    }
    return std::pair{*start, *end};
}

// Rule 2 of the fragment bounds: the header offsets of a CF_HTML document, when they lie in
// the text, in order, on character boundaries.
std::optional<std::pair<std::size_t, std::size_t>> header_bounds(std::string_view text) {
    if (!is_cf_html(text)) {
        return std::nullopt;
    }
    const auto offsets = header_fragment_offsets(text);
    if (!offsets || offsets->first > offsets->second || offsets->second > text.size()) {
        return std::nullopt;
    }
    const auto start = static_cast<std::size_t>(offsets->first);
    const auto end = static_cast<std::size_t>(offsets->second);
    if (!is_char_boundary(text, start) || !is_char_boundary(text, end)) {
        return std::nullopt;
    }
    return std::pair{start, end};
}

std::string_view without_prefix_ci(std::string_view text, std::string_view prefix) {
    return starts_with_ascii_ci(text, prefix) ? text.substr(prefix.size()) : text;
}

std::string_view without_suffix_ci(std::string_view text, std::string_view suffix) {
    return ends_with_ascii_ci(text, suffix) ? text.substr(0, text.size() - suffix.size()) : text;
}

// Offset of the first "<", or 0 when the text has none.
std::size_t first_tag_offset(std::string_view text) {
    const std::size_t tag = text.find('<');
    return tag == std::string_view::npos ? 0 : tag;
}

// The body of a CF_HTML document being rebuilt: from its first "<" on, trailing NULs removed,
// with the markers put where its header offsets point when the body has none of its own.
std::string body_of_cf_html(std::string_view html) {
    const std::size_t tag = first_tag_offset(html);
    std::string body(trim_trailing_nul(html.substr(tag)));
    if (marker_bounds(body)) {
        return body;
    }
    const auto bounds = header_bounds(html);
    if (!bounds || bounds->first < tag) {
        return body;
    }
    const std::size_t start = bounds->first - tag;
    const std::size_t end = bounds->second - tag;
    if (end <= body.size() && start <= end && is_char_boundary(body, start) &&
        is_char_boundary(body, end)) {
        body.insert(end, kEndFragmentMarker);
        body.insert(start, kStartFragmentMarker);
    }
    return body;
}

// Puts the marker pair around the content of <body>, or around the whole body when it has no
// usable <body> element.
void insert_markers_around_body_content(std::string& body) {
    const std::string lowered = ascii_lower(body);
    const std::size_t body_tag = lowered.find("<body");
    if (body_tag != std::string::npos) {
        const std::size_t tag_end = lowered.find('>', body_tag);
        const std::size_t close_tag = lowered.rfind("</body");
        if (tag_end != std::string::npos && close_tag != std::string::npos &&
            close_tag >= tag_end + 1) {
            body.insert(close_tag, kEndFragmentMarker);
            body.insert(tag_end + 1, kStartFragmentMarker);
            return;
        }
    }
    body = std::string(kStartFragmentMarker) + body + std::string(kEndFragmentMarker);
}

// A header value: the decimal number with leading zeros to 10 digits.
std::string ten_digits(std::size_t value) {
    std::string digits = std::to_string(value);
    if (digits.size() < 10) {
        digits.insert(0, 10 - digits.size(), '0');
    }
    return digits;
}

std::string concat(std::initializer_list<std::string_view> parts) {
    std::size_t size = 0;
    for (const std::string_view part : parts) {
        size += part.size();
    }
    std::string out;
    out.reserve(size);
    for (const std::string_view part : parts) {
        out += part;
    }
    return out;
}

}  // namespace

bool is_cf_html(std::string_view text) {
    constexpr std::string_view kVersionKey = "version:";
    const std::string_view rest = skip_leading_space_and_bom(text);
    // A stray continuation byte right after the key is no character: not a header line.
    return starts_with_ascii_ci(rest, kVersionKey) && is_char_boundary(rest, kVersionKey.size());
}

std::string_view utf16_prefix(std::string_view text, std::size_t limit) {
    std::size_t units = 0;
    std::size_t offset = 0;
    while (offset < text.size()) {
        const Utf8Char c = decode_utf8_at(text, offset);
        const std::size_t width = c.code_point > 0xFFFF ? 2 : 1;
        if (units + width > limit) {
            break;
        }
        units += width;
        offset += c.length;
    }
    return text.substr(0, offset);
}

std::optional<std::uint64_t> cf_html_header_number(std::string_view header, std::string_view key) {
    while (!header.empty()) {
        const std::size_t line_end = header.find('\n');
        std::string_view line = header.substr(0, line_end);
        header =
            line_end == std::string_view::npos ? std::string_view{} : header.substr(line_end + 1);
        while (line.ends_with('\r')) {
            line.remove_suffix(1);
        }
        if (!line.starts_with(key)) {
            continue;
        }
        return parse_decimal<std::uint64_t>(trim_unicode(line.substr(key.size())));
    }
    return std::nullopt;
}

std::optional<std::pair<std::size_t, std::size_t>> html_fragment_bounds(std::string_view text) {
    if (auto bounds = marker_bounds(text)) {
        return bounds;
    }
    return header_bounds(text);
}

std::optional<std::string_view> cf_html_marked_fragment(std::string_view text) {
    const auto bounds = marker_bounds(text);
    if (!bounds) {
        return std::nullopt;
    }
    return text.substr(bounds->first, bounds->second - bounds->first);
}

std::optional<ParsedCfHtml> parse_cf_html(std::string_view document) {
    if (!is_cf_html(document)) {
        return std::nullopt;
    }
    ParsedCfHtml parsed;
    parsed.source_url = cf_html_source_url(document);
    if (const auto marked = cf_html_marked_fragment(document)) {
        parsed.fragment = std::string(*marked);
        return parsed;
    }
    const auto offsets = header_fragment_offsets(document);
    if (!offsets || offsets->first >= offsets->second || offsets->second > document.size()) {
        return std::nullopt;
    }
    std::string_view fragment =
        document.substr(static_cast<std::size_t>(offsets->first),
                        static_cast<std::size_t>(offsets->second - offsets->first));
    if (!is_valid_utf8(fragment)) {
        return std::nullopt;
    }
    fragment = without_prefix_ci(fragment, kStartFragmentMarker);
    fragment = without_suffix_ci(fragment, kEndFragmentMarker);
    parsed.fragment = std::string(fragment);
    return parsed;
}

bool looks_like_html_document(std::string_view text) {
    const std::string_view rest = skip_leading_space_and_bom(text);
    return starts_with_ascii_ci(rest, "<html") || starts_with_ascii_ci(rest, "<!doctype");
}

std::string build_cf_html(std::string_view html, std::optional<std::string_view> source_url) {
    std::string source_line;
    if (source_url && !is_blank(*source_url)) {
        source_line = concat({"SourceURL:", trim_unicode(*source_url), "\r\n"});
    }

    std::string body;
    if (is_cf_html(html)) {
        body = body_of_cf_html(html);
    } else if (!looks_like_html_document(html) && !marker_bounds(html)) {
        body = concat({"<html><body>\r\n", kStartFragmentMarker, html, kEndFragmentMarker,
                       "\r\n</body></html>"});
    } else {
        // A full document, or a fragment that already carries its marker pair (wrapping that
        // in a second pair would cut the fragment at the inner end marker).
        body = std::string(html);
    }
    if (!marker_bounds(body)) {
        insert_markers_around_body_content(body);
    }

    const auto fragment = marker_bounds(body);
    const std::size_t start_html = kFixedHeaderLength + source_line.size();
    const std::size_t end_html = start_html + body.size();
    const std::size_t start_fragment = start_html + (fragment ? fragment->first : 0);
    const std::size_t end_fragment = start_html + (fragment ? fragment->second : body.size());
    return concat({"Version:0.9\r\nStartHTML:", ten_digits(start_html), "\r\nEndHTML:",
                   ten_digits(end_html), "\r\nStartFragment:", ten_digits(start_fragment),
                   "\r\nEndFragment:", ten_digits(end_fragment), "\r\n", source_line, body});
}

std::string merge_edited_html(std::optional<std::string_view> previous, std::string_view edited,
                              std::optional<std::string_view> source_url_override) {
    if (edited.empty()) {
        return {};
    }
    const std::string_view old = previous.value_or(std::string_view{});
    if (!source_url_override && edited == old) {
        return std::string(old);
    }
    // The override, else the source URL of the document that is rebuilt.
    const auto url_of = [&](std::string_view document) -> std::optional<std::string> {
        if (source_url_override) {
            return std::string(*source_url_override);
        }
        return cf_html_source_url(document);
    };

    if (is_cf_html(edited)) {
        return build_cf_html(edited, as_view(url_of(edited)));
    }
    const std::optional<std::string> old_url = url_of(old);
    if (!is_cf_html(old)) {
        return build_cf_html(edited, as_view(old_url));
    }
    if (!source_url_override) {
        if (const auto parsed = parse_cf_html(old); parsed && parsed->fragment == edited) {
            return std::string(old);
        }
    }
    if (looks_like_html_document(edited)) {
        return build_cf_html(edited, as_view(old_url));
    }

    // Splice the edit into the old body in place of the old fragment, keeping everything
    // around it.
    const auto bounds = html_fragment_bounds(old);
    const std::size_t tag = first_tag_offset(old);
    if (!bounds || bounds->first < tag) {
        return build_cf_html(edited, as_view(old_url));
    }
    const std::string_view before = old.substr(tag, bounds->first - tag);
    const std::string_view after = old.substr(bounds->second);
    std::string body = concat({before, edited, after});
    if (!contains_start_fragment_marker(ascii_lower(body))) {
        // The old fragment was delimited by header offsets only: mark the edit itself.
        body = concat({before, kStartFragmentMarker, edited, kEndFragmentMarker, after});
    }
    return build_cf_html(trim_trailing_nul(body), as_view(old_url));
}

std::string_view trim_trailing_nul(std::string_view text) {
    while (text.ends_with('\0')) {
        text.remove_suffix(1);
    }
    return text;
}

bool contains_start_fragment_marker(std::string_view lowered_text) {
    return lowered_text.find(kLowerStartMarker) != std::string_view::npos;
}

}  // namespace qm
