#pragma once
// Byte builders and fakes shared by the clipboard write tests.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/clipboard/write/payload_conversions.h"
#include "platform/api/clipboard.h"
#include "tests/support/byte_text.h"

namespace qm::test {


// ASCII text as UTF-16LE with the closing NUL unit.
inline std::string wide_nul(std::string_view ascii) {
    std::string out;
    for (const char c : ascii) {
        out.push_back(c);
        out.push_back('\0');
    }
    out.append(2, '\0');
    return out;
}

inline std::string with_nul(std::string_view text) {
    return std::string(text) + std::string(1, '\0');
}

// The file-drop header: first path at 20, wide characters.
inline std::string file_drop_header() {
    return bytes({20, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0});
}

// A file-drop block of ASCII paths.
inline std::string file_drop_of(const std::vector<std::string>& paths) {
    std::string out = file_drop_header();
    for (const std::string& path : paths) {
        out += wide_nul(path);
    }
    out.append(2, '\0');
    return out;
}

// Conversions whose results show what they were given.
inline PayloadConversions marking_conversions() {
    PayloadConversions conversions;
    conversions.rich_edit_for_target =
        [](std::string_view rich, std::string_view source,
           ImRichFamily family) -> Expected<std::string, std::string> {
        return std::string(family == ImRichFamily::Wechat ? "wechat" : "qq") + "<" +
               std::string(source) + ">" + std::string(rich);
    };
    conversions.image_to_dib = [](std::string_view bytes) -> Expected<std::string, std::string> {
        return "DIB:" + std::to_string(bytes.size());
    };
    conversions.standard_text = [](std::string_view text) -> Expected<std::string, std::string> {
        return "STD(" + std::string(text) + ")";
    };
    return conversions;
}

// Conversions that all fail.
inline PayloadConversions failing_conversions() {
    PayloadConversions conversions;
    conversions.rich_edit_for_target = [](std::string_view, std::string_view,
                                          ImRichFamily) -> Expected<std::string, std::string> {
        return std::unexpected(std::string("no rich conversion"));
    };
    conversions.image_to_dib = [](std::string_view) -> Expected<std::string, std::string> {
        return std::unexpected(std::string("no bitmap"));
    };
    conversions.standard_text = [](std::string_view) -> Expected<std::string, std::string> {
        return std::unexpected(std::string("no action"));
    };
    return conversions;
}

}  // namespace qm::test
