// Outgoing drags of a window's items on an offscreen window: the gesture is claimed once in the
// process, the dispatcher takes one drag at a time, the preparation thread reads the items from
// the store and asks the window's UI thread to run the drag, and the end comes back through the
// window's poll; a page that went meanwhile gets nothing. (The offscreen platform runs no drag of
// the desktop, so a drag that gets that far ends with its refusal; the desktop tests drag for
// real.)
#include "ui/app/window_hosts/core_drag_host.h"
#include "ui/drag_drop/outgoing_drags.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/host/host_core.h"
#include "core/host/process_mode.h"
#include "core/model/tables/favor_table.h"
#include "tests/core/history/service/clip_item_test_host.h"
#include "tests/support/scoped_ui_language.h"
#include "tests/ui/drag_drop/drag_drop_test_window.h"
#include "ui/content_drag/drag_routing.h"
#include "ui/drag_drop/native_interactions.h"
#include "ui/drag_drop/native_runtime.h"
#include "ui/drag_drop/drag_dispatcher.h"
#include "ui/drag_drop/window_native_interactions.h"

namespace qm {
namespace {

constexpr std::string_view kOffscreenRefusal =
    "system drag and drop is not available on the offscreen platform";

class NoRuntime final : public NativeRuntime {
public:
    Expected<void, std::string> post_blocking(std::function<void()>) const override {
        return std::unexpected(std::string("no blocking pool in this test"));
    }
};

class OutgoingDrags : public ::testing::Test {
public:
    void SetUp() override {
        host_.core.process_mode = std::make_shared<ProcessMode>(nullptr);
        window_id_ = test::open_plain_window(app_);
        ASSERT_NE(window_id_, 0u);
        NativeInteractionHost native_host;
        native_host.host = core_drop_host(host_.core);
        native_host.runtime = []() -> Expected<std::shared_ptr<NativeRuntime>, std::string> {
            return std::make_shared<NoRuntime>();
        };
        NativeInteractionOptions options;
        options.dispatcher_desktop.left_button_down = [this] { return button_down_.load(); };
        auto attached = attach_window_interactions(native_host, window(), 7,
                                                   NativePageKey{std::nullopt, "clipboard", -1},
                                                   std::move(options));
        ASSERT_TRUE(attached) << (attached ? std::string() : attached.error());
        interactions_ = *attached;
        ClipRecord clip = test::test_clip("c1", ClipKind::TextClipItem);
        clip.body_text = "dragged text";
        host_.insert(clip);
    }
    void TearDown() override {
        if (interactions_) {
            interactions_->detach_native_interactions();
        }
    }

    uikit::Window& window() { return *app_.window_registry().find(window_id_); }
    WindowNativeInteractions& record() { return *find_window_native_interactions(window()); }

    static ContentDrag history_drag(std::vector<std::string> ids) {
        return start_drag_gesture(DragSource{.kind = DragSource::Kind::History}, std::move(ids), {},
                                  0, 0, "label");
    }

    // Runs the UI thread until the preparation ended and the window's poll took it; the events.
    // The preparation thread does not wake the UI thread when it ends (the window polls once a
    // frame), so the loop looks again every few milliseconds.
    std::vector<NativeInteractionEvent> poll_until_prepared() {
        std::vector<NativeInteractionEvent> events;
        const auto done = [&] {
            for (auto& event : interactions_->poll_native_interaction_events()) {
                events.push_back(std::move(event));
            }
            return record().drag_worker_count() == 0;
        };
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        bool finished = false;
        while (!finished && std::chrono::steady_clock::now() < deadline) {
            finished = app_.foreground().run_until(done, std::chrono::milliseconds(5));
        }
        EXPECT_TRUE(finished);
        return events;
    }

    static std::string finished_error(const std::vector<NativeInteractionEvent>& events) {
        if (events.size() != 1) {
            return "events: " + std::to_string(events.size());
        }
        const auto* finished = std::get_if<native_events::OutgoingDragFinished>(&events.front());
        if (finished == nullptr) {
            return "not a finished drag";
        }
        return finished->outcome ? finished->outcome->dump() : finished->outcome.error();
    }

    test::ScopedProcessLanguage language_{UiLanguageCode::English};
    uikit::App app_;
    uikit::WindowId window_id_ = 0;
    test::ClipItemTestHost host_;
    std::shared_ptr<NativeInteractions> interactions_;
    std::atomic<bool> button_down_{true};
};

TEST_F(OutgoingDrags, APreparedDragRunsOnTheUiThreadAndEndsThroughThePoll) {
    const ContentDrag drag = history_drag({"c1"});
    ASSERT_TRUE(start_native_item_drag(record(), drag).has_value());
    ASSERT_EQ(record().pending_gestures().size(), 1u);
    EXPECT_EQ(record().pending_gestures().front().gesture_id, drag.gesture_id);
    EXPECT_EQ(record().drag_worker_count(), 1u);
    ASSERT_TRUE(drag_exchange(app_).carried().has_value());
    EXPECT_EQ(drag_exchange(app_).carried()->gesture_id, drag.gesture_id);

    // The store was read and the drag was asked of the window's UI thread, which got as far as
    // the desktop's drag.
    EXPECT_EQ(finished_error(poll_until_prepared()), kOffscreenRefusal);
    EXPECT_TRUE(record().pending_gestures().empty());
    EXPECT_EQ(drag.gesture->system_drag_ended.load(), 2);
    EXPECT_FALSE(host_.core.state->lock()->outgoing_drag_active);
    // The dispatcher is free for the next drag.
    auto next = record().dispatcher()->accept_gesture();
    EXPECT_TRUE(next.has_value());
}

TEST_F(OutgoingDrags, TheNextGestureMayLeaveOnceTheDragReturnedBeforeAnyPoll) {
    const ContentDrag drag = history_drag({"c1"});
    ASSERT_TRUE(start_native_item_drag(record(), drag).has_value());
    // The UI thread runs the drag and cleans up after it, without the window's poll.
    EXPECT_TRUE(app_.foreground().run_until([&] { return !drag_exchange(app_).carried(); },
                                            std::chrono::seconds(20)));
    EXPECT_EQ(drag.gesture->system_drag_ended.load(), 2);
    EXPECT_EQ(drag_finish_state(drag), DragFinish::Ended);
    EXPECT_TRUE(drag_exchange(app_).claim(history_drag({"c1"})));
    drag_exchange(app_).empty();
    (void)poll_until_prepared();
}

TEST_F(OutgoingDrags, AFavoriteAtTheTopLevelIsReadAsAFavorite) {
    FavorRecord note;
    note.id = "f1";
    note.name = "Note";
    note.body_text = "note";
    note.create_time = Instant{1714550950, 0};
    note.update_time = note.create_time;
    ASSERT_TRUE(insert_favor_items(*host_.store->lock(), {&note, 1}, 0).has_value());
    // No source folder: the favorite lies at the top level.
    const ContentDrag drag =
        start_drag_gesture(DragSource{.kind = DragSource::Kind::Favorite, .revision = "r1"}, {"f1"},
                           {{"f1"}}, 0, 0, "Note");
    ASSERT_TRUE(start_native_item_drag(record(), drag).has_value());
    // Read as a history id it would have ended with "not found".
    EXPECT_EQ(finished_error(poll_until_prepared()), kOffscreenRefusal);
}

TEST_F(OutgoingDrags, ReleasingTheButtonBeforeTheUiThreadRunsTheDrag) {
    button_down_ = false;
    ASSERT_TRUE(start_native_item_drag(record(), history_drag({"c1"})).has_value());
    EXPECT_EQ(finished_error(poll_until_prepared()), kDragGestureEndedText);
}

TEST_F(OutgoingDrags, OneSystemDragAtATime) {
    const ContentDrag first = history_drag({"c1"});
    ASSERT_TRUE(start_native_item_drag(record(), first).has_value());
    // Another gesture, from this window or any other, while the first one's drag is on.
    const ContentDrag second = history_drag({"c1"});
    auto refused = start_native_item_drag(record(), second);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), "A drag is already in progress");
    EXPECT_EQ(second.gesture->system_drag_ended.load(), 0);
    EXPECT_EQ(record().drag_worker_count(), 1u);
    (void)poll_until_prepared();
}

TEST_F(OutgoingDrags, ARefusalAfterTheClaimEndsTheGesture) {
    // The dispatcher is busy with a drag of its own.
    auto busy = record().dispatcher()->accept_gesture();
    ASSERT_TRUE(busy.has_value());
    const ContentDrag drag = history_drag({"c1"});
    auto refused = start_native_item_drag(record(), drag);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), kNativeDragBusyText);
    EXPECT_EQ(drag.gesture->system_drag_ended.load(), 2);
    EXPECT_EQ(record().drag_worker_count(), 0u);
}

TEST_F(OutgoingDrags, APageThatWentMeanwhileGetsNoResult) {
    ASSERT_TRUE(start_native_item_drag(record(), history_drag({"c1"})).has_value());
    // The window goes inactive before its UI thread runs the drag.
    EXPECT_EQ(interactions_->update_native_interaction_page(
                  8, false, NativePageKey{std::nullopt, "clipboard", -1}),
              std::nullopt);
    EXPECT_TRUE(poll_until_prepared().empty());
    EXPECT_TRUE(record().pending_gestures().empty());
}

TEST_F(OutgoingDrags, TheSystemItemDragsOfAWindowWithoutARecord) {
    const uikit::WindowId other = test::open_plain_window(app_);
    const NativeSystemItemDrags drags;
    auto started =
        drags.start_native_item_drag(*app_.window_registry().find(other), history_drag({"c1"}));
    ASSERT_FALSE(started.has_value());
    EXPECT_EQ(started.error(), kSystemItemDragsUnavailableText);

    auto through_record = drags.start_native_item_drag(window(), history_drag({"c1"}));
    ASSERT_TRUE(through_record.has_value()) << through_record.error();
    EXPECT_EQ(*through_record, SystemDragStart::Started);
    (void)poll_until_prepared();
}

}  // namespace
}  // namespace qm
