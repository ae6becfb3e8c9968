#pragma once
// What the program puts on the clipboard, described before it is written: an ordered list of
// formats and their bytes, the byte layouts every payload builder shares (UTF-16LE text ending in
// one NUL unit, UTF-8 text ending in one NUL byte, the file-drop block), and the check that turns
// a payload into entries the clipboard can take.

#include <string>
#include <string_view>
#include <vector>

#include "core/clipboard/images/clipboard_formats.h"
#include "core/util/expected.h"
#include "platform/api/clipboard.h"

namespace qm {

// "No clipboard data to copy.": a payload or write with nothing in it.
inline constexpr std::string_view kNoClipboardDataMessage = "No clipboard data to copy.";

// Entries in the order they are set on the clipboard (builders put the plain text first).
using ClipboardPayload = std::vector<platform::ClipboardEntry>;

// A payload that passed encode_clipboard_payload; what a clipboard write takes. Empty only where
// a builder had nothing to write on purpose (headless mode).
struct EncodedClipboardPayload {
    std::vector<platform::ClipboardEntry> entries;

    bool operator==(const EncodedClipboardPayload&) const = default;
};

// The text as UTF-16LE code units followed by one NUL unit (two zero bytes for an empty text).
std::string utf16le_nul_bytes(std::string_view text);
// Appends one entry holding the UTF-8 bytes followed by one 0x00 byte.
void push_entry_with_nul(ClipboardPayload& payload, std::string_view format, std::string_view utf8);
// The file-drop block of the paths, written unchanged: a 20-byte header (first-path offset 20,
// point 0/0, not in the non-client area, wide characters), each path as UTF-16LE ending in one
// NUL unit, one more NUL unit.
std::string file_drop_bytes(const std::vector<std::string>& paths);
// Appends one file-drop entry for the paths.
void add_file_drop_entry(ClipboardPayload& payload, const std::vector<std::string>& paths);

// The payload as entries to write; "No clipboard data to copy." when it is empty and
// "RegisterClipboardFormatW failed for <name>" for a format name no clipboard can carry (empty or
// holding a NUL). Nothing of a failed payload is kept.
Expected<EncodedClipboardPayload, std::string> encode_clipboard_payload(ClipboardPayload payload);

}  // namespace qm
