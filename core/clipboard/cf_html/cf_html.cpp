#include "core/clipboard/cf_html/cf_html.h"

#include <cstddef>

#include "core/util/text.h"
#include "core/util/utf.h"

namespace qm {

namespace {

constexpr std::size_t kSourceUrlScanUnits = 4096;

// The longest prefix whose UTF-16 length does not exceed `limit` units.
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

}  // namespace

std::optional<std::string> cf_html_source_url(std::string_view text) {
    std::string_view header = utf16_prefix(text, kSourceUrlScanUnits);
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
