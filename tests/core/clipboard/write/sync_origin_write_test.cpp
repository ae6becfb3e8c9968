#include "core/clipboard/write/sync_origin_write.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/util/hash.h"
#include "platform/sim/sim_clipboard.h"
#include "tests/core/clipboard/write/write_test_helpers.h"
#include "tests/support/temp_folder.h"

namespace qm {
namespace {

using platform::ClipboardEntry;
using test::wide_nul;
using test::with_nul;
using Entries = std::vector<ClipboardEntry>;

constexpr platform::ProcessId kSyncOwnProcess = 10;
constexpr platform::ProcessId kSyncOtherProcess = 20;
const std::string kPngBytes = std::string("\x89PNG\r\n\x1A\n", 8) + "phone";

SyncWriteEvent text_event(std::string text = "from phone") {
    SyncWriteEvent event;
    event.event_id = "e1";
    event.kind = SyncEventKind::kText;
    event.text = std::move(text);
    event.origin_device_id = "d1";
    event.origin_seq = 7;
    return event;
}

// The phone-sync state as the write sees it, with what the test sets and what the write did.
class FakeLedger final : public SyncEventLedger {
public:
    SyncApplyStart start;
    bool current = true;
    std::optional<std::string> save_error;
    int still_current_calls = 0;
    std::vector<SyncAck> finished;

    Expected<SyncApplyStart, std::string> begin_apply(std::string_view event_id) override {
        asked_id = std::string(event_id);
        return start;
    }
    Expected<void, std::string> still_current(const SyncWriteEvent&) const override {
        ++const_cast<FakeLedger*>(this)->still_current_calls;
        if (current) {
            return {};
        }
        return std::unexpected(std::string(kSyncEventSupersededMessage));
    }
    Expected<SyncAck, std::string> finish_apply(
        const SyncWriteEvent&, const std::function<SyncAck(bool)>& decide) override {
        finished.push_back(decide(current));
        if (save_error) {
            return std::unexpected(*save_error);
        }
        return finished.back();
    }

    std::string asked_id;
};

struct SyncFixture {
    std::shared_ptr<platform::SimClipboard> clipboard =
        std::make_shared<platform::SimClipboard>(kSyncOwnProcess);
    ClipboardWriter writer{clipboard, false, {}};
    std::mutex paste_lock;
    FakeLedger ledger;

    SyncFixture() {
        clipboard->copy_from(kSyncOtherProcess, {{"CF_UNICODETEXT", wide_nul("local")}});
    }

    void ready(SyncWriteEvent event) {
        ledger.start = {SyncEventStanding::kReady, std::nullopt, std::move(event)};
    }
    Expected<SyncAck, std::string> apply(
        const PayloadConversions& conversions = test::marking_conversions()) {
        return apply_sync_event_to_clipboard(ledger, writer, paste_lock, "e1", conversions);
    }
    Entries content() {
        Entries entries;
        const auto formats = clipboard->available_formats();
        for (const std::string& format : *formats) {
            entries.push_back({format, **clipboard->read_format(format)});
        }
        return entries;
    }
};

const std::string kMarker = R"({"eventId":"e1","originDeviceId":"d1","originSeq":7})";

TEST(SyncOriginWrite, MarkerIsCompactJsonInFixedOrder) {
    EXPECT_EQ(sync_origin_marker_json(text_event()), kMarker);
    EXPECT_EQ(kMarker.size(), 52u);
    SyncWriteEvent odd = text_event();
    odd.event_id = "q\"\\";
    odd.origin_seq = 18446744073709551615u;
    EXPECT_EQ(sync_origin_marker_json(odd),
              R"({"eventId":"q\"\\","originDeviceId":"d1","originSeq":18446744073709551615})");
}

TEST(SyncOriginWrite, TextEventIsWrittenWithTheMarkerLast) {
    SyncFixture f;
    f.ready(text_event());
    const auto ack = f.apply();
    ASSERT_TRUE(ack) << ack.error();
    EXPECT_EQ(*ack, (build_sync_ack("e1", SyncAckStatus::kApplied)));
    EXPECT_EQ(f.content(), (Entries{{"CF_UNICODETEXT", wide_nul("from phone")},
                                    {"StowLark.SyncOrigin.v1", with_nul(kMarker)}}));
    EXPECT_EQ(with_nul(kMarker).size(), 53u);
    EXPECT_EQ(f.ledger.asked_id, "e1");
    // Checked under the paste lock, then before and again right before the clipboard is taken.
    EXPECT_EQ(f.ledger.still_current_calls, 3);
    EXPECT_EQ(f.ledger.finished.size(), 1u);
}

TEST(SyncOriginWrite, AnswersWithoutWritingWhenTheEventIsNotReady) {
    struct Case {
        std::string name;
        SyncApplyStart start;
        Expected<SyncAck, std::string> expected;
    };
    const SyncAck stored = build_sync_ack("e1", SyncAckStatus::kApplied);
    const std::vector<Case> cases = {
        {"answered before: the stored acknowledgement",
         {SyncEventStanding::kAnswered, stored, std::nullopt},
         stored},
        {"being applied: accepted",
         {SyncEventStanding::kBeingApplied, std::nullopt, std::nullopt},
         build_sync_ack("e1", SyncAckStatus::kAccepted)},
        {"unknown",
         {SyncEventStanding::kUnknown, std::nullopt, std::nullopt},
         std::unexpected(std::string("Unknown sync event."))},
        {"not accepted",
         {SyncEventStanding::kNotAccepted, std::nullopt, std::nullopt},
         std::unexpected(std::string("Sync event has not been accepted."))},
    };
    for (const Case& c : cases) {
        SyncFixture f;
        const std::uint32_t before = f.clipboard->sequence_number();
        f.ledger.start = c.start;
        EXPECT_EQ(f.apply(), c.expected) << c.name;
        EXPECT_EQ(f.clipboard->sequence_number(), before) << c.name;
        EXPECT_TRUE(f.ledger.finished.empty()) << c.name;
    }
}

TEST(SyncOriginWrite, LocalCopyAfterAcceptanceSupersedesTheEvent) {
    SyncFixture f;
    SyncWriteEvent event = text_event();
    event.accepted_sequence = f.clipboard->sequence_number();
    f.clipboard->copy_from(kSyncOtherProcess, {{"CF_UNICODETEXT", wide_nul("newer local copy")}});
    f.ready(event);

    const auto ack = f.apply();
    ASSERT_TRUE(ack);
    EXPECT_EQ(*ack, (build_sync_ack("e1", SyncAckStatus::kSuperseded)));
    EXPECT_EQ(f.content(), (Entries{{"CF_UNICODETEXT", wide_nul("newer local copy")}}));
}

TEST(SyncOriginWrite, GuardedWriteOverTheAcceptedContentIsApplied) {
    SyncFixture f;
    SyncWriteEvent event = text_event();
    event.accepted_sequence = f.clipboard->sequence_number();
    f.ready(event);
    EXPECT_EQ(f.apply()->status, SyncAckStatus::kApplied);
    EXPECT_EQ(f.content().back(), (ClipboardEntry{"StowLark.SyncOrigin.v1", with_nul(kMarker)}));
}

TEST(SyncOriginWrite, EventNoLongerCurrentIsSupersededAndNotWritten) {
    SyncFixture f;
    f.ready(text_event());
    f.ledger.current = false;
    const auto ack = f.apply();
    ASSERT_TRUE(ack);
    EXPECT_EQ(*ack, (build_sync_ack("e1", SyncAckStatus::kSuperseded)));
    EXPECT_EQ(f.content(), (Entries{{"CF_UNICODETEXT", wide_nul("local")}}));
}

TEST(SyncOriginWrite, FailedWriteOfACurrentEventIsFailedWithTheWriteError) {
    SyncFixture f;
    f.ready(text_event());
    f.clipboard->set_busy(true);
    const auto ack = f.apply();
    ASSERT_TRUE(ack);
    SyncAck failed = build_sync_ack("e1", SyncAckStatus::kFailed);
    failed.error = "OpenClipboard failed";
    EXPECT_EQ(*ack, failed);
}

TEST(SyncOriginWrite, HeadlessTextEventIsAppliedWithoutWriting) {
    SyncFixture f;
    f.writer.headless = true;
    f.ready(text_event());
    const std::uint32_t before = f.clipboard->sequence_number();
    EXPECT_EQ(f.apply()->status, SyncAckStatus::kApplied);
    EXPECT_EQ(f.clipboard->sequence_number(), before);
}

TEST(SyncOriginWrite, SavingErrorReplacesTheAcknowledgement) {
    SyncFixture f;
    f.ready(text_event());
    f.ledger.save_error = "io: disk full";
    EXPECT_EQ(f.apply().error(), "io: disk full");
    ASSERT_EQ(f.ledger.finished.size(), 1u);
    EXPECT_EQ(f.ledger.finished[0].status, SyncAckStatus::kApplied);
}

TEST(SyncOriginWrite, ImageEvents) {
    test::TempFolder folder;
    const std::string media = (folder / "media.png").string();
    test::write_test_file(media, kPngBytes);
    SyncWriteEvent image;
    image.event_id = "e1";
    image.kind = SyncEventKind::kImage;
    image.origin_device_id = "d1";
    image.origin_seq = 7;
    image.media_path = media;
    image.media_sha256 = sha256_hex(kPngBytes);

    {
        SyncFixture f;
        f.ready(image);
        EXPECT_EQ(f.apply()->status, SyncAckStatus::kApplied);
        EXPECT_EQ(f.content(), (Entries{{"CF_DIB", "DIB:" + std::to_string(kPngBytes.size())},
                                        {"PNG", kPngBytes},
                                        {"StowLark.SyncOrigin.v1", with_nul(kMarker)}}));
    }
    struct Case {
        std::string name;
        std::optional<std::string> path;
        std::string hash;
        PayloadConversions conversions;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"no media path", std::nullopt, image.media_sha256, test::marking_conversions(),
         "Sync media missing."},
        {"content changed on disk", media, sha256_hex("other"), test::marking_conversions(),
         "Sync media changed on disk."},
        {"bitmap conversion fails", media, image.media_sha256, test::failing_conversions(),
         "no bitmap"},
    };
    for (const Case& c : cases) {
        SyncFixture f;
        SyncWriteEvent event = image;
        event.media_path = c.path;
        event.media_sha256 = c.hash;
        f.ready(event);
        const auto ack = f.apply(c.conversions);
        ASSERT_TRUE(ack) << c.name;
        SyncAck failed = build_sync_ack("e1", SyncAckStatus::kFailed);
        failed.error = c.error;
        EXPECT_EQ(*ack, failed) << c.name;
        EXPECT_EQ(f.content(), (Entries{{"CF_UNICODETEXT", wide_nul("local")}})) << c.name;
    }
    {
        SyncFixture f;
        SyncWriteEvent event = image;
        event.media_path = (folder / "gone.png").string();
        f.ready(event);
        const auto ack = f.apply();
        ASSERT_TRUE(ack);
        EXPECT_EQ(ack->status, SyncAckStatus::kFailed);
        EXPECT_TRUE(ack->error && !ack->error->empty());
    }
}

TEST(SyncOriginWrite, StatusDecision) {
    struct Case {
        std::string name;
        bool written;
        bool current;
        std::optional<std::uint32_t> accepted;
        std::uint32_t now;
        SyncAckStatus status;
    };
    const std::vector<Case> cases = {
        {"written", true, false, 5u, 9, SyncAckStatus::kApplied},
        {"failed while current", false, true, std::nullopt, 9, SyncAckStatus::kFailed},
        {"failed, clipboard unchanged since acceptance", false, true, 9u, 9,
         SyncAckStatus::kFailed},
        {"failed, clipboard moved since acceptance", false, true, 5u, 9,
         SyncAckStatus::kSuperseded},
        {"failed and no longer current (e.g. 121 s old)", false, false, std::nullopt, 9,
         SyncAckStatus::kSuperseded},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(decide_sync_status(c.written, c.current, c.accepted, c.now), c.status) << c.name;
    }
}

TEST(SyncOriginWrite, OriginEntryMatchesByteForByte) {
    const std::map<std::string, std::string> origin = {{"d1", "seq-7"}};
    EXPECT_TRUE(sync_origin_entry_matches(origin, "d1", "seq-7"));
    EXPECT_FALSE(sync_origin_entry_matches(origin, "d1", "SEQ-7"));
    EXPECT_FALSE(sync_origin_entry_matches(origin, "d2", "seq-7"));
    EXPECT_FALSE(sync_origin_entry_matches({}, "d1", "seq-7"));
}

}  // namespace
}  // namespace qm
