// Carrying an internal drag across the program's windows: releases and moves forwarded into the
// registered window under the pointer, the tick that follows a system drag and finishes a drag
// that is over, and the revision refresh of drags from the history list.

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/ui/favorites/content_drag_windows.h"
#include "ui/content_drag/drag_tracking.h"

namespace qm::content_drag_test {
namespace {

// Two offscreen windows stand side by side on a simulated desktop, and the tests steer a drag from
// the source window to the target through real input events, direct calls or ticks. The fixture
// base opens the windows, starts drags and logs what reaches each window, so most checks read a
// log rather than the drag code itself. A drag lives in two places, the UI framework's active drag
// and the registry's current drag, and several tests let one end before the other. A gesture's
// finish state ties these together: it starts Live and keeps the first result it is given.
constexpr WindowHandle kSource = 0x100;
constexpr WindowHandle kTarget = 0x200;
constexpr WindowHandle kStranger = 0x300;  // another program's window

// Each call starts a gesture of its own. Two drags with the same content therefore still differ in
// gesture_id, which is what keeps their routes apart in the tick tests.
ContentDrag new_drag() {
    return start_drag_gesture({DragSource::Kind::Favorite, "rev", "f1"}, {"i1"}, {{"f1", "i1"}}, 1,
                              1, "Item");
}

class DragTrackingTest : public DragWindowsTest {
protected:
    // The windows are opened before their pages are registered, because registering runs inside
    // the window and the desktop can only name a native handle that open has already entered. With
    // scale 1 the source covers x 100 to 300 and the target x 1000 to 1200, so a screen point
    // belongs to at most one of them.
    void SetUp() override {
        source_ = open(kSource, 100, 100);
        target_ = open(kTarget, 1000, 100);
        register_page(source_, "favorites");
        register_page(target_, "panel");
    }

    // The logical point of the source window over the target window's client point (40, 30).
    uikit::Point over_target() { return point_of(source_, {1040, 130}); }
    // Where that point is in the target window, logically.
    uikit::Point in_target() { return {40 / scale_, 30 / scale_}; }

    DragWindow source_;
    DragWindow target_;
};

// Positions pass from logical to physical pixels and back through a float scale, so an exact
// comparison could fail on rounding.
void expect_point(uikit::Point actual, uikit::Point expected) {
    EXPECT_NEAR(actual.x, expected.x, 0.01f);
    EXPECT_NEAR(actual.y, expected.y, 0.01f);
}

// The source window gets the event although the pointer is outside its client area: with scale 1
// the point is (940, 30) in a window 200 wide.
TEST_F(DragTrackingTest, AReleaseOverAnotherRegisteredWindowDropsThereOnce) {
    const ContentDrag drag = new_drag();
    begin_drag(source_, drag);
    uikit::Modifiers control;
    control.control = true;
    send(source_, uikit::MouseUpEvent{uikit::MouseButton::Left, over_target(), control, 1});

    // The target sees one drag move before the drop, still with the left button pressed and with
    // the modifiers of the release. The drop area thus knows the position and the Control state by
    // the time the drop arrives.
    ASSERT_EQ(target_.log->drag_moves.size(), 1u);
    expect_point(target_.log->drag_moves[0].position, in_target());
    EXPECT_EQ(target_.log->drag_moves[0].pressed_button, uikit::MouseButton::Left);
    EXPECT_TRUE(target_.log->drag_moves[0].modifiers.control);
    EXPECT_EQ(target_.log->drops, std::vector<std::string>{drag.gesture_id});
    // The release went no further in the source window; the UI framework's drag ended with it.
    EXPECT_EQ(source_.log->releases_after_forwarding, 0);
    EXPECT_TRUE(source_.log->drops.empty());
    EXPECT_FALSE(app_.has_active_drag());
    // The counter must be back at zero after the release; a leftover count would make the next
    // release look like one that is already being forwarded.
    EXPECT_EQ(drag_routing(app_).forwarding, 0);
}

TEST_F(DragTrackingTest, AReleaseOverNoRegisteredWindowIsNotForwarded) {
    // This window exists on the simulated desktop but has no registered page, so it tests the
    // lookup in the registry and not just the hit test. The second case, (3000, 900), lies in no
    // window at all.
    sim_.add_window(platform::SimWindow{.handle = kStranger, .rect = {2000, 0, 2400, 400}});
    struct Case {
        const char* name;
        ScreenPoint screen;
    };
    for (const Case& c :
         {Case{"another program's window", {2100, 100}}, Case{"the desktop", {3000, 900}}}) {
        *source_.log = {};
        begin_drag(source_, new_drag());
        send(source_,
             uikit::MouseUpEvent{uikit::MouseButton::Left, point_of(source_, c.screen), {}, 1});
        EXPECT_TRUE(target_.log->drag_moves.empty()) << c.name;
        EXPECT_TRUE(target_.log->drops.empty()) << c.name;
        // An unforwarded release continues to the source window's later listeners, in contrast to
        // the count of 0 after a successful forward.
        EXPECT_EQ(source_.log->releases_after_forwarding, 1) << c.name;
    }
}

TEST_F(DragTrackingTest, AReleaseOverTheSourceWindowItselfIsForwardedOnlyOnce) {
    const ContentDrag drag = new_drag();
    begin_drag(source_, drag);
    send(source_, uikit::MouseUpEvent{uikit::MouseButton::Left, {20, 20}, {}, 1});
    // The forwarded release runs the window's own capture listener again, which forwards nothing.
    EXPECT_EQ(source_.log->drag_moves.size(), 1u);
    EXPECT_EQ(source_.log->drops, std::vector<std::string>{drag.gesture_id});
    EXPECT_TRUE(target_.log->drops.empty());
}

// Both refusals use a point over a registered window, so a missing result comes from the drag
// state or the asking window, not from an empty spot on the screen.
TEST_F(DragTrackingTest, OnlyTheSourceWindowOfALiveRegistryDragForwards) {
    // No drag in the registry.
    on(source_, [&](uikit::Window& w) { EXPECT_FALSE(route_at_pointer(w, app_, over_target())); });
    begin_drag(source_, new_drag());
    // Another window than the one the drag began in.
    on(target_, [&](uikit::Window& w) {
        // Screen point (150, 150) is inside the source window, which has a page; the target is
        // refused because the drag did not begin there.
        EXPECT_FALSE(route_at_pointer(w, app_, point_of(target_, {150, 150})));
    });
    on(source_, [&](uikit::Window& w) {
        // The same point that was refused before the drag began now gives a route.
        const std::optional<PointerRoute> route = route_at_pointer(w, app_, over_target());
        ASSERT_TRUE(route);
        EXPECT_EQ(route->entry.native_window, kTarget);
        EXPECT_EQ(route->entry.surface, "panel");
        // The route's client point is in physical pixels, (1040 - 1000, 130 - 100) = (40, 30),
        // whereas the logged event positions are logical and are compared with in_target().
        expect_point(route->client_point, {40, 30});
    });
}

TEST_F(DragTrackingTest, AMoveOverAnotherWindowIsForwardedThereAndReported) {
    begin_drag(source_, new_drag());
    bool forwarded = false;
    // The function is called directly because the test window's own listeners forward releases but
    // not moves.
    on(source_, [&](uikit::Window& w) {
        forwarded = refresh_drag_target_window(
            uikit::MouseMoveEvent{over_target(), uikit::MouseButton::Left, {}}, w, app_);
    });
    EXPECT_TRUE(forwarded);
    ASSERT_EQ(target_.log->drag_moves.size(), 1u);
    expect_point(target_.log->drag_moves[0].position, in_target());
    EXPECT_TRUE(target_.log->drops.empty());

    on(source_, [&](uikit::Window& w) {
        forwarded = refresh_drag_target_window(
            uikit::MouseMoveEvent{point_of(source_, {3000, 900}), uikit::MouseButton::Left, {}}, w,
            app_);
    });
    EXPECT_FALSE(forwarded);
    EXPECT_EQ(target_.log->drag_moves.size(), 1u);

    // Over the source window itself the move is its own: nothing is sent back into it (its
    // listener, which holds its view, would run inside itself).
    const std::size_t own_moves = source_.log->drag_moves.size();
    on(source_, [&](uikit::Window& w) {
        forwarded = refresh_drag_target_window(
            uikit::MouseMoveEvent{{20, 20}, uikit::MouseButton::Left, {}}, w, app_);
    });
    EXPECT_FALSE(forwarded);
    EXPECT_EQ(source_.log->drag_moves.size(), own_moves);
}

TEST_F(DragTrackingTest, AGoneTargetWindowIsSkippedSilently) {
    begin_drag(source_, new_drag());
    // The UI window is gone, but the simulated desktop still has kTarget at that place. The
    // pointer therefore still hits its handle, and the failure shows up when the window is to be
    // reached.
    on(target_, [](uikit::Window& w) { w.remove_window(); });
    send(source_, uikit::MouseUpEvent{uikit::MouseButton::Left, over_target(), {}, 1});
    EXPECT_TRUE(target_.log->drops.empty());
    EXPECT_EQ(source_.log->releases_after_forwarding, 1);
}

// ----- The tick

TEST_F(DragTrackingTest, AfterTheSystemDragReturnedOneTickFinishesEverything) {
    const ContentDrag drag = new_drag();
    // A second gesture with a route of its own shows that the cleanup goes by gesture and does not
    // empty the whole exchange.
    const ContentDrag other = new_drag();
    begin_drag(source_, drag);
    drag_exchange(app_).carry(drag);
    on(target_, [&](uikit::Window& w) {
        set_window_drag_route(drag, {}, {{0, 0}, {10, 10}}, w);
    });
    on(source_, [&](uikit::Window& w) {
        set_window_drag_route(other, {}, {{0, 0}, {10, 10}}, w);
    });
    // Ending the gesture in the exchange stands for the system drag returning. The finish state is
    // checked after the tick that follows.
    drag_exchange(app_).end_gesture(drag.gesture_id);

    poll_system_drag_pointer(app_);
    EXPECT_EQ(drag.gesture->finished(), DragFinish::Ended);
    EXPECT_FALSE(drag_exchange(app_).route(kTarget));
    EXPECT_TRUE(drag_exchange(app_).route(kSource)) << "another gesture's route stays";
    EXPECT_FALSE(drag_exchange(app_).carried());
    EXPECT_FALSE(app_.has_active_drag());
    EXPECT_FALSE(drag_routing(app_).current_drag);

    // A second tick finds nothing left to finish and must neither change the result nor send a
    // move.
    poll_system_drag_pointer(app_);
    EXPECT_EQ(drag.gesture->finished(), DragFinish::Ended);
    EXPECT_TRUE(target_.log->drag_moves.empty());
}

TEST_F(DragTrackingTest, ADropThatWonKeepsItsStateWhenTheSystemDragReturns) {
    const ContentDrag drag = new_drag();
    begin_drag(source_, drag);
    drag_exchange(app_).carry(drag);
    // The drop is recorded before the system drag returns. The tick then tries to end a gesture
    // that already has a result, and Dropped has to survive while the carried drag is still
    // cleared.
    ASSERT_TRUE(finish_drag_gesture(drag.gesture.get(), DragFinish::Dropped));
    drag_exchange(app_).end_gesture(drag.gesture_id);
    poll_system_drag_pointer(app_);
    EXPECT_EQ(drag.gesture->finished(), DragFinish::Dropped);
    EXPECT_FALSE(drag_exchange(app_).carried());
}

TEST_F(DragTrackingTest, WhileTheSystemDragRunsTheWindowUnderTheCursorGetsMovesWithControl) {
    const ContentDrag drag = new_drag();
    begin_drag(source_, drag);
    drag_exchange(app_).carry(drag);
    // The key is set on the simulated desktop and no key event is sent to any window, so the
    // modifier in the move can only come from asking the desktop.
    desktop_->control = true;
    sim_.set_cursor_position(ScreenPoint{1040, 130});
    poll_system_drag_pointer(app_);
    ASSERT_EQ(target_.log->drag_moves.size(), 1u);
    expect_point(target_.log->drag_moves[0].position, in_target());
    EXPECT_TRUE(target_.log->drag_moves[0].modifiers.control)
        << "the target window never saw the key";
    EXPECT_EQ(target_.log->drag_moves[0].pressed_button, uikit::MouseButton::Left);

    // Over no registered window, or with the cursor unreadable: nothing, and the drag goes on.
    for (std::optional<ScreenPoint> cursor :
         {std::optional<ScreenPoint>(ScreenPoint{3000, 900}), std::optional<ScreenPoint>()}) {
        sim_.set_cursor_position(cursor);
        poll_system_drag_pointer(app_);
    }
    EXPECT_EQ(target_.log->drag_moves.size(), 1u);
    EXPECT_EQ(drag.gesture->finished(), DragFinish::Live);
    EXPECT_TRUE(drag_exchange(app_).carried());
}

TEST_F(DragTrackingTest, WithoutTheUiFrameworksDragTheNextTickEndsTheRegistrysDrag) {
    const ContentDrag drag = new_drag();
    begin_drag(source_, drag);
    // This first tick is the control: as long as the framework's drag exists, the registry's drag
    // must stay Live.
    poll_system_drag_pointer(app_);
    EXPECT_EQ(drag.gesture->finished(), DragFinish::Live) << "the UI framework still drags";

    // The framework's drag vanishes without a release reaching any window, so the tick is what
    // notices it and clears the registry's drag.
    app_.active_drag().reset();
    poll_system_drag_pointer(app_);
    EXPECT_EQ(drag.gesture->finished(), DragFinish::Ended);
    EXPECT_FALSE(drag_routing(app_).current_drag);
}

TEST_F(DragTrackingTest, AReleaseThatDroppedIsNotEndedByTheNextTick) {
    const ContentDrag drag = new_drag();
    begin_drag(source_, drag);
    send(source_, uikit::MouseUpEvent{uikit::MouseButton::Left, over_target(), {}, 1});
    // The drop handler of the target accepts the drag as drop handlers do.
    ASSERT_EQ(target_.log->drops.size(), 1u);
    // The test window's drop handler just logs the id, so the test records the result itself. It
    // must do so before the tick: the framework's drag is already gone, and a gesture still Live
    // would become Ended, as in the test above.
    ASSERT_TRUE(finish_drag_gesture(drag.gesture.get(), DragFinish::Dropped));
    poll_system_drag_pointer(app_);
    EXPECT_EQ(drag.gesture->finished(), DragFinish::Dropped);
    EXPECT_FALSE(drag_routing(app_).current_drag);
}

// ----- The revision of a drag from the history list

TEST_F(DragTrackingTest, TheReadRevisionBecomesTheOverrideAndAFailureTheNotice) {
    // The drag starts with an empty revision, so the value found in the request later must come
    // from the refresh.
    const ContentDrag drag =
        start_drag_gesture({DragSource::Kind::History, "", std::nullopt}, {"h1"}, {}, 1, 1, "C");
    std::optional<std::string> notice;
    // The reader passed here answers rev-5 while the fake host would answer rev-1, which shows
    // that the given reader is the one used.
    auto read_ok = [](const DragHost&) -> Expected<std::string, std::string> { return "rev-5"; };
    auto refresh = spawn_drag_revision_refresh(
        app_, host_, drag, [&](std::string text, uikit::App&) { notice = text; }, read_ok);
    // The result arrives through the foreground queue, so the test runs that queue until the
    // override appears instead of checking right after the call.
    ASSERT_TRUE(app_.foreground().run_until(
        [&] { return drag.gesture->expected_revision_override().has_value(); }));
    EXPECT_EQ(drag.gesture->expected_revision_override(), std::optional<std::string>("rev-5"));
    // The override takes the place of the drag's own empty revision in the request.
    EXPECT_EQ(build_drag_request(drag, {}, false)["expectedRevision"], "rev-5");
    EXPECT_FALSE(notice);

    auto read_failed = [](const DragHost&) -> Expected<std::string, std::string> {
        return std::unexpected(std::string("store is locked"));
    };
    // The same drag is refreshed again, so that a failed read can be seen to report its text while
    // leaving the earlier rev-5 in place.
    auto failing = spawn_drag_revision_refresh(
        app_, host_, drag, [&](std::string text, uikit::App&) { notice = text; }, read_failed);
    ASSERT_TRUE(app_.foreground().run_until([&] { return notice.has_value(); }));
    EXPECT_EQ(notice, std::optional<std::string>("store is locked"));
    EXPECT_EQ(drag.gesture->expected_revision_override(), std::optional<std::string>("rev-5"));
}

}  // namespace
}  // namespace qm::content_drag_test
