#include "core/clipboard/capture/clipboard_snapshot.h"
#include "core/clipboard/images/png_check.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/sim/sim_clipboard.h"
#include "tests/core/clipboard/capture/capture_fakes.h"
#include "tests/support/fake_clipboard.h"

namespace qm {
namespace {

using platform::ClipboardEntry;
using test::file_drop;
using test::png_bytes;
using test::text_entry;
using test::utf16le;

using test::kOtherProcess;

class SnapshotReading : public ::testing::Test {
protected:
    test::FakeClipboard clipboard{test::kOwnProcess};
    test::FakeCaptureServices services;
    std::vector<std::chrono::milliseconds> pauses;
    ClipboardReader reader{clipboard, services,
                           [this](std::chrono::milliseconds wait) { pauses.push_back(wait); }};

    void copy(std::vector<ClipboardEntry> entries) {
        clipboard.sim().copy_from(kOtherProcess, std::move(entries));
    }
};

TEST_F(SnapshotReading, OnePassReadsEveryRepresentation) {
    copy({text_entry("hello"),
          {std::string(platform::kHtmlFormat), std::string("Version:0.9\r\n<b>hello</b>") + '\0'},
          {std::string(kSourceUrlFormat), std::string("  https://example.com/a  ") + '\0'},
          {std::string(platform::kFileDropFormat), file_drop({"/tmp/a.txt", "/tmp/b c.txt"})},
          {std::string(platform::kPngFormat), png_bytes()},
          {std::string(kWeChatRichEditFormat), "<WeChatRichEditFormat></WeChatRichEditFormat>"},
          {std::string(kActionStepsFormat), std::string("steps") + '\0'},
          {std::string(kActionItemFormat), R"({"Id":"run-it"})"}});
    auto read = read_clipboard_payload(reader, true, false, 0);
    ASSERT_TRUE(read.has_value());
    ASSERT_TRUE(read->has_value());
    const ClipboardSnapshot& snapshot = (*read)->snapshot;
    EXPECT_EQ(snapshot.text, "hello");
    EXPECT_EQ(snapshot.html, "Version:0.9\r\n<b>hello</b>");
    EXPECT_EQ(snapshot.source_url, "https://example.com/a");
    EXPECT_EQ(snapshot.files, (std::vector<std::string>{"/tmp/a.txt", "/tmp/b c.txt"}));
    EXPECT_EQ(snapshot.image_png, png_bytes());
    EXPECT_TRUE(snapshot.image_format_present);
    EXPECT_EQ(snapshot.wechat_rich_edit, "<WeChatRichEditFormat></WeChatRichEditFormat>");
    EXPECT_FALSE(snapshot.qq_rich_edit);
    EXPECT_EQ(snapshot.action_steps, "steps");
    EXPECT_EQ(snapshot.action_item, R"({"Id":"run-it"})");
    EXPECT_FALSE(snapshot.excluded);
    EXPECT_FALSE(snapshot.sync_origin);
    EXPECT_EQ((*read)->sequence, clipboard.sequence_number());
}

TEST_F(SnapshotReading, ACopyBetweenTwoFormatReadsAbortsTheSnapshot) {
    copy({text_entry("first"),
          {std::string(platform::kHtmlFormat), std::string("<i>first</i>") + '\0'}});
    clipboard.after_read = [this](std::string_view format) {
        if (format == platform::kHtmlFormat) {
            clipboard.after_read = nullptr;
            copy({text_entry("second")});
        }
    };
    auto read = read_clipboard_payload(reader, true, false, 0);
    ASSERT_FALSE(read.has_value());
    EXPECT_EQ(read.error(), (ClipboardReadAbort{kReadAbortChanged, 0}));
}

TEST_F(SnapshotReading, ACopyAfterTheLastStepIsSeenByTheNextStepOfTheChain) {
    copy({text_entry("first")});
    ClipboardReadState state;
    auto opened = open_clipboard_snapshot(reader, state);
    ASSERT_TRUE(opened.has_value());
    ASSERT_TRUE(state.has_expected_sequence);
    copy({text_entry("second")});
    ClipboardSnapshot snapshot = *opened;
    EXPECT_EQ(read_snapshot_text(reader, state, snapshot).error(),
              (ClipboardReadAbort{kReadAbortChanged, 0}));
    EXPECT_FALSE(snapshot.text);
}

TEST_F(SnapshotReading, OwnContentIsSkippedOnlyWhenAsked) {
    ASSERT_TRUE(clipboard.sim().write({text_entry("mine")}, std::nullopt).has_value());
    auto skipped = read_clipboard_payload(reader, true, false, 0);
    ASSERT_TRUE(skipped.has_value());
    EXPECT_FALSE(skipped->has_value());

    auto read = read_clipboard_payload(reader, false, false, 0);
    ASSERT_TRUE(read.has_value());
    ASSERT_TRUE(read->has_value());
    EXPECT_EQ((*read)->snapshot.text, "mine");

    ClipboardReadState state;
    state.skip_own_content = true;
    auto opened = open_clipboard_snapshot(reader, state);
    ASSERT_TRUE(opened.has_value());
    EXPECT_TRUE(state.own_content_seen);
    EXPECT_EQ(*opened, ClipboardSnapshot());
}

TEST_F(SnapshotReading, ABusyOwnerAbortsWithTheExpectedSequenceWhenThereIsOne) {
    copy({text_entry("x")});
    clipboard.sim().set_busy(true);
    ClipboardReadState fresh;
    EXPECT_EQ(read_clipboard_format(reader, fresh, platform::kUnicodeTextFormat).error(),
              (ClipboardReadAbort{kReadAbortBusy, 0}));
    ClipboardReadState chained;
    chained.has_expected_sequence = true;
    chained.expected_sequence = clipboard.sequence_number();
    EXPECT_EQ(read_clipboard_format(reader, chained, platform::kUnicodeTextFormat).error(),
              (ClipboardReadAbort{kReadAbortBusyExpected, clipboard.sequence_number()}));
}

TEST_F(SnapshotReading, AnExpectedSequenceThatMovedOnIsChanged) {
    copy({text_entry("x")});
    ClipboardReadState state;
    state.has_expected_sequence = true;
    state.expected_sequence = clipboard.sequence_number() - 1;
    EXPECT_EQ(open_clipboard_snapshot(reader, state).error(),
              (ClipboardReadAbort{kReadAbortChanged, 0}));
}

TEST_F(SnapshotReading, BlocksAreReadUpTo32MiBInclusive) {
    const std::string exact(platform::kMaxClipboardFormatBytes, 'a');
    copy({{"Custom", exact}});
    ClipboardReadState state;
    auto read = read_clipboard_format(reader, state, "Custom");
    ASSERT_TRUE(read.has_value());
    ASSERT_TRUE(read->has_value());
    EXPECT_EQ((*read)->size(), exact.size());

    copy({{"Custom", exact + "a"}, {"Empty", ""}});
    ClipboardReadState next;
    EXPECT_FALSE(read_clipboard_format(reader, next, "Custom").value().has_value());
    EXPECT_FALSE(read_clipboard_format(reader, next, "Empty").value().has_value());
    EXPECT_EQ(next.expected_sequence, clipboard.sequence_number());
}

TEST_F(SnapshotReading, AnExcludedCopyYieldsOnlyTheFlagWhenOwnContentIsSkipped) {
    copy({text_entry("password"), {std::string(kExcludeFromMonitorFormat), ""}});
    auto read = read_clipboard_payload(reader, true, false, 0);
    ASSERT_TRUE(read.has_value() && read->has_value());
    ClipboardSnapshot expected;
    expected.excluded = true;
    EXPECT_EQ((*read)->snapshot, expected);

    auto unskipped = read_clipboard_payload(reader, false, false, 0);
    ASSERT_TRUE(unskipped.has_value() && unskipped->has_value());
    EXPECT_TRUE((*unskipped)->snapshot.excluded);
    EXPECT_EQ((*unskipped)->snapshot.text, "password");
}

TEST_F(SnapshotReading, TheSyncOriginMarkerIsRead) {
    copy({text_entry("from phone"),
          {std::string(kSyncOriginFormat), std::string(R"({"eventId":"e1"})") + '\0'}});
    ClipboardReadState state;
    auto opened = open_clipboard_snapshot(reader, state);
    ASSERT_TRUE(opened.has_value());
    EXPECT_EQ(opened->sync_origin, R"({"eventId":"e1"})");
}

TEST_F(SnapshotReading, AnUnreadableImageIsTriedThreeTimesThenReportedPresent) {
    const std::string truncated = png_bytes().substr(0, 30);
    copy({{std::string(platform::kPngFormat), truncated},
          {std::string(platform::kFileDropFormat), file_drop({"/pics/a.PNG"})}});
    ClipboardReadState state;
    ClipboardSnapshot snapshot;
    ASSERT_TRUE(read_snapshot_representation(reader, state, '4', snapshot).has_value());
    EXPECT_FALSE(snapshot.image_png);
    EXPECT_TRUE(snapshot.image_format_present);
    EXPECT_EQ(pauses, (std::vector<std::chrono::milliseconds>{std::chrono::milliseconds(100),
                                                              std::chrono::milliseconds(100)}));
    // The copied image file is the way out.
    EXPECT_EQ(snapshot.files, std::vector<std::string>{"/pics/a.PNG"});
}

TEST_F(SnapshotReading, AWholeImageIsTakenAtOnceAndTheFilesAreLeft) {
    copy({{std::string(platform::kPngFormat), png_bytes()},
          {std::string(platform::kFileDropFormat), file_drop({"/pics/a.png"})}});
    ClipboardReadState state;
    ClipboardSnapshot snapshot;
    ASSERT_TRUE(read_snapshot_representation(reader, state, '4', snapshot).has_value());
    EXPECT_EQ(snapshot.image_png, png_bytes());
    EXPECT_TRUE(pauses.empty());
    EXPECT_FALSE(state.files_read);
}

TEST_F(SnapshotReading, NoImageFormatMeansOneAttempt) {
    copy({text_entry("just text")});
    ClipboardReadState state;
    ClipboardSnapshot snapshot;
    ASSERT_TRUE(read_snapshot_image(reader, state, snapshot).has_value());
    EXPECT_FALSE(snapshot.image_format_present);
    EXPECT_TRUE(pauses.empty());
}

TEST_F(SnapshotReading, LazyReadersRunOncePerState) {
    copy({text_entry("once")});
    ClipboardReadState state;
    ClipboardSnapshot snapshot;
    ASSERT_TRUE(read_snapshot_text(reader, state, snapshot).has_value());
    clipboard.clear_reads();
    ASSERT_TRUE(read_snapshot_text(reader, state, snapshot).has_value());
    EXPECT_TRUE(clipboard.reads().empty());
    EXPECT_EQ(snapshot.text, "once");
}

TEST_F(SnapshotReading, ActionItemFormatsAreTriedInOrderUntilOneHoldsAValidId) {
    copy({{std::string(kActionItemJsonFormat), "not json"},
          {std::string(kActionDragItemFormat), R"({"Id":""})"},
          {std::string(kActionItemFormat), R"({"Id":"open-app"})"}});
    ClipboardReadState state;
    ClipboardSnapshot snapshot;
    ASSERT_TRUE(read_snapshot_action_item(reader, state, snapshot).has_value());
    EXPECT_EQ(snapshot.action_item, R"({"Id":"open-app"})");
}

TEST_F(SnapshotReading, TheSyncProbeLeavesPlaceholdersForLauncherFormats) {
    copy({{std::string(kActionStepsFormat), "steps"}, text_entry("t")});
    ClipboardReadState state;
    ClipboardSnapshot snapshot;
    ASSERT_TRUE(probe_snapshot_for_sync(reader, state, snapshot).has_value());
    EXPECT_EQ(snapshot.action_steps, "");
    EXPECT_FALSE(snapshot.action_item);
    EXPECT_FALSE(snapshot.text);

    copy({text_entry("plain")});
    ClipboardReadState next;
    ClipboardSnapshot plain;
    ASSERT_TRUE(probe_snapshot_for_sync(reader, next, plain).has_value());
    EXPECT_EQ(plain.text, "plain");
}

TEST_F(SnapshotReading, CurrentTextReaders) {
    copy({text_entry("  spaced  ")});
    EXPECT_EQ(read_clipboard_text(clipboard, false), "  spaced  ");
    EXPECT_EQ(read_clipboard_unicode_text(clipboard, false), "  spaced  ");
    EXPECT_EQ(read_clipboard_text(clipboard, true), std::nullopt);
    EXPECT_EQ(read_clipboard_unicode_text(clipboard, true), "");
    copy({text_entry(" \t ")});
    EXPECT_EQ(read_clipboard_text(clipboard, false), std::nullopt);
    EXPECT_EQ(read_clipboard_unicode_text(clipboard, false), " \t ");
}

TEST(ClipboardDecoders, SourceUrls) {
    const struct {
        std::string_view text;
        std::optional<std::string> url;
    } cases[] = {
        {"  https://example.com/x \n", "https://example.com/x"},
        {"1http://x", std::nullopt},
        {":nothing", std::nullopt},
        {"no colon at all", std::nullopt},
        {"", std::nullopt},
        {"a1+-.b:rest", "a1+-.b:rest"},
        {"ht tp://x", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sanitize_source_url(c.text), c.url) << c.text;
    }
}

TEST(ClipboardDecoders, TextDecoders) {
    EXPECT_EQ(decode_nul_terminated_utf8(std::string("ab\0cd", 5)), "ab");
    EXPECT_EQ(decode_nul_terminated_utf8(std::string("\0ab", 3)), std::nullopt);
    EXPECT_EQ(decode_nul_terminated_utf8("a\xFF"), "a\xEF\xBF\xBD");
    EXPECT_EQ(read_wide_until_nul(utf16le("héllo")), "héllo");
    EXPECT_EQ(read_wide_until_nul(utf16le("ab", false) + "x"), "ab");  // odd byte ignored
    EXPECT_EQ(read_wide_until_nul(std::string("\0\0a\0", 4)), std::nullopt);
    EXPECT_EQ(read_wide_until_nul(std::string("\x00\xD8", 2)), "\xEF\xBF\xBD");
}

TEST(ClipboardDecoders, RichEditInEitherEncoding) {
    const std::string envelope = "<QQRichEditFormat><Info version=\"1001\"/></QQRichEditFormat>";
    EXPECT_EQ(decode_rich_edit_utf16(utf16le(envelope)), envelope);
    EXPECT_EQ(decode_rich_edit_utf16(envelope), envelope);
    EXPECT_EQ(decode_rich_edit_utf16("plain"), "plain");
    EXPECT_EQ(decode_rich_edit_utf16(std::string(4, '\0')), std::nullopt);
}

TEST(ClipboardDecoders, FileDropBlocks) {
    std::string with_empty =
        std::string({20, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0}) + utf16le("/a") +
        utf16le("") + utf16le("/b") + std::string(2, '\0');
    EXPECT_EQ(file_drop_paths(with_empty), (std::vector<std::string>{"/a", "/b"}));
    EXPECT_TRUE(file_drop_paths("short").empty());
    std::string lying_offset = file_drop({"/a"});
    lying_offset[0] = static_cast<char>(0xFF);
    lying_offset[1] = static_cast<char>(0xFF);
    EXPECT_TRUE(file_drop_paths(lying_offset).empty());
    EXPECT_EQ(file_drop_paths(file_drop({"/snow ☃/x"})), std::vector<std::string>{"/snow ☃/x"});
}

TEST(ClipboardDecoders, WholePngs) {
    EXPECT_TRUE(is_intact_png(png_bytes(1, 1)));
    EXPECT_TRUE(is_intact_png(png_bytes(8192, 8192)));
    const std::string whole = png_bytes();
    const struct {
        std::string name;
        std::string bytes;
    } broken[] = {
        {"cut before IEND", whole.substr(0, whole.size() - 12)},
        {"cut inside a chunk", whole.substr(0, 40)},
        {"signature only", whole.substr(0, 8)},
        {"wider than the decode limit", png_bytes(8193, 1)},
        {"taller than the decode limit", png_bytes(1, 8193)},
        {"zero width", png_bytes(0, 1)},
        {"no signature", "GIF89a" + whole.substr(6)},
        {"chunk length past the end", whole.substr(0, 8) + test::big_endian(0x7FFFFFFF) + "IHDR"},
    };
    for (const auto& c : broken) {
        EXPECT_FALSE(is_intact_png(c.bytes)) << c.name;
    }
}

}  // namespace
}  // namespace qm
