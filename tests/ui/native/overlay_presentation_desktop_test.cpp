// The overlay windows on a real X server (private Xvfb with openbox): the quick-paste placement
// task shows a demo overlay at the host's rectangle while an xterm running `cat > file` keeps the
// focus and keeps receiving typed keys; the hide task hides it; the super-menu presentation
// hides its window once the host shows no session. xdotool and xwininfo are the witnesses.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>

#include "core/commands/service/quick_paste/state/quick_paste_state.h"
#include "core/host/host_handle.h"
#include "core/menu/super_menu_state_record.h"
#include "tests/core/surface/surface_test_host.h"
#include "tests/support/host_state_access.h"
#include "tests/support/temp_folder.h"
#include "tests/support/x11_witness.h"
#include "ui/native/native_host.h"
#include "ui/native/native_tasks.h"
#include "ui/native/overlay_window.h"
#include "ui/native/super_menu_presentation.h"
#include "uikit/app.h"
#include "uikit/div.h"
#include "uikit/native_window.h"
#include "uikit/window.h"

namespace qm::test {
namespace {

using namespace std::chrono_literals;

// A demo overlay: a coloured box that keeps what the presentation gives it.
struct DemoOverlay : QuickPasteOverlayPresenter {
    void apply_overlay_theme(bool, std::optional<bool>, uikit::Window&) override {}
    void set_window_handle(WindowHandle window) override { handle = window; }
    void apply_quick_paste_state(Json state, uikit::Window&) override {
        applied = std::move(state);
    }
    const Json& applied_quick_paste_state() const override { return applied; }
    std::shared_ptr<const std::atomic<bool>> live_flag() const override { return live; }
    uikit::AnyElement render(uikit::Window&, uikit::Context<DemoOverlay>&) {
        return uikit::div().id("overlay").size_full().bg(uikit::rgb(0x2060c0));
    }
    WindowHandle handle = 0;
    Json applied;
    std::shared_ptr<std::atomic<bool>> live = std::make_shared<std::atomic<bool>>(true);
};

// A demo super menu that shows a session until it is reset.
struct DemoMenu : SuperMenuPresenter {
    std::optional<SuperMenuSessionRef> current_super_menu_session() const override {
        return session;
    }
    void reset_super_menu_state() override {
        session.reset();
        ++generation;
    }
    void begin_super_menu_session(const Json& state) override {
        session = SuperMenuSessionRef{state.value("sessionId", ""),
                                      static_cast<std::uint32_t>(state.value("generation", 0))};
    }
    void set_native_error_text(std::string text) override { error = std::move(text); }
    std::optional<SuperMenuPointerReport> pending_pointer_report() const override {
        return std::nullopt;
    }
    std::uint64_t view_generation() const override { return generation; }
    void report_super_menu_content_pointer() override {}
    void refresh_super_menu() override {}
    uikit::AnyElement render(uikit::Window&, uikit::Context<DemoMenu>&) {
        return uikit::div().id("menu").size_full().bg(uikit::rgb(0x40a040));
    }
    std::optional<SuperMenuSessionRef> session;
    std::string error;
    std::uint64_t generation = 0;
};

struct DemoHistory {
    uikit::AnyElement render(uikit::Window&, uikit::Context<DemoHistory>&) {
        return uikit::div().size_full().bg(uikit::rgb(0x303030));
    }
};

class OverlayDesktopTest : public ::testing::Test {
protected:
    void SetUp() override {
        uikit::WindowOptions options;
        options.bounds = uikit::Bounds{{40, 40}, {300, 300}};
        options.title = "demo history";
        options.focus = false;
        auto history = app.open_window<DemoHistory>(options, [](uikit::Window&, uikit::App& a) {
            return a.make<DemoHistory>([](uikit::Context<DemoHistory>&) { return DemoHistory{}; });
        });
        ASSERT_TRUE(history) << history.error();
        history_ = *history;
        const WindowHandle handle =
            host_window_handle(*app.window_registry().find(history_.window_id()));
        set_history_window_handle(t.host, handle);
    }

    bool wait_until(const std::function<bool()>& condition) {
        return app.foreground().run_until(condition, 10s);
    }
    std::string xwininfo(std::uint64_t id) {
        return output_of("xwininfo -id " + std::to_string(id));
    }
    bool viewable(std::uint64_t id) { return xwininfo(id).find("IsViewable") != std::string::npos; }
    // The root's _NET_ACTIVE_WINDOW as a number, read by an outside program (0 when none).
    std::uint64_t active_window() {
        const std::string root = output_of("xprop -root _NET_ACTIVE_WINDOW");
        const std::size_t at = root.find("# ");
        return at == std::string::npos ? 0 : std::strtoull(root.c_str() + at + 2, nullptr, 16);
    }
    std::uint64_t x_id(uikit::AnyWindowHandle handle) {
        return handle
            .update(app, [](uikit::Window& window,
                            uikit::App&) { return window.native().x11_window_id().value_or(0); })
            .value_or(0);
    }

    // The host shows a quick-paste session placed at (x, y, w, h).
    void show_quick_paste(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h) {
        auto locked_session = t.host.quick_paste->lock();
        QuickPasteSession& session = *locked_session;
        session.visible = true;
        session.session_revision = 7;
        session.state_revision = 7;
        QuickPastePlacement placement;
        placement.x = x;
        placement.y = y;
        placement.width = w;
        placement.height = h;
        session.placement = placement;
    }

    InputTestHost t;
    uikit::App app;
    uikit::WindowHandle<DemoHistory> history_;
    TempFolder folder;
};

TEST_F(OverlayDesktopTest, PlacementShowsTheOverlayAtTheHostRectangleWithoutTakingTheFocus) {
    XtermWitness xterm({.klass = "OverlayWitness", .cat_into = folder.path() / "typed.txt"});
    ASSERT_TRUE(xterm.ready()) << xterm.error();
    ASSERT_TRUE(wait_until([&] { return active_window() == xterm.window(); })) << active_window();

    show_quick_paste(500, 260, 320, 180);
    std::optional<uikit::WindowHandle<DemoOverlay>> slot;
    const std::function<uikit::Entity<DemoOverlay>(uikit::Window&, uikit::App&, const Json&)>
        build = [](uikit::Window&, uikit::App& a, const Json&) {
            return a.make<DemoOverlay>([](uikit::Context<DemoOverlay>&) { return DemoOverlay{}; });
        };
    const auto shown = show_quick_paste_window(slot, t.host, false, app, build);
    ASSERT_TRUE(shown) << shown.error();
    ASSERT_TRUE(slot);
    // Until the core accepted the overlay's placement report the window is only drawn, hidden.
    ASSERT_TRUE(app.foreground().run_until_idle());
    EXPECT_FALSE(viewable(x_id(*slot)));
    {
        auto session = t.host.quick_paste->lock();
        session->revealed = true;
        session->opacity = 1.0;
    }
    const auto revealed = show_quick_paste_window(slot, t.host, false, app, build);
    ASSERT_TRUE(revealed) << revealed.error();
    ASSERT_TRUE(wait_until([&] { return viewable(x_id(*slot)); })) << "never mapped";
    const std::uint64_t overlay_id = x_id(*slot);
    uikit::Window& overlay = *app.window_registry().find(slot->window_id());
    EXPECT_EQ(take_native_task_error(overlay).value_or(std::nullopt), std::nullopt);

    const std::string info = xwininfo(overlay_id);
    EXPECT_NE(info.find("Absolute upper-left X:  500"), std::string::npos) << info;
    EXPECT_NE(info.find("Absolute upper-left Y:  260"), std::string::npos) << info;
    EXPECT_NE(info.find("Width: 320"), std::string::npos) << info;
    EXPECT_NE(info.find("Height: 180"), std::string::npos) << info;
    EXPECT_EQ(overlay_window_handle(t.host), host_window_handle(overlay));

    // The terminal kept the focus and still receives what is typed.
    EXPECT_EQ(active_window(), xterm.window());
    // (The terminal hands a line to cat at its Return.)
    ASSERT_TRUE(command_succeeds("xdotool type --delay 20 'still here'"));
    ASSERT_TRUE(command_succeeds("xdotool key Return"));
    EXPECT_TRUE(wait_for_file_content(xterm.cat_file(), "still here\n")) << xterm.typed();

    // The session ends: the hide task hides the overlay.
    t.host.quick_paste->lock()->visible = false;
    sync_quick_paste_window(*slot, t.host, app);
    EXPECT_TRUE(wait_until([&] { return !viewable(overlay_id); }));
    EXPECT_EQ(active_window(), xterm.window());
    ASSERT_TRUE(command_succeeds("xdotool type --delay 20 'and after'"));
    ASSERT_TRUE(command_succeeds("xdotool key Return"));
    EXPECT_TRUE(wait_for_file_content(xterm.cat_file(), "still here\nand after\n"))
        << xterm.typed();
}

TEST_F(OverlayDesktopTest, SuperMenuWindowHidesWhenTheHostShowsNoSession) {
    uikit::WindowOptions options;
    options.show = false;
    options.focus = false;
    auto menu = app.open_window<DemoMenu>(options, [](uikit::Window&, uikit::App& a) {
        return a.make<DemoMenu>([](uikit::Context<DemoMenu>&) { return DemoMenu{}; });
    });
    ASSERT_TRUE(menu) << menu.error();

    // The host shows a session at a rectangle: the window adopts it and is placed.
    {
        const SuperMenuAccess menu_state = t.host.services->super_menu->lock();
        menu_state->super_menu_open = true;
        menu_state->super_menu_session_id = "menu-1";
        menu_state->super_menu.generation = 3;
        menu_state->super_menu.work_area = MenuWorkArea{100.4, 120.9, 260.0, 200.0};
    }
    sync_super_menu_window(*menu, t.host, app);
    ASSERT_TRUE(wait_until([&] { return viewable(x_id(*menu)); })) << "never placed";
    const std::uint64_t menu_id = x_id(*menu);
    const std::string info = xwininfo(menu_id);
    EXPECT_NE(info.find("Absolute upper-left X:  100"), std::string::npos) << info;
    EXPECT_NE(info.find("Absolute upper-left Y:  120"), std::string::npos) << info;
    EXPECT_EQ(
        menu->update(app, [](DemoMenu& v, uikit::Window&, auto&) { return v.session; }).value(),
        (SuperMenuSessionRef{"menu-1", 3}));

    // The host closes the menu: the next sync resets the view and hides the window.
    {
        const SuperMenuAccess menu_state = t.host.services->super_menu->lock();
        menu_state->super_menu_open = false;
        menu_state->super_menu_session_id.reset();
    }
    sync_super_menu_window(*menu, t.host, app);
    EXPECT_TRUE(wait_until([&] { return !viewable(menu_id); }));
    EXPECT_FALSE(
        menu->update(app, [](DemoMenu& v, uikit::Window&, auto&) { return v.session; }).value());
}

}  // namespace
}  // namespace qm::test
