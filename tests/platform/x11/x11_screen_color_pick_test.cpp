// The screen colour picker on a real server (scripts/with-xvfb: Xvfb with openbox, no
// compositing manager, so the root window's picture holds what is mapped). The test paints the
// root with xsetroot and puts a window of its own with a red patch over it; xdotool moves, clicks
// and presses keys as the user would once the picker holds the keyboard and the pointer, and an
// xterm running cat tells where the keys went.
#include "platform/x11/x11_screen_color_pick.h"

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <future>
#include <mutex>
#include <optional>
#include <string>

#include "platform/x11/x11_color_picker_state.h"
#include "platform/x11/xcb_reply.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_root.h"
#include "tests/support/x11_witness_checks.h"

namespace qm::platform::x11 {
namespace {

using test::run;

// A picker whose readiness the test can wait for.
class ReadyPicker {
public:
    explicit ReadyPicker(ScreenPickLimits limits = {}) : picker_("", limits) {
        picker_.set_on_ready([this] {
            std::lock_guard lock(mutex_);
            ready_ = true;
            changed_.notify_all();
        });
    }
    std::future<ScreenColorPickResult> start(PickStillCurrent still_current = {},
                                             WindowId owner = 0) {
        return std::async(std::launch::async,
                          [this, owner, still_current = std::move(still_current)] {
                              return picker_.pick(owner, still_current);
                          });
    }
    bool wait_ready() {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, test::kWitnessPatience, [this] { return ready_; });
    }

private:
    X11ScreenColorPicker picker_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool ready_ = false;
};

// The test's own client: a mapped override-redirect window filled with one colour.
class Patch {
public:
    Patch(int x, int y, int width, int height, std::uint32_t rgb)
        : c_(xcb_connect(nullptr, nullptr)) {
        EXPECT_EQ(xcb_connection_has_error(c_), 0);
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
        window_ = xcb_generate_id(c_);
        // The default visual of Xvfb at depth 24 is 0xRRGGBB.
        const std::uint32_t values[] = {rgb, 1, XCB_EVENT_MASK_EXPOSURE};
        xcb_create_window(c_, XCB_COPY_FROM_PARENT, window_, screen->root,
                          static_cast<std::int16_t>(x), static_cast<std::int16_t>(y),
                          static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height), 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                          XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
        xcb_map_window(c_, window_);
        xcb_flush(c_);
        // Mapped and painted once the first exposure arrives.
        while (xcb_generic_event_t* event = xcb_wait_for_event(c_)) {
            const bool exposed = (event->response_type & 0x7f) == XCB_EXPOSE;
            std::free(event);
            if (exposed) {
                break;
            }
        }
    }
    ~Patch() { xcb_disconnect(c_); }
    Patch(const Patch&) = delete;
    Patch& operator=(const Patch&) = delete;

    xcb_connection_t* raw() const { return c_; }
    xcb_window_t window() const { return window_; }

    // Whether this client could take the keyboard (nobody else holds it).
    bool grab_keyboard() const {
        ReplyPtr<xcb_grab_keyboard_reply_t> grab(
            xcb_grab_keyboard_reply(c_,
                                    xcb_grab_keyboard(c_, 1, window_, XCB_CURRENT_TIME,
                                                      XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
                                    nullptr),
            &std::free);
        return grab && grab->status == XCB_GRAB_STATUS_SUCCESS;
    }

private:
    xcb_connection_t* c_;
    xcb_window_t window_ = 0;
};

// The colour the screen shows at (x, y) now, the picker's window included (depth 24, 0xRRGGBB).
Rgb8 shown_pixel(xcb_connection_t* c, int x, int y) {
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    ReplyPtr<xcb_get_image_reply_t> reply(
        xcb_get_image_reply(
            c,
            xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root, static_cast<std::int16_t>(x),
                          static_cast<std::int16_t>(y), 1, 1, ~0u),
            nullptr),
        &std::free);
    if (!reply || xcb_get_image_data_length(reply.get()) < 4) {
        ADD_FAILURE() << "no pixel at " << x << "," << y;
        return {};
    }
    const std::uint8_t* p = xcb_get_image_data(reply.get());
    return Rgb8{p[2], p[1], p[0]};
}

// The line of the xterm's window id as xdotool prints it.
std::string active_window() {
    return test::output_of("xdotool getactivewindow");
}

class X11ScreenColorPickTest : public ::testing::Test {
protected:
    void SetUp() override { run("xsetroot -solid '#3366cc'"); }
};

TEST_F(X11ScreenColorPickTest, ClickPicksThePixelUnderThePointer) {
    const Patch red(200, 150, 60, 40, 0xd83b01);
    struct Case {
        int x;
        int y;
        Rgb8 expected;
    };
    for (const Case& c : {Case{20, 700, {0x33, 0x66, 0xcc}}, Case{230, 170, {0xd8, 0x3b, 0x01}}}) {
        ReadyPicker picker;
        auto answer = picker.start([] { return true; });
        ASSERT_TRUE(picker.wait_ready());
        run("xdotool mousemove " + std::to_string(c.x) + " " + std::to_string(c.y) + " click 1");
        const ScreenColorPickResult picked = answer.get();
        ASSERT_TRUE(picked) << picked.error();
        ASSERT_TRUE(picked->has_value()) << c.x << "," << c.y;
        EXPECT_EQ(**picked, c.expected) << c.x << "," << c.y;
    }
}

TEST_F(X11ScreenColorPickTest, EscapeARightClickALostWindowAndAnAbandonedPickAnswerNothing) {
    // Escape, a right click, and another client taking the picker's window away.
    const std::string unmap =
        std::string("search --class ") + kScreenPickerWindowClass + " windowunmap %@";
    for (const std::string& gesture : {std::string("key Escape"), std::string("click 3"), unmap}) {
        // Only the gesture ends the pick: the time limit is far away.
        ReadyPicker picker(ScreenPickLimits{.time_limit = std::chrono::minutes(10)});
        auto answer = picker.start();
        ASSERT_TRUE(picker.wait_ready());
        run("xdotool mousemove 40 40 " + gesture);
        const ScreenColorPickResult picked = answer.get();
        ASSERT_TRUE(picked) << picked.error();
        EXPECT_EQ(*picked, std::nullopt) << gesture;
    }
    {
        std::atomic<bool> wanted = true;
        ReadyPicker picker;
        auto answer = picker.start([&wanted] { return wanted.load(); });
        ASSERT_TRUE(picker.wait_ready());
        wanted = false;
        const ScreenColorPickResult picked = answer.get();
        ASSERT_TRUE(picked) << picked.error();
        EXPECT_EQ(*picked, std::nullopt);
    }
    // Not wanted from the start: nothing shows at all.
    X11ScreenColorPicker picker;
    bool shown = false;
    picker.set_on_ready([&shown] { shown = true; });
    const ScreenColorPickResult picked = picker.pick(0, [] { return false; });
    ASSERT_TRUE(picked);
    EXPECT_EQ(*picked, std::nullopt);
    EXPECT_FALSE(shown);
}

TEST_F(X11ScreenColorPickTest, KeyboardHeldByAnotherClientIsAnError) {
    const Patch holder(0, 0, 10, 10, 0x000000);
    ASSERT_TRUE(holder.grab_keyboard());
    X11ScreenColorPicker picker;
    const ScreenColorPickResult picked = picker.pick(0, [] { return true; });
    ASSERT_FALSE(picked);
    EXPECT_EQ(picked.error(), kScreenPickNoFocus);
    // The picker let the pointer go again: the test can take it.
    ReplyPtr<xcb_grab_pointer_reply_t> pointer(
        xcb_grab_pointer_reply(
            holder.raw(),
            xcb_grab_pointer(holder.raw(), 0, holder.window(), 0, XCB_GRAB_MODE_ASYNC,
                             XCB_GRAB_MODE_ASYNC, XCB_NONE, XCB_NONE, XCB_CURRENT_TIME),
            nullptr),
        &std::free);
    ASSERT_TRUE(pointer);
    EXPECT_EQ(pointer->status, XCB_GRAB_STATUS_SUCCESS);
}

TEST_F(X11ScreenColorPickTest, KeysReachThePickerAloneAndTheOwnerIsActivatedAgain) {
    const test::TempFolder folder;
    test::CheckedXterm cat(
        {.klass = "QmPickCat", .geometry = "60x10", .cat_into = folder.path() / "typed"});
    test::CheckedXterm plain({.klass = "QmPickPlain", .geometry = "60x10", .activate = false});
    run("xdotool windowactivate --sync " + cat.window_text());

    // A key while the picker is up goes to the picker, not to the terminal that has the focus.
    {
        ReadyPicker picker;
        auto answer = picker.start();
        ASSERT_TRUE(picker.wait_ready());
        run("xdotool key x Escape");
        const ScreenColorPickResult picked = answer.get();
        ASSERT_TRUE(picked) << picked.error();
        EXPECT_EQ(*picked, std::nullopt);
    }
    // Asked for by the terminal while another window is active: Escape gives the terminal the
    // focus back.
    run("xdotool windowactivate --sync " + plain.window_text());
    {
        ReadyPicker picker;
        auto answer = picker.start({}, cat.window());
        ASSERT_TRUE(picker.wait_ready());
        run("xdotool key y Escape");
        const ScreenColorPickResult picked = answer.get();
        ASSERT_TRUE(picked) << picked.error();
        EXPECT_EQ(*picked, std::nullopt);
    }
    EXPECT_TRUE(test::poll_until([&] { return active_window() == cat.window_text() + "\n"; }))
        << active_window();
    // The next keys reach the terminal, and none from before.
    run("xdotool type ab");
    run("xdotool key Return ctrl+d");
    EXPECT_EQ(cat.typed_after_end(), "ab\n");
}

TEST_F(X11ScreenColorPickTest, TheWindowCoversEveryMonitorAndPicksOnEach) {
    run("xrandr --setmonitor qm-left 640/169x800/211+0+0 none");
    run("xrandr --setmonitor qm-right 640/169x800/211+640+0 none");
    const Patch green(1000, 500, 40, 40, 0x107c10);
    ReadyPicker picker;
    auto answer = picker.start([] { return true; });
    ASSERT_TRUE(picker.wait_ready());
    std::string window =
        test::checked_output(std::string("xdotool search --class ") + kScreenPickerWindowClass);
    while (!window.empty() && window.back() == '\n') {
        window.pop_back();
    }
    EXPECT_EQ(test::checked_output("xdotool getwindowgeometry --shell " + window +
                                   " | grep -E '^(X|Y|WIDTH|HEIGHT)='"),
              "X=0\nY=0\nWIDTH=1280\nHEIGHT=800\n");
    EXPECT_NE(test::checked_output("xprop -id " + window + " WM_CLASS")
                  .find("\"StowLarkScreenColorPicker\", \"StowLarkScreenColorPicker\""),
              std::string::npos);
    run("xdotool mousemove 1010 510 click 1");
    const ScreenColorPickResult picked = answer.get();
    run("xrandr --delmonitor qm-left");
    run("xrandr --delmonitor qm-right");
    ASSERT_TRUE(picked) << picked.error();
    EXPECT_EQ(*picked, (Rgb8{0x10, 0x7c, 0x10}));
}

TEST_F(X11ScreenColorPickTest, TheMagnifierSitsBesideThePointerAtTheDesktopsScale) {
    const Patch red(300, 300, 3, 3, 0xd83b01);
    for (const int dpi : {96, 144}) {
        run("echo 'Xft.dpi: " + std::to_string(dpi) + "' | xrdb -merge");
        run("xdotool mousemove 301 301");
        ReadyPicker picker;
        auto answer = picker.start([] { return true; });
        ASSERT_TRUE(picker.wait_ready());
        const MagnifierGeometry g = magnifier_geometry(dpi / 96.0f);
        const int left = 301 + g.label;
        const int top = 301 + g.label;
        xcb_connection_t* c = red.raw();
        EXPECT_EQ(shown_pixel(c, left, top), (Rgb8{0, 0, 0})) << dpi;
        EXPECT_EQ(shown_pixel(c, left + g.width - 1, top + g.height - 1), (Rgb8{0, 0, 0}));
        EXPECT_EQ(shown_pixel(c, left + 1, top + 1), (Rgb8{255, 255, 255}));
        EXPECT_EQ(shown_pixel(c, left + g.width, top + g.height), (Rgb8{0x33, 0x66, 0xcc}));
        // The centre cell shows the red patch inside its frame (a dark colour: a white frame), the
        // corner cell the root's blue five pixels away.
        const int centre = g.pad + kMagnifierCentre * g.cell;
        EXPECT_EQ(shown_pixel(c, left + centre, top + centre), (Rgb8{255, 255, 255}));
        EXPECT_EQ(shown_pixel(c, left + centre + g.cell / 2, top + centre + g.cell / 2),
                  (Rgb8{0xd8, 0x3b, 0x01}));
        EXPECT_EQ(shown_pixel(c, left + g.pad + 1, top + g.pad + 1), (Rgb8{0x33, 0x66, 0xcc}));
        // The label's text is white on the dark row.
        const PickRect text = magnifier_label_text_box(g);
        int white = 0;
        for (int x = text.x; x < text.x + text.width; ++x) {
            white +=
                shown_pixel(c, left + x, top + text.y + text.height / 2) == Rgb8{255, 255, 255};
        }
        EXPECT_GT(white, 0) << dpi;
        run("import -window root '" + std::string(test::test_root()) + "/color-picker-" +
            std::to_string(dpi) + "dpi.png'");
        run("xdotool key Escape");
        const ScreenColorPickResult picked = answer.get();
        ASSERT_TRUE(picked) << picked.error();
        EXPECT_EQ(*picked, std::nullopt);
    }
    run("echo 'Xft.dpi: 96' | xrdb -merge");
}

TEST_F(X11ScreenColorPickTest, AnUnattendedPickEndsWithNothingAtItsTimeLimit) {
    ReadyPicker picker(ScreenPickLimits{.time_limit = std::chrono::milliseconds(1500)});
    auto answer = picker.start([] { return true; });
    const ScreenColorPickResult picked = answer.get();
    ASSERT_TRUE(picked) << picked.error();
    EXPECT_EQ(*picked, std::nullopt);
    // The keyboard is free again.
    const Patch holder(0, 0, 10, 10, 0x000000);
    EXPECT_TRUE(holder.grab_keyboard());
}

TEST(X11ScreenColorPickErrors, NoServerIsAnError) {
    X11ScreenColorPicker picker(":987");
    const ScreenColorPickResult picked = picker.pick(0, {});
    ASSERT_FALSE(picked);
    EXPECT_EQ(picked.error(), kScreenPickNoScreen);
}

}  // namespace
}  // namespace qm::platform::x11
