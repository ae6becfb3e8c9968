// The copy toast's window on a real X server (private Xvfb with openbox), over a host on the
// simulated desktop with the host side the program ships: a toast is revealed at the host's
// rectangle while an xterm running `cat > file` keeps the focus and keeps receiving typed keys,
// the tick pauses the cards while the pointer rests on the window, and the host's hide hides
// it. xdotool, xprop and xwininfo are the witnesses; a screenshot is kept under the test root.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "core/commands/service/host_toast.h"
#include "core/host/host_core.h"
#include "core/host/host_services.h"
#include "core/surface/copy_toast/toast_state.h"
#include "core/surface/service/copy_toast/copy_toast_actions.h"
#include "core/surface/service/copy_toast/copy_toast_host.h"
#include "tests/core/history/service/clip_item_test_host.h"
#include "tests/support/host_fakes.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_root.h"
#include "tests/support/x11_witness.h"
#include "ui/app/copy_toast/core_copy_toast_window_host.h"
#include "ui/copy_toast/copy_toast_overlay.h"
#include "ui/native/native_host.h"
#include "uikit/app.h"
#include "uikit/div.h"
#include "uikit/native_window.h"
#include "uikit/window.h"

namespace qm::test {
namespace {

using namespace std::chrono_literals;

struct ToastOwner {
    uikit::AnyElement render(uikit::Window&, uikit::Context<ToastOwner>&) {
        return uikit::div().size_full().bg(uikit::rgb(0x303030));
    }
};

class CopyToastDesktop : public ::testing::Test {
protected:
    void SetUp() override {
        replace_service(t.core, &HostServices::copy_toast_requests,
                        std::shared_ptr<const CopyToastRequests>(toast));
        // The host's monitor is the X server's screen.
        int width = 0;
        int height = 0;
        ASSERT_EQ(
            std::sscanf(output_of("xdotool getdisplaygeometry").c_str(), "%d %d", &width, &height),
            2);
        const platform::PixelRect screen{0, 0, width, height};
        t.desktop.display().set_monitors(
            {platform::SimMonitor{.bounds = screen, .work_area = screen}});
        uikit::WindowOptions options;
        options.bounds = uikit::Bounds{{40, 40}, {300, 300}};
        options.title = "demo history";
        options.focus = false;
        options.show = false;
        auto owner = app.open_window<ToastOwner>(options, [](uikit::Window&, uikit::App& a) {
            return a.make<ToastOwner>([](uikit::Context<ToastOwner>&) { return ToastOwner{}; });
        });
        ASSERT_TRUE(owner) << owner.error();
        t.core.state->lock()->history_window =
            host_window_handle(*app.window_registry().find(owner->window_id()));
        // The toast window exists after the first request (refused: the simulated desktop does
        // not know its X window yet); from then on it is one of ours.
        emit("first");
        ASSERT_EQ(show(), std::string(kCopyToastClosedText));
        ASSERT_TRUE(slot);
        t.desktop.add_window({.handle = x_id(),
                              .rect = {0, 0, 100, 100},
                              .process_id = platform::SimDesktop::kOwnProcessId});
    }

    void emit(const std::string& message) {
        emit_toast_event(t.core, message, "success", std::nullopt, 15000, "bottom-right",
                         std::nullopt);
    }
    std::optional<std::string> show() {
        return show_copy_toast(slot, t.core.services->copy_toast,
                               make_core_copy_toast_window_host(t.core), DesignTokens{}, false,
                               "Quillmarsh", app);
    }
    const CopyToastOverlay& overlay() { return slot->root_view(app)->read(app); }
    std::uint64_t x_id() {
        return slot->any()
            .update(app, [](uikit::Window& window,
                            uikit::App&) { return window.native().x11_window_id().value_or(0); })
            .value_or(0);
    }
    bool wait_until(const std::function<bool()>& condition) {
        return app.foreground().run_until(condition, 10s);
    }
    std::string geometry_text() {
        const auto layout = t.core.services->copy_toast->state->lock()->layout;
        const uikit::PhysicalBounds b =
            slot->any()
                .update(app,
                        [](uikit::Window& w, uikit::App&) { return w.native().physical_bounds(); })
                .value_or(uikit::PhysicalBounds{});
        std::string text = "window " + std::to_string(b.x) + "," + std::to_string(b.y) + " " +
                           std::to_string(b.width) + "x" + std::to_string(b.height);
        if (layout) {
            text += "; host " + std::to_string(layout->x) + "," + std::to_string(layout->y) + " " +
                    std::to_string(layout->width) + "x" + std::to_string(layout->height);
        }
        return text + "; reported " + std::to_string(overlay().reported_height);
    }
    static bool viewable(std::uint64_t id) {
        return output_of("xwininfo -id " + std::to_string(id)).find("IsViewable") !=
               std::string::npos;
    }
    static std::uint64_t active_window() {
        const std::string root = output_of("xprop -root _NET_ACTIVE_WINDOW");
        const std::size_t at = root.find("# ");
        return at == std::string::npos ? 0 : std::strtoull(root.c_str() + at + 2, nullptr, 16);
    }

    ClipItemTestHost t;
    std::shared_ptr<HostCopyToast> toast = std::make_shared<HostCopyToast>();
    uikit::App app;
    std::optional<uikit::WindowHandle<CopyToastOverlay>> slot;
    TempFolder folder;
};

TEST_F(CopyToastDesktop, AToastIsRevealedAtTheHostRectangleWithoutTakingTheFocus) {
    XtermWitness xterm({.klass = "ToastWitness", .cat_into = folder.path() / "typed.txt"});
    ASSERT_TRUE(xterm.ready()) << xterm.error();
    ASSERT_TRUE(wait_until([&] { return active_window() == xterm.window(); })) << active_window();

    emit("saved");
    ASSERT_EQ(show(), std::nullopt);
    const std::uint64_t id = x_id();
    ASSERT_TRUE(wait_until([&] { return viewable(id); })) << "never mapped";
    // The window follows the host's rectangle (fitted to the cards once they reported their
    // size): inside the work area, against its bottom-right corner.
    ASSERT_TRUE(wait_until([&] {
        const auto layout = t.core.services->copy_toast->state->lock()->layout;
        const uikit::PhysicalBounds bounds =
            slot->any()
                .update(app,
                        [](uikit::Window& w, uikit::App&) { return w.native().physical_bounds(); })
                .value_or(uikit::PhysicalBounds{});
        return layout && bounds.x == layout->x && bounds.y == layout->y &&
               bounds.width == layout->width && bounds.height == layout->height;
    })) << geometry_text();
    const std::filesystem::path shots =
        std::filesystem::path(test_root()) / "artefacts" / "copy-toast";
    std::filesystem::create_directories(shots);
    EXPECT_TRUE(
        command_succeeds("import -window root '" + (shots / "revealed.png").string() + "'"));

    EXPECT_EQ(active_window(), xterm.window()) << "the toast took the focus";
    ASSERT_TRUE(command_succeeds("xdotool type --delay 20 'still here'"));
    ASSERT_TRUE(command_succeeds("xdotool key Return"));
    EXPECT_TRUE(wait_for_file_content(xterm.cat_file(), "still here\n")) << xterm.typed();

    // The pointer rests on the window: the cards pause and the host holds the toast.
    const auto layout = *t.core.services->copy_toast->state->lock()->layout;
    t.desktop.set_cursor_position(ScreenPoint{layout.x + 4, layout.y + 4});
    ASSERT_TRUE(wait_until([&] { return overlay().hovered; }));
    EXPECT_TRUE(t.core.services->copy_toast->state->lock()->hovered);
    EXPECT_TRUE(overlay().cards.front().paused);
    t.desktop.set_cursor_position(ScreenPoint{layout.x - 40, layout.y - 40});
    ASSERT_TRUE(wait_until([&] { return !overlay().hovered; }));
    EXPECT_FALSE(t.core.services->copy_toast->state->lock()->hovered);
    EXPECT_FALSE(overlay().cards.front().paused);

    // The host hides the toast: the window goes, the terminal still has the focus.
    {
        auto locked = t.core.state->lock();
        (void)dismiss_copy_toast(t.core, *locked, "dismiss", *toast);
    }
    hide_copy_toast(*slot, app);
    EXPECT_TRUE(wait_until([&] { return !viewable(id); }));
    EXPECT_EQ(active_window(), xterm.window());
}

}  // namespace
}  // namespace qm::test
