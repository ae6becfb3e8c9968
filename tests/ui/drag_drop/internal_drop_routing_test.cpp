// An internal drop that comes back to one of the program's windows through the desktop's drag
// and drop: it is taken only where the drag was hovering a favorites location, at a point inside
// that location, once per gesture, and applied as a favorites move or copy on the blocking pool.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "core/drop/accepted_drop_writes.h"
#include "core/drop/native_binding.h"
#include "tests/core/history/service/clip_item_test_host.h"
#include "tests/support/scoped_ui_language.h"
#include "tests/ui/favorites/content_drag_windows.h"
#include "ui/app/window_hosts/core_drag_host.h"
#include "ui/content_drag/content_drag.h"
#include "ui/content_drag/drag_routing.h"
#include "ui/drag_drop/drop_routing.h"
#include "ui/drag_drop/native_runtime.h"

namespace qm {
namespace {

constexpr WindowHandle kHoveredFavoritesWindow = 0x4300001;
constexpr WindowHandle kHoveredPanelWindow = 0x4400001;

// Takes the place of the blocking pool. Posting only queues the job and reports success, so a test
// can look at the state between a drop's acceptance and its write, then run the write on its own
// thread.
class PooledJobs final : public NativeRuntime {
public:
    Expected<void, std::string> post_blocking(std::function<void()> job) const override {
        jobs.push_back(std::move(job));
        return {};
    }
    void run_all() {
        // The list is taken out first, so a job that posts another one does not alter the vector
        // being walked. The new job waits for the next run_all().
        std::vector<std::function<void()>> taken = std::move(jobs);
        jobs.clear();
        for (auto& job : taken) {
            job();
        }
    }
    // Mutable because posting is const in the runtime's interface.
    mutable std::vector<std::function<void()>> jobs;
};

// Two windows and one carried gesture are ready when a test starts. hover() enters a route for a
// window, and drop() hands a request straight to the routing, without a native drop target in
// between.
class InternalDropTest : public content_drag_test::DragWindowsTest {
public:
    InternalDropTest() : language_(UiLanguageCode::English) {
        // The tests compare error texts, so the language is fixed before any text is made.
        set_process_ui_language(UiLanguageCode::English);
        favorites_ = open(kHoveredFavoritesWindow, 100, 100);
        panel_ = open(kHoveredPanelWindow, 400, 100);
        drag_ = start_drag_gesture({DragSource::Kind::Favorite, "rev", std::nullopt}, {"i1"},
                                   {{"i1"}}, 0, 0, "one");
        drag_exchange(app_).carry(drag_);
    }
    ~InternalDropTest() override {
        // The list of accepted writes is shared by the whole process. What a test leaves there
        // would be seen by the next, and the refusal cases expect it to be empty.
        const auto writes = accepted_drop_writes().writes();
        accepted_drop_writes().remove(writes);
    }

    // The drag hovers the folder row at logical (0, 0)-(50, 20) of the window.
    void hover(const content_drag_test::DragWindow& window, const ContentDrag& drag) {
        // The route belongs to the gesture passed in, which need not be the carried one, so a test
        // can also enter the hover of a foreign gesture.
        on(window, [&](uikit::Window& w) {
            set_window_drag_route(drag, {"f1", std::nullopt, DropPlacement::Into},
                                  {{0, 0}, {50, 20}}, w);
        });
    }

    // Each call makes a new active binding and issues the snapshot from it at once, so a refusal
    // seen here does not come from a stale page. The record carries only the token, with no other
    // content.
    Expected<void, std::string> drop(WindowHandle native, std::string token, DropPoint point) {
        auto binding = make_native_binding(native);
        set_binding(*binding, 1, true);
        NativeDropRecord record;
        record.internal_token = std::move(token);
        const NativeDropHandlerContext context{
            .events = events_.first,
            .runtime = runtime_,
            .page_key = std::make_shared<NativePageKey>(NativePageKey{"f1", "favorites", -1}),
            .host = core_drop_host(store_host_.core),
            .drags = drag_routing(app_).exchange};
        return route_native_drop(context,
                                 NativeDropRequest{.record = std::move(record),
                                                   .snapshot = *issue_binding_snapshot(binding),
                                                   .point = point,
                                                   .control = true});
    }

    // A point of the hovered row, in physical screen pixels.
    DropPoint inside(const content_drag_test::DragWindow& window) {
        // Five pixels in from the window's corner. At scale 1 the row covers 50 by 20 pixels from
        // that corner, so the point lies well inside it.
        const auto rect = sim_.platform()->windows->window_rect(window.native);
        return {rect->left + 5, rect->top + 5};
    }

    test::ScopedProcessLanguage language_;
    test::ClipItemTestHost store_host_;
    std::shared_ptr<PooledJobs> runtime_ = std::make_shared<PooledJobs>();
    std::pair<NativeEventSender, NativeEventReceiver> events_ =
        make_queue_channel<NativeInteractionEvent>();
    content_drag_test::DragWindow favorites_;
    content_drag_test::DragWindow panel_;
    ContentDrag drag_;
};

TEST_F(InternalDropTest, ADropOnTheHoveredLocationIsAppliedOnceAndReported) {
    hover(favorites_, drag_);
    ASSERT_TRUE(drop(kHoveredFavoritesWindow, drag_.gesture_id, inside(favorites_)));
    // The gesture is finished when the drop is accepted, while the write is still waiting in the
    // queue; the outcome follows later as an event.
    EXPECT_EQ(drag_.gesture->finished(), DragFinish::Dropped);
    EXPECT_EQ(drag_.gesture->system_drop_accepted.load(), 1);
    ASSERT_EQ(runtime_->jobs.size(), 1u);

    runtime_->run_all();
    std::vector<NativeInteractionEvent> events = events_.second.drain();
    ASSERT_EQ(events.size(), 1u);
    const auto* applied = std::get_if<native_events::DragApplied>(&events.front());
    ASSERT_NE(applied, nullptr);
    // The dragged favorite is not in this store: the transaction's failure is the outcome, and
    // the accepted write carries the same text.
    ASSERT_FALSE(applied->outcome.has_value());
    EXPECT_EQ(join_failed_drop_writes(accepted_drop_writes().writes()), applied->outcome.error());

    // The panel, hovered too, no longer finds a location for the taken gesture.
    hover(panel_, drag_);
    const auto second = drop(kHoveredPanelWindow, drag_.gesture_id, inside(panel_));
    ASSERT_FALSE(second.has_value());
    EXPECT_EQ(second.error(), "No valid favorite drop location");
    // run_all() emptied the queue, so an empty list here means that the second drop posted
    // nothing.
    EXPECT_TRUE(runtime_->jobs.empty());
}

TEST_F(InternalDropTest, RefusesWhereTheDragWasNotHoveringALocation) {
    struct InternalCase {
        const char* what;
        // Sets up the hover where the case needs one and returns the point to drop at.
        std::function<DropPoint(InternalDropTest&)> prepare;
        std::string token;  // empty: the drag's own
        std::string error;
    };
    const InternalCase cases[] = {
        {"no hovered location", [](InternalDropTest& t) { return t.inside(t.favorites_); }, "",
         "No valid favorite drop location"},
        {"another gesture's token",
         [](InternalDropTest& t) {
             t.hover(t.favorites_, t.drag_);
             return t.inside(t.favorites_);
         },
         "drag-other", "The internal drag gesture has ended."},
        {"outside the hovered row",
         [](InternalDropTest& t) {
             t.hover(t.favorites_, t.drag_);
             const DropPoint in = t.inside(t.favorites_);
             // At scale 1 this is 405 pixels below the window's top, while the row ends at 20.
             return DropPoint{in.x, in.y + 400};
         },
         "", "The drop location changed; drag again"},
        {"a cancelled gesture",
         [](InternalDropTest& t) {
             // The hover is entered before the gesture ends, so a location exists and the refusal
             // comes from the ended gesture.
             t.hover(t.favorites_, t.drag_);
             (void)finish_drag_gesture(t.drag_.gesture.get(), DragFinish::Ended);
             return t.inside(t.favorites_);
         },
         "", "The internal drag gesture has ended."},
    };
    for (const InternalCase& c : cases) {
        // Each case starts without a route and with a new gesture, because the one before may have
        // left a hover behind or finished its drag.
        drag_exchange(app_).remove_route(kHoveredFavoritesWindow);
        drag_ = start_drag_gesture({DragSource::Kind::Favorite, "rev", std::nullopt}, {"i1"},
                                   {{"i1"}}, 0, 0, "one");
        drag_exchange(app_).carry(drag_);
        const DropPoint point = c.prepare(*this);
        const auto refused =
            drop(kHoveredFavoritesWindow, c.token.empty() ? drag_.gesture_id : c.token, point);
        ASSERT_FALSE(refused.has_value()) << c.what;
        EXPECT_EQ(refused.error(), c.error) << c.what;
        EXPECT_TRUE(runtime_->jobs.empty()) << c.what;
        EXPECT_TRUE(accepted_drop_writes().writes().empty()) << c.what;
        // Compared with Dropped and not with Live, since the cancelled case has already finished
        // as Ended.
        EXPECT_NE(drag_.gesture->finished(), DragFinish::Dropped) << c.what;
    }
}

// The token names the carried, live gesture, but the window's route was entered by the other one.
// A location counts only for the gesture that hovered it.
TEST_F(InternalDropTest, AnEntryOfAnotherGestureIsNoLocation) {
    const ContentDrag other = start_drag_gesture({DragSource::Kind::Favorite, "rev", std::nullopt},
                                                 {"i2"}, {{"i2"}}, 0, 0, "two");
    hover(favorites_, other);
    const auto refused = drop(kHoveredFavoritesWindow, drag_.gesture_id, inside(favorites_));
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), "No valid favorite drop location");
    // A refusal for want of a location does not use the gesture up, so it can still be dropped
    // elsewhere.
    EXPECT_EQ(drag_.gesture->finished(), DragFinish::Live);
}

}  // namespace
}  // namespace qm
