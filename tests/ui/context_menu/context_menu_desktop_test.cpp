// The context-menu popup on a real X server (private Xvfb with openbox): opened near the
// screen's bottom-right corner while an xterm running `cat > file` has the focus, it shows
// inside the work area, without a frame, titled for the UI language, and the terminal keeps
// the focus and its typing; a click through the X server delivers the choice without moving the
// focus; hiding (also under a guard that no longer holds) unmaps it and the next open brings the
// same window back elsewhere. xdotool, xprop and xwininfo are the witnesses; screenshots (from
// ImageMagick's import) go under <test root>/context-menu-desktop/.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "core/config/window_placement.h"
#include "core/host/host_core.h"
#include "platform/x11/x11_connection.h"
#include "platform/x11/x11_display.h"
#include "tests/support/scoped_ui_language.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_root.h"
#include "tests/support/x11_witness.h"
#include "tests/support/x11_witness_checks.h"
#include "tests/ui/context_menu/context_menu_test_support.h"
#include "ui/context_menu/context_menu_layout.h"
#include "ui/context_menu/context_menu_popup.h"
#include "ui/native/native_tasks.h"
#include "uikit/native_window.h"

namespace qm {
namespace {

using namespace context_menu_test;
using namespace std::chrono_literals;
using Line = ContextMenuLine;

constexpr std::uint64_t kRoute = 17;

struct XGeometry {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// The client area's place on the root window, as xwininfo reads it.
XGeometry geometry_of(std::uint64_t window) {
    std::istringstream text(test::output_of("xwininfo -id " + std::to_string(window)));
    XGeometry g;
    for (std::string line; std::getline(text, line);) {
        const auto colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        const std::string key = line.substr(0, colon);
        const int value = std::atoi(line.c_str() + colon + 1);
        if (key.find("Absolute upper-left X") != std::string::npos)
            g.x = value;
        else if (key.find("Absolute upper-left Y") != std::string::npos)
            g.y = value;
        else if (key.find("Width") != std::string::npos)
            g.width = value;
        else if (key.find("Height") != std::string::npos)
            g.height = value;
    }
    return g;
}

bool viewable(std::uint64_t window) {
    return test::output_of("xwininfo -id " + std::to_string(window)).find("IsViewable") !=
           std::string::npos;
}

// The root's _NET_ACTIVE_WINDOW (0 when none).
std::uint64_t active_window() {
    const std::string root = test::output_of("xprop -root _NET_ACTIVE_WINDOW");
    const std::size_t at = root.find("# ");
    return at == std::string::npos ? 0 : std::strtoull(root.c_str() + at + 2, nullptr, 16);
}

// The cardinals of a window property ("NAME(CARDINAL) = 1, 2, 3"); empty when unset.
std::vector<long> cardinals(std::uint64_t window, const std::string& property) {
    const std::string text = test::output_of(fmt::format("xprop -id {} {}", window, property));
    std::vector<long> values;
    const std::size_t equals = text.find(" = ");
    if (equals == std::string::npos)
        return values;
    std::istringstream list(text.substr(equals + 3));
    for (std::string item; std::getline(list, item, ',');)
        values.push_back(std::strtol(item.c_str(), nullptr, 10));
    return values;
}

class ContextMenuDesktopTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto connection = platform::x11::X11Connection::open();
        ASSERT_TRUE(connection.has_value()) << connection.error();
        display_ = std::make_shared<platform::x11::X11Display>(*connection);
        auto desktop = std::make_shared<platform::Platform>(*host_.host.platform);
        desktop->display = display_;
        host_.host.platform = desktop;

        uikit::WindowOptions options;
        options.bounds = uikit::Bounds{{40, 40}, {300, 300}};
        options.title = "demo history";
        options.focus = false;
        auto owner = app_.open_window<OwnerView>(options, [](uikit::Window&, uikit::App& a) {
            return a.make<OwnerView>([](uikit::Context<OwnerView>&) { return OwnerView{}; });
        });
        ASSERT_TRUE(owner.has_value()) << owner.error();
        owner_ = host_window_handle(*app_.window_registry().find(owner->window_id()));
        host_.host.state->lock()->clipboard_window = owner_;
        host_.own_route(kRoute);
    }

    bool wait_until(const std::function<bool()>& condition) {
        return app_.foreground().run_until(condition, 10s);
    }
    Expected<void, std::string> open(std::vector<Line> lines, std::int32_t x, std::int32_t y) {
        return open_context_menu_popup(
            slot_, host_.host, owner_, kRoute, x, y, std::move(lines), token_palette(), false,
            [this](std::uint64_t route, std::string id, uikit::App&) {
                choices_.push_back(fmt::format("{} {}", route, id));
            },
            app_);
    }
    uikit::Window& popup() { return *app_.window_registry().find(slot_.window->window_id()); }
    std::uint64_t popup_xid() { return popup().native().x11_window_id().value_or(0); }

    // A screenshot of the popup's rectangle from the root window; its path.
    std::filesystem::path screenshot(const std::string& name) {
        const std::filesystem::path dir =
            std::filesystem::path(test::test_root()) / "context-menu-desktop";
        std::filesystem::create_directories(dir);
        const std::filesystem::path path = dir / (name + ".png");
        std::filesystem::remove(path);
        // The frame on screen is the one just drawn (hover included), not the last presented.
        popup().draw_and_present();
        EXPECT_TRUE(app_.foreground().run_until_idle());
        const XGeometry g = geometry_of(popup_xid());
        test::run(fmt::format("import -window root -crop {}x{}+{}+{} +repage '{}'", g.width,
                              g.height, g.x, g.y, path.string()));
        EXPECT_TRUE(std::filesystem::exists(path)) << path;
        return path;
    }

    PopupHost host_;
    std::shared_ptr<platform::x11::X11Display> display_;
    uikit::App app_;
    WindowHandle owner_ = 0;
    ContextMenuSlot slot_;
    std::vector<std::string> choices_;
    test::TempFolder folder_;
};

std::vector<Line> row_menu() {
    return {
        Line::action("Paste", "paste", false, true),
        Line::action("Copy", "copy-only", false, true),
        Line::action("Pin", "pin-toggle", false, true),
        Line::action("Favorite", "favorite", false, true),
        Line::action("Delete", "delete", true, true),
        Line::separator(),
        Line::section("Paste as"),
        Line::action("Plain text", "paste-plain-text", false, true),
        Line::action("Normalized text", "paste-standard-text", false, true),
        Line::separator(),
        Line::action("Show in folder", "reveal-folder", false, false),
        Line::action("Copy as GIF", "copy-as-gif", false, false),
        Line::action("Split into lines", "split-lines", false, false),
    };
}

TEST_F(ContextMenuDesktopTest, ShowsInsideTheWorkAreaWithoutFrameOrFocus) {
    test::ScopedProcessLanguage language(UiLanguageCode::English);
    test::XtermWitness xterm(
        {.klass = "ContextMenuWitness", .cat_into = folder_.path() / "typed.txt"});
    ASSERT_TRUE(xterm.ready()) << xterm.error();
    ASSERT_TRUE(wait_until([&] { return active_window() == xterm.window(); })) << active_window();

    // Right next to the screen's bottom-right corner.
    const std::optional<MonitorWorkArea> area = monitor_work_area_at(*display_, 1270, 790);
    ASSERT_TRUE(area.has_value());
    const std::int32_t x = static_cast<std::int32_t>(area->left + area->width) - 10;
    const std::int32_t y = static_cast<std::int32_t>(area->top + area->height) - 10;
    ASSERT_TRUE(open(row_menu(), x, y));
    ASSERT_TRUE(wait_until([&] { return popup_xid() != 0 && viewable(popup_xid()); }))
        << "never mapped";
    ASSERT_TRUE(
        wait_until([&] { return !native_window_has_pending_tasks(popup()).value_or(true); }));
    EXPECT_EQ(take_native_task_error(popup()).value_or(std::nullopt), std::nullopt);

    // Where the layout put it: flipped up and left, wholly inside the work area.
    const std::vector<ContextMenuEntry> entries = group_context_menu_lines(row_menu());
    const float width = context_menu_card_width(entries);
    const ContextMenuWindowRect wanted =
        context_menu_window_rect(width, context_menu_card_height(entries, width), x, y, *area);
    const XGeometry shown = geometry_of(popup_xid());
    EXPECT_EQ(shown.x, wanted.left);
    EXPECT_EQ(shown.y, wanted.top);
    EXPECT_EQ(shown.width, wanted.width);
    EXPECT_EQ(shown.height, wanted.height);
    EXPECT_GE(shown.x, area->left);
    EXPECT_GE(shown.y, area->top);
    EXPECT_LE(shown.x + shown.width, area->left + area->width);
    EXPECT_LE(shown.y + shown.height, area->top + area->height);
    EXPECT_LT(shown.x, x - 8);  // it did move to stay inside
    EXPECT_LT(shown.y, y - 8);

    // No frame, no taskbar entry, on top, titled for the UI language.
    const std::vector<long> extents = cardinals(popup_xid(), "_NET_FRAME_EXTENTS");
    for (long extent : extents)
        EXPECT_EQ(extent, 0);
    // A mapped window's states pass through the window manager, which applies them when it
    // gets to the request.
    std::string states;
    EXPECT_TRUE(wait_until([&] {
        states = test::output_of(fmt::format("xprop -id {} _NET_WM_STATE", popup_xid()));
        return states.find("_NET_WM_STATE_SKIP_TASKBAR") != std::string::npos &&
               states.find("_NET_WM_STATE_ABOVE") != std::string::npos;
    })) << states;
    const std::string title =
        test::output_of(fmt::format("xprop -id {} _NET_WM_NAME", popup_xid()));
    EXPECT_NE(title.find("StowLark uikit · Menu"), std::string::npos) << title;
    EXPECT_EQ(host_.route_window(), popup_xid());

    // The terminal kept the focus and still receives what is typed.
    EXPECT_EQ(active_window(), xterm.window());
    ASSERT_TRUE(test::command_succeeds("xdotool type --delay 20 'still typing'"));
    ASSERT_TRUE(test::command_succeeds("xdotool key Return"));
    EXPECT_TRUE(test::wait_for_file_content(xterm.cat_file(), "still typing\n")) << xterm.typed();
    screenshot("bottom-right");

    // A click through the X server chooses, and the focus stays where it was.
    popup().draw(app_);
    const auto item = find_element(popup().inspect(), "context-menu-card/reveal-folder");
    ASSERT_TRUE(item.has_value());
    const float scale = popup().scale_factor();
    const int click_x = shown.x + static_cast<int>(item->bounds.center().x * scale);
    const int click_y = shown.y + static_cast<int>(item->bounds.center().y * scale);
    ASSERT_TRUE(test::command_succeeds(fmt::format("xdotool mousemove {} {}", click_x, click_y)));
    ASSERT_TRUE(wait_until([&] {
        popup().draw(app_);
        const auto hovered = find_element(popup().inspect(), "context-menu-card/reveal-folder");
        return hovered && hovered->background.has_value();
    })) << "the row never lit up";
    screenshot("hover");
    ASSERT_TRUE(test::command_succeeds("xdotool click 1"));
    ASSERT_TRUE(wait_until([&] { return !choices_.empty(); })) << "no choice arrived";
    EXPECT_EQ(choices_, (std::vector<std::string>{fmt::format("{} reveal-folder", kRoute)}));
    EXPECT_EQ(active_window(), xterm.window());

    // Hidden, even under a guard that no longer holds: the window goes off screen, stays made.
    const std::uint64_t menu = popup_xid();
    const NativeTaskGuardRef previous =
        push_native_task_guard(app_, NativeTaskGuard::make([] { return false; }, nullptr));
    hide_context_menu_popup(slot_, app_);
    restore_native_app_context(app_, previous);
    EXPECT_TRUE(wait_until([&] { return !viewable(menu); }));
    EXPECT_EQ(active_window(), xterm.window());

    // The next menu reuses the window, at its own anchor near the top-left corner.
    const uikit::WindowId window_id = slot_.window->window_id();
    const std::int32_t left = static_cast<std::int32_t>(area->left) + 200;
    const std::int32_t top = static_cast<std::int32_t>(area->top) + 150;
    ASSERT_TRUE(open(
        {Line::action("Edit", "edit", false, false), Line::action("Delete", "delete", true, false)},
        left, top));
    EXPECT_EQ(slot_.window->window_id(), window_id);
    // The least card, 312 x 72, its corner on the anchor.
    const ContextMenuWindowRect small = context_menu_window_rect(312, 72, left, top, *area);
    EXPECT_LT(small.left, left);
    ASSERT_TRUE(wait_until([&] { return popup_xid() != 0 && viewable(popup_xid()); }));
    ASSERT_TRUE(wait_until([&] {
        const XGeometry g = geometry_of(popup_xid());
        return g.x == small.left && g.y == small.top && g.width == small.width &&
               g.height == small.height;
    })) << geometry_of(popup_xid()).x
        << "," << geometry_of(popup_xid()).y;
    EXPECT_EQ(active_window(), xterm.window());
    screenshot("reused");
}

}  // namespace
}  // namespace qm
