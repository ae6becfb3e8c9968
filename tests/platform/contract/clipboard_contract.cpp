/*
 * Runs one set of behaviour tests against the clipboard backend that the harness supplies. The
 * helpers build the exact bytes a format carries; tests write such bytes, or have the harness copy
 * text as another program, and compare what is read back. Sequence numbers tie the steps together:
 * a write answers one, the change callback reports it, and a write, read or PRIMARY offer that
 * names an outdated one must fail with kChanged. Tests that depend on callbacks subscribe before
 * they trigger the change and wait on a ChangeLog before they check the result.
 */
#include "tests/platform/contract/clipboard_contract.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace qm::platform::contract {

// Splits each code unit low byte first, whatever the byte order of the host, so U+4E2D becomes 2D
// 4E. A character beyond the BMP passes through as its two surrogates: U+1F600 gives 3D D8 00 DE.
// Empty text still yields the two terminator bytes.
std::string utf16_nul_bytes(const std::u16string& text) {
    std::string bytes;
    for (const char16_t unit : text) {
        bytes.push_back(static_cast<char>(unit & 0xFF));
        bytes.push_back(static_cast<char>(unit >> 8));
    }
    bytes.append(2, '\0');
    return bytes;
}

namespace {

// Collects change callbacks so that a test can wait for the number it expects.
class ChangeLog {
public:
    // The callback keeps a bare pointer to this log, so the log must outlive the subscription it
    // is given to. The tests declare the log first, because locals are destroyed in reverse order.
    ClipboardChangeCallback callback() {
        return [this](std::uint32_t sequence) {
            std::lock_guard guard(lock_);
            seen_.push_back(sequence);
            changed_.notify_all();
        };
    }
    // Waits until a change with this number was reported. The bound only keeps a broken backend
    // from hanging the run; it is not a speed requirement.
    bool wait_for(std::uint32_t sequence) {
        // The predicate is tested before the first sleep, so a change reported before this call
        // counts too. It looks for the exact number anywhere in the list, so other reports do no
        // harm, and a timeout answers false.
        std::unique_lock guard(lock_);
        return changed_.wait_for(guard, std::chrono::seconds(30), [&] {
            return std::find(seen_.begin(), seen_.end(), sequence) != seen_.end();
        });
    }

    // Returns a copy made under the lock, so the caller can inspect it while callbacks go on
    // adding.
    std::vector<std::uint32_t> seen() {
        std::lock_guard guard(lock_);
        return seen_;
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<std::uint32_t> seen_;
};

std::string html_document(const std::string& fragment) {
    // A CF_HTML document as browsers write it: header offsets count bytes from the start.
    const std::string prefix = "<html><body>\r\n<!--StartFragment-->";
    const std::string suffix = "<!--EndFragment-->\r\n</body></html>";
    // Pads to ten digits, so 139 becomes 0000000139. The fixed width keeps the header's length
    // independent of the offsets in it. A number of more than ten digits would make the
    // subtraction wrap around.
    const auto number = [](std::size_t n) {
        std::string digits = std::to_string(n);
        return std::string(10 - digits.size(), '0') + digits;
    };
    // The offsets sit inside the header they are counted from, so its length is measured on a
    // template with zeros in the same ten-digit fields: 105 bytes.
    const std::size_t header_size = std::string(
                                        "Version:0.9\r\nStartHTML:0000000000\r\n"
                                        "EndHTML:0000000000\r\nStartFragment:0000000000\r\n"
                                        "EndFragment:0000000000\r\n")
                                        .size();
    // Worked through for a 15-byte fragment: 105 plus the 34-byte prefix puts its start at 139 and
    // its end at 154, and the 34-byte suffix ends the HTML at 188. The closing NUL lies beyond
    // that and is not counted.
    const std::size_t start_fragment = header_size + prefix.size();
    const std::size_t end_fragment = start_fragment + fragment.size();
    const std::size_t end_html = end_fragment + suffix.size();
    return "Version:0.9\r\nStartHTML:" + number(header_size) + "\r\nEndHTML:" + number(end_html) +
           "\r\nStartFragment:" + number(start_fragment) +
           "\r\nEndFragment:" + number(end_fragment) + "\r\n" + prefix + fragment + suffix +
           std::string(1, '\0');
}

// The header is followed by the NUL-ended paths and one more NUL unit that ends the list. Paths of
// 12 and 13 units take 26 and 28 bytes, so the block is 20 + 26 + 28 + 2 = 76 bytes.
std::string file_drop_bytes(const std::vector<std::u16string>& paths) {
    std::string bytes = {20, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0};
    for (const std::u16string& path : paths) {
        bytes += utf16_nul_bytes(path);
    }
    bytes.append(2, '\0');
    return bytes;
}

TEST_P(ClipboardContract, OwnWriteAdvancesTheCounterAndReadsAsOwnContent) {
    ChangeLog changes;
    const auto subscription = clipboard().subscribe(changes.callback());
    const std::uint32_t before = clipboard().sequence_number();
    // An empty second argument makes the write unconditional; a sequence number there makes it
    // depend on the clipboard still being at that number.
    const auto written =
        clipboard().write({{std::string(kUnicodeTextFormat), utf16_nul_bytes(u"hello")}}, {});
    ASSERT_TRUE(written.has_value()) << written.error().message;
    EXPECT_NE(*written, before);
    EXPECT_TRUE(changes.wait_for(*written));
    EXPECT_EQ(clipboard().sequence_number(), *written);
    const auto owner = clipboard().owner();
    ASSERT_TRUE(owner.has_value());
    EXPECT_TRUE(owner->own);
}

TEST_P(ClipboardContract, AnotherProgramsCopyIsReportedWithItsProcess) {
    ChangeLog changes;
    const auto subscription = clipboard().subscribe(changes.callback());
    // Making ourselves the owner first gives the later owner check its meaning: it passes only if
    // ownership moved to the other program.
    ASSERT_TRUE(clipboard().write({{std::string(kUnicodeTextFormat), utf16_nul_bytes(u"x")}}, {}));
    const std::uint32_t before = clipboard().sequence_number();
    const ProcessId other = harness().other_program_copies_text("from elsewhere \u00e9\u4e2d");
    // The counter was read after our own write, so a late callback for that write cannot satisfy
    // this wait. The other copy has to advance the counter by exactly one.
    ASSERT_TRUE(changes.wait_for(before + 1));
    const auto owner = clipboard().owner();
    ASSERT_TRUE(owner.has_value());
    EXPECT_FALSE(owner->own);
    EXPECT_EQ(owner->process_id, other);
    const auto text = clipboard().read_format(kUnicodeTextFormat);
    ASSERT_TRUE(text.has_value()) << text.error().message;
    EXPECT_EQ(*text, utf16_nul_bytes(u"from elsewhere \u00e9\u4e2d"));
}

TEST_P(ClipboardContract, GuardedWriteFailsWhenTheClipboardMovedOn) {
    const auto first =
        clipboard().write({{std::string(kUnicodeTextFormat), utf16_nul_bytes(u"one")}}, {});
    ASSERT_TRUE(first.has_value());
    // One less than the current number plays the part of a caller whose view of the clipboard is
    // outdated.
    const auto stale =
        clipboard().write({{std::string(kUnicodeTextFormat), utf16_nul_bytes(u"two")}}, *first - 1);
    ASSERT_FALSE(stale.has_value());
    EXPECT_EQ(stale.error().failure, ClipboardFailure::kChanged);
    // This guard holds only if the refused write left the counter alone, so success here also
    // shows that a refusal changes nothing.
    const auto current =
        clipboard().write({{std::string(kUnicodeTextFormat), utf16_nul_bytes(u"three")}}, *first);
    ASSERT_TRUE(current.has_value()) << current.error().message;
    EXPECT_EQ(*clipboard().read_format(kUnicodeTextFormat), utf16_nul_bytes(u"three"));
}

// A read of one content is answered by that content or refused: never by the copy after it.
TEST_P(ClipboardContract, AReadOfAReplacedContentIsRefused) {
    ChangeLog changes;
    const auto subscription = clipboard().subscribe(changes.callback());
    const std::uint32_t before = clipboard().sequence_number();
    harness().other_program_copies_text("first");
    ASSERT_TRUE(changes.wait_for(before + 1));
    // Taken after the callback has arrived, so the number belongs to the other program's copy and
    // not to what was there before.
    const std::uint32_t first = clipboard().sequence_number();
    const auto formats = clipboard().available_formats_at(first);
    ASSERT_TRUE(formats.has_value()) << formats.error().message;
    EXPECT_NE(std::find(formats->begin(), formats->end(), kUnicodeTextFormat), formats->end());
    EXPECT_EQ(clipboard().read_format_at(first, kUnicodeTextFormat), utf16_nul_bytes(u"first"));

    harness().other_program_copies_text("second");
    ASSERT_TRUE(changes.wait_for(first + 1));
    // The new content offers this same format, so a backend that ignored the number would answer
    // with the bytes of "second" here.
    const auto stale = clipboard().read_format_at(first, kUnicodeTextFormat);
    ASSERT_FALSE(stale.has_value());
    EXPECT_EQ(stale.error().failure, ClipboardFailure::kChanged);
    EXPECT_EQ(clipboard().read_format_at(first + 1, kUnicodeTextFormat),
              utf16_nul_bytes(u"second"));
}

TEST_P(ClipboardContract, EveryMappedFormatRoundTrips) {
    struct Case {
        const char* name;
        std::vector<ClipboardEntry> entries;
    };
    // Both lengths are given explicitly because the second literal begins with a NUL, which would
    // otherwise end it at once. These 16 bytes are only the start of a picture, so a backend has
    // to carry them unparsed.
    const std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + std::string("\0\0\0\rIHDR", 8);
    const Case cases[] = {
        {"ascii text", {{std::string(kUnicodeTextFormat), utf16_nul_bytes(u"plain")}}},
        {"text beyond latin-1 and the BMP",
         {{std::string(kUnicodeTextFormat),
           utf16_nul_bytes(u"\u4e2d\u6587 \U0001F600 caf\u00e9")}}},
        {"empty text", {{std::string(kUnicodeTextFormat), utf16_nul_bytes(u"")}}},
        {"html with text",
         {{std::string(kUnicodeTextFormat), utf16_nul_bytes(u"bold")},
          {std::string(kHtmlFormat), html_document("<b>bold</b> \xe4\xb8\xad")}}},
        {"png", {{std::string(kPngFormat), png}}},
        {"file list",
         {{std::string(kFileDropFormat),
           file_drop_bytes({u"/tmp/a b.txt", u"/home/u/\u4e2d.png"})}}},
        {"source url", {{"Chromium internal source URL", std::string("https://ex.test/p\0", 18)}}},
        {"exclusion marker",
         {{std::string(kUnicodeTextFormat), utf16_nul_bytes(u"secret")},
          {"ExcludeClipboardContentFromMonitorProcessing", std::string("\0\0\0\0", 4)}}},
        {"private named formats",
         {{"WeChat_RichEdit_Format", "<WeChatRichEdit>x</WeChatRichEdit>"},
          {"StowLark.SyncOrigin.v1", std::string("phone\0", 6)},
          {"ulvoran-action-steps", utf16_nul_bytes(u"[]")}}},
        // Large enough that a desktop hands it over in pieces (INCR on X11), also to ourselves.
        {"a large block", {{"StowLark.Test.Large", std::string(1024 * 1024 + 3, 'x')}}},
    };
    // Each case replaces the content of the one before. A failed ASSERT leaves the whole test, so
    // the cases after it do not run; the trace names the one that failed.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto written = clipboard().write(c.entries, {});
        ASSERT_TRUE(written.has_value()) << written.error().message;
        const auto formats = clipboard().available_formats();
        ASSERT_TRUE(formats.has_value()) << formats.error().message;
        for (const ClipboardEntry& entry : c.entries) {
            // Searches for the format instead of comparing lists, so a backend may offer further
            // formats beside those written.
            EXPECT_NE(std::find(formats->begin(), formats->end(), entry.format), formats->end())
                << entry.format;
            const auto read = clipboard().read_format(entry.format);
            ASSERT_TRUE(read.has_value()) << entry.format << ": " << read.error().message;
            ASSERT_TRUE(read->has_value()) << entry.format;
            EXPECT_EQ(**read, entry.bytes) << entry.format;
        }
        // A format that is not there is a successful read without a value, distinct from a read
        // that failed.
        const auto missing = clipboard().read_format("NotOnTheClipboard");
        ASSERT_TRUE(missing.has_value());
        EXPECT_FALSE(missing->has_value());
    }
}

// A paste whose keys insert PRIMARY offers its write there; PRIMARY then stays ours, whatever
// we copy next, until another program selects something. An ordinary copy never takes it.
TEST_P(ClipboardContract, PrimaryHoldsAPastesWriteUntilAnotherProgramSelects) {
    // Puts known text in PRIMARY, so that the check after the ordinary write can tell whether that
    // write took the selection.
    harness().other_program_selects_text("leftover");
    const auto clip =
        clipboard().write({{std::string(kUnicodeTextFormat), utf16_nul_bytes(u"clip \u4e2d")}}, {});
    ASSERT_TRUE(clip.has_value()) << clip.error().message;
    EXPECT_EQ(harness().primary_text(), "leftover");

    // The write is named by its sequence number, and offering it must not advance the counter: the
    // clipboard content itself has not changed.
    const auto offered = clipboard().offer_as_primary(*clip);
    ASSERT_TRUE(offered.has_value()) << offered.error().message;
    EXPECT_EQ(clipboard().sequence_number(), *clip);
    EXPECT_EQ(harness().primary_text(), "clip \xe4\xb8\xad");

    const auto next =
        clipboard().write({{std::string(kUnicodeTextFormat), utf16_nul_bytes(u"next")}}, {});
    ASSERT_TRUE(next.has_value()) << next.error().message;
    EXPECT_EQ(harness().primary_text(), "clip \xe4\xb8\xad");
    // Only the write the paste made may go there.
    const auto stale = clipboard().offer_as_primary(*clip);
    ASSERT_FALSE(stale.has_value());
    EXPECT_EQ(stale.error().failure, ClipboardFailure::kChanged);

    harness().other_program_selects_text("selected later");
    EXPECT_EQ(harness().primary_text(), "selected later");
    harness().other_program_copies_text("theirs");
    // Even without a number to compare, the offer must be refused, because the clipboard now holds
    // another program's copy and there is no write of ours to offer.
    const auto theirs = clipboard().offer_as_primary(std::nullopt);
    ASSERT_FALSE(theirs.has_value());
    EXPECT_EQ(theirs.error().failure, ClipboardFailure::kChanged);
    EXPECT_EQ(harness().primary_text(), "selected later");
}

TEST_P(ClipboardContract, ARemovedSubscriptionHearsNothingMore) {
    ChangeLog kept;
    ChangeLog removed;
    auto keep = clipboard().subscribe(kept.callback());
    // Dropped at once, before any change happens, so a single report in this log is a failure.
    clipboard().subscribe(removed.callback()).reset();
    const auto written =
        clipboard().write({{std::string(kUnicodeTextFormat), utf16_nul_bytes(u"z")}}, {});
    ASSERT_TRUE(written.has_value());
    ASSERT_TRUE(kept.wait_for(*written));
    // Removing the kept one waits for the round of callbacks it was part of to finish.
    keep.reset();
    // Checked last because the kept callback may run before others of the same round; looking
    // right after the wait could miss a late call.
    EXPECT_TRUE(removed.seen().empty());
}

}  // namespace
}  // namespace qm::platform::contract
