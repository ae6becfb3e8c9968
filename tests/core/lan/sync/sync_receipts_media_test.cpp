// The receipts of phone events (one per event, at most 512, high-water marks that only grow),
// the release of a phone's unfinished events, and the media store with its 512 MiB bound.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/lan/sync/state/clipboard_sync_state.h"
#include "core/lan/sync/state/sync_media.h"
#include "core/lan/sync/state/sync_receipts.h"
#include "core/util/hash.h"
#include "tests/support/temp_folder.h"

namespace qm {
namespace {

namespace fs = std::filesystem;

SyncEvent phone_event(std::string event_id, std::string device, std::uint64_t seq,
                      std::string text = "x") {
    return SyncEvent{.type = "clipboard",
                     .version = 1,
                     .event_id = std::move(event_id),
                     .origin_device_id = std::move(device),
                     .origin_seq = seq,
                     .kind = SyncEventKind::kText,
                     .sha256 = sha256_hex(text),
                     .text = text,
                     .image = std::nullopt};
}

std::vector<std::string> receipt_ids(const ClipboardSyncFields& fields) {
    std::vector<std::string> ids;
    for (const SyncReceipt& receipt : fields.durable.receipts) {
        ids.push_back(receipt.event_id);
    }
    return ids;
}

TEST(SyncReceipts, ASecondReceiptOfAnEventReplacesTheFirstAtTheEnd) {
    ClipboardSyncFields fields;
    const SyncEvent first = phone_event("e1", "p1", 1);
    enqueue_sync_event(fields, first, build_sync_ack("e1", SyncAckStatus::kAccepted));
    enqueue_sync_event(fields, phone_event("e2", "p1", 2),
                       build_sync_ack("e2", SyncAckStatus::kApplied));
    enqueue_sync_event(fields, first, build_sync_ack("e1", SyncAckStatus::kApplied));
    EXPECT_EQ(receipt_ids(fields), (std::vector<std::string>{"e2", "e1"}));
    const SyncReceipt& receipt = fields.durable.receipts.back();
    EXPECT_EQ(receipt.ack.status, SyncAckStatus::kApplied);
    EXPECT_EQ(receipt.origin_device_id, "p1");
    EXPECT_EQ(receipt.origin_seq, 1u);
    EXPECT_EQ(receipt.event_hash, sync_event_hash(first));
}

TEST(SyncReceipts, Keeps512ReceiptsTheOldestLeavingFirst) {
    ClipboardSyncFields fields;
    for (int i = 1; i <= 513; ++i) {
        const std::string id = "e" + std::to_string(i);
        enqueue_sync_event(fields, phone_event(id, "p1", static_cast<std::uint64_t>(i)),
                           build_sync_ack(id, SyncAckStatus::kApplied));
    }
    ASSERT_EQ(fields.durable.receipts.size(), 512u);
    EXPECT_EQ(fields.durable.receipts.front().event_id, "e2");
    EXPECT_EQ(fields.durable.receipts.back().event_id, "e513");
}

TEST(SyncReceipts, AFileWithTooManyReceiptsIsCutBackAtTheNextOne) {
    ClipboardSyncFields fields;
    fields.durable.receipts.resize(600);
    enqueue_sync_event(fields, phone_event("new", "p1", 1),
                       build_sync_ack("new", SyncAckStatus::kApplied));
    ASSERT_EQ(fields.durable.receipts.size(), 512u);
    EXPECT_EQ(fields.durable.receipts.back().event_id, "new");
}

TEST(SyncReceipts, HighWaterMarksOnlyGrowPerDevice) {
    ClipboardSyncFields fields;
    struct Step {
        const char* device;
        std::uint64_t seq;
        std::uint64_t expected;
    };
    const std::vector<Step> steps = {{"p1", 5, 5}, {"p1", 3, 5}, {"p2", 2, 2}, {"p1", 9, 9}};
    int n = 0;
    for (const Step& step : steps) {
        const std::string id = "e" + std::to_string(++n);
        enqueue_sync_event(fields, phone_event(id, step.device, step.seq),
                           build_sync_ack(id, SyncAckStatus::kApplied));
        EXPECT_EQ(fields.durable.high_water.at(step.device), step.expected) << n;
    }
    EXPECT_EQ(fields.durable.high_water.at("p2"), 2u);
}

TEST(SyncReceipts, ReleasingADeviceSupersedesItsAcceptedReceiptsAndDropsItsPendingEvents) {
    ClipboardSyncFields fields;
    const std::vector<std::tuple<std::string, std::string, SyncAckStatus>> receipts = {
        {"a1", "p1", SyncAckStatus::kAccepted}, {"a2", "p1", SyncAckStatus::kApplied},
        {"a3", "p1", SyncAckStatus::kFailed},   {"a4", "p1", SyncAckStatus::kSuperseded},
        {"b1", "p2", SyncAckStatus::kAccepted},
    };
    std::uint64_t seq = 0;
    for (const auto& [id, device, status] : receipts) {
        enqueue_sync_event(fields, phone_event(id, device, ++seq), build_sync_ack(id, status));
    }
    fields.pending_events["pa"] = PendingSyncEvent{.event = phone_event("pa", "p1", 20)};
    fields.pending_events["pb"] = PendingSyncEvent{.event = phone_event("pb", "p2", 21)};

    release_device_pending_events(fields, "p1");

    const std::vector<SyncAckStatus> expected = {
        SyncAckStatus::kSuperseded, SyncAckStatus::kApplied, SyncAckStatus::kFailed,
        SyncAckStatus::kSuperseded, SyncAckStatus::kAccepted};
    ASSERT_EQ(fields.durable.receipts.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(fields.durable.receipts[i].ack.status, expected[i]) << i;
    }
    EXPECT_EQ(fields.pending_events.size(), 1u);
    EXPECT_TRUE(fields.pending_events.contains("pb"));
}

// --- Media store ---

struct MediaFolder {
    test::TempFolder folder;
    SharedClipboardSyncState state = load_clipboard_sync_state(
        "desk", folder / "ClipboardSync" / "state.json", folder / "Image" / "Sync");

    const fs::path& dir() const { return state->media_dir; }
    Expected<fs::path, std::string> store(std::string_view bytes,
                                          std::string_view mime = "image/png") {
        return store_sync_media(*state, sha256_hex(bytes), mime, bytes);
    }
    // A file of the given size that takes no room on the disk.
    void fill(const std::string& name, std::uint64_t size) const {
        fs::create_directories((dir() / name).parent_path());
        { std::ofstream(dir() / name, std::ios::binary); }
        fs::resize_file(dir() / name, size);
    }
};

TEST(SyncMedia, PathsAreNamedByDigestAndType) {
    const fs::path dir = "/media";
    const std::string hash(64, 'c');
    struct Case {
        std::string sha256;
        std::string mime;
        std::string expected;  // file name, or the error text
        bool ok;
    };
    const std::vector<Case> cases = {
        {hash, "image/png", hash + ".png", true},
        {hash, "image/jpeg", hash + ".jpg", true},
        {hash, "image/gif", "Unsupported image type.", false},
        {hash, "IMAGE/PNG", "Unsupported image type.", false},
        {std::string(64, 'C'), "image/png", "Invalid SHA-256.", false},
        {std::string(63, 'c'), "image/png", "Invalid SHA-256.", false},
        {"../" + std::string(61, 'c'), "image/png", "Invalid SHA-256.", false},
    };
    for (const Case& c : cases) {
        auto path = sync_media_path(dir, c.sha256, c.mime);
        ASSERT_EQ(path.has_value(), c.ok) << c.sha256 << " " << c.mime;
        if (c.ok) {
            EXPECT_EQ(*path, dir / c.expected);
        } else {
            EXPECT_EQ(path.error(), c.expected);
        }
    }
}

TEST(SyncMedia, StoresOnceAndKeepsAStoredImageEvenWhenFull) {
    MediaFolder media;
    const std::string png = "\x89PNG\r\n\x1a\n-image-bytes";
    auto first = media.store(png);
    ASSERT_TRUE(first) << first.error();
    EXPECT_EQ(*first, media.dir() / (sha256_hex(png) + ".png"));
    EXPECT_EQ(test::read_test_file(*first), png);
    const auto written = fs::last_write_time(*first);

    media.fill("filler", kSyncMediaLimitBytes);
    auto second = media.store(png);
    ASSERT_TRUE(second) << second.error();
    EXPECT_EQ(*second, *first);
    EXPECT_EQ(fs::last_write_time(*first), written);
    // Only the image, the filler and nothing left over from a temporary file.
    EXPECT_EQ(std::distance(fs::directory_iterator(media.dir()), fs::directory_iterator()), 2);
}

TEST(SyncMedia, RefusesAStoreThatWouldPassTheBound) {
    MediaFolder media;
    media.fill("held", kSyncMediaLimitBytes - 10);
    auto too_big = media.store(std::string(11, 'x'));
    ASSERT_FALSE(too_big);
    EXPECT_EQ(too_big.error(), "Clipboard sync media storage reached its 512 MiB limit.");
    EXPECT_FALSE(fs::exists(media.dir() / (sha256_hex(std::string(11, 'x')) + ".png")));
    auto fits = media.store(std::string(10, 'x'));
    ASSERT_TRUE(fits) << fits.error();
    EXPECT_EQ(fs::file_size(*fits), 10u);
}

TEST(SyncMedia, SubFoldersAndLinksDoNotCountTowardsTheBound) {
    MediaFolder media;
    media.fill("elsewhere/big", kSyncMediaLimitBytes);  // in a sub-folder
    const fs::path outside = media.folder / "outside";
    { std::ofstream(outside, std::ios::binary); }
    fs::resize_file(outside, kSyncMediaLimitBytes);
    fs::create_symlink(outside, media.dir() / "link");
    auto stored = media.store("small");
    EXPECT_TRUE(stored) << stored.error();
}

TEST(SyncMedia, AFileWithOtherContentIsReplaced) {
    MediaFolder media;
    const std::string jpeg = "\xFF\xD8\xFF-photo";
    const fs::path path = media.dir() / (sha256_hex(jpeg) + ".jpg");
    test::write_test_file(path, "damaged");
    auto stored = media.store(jpeg, "image/jpeg");
    ASSERT_TRUE(stored) << stored.error();
    EXPECT_EQ(*stored, path);
    EXPECT_EQ(test::read_test_file(path), jpeg);
}

TEST(SyncMedia, AFailedStoreLeavesNoFileBehind) {
    MediaFolder media;
    const std::string bytes = "bytes";
    const fs::path path = media.dir() / (sha256_hex(bytes) + ".png");
    // A folder with content under the final name: it can be neither read nor replaced.
    test::write_test_file(path / "inside", "x");
    auto stored = media.store(bytes);
    ASSERT_FALSE(stored);
    EXPECT_FALSE(stored.error().empty());
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(media.dir())) {
        names.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(names, (std::vector<std::string>{sha256_hex(bytes) + ".png"}));
}

TEST(SyncMedia, FindsTheStoredFilePngFirst) {
    MediaFolder media;
    const std::string hash(64, 'd');
    auto missing = find_sync_media(*media.state, hash);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "Sync media not found.");
    test::write_test_file(media.dir() / (hash + ".jpg"), "j");
    EXPECT_EQ(find_sync_media(*media.state, hash), media.dir() / (hash + ".jpg"));
    test::write_test_file(media.dir() / (hash + ".png"), "p");
    EXPECT_EQ(find_sync_media(*media.state, hash), media.dir() / (hash + ".png"));
    auto bad = find_sync_media(*media.state, "../" + std::string(61, 'd'));
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error(), "Invalid SHA-256.");
}

}  // namespace
}  // namespace qm
