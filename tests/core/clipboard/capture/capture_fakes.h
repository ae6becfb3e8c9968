#pragma once
// Stand-ins for the capture's outside services and builders of clipboard bytes in the layouts
// the backends use (UTF-16LE text ending in NUL and its text entry, the file-drop block, PNG
// chunks).

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/clipboard/capture/capture_services.h"
#include "core/util/utf.h"
#include "platform/api/clipboard.h"
#include "platform/api/handles.h"

namespace qm::test {

// The program under test and another one that copies.
constexpr platform::ProcessId kOwnProcess = 1000;
constexpr platform::ProcessId kOtherProcess = 42;

// Payload text is UTF-8 up to the first NUL; an action object is any such text; expressions
// answer from a table; messenger HTML is never recognised; the perceptual hash is fixed.
class FakeCaptureServices final : public CaptureServices {
public:
    std::map<std::string, std::string, std::less<>> expression_results;
    std::optional<ImportedImRich> imported;

    Expected<std::optional<std::string>, std::string> decode_payload_text(
        std::string_view bytes) const override {
        bytes = bytes.substr(0, bytes.find('\0'));
        return bytes.empty() ? std::nullopt : std::optional<std::string>(bytes);
    }
    Expected<std::optional<std::string>, std::string> parse_action_object(
        std::string_view bytes) const override {
        return decode_payload_text(bytes);
    }
    Expected<std::optional<std::string>, std::string> evaluate_text_expression(
        std::string_view text, std::string_view expression) const override {
        const auto found =
            expression_results.find(std::string(expression) + "|" + std::string(text));
        if (found == expression_results.end()) {
            return std::nullopt;
        }
        return found->second;
    }
    Expected<std::optional<ImportedImRich>, std::string> import_messenger_html(
        std::string_view, std::string_view, std::string_view,
        const std::filesystem::path&) const override {
        return imported;
    }
    // The fragment between the markers (else the whole text) without its tags.
    Expected<std::string, std::string> html_plain_text(std::string_view html) const override {
        const std::size_t start = html.find("<!--StartFragment-->");
        const std::size_t end = html.find("<!--EndFragment-->");
        if (start != std::string_view::npos && end != std::string_view::npos && start < end) {
            html = html.substr(start, end - start);
        }
        std::string text;
        bool in_tag = false;
        for (const char c : html) {
            if (c == '<' || c == '>') {
                in_tag = c == '<';
            } else if (!in_tag) {
                text += c;
            }
        }
        return text;
    }
    Expected<std::optional<std::string>, std::string> perceptual_image_hash(
        std::string_view) const override {
        return std::string("phash");
    }
};

inline std::string utf16le(std::string_view utf8, bool nul = true) {
    std::string bytes;
    for (const char16_t unit : to_utf16(utf8)) {
        bytes.push_back(static_cast<char>(unit & 0xFF));
        bytes.push_back(static_cast<char>(unit >> 8));
    }
    if (nul) {
        bytes.append(2, '\0');
    }
    return bytes;
}

// A text entry as the backends offer it: CF_UNICODETEXT in UTF-16LE, ending in NUL.
inline platform::ClipboardEntry text_entry(std::string_view text) {
    return {std::string(platform::kUnicodeTextFormat), utf16le(text)};
}

// A file-drop block: DROPFILES header (paths at 20, wide), the paths, a closing NUL unit.
inline std::string file_drop(const std::vector<std::string>& paths) {
    std::string bytes = {20, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0};
    for (const std::string& path : paths) {
        bytes += utf16le(path);
    }
    bytes.append(2, '\0');
    return bytes;
}

inline std::string big_endian(std::uint32_t value) {
    return {static_cast<char>(value >> 24), static_cast<char>(value >> 16),
            static_cast<char>(value >> 8), static_cast<char>(value)};
}

inline std::string png_chunk(std::string_view type, std::string_view data) {
    return big_endian(static_cast<std::uint32_t>(data.size())) + std::string(type) +
           std::string(data) + std::string(4, '\0');
}

// The chunk structure of a PNG of the given size (the pixel data is not meant to decode).
inline std::string png_bytes(std::uint32_t width = 2, std::uint32_t height = 1) {
    std::string header = big_endian(width) + big_endian(height) + std::string("\x08\x06\0\0\0", 5);
    return std::string("\x89PNG\r\n\x1a\n", 8) + png_chunk("IHDR", header) +
           png_chunk("IDAT", "pixels") + png_chunk("IEND", "");
}

}  // namespace qm::test
