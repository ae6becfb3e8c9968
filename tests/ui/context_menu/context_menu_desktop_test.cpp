// The context-menu popup on a real X server (private Xvfb with openbox): opened near the
// screen's bottom-right corner while an xterm running `cat > file` has the focus, it shows
// inside the work area, without a frame, titled for the UI language, and the terminal keeps
// the focus and its typing; a click through the X server delivers the choice without moving the
// focus; hiding (also under a guard that no longer holds) unmaps it and the next open brings the
// same window back elsewhere. Without a compositing manager the menu is drawn opaque to its
// window's edges (the screen's own pixels are read back), and a stand-in owner of the
// compositing manager's selection brings the translucent margin back for the next menu.
// xdotool, xprop and xwininfo are the witnesses; screenshots (from ImageMagick's import) go
// under <test root>/context-menu-desktop/.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <xcb/xcb.h>

#include "core/config/window_placement.h"
#include "core/host/host_handle.h"
#include "platform/x11/x11_connection.h"
#include "platform/x11/x11_display.h"
#include "tests/support/host_state_access.h"
#include "tests/support/scoped_ui_language.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_root.h"
#include "tests/support/x11_witness.h"
#include "tests/support/x11_witness_checks.h"
#include "tests/ui/context_menu/context_menu_test_support.h"
#include "ui/app/window_hosts/core_context_menu_host.h"
#include "ui/context_menu/context_menu_layout.h"
#include "ui/context_menu/context_menu_popup.h"
#include "ui/native/native_tasks.h"
#include "uikit/native_window.h"
#include "uikit/platform_queries.h"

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

struct Rgb {
    int r = 0;
    int g = 0;
    int b = 0;

    bool operator==(const Rgb&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Rgb& c) {
    return out << fmt::format("#{:02x}{:02x}{:02x}", c.r, c.g, c.b);
}

// The pixel the screen shows at (x, y), read from the root window (24-bit true colour).
Rgb screen_pixel(const platform::x11::X11Connection& x, int px, int py) {
    xcb_connection_t* c = x.raw();
    xcb_get_image_reply_t* reply = xcb_get_image_reply(
        c,
        xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, x.root(), static_cast<std::int16_t>(px),
                      static_cast<std::int16_t>(py), 1, 1, 0xffffffffu),
        nullptr);
    Rgb pixel;
    if (reply != nullptr && xcb_get_image_data_length(reply) >= 3) {
        const std::uint8_t* data = xcb_get_image_data(reply);
        pixel = Rgb{data[2], data[1], data[0]};
    }
    std::free(reply);
    return pixel;
}

// A colour given as 0xRRGGBBAA, its alpha dropped.
Rgb rgb_of(std::uint32_t rgba) {
    return Rgb{static_cast<int>(rgba >> 24), static_cast<int>((rgba >> 16) & 0xff),
               static_cast<int>((rgba >> 8) & 0xff)};
}

bool near_rgb(const Rgb& a, const Rgb& b) {
    return std::abs(a.r - b.r) <= 3 && std::abs(a.g - b.g) <= 3 && std::abs(a.b - b.b) <= 3;
}

// What a compositing manager announces itself with and nothing more: the owner of the screen's
// _NET_WM_CM_S<n> selection, held by an unmapped window of the test's own connection until
// release() or the end.
class StandInCompositor {
public:
    explicit StandInCompositor(std::shared_ptr<platform::x11::X11Connection> x) : x_(std::move(x)) {
        xcb_connection_t* c = x_->raw();
        // The private server has the one screen.
        const xcb_atom_t selection = x_->atom("_NET_WM_CM_S0");
        window_ = xcb_generate_id(c);
        xcb_create_window(c, XCB_COPY_FROM_PARENT, window_, x_->root(), -1, -1, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        xcb_set_selection_owner(c, window_, selection, XCB_CURRENT_TIME);
        xcb_flush(c);
    }
    ~StandInCompositor() { release(); }
    StandInCompositor(const StandInCompositor&) = delete;
    StandInCompositor& operator=(const StandInCompositor&) = delete;

    // Gives the selection up as a compositing manager that quits does: its window goes.
    void release() {
        if (window_ == XCB_WINDOW_NONE)
            return;
        xcb_destroy_window(x_->raw(), window_);
        xcb_flush(x_->raw());
        window_ = XCB_WINDOW_NONE;
    }

private:
    std::shared_ptr<platform::x11::X11Connection> x_;
    xcb_window_t window_ = XCB_WINDOW_NONE;
};

class ContextMenuDesktopTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto connection = platform::x11::X11Connection::open();
        ASSERT_TRUE(connection.has_value()) << connection.error();
        x_ = *connection;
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
        test::set_history_window_handle(host_.host, owner_);
        host_.own_route(kRoute);
    }

    bool wait_until(const std::function<bool()>& condition) {
        return app_.foreground().run_until(condition, 10s);
    }
    Expected<void, std::string> open(std::vector<Line> lines, std::int32_t x, std::int32_t y) {
        return open_context_menu_popup(
            slot_, core_context_menu_host(host_.host), owner_, kRoute, x, y, std::move(lines),
            token_palette(), false,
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

    // Waits until the popup is mapped, placed and its latest frame is on the screen.
    void wait_shown() {
        ASSERT_TRUE(wait_until([&] { return popup_xid() != 0 && viewable(popup_xid()); }))
            << "never mapped";
        ASSERT_TRUE(
            wait_until([&] { return !native_window_has_pending_tasks(popup()).value_or(true); }));
        EXPECT_EQ(take_native_task_error(popup()).value_or(std::nullopt), std::nullopt);
        popup().draw_and_present();
        ASSERT_TRUE(app_.foreground().run_until_idle());
    }
    // The card's own colour in the popup's palette (light).
    Rgb surface() const { return rgb_of(rgba8(token_palette().light.surface)); }

    PopupHost host_;
    std::shared_ptr<platform::x11::X11Connection> x_;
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
    // Without a compositing manager on this desktop: the card alone, where it would float.
    const ContextMenuWindowRect wanted =
        context_menu_window_rect(width, context_menu_card_height(entries, width), x, y, *area, 0);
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
    EXPECT_NE(title.find("Quillmarsh · Menu"), std::string::npos) << title;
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
    const ContextMenuWindowRect small = context_menu_window_rect(312, 72, left, top, *area, 0);
    EXPECT_EQ(small.left, left);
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

// Without a compositing manager nothing shows through a window's alpha: the pixels around a
// rounded card would be black on screen. The menu is the card itself then: square, opaque to
// the window's edges, with no margin, and its card stays where it would float with one.
TEST_F(ContextMenuDesktopTest, DrawsOpaqueToTheEdgesWithoutCompositingManager) {
    test::ScopedProcessLanguage language(UiLanguageCode::English);
    ASSERT_FALSE(uikit::compositing_manager_running());
    const std::optional<MonitorWorkArea> area = monitor_work_area_at(*display_, 400, 300);
    ASSERT_TRUE(area.has_value());
    ASSERT_TRUE(open(row_menu(), 400, 300));
    wait_shown();

    const std::vector<ContextMenuEntry> entries = group_context_menu_lines(row_menu());
    const float width = context_menu_card_width(entries);
    const ContextMenuWindowRect card = context_menu_window_rect(
        width, context_menu_card_height(entries, width), 400, 300, *area, 0);
    const XGeometry shown = geometry_of(popup_xid());
    EXPECT_EQ(shown.x, 400);
    EXPECT_EQ(shown.y, 300);
    EXPECT_EQ(shown.width, card.width);
    EXPECT_EQ(shown.height, card.height);

    // Every corner, and the pixels where a rounded corner would have been cut, show the menu:
    // its border at the very corner, its surface just inside.
    const Rgb black{0, 0, 0};
    const int right = shown.x + shown.width - 1;
    const int bottom = shown.y + shown.height - 1;
    struct Probe {
        int x;
        int y;
        bool surface;
    };
    const std::vector<Probe> probes = {
        {shown.x, shown.y, false},        {right, shown.y, false},
        {shown.x, bottom, false},         {right, bottom, false},
        {shown.x + 3, shown.y + 3, true}, {right - 3, shown.y + 3, true},
        {shown.x + 3, bottom - 3, true},  {right - 3, bottom - 3, true},
    };
    for (const Probe& probe : probes) {
        Rgb pixel;
        EXPECT_TRUE(wait_until([&] {
            pixel = screen_pixel(*x_, probe.x, probe.y);
            return pixel != black && (!probe.surface || near_rgb(pixel, surface()));
        })) << probe.x
            << "," << probe.y << " shows " << pixel << ", the card is " << surface();
    }
    screenshot("opaque");
}

// The choice is made again for every menu: a compositing manager that starts while the program
// runs gets the translucent menu (the rounded card inside its margin) at the next open, and
// one that stops gets the opaque menu back.
TEST_F(ContextMenuDesktopTest, FollowsTheCompositingManagerForTheNextMenu) {
    test::ScopedProcessLanguage language(UiLanguageCode::English);
    ASSERT_FALSE(uikit::compositing_manager_running());
    const std::optional<MonitorWorkArea> area = monitor_work_area_at(*display_, 400, 300);
    ASSERT_TRUE(area.has_value());
    const std::vector<ContextMenuEntry> entries = group_context_menu_lines(row_menu());
    const float width = context_menu_card_width(entries);
    const float height = context_menu_card_height(entries, width);
    const ContextMenuWindowRect floating = context_menu_window_rect(width, height, 400, 300, *area);
    const ContextMenuWindowRect card = context_menu_window_rect(width, height, 400, 300, *area, 0);
    const auto card_left = [&] {
        popup().draw(app_);
        const auto element = find_element(popup().inspect(), "context-menu-card");
        return element ? element->bounds.left() : -1.0f;
    };

    ASSERT_TRUE(open(row_menu(), 400, 300));
    wait_shown();
    EXPECT_EQ(geometry_of(popup_xid()).width, card.width);
    EXPECT_FLOAT_EQ(card_left(), 0);
    hide_context_menu_popup(slot_, app_);
    const std::uint64_t first = popup_xid();
    ASSERT_TRUE(wait_until([&] { return !viewable(first); }));

    auto compositor = std::make_unique<StandInCompositor>(x_);
    ASSERT_TRUE(wait_until([] { return uikit::compositing_manager_running(); }));
    ASSERT_TRUE(open(row_menu(), 400, 300));
    wait_shown();
    ASSERT_TRUE(wait_until([&] {
        const XGeometry g = geometry_of(popup_xid());
        return g.x == floating.left && g.y == floating.top && g.width == floating.width &&
               g.height == floating.height;
    })) << geometry_of(popup_xid()).width;
    EXPECT_FLOAT_EQ(card_left(), kContextMenuMargin);
    hide_context_menu_popup(slot_, app_);
    const std::uint64_t second = popup_xid();
    ASSERT_TRUE(wait_until([&] { return !viewable(second); }));

    compositor->release();
    ASSERT_TRUE(wait_until([] { return !uikit::compositing_manager_running(); }));
    ASSERT_TRUE(open(row_menu(), 400, 300));
    wait_shown();
    ASSERT_TRUE(wait_until([&] {
        const XGeometry g = geometry_of(popup_xid());
        return g.x == card.left && g.y == card.top && g.width == card.width &&
               g.height == card.height;
    })) << geometry_of(popup_xid()).width;
    EXPECT_FLOAT_EQ(card_left(), 0);
    Rgb corner;
    EXPECT_TRUE(wait_until([&] {
        corner = screen_pixel(*x_, card.left + 3, card.top + 3);
        return near_rgb(corner, surface());
    })) << corner;
}

}  // namespace
}  // namespace qm
