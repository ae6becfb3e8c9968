// The X11 backend against a real server (scripts/with-xvfb: Xvfb with openbox), with outside
// programs as witnesses: xterm windows, xdotool to activate, minimize and hide them, xprop and
// xwininfo to read and set what the window manager and the desktop publish. The window contract
// runs here with those witnesses; the tests beside it cover what only X11 has.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <xcb/xtest.h>

#include "platform/x11/x11_display.h"
#include "platform/x11/x11_platform.h"
#include "platform/x11/x11_window_system.h"
#include "tests/platform/contract/window_contract.h"
#include "tests/platform/x11/x11_test_connection.h"
#include "tests/support/test_root.h"
#include "tests/support/x11_witness_checks.h"

namespace qm::platform::x11 {
namespace {

using test::checked_output;
using test::connect;
using test::run;

// An xterm with its own class, killed at the end of the test.
class Xterm : public test::CheckedXterm {
public:
    explicit Xterm(const std::string& klass)
        : CheckedXterm(
              {.klass = klass, .title = klass + " title", .geometry = "60x10", .activate = false}) {
    }
};

// Collects the foreground changes the backend reports, so a test can wait for one. The backend's
// event thread may still be in a call when the log ends, so what the call touches is shared with
// it.
class ForegroundLog {
public:
    explicit ForegroundLog(X11WindowSystem& windows) : windows_(windows) {
        windows.on_foreground_changed([seen = seen_](WindowId window) {
            {
                const std::scoped_lock lock(seen->lock);
                seen->windows.push_back(window);
            }
            seen->changed.notify_all();
        });
    }
    // Waits until the backend reports `window` as the foreground window; false when it never
    // does (the generous bound only ends a failing test).
    bool wait_for(WindowId window) {
        std::unique_lock lock(seen_->lock);
        return seen_->changed.wait_for(lock, std::chrono::seconds(20), [&] {
            return std::find(seen_->windows.begin(), seen_->windows.end(), window) !=
                   seen_->windows.end();
        });
    }

    ~ForegroundLog() { windows_.on_foreground_changed({}); }
    ForegroundLog(const ForegroundLog&) = delete;
    ForegroundLog& operator=(const ForegroundLog&) = delete;

private:
    struct Seen {
        std::mutex lock;
        std::condition_variable changed;
        std::vector<WindowId> windows;
    };
    X11WindowSystem& windows_;
    std::shared_ptr<Seen> seen_ = std::make_shared<Seen>();
};

TEST(X11Connection, NamesTheDisplayThatDoesNotAnswer) {
    auto connection = X11Connection::open(":4711");
    ASSERT_FALSE(connection.has_value());
    EXPECT_EQ(connection.error(),
              "Cannot open the X display \":4711\": no X server answers there.");
}

TEST(X11Connection, AtomsAreInternedOnceAndServerTimeAdvances) {
    auto connection = connect();
    ASSERT_TRUE(connection);
    EXPECT_EQ(connection->atom("_NET_ACTIVE_WINDOW"), connection->atom("_NET_ACTIVE_WINDOW"));
    EXPECT_NE(connection->atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_NONE);
    const xcb_timestamp_t first = connection->server_time();
    const xcb_timestamp_t second = connection->server_time();
    EXPECT_NE(first, XCB_CURRENT_TIME);
    EXPECT_GE(second, first);
}

TEST(X11Display, MonitorWorkAreaAndDpiFollowWhatTheDesktopPublishes) {
    auto connection = connect();
    ASSERT_TRUE(connection);
    X11Display display(connection);
    const auto monitors = display.monitors();
    ASSERT_EQ(monitors.size(), 1u);
    EXPECT_EQ(monitors[0].bounds, (PixelRect{0, 0, 1280, 800}));

    // Per-monitor work areas of the current desktop win over the desktop-wide one.
    run("xprop -root -f _GTK_WORKAREAS_D0 32c -set _GTK_WORKAREAS_D0 0,40,1280,700");
    auto info = display.monitor_nearest(5000, -20);
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->work_area, (PixelRect{0, 40, 1280, 740}));
    run("xprop -root -remove _GTK_WORKAREAS_D0");
    const auto net = checked_output("xprop -root _NET_WORKAREA");
    info = display.monitor_nearest(10, 10);
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->work_area, monitors[0].bounds) << net;

    struct Case {
        const char* resources;
        std::uint32_t dpi;
    };
    for (const Case c : {Case{"Xft.dpi: 144", 144}, Case{"Xft.hinting: 1", 96}}) {
        run(std::string("xprop -root -f RESOURCE_MANAGER 8s -set RESOURCE_MANAGER \"") +
            c.resources + "\"");
        info = display.monitor_nearest(10, 10);
        ASSERT_TRUE(info.has_value());
        EXPECT_EQ(info->effective_dpi, (MonitorDpi{c.dpi, c.dpi})) << c.resources;
    }
    run("xprop -root -remove RESOURCE_MANAGER");
    EXPECT_EQ(display.dpi(), 96u);
}

// Plays a desktop's settings manager on a connection of its own: owns _XSETTINGS_S0 and
// publishes one integer setting (XSETTINGS, least significant byte first).
class SettingsManager {
public:
    SettingsManager(std::string_view name, std::int32_t value)
        : connection_(xcb_connect(nullptr, nullptr)) {
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
        window_ = xcb_generate_id(connection_);
        xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window_, screen->root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        std::vector<std::uint8_t> bytes{0, 0, 0, 0};
        const auto u32 = [&](std::uint32_t v) {
            for (int i = 0; i < 4; ++i)
                bytes.push_back(std::uint8_t(v >> (8 * i)));
        };
        u32(1);  // serial
        u32(1);  // one setting
        bytes.insert(bytes.end(), {0, 0, std::uint8_t(name.size()), std::uint8_t(name.size() >> 8)});
        bytes.insert(bytes.end(), name.begin(), name.end());
        bytes.resize(bytes.size() + (4 - name.size() % 4) % 4, 0);
        u32(0);  // last change
        u32(std::uint32_t(value));
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window_,
                            intern("_XSETTINGS_SETTINGS"), intern("_XSETTINGS_SETTINGS"), 8,
                            std::uint32_t(bytes.size()), bytes.data());
        xcb_set_selection_owner(connection_, window_, intern("_XSETTINGS_S0"),
                                XCB_CURRENT_TIME);
        // A round trip: the server has done all of the above before the test asks.
        std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_),
                                            nullptr));
    }
    // Gone as a manager that exits is once the server has seen it go: its window (and with it
    // the selection) destroyed, and a round trip, before the test asks again. A disconnect alone
    // is taken in by the server some time after the next client's request.
    ~SettingsManager() {
        xcb_destroy_window(connection_, window_);
        std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_),
                                            nullptr));
        xcb_disconnect(connection_);
    }
    SettingsManager(const SettingsManager&) = delete;
    SettingsManager& operator=(const SettingsManager&) = delete;

private:
    xcb_atom_t intern(std::string_view name) {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            connection_, xcb_intern_atom(connection_, 0, std::uint16_t(name.size()), name.data()),
            nullptr);
        const xcb_atom_t atom = reply != nullptr ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
        std::free(reply);
        return atom;
    }

    xcb_connection_t* connection_;
    xcb_window_t window_ = 0;
};

// The desktop's scaling as a settings manager gives it (Xft/DPI, in 1024ths) is the DPI while it
// runs, over the resource; without one, or with its "unset" -1, the resource's is.
TEST(X11Display, TheSettingsManagersDpiComesBeforeTheResource) {
    auto connection = connect();
    ASSERT_TRUE(connection);
    X11Display display(connection);
    run("xprop -root -f RESOURCE_MANAGER 8s -set RESOURCE_MANAGER \"Xft.dpi: 120\"");
    EXPECT_EQ(display.dpi(), 120u);
    {
        const SettingsManager manager("Xft/DPI", 144 * 1024);
        EXPECT_EQ(display.dpi(), 144u);
        const auto info = display.monitor_nearest(10, 10);
        ASSERT_TRUE(info.has_value());
        EXPECT_EQ(info->effective_dpi, (MonitorDpi{144, 144}));
    }
    // The manager gone, the resource counts again.
    EXPECT_EQ(display.dpi(), 120u);
    {
        const SettingsManager manager("Xft/DPI", -1);
        EXPECT_EQ(display.dpi(), 120u);
    }
    {
        const SettingsManager manager("Gtk/EnableAnimations", 1);
        EXPECT_EQ(display.dpi(), 120u);
    }
    run("xprop -root -remove RESOURCE_MANAGER");
    EXPECT_EQ(display.dpi(), 96u);
}

TEST(X11WindowSystem, ForegroundChangesAreReportedWithExecutableClassAndTitle) {
    auto connection = connect();
    ASSERT_TRUE(connection);
    X11WindowSystem windows(connection);
    ForegroundLog log(windows);
    Xterm first("QmWitnessFirst");
    Xterm second("QmWitnessSecond");

    for (const Xterm* term : {&first, &second}) {
        run("xdotool windowactivate --sync " + std::to_string(term->window()));
        ASSERT_TRUE(log.wait_for(term->window()));
        const auto owner = windows.window_owner(term->window());
        ASSERT_TRUE(owner.has_value());
        EXPECT_EQ(process_executable_name(owner->process_id), "xterm");
    }
    EXPECT_EQ(windows.window_class(first.window()), "QmWitnessFirst");
    EXPECT_EQ(windows.window_title(second.window()), "QmWitnessSecond title");
}

// Counts the window changes the backend reports, so a test can wait for the next one.
class WindowChangeCount {
public:
    explicit WindowChangeCount(X11WindowSystem& windows) : windows_(windows) {
        id_ = windows.add_window_change_listener([seen = seen_] {
            {
                const std::scoped_lock lock(seen->lock);
                ++seen->count;
            }
            seen->changed.notify_all();
        });
    }
    ~WindowChangeCount() { windows_.remove_window_change_listener(id_); }
    WindowChangeCount(const WindowChangeCount&) = delete;
    WindowChangeCount& operator=(const WindowChangeCount&) = delete;

    std::uint64_t id() const { return id_; }
    std::uint64_t count() const {
        const std::scoped_lock lock(seen_->lock);
        return seen_->count;
    }
    // Waits until more than `count` changes were reported; false when none comes (the generous
    // bound only ends a failing test).
    bool wait_beyond(std::uint64_t count) {
        std::unique_lock lock(seen_->lock);
        return seen_->changed.wait_for(lock, std::chrono::seconds(20),
                                       [&] { return seen_->count > count; });
    }

private:
    struct Seen {
        std::mutex lock;
        std::condition_variable changed;
        std::uint64_t count = 0;
    };
    X11WindowSystem& windows_;
    std::shared_ptr<Seen> seen_ = std::make_shared<Seen>();
    std::uint64_t id_ = 0;
};

TEST(X11WindowSystem, WindowChangesAreReportedForANewWindowTheActiveOneAndItsTitle) {
    auto connection = connect();
    ASSERT_TRUE(connection);
    X11WindowSystem windows(connection);
    ForegroundLog log(windows);
    WindowChangeCount changes(windows);
    ASSERT_NE(changes.id(), 0U);

    // A new window enters the window manager's client list.
    std::uint64_t before = changes.count();
    Xterm term("QmWitnessChanges");
    ASSERT_TRUE(changes.wait_beyond(before));

    run("xdotool windowactivate --sync " + std::to_string(term.window()));
    ASSERT_TRUE(log.wait_for(term.window()));

    // The active window shows something else in its title, as a file manager shows its folder.
    before = changes.count();
    run("xdotool set_window --name 'QmWitnessChanges elsewhere' " + std::to_string(term.window()));
    EXPECT_TRUE(changes.wait_beyond(before));
}

TEST(X11WindowSystem, RectangleHoldsTheFrameAndTheTitleBarBelongsToTheClient) {
    auto connection = connect();
    ASSERT_TRUE(connection);
    X11WindowSystem windows(connection);
    Xterm term("QmWitnessGeometry");
    const WindowId window = term.window();
    run("xdotool windowactivate --sync " + std::to_string(window));

    // xwininfo gives the client's place; the window manager's frame extents add the frame.
    std::istringstream info(checked_output("xwininfo -id " + std::to_string(window)));
    int x = 0, y = 0, width = 0, height = 0;
    for (std::string line; std::getline(info, line);) {
        std::sscanf(line.c_str(), " Absolute upper-left X: %d", &x);
        std::sscanf(line.c_str(), " Absolute upper-left Y: %d", &y);
        std::sscanf(line.c_str(), " Width: %d", &width);
        std::sscanf(line.c_str(), " Height: %d", &height);
    }
    unsigned left = 0, right = 0, top = 0, bottom = 0;
    const auto extents =
        checked_output("xprop -id " + std::to_string(window) + " _NET_FRAME_EXTENTS");
    ASSERT_EQ(std::sscanf(extents.c_str(), "_NET_FRAME_EXTENTS(CARDINAL) = %u, %u, %u, %u", &left,
                          &right, &top, &bottom),
              4)
        << extents;
    EXPECT_GT(top, 0u);
    const PixelRect expected{x - static_cast<int>(left), y - static_cast<int>(top),
                             x + width + static_cast<int>(right),
                             y + height + static_cast<int>(bottom)};
    EXPECT_EQ(windows.window_rect(window), expected);
    EXPECT_EQ(windows.window_from_point(x + width / 2, y - static_cast<int>(top) / 2), window);
}

TEST(X11WindowSystem, OwnerOfAWindowWithoutPidPropertyComesFromTheServer) {
    auto connection = connect();
    ASSERT_TRUE(connection);
    X11WindowSystem windows(connection);
    // Our hidden window carries no _NET_WM_PID; the server still knows the local client's pid.
    EXPECT_FALSE(connection->cardinal(connection->own_window(), "_NET_WM_PID").has_value());
    const auto owner = windows.window_owner(connection->own_window());
    ASSERT_TRUE(owner.has_value());
    EXPECT_EQ(owner->process_id, static_cast<ProcessId>(getpid()));
    EXPECT_FALSE(windows.window_owner(0).has_value());
}

TEST(X11Desktop, ReplacesDisplayAndWindowsAndKeepsTheOtherServices) {
    const Platform base;
    auto desktop = open_x11_desktop(base);
    ASSERT_TRUE(desktop.has_value()) << desktop.error();
    EXPECT_NE(desktop->platform->display, base.display);
    EXPECT_EQ(desktop->platform->windows, desktop->windows);
    EXPECT_EQ(desktop->platform->registry, base.registry);
}

// A program of our own on a connection of its own, as a toolkit application would be: a managed
// top-level window with a child, and an override-redirect pop-up of a given window type opened
// from it (toolkits show their menus that way).
class PopupProgram {
public:
    explicit PopupProgram(const std::string& title) : c_(xcb_connect(nullptr, nullptr)) {
        EXPECT_EQ(xcb_connection_has_error(c_), 0);
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
        window_ = xcb_generate_id(c_);
        xcb_create_window(c_, XCB_COPY_FROM_PARENT, window_, root, 0, 0, 320, 240, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, window_, XCB_ATOM_WM_NAME, XCB_ATOM_STRING,
                            8, static_cast<std::uint32_t>(title.size()), title.data());
        const xcb_window_t child = xcb_generate_id(c_);
        xcb_create_window(c_, XCB_COPY_FROM_PARENT, child, window_, 10, 10, 300, 220, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
        xcb_map_window(c_, child);
        xcb_map_window(c_, window_);
        xcb_flush(c_);
        // The window manager maps it once it manages it; xdotool waits for that.
        EXPECT_EQ(std::stoull(checked_output("xdotool search --sync --onlyvisible --name '^" +
                                             title + "$' | head -n 1")),
                  window_);
    }
    ~PopupProgram() { xcb_disconnect(c_); }
    PopupProgram(const PopupProgram&) = delete;
    PopupProgram& operator=(const PopupProgram&) = delete;

    WindowId window() const { return window_; }

    // Shows (or only creates, when `mapped` is false) a pop-up of the window type.
    void open_popup(std::string_view type, bool mapped = true) {
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
        popup_ = xcb_generate_id(c_);
        const std::uint32_t override_redirect[] = {1};
        xcb_create_window(c_, XCB_COPY_FROM_PARENT, popup_, root, 20, 40, 120, 160, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT,
                          XCB_CW_OVERRIDE_REDIRECT, override_redirect);
        const xcb_atom_t type_atom = atom(type);
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, popup_, atom("_NET_WM_WINDOW_TYPE"),
                            XCB_ATOM_ATOM, 32, 1, &type_atom);
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, popup_, XCB_ATOM_WM_TRANSIENT_FOR,
                            XCB_ATOM_WINDOW, 32, 1, &window_);
        if (mapped) {
            xcb_map_window(c_, popup_);
        }
        sync();
    }
    void close_popup() {
        xcb_destroy_window(c_, popup_);
        sync();
    }

private:
    xcb_atom_t atom(std::string_view name) {
        std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
            xcb_intern_atom_reply(
                c_, xcb_intern_atom(c_, 0, static_cast<std::uint16_t>(name.size()), name.data()),
                nullptr),
            &std::free);
        return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    }
    // A round trip: the server has carried out every request sent before it. Override-redirect
    // windows map without the window manager, so that is when the pop-up shows.
    void sync() { std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr)); }

    xcb_connection_t* c_;
    xcb_window_t window_ = XCB_WINDOW_NONE;
    xcb_window_t popup_ = XCB_WINDOW_NONE;
};

// Another client holding the keyboard grabbed, as an open menu does, until it is dropped.
class KeyboardGrab {
public:
    KeyboardGrab() : c_(xcb_connect(nullptr, nullptr)) {}
    ~KeyboardGrab() { xcb_disconnect(c_); }
    KeyboardGrab(const KeyboardGrab&) = delete;
    KeyboardGrab& operator=(const KeyboardGrab&) = delete;

    // The server's answer to a grab of the whole keyboard.
    std::uint8_t grab() {
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
        std::unique_ptr<xcb_grab_keyboard_reply_t, decltype(&std::free)> reply(
            xcb_grab_keyboard_reply(c_,
                                    xcb_grab_keyboard(c_, 0, root, XCB_CURRENT_TIME,
                                                      XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
                                    nullptr),
            &std::free);
        return reply ? reply->status : std::uint8_t{0xFF};
    }
    void release() {
        xcb_ungrab_keyboard(c_, XCB_CURRENT_TIME);
        std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
    }

private:
    xcb_connection_t* c_;
};

// The other programs are xterms and, where a menu is needed, a pop-up program of our own; the
// user is xdotool. Waits re-test their condition after every event our connection hears of the
// root (active window) and of the programs' windows (state, unmapping, destruction).
class X11WindowHarness final : public contract::WindowHarness {
public:
    X11WindowHarness() : connection_(connect()), windows_(connection_) {
        subscription_ = connection_->subscribe([this](const xcb_generic_event_t&) {
            {
                const std::scoped_lock guard(lock_);
                ++events_;
            }
            changed_.notify_all();
        });
    }
    ~X11WindowHarness() override { subscription_.reset(); }

    WindowSystem& windows() override { return windows_; }

    contract::ProgramWindow open_program_window() override {
        terms_.push_back(std::make_unique<Xterm>("QmContract" + std::to_string(terms_.size())));
        watch(terms_.back()->window());
        return {terms_.back()->window(), static_cast<ProcessId>(terms_.back()->pid())};
    }
    contract::ProgramWindow open_program_window_with_menu() override {
        popups_.push_back(
            std::make_unique<PopupProgram>("QmContractMenu" + std::to_string(popups_.size())));
        popups_.back()->open_popup("_NET_WM_WINDOW_TYPE_POPUP_MENU");
        watch(popups_.back()->window());
        return {popups_.back()->window(), static_cast<ProcessId>(getpid())};
    }
    void close_menu(const contract::ProgramWindow& program) override {
        for (const auto& popup : popups_) {
            if (popup->window() == program.window) {
                popup->close_popup();
            }
        }
    }
    void user_activates(WindowId window) override {
        run("xdotool windowactivate --sync " + std::to_string(window));
    }
    void user_minimizes(WindowId window) override {
        run("xdotool windowminimize --sync " + std::to_string(window));
        EXPECT_TRUE(wait_until([&] { return windows_.is_window_minimized(window); }));
    }
    void program_hides(WindowId window) override {
        run("xdotool windowunmap --sync " + std::to_string(window));
    }
    void program_closes(WindowId window) override {
        for (const auto& term : terms_) {
            if (term->window() == window) {
                term->close();
            }
        }
        EXPECT_TRUE(wait_until([&] { return !windows_.is_window(window); }));
    }
    bool wait_until(const std::function<bool()>& condition) override {
        std::unique_lock guard(lock_);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (true) {
            const std::uint64_t seen = events_;
            guard.unlock();
            if (condition()) {
                return true;
            }
            guard.lock();
            const auto now = std::chrono::steady_clock::now();
            if (now >= deadline) {
                return false;
            }
            // An event wakes the check at once; what changes with no event of its own (a kept
            // pointer position that ages out after a move the server reported before the
            // answer) is seen at the next look.
            changed_.wait_until(guard, std::min(deadline, now + std::chrono::milliseconds(100)),
                                [&] { return events_ != seen; });
        }
    }

private:
    // The window system selects these same events on the windows it is asked about; a
    // selection is one mask per window and connection, so a narrower one here would take the
    // children's changes from its kept answers.
    void watch(WindowId window) {
        const std::uint32_t mask[] = {XCB_EVENT_MASK_STRUCTURE_NOTIFY |
                                      XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY |
                                      XCB_EVENT_MASK_PROPERTY_CHANGE};
        xcb_change_window_attributes(connection_->raw(), static_cast<xcb_window_t>(window),
                                     XCB_CW_EVENT_MASK, mask);
        xcb_flush(connection_->raw());
    }

    std::shared_ptr<X11Connection> connection_;
    X11WindowSystem windows_;
    std::vector<std::unique_ptr<Xterm>> terms_;
    std::vector<std::unique_ptr<PopupProgram>> popups_;
    std::mutex lock_;
    std::condition_variable changed_;
    std::uint64_t events_ = 0;
    std::shared_ptr<void> subscription_;
};

using contract::WindowContract;
INSTANTIATE_TEST_SUITE_P(X11, WindowContract, ::testing::Values(contract::WindowHarnessFactory([] {
                             return std::make_unique<X11WindowHarness>();
                         })),
                         [](const auto&) { return std::string("Xcb"); });

TEST(X11WindowSystem, OnlyAShownPopupOfAMenuTypeIsAnOpenMenu) {
    auto connection = connect();
    ASSERT_TRUE(connection);
    X11WindowSystem windows(connection);
    struct Case {
        const char* type;
        bool mapped;
        bool in_menu;
    };
    const Case cases[] = {
        {"_NET_WM_WINDOW_TYPE_DROPDOWN_MENU", true, true},
        {"_NET_WM_WINDOW_TYPE_POPUP_MENU", true, true},
        {"_NET_WM_WINDOW_TYPE_MENU", true, true},
        {"_NET_WM_WINDOW_TYPE_POPUP_MENU", false, false},
        {"_NET_WM_WINDOW_TYPE_TOOLTIP", true, false},
        {"_NET_WM_WINDOW_TYPE_COMBO", true, false},
    };
    PopupProgram program("QmPopupTypes");
    run("xdotool windowactivate --sync " + std::to_string(program.window()));
    for (const Case& c : cases) {
        program.open_popup(c.type, c.mapped);
        const auto state = windows.menu_state(program.window());
        ASSERT_TRUE(state.has_value()) << state.error();
        EXPECT_EQ(state->in_menu, c.in_menu) << c.type << " mapped " << c.mapped;
        if (c.in_menu) {
            // Nothing on X11 can make a client close its menu.
            EXPECT_EQ(windows.cancel_menu_mode(state->menu_owner, std::chrono::milliseconds(100)),
                      MenuCancel::Unsupported);
        }
        program.close_popup();
    }
}

// Everything the periodic passes ask about two windows and the points over them.
struct DesktopAnswers {
    WindowId foreground = 0;
    std::vector<WindowId> at_points;
    std::vector<std::optional<PixelRect>> rects;
    std::vector<bool> visible;
    std::vector<bool> minimized;
    std::vector<bool> exists;
    std::vector<WindowId> tops;
    std::vector<std::optional<WindowOwner>> owners;
    std::vector<std::string> titles;
    bool operator==(const DesktopAnswers&) const = default;
};

std::ostream& operator<<(std::ostream& out, const DesktopAnswers& answers) {
    out << "foreground " << answers.foreground << ", at points";
    for (const WindowId window : answers.at_points) {
        out << ' ' << window;
    }
    out << ", rects";
    for (const auto& rect : answers.rects) {
        if (rect) {
            out << " [" << rect->left << ',' << rect->top << ' ' << rect->right << ','
                << rect->bottom << ']';
        } else {
            out << " none";
        }
    }
    out << ", visible/minimized/exists";
    for (std::size_t i = 0; i < answers.visible.size(); ++i) {
        out << ' ' << answers.visible[i] << answers.minimized[i] << answers.exists[i];
    }
    out << ", titles";
    for (const auto& title : answers.titles) {
        out << " \"" << title << '"';
    }
    return out;
}

DesktopAnswers ask(const X11WindowSystem& windows, const std::vector<WindowId>& programs,
                   const std::vector<ScreenPoint>& points) {
    DesktopAnswers answers;
    answers.foreground = windows.foreground_window();
    for (const ScreenPoint& point : points) {
        answers.at_points.push_back(windows.window_from_point(point.x, point.y));
    }
    for (const WindowId window : programs) {
        answers.rects.push_back(windows.window_rect(window));
        answers.visible.push_back(windows.is_window_visible(window));
        answers.minimized.push_back(windows.is_window_minimized(window));
        answers.exists.push_back(windows.is_window(window));
        answers.tops.push_back(windows.root_ancestor(window));
        answers.owners.push_back(windows.window_owner(window));
        answers.titles.push_back(windows.window_title(window));
    }
    return answers;
}

// The window system keeps what the server told until the server reports a change: asked again
// on a desktop standing still it asks the server nothing, and after each change a user or a
// program makes its answers are those of a window system that never asked before.
TEST(X11WindowSystem, KeptAnswersCostNothingWhileStillAndFollowEveryChange) {
    X11WindowHarness harness;
    auto& windows = dynamic_cast<X11WindowSystem&>(harness.windows());
    auto reference = connect();
    ASSERT_TRUE(reference);
    // Not opened through the harness, which selects events on its programs' windows itself:
    // here only what the window system selects wakes the waits.
    Xterm first_term("QmKeptFirst");
    auto second_term = std::make_unique<Xterm>("QmKeptSecond");
    const struct { WindowId window; } first{first_term.window()}, second{second_term->window()};
    const std::vector<WindowId> programs{first.window, second.window};
    const auto id = [](WindowId window) { return std::to_string(window); };
    run("xdotool windowmove --sync " + id(first.window) + " 60 60");
    run("xdotool windowmove --sync " + id(second.window) + " 500 60");
    run("xdotool windowactivate --sync " + id(first.window));
    // Inside the first window where it starts, where it moves to, and inside the second.
    const std::vector<ScreenPoint> points{{120, 120}, {420, 420}, {560, 120}};
    const auto fresh = [&] { return ask(X11WindowSystem(reference), programs, points); };

    ASSERT_TRUE(harness.wait_until([&] {
        (void)ask(windows, programs, points);
        const std::uint64_t before = windows.cache().server_answers();
        const DesktopAnswers again = ask(windows, programs, points);
        return windows.cache().server_answers() == before && again == fresh();
    })) << "kept "
        << ask(windows, programs, points) << "\nfresh " << fresh();
    // A point inside a window finds its deepest child there.
    const std::vector<WindowId> at = ask(windows, programs, points).at_points;
    EXPECT_EQ(windows.root_ancestor(at[0]), first.window);
    EXPECT_EQ(at[1], 0u);
    EXPECT_EQ(windows.root_ancestor(at[2]), second.window);

    struct Change {
        const char* what;
        std::function<void()> make;
    };
    const Change changes[] = {
        {"moved", [&] { run("xdotool windowmove --sync " + id(first.window) + " 380 380"); }},
        {"activated", [&] { harness.user_activates(second.window); }},
        {"moved over another",
         [&] { run("xdotool windowmove --sync " + id(second.window) + " 360 360"); }},
        {"renamed", [&] { run("xdotool set_window --name renamed " + id(first.window)); }},
        {"minimized", [&] { run("xdotool windowminimize --sync " + id(second.window)); }},
        {"hidden", [&] { harness.program_hides(first.window); }},
        {"closed", [&] { second_term.reset(); }},
    };
    for (const Change& change : changes) {
        const DesktopAnswers before = ask(windows, programs, points);
        change.make();
        EXPECT_TRUE(harness.wait_until([&] {
            const DesktopAnswers now = fresh();
            return now != before && ask(windows, programs, points) == now;
        })) << change.what
            << "\nkept " << ask(windows, programs, points) << "\nfresh " << fresh();
    }
}

// A change another program made is in the next answer once the server has confirmed it to
// that program, also when a question of ours about another window has just read the change's
// event off the connection, before anything else had a chance to look at it.
TEST(X11WindowSystem, AChangeTheServerConfirmedIsInTheNextAnswer) {
    X11WindowHarness harness;
    auto& windows = dynamic_cast<X11WindowSystem&>(harness.windows());
    Xterm term("QmConfirmed");
    const WindowId window = term.window();
    const std::string id = std::to_string(window);
    run("xdotool windowactivate --sync " + id);
    const auto rect = windows.window_rect(window);
    ASSERT_TRUE(rect.has_value());
    const WindowId child = windows.window_from_point((rect->left + rect->right) / 2,
                                                     (rect->top + rect->bottom) / 2);
    ASSERT_NE(child, window);
    ASSERT_EQ(windows.root_ancestor(child), window);
    for (int round = 0; round < 20; ++round) {
        ASSERT_TRUE(harness.wait_until([&] { return windows.is_window_visible(child); }))
            << round;
        run("xdotool windowunmap --sync " + id);
        EXPECT_FALSE(windows.is_window_visible(window)) << round;
        EXPECT_FALSE(windows.is_window_visible(child)) << round;
        run("xdotool windowmap --sync " + id);
    }
}

// Moves the pointer to `point` through the XTest device of `device`.
void move_device(X11Connection& device, ScreenPoint point) {
    xcb_test_fake_input(device.raw(), XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, device.root(),
                        static_cast<std::int16_t>(point.x), static_cast<std::int16_t>(point.y), 0);
    xcb_flush(device.raw());
}

// The pointer's position is kept while the pointer rests: asking again costs no round trip.
// Each move of a device (here the XTest device) reaches what is kept by the raw motion that
// comes with it, a move of a single pixel too, and is reported to whoever follows the pointer.
// A warp by a program brings no raw motion: the kept position goes when it is old enough, and
// until then its sample tells it was asked before the warp (so it is not taken for a position
// newer than a press seen after the warp).
TEST(X11WindowSystem, ThePointerIsKeptWhileItRestsAndEveryMoveIsReported) {
    X11WindowHarness harness;
    auto& windows = dynamic_cast<X11WindowSystem&>(harness.windows());
    auto device = connect();
    ASSERT_TRUE(device);
    std::atomic<int> moves{0};
    ASSERT_TRUE(windows.on_pointer_moved([&] { ++moves; }));
    move_device(*device, {100, 100});
    ASSERT_TRUE(harness.wait_until([&] {
        const std::optional<ScreenPoint> first = windows.cursor_position();
        const std::uint64_t before = windows.cache().server_answers();
        return first == ScreenPoint{100, 100} && windows.cursor_position() == first &&
               windows.cache().server_answers() == before;
    }));

    for (const ScreenPoint point :
         {ScreenPoint{300, 200}, ScreenPoint{301, 200}, ScreenPoint{640, 400}}) {
        const int seen = moves.load();
        move_device(*device, point);
        EXPECT_TRUE(harness.wait_until([&] {
            return moves.load() > seen && windows.cursor_position() == point;
        })) << point.x
            << "," << point.y;
    }
    (void)windows.on_pointer_moved({});

    const auto warped_at = std::chrono::steady_clock::now();
    run("xdotool mousemove --sync 20 30");
    const std::optional<platform::CursorSample> after_warp = windows.cursor_sample();
    ASSERT_TRUE(after_warp);
    if (after_warp->position != ScreenPoint{20, 30}) {
        EXPECT_LT(after_warp->asked, warped_at) << "a kept position passed for a new one";
    }
    EXPECT_TRUE(test::poll_until([&] { return windows.cursor_position() == ScreenPoint{20, 30}; }));
    const std::optional<platform::CursorSample> settled = windows.cursor_sample();
    ASSERT_TRUE(settled);
    EXPECT_GE(settled->asked, warped_at);
}

TEST(X11WindowSystem, PointerMoveListenersAreCalledBesideTheCallbackUntilRemoved) {
    X11WindowHarness harness;
    auto& windows = dynamic_cast<X11WindowSystem&>(harness.windows());
    auto device = connect();
    ASSERT_TRUE(device);
    std::atomic<int> callback{0};
    std::atomic<int> removed{0};
    std::atomic<int> kept{0};
    ASSERT_TRUE(windows.on_pointer_moved([&] { ++callback; }));
    const std::uint64_t first = windows.add_pointer_move_listener([&] { ++removed; });
    const std::uint64_t second = windows.add_pointer_move_listener([&] { ++kept; });
    ASSERT_NE(first, 0u);
    ASSERT_NE(second, 0u);
    EXPECT_NE(first, second);

    // Each move is reported after the position was asked: to the callback and both listeners.
    ASSERT_TRUE(windows.cursor_position());
    move_device(*device, {200, 120});
    EXPECT_TRUE(harness.wait_until([&] {
        return callback.load() > 0 && removed.load() > 0 && kept.load() > 0 &&
               windows.cursor_position() == ScreenPoint{200, 120};
    }));

    // The listeners are called in the order they were added, so once the second has seen the
    // next move, a first one still registered would have seen it too.
    windows.remove_pointer_move_listener(first);
    const int removed_before = removed.load();
    const int kept_before = kept.load();
    ASSERT_TRUE(windows.cursor_position());
    move_device(*device, {420, 260});
    EXPECT_TRUE(harness.wait_until([&] {
        return kept.load() > kept_before && windows.cursor_position() == ScreenPoint{420, 260};
    }));
    EXPECT_EQ(removed.load(), removed_before);
    windows.remove_pointer_move_listener(second);
    (void)windows.on_pointer_moved({});
}

TEST(X11WindowSystem, AKeyboardGrabElsewhereIsTheMenuOfTheApplicationInFront) {
    auto connection = connect();
    ASSERT_TRUE(connection);
    X11WindowSystem windows(connection);
    Xterm front("QmGrabFront");
    Xterm behind("QmGrabBehind");
    run("xdotool windowactivate --sync " + std::to_string(front.window()));

    KeyboardGrab menu;
    ASSERT_EQ(menu.grab(), XCB_GRAB_STATUS_SUCCESS);
    EXPECT_EQ(windows.menu_state(front.window()), (MenuState{true, 0, front.window()}));
    EXPECT_EQ(windows.menu_state(behind.window()), MenuState{});
    menu.release();

    EXPECT_EQ(windows.menu_state(front.window()), (MenuState{false, 0, front.window()}));
    // Our probe gave the keyboard back: another client can take it at once.
    KeyboardGrab later;
    EXPECT_EQ(later.grab(), XCB_GRAB_STATUS_SUCCESS);
    later.release();
}

// Asking whether a menu holds the keyboard takes the keyboard for a moment: keys typed meanwhile
// wait for the probe to give it back and then reach the window in front, none lost to the probe.
TEST(X11WindowSystem, KeysTypedWhileTheMenuIsAskedAboutReachTheWindowInFront) {
    auto connection = connect();
    ASSERT_TRUE(connection);
    X11WindowSystem windows(connection);
    const std::filesystem::path file =
        std::filesystem::path(test::test_root()) / "x11-desktop-menu-probe.txt";
    std::filesystem::remove(file);
    test::CheckedXterm front({.klass = "QmProbeFront", .geometry = "60x10", .cat_into = file});
    const std::string typed = "the quick brown fox jumps over the lazy dog 0123456789";
    std::atomic<bool> typing = true;
    std::atomic<int> probes = 0;
    std::thread asking([&] {
        while (typing) {
            (void)windows.menu_state(front.window());
            ++probes;
        }
    });
    run("xdotool type --delay 2 '" + typed + "'");
    run("xdotool key Return");
    typing = false;
    asking.join();
    EXPECT_GT(probes.load(), 0);
    EXPECT_TRUE(test::poll_until([&] { return front.typed() == typed + "\n"; })) << front.typed();
}

}  // namespace
}  // namespace qm::platform::x11
