// The history window's synchronisation pass on an offscreen demo window over a host of the
// simulated desktop: queued requests become native tasks that change the window, a replaced or
// failed window ends the pass with its text, other requests are handed back, and the edge
// slide steps with the (test) clock.

#include "ui/native/native_host.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "core/host/host_core.h"
#include "core/surface/service/host_sync/clipboard_host_sync.h"
#include "core/surface/service/surface_queue_service.h"
#include "tests/core/surface/surface_test_host.h"
#include "ui/native/native_tasks.h"
#include "uikit/app.h"
#include "uikit/div.h"
#include "uikit/native_window.h"
#include "uikit/window.h"

namespace qm::test {
namespace {

using K = SurfaceRequestKind;
using ::testing::ElementsAre;
using namespace std::chrono_literals;

struct DemoHistoryView {
    uikit::AnyElement render(uikit::Window&, uikit::Context<DemoHistoryView>&) {
        return uikit::div().id("history").size_full().bg(uikit::rgb(0x303030));
    }
};

class NativeHostTest : public ::testing::Test {
protected:
    NativeHostTest() {
        window_ = open_demo_window();
        binding = bind_native_host(window(), services());
        auto state = t.host.state->lock();
        state->history_window = host_window_handle(window());
        state->initial_history_window_width = 420;
        state->initial_history_window_height = 640;
        state->input_routing.history_window_visible = true;
        state->clip_config.show_window_location = "NA";
    }

    uikit::WindowHandle<DemoHistoryView> open_demo_window() {
        uikit::WindowOptions options;
        options.show = false;
        options.bounds = uikit::Bounds{{100, 100}, {420, 640}};
        auto opened = app.open_window<DemoHistoryView>(options, [](uikit::Window&, uikit::App& a) {
            return a.make<DemoHistoryView>(
                [](uikit::Context<DemoHistoryView>&) { return DemoHistoryView{}; });
        });
        EXPECT_TRUE(opened) << opened.error();
        return *opened;
    }

    uikit::Window& window(uikit::WindowId id = 0) {
        return *app.window_registry().find(id == 0 ? window_.window_id() : id);
    }

    NativeHostServices services() {
        NativeHostServices s;
        s.window_states = window_states;
        s.now = [this] { return clock_now; };
        return s;
    }

    void queue(SurfaceRequestKind kind, Json payload = Json(), bool activation = false) {
        auto state = t.host.state->lock();
        push_surface_request(t.host, *state, request_of(kind, std::move(payload)), activation);
    }
    template <typename F>
    void change(F&& f) {
        auto state = t.host.state->lock();
        f(*state);
    }

    // One pass, then every task it posted run.
    Expected<std::vector<SurfaceRequestEnvelope>, std::string> pass() {
        auto result = sync_native_host(binding, window(), t.host, true);
        run_tasks();
        return result;
    }
    void run_tasks() {
        EXPECT_TRUE(app.foreground().run_until(
            [&] { return !native_window_has_pending_tasks(window()).value_or(true); }, 5s));
    }
    uikit::PhysicalBounds bounds() { return window().native().physical_bounds(); }

    InputTestHost t;
    uikit::App app;
    uikit::WindowHandle<DemoHistoryView> window_;
    std::shared_ptr<WindowStateStore> window_states = std::make_shared<WindowStateStore>();
    std::chrono::steady_clock::time_point clock_now{std::chrono::seconds(1000)};
    NativeHostBinding binding;
};

std::vector<std::uint8_t> kinds_of(const std::vector<SurfaceRequestEnvelope>& envelopes) {
    std::vector<std::uint8_t> kinds;
    for (const SurfaceRequestEnvelope& envelope : envelopes) {
        kinds.push_back(envelope.request.kind);
    }
    return kinds;
}

TEST_F(NativeHostTest, FirstPassAttachesTheSurfaceAndReportsItsBounds) {
    ASSERT_TRUE(pass());
    EXPECT_TRUE(binding.attached);
    {
        const auto state = t.host.state->lock();
        EXPECT_TRUE(state->history_surface_live);
        EXPECT_TRUE(state->history_window_active);
        // Routed keys are taken from now on: the key router and the request gates need both.
        EXPECT_TRUE(state->input_routing.window_runtime_ready);
        EXPECT_TRUE(state->input_routing.clipboard_page_ready);
    }
    ASSERT_TRUE(binding.bounds_report);
    EXPECT_EQ(binding.bounds_report->width, bounds().width);
    const auto entries = window_states->lock();
    const auto queued = entries->pending.find(std::string(kHistoryWindowStateName));
    ASSERT_NE(queued, entries->pending.end());
    EXPECT_EQ(queued->second.state.physical_position,
              (PhysicalPoint{binding.bounds_report->left, binding.bounds_report->top}));
}

// Offscreen the topmost task that follows each frame task cannot show a window without
// activating it (that needs X11): the frame task before it has run, and its error is what the
// next pass would report, so it is taken here.
TEST_F(NativeHostTest, FoldUnfoldAndShowRequestsResizeTheWindowInTurn) {
    ASSERT_TRUE(pass());
    auto pass_and_take_topmost_error = [&] {
        const auto result = pass();
        ASSERT_TRUE(result) << result.error();
        while (take_native_task_error(window()).value_or(std::nullopt)) {
        }
    };
    change([](HostState& s) { s.input_routing.clipboard_collapsed = true; });
    queue(K::CollapseClipboard);
    pass_and_take_topmost_error();
    EXPECT_EQ(bounds().height, 36);
    EXPECT_EQ(bounds().width, 420);

    change([](HostState& s) {
        s.input_routing.clipboard_collapsed = false;
        s.clipboard_normal_size = LogicalSize{500, 600};
    });
    queue(K::ExpandClipboard);
    pass_and_take_topmost_error();
    EXPECT_EQ(bounds().width, 500);
    EXPECT_EQ(bounds().height, 600);

    // A show while folded: the host's width and the folded height.
    change([](HostState& s) { s.input_routing.clipboard_collapsed = true; });
    queue(K::ShowClipboard);
    pass_and_take_topmost_error();
    EXPECT_EQ(bounds().width, 500);
    EXPECT_EQ(bounds().height, 36);
}

TEST_F(NativeHostTest, StaleHideIsDiscardedAndHideOfAHiddenWindowRuns) {
    ASSERT_TRUE(pass());
    // Shown in the host: a queued hide is stale and dropped unseen.
    queue(K::HideClipboard);
    const auto kept = pass();
    ASSERT_TRUE(kept);
    EXPECT_TRUE(kept->empty());
    EXPECT_TRUE(t.host.state->lock()->surface_bookkeeping.surface_queue.empty());

    (void)window().native().request_activation();
    change([](HostState& s) { s.input_routing.history_window_visible = false; });
    queue(K::HideClipboard);
    ASSERT_TRUE(pass());
    EXPECT_FALSE(window().native().state().visible);
}

TEST_F(NativeHostTest, OtherRequestsAreHandedBackInOrderAtMost128APass) {
    ASSERT_TRUE(pass());
    queue(K::RefreshHostState);
    queue(K::BeginWindowDrag, Json{{"surface", "panel"}});
    queue(K::ShowPanel);  // the panel is hidden: stale, dropped
    queue(K::OpenLog);
    const auto first = pass();
    ASSERT_TRUE(first);
    EXPECT_THAT(kinds_of(*first),
                ElementsAre(k(K::RefreshHostState), k(K::BeginWindowDrag), k(K::OpenLog)));

    for (int i = 0; i < 130; ++i) {
        queue(K::RefreshHostState);
    }
    const auto full = pass();
    ASSERT_TRUE(full);
    EXPECT_EQ(full->size(), kSurfaceRequestsPerPass);
    const auto rest = pass();
    ASSERT_TRUE(rest);
    EXPECT_EQ(rest->size(), 2u);
}

TEST_F(NativeHostTest, ReplacedWindowFailsAndConsumesNothing) {
    ASSERT_TRUE(pass());
    queue(K::RefreshHostState);
    // The framework made a new window: the host registered it, the binding is the old one's.
    const auto replacement = open_demo_window();
    change([&](HostState& s) {
        s.history_window = host_window_handle(window(replacement.window_id()));
    });
    for (uikit::WindowId id : {window_.window_id(), replacement.window_id()}) {
        const auto result = sync_native_host(binding, window(id), t.host, true);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), kHostWindowReplacedEn);
    }
    EXPECT_EQ(t.host.state->lock()->surface_bookkeeping.surface_queue.size(), 1u);
}

// Qt gives a window a new X window when it is shown again after a stay-on-top change. Offscreen
// the handle never changes, so the binding and the host are given a stale one instead: the pass
// registers the window's handle in its place, also in the no-focus keyboard session's route,
// and goes on without the retired-window text.
TEST_F(NativeHostTest, NewNativeWindowOfTheBoundWindowIsRegisteredInTheOldOnesPlace) {
    ASSERT_TRUE(pass());
    const WindowHandle now = host_window_handle(window());
    const WindowHandle old = now + 1000;
    binding.bound_window = old;
    change([&](HostState& s) {
        s.history_window = old;
        s.keyboard_sessions.no_focus_session.active = true;
        s.keyboard_sessions.no_focus_session.route.history_window = old;
        s.keyboard_sessions.route_snapshot = KeyboardRouteValues{.history_window = old};
        s.input_routing.hit_verdict_cache.push_back(HitVerdictCacheEntry{.window = old});
    });
    queue(K::RefreshHostState);
    const auto result = pass();
    ASSERT_TRUE(result) << result.error();
    EXPECT_THAT(kinds_of(*result), ElementsAre(k(K::RefreshHostState)));
    EXPECT_EQ(binding.bound_window, now);
    const auto state = t.host.state->lock();
    EXPECT_EQ(state->history_window, now);
    EXPECT_EQ(state->keyboard_sessions.no_focus_session.route.history_window, now);
    ASSERT_TRUE(state->keyboard_sessions.route_snapshot);
    EXPECT_EQ(state->keyboard_sessions.route_snapshot->history_window, now);
    EXPECT_TRUE(state->input_routing.hit_verdict_cache.empty());
}

// Another window of ours under the old binding is not the bound window: it takes nothing over.
TEST_F(NativeHostTest, AnotherWindowUnderTheBindingIsNotRegistered) {
    ASSERT_TRUE(pass());
    const auto other = open_demo_window();
    const WindowHandle registered = host_window_handle(window());
    EXPECT_FALSE(rebind_replaced_native_window(binding, window(other.window_id()), t.host));
    const auto result = sync_native_host(binding, window(other.window_id()), t.host, true);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), kHostWindowReplacedEn);
    EXPECT_EQ(t.host.state->lock()->history_window, registered);
    EXPECT_EQ(binding.bound_window, registered);
}

TEST_F(NativeHostTest, FailedTaskHidesTheSurfaceAndEndsThePassWithItsText) {
    ASSERT_TRUE(pass());
    ASSERT_TRUE(post_native_window_task(window(), [](uikit::Window&) -> NativeResult {
        return std::unexpected(std::string("the window manager refused"));
    }));
    run_tasks();
    queue(K::RefreshHostState);
    const auto failed = sync_native_host(binding, window(), t.host, true);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), "the window manager refused");
    const auto state = t.host.state->lock();
    EXPECT_FALSE(state->input_routing.history_window_visible);
    EXPECT_THAT(queued_kinds(*state), ::testing::Contains(k(K::HideClipboard)));
}

TEST_F(NativeHostTest, EdgeSlideStepsWithTheClockAndEndsAtItsTarget) {
    ASSERT_TRUE(pass());
    change([](HostState& s) { s.input_routing.clipboard_edge_hidden = true; });
    const uikit::PhysicalBounds start = bounds();
    const WindowPosition target{start.x - 90.0, static_cast<double>(start.y)};
    ASSERT_TRUE(begin_edge_animation(binding, window(), t.host, target, true));
    ASSERT_TRUE(binding.edge_animation);
    const EdgeAnimationPath path = binding.edge_animation->path;

    ASSERT_TRUE(pass());  // at 0 ms: the first point
    EXPECT_EQ(bounds().x, static_cast<std::int32_t>(path[0].x));
    clock_now += 75ms;
    ASSERT_TRUE(pass());
    EXPECT_EQ(bounds().x, static_cast<std::int32_t>(path[7].x));
    clock_now += 80ms;
    ASSERT_TRUE(pass());
    EXPECT_EQ(bounds().x, static_cast<std::int32_t>(target.x));
    EXPECT_FALSE(binding.edge_animation);
}

TEST_F(NativeHostTest, EdgeSlideIsDroppedWhenItsGenerationMovesOn) {
    ASSERT_TRUE(pass());
    change([](HostState& s) { s.input_routing.clipboard_edge_hidden = true; });
    const uikit::PhysicalBounds start = bounds();
    ASSERT_TRUE(begin_edge_animation(binding, window(), t.host,
                                     WindowPosition{start.x - 400.0, double(start.y)}, true));
    // The host moves on (a newer slide, a cleared tuck): this one posts nothing more.
    ASSERT_TRUE(try_begin_edge_animation(t.host, true));
    clock_now += 75ms;
    ASSERT_TRUE(pass());
    EXPECT_FALSE(binding.edge_animation);
    EXPECT_EQ(bounds().x, start.x);
}

TEST_F(NativeHostTest, BoundsAreReportedOnlyWhenTheyChange) {
    ASSERT_TRUE(pass());
    const std::uint64_t after_attach = window_states->lock()->generation;
    ASSERT_TRUE(pass());
    EXPECT_EQ(window_states->lock()->generation, after_attach);
    ASSERT_TRUE(window().native().set_physical_bounds({300, 200, 420, 640}));
    ASSERT_TRUE(pass());
    EXPECT_GT(window_states->lock()->generation, after_attach);
    EXPECT_EQ(binding.bounds_report->left, 300);
}

}  // namespace
}  // namespace qm::test
