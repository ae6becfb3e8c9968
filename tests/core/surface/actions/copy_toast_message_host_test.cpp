// The copy toast's hover, idle and content-size messages on a recording host: what they ask
// of the host, and that they ask the desktop with no host lock held.

#include "core/surface/service/copy_toast/copy_toast_message_host.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/clipboard/toast_placement.h"
#include "core/surface/copy_toast/copy_toast_context.h"
#include "core/surface/copy_toast/toast_state.h"

namespace qm {
namespace {

// Plays both host roles, so one object records the calls made with and without the lock. The lock
// is a plain flag, not a mutex: it shows whether a call came from inside with_host_locked, but it
// blocks nothing.
class RecordingToastHost final : public CopyToastMessageHost, public CopyToastLockedHost {
public:
    InputRoutingState routing;
    std::string placement = "bottom-right";
    // Mutable because the const methods below set it; the same holds for the two monitor fields.
    mutable bool locked = false;
    mutable int monitor_asks = 0;
    mutable bool monitor_asked_locked = false;
    int show_requests = 0;
    std::vector<std::string> dismissals;

    ToastMonitor find_monitor() const override {
        ++monitor_asks;
        // Latches: once one ask came under the lock, later unlocked asks cannot hide it.
        monitor_asked_locked = monitor_asked_locked || locked;
        return ToastMonitor{};
    }
    Json with_host_locked(const std::function<Json(CopyToastLockedHost&)>& step) const override {
        // The recorder is its own locked host; the step may change what it records.
        auto& self = const_cast<RecordingToastHost&>(*this);
        locked = true;
        // The reply is held in a local so that the flag drops after the step has run and before
        // the caller sees the answer.
        Json reply = step(self);
        locked = false;
        return reply;
    }

    const InputRoutingState& input_routing() const override { return routing; }
    const std::string& configured_placement() const override { return placement; }
    void request_show() override {
        // A show requested outside with_host_locked fails the test here, at the call itself.
        EXPECT_TRUE(locked);
        ++show_requests;
    }
    Json dismiss(std::string_view why) override {
        EXPECT_TRUE(locked);
        dismissals.emplace_back(why);
        // The reason is echoed so that a test can see this reply come back through
        // copy_toast_went_idle.
        return Json{{"ok", true}, {"visible", false}, {"reason", why}};
    }
};

// Passing nullopt gives a toast that is visible but not yet laid out. The state lock ends with
// this function, so the call under test can take it again.
void show(const CopyToastContext& toast, std::optional<ToastPlacement> layout) {
    auto state = toast.state->lock();
    state->visible = true;
    state->layout = layout;
}

// Only the height varies, since the tests that grow the toast compare against it.
ToastPlacement placed(std::int32_t height) {
    ToastPlacement placement;
    placement.work_area = kFallbackToastWorkArea;
    placement.x = 100;
    placement.y = 100;
    placement.width = 300;
    placement.height = height;
    return placement;
}

TEST(CopyToastMessageHost, IdleWhileTheToastOwnsTheKeyboardRouteIsDeferredNotDismissed) {
    CopyToastContext toast;
    RecordingToastHost host;
    show(toast, placed(100));
    host.routing.route_owner_surface = std::string(kCopyToastSurface);

    EXPECT_EQ(copy_toast_went_idle(toast, host).dump(), R"({"ok":true,"deferred":true})");
    EXPECT_TRUE(host.dismissals.empty());
    EXPECT_EQ(toast.state->lock()->last_event, "idle-deferred");

    host.routing.route_owner_surface.reset();
    EXPECT_EQ(copy_toast_went_idle(toast, host)["reason"], "idle");
    // One entry after two idle messages: the deferred one left no dismissal behind.
    EXPECT_EQ(host.dismissals, std::vector<std::string>{"idle"});
}

// The hover hold must outlast the call that made it, and releasing it dismisses nothing by itself;
// the next idle message does.
TEST(CopyToastMessageHost, IdleWhileHoveredIsDeferred) {
    CopyToastContext toast;
    RecordingToastHost host;
    show(toast, placed(100));
    (void)hold_hovered_copy_toast(toast, host);

    EXPECT_EQ(copy_toast_went_idle(toast, host)["deferred"], true);
    EXPECT_TRUE(host.dismissals.empty());

    (void)release_hovered_copy_toast(toast, host);
    (void)copy_toast_went_idle(toast, host);
    EXPECT_EQ(host.dismissals, std::vector<std::string>{"idle"});
}

TEST(CopyToastMessageHost, TallerContentGrowsTheLaidOutToastAndShowsItOnce) {
    CopyToastContext toast;
    RecordingToastHost host;
    show(toast, placed(100));

    const Json reply =
        fit_copy_toast_to_content(toast, host, Json{{"height", 300}, {"devicePixelRatio", 1.0}});
    EXPECT_EQ(reply["resized"], true);
    EXPECT_EQ(host.show_requests, 1);
    // The height was 100 and the content reports 300 at ratio 1.0. Only growth is asserted, not an
    // exact height.
    EXPECT_GT(toast.state->lock()->layout->height, 100);
    // A toast already laid out never asks the desktop for its monitor.
    EXPECT_EQ(host.monitor_asks, 0);

    // The same content again moves nothing and shows nothing again.
    (void)fit_copy_toast_to_content(toast, host, Json{{"height", 300}, {"devicePixelRatio", 1.0}});
    EXPECT_EQ(host.show_requests, 1);
}

TEST(CopyToastMessageHost, AToastWithoutLayoutAsksItsMonitorOutsideTheHostLock) {
    CopyToastContext toast;
    RecordingToastHost host;
    show(toast, std::nullopt);

    (void)fit_copy_toast_to_content(toast, host, Json{{"height", 200}, {"devicePixelRatio", 1.0}});
    // Checked before the lock flag, because monitor_asked_locked would also be false if the
    // monitor had never been asked for.
    EXPECT_EQ(host.monitor_asks, 1);
    EXPECT_FALSE(host.monitor_asked_locked);
    EXPECT_TRUE(toast.state->lock()->layout.has_value());
}

TEST(CopyToastMessageHost, AHiddenToastIsNeitherLaidOutNorShown) {
    CopyToastContext toast;
    RecordingToastHost host;

    // show() is not called, so the toast keeps its default state. The exact dump also proves that
    // the reply carries no "resized" key.
    EXPECT_EQ(fit_copy_toast_to_content(toast, host, Json{{"height", 200}}).dump(),
              R"({"ok":true})");
    EXPECT_EQ(host.show_requests, 0);
    EXPECT_FALSE(toast.state->lock()->layout.has_value());
    // The message is noted as the last event even though it changed nothing on screen.
    EXPECT_EQ(toast.state->lock()->last_event, "contentBounds");
}

}  // namespace
}  // namespace qm
