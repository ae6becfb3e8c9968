/*
 * Splits a URI list into its entries and, the other way, writes paths as file URIs. The reader
 * returns views into the caller's text, so that text must outlive them. Both list writers encode
 * each path through file_uri and differ only in what they put around the URIs.
 */
#include "core/util/uri_list.h"

namespace qm {

std::vector<std::string_view> uri_list_entries(std::string_view text, UriListReading rules) {
    std::vector<std::string_view> entries;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // The last line may lack a line feed; the rest then becomes empty and the loop ends.
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (rules.trim_blanks) {
            while (!line.empty() &&
                   (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) {
                line.remove_suffix(1);
            }
            while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) {
                line.remove_prefix(1);
            }
        } else if (line.ends_with('\r')) {
            line.remove_suffix(1);
        }
        // Tested after the trimming, so a line of blanks alone is skipped with trim_blanks and
        // kept as an entry without it.
        if (line.empty() || line.front() == '#') {
            continue;
        }
        entries.push_back(line);
    }
    return entries;
}

namespace {

bool is_unreserved(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~' || c == '/';
}

}  // namespace

std::string file_uri(std::string_view path) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string uri = "file://";
    for (const char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        if (is_unreserved(byte)) {
            uri.push_back(c);
        } else {
            uri.push_back('%');
            // The high nibble comes first: a space, 0x20, becomes %20.
            uri.push_back(kHex[byte >> 4]);
            uri.push_back(kHex[byte & 15]);
        }
    }
    return uri;
}

std::string file_uri_list(const std::vector<std::string>& paths) {
    std::string list;
    for (const std::string& path : paths) {
        list += file_uri(path);
        list += "\r\n";
    }
    return list;
}

// No line feed follows the last URI, and no paths at all give just "copy".
std::string gnome_copied_files(const std::vector<std::string>& paths) {
    std::string text = "copy";
    for (const std::string& path : paths) {
        text += '\n';
        text += file_uri(path);
    }
    return text;
}

}  // namespace qm
