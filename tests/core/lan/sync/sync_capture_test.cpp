/*
 * Checks how a change of the local clipboard is turned into a numbered sync event, saved and
 * broadcast. The tests feed snapshots to capture_clipboard_for_sync, once by way of the clipboard
 * monitor's observer, and read the results from three places: the broadcast receiver, the locked
 * fields and the state file on disk. Two numbers must be kept apart: acceptance_counter moves for
 * a local change even when nothing is sent, while local_sequence numbers this desktop's own
 * events.
 */
#include "core/lan/sync/capture/sync_capture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/lan/sync/checks/sync_event_checks.h"
#include "core/lan/sync/state/clipboard_sync_state.h"
#include "core/lan/sync/state/sync_media.h"
#include "core/util/hash.h"
#include "tests/core/lan/sync/sync_test_images.h"
#include "tests/support/temp_folder.h"

namespace qm {
namespace {

ClipboardSnapshot text_snapshot(std::string text) {
    ClipboardSnapshot snapshot;
    snapshot.text = std::move(text);
    return snapshot;
}

class SyncCaptureFixture : public ::testing::Test {
public:
    // The receiver subscribes before any capture, so the first event is already delivered to it.
    // Both switches are turned on here, and a test turns off what it needs.
    SyncCaptureFixture()
        : sync_(load_clipboard_sync_state("desktop_1", folder_ / "ClipboardSync" / "state.json",
                                          folder_ / "Image" / "Sync")),
          receiver_(sync_->event_channel.subscribe()) {
        set_switches(true, true);
        sync_->sync_active = true;
    }

    void set_switches(bool enabled, bool send) {
        auto fields = sync_->fields.lock();
        fields->durable.enabled = enabled;
        fields->durable.send_enabled = send;
    }
    void capture(std::uint32_t sequence, const ClipboardSnapshot& snapshot) {
        capture_clipboard_for_sync(*sync_, sequence, snapshot, nullptr);
    }
    // The events sent so far.
    std::vector<SyncEvent> sent() {
        std::vector<SyncEvent> events;
        // Drains the receiver, so a call returns what was sent since the previous call. Messages
        // of another kind than SyncEvent are dropped.
        while (auto result = receiver_.try_recv()) {
            if (auto* event = std::get_if<SyncEvent>(&*result)) {
                events.push_back(std::move(*event));
            }
        }
        return events;
    }
    std::uint64_t counter() { return sync_->fields.lock()->acceptance_counter; }
    std::uint64_t local_sequence() { return sync_->fields.lock()->durable.local_sequence; }
    // The saved localSequence (0 when nothing was saved).
    std::uint64_t saved_sequence() {
        // Reads the file instead of the fields in memory, so it shows what a restart would find. A
        // file that does not parse counts as a default state.
        std::ifstream file(sync_->state_path);
        if (!file) {
            return 0;
        }
        const std::string text((std::istreambuf_iterator<char>(file)), {});
        return parse_durable_state(text).value_or(DurableState{}).local_sequence;
    }

    // Members are built in this order and destroyed in reverse: sync_ takes its paths from
    // folder_, and receiver_ subscribes to a channel inside sync_. Reordering them would break the
    // constructor.
    test::TempFolder folder_;
    SharedClipboardSyncState sync_;
    runtime::BroadcastReceiver<SyncEvent> receiver_;
};

TEST_F(SyncCaptureFixture, TextCopyBecomesTheNextEventAndIsSavedFirst) {
    capture(5, text_snapshot("copied"));
    std::vector<SyncEvent> events = sent();
    ASSERT_EQ(events.size(), 1u);
    const SyncEvent event = events[0];
    // The event id is made during capture and differs between copies, so the expected event
    // borrows it; the other fields are compared in full.
    EXPECT_EQ(event, new_text_sync_event(event.event_id, "desktop_1", 1, "copied"));
    EXPECT_EQ(event.event_id.size(), 36u);
    EXPECT_EQ(saved_sequence(), 1u);
    EXPECT_EQ(sync_->fields.lock()->last_captured_sequence, 5u);
    EXPECT_EQ(counter(), 1u);

    capture(6, text_snapshot("again"));
    events = sent();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].origin_seq, 2u);
    EXPECT_NE(events[0].event_id, event.event_id);
    EXPECT_EQ(saved_sequence(), 2u);
}

TEST_F(SyncCaptureFixture, WhatNeverBecomesAnEvent) {
    struct Case {
        std::string name;
        std::function<void(SyncCaptureFixture&)> setup;
        ClipboardSnapshot snapshot;
        std::uint64_t counter_after;  // the acceptance counter moves for every local change
    };
    // own has ordinary text, and its sync_origin alone stops it. It must not move the counter,
    // because a moved counter would mark waiting phone events as overtaken by a local copy.
    ClipboardSnapshot own = text_snapshot("phone text");
    own.sync_origin = R"({"eventId":"e"})";
    ClipboardSnapshot excluded = text_snapshot("secret");
    excluded.excluded = true;
    ClipboardSnapshot files = text_snapshot("/tmp/a");
    files.files = {"/tmp/a"};
    ClipboardSnapshot action = text_snapshot("x");
    action.action_item = "";
    ClipboardSnapshot steps = text_snapshot("x");
    steps.action_steps = "";
    const std::vector<Case> cases = {
        {"sync not active", [](SyncCaptureFixture& f) { f.sync_->sync_active = false; },
         text_snapshot("a"), 0},
        {"the program's own write for a phone", {}, own, 0},
        {"sync off under the lock", [](SyncCaptureFixture& f) { f.set_switches(false, true); },
         text_snapshot("a"), 0},
        {"sending off", [](SyncCaptureFixture& f) { f.set_switches(true, false); },
         text_snapshot("a"), 1},
        {"excluded content", {}, excluded, 1},
        {"files", {}, files, 1},
        {"launcher action", {}, action, 1},
        {"launcher steps", {}, steps, 1},
        {"nothing readable", {}, ClipboardSnapshot{}, 1},
    };
    for (const Case& c : cases) {
        sync_->sync_active = true;
        set_switches(true, true);
        // All cases use sequence 9, so the last captured number is cleared too; otherwise a later
        // case would be skipped as a repeat and prove nothing.
        sync_->fields.lock()->acceptance_counter = 0;
        sync_->fields.lock()->last_captured_sequence.reset();
        if (c.setup) {
            c.setup(*this);
        }
        capture(9, c.snapshot);
        EXPECT_TRUE(sent().empty()) << c.name;
        EXPECT_EQ(local_sequence(), 0u) << c.name;
        EXPECT_EQ(counter(), c.counter_after) << c.name;
        // The counter and the remembered number move together: a change that is not counted is not
        // remembered either.
        EXPECT_EQ(sync_->fields.lock()->last_captured_sequence,
                  c.counter_after ? std::optional<std::uint32_t>(9) : std::nullopt)
            << c.name;
    }
    EXPECT_FALSE(std::filesystem::exists(sync_->state_path));
}

TEST_F(SyncCaptureFixture, HtmlCopyIsOfferedAsItsPlainText) {
    ClipboardSnapshot snapshot = text_snapshot("plain words");
    snapshot.html = "Version:0.9\r\n<b>plain</b> words";
    capture(2, snapshot);
    const std::vector<SyncEvent> events = sent();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, SyncEventKind::kText);
    EXPECT_EQ(events[0].text, "plain words");
}

TEST_F(SyncCaptureFixture, TheSameChangeIsHandledOnce) {
    capture(7, text_snapshot("a"));
    capture(7, text_snapshot("a"));
    EXPECT_EQ(sent().size(), 1u);
    EXPECT_EQ(counter(), 1u);
    // A change without a number is never a repeat.
    capture(0, text_snapshot("b"));
    capture(0, text_snapshot("b"));
    EXPECT_EQ(sent().size(), 2u);
    // One for the two calls with 7, which count once, plus two for the calls with 0.
    EXPECT_EQ(counter(), 3u);
    EXPECT_EQ(local_sequence(), 3u);
    EXPECT_FALSE(sync_->fields.lock()->last_captured_sequence);
}

TEST_F(SyncCaptureFixture, ImageCopyBecomesAnImageEventOnly) {
    ClipboardSnapshot snapshot = text_snapshot("alt text");
    snapshot.html = "<img>";
    // A real 30 x 20 image, because the event's width and height are read from the bytes.
    snapshot.image_png = test::real_png(30, 20);
    capture(3, snapshot);
    const std::vector<SyncEvent> events = sent();
    ASSERT_EQ(events.size(), 1u);
    const SyncEvent& event = events[0];
    EXPECT_EQ(event.kind, SyncEventKind::kImage);
    EXPECT_FALSE(event.text);
    EXPECT_EQ(event.sha256, sha256_hex(*snapshot.image_png));
    EXPECT_EQ(event.image, (SyncImage{"image/png", snapshot.image_png->size(), 30, 20}));
    EXPECT_TRUE(validate_sync_event(event));
    // The bytes are stored under their hash, so an event's sha256 is enough to find the file.
    EXPECT_EQ(
        find_sync_media(*sync_, event.sha256),
        (Expected<std::filesystem::path, std::string>(sync_->media_dir / (event.sha256 + ".png"))));
}

TEST_F(SyncCaptureFixture, FailuresAreKeptAsTheLastError) {
    struct Case {
        std::string name;
        std::function<void(SyncCaptureFixture&)> setup;
        ClipboardSnapshot snapshot;
        std::string error;  // empty: any text
        // Shows how far the capture got. The foreign image fails before a number is taken (0), the
        // long text fails after it (1), and a failed save gives its number back (0).
        std::uint64_t local_after;
    };
    ClipboardSnapshot gif;
    gif.image_png = "GIF89a\x01\x00\x01\x00";
    const std::vector<Case> cases = {
        {"an image of another format",
         {},
         gif,
         "Only static PNG and JPEG images are supported.",
         0},
        {"text over the limit",
         {},
         text_snapshot(std::string(kMaxSyncTextBytes + 1, 'a')),
         "Invalid or oversized text payload.",
         1},
        {"sequence exhausted",
         [](SyncCaptureFixture& f) {
             // At the highest value an increment would wrap to 0 and numbers would be reused, so
             // the capture has to stop and leave the value as it is.
             f.sync_->fields.lock()->durable.local_sequence =
                 std::numeric_limits<std::uint64_t>::max();
         },
         text_snapshot("a"), "Clipboard sync sequence exhausted.",
         std::numeric_limits<std::uint64_t>::max()},
        {"state file not writable",
         [](SyncCaptureFixture& f) {
             // A folder with content at the path of the state file makes the save fail.
             std::filesystem::create_directories(f.sync_->state_path / "blocked");
         },
         text_snapshot("a"), "", 0},
    };
    // Raised for each case so that no capture is taken for a repeat of the one before.
    std::uint32_t sequence = 0;
    for (const Case& c : cases) {
        std::filesystem::remove_all(sync_->state_path);
        {
            // The inner block releases the lock before setup and capture, which take it again.
            auto fields = sync_->fields.lock();
            fields->durable.local_sequence = 0;
            fields->last_error.reset();
        }
        if (c.setup) {
            c.setup(*this);
        }
        capture(++sequence, c.snapshot);
        EXPECT_TRUE(sent().empty()) << c.name;
        const std::optional<std::string> error = sync_->fields.lock()->last_error;
        ASSERT_TRUE(error) << c.name;
        if (!c.error.empty()) {
            EXPECT_EQ(*error, c.error) << c.name;
        }
        EXPECT_EQ(local_sequence(), c.local_after) << c.name;
    }
}

TEST_F(SyncCaptureFixture, WithoutListenersTheEventIsStillNumberedAndSaved) {
    // Moving the receiver into a local that dies at once leaves the channel without listeners,
    // which the count below confirms.
    receiver_ = sync_->event_channel.subscribe();
    { auto dropped = std::move(receiver_); }
    ASSERT_EQ(sync_->event_channel.receiver_count(), 0u);
    capture(1, text_snapshot("a"));
    EXPECT_EQ(local_sequence(), 1u);
    EXPECT_EQ(saved_sequence(), 1u);
}

TEST_F(SyncCaptureFixture, InstalledAsTheMonitorsObserver) {
    const ClipboardMonitorState monitor = new_clipboard_monitor_state();
    install_sync_capture_hook(monitor, sync_, nullptr);
    EXPECT_TRUE(monitor.sync_capture_enabled->load());
    notify_snapshot_observer(monitor, 4, text_snapshot("through the monitor"));
    const std::vector<SyncEvent> events = sent();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].text, "through the monitor");

    sync_->sync_active = false;
    const ClipboardMonitorState off = new_clipboard_monitor_state();
    // Preset to true, so that finding false afterwards shows the install step wrote the flag from
    // sync_active.
    off.sync_capture_enabled->store(true);
    install_sync_capture_hook(off, sync_, nullptr);
    EXPECT_FALSE(off.sync_capture_enabled->load());
}

}  // namespace
}  // namespace qm
