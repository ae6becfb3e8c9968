/*
 * Pins the exact bytes behind the clipboard formats: UTF-16 text, file drop blocks and named text
 * entries, then the step that encodes a payload. Tables pair an input with its expected bytes, so
 * a change of byte order, terminator or layout fails a named case. A payload grows entry by entry
 * and keeps that order, and encoding refuses one that is empty or has an unusable format name.
 */
#include "core/clipboard/write/clipboard_payload.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/core/clipboard/write/write_test_helpers.h"

namespace qm {
namespace {

using test::bytes;
using test::file_drop_header;

struct Utf16Case {
    std::string name;
    std::string text;
    std::string bytes;
};

TEST(ClipboardPayload, TextIsUtf16LittleEndianWithOneNulUnit) {
    // In the surrogate case U+1F600 less 0x10000 is 0xF600. Its upper ten bits, 0x3D, give D83D
    // and its lower ten, 0x200, give DE00; both are stored low byte first.
    const std::vector<Utf16Case> cases = {
        {"empty text is one NUL unit", "", bytes({0, 0})},
        {"ASCII", "Ab", bytes({'A', 0, 'b', 0, 0, 0})},
        {"two-byte UTF-8", "\xC3\xA9", bytes({0xE9, 0, 0, 0})},
        {"three-byte UTF-8", "\xE4\xB8\xAD", bytes({0x2D, 0x4E, 0, 0})},
        {"above U+FFFF as a surrogate pair", "\xF0\x9F\x98\x80",
         bytes({0x3D, 0xD8, 0x00, 0xDE, 0, 0})},
        {"an inner NUL is kept", std::string("a\0b", 3), bytes({'a', 0, 0, 0, 'b', 0, 0, 0})},
    };
    for (const Utf16Case& c : cases) {
        EXPECT_EQ(utf16le_nul_bytes(c.text), c.bytes) << c.name;
    }
}

struct FileDropCase {
    std::string name;
    std::vector<std::string> paths;
    std::string bytes;
};

TEST(ClipboardPayload, FileDropBlockLayout) {
    // Each path ends in a two-byte NUL and the list in one more. For C:\a that makes a 20-byte
    // header + 8 + 2 + 2 = 32 bytes.
    const std::vector<FileDropCase> cases = {
        {"one four-character path is 32 bytes",
         {"C:\\a"},
         file_drop_header() + bytes({'C', 0, ':', 0, '\\', 0, 'a', 0, 0, 0, 0, 0})},
        {"no paths is the header and the final NUL", {}, file_drop_header() + bytes({0, 0})},
        {"paths in list order, unchanged",
         {"/b", "/a"},
         file_drop_header() + bytes({'/', 0, 'b', 0, 0, 0, '/', 0, 'a', 0, 0, 0, 0, 0})},
        {"non-ASCII path as UTF-16",
         {"/\xC3\xA9"},
         file_drop_header() + bytes({'/', 0, 0xE9, 0, 0, 0, 0, 0})},
    };
    for (const FileDropCase& c : cases) {
        ClipboardPayload payload;
        add_file_drop_entry(payload, c.paths);
        ASSERT_EQ(payload.size(), 1u) << c.name;
        EXPECT_EQ(payload[0].format, platform::kFileDropFormat) << c.name;
        EXPECT_EQ(payload[0].bytes, c.bytes) << c.name;
    }
    EXPECT_EQ(file_drop_bytes({"C:\\a"}).size(), 32u);
}

TEST(ClipboardPayload, NamedTextEntryEndsInOneNulByte) {
    ClipboardPayload payload;
    // The terminator is part of the stored bytes, so the two characters here become three bytes.
    push_entry_with_nul(payload, kSyncOriginFormat, "{}");
    push_entry_with_nul(payload, platform::kHtmlFormat, "");
    ASSERT_EQ(payload.size(), 2u);
    EXPECT_EQ(payload[0],
              (platform::ClipboardEntry{"StowLark.SyncOrigin.v1", bytes({'{', '}', 0})}));
    EXPECT_EQ(payload[1], (platform::ClipboardEntry{"HTML Format", bytes({0})}));
}

TEST(ClipboardPayload, EncodingKeepsEntriesInOrder) {
    ClipboardPayload payload = {{"CF_UNICODETEXT", bytes({0, 0})}, {"PNG", "png"}};
    const auto encoded = encode_clipboard_payload(payload);
    ASSERT_TRUE(encoded) << encoded.error();
    EXPECT_EQ(encoded->entries, payload);
}

TEST(ClipboardPayload, EncodingRefusesEmptyPayloadsAndUnnameableFormats) {
    EXPECT_EQ(encode_clipboard_payload({}).error(), "No clipboard data to copy.");
    // One bad entry refuses the whole payload, although the entry before it is well formed.
    EXPECT_EQ(encode_clipboard_payload({{"CF_UNICODETEXT", "x"}, {"", "y"}}).error(),
              "RegisterClipboardFormatW failed for ");
    // The explicit length keeps the inner NUL in the name; a plain literal would end at "a" and be
    // a valid name.
    EXPECT_FALSE(encode_clipboard_payload({{std::string("a\0b", 3), "y"}}));
}

}  // namespace
}  // namespace qm
