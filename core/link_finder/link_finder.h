#pragma once
// Finds web links and Windows paths inside plain text, so that item bodies can show them as
// clickable runs and the history can be filtered for items that hold a link.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

namespace qm {

// What a found link points at.
enum class ContentLinkKind {
    Web = 0,   // an http or https URL (also built from a "www." host or a bare domain)
    Path = 1,  // a drive or UNC path (also decoded from a "file://" URL)
};

// One link found in a text: its kind, its normalised target, and its byte range in the text
// (start inclusive, end exclusive, both on character boundaries).
struct ContentLink {
    ContentLinkKind kind = ContentLinkKind::Web;
    std::string target;
    std::size_t start = 0;
    std::size_t end = 0;

    bool operator==(const ContentLink&) const = default;
};

// The domain rules: every top-level domain (lower case, "xn--" forms), and those that are also
// common file-name extensions, which a bare domain may not end in.
struct TldTable {
    std::unordered_set<std::string> tlds;
    std::unordered_set<std::string> ambiguous_file_suffixes;
};

// The links of a UTF-8 text, ordered by start, never overlapping (lines are searched apart).
std::vector<ContentLink> find_content_links(std::string_view text);

// Whether the text holds at least one web link (paths do not count).
bool text_contains_link(std::string_view text);

// UTF-16 ranges (start, end) of the text as byte ranges, sorted and merged; negative values
// count as 0, ends are clipped to the text, empty ranges dropped, and a range that cuts a
// character covers the whole character.
std::vector<std::pair<std::size_t, std::size_t>> map_utf16_ranges_to_bytes(
    std::string_view text, const std::vector<std::pair<std::int32_t, std::int32_t>>& ranges);

// The process-wide domain rules, read from the embedded document on first use.
const TldTable& tld_table();

}  // namespace qm
