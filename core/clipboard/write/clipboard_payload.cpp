#include "core/clipboard/write/clipboard_payload.h"

#include <cstdint>
#include <utility>

#include "core/util/utf.h"

namespace qm {
namespace {

void append_u16le(std::string& out, std::uint16_t unit) {
    out.push_back(static_cast<char>(unit & 0xFF));
    out.push_back(static_cast<char>(unit >> 8));
}

void append_u32le(std::string& out, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) {
        out.push_back(static_cast<char>((value >> shift) & 0xFF));
    }
}

void append_utf16le_nul(std::string& out, std::string_view text) {
    for (const char16_t unit : to_utf16(text)) {
        append_u16le(out, static_cast<std::uint16_t>(unit));
    }
    append_u16le(out, 0);
}

// The offset of the first path: the header is five 32-bit fields.
constexpr std::uint32_t kFileDropHeaderBytes = 20;

}  // namespace

std::string utf16le_nul_bytes(std::string_view text) {
    std::string out;
    out.reserve(text.size() * 2 + 2);
    append_utf16le_nul(out, text);
    return out;
}

void push_entry_with_nul(ClipboardPayload& payload, std::string_view format,
                         std::string_view utf8) {
    std::string bytes;
    bytes.reserve(utf8.size() + 1);
    bytes.append(utf8);
    bytes.push_back('\0');
    payload.push_back({std::string(format), std::move(bytes)});
}

std::string file_drop_bytes(const std::vector<std::string>& paths) {
    std::string out;
    append_u32le(out, kFileDropHeaderBytes);
    append_u32le(out, 0);  // pt.x
    append_u32le(out, 0);  // pt.y
    append_u32le(out, 0);  // fNC
    append_u32le(out, 1);  // fWide
    for (const std::string& path : paths) {
        append_utf16le_nul(out, path);
    }
    append_u16le(out, 0);
    return out;
}

void add_file_drop_entry(ClipboardPayload& payload, const std::vector<std::string>& paths) {
    payload.push_back({std::string(platform::kFileDropFormat), file_drop_bytes(paths)});
}

Expected<EncodedClipboardPayload, std::string> encode_clipboard_payload(ClipboardPayload payload) {
    if (payload.empty()) {
        return std::unexpected(std::string(kNoClipboardDataMessage));
    }
    for (const platform::ClipboardEntry& entry : payload) {
        // A format is named to the desktop as a NUL-terminated text, so an empty name or one
        // holding a NUL cannot be registered.
        if (entry.format.empty() || entry.format.find('\0') != std::string::npos) {
            return std::unexpected("RegisterClipboardFormatW failed for " + entry.format);
        }
    }
    return EncodedClipboardPayload{std::move(payload)};
}

}  // namespace qm
