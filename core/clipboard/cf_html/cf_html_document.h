#pragma once
// CF_HTML documents as a whole: recognising one, reading its header offsets and fragment,
// building a complete document from any HTML text, and rebuilding a stored document after its
// fragment was edited. Offsets and lengths are byte counts of the UTF-8 text, counted from the
// first byte of the whole document (header included).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace qm {

// The fragment markers as written; they are found in any ASCII letter case.
inline constexpr std::string_view kStartFragmentMarker = "<!--StartFragment-->";
inline constexpr std::string_view kEndFragmentMarker = "<!--EndFragment-->";

// What a CF_HTML document carries for its readers.
struct ParsedCfHtml {
    std::string fragment;
    std::optional<std::string> source_url;

    bool operator==(const ParsedCfHtml&) const = default;
};

// True when the text, after leading Unicode white space and byte-order marks, begins with
// "version:" in any ASCII letter case.
bool is_cf_html(std::string_view text);

// The longest prefix whose UTF-16 length does not exceed `limit` units.
std::string_view utf16_prefix(std::string_view text, std::size_t limit);

// The decimal value of the first header line that starts with `key` (exact spelling), trimmed;
// an optional "+" before the digits. None when that line holds anything else or no such line
// exists.
std::optional<std::uint64_t> cf_html_header_number(std::string_view header, std::string_view key);

// The fragment as a byte range [first, second) of this text: between the markers, else (for a
// CF_HTML document) at the header's StartFragment/EndFragment offsets when they are usable.
std::optional<std::pair<std::size_t, std::size_t>> html_fragment_bounds(std::string_view text);

// The text between the first start marker and the first end marker after it.
std::optional<std::string_view> cf_html_marked_fragment(std::string_view text);

// The fragment and source URL of a CF_HTML document; none for other texts or when no fragment
// can be found.
std::optional<ParsedCfHtml> parse_cf_html(std::string_view document);

// True when the text, after leading white space, starts a full HTML document ("<html" or
// "<!doctype", ASCII case ignored).
bool looks_like_html_document(std::string_view text);

// A complete CF_HTML document (header, optional "SourceURL:" line, body with one marker pair)
// for any HTML text: a fragment, a full document, or a CF_HTML document to rebuild.
std::string build_cf_html(std::string_view html, std::optional<std::string_view> source_url);

// The document to store after an edit of `edited` over the stored `previous` document: the
// previous text when nothing changed, else a rebuilt document that keeps what lies outside the
// previous fragment and carries `source_url_override`, else the rebuilt document's own URL.
// An empty edit gives the empty text.
std::string merge_edited_html(std::optional<std::string_view> previous, std::string_view edited,
                              std::optional<std::string_view> source_url_override);

// The text without trailing NUL characters.
std::string_view trim_trailing_nul(std::string_view text);

// True when an ASCII-lower-cased text contains "<!--startfragment-->".
bool contains_start_fragment_marker(std::string_view lowered_text);

}  // namespace qm
