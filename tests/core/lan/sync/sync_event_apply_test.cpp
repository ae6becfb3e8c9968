/*
 * Follows an accepted phone event through its remaining steps: into the clip history, then onto
 * the clipboard or to an end without it, with a receipt saved for the answer. apply_sync_event
 * must come first; it marks the pending entry as applied and keeps it for the clipboard step,
 * which removes it once the final receipt is saved. The tests run against a host with a real store
 * and state file, and check that stale events are superseded, repeats get the stored answer and
 * failed saves leave the event to be tried again. The last test joins this path to local clipboard
 * capture.
 */
#include "core/lan/sync/service/sync_event_apply.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/host/host_core.h"
#include "core/host/host_events.h"
#include "core/host/service/start/clipboard_capture_start.h"
#include "core/lan/sync/checks/sync_event_checks.h"
#include "core/lan/sync/service/sync_clipboard_ledger.h"
#include "core/lan/sync/state/clipboard_sync_state.h"
#include "core/lan/sync/state/sync_receipts.h"
#include "core/model/clip_record.h"
#include "core/model/tables/clip_table.h"
#include "core/util/hash.h"
#include "core/util/path.h"
#include "platform/sim/sim_clipboard.h"
#include "tests/core/lan/lan_host_fixture.h"
#include "tests/core/lan/sync/sync_test_images.h"

namespace qm {
namespace {

using namespace std::chrono_literals;

const std::string kApplyToken = std::string(43, 'A') + "=";
const std::string kApplyBearer = "Bearer " + kApplyToken;

SyncEvent applied_text(std::string id, std::uint64_t seq, std::string text) {
    return new_text_sync_event(std::move(id), "phone_1", seq, std::move(text));
}

// Hash and byte size come from the bytes, but width and height are whatever the caller claims, so
// a test can announce a size that the image does not have.
SyncEvent applied_image(std::string id, std::uint64_t seq, const std::string& bytes,
                        std::uint32_t width, std::uint32_t height) {
    SyncEvent event = applied_text(std::move(id), seq, "");
    event.kind = SyncEventKind::kImage;
    event.text.reset();
    event.sha256 = sha256_hex(bytes);
    event.image = SyncImage{
        .mime_type = "image/png", .size_bytes = bytes.size(), .width = width, .height = height};
    return event;
}

// Adds a loaded sync state with one paired phone to the LAN host. Events enter through accept, and
// the helpers read the results back as copies taken under the lock.
class SyncApplyFixture : public test::LanHostFixture {
protected:
    SyncApplyFixture() {
        // The sync state and the apply lock are put into lan_ before reinstall_lan_context is
        // called, so the installed context already has them.
        lan_.clipboard_sync = load_clipboard_sync_state(
            "desktop_1", clipboard_sync_state_path(layout_), sync_media_folder(layout_));
        lan_.sync_apply_lock = std::make_shared<std::mutex>();
        reinstall_lan_context();
        auto fields = sync().fields.lock();
        fields->durable.enabled = true;
        fields->durable.clients["phone_1"] = SyncClient{
            .device_id = "phone_1", .name = "Pixel", .token_hash = sha256_hex(kApplyToken)};
        sync().sync_active = true;
    }

    ClipboardSyncState& sync() { return *lan_.clipboard_sync; }

    Expected<SyncAcceptOutcome, std::string> accept(SyncEvent event) {
        return accept_incoming_sync_event(lan_, std::move(event), "phone_1", kApplyBearer);
    }
    // Accepts the event (pending, no ack) or fails the test.
    void accept_pending(SyncEvent event) {
        // ASSERT failures in a helper return from the helper and not from the test, so a test
        // carries on after a refused event and may report further failures.
        const auto outcome = accept(std::move(event));
        ASSERT_TRUE(outcome) << outcome.error();
        ASSERT_FALSE(outcome->ack);
    }
    std::vector<SyncReceipt> receipts() { return sync().fields.lock()->durable.receipts; }
    // Returns a copy, so a test can hold on to the entry after it was changed or erased. nullopt
    // means the event is no longer pending.
    std::optional<PendingSyncEvent> pending(const std::string& id) {
        auto fields = sync().fields.lock();
        const auto found = fields->pending_events.find(id);
        return found == fields->pending_events.end() ? std::nullopt : std::optional(found->second);
    }
    std::vector<ClipRecord> history() {
        auto connection = host_.store->lock();
        // A failed query looks like an empty history here.
        return select_all_clip_items(*connection).value_or(std::vector<ClipRecord>());
    }
    std::vector<std::string> event_names() {
        std::vector<std::string> names;
        // events() hands over what was announced since the last call, so a second call without new
        // announcements gives an empty list.
        for (const HostEvent& event : events()) {
            names.push_back(event.name);
        }
        return names;
    }
    // A folder where the state file should be: every save fails.
    void block_saving() {
        // The file has to go first, since a folder cannot be created where a file stands. The
        // inner folder keeps the path from being empty, so a save cannot simply replace it.
        std::filesystem::remove(sync().state_path);
        std::filesystem::create_directories(sync().state_path / "blocked");
    }
};

// The answer after the history step: the item is taken in, but the clipboard has not been written
// yet.
const SyncAck kAccepted1 = build_sync_ack("e1", SyncAckStatus::kAccepted);

TEST_F(SyncApplyFixture, TextEventReachesTheHistoryOnce) {
    accept_pending(applied_text("e1", 1, "from phone"));
    // The last argument carries image bytes, which a text event must not have.
    EXPECT_EQ(apply_sync_event(lan_, "e1", std::nullopt),
              (Expected<SyncAck, std::string>(kAccepted1)));
    EXPECT_EQ(event_names(), (std::vector<std::string>{"clipChanged"}));
    EXPECT_TRUE(host_.state->lock()->retention_cleanup_due);

    const std::vector<ClipRecord> rows = history();
    ASSERT_EQ(rows.size(), 1u);
    // The row id is derived from the device and event ids, here the digest of "phone_1:e1". A
    // second apply of the same event arrives at the same id and can find the row instead of adding
    // another.
    EXPECT_EQ(rows[0].id, "sync-" + sha256_hex("phone_1:e1"));
    EXPECT_EQ(rows[0].id, sync_clip_item_id("phone_1", "e1"));
    EXPECT_EQ(rows[0].body_text, "from phone");
    EXPECT_EQ(rows[0].source_process_name, "StowLark Sync");
    // Still pending (for the clipboard step), marked applied, with its accepted receipt saved.
    ASSERT_TRUE(pending("e1"));
    EXPECT_TRUE(pending("e1")->applied);
    ASSERT_EQ(receipts().size(), 1u);
    // The receipt is saved at this step already and is replaced when the event is finished, so one
    // event has one receipt.
    EXPECT_EQ(receipts()[0].ack, kAccepted1);
    EXPECT_EQ(receipts()[0].event_hash, sync_event_hash(applied_text("e1", 1, "from phone")));
    EXPECT_TRUE(std::filesystem::exists(sync().state_path));

    // Twice: accepted again, one item.
    EXPECT_EQ(apply_sync_event(lan_, "e1", std::nullopt),
              (Expected<SyncAck, std::string>(kAccepted1)));
    EXPECT_EQ(history().size(), 1u);
    EXPECT_TRUE(event_names().empty());
}

TEST_F(SyncApplyFixture, RefusalsLeaveThePendingEventAsItWas) {
    // The tests need a decodable image, because apply checks the real width and height against
    // those announced.
    const std::string png = test::real_png(800, 600);
    accept_pending(applied_image("img", 1, png, 800, 600));
    accept_pending(applied_text("txt", 2, "text"));
    struct Case {
        std::string name;
        std::string id;
        std::optional<std::string> bytes;
        std::string error;
        // True where the refusal also sets the last error and tells the window through
        // clipboardSyncChanged. Of these cases that is the one with wrong bytes; the others return
        // their error and announce nothing.
        bool announced;
    };
    const std::vector<Case> cases = {
        {"image without bytes", "img", std::nullopt, "Image bytes missing.", false},
        {"bytes of another hash", "img", test::real_png(800, 601),
         "Image metadata or hash mismatch.", true},
        {"text with bytes", "txt", png, "Text events do not accept image bytes.", false},
        {"unknown event", "nope", std::nullopt, "Unknown or expired sync event.", false},
    };
    for (const Case& c : cases) {
        const auto ack = apply_sync_event(lan_, c.id, c.bytes);
        ASSERT_FALSE(ack) << c.name;
        EXPECT_EQ(ack.error(), c.error) << c.name;
        EXPECT_EQ(event_names(), c.announced ? std::vector<std::string>{"clipboardSyncChanged"}
                                             : std::vector<std::string>{})
            << c.name;
    }
    // Still the error of the second case: the two refusals after it did not overwrite it.
    EXPECT_EQ(sync().fields.lock()->last_error, "Image metadata or hash mismatch.");
    EXPECT_FALSE(pending("img")->applied);
    EXPECT_TRUE(history().empty());
    EXPECT_TRUE(receipts().empty());

    // A correct upload afterwards still succeeds.
    EXPECT_EQ(apply_sync_event(lan_, "img", png),
              (Expected<SyncAck, std::string>(build_sync_ack("img", SyncAckStatus::kAccepted))));
    const std::filesystem::path media = sync().media_dir / (sha256_hex(png) + ".png");
    EXPECT_TRUE(std::filesystem::exists(media));
    // The stored file's path goes into the pending entry and into the history row, so both point
    // at the same copy in the media folder.
    EXPECT_EQ(pending("img")->media_path, media);
    const std::vector<ClipRecord> rows = history();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].kind, ClipKind::ImageClipItem);
    EXPECT_EQ(rows[0].image_path, path_utf8_text(media));
    EXPECT_EQ(rows[0].content_hash, sha256_hex(png));
}

TEST_F(SyncApplyFixture, ImageWhoseRealSizeDiffersIsRefused) {
    const std::string png = test::real_png(800, 600);
    // The claim is 601 rows and the image has 600. Hash and byte size do match, so the difference
    // shows only once the image is decoded, and the refused bytes must not stay in the media
    // folder.
    accept_pending(applied_image("img", 1, png, 800, 601));
    const auto ack = apply_sync_event(lan_, "img", png);
    ASSERT_FALSE(ack);
    EXPECT_EQ(ack.error(), "Image metadata or hash mismatch.");
    EXPECT_FALSE(std::filesystem::exists(sync().media_dir / (sha256_hex(png) + ".png")));
}

TEST_F(SyncApplyFixture, StaleEventsAreSupersededWithoutTouchingTheHistory) {
    struct Case {
        std::string name;
        std::function<void(ClipboardSyncFields&)> change;
    };
    // Each change makes the fields differ from what the pending entry recorded or required at
    // acceptance: receiving on, the same generation, the same token digest.
    const std::vector<Case> cases = {
        {"receiving turned off", [](ClipboardSyncFields& f) { f.durable.receive_enabled = false; }},
        {"a switch changed", [](ClipboardSyncFields& f) { f.generation += 1; }},
        {"the phone paired again",
         [](ClipboardSyncFields& f) { f.durable.clients["phone_1"].token_hash = sha256_hex("x"); }},
    };
    std::uint64_t seq = 0;
    for (const Case& c : cases) {
        // A new id and a higher number for each round. The previous event left a receipt, so its
        // id would get the old answer and its number would no longer be new.
        const std::string id = "e" + std::to_string(++seq);
        // Undoes the first and third change, without which the phone could not upload the next
        // event. The generation may stay raised, since a new event records the current one.
        sync().fields.lock()->durable.receive_enabled = true;
        sync().fields.lock()->durable.clients["phone_1"].token_hash = sha256_hex(kApplyToken);
        accept_pending(applied_text(id, seq, "stale " + id));
        // The lock is a temporary that ends with this statement, so it is free again when
        // apply_sync_event needs it.
        c.change(*sync().fields.lock());
        const auto ack = apply_sync_event(lan_, id, std::nullopt);
        ASSERT_TRUE(ack) << c.name << ": " << ack.error();
        EXPECT_EQ(*ack, build_sync_ack(id, SyncAckStatus::kSuperseded)) << c.name;
        EXPECT_FALSE(pending(id)) << c.name;
        ASSERT_FALSE(receipts().empty()) << c.name;
        EXPECT_EQ(receipts().back().ack, *ack) << c.name;
        EXPECT_TRUE(history().empty()) << c.name;
        // Asked again: the receipt's answer.
        EXPECT_EQ(apply_sync_event(lan_, id, std::nullopt), ack) << c.name;
    }
}

TEST_F(SyncApplyFixture, ForgottenPhonesEventIsGone) {
    accept_pending(applied_text("e1", 1, "text"));
    // Forgetting drops the entry without writing a receipt. The event is then unknown, not
    // superseded as in the test above.
    release_device_pending_events(*sync().fields.lock(), "phone_1");
    EXPECT_EQ(apply_sync_event(lan_, "e1", std::nullopt).error(),
              "Unknown or expired sync event.");
    EXPECT_TRUE(history().empty());
}

// The row already there has another source and another id, so it is the equal text that prevents a
// second row. The phone is still told accepted, and no clipChanged is sent because the history did
// not change.
TEST_F(SyncApplyFixture, TextEqualToTheNewestRowAddsNothing) {
    {
        // The block gives the store connection back before apply_sync_event, which works on the
        // same store.
        auto connection = host_.store->lock();
        ASSERT_TRUE(insert_clip_item_row(
            *connection, new_text_clip(std::string("same"), std::string("editor")), false));
    }
    accept_pending(applied_text("e1", 1, "same"));
    EXPECT_EQ(apply_sync_event(lan_, "e1", std::nullopt),
              (Expected<SyncAck, std::string>(kAccepted1)));
    EXPECT_EQ(history().size(), 1u);
    EXPECT_TRUE(event_names().empty());
}

TEST_F(SyncApplyFixture, FailedSaveRollsTheApplyBack) {
    accept_pending(applied_text("e1", 1, "text"));
    block_saving();
    const auto ack = apply_sync_event(lan_, "e1", std::nullopt);
    ASSERT_FALSE(ack);
    EXPECT_FALSE(ack.error().empty());
    EXPECT_TRUE(receipts().empty());
    // The high-water mark goes up in the same save as the receipt. If it stayed raised after a
    // failed save, the fields in memory would claim progress that the file does not have.
    EXPECT_TRUE(sync().fields.lock()->durable.high_water.empty());
    ASSERT_TRUE(pending("e1"));
    // Staying unapplied is what allows the retry below. It ends with one row because the id
    // derived from the event is found again.
    EXPECT_FALSE(pending("e1")->applied);
    // The item, once inserted, stays; the next apply finds it and inserts nothing.
    EXPECT_EQ(history().size(), 1u);
    std::filesystem::remove_all(sync().state_path);
    EXPECT_EQ(apply_sync_event(lan_, "e1", std::nullopt),
              (Expected<SyncAck, std::string>(kAccepted1)));
    EXPECT_EQ(history().size(), 1u);
}

TEST_F(SyncApplyFixture, FinishingWithoutTheClipboard) {
    accept_pending(applied_text("e1", 1, "text"));
    // An event has to pass the history step first. A pending but unapplied event and an unknown
    // one get different errors.
    EXPECT_EQ(finish_sync_event_without_clipboard(lan_, "e1").error(),
              "Sync event has not been accepted.");
    EXPECT_EQ(finish_sync_event_without_clipboard(lan_, "nope").error(), "Unknown sync event.");
    ASSERT_TRUE(apply_sync_event(lan_, "e1", std::nullopt));

    // Superseded is the final answer when the clipboard is left alone, although the text stays in
    // the history.
    const SyncAck superseded = build_sync_ack("e1", SyncAckStatus::kSuperseded);
    EXPECT_EQ(finish_sync_event_without_clipboard(lan_, "e1"),
              (Expected<SyncAck, std::string>(superseded)));
    EXPECT_FALSE(pending("e1"));
    // One receipt per event: the final one replaced the accepted one.
    ASSERT_EQ(receipts().size(), 1u);
    EXPECT_EQ(receipts()[0].ack, superseded);
    EXPECT_EQ(finish_sync_event_without_clipboard(lan_, "e1"),
              (Expected<SyncAck, std::string>(superseded)));
    // Applying a finished event does not start it over: the final receipt answers here as well.
    EXPECT_EQ(apply_sync_event(lan_, "e1", std::nullopt),
              (Expected<SyncAck, std::string>(superseded)));
    // A re-sent copy gets the stored answer.
    const auto resent = accept(applied_text("e1", 1, "text"));
    ASSERT_TRUE(resent);
    EXPECT_EQ(resent->ack, superseded);
}

// The entry is erased only together with a saved receipt. Were it erased after a failed save, the
// event would be lost with the older accepted receipt as its last word.
TEST_F(SyncApplyFixture, FailedSaveKeepsAnEventToFinish) {
    accept_pending(applied_text("e1", 1, "text"));
    ASSERT_TRUE(apply_sync_event(lan_, "e1", std::nullopt));
    const std::vector<SyncReceipt> before = receipts();
    block_saving();
    EXPECT_FALSE(finish_sync_event_without_clipboard(lan_, "e1"));
    EXPECT_EQ(receipts(), before);
    EXPECT_TRUE(pending("e1"));
}

TEST_F(SyncApplyFixture, OnlyTheNewestEventIsCurrentAtClipboardTime) {
    accept_pending(applied_text("e1", 1, "one"));
    accept_pending(applied_text("e2", 2, "two"));
    ASSERT_TRUE(apply_sync_event(lan_, "e1", std::nullopt));
    ASSERT_TRUE(apply_sync_event(lan_, "e2", std::nullopt));
    EXPECT_EQ(history().size(), 2u);
    const PendingSyncEvent first = *pending("e1");
    const PendingSyncEvent second = *pending("e2");
    // Both events were accepted and applied, but the counter stands at 2 and e1 holds number 1, so
    // a newer event has overtaken it. e2 holds 2 and is still current.
    EXPECT_EQ(ensure_sync_event_current(sync(), first).error(), "Clipboard sync event superseded.");
    EXPECT_TRUE(ensure_sync_event_current(sync(), second));

    struct Case {
        std::string name;
        std::function<void(ClipboardSyncFields&)> change;
        // Added to the time of acceptance to give the time of the check, so no test has to wait.
        // The lifetime ends at exactly 120 s: 119 passes and 120 does not.
        std::chrono::seconds later;
    };
    const std::vector<Case> cases = {
        {"nothing changed, 119 s later", {}, 119s},
        {"120 s later", {}, 120s},
        {"a local copy captured", [](ClipboardSyncFields& f) { f.acceptance_counter += 1; }, 0s},
        {"sync off", [](ClipboardSyncFields& f) { f.durable.enabled = false; }, 0s},
        {"receiving off", [](ClipboardSyncFields& f) { f.durable.receive_enabled = false; }, 0s},
        {"a switch changed", [](ClipboardSyncFields& f) { f.generation += 1; }, 0s},
        {"the phone forgotten", [](ClipboardSyncFields& f) { f.durable.clients.clear(); }, 0s},
        {"no longer pending", [](ClipboardSyncFields& f) { f.pending_events.erase("e2"); }, 0s},
    };
    for (const Case& c : cases) {
        // The whole state is copied before the change and put back after the check, because
        // several changes could not be undone one by one, such as the erased entry or the cleared
        // clients.
        ClipboardSyncFields saved = *sync().fields.lock();
        if (c.change) {
            c.change(*sync().fields.lock());
        }
        const auto current =
            ensure_sync_event_current(sync(), second, second.accepted_at + c.later);
        // The first case is the one expected to be current, and it is picked by its name; renaming
        // it means changing the text here too.
        EXPECT_EQ(current.has_value(), c.name == "nothing changed, 119 s later") << c.name;
        *sync().fields.lock() = std::move(saved);
    }
}

TEST(SyncClientToken, ChangedUnlessTheSameDigestIsPaired) {
    const std::map<std::string, SyncClient> clients = {
        {"p", SyncClient{.device_id = "p", .name = "n", .token_hash = "abc"}}};
    EXPECT_FALSE(sync_client_token_changed(clients, "p", "abc"));
    // The digests are compared letter by letter, so upper case counts as a change, unlike at
    // sign-in, where a stored digest in upper case is accepted. A device that is not paired counts
    // as changed too.
    EXPECT_TRUE(sync_client_token_changed(clients, "p", "ABC"));
    EXPECT_TRUE(sync_client_token_changed(clients, "q", "abc"));
}

// The ledger is what the clipboard write asks before and after its work. begin_apply says where an
// event stands, and finish_apply turns the result of the write into a receipt.
TEST_F(SyncApplyFixture, LedgerAnswersWhereAnEventStands) {
    accept_pending(applied_text("e1", 1, "one"));
    accept_pending(applied_text("e2", 2, "two"));
    ASSERT_TRUE(apply_sync_event(lan_, "e2", std::nullopt));
    ClipboardSyncLedger ledger(lan_.clipboard_sync);
    // e1 is pending but was not applied, so it may not be written yet; an id that was never seen
    // gets a standing of its own instead of an error.
    EXPECT_EQ(ledger.begin_apply("e1")->standing, SyncEventStanding::kNotAccepted);
    EXPECT_EQ(ledger.begin_apply("nope")->standing, SyncEventStanding::kUnknown);
    const auto ready = ledger.begin_apply("e2");
    ASSERT_EQ(ready->standing, SyncEventStanding::kReady);
    ASSERT_TRUE(ready->event);
    EXPECT_EQ(ready->event->text, "two");
    EXPECT_EQ(ready->event->origin_seq, 2u);
    EXPECT_TRUE(ledger.still_current(*ready->event));

    // A failed write's error becomes the last error; the event leaves the pending ones.
    const auto failed = ledger.finish_apply(*ready->event, [](bool current) {
        EXPECT_TRUE(current);
        SyncAck ack = build_sync_ack("e2", SyncAckStatus::kFailed);
        ack.error = "OpenClipboard failed";
        return ack;
    });
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->status, SyncAckStatus::kFailed);
    EXPECT_FALSE(pending("e2"));
    EXPECT_EQ(sync().fields.lock()->last_error, "OpenClipboard failed");
    EXPECT_EQ(receipts().back().ack, *failed);
    // Once finished, the event is answered from its receipt and a repeated request does not lead
    // to a second write.
    const auto answered = ledger.begin_apply("e2");
    EXPECT_EQ(answered->standing, SyncEventStanding::kAnswered);
    EXPECT_EQ(answered->receipt, *failed);
    // It is no longer pending, and that alone makes it not current, even though no newer event has
    // come.
    EXPECT_EQ(ledger.still_current(*ready->event).error(), "Clipboard sync event superseded.");
}

TEST_F(SyncApplyFixture, LedgerKeepsTheEventWhenItsReceiptIsNotSaved) {
    accept_pending(applied_text("e1", 1, "one"));
    ASSERT_TRUE(apply_sync_event(lan_, "e1", std::nullopt));
    ClipboardSyncLedger ledger(lan_.clipboard_sync);
    const auto ready = ledger.begin_apply("e1");
    ASSERT_TRUE(ready->event);
    const std::vector<SyncReceipt> before = receipts();
    block_saving();
    // The callback reports a successful write, yet the call as a whole fails because the receipt
    // could not be saved. The older accepted receipt and the pending entry stay, so the event can
    // be finished later.
    const auto finished = ledger.finish_apply(
        *ready->event, [](bool) { return build_sync_ack("e1", SyncAckStatus::kApplied); });
    EXPECT_FALSE(finished);
    EXPECT_EQ(receipts(), before);
    EXPECT_TRUE(pending("e1"));
}

}  // namespace
}  // namespace qm

namespace qm {
namespace {

// The host writes to a desktop clipboard of its own.
class SyncClipboardWriteFixture : public SyncApplyFixture {
protected:
    // The platform is copied and the copy gets the clipboard, so others who hold the old platform
    // are not affected. The base class has already installed a context with that old platform,
    // hence the second reinstall. The local text is put there first, so a test can tell whether a
    // phone's event replaced it.
    SyncClipboardWriteFixture() {
        auto desktop = std::make_shared<platform::Platform>(*host_.platform);
        desktop->clipboard = clipboard_;
        host_.platform = desktop;
        reinstall_lan_context();
        clipboard_->copy_from(20, {{"CF_UNICODETEXT", "local"}});
    }
    std::optional<std::string> clipboard_format(const std::string& format) {
        auto read = clipboard_->read_format(format);
        // Two layers are unwrapped: a read that failed and a format that is not on the clipboard
        // both come back as nullopt.
        if (!read || !*read) {
            return std::nullopt;
        }
        return **read;
    }

    std::shared_ptr<platform::SimClipboard> clipboard_ =
        std::make_shared<platform::SimClipboard>(10);
};

TEST_F(SyncClipboardWriteFixture, AppliedEventIsWrittenWithItsMarker) {
    accept_pending(applied_text("e1", 1, "from phone"));
    ASSERT_TRUE(apply_sync_event(lan_, "e1", std::nullopt));
    const auto ack = apply_sync_event_to_clipboard(lan_, "e1");
    ASSERT_TRUE(ack) << ack.error();
    EXPECT_EQ(*ack, build_sync_ack("e1", SyncAckStatus::kApplied));
    // The marker travels on the clipboard beside the text and names the event. Capture skips a
    // snapshot that has such an origin, which keeps a phone's text from being sent out again as a
    // local copy.
    const std::optional<std::string> marker = clipboard_format("StowLark.SyncOrigin.v1");
    ASSERT_TRUE(marker);
    EXPECT_NE(marker->find(R"("eventId":"e1")"), std::string::npos);
    EXPECT_FALSE(pending("e1"));
    ASSERT_EQ(receipts().size(), 1u);
    EXPECT_EQ(receipts()[0].ack, *ack);
    // Asked again: the receipt's answer, nothing written.
    EXPECT_EQ(apply_sync_event_to_clipboard(lan_, "e1"), ack);
}

TEST_F(SyncClipboardWriteFixture, EventOvertakenByALocalCopyIsNotWritten) {
    accept_pending(applied_text("e1", 1, "from phone"));
    ASSERT_TRUE(apply_sync_event(lan_, "e1", std::nullopt));
    // A local copy captured meanwhile raises the acceptance counter.
    sync().fields.lock()->acceptance_counter += 1;
    // The call succeeds with a superseded ack instead of an error: losing to a newer copy is a
    // normal end, and it gets a receipt.
    const auto ack = apply_sync_event_to_clipboard(lan_, "e1");
    ASSERT_TRUE(ack) << ack.error();
    EXPECT_EQ(*ack, build_sync_ack("e1", SyncAckStatus::kSuperseded));
    EXPECT_FALSE(clipboard_format("StowLark.SyncOrigin.v1"));
    // The user's own copy must survive, so the check for a newer copy has to come before anything
    // is written.
    EXPECT_EQ(clipboard_format("CF_UNICODETEXT"), "local");
    EXPECT_EQ(receipts().back().ack, *ack);
}

TEST_F(SyncClipboardWriteFixture, UnappliedAndUnknownEventsAreRefused) {
    accept_pending(applied_text("e1", 1, "from phone"));
    // Both refusals have to come before the clipboard is touched, which the last line confirms by
    // finding the local text.
    EXPECT_EQ(apply_sync_event_to_clipboard(lan_, "e1").error(),
              "Sync event has not been accepted.");
    EXPECT_EQ(apply_sync_event_to_clipboard(lan_, "nope").error(), "Unknown sync event.");
    EXPECT_EQ(clipboard_format("CF_UNICODETEXT"), "local");
}

}  // namespace
}  // namespace qm

namespace qm {
namespace {

TEST_F(SyncApplyFixture, HostCaptureHooksOfferCopiesAndOvertakePhoneEvents) {
    // Subscribed before the hooks are installed, so the first copy offered cannot be missed.
    auto receiver = sync().event_channel.subscribe();
    install_host_capture_hooks(host_);
    // A copy of the monitor state, taken out under the host's lock and used after it. It still
    // reacts to the stop below, so what it holds is shared with the host's own.
    const ClipboardMonitorState monitor = host_.state->lock()->clipboard_monitor;
    EXPECT_TRUE(monitor.sync_capture_enabled->load());

    accept_pending(applied_text("e1", 1, "from phone"));
    ASSERT_TRUE(apply_sync_event(lan_, "e1", std::nullopt));
    const PendingSyncEvent waiting = *pending("e1");
    // Confirms that the event is current before the copy; otherwise the error further down could
    // have another cause than the copy.
    ASSERT_TRUE(ensure_sync_event_current(sync(), waiting));

    ClipboardSnapshot copy;
    copy.text = "copied here";
    // The one notification does two things: it offers the copy to the phones and raises the
    // acceptance counter past the waiting event.
    notify_snapshot_observer(monitor, 77, copy);
    const auto received = receiver.try_recv();
    ASSERT_TRUE(received);
    ASSERT_TRUE(std::holds_alternative<SyncEvent>(*received));
    EXPECT_EQ(std::get<SyncEvent>(*received).text, "copied here");
    EXPECT_EQ(std::get<SyncEvent>(*received).origin_device_id, "desktop_1");
    // The phone's event lost to the newer local copy.
    EXPECT_EQ(ensure_sync_event_current(sync(), waiting).error(),
              "Clipboard sync event superseded.");

    // After the monitor's stop nothing is offered any more.
    stop_clipboard_monitor(host_);
    // A new number, 78, so that silence here comes from the stop and not from the rule that skips
    // a repeated number.
    notify_snapshot_observer(monitor, 78, copy);
    EXPECT_FALSE(receiver.try_recv());
}

}  // namespace
}  // namespace qm
