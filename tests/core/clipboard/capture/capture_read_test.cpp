/*
 * Drives a capture from a fake clipboard through the reader to the finished record, and checks
 * which formats are read, what comes out and when the read gives up. A test puts entries on the
 * clipboard, takes a request holding the clipboard's current sequence number, and passes both to
 * read_and_build_capture with a context that names the source. The result is either an abort or a
 * read that carries the snapshot, an optional record and a flag for observers. The order matters:
 * the request must be made after the copy it is meant to read.
 */
#include "core/clipboard/capture/capture_read.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/core/clipboard/capture/capture_fakes.h"
#include "tests/support/fake_clipboard.h"
#include "tests/support/temp_folder.h"

namespace qm {
namespace {

using platform::ClipboardEntry;
using test::file_drop;
using test::png_bytes;
using test::text_entry;
using test::utf16le;

// The terminating NUL is added as a character, since one written inside a string literal would be
// lost when the literal is converted. The header has no SourceURL line, so a source URL in a
// result must come from elsewhere.
ClipboardEntry html_entry(std::string_view fragment) {
    return {std::string(platform::kHtmlFormat), "Version:0.9\r\n<html><body><!--StartFragment-->" +
                                                    std::string(fragment) +
                                                    "<!--EndFragment--></body></html>" + '\0'};
}

// The reader works on the fixture's clipboard and services, so it is declared after them. Its
// waits go to a function that counts them and returns at once: retries can be checked without real
// time passing.
class CaptureReading : public ::testing::Test {
protected:
    test::TempFolder folder;
    test::FakeClipboard clipboard{test::kOwnProcess};
    test::FakeCaptureServices services;
    int pauses = 0;
    ClipboardReader reader{clipboard, services, [this](std::chrono::milliseconds) { ++pauses; }};

    CaptureContext context(std::string source) const {
        return CaptureContext{
            folder / "Image" / "Temp", std::move(source), false, false, "", services};
    }
    // Copies as another process. Content written by the program's own process follows different
    // rules, shown in CaptureRules.
    void copy(std::vector<ClipboardEntry> entries) {
        clipboard.sim().copy_from(test::kOtherProcess, std::move(entries));
    }
    // Takes the sequence number as it stands at the call, so a request made before a copy would
    // name the earlier content.
    CaptureReadRequest held_source() const {
        return CaptureReadRequest{clipboard.sequence_number(), true, false};
    }
    bool was_read(std::string_view format) const {
        // Held in a local so that both iterators of the search come from the same vector.
        const std::vector<std::string> reads = clipboard.reads();
        return std::find(reads.begin(), reads.end(), format) != reads.end();
    }
};

// Chrome's order begins with the image. Once that yields a record, the remaining formats are not
// fetched from the owner, which is why the HTML and the text must be missing from the reads.
TEST_F(CaptureReading, ABrowserCopyReadsOnlyWhatItsItemNeeds) {
    copy({text_entry("caption"),
          html_entry("<b>caption</b>"),
          {std::string(platform::kPngFormat), png_bytes()}});
    auto read = read_and_build_capture(reader, held_source(), context("chrome.exe"));
    ASSERT_TRUE(read.has_value());
    ASSERT_TRUE(read->record);
    EXPECT_EQ(read->record->kind, ClipKind::ImageClipItem);
    EXPECT_TRUE(read->observe);
    EXPECT_EQ(read->sequence, clipboard.sequence_number());
    EXPECT_FALSE(was_read(platform::kHtmlFormat));
    EXPECT_FALSE(was_read(platform::kUnicodeTextFormat));
}

// Code.exe has the default order, so the HTML wins. Its item needs three formats: the markup, the
// text for the body and the separate source URL.
TEST_F(CaptureReading, AnEditorCopyReadsHtmlTextAndSourceUrl) {
    copy({text_entry("caption"),
          html_entry("<b>caption</b>"),
          {std::string(kSourceUrlFormat), std::string("https://example.com/") + '\0'}});
    auto read = read_and_build_capture(reader, held_source(), context("code.exe"));
    ASSERT_TRUE(read.has_value() && read->record);
    EXPECT_EQ(read->record->kind, ClipKind::HtmlClipItem);
    EXPECT_EQ(read->record->body_text, "caption");
    EXPECT_EQ(read->record->html_source_url, "https://example.com/");
    EXPECT_EQ(read->record->source_process_name, "code.exe");
}

// Own content and synced content are held back when the request names a source sequence; the same
// content without one is recorded. The exclusion format, monitoring switched off and an oversized
// text also prevent the record, but the change is still reported to observers. Own content with a
// source is the one row where observe is false.
TEST_F(CaptureReading, CaptureRules) {
    const struct {
        std::string name;
        std::vector<ClipboardEntry> entries;
        bool own;
        CaptureReadRequest request;
        bool held;
        bool record;
        bool observe;
    } cases[] = {
        {"ordinary copy", {text_entry("x")}, false, {}, true, true, true},
        {"own content", {text_entry("x")}, true, {}, true, false, false},
        {"own content without a source", {text_entry("x")}, true, {}, false, true, true},
        {"exclusion format",
         {text_entry("pw"), {std::string(kExcludeFromMonitorFormat), ""}},
         false,
         {},
         true,
         false,
         true},
        {"sync origin with a source",
         {text_entry("x"), {std::string(kSyncOriginFormat), std::string("{}") + '\0'}},
         false,
         {},
         true,
         false,
         true},
        {"sync origin without a source",
         {text_entry("x"), {std::string(kSyncOriginFormat), std::string("{}") + '\0'}},
         false,
         {},
         false,
         true,
         true},
        {"monitoring off", {text_entry("x")}, false, {.monitor_on = false}, true, false, true},
        {"a 30 MiB text", {text_entry(std::string(30u << 20, 'x'))}, false, {}, true, false, true},
    };
    for (const auto& c : cases) {
        if (c.own) {
            // Writes as the fake's own process, which makes the content the program's own.
            ASSERT_TRUE(clipboard.sim().write(c.entries, std::nullopt).has_value());
        } else {
            copy(c.entries);
        }
        // The sequence is known only once the row's content is on the clipboard, so it is filled
        // in here and not in the table.
        CaptureReadRequest request = c.request;
        request.source_sequence =
            c.held ? std::optional<std::uint32_t>(clipboard.sequence_number()) : std::nullopt;
        auto read = read_and_build_capture(reader, request, context("editor.exe"));
        ASSERT_TRUE(read.has_value()) << c.name;
        EXPECT_EQ(read->record.has_value(), c.record) << c.name;
        EXPECT_EQ(read->observe, c.observe) << c.name;
    }
}

// Monitoring off prevents the record, but with sync capture enabled the text must still be read
// into the snapshot for the observer.
TEST_F(CaptureReading, ASyncObserverGetsTheTextWhileMonitoringIsOff) {
    copy({text_entry("for the phone")});
    CaptureReadRequest request = held_source();
    request.monitor_on = false;
    request.sync_capture_enabled = true;
    auto read = read_and_build_capture(reader, request, context("editor.exe"));
    ASSERT_TRUE(read.has_value());
    EXPECT_FALSE(read->record);
    EXPECT_EQ(read->snapshot.text, "for the phone");
}

TEST_F(CaptureReading, AChangeDuringTheReadAbortsAndKeepsNothing) {
    copy({text_entry("first"), html_entry("<i>first</i>")});
    // Replaces the clipboard's content as soon as the HTML of the first copy has been read. Parts
    // read before and after that moment could belong to different copies, so the read has to end
    // with kReadAbortChanged instead of a mixed record.
    clipboard.after_read = [this](std::string_view format) {
        if (format == platform::kHtmlFormat) {
            clipboard.after_read = nullptr;
            copy({text_entry("second")});
        }
    };
    auto read = read_and_build_capture(reader, held_source(), context("editor.exe"));
    ASSERT_FALSE(read.has_value());
    EXPECT_EQ(read.error().code, kReadAbortChanged);
}

// A PNG starts with an 8-byte signature and a 25-byte header chunk, so the first 33 bytes look
// like a picture but hold no image data.
TEST_F(CaptureReading, ATruncatedPngFromABrowserFallsBackToItsText) {
    copy({text_entry("alt text"), {std::string(platform::kPngFormat), png_bytes().substr(0, 33)}});
    auto read = read_and_build_capture(reader, held_source(), context("firefox.exe"));
    ASSERT_TRUE(read.has_value() && read->record);
    EXPECT_EQ(read->record->kind, ClipKind::TextClipItem);
    EXPECT_EQ(read->record->body_text, "alt text");
    // The reader waits twice over the incomplete picture before it turns to the text.
    EXPECT_EQ(pauses, 2);
    // The next copy is read as usual.
    copy({text_entry("next")});
    auto next = read_and_build_capture(reader, held_source(), context("firefox.exe"));
    ASSERT_TRUE(next.has_value() && next->record);
    EXPECT_EQ(next->record->body_text, "next");
}

// A single format that cannot be transferred counts as not offered, and the read continues with
// the text. A busy clipboard, in the next test, ends the whole read instead.
TEST_F(CaptureReading, AFormatWhoseTransferFailsIsAbsentAndTheReadGoesOn) {
    copy({text_entry("plain"), html_entry("<b>plain</b>")});
    clipboard.failing_format = std::string(platform::kHtmlFormat);
    auto read = read_and_build_capture(reader, held_source(), context("editor.exe"));
    ASSERT_TRUE(read.has_value() && read->record);
    EXPECT_EQ(read->record->kind, ClipKind::TextClipItem);
    EXPECT_EQ(read->record->body_text, "plain");
}

TEST_F(CaptureReading, ABusyOwnerAbortsWithTheSourceSequence) {
    copy({text_entry("x")});
    // Taken before the clipboard turns busy, because the abort is expected to carry this very
    // number.
    const CaptureReadRequest request = held_source();
    clipboard.sim().set_busy(true);
    auto read = read_and_build_capture(reader, request, context("editor.exe"));
    ASSERT_FALSE(read.has_value());
    EXPECT_EQ(read.error(), (ClipboardReadAbort{kReadAbortBusyExpected, *request.source_sequence}));
}

TEST_F(CaptureReading, AFileCopyIsAFileItemWhateverTextStandsBesideIt) {
    // File managers offer the names of the copied files as text beside the file list.
    const std::vector<std::string> paths = {"/tmp/alpha file.txt", "/tmp/beta.txt"};
    const struct {
        std::string name;
        std::vector<ClipboardEntry> entries;
    } cases[] = {
        {"names as text",
         {text_entry("/tmp/alpha file.txt\n/tmp/beta.txt"),
          {std::string(platform::kFileDropFormat), file_drop(paths)}}},
        {"names as html and text",
         {text_entry("alpha file.txt beta.txt"),
          html_entry("<a>alpha file.txt</a>"),
          {std::string(platform::kFileDropFormat), file_drop(paths)}}},
    };
    for (const auto& c : cases) {
        copy(c.entries);
        // These programs have different orders, and the chat and browser ones put the image first;
        // the file list must win in each of them.
        for (const std::string source : {"thunar.exe", "chrome.exe", "wechat.exe"}) {
            auto read = read_and_build_capture(reader, held_source(), context(source));
            ASSERT_TRUE(read.has_value() && read->record) << c.name << " " << source;
            EXPECT_EQ(read->record->kind, ClipKind::FileClipItem) << c.name << " " << source;
            // The path with a space must come back whole, as one entry and in its place.
            EXPECT_EQ(read->record->file_paths, paths) << c.name << " " << source;
        }
    }
    // Text beside an empty file list is text.
    copy({text_entry("just words"), {std::string(platform::kFileDropFormat), file_drop({})}});
    auto read = read_and_build_capture(reader, held_source(), context("thunar.exe"));
    ASSERT_TRUE(read.has_value() && read->record);
    EXPECT_EQ(read->record->kind, ClipKind::TextClipItem);
}

// The exception to the rule that files win: with the messenger's rich format present, the item is
// rich text even though a file list is offered too. The source here is notepad.exe, so the format
// decides and not the program.
TEST_F(CaptureReading, MessengerCopiesPreferTheirRichEdit) {
    copy({text_entry("hi"),
          {std::string(kQqRichEditFormat),
           utf16le("<QQRichEditFormat><Info version=\"1001\"/><EditElement type=\"0\">"
                   "<![CDATA[hi]]></EditElement></QQRichEditFormat>")},
          {std::string(platform::kFileDropFormat), file_drop({"/tmp/a"})}});
    auto read = read_and_build_capture(reader, held_source(), context("notepad.exe"));
    ASSERT_TRUE(read.has_value() && read->record);
    EXPECT_EQ(read->record->kind, ClipKind::QQRichTextItem);
}

}  // namespace
}  // namespace qm
