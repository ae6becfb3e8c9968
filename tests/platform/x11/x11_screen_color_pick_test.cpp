// The screen colour picker on a real server (scripts/with-xvfb: Xvfb with openbox, no
// compositing manager, so the root window's picture holds what is mapped). The test paints the
// root with xsetroot and puts a window of its own with a red patch over it; xdotool moves, clicks
// and presses Escape as the user would once the picker holds the keyboard and the pointer.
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

#include "platform/x11/xcb_reply.h"
#include "tests/support/x11_witness_checks.h"

namespace qm::platform::x11 {
namespace {

using test::run;

// A picker whose readiness the test can wait for.
class ReadyPicker {
public:
    ReadyPicker() {
        picker_.set_on_ready([this] {
            std::lock_guard lock(mutex_);
            ready_ = true;
            changed_.notify_all();
        });
    }
    std::future<ScreenColorPickResult> start(PickStillCurrent still_current = {}) {
        return std::async(std::launch::async, [this, still_current = std::move(still_current)] {
            return picker_.pick(0, still_current);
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

private:
    xcb_connection_t* c_;
    xcb_window_t window_ = 0;
};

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

TEST_F(X11ScreenColorPickTest, EscapeAndAnAbandonedPickAnswerNothing) {
    {
        ReadyPicker picker;
        auto answer = picker.start();
        ASSERT_TRUE(picker.wait_ready());
        run("xdotool mousemove 40 40 key Escape");
        const ScreenColorPickResult picked = answer.get();
        ASSERT_TRUE(picked) << picked.error();
        EXPECT_EQ(*picked, std::nullopt);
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
    ReplyPtr<xcb_grab_keyboard_reply_t> grab(
        xcb_grab_keyboard_reply(
            holder.raw(),
            xcb_grab_keyboard(holder.raw(), 1, holder.window(), XCB_CURRENT_TIME,
                              XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
            nullptr),
        &std::free);
    ASSERT_TRUE(grab);
    ASSERT_EQ(grab->status, XCB_GRAB_STATUS_SUCCESS);
    X11ScreenColorPicker picker;
    const ScreenColorPickResult picked = picker.pick(0, [] { return true; });
    ASSERT_FALSE(picked);
    EXPECT_EQ(picked.error(), kScreenPickGrabRefused);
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

TEST(X11ScreenColorPickErrors, NoServerIsAnError) {
    X11ScreenColorPicker picker(":987");
    const ScreenColorPickResult picked = picker.pick(0, {});
    ASSERT_FALSE(picked);
    EXPECT_EQ(picked.error(), kScreenPickNoDisplay);
}

}  // namespace
}  // namespace qm::platform::x11
