// The panel's frame step against the host's panel state, and the refresh after a favorites
// change.

#include "ui/panel/panel_frame.h"

#include <gtest/gtest.h>

#include <string>

#include "core/favorites/panel/service/panel_input_session.h"
#include "core/host/host_handle.h"
#include "tests/ui/panel/panel_command_test_host.h"
#include "ui/native/native_tasks.h"

namespace qm {
namespace {

class PanelFrame : public test::PanelCommandTest {
protected:
    void frame(const Json& host_state) {
        with_panel([&](PanelWindow& p, uikit::Window& w, uikit::Context<PanelWindow>& cx) {
            sync_panel_frame(p, false, host_state, p.dark, w, cx);
        });
    }
    void frame() { frame(panel_state_json(core)); }
    void refresh() {
        with_panel([](PanelWindow& p, uikit::Window& w, uikit::Context<PanelWindow>& cx) {
            refresh_panel(p, w, cx);
        });
    }
    // Lets the window's native tasks run (the frame step waits for them).
    void drain_native_tasks() {
        ASSERT_TRUE(app_.foreground().run_until([&] {
            bool idle = false;
            (void)window_.any().update(app_, [&](uikit::Window& w, uikit::App&) {
                const auto pending = native_window_has_pending_tasks(w);
                idle = pending && !*pending;
            });
            return idle;
        }));
    }
};

TEST_F(PanelFrame, AnotherPresentationGenerationResetsTheView) {
    const std::uint64_t resets = view().presentation.reset_generation;
    frame(
        Json{{"visible", true}, {"presentationGeneration", 8}, {"hwnd", test::kPanelWindowHandle}});
    EXPECT_FALSE(view().presentation.presenting);
    EXPECT_GT(view().presentation.reset_generation, resets);
    EXPECT_FALSE(core.panel->lock()->page_ready);
}

TEST_F(PanelFrame, TheSamePresentationKeepsTheView) {
    const std::uint64_t resets = view().presentation.reset_generation;
    frame();
    EXPECT_TRUE(view().presentation.presenting);
    EXPECT_EQ(view().presentation.reset_generation, resets);
}

TEST_F(PanelFrame, TheNoActivateStyleFollowsTheHostsNoFocusWhichDefaultsToTrue) {
    const struct {
        const char* what;
        Json no_focus;
        PanelNoActivate expected;
    } cases[] = {
        {"false", false, PanelNoActivate::False},
        {"missing", nullptr, PanelNoActivate::True},
        {"false again", false, PanelNoActivate::False},
        {"not a boolean", "no", PanelNoActivate::True},
        {"true", true, PanelNoActivate::True},
    };
    for (const auto& c : cases) {
        Json state{
            {"visible", true}, {"presentationGeneration", 7}, {"hwnd", test::kPanelWindowHandle}};
        if (!c.no_focus.is_null())
            state["noFocus"] = c.no_focus;
        drain_native_tasks();
        frame(state);
        EXPECT_EQ(view().presentation.applied_no_activate, c.expected) << c.what;
    }
}

TEST_F(PanelFrame, ARefreshDuringACommandReloadsInTheFirstFrameAfterIt) {
    with_panel([](PanelWindow& p, uikit::Window&, uikit::Context<PanelWindow>&) {
        p.command.in_flight = true;
    });
    const std::uint64_t loads = view().presentation.load_generation;
    refresh();
    EXPECT_TRUE(view().page.reload_pending);
    EXPECT_EQ(view().presentation.load_generation, loads);
    drain_native_tasks();
    frame();
    EXPECT_TRUE(view().page.reload_pending) << "reloaded while the command ran";
    with_panel([](PanelWindow& p, uikit::Window&, uikit::Context<PanelWindow>&) {
        p.command.in_flight = false;
    });
    drain_native_tasks();
    frame();
    EXPECT_FALSE(view().page.reload_pending);
    EXPECT_GT(view().presentation.load_generation, loads);
}

TEST_F(PanelFrame, ARefreshOfAPanelNoLongerShownDoesNothing) {
    hide_panel();
    const std::uint64_t loads = view().presentation.load_generation;
    refresh();
    EXPECT_FALSE(view().page.reload_pending);
    EXPECT_EQ(view().presentation.load_generation, loads);
}

}  // namespace
}  // namespace qm
