// The owner contract against a real server (scripts/with-xvfb: Xvfb with openbox). The program is
// a client of the test's own that opens a dialog the way toolkits do (WM_TRANSIENT_FOR names the
// main window); the user is xdotool, which waits until the window manager shows each window and
// until the pointer has moved.
#include <unistd.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "platform/x11/x11_window_system.h"
#include "tests/platform/contract/owner_contract.h"
#include "tests/support/x11_witness_checks.h"

namespace qm::platform::x11 {
namespace {

// The program: top-level windows on a connection of its own, shown through the window manager.
class DialogClient {
public:
    DialogClient() : c_(xcb_connect(nullptr, nullptr)) {
        EXPECT_EQ(xcb_connection_has_error(c_), 0);
    }
    ~DialogClient() { xcb_disconnect(c_); }
    DialogClient(const DialogClient&) = delete;
    DialogClient& operator=(const DialogClient&) = delete;

    // Shows a top-level window of the size, opened from `owner` when that is not 0, and returns
    // once the window manager shows it.
    xcb_window_t show(const std::string& title, std::uint16_t width, std::uint16_t height,
                      xcb_window_t owner = XCB_WINDOW_NONE) {
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
        const xcb_window_t window = xcb_generate_id(c_);
        xcb_create_window(c_, XCB_COPY_FROM_PARENT, window, root, 0, 0, width, height, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                            static_cast<std::uint32_t>(title.size()), title.data());
        if (owner != XCB_WINDOW_NONE) {
            xcb_change_property(c_, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_TRANSIENT_FOR,
                                XCB_ATOM_WINDOW, 32, 1, &owner);
        }
        xcb_map_window(c_, window);
        xcb_flush(c_);
        EXPECT_EQ(std::stoull(test::checked_output("xdotool search --sync --onlyvisible --name '^" +
                                                   title + "$' | head -n 1")),
                  window);
        return window;
    }
    // A mapped child window filling most of `parent`.
    xcb_window_t add_child(xcb_window_t parent, std::uint16_t width, std::uint16_t height) {
        const xcb_window_t child = xcb_generate_id(c_);
        xcb_create_window(c_, XCB_COPY_FROM_PARENT, child, parent, 4, 4, width, height, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
        xcb_map_window(c_, child);
        sync();
        return child;
    }
    void destroy(xcb_window_t window) {
        xcb_destroy_window(c_, window);
        sync();
    }

private:
    // A round trip: the server has carried out every request sent before it.
    void sync() { std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr)); }

    xcb_connection_t* c_;
};

// The user's pointer: a device (XTest's) on a connection of its own. A device's move brings the
// raw motion the window system follows, where a program's warp (xdotool mousemove) brings none.
class PointerDevice {
public:
    PointerDevice() : c_(xcb_connect(nullptr, nullptr)) {
        EXPECT_EQ(xcb_connection_has_error(c_), 0);
    }
    ~PointerDevice() { xcb_disconnect(c_); }
    PointerDevice(const PointerDevice&) = delete;
    PointerDevice& operator=(const PointerDevice&) = delete;

    // Returns once the server has moved the pointer and sent out what the move reports.
    void move(std::int32_t x, std::int32_t y) {
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
        xcb_test_fake_input(c_, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root,
                            static_cast<std::int16_t>(x), static_cast<std::int16_t>(y), 0);
        std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
        // The server may queue the device's move behind that round trip: ask until the pointer
        // is there (each question is a round trip of its own; bounded).
        for (int asked = 0; asked < 10000; ++asked) {
            xcb_query_pointer_reply_t* at =
                xcb_query_pointer_reply(c_, xcb_query_pointer(c_, root), nullptr);
            const bool there = at != nullptr && at->root_x == x && at->root_y == y;
            std::free(at);
            if (there)
                return;
        }
    }

private:
    xcb_connection_t* c_;
};

class X11OwnerHarness final : public contract::OwnerHarness {
public:
    X11OwnerHarness() {
        auto connection = X11Connection::open();
        EXPECT_TRUE(connection.has_value()) << connection.error();
        connection_ = connection.value_or(nullptr);
        windows_ = std::make_unique<X11WindowSystem>(connection_);
    }

    WindowSystem& windows() override { return *windows_; }

    contract::DialogProgram open_dialog_program() override {
        static int opened = 0;
        const std::string prefix =
            "QmOwner" + std::to_string(getpid()) + "n" + std::to_string(opened++);
        const xcb_window_t main = client_.show(prefix + "Main", 320, 240);
        const xcb_window_t child = client_.add_child(main, 300, 220);
        const xcb_window_t dialog = client_.show(prefix + "Dialog", 200, 100, main);
        const xcb_window_t standalone = client_.show(prefix + "Alone", 200, 150);
        // Raised above the others, so its centre is its own.
        test::checked_output("xdotool windowactivate --sync " + std::to_string(standalone));
        return {.main = main, .main_child = child, .dialog = dialog, .standalone = standalone};
    }
    // The window system hears of the destruction on a connection of its own: the program's
    // round trip does not order that connection's events, so the close is over once the window
    // system has taken it in (bounded).
    void program_closes(WindowId window) override {
        client_.destroy(static_cast<xcb_window_t>(window));
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (windows_->is_window(window) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        EXPECT_FALSE(windows_->is_window(window));
    }
    void user_moves_pointer(std::int32_t x, std::int32_t y) override { pointer_.move(x, y); }

private:
    std::shared_ptr<X11Connection> connection_;
    std::unique_ptr<X11WindowSystem> windows_;
    DialogClient client_;
    PointerDevice pointer_;
};

using contract::OwnerContract;
INSTANTIATE_TEST_SUITE_P(X11, OwnerContract, ::testing::Values(contract::OwnerHarnessFactory([] {
                             return std::make_unique<X11OwnerHarness>();
                         })),
                         [](const auto&) { return std::string("Xcb"); });

}  // namespace
}  // namespace qm::platform::x11
