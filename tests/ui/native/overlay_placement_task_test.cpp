// The overlay placement task posted to a uikit window's dispatcher, on the offscreen platform:
// the refusals reach the dispatcher's error report with the overlay untouched, and a hidden
// overlay placed without the show flag is styled, owned and placed but stays hidden.
#include "ui/native/overlay_placement_task.h"

#include <optional>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/ui/native/native_demo_window.h"
#include "ui/native/native_host.h"
#include "uikit/native_window.h"

namespace qm {
namespace {

using test::ScopedResolvedUiLanguage;

// Opens an overlay and an owner window for each test, posts a placement to the overlay and lets
// the dispatcher run it, then reads back the reported error and the native window state. Every
// look at a window goes through on(), which hands the given function the live window. SetUp has to
// run before a placement is built, since owner_handle_ is 0 until then.
class OverlayPlacementTaskTest : public ::testing::Test {
protected:
    template <class F>
    auto on(const uikit::WindowHandle<test::NativeDemoView>& handle, F&& fn) {
        auto result = handle.any().update(
            app_, [&](uikit::Window& window, uikit::App&) { return fn(window); });
        EXPECT_TRUE(result.has_value()) << "the demo window is gone";
        return *result;
    }

    void SetUp() override {
        overlay_ = test::open_native_demo(app_, "overlay");
        owner_ = test::open_native_demo(app_, "owner");
        owner_handle_ =
            on(owner_, [](uikit::Window& window) { return host_window_handle(window); });
    }

    // Posts the placement to the overlay, runs the dispatcher and returns the error it reported.
    std::optional<std::string> place(const platform::OverlayPlacement& placement) {
        // Posting succeeds even for a placement that will be refused: the refusal shows up when
        // the dispatcher runs the task, so the error is read after the run.
        const bool posted = on(overlay_, [&](uikit::Window& window) {
            return post_overlay_placement(window, placement).has_value();
        });
        EXPECT_TRUE(posted);
        ::testing::internal::CaptureStderr();
        EXPECT_TRUE(app_.foreground().run_until_idle());
        (void)::testing::internal::GetCapturedStderr();
        // Two layers of optional: the outer one is empty when the dispatcher recorded nothing,
        // which becomes a text that no test expects; the inner one is empty when the task ran
        // without an error, and place() then returns nullopt.
        return on(overlay_, [](uikit::Window& window) {
            return take_native_task_error(window).value_or("no dispatcher record");
        });
    }

    // Declared before app_, so it is constructed first and destroyed last; the refusal text the
    // tests expect is the English one.
    ScopedResolvedUiLanguage english_{UiLanguageCode::English};
    uikit::App app_;
    uikit::WindowHandle<test::NativeDemoView> overlay_;
    uikit::WindowHandle<test::NativeDemoView> owner_;
    WindowHandle owner_handle_ = 0;
};

TEST_F(OverlayPlacementTaskTest, RefusalsReachTheDispatcherAndLeaveTheOverlayAlone) {
    const WindowHandle self =
        on(overlay_, [](uikit::Window& window) { return host_window_handle(window); });
    const uikit::PhysicalBounds before =
        on(overlay_, [](uikit::Window& window) { return window.native().physical_bounds(); });
    struct Case {
        const char* what;
        platform::OverlayPlacement placement;
    };
    // Each row spoils one value of a usable placement and asks for show, so an overlay that stays
    // hidden tells that the refusal came before the showing.
    const Case cases[] = {
        {"zero width", {owner_handle_, 10, 10, 0, 30, true}},
        {"negative height", {owner_handle_, 10, 10, 30, -2, true}},
        {"no window of this App", {owner_handle_ + 100000, 10, 10, 30, 30, true}},
        {"the overlay itself", {self, 10, 10, 30, 30, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(place(c.placement),
                  std::optional<std::string>(platform::kOverlayPlacementInvalidEn));
        // The rows share one overlay, so a change left by an earlier refusal would fail here too.
        on(overlay_, [&](uikit::Window& window) {
            const uikit::NativeWindowState state = window.native().state();
            EXPECT_FALSE(state.visible);
            EXPECT_FALSE(state.has_owner);
            EXPECT_FALSE(state.frameless);
            EXPECT_EQ(window.native().physical_bounds(), before);
            return 0;
        });
    }
}

TEST_F(OverlayPlacementTaskTest, AHiddenOverlayWithoutShowIsStyledOwnedAndPlacedButHidden) {
    EXPECT_EQ(place({owner_handle_, 40, 30, 220, 60, false}), std::nullopt);
    on(overlay_, [](uikit::Window& window) {
        const uikit::NativeWindowState state = window.native().state();
        EXPECT_FALSE(state.visible);
        EXPECT_TRUE(state.tool_window);
        EXPECT_TRUE(state.no_activate);
        EXPECT_TRUE(state.frameless);
        EXPECT_TRUE(state.topmost);
        EXPECT_TRUE(state.has_owner);
        EXPECT_EQ(window.native().physical_bounds(), (uikit::PhysicalBounds{40, 30, 220, 60}));
        return 0;
    });
}

}  // namespace
}  // namespace qm
