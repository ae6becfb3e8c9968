/*
 * Finds the source address by narrowing one view of the text, first to the header, then to the
 * rest of the key's line, and copies only the final trimmed value.
 */
#include "core/clipboard/cf_html/cf_html.h"

#include <cstddef>

#include "core/clipboard/cf_html/cf_html_document.h"
#include "core/util/text.h"

namespace qm {

namespace {

constexpr std::size_t kSourceUrlScanUnits = 4096;

}  // namespace

std::optional<std::string> cf_html_source_url(std::string_view text) {
    std::string_view header = utf16_prefix(text, kSourceUrlScanUnits);
    // Stopping at the first tag keeps a "sourceurl:" inside the HTML itself from being taken for
    // the header's.
    if (const std::size_t tag = header.find('<'); tag != std::string_view::npos) {
        header = header.substr(0, tag);
    }
    // Lower-casing touches ASCII letters only, so offsets found in the copy hold in the text.
    constexpr std::string_view kKey = "sourceurl:";
    const std::size_t key = ascii_lower(header).find(kKey);
    if (key == std::string::npos) {
        return std::nullopt;
    }
    std::string_view value = header.substr(key + kKey.size());
    // Without a line break the value runs to the end of the header.
    if (const std::size_t end = value.find_first_of("\r\n"); end != std::string_view::npos) {
        value = value.substr(0, end);
    }
    value = trim_unicode(value);
    if (value.empty()) {
        return std::nullopt;
    }
    return std::string(value);
}

}  // namespace qm
