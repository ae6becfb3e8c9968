// The X11 backend against a real server (scripts/with-xvfb: Xvfb with openbox), with outside
// programs as witnesses: xterm windows, xdotool to activate them, xprop and xwininfo to read
// and set what the window manager and the desktop publish.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "platform/x11/x11_display.h"
#include "platform/x11/x11_platform.h"
#include "platform/x11/x11_window_system.h"

extern char** environ;

namespace qm::platform::x11 {
namespace {

// Runs a shell command and returns what it printed; the test fails when it exits non-zero.
std::string run(const std::string& command) {
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        ADD_FAILURE() << "cannot run " << command;
        return output;
    }
    char buffer[4096];
    std::size_t n = 0;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        output.append(buffer, n);
    }
    const int status = pclose(pipe);
    EXPECT_EQ(status, 0) << command << " printed " << output;
    return output;
}

// An xterm with its own class, killed at the end of the test.
class Xterm {
public:
    explicit Xterm(const std::string& klass) {
        std::vector<std::string> args = {"xterm", "-class", klass, "-title", klass + " title",
                                         "-geometry", "60x10"};
        std::vector<char*> argv;
        for (auto& arg : args) {
            argv.push_back(arg.data());
        }
        argv.push_back(nullptr);
        EXPECT_EQ(posix_spawnp(&pid_, "xterm", nullptr, nullptr, argv.data(), environ), 0);
        // xdotool waits until a window of the class is there and mapped.
        window_ = std::stoull(run("xdotool search --sync --onlyvisible --class " + klass +
                                  " | head -n 1"));
    }
    ~Xterm() {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
    Xterm(const Xterm&) = delete;
    Xterm& operator=(const Xterm&) = delete;

    pid_t pid() const { return pid_; }
    WindowId window() const { return window_; }

private:
    pid_t pid_ = 0;
    WindowId window_ = 0;
};

// Collects the foreground changes the backend reports, so a test can wait for one.
class ForegroundLog {
public:
    explicit ForegroundLog(X11WindowSystem& windows) {
        windows.on_foreground_changed([this](WindowId window) {
            {
                const std::scoped_lock lock(lock_);
                seen_.push_back(window);
            }
            changed_.notify_all();
        });
    }
    // Waits until the backend reports `window` as the foreground window; false when it never
    // does (the generous bound only ends a failing test).
    bool wait_for(WindowId window) {
        std::unique_lock lock(lock_);
        return changed_.wait_for(lock, std::chrono::seconds(20), [&] {
            return std::find(seen_.begin(), seen_.end(), window) != seen_.end();
        });
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<WindowId> seen_;
};

std::shared_ptr<X11Connection> connect() {
    auto connection = X11Connection::open();
    EXPECT_TRUE(connection.has_value()) << connection.error();
    return connection.value_or(nullptr);
}

TEST(X11Connection, NamesTheDisplayThatDoesNotAnswer) {
    auto connection = X11Connection::open(":4711");
    ASSERT_FALSE(connection.has_value());
    EXPECT_EQ(connection.error(), "Cannot open the X display \":4711\": no X server answers there.");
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
    const auto net = run("xprop -root _NET_WORKAREA");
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

TEST(X11WindowSystem, ForegroundFollowsActivationWithOwnerClassAndTitle) {
    auto connection = connect();
    ASSERT_TRUE(connection);
    X11WindowSystem windows(connection);
    ForegroundLog log(windows);
    Xterm first("QmWitnessFirst");
    Xterm second("QmWitnessSecond");

    for (const Xterm* term : {&first, &second}) {
        run("xdotool windowactivate --sync " + std::to_string(term->window()));
        ASSERT_TRUE(log.wait_for(term->window()));
        EXPECT_EQ(windows.foreground_window(), term->window());
        const auto owner = windows.window_owner(term->window());
        ASSERT_TRUE(owner.has_value());
        EXPECT_EQ(owner->process_id, static_cast<ProcessId>(term->pid()));
        EXPECT_EQ(process_executable_name(owner->process_id), "xterm");
        EXPECT_TRUE(windows.is_window_visible(term->window()));
    }
    EXPECT_EQ(windows.window_class(first.window()), "QmWitnessFirst");
    EXPECT_EQ(windows.window_title(second.window()), "QmWitnessSecond title");

    // Our own activation request, as a pager makes it.
    windows.activate(first.window());
    ASSERT_TRUE(log.wait_for(first.window()));
    EXPECT_EQ(std::stoull(run("xdotool getactivewindow")), first.window());
}

TEST(X11WindowSystem, PointRectangleAndTreeAgreeWithTheServer) {
    auto connection = connect();
    ASSERT_TRUE(connection);
    X11WindowSystem windows(connection);
    Xterm term("QmWitnessGeometry");
    const WindowId window = term.window();
    run("xdotool windowactivate --sync " + std::to_string(window));

    // xwininfo gives the client's place; the window manager's frame extents add the frame.
    std::istringstream info(run("xwininfo -id " + std::to_string(window)));
    int x = 0, y = 0, width = 0, height = 0;
    for (std::string line; std::getline(info, line);) {
        std::sscanf(line.c_str(), " Absolute upper-left X: %d", &x);
        std::sscanf(line.c_str(), " Absolute upper-left Y: %d", &y);
        std::sscanf(line.c_str(), " Width: %d", &width);
        std::sscanf(line.c_str(), " Height: %d", &height);
    }
    unsigned left = 0, right = 0, top = 0, bottom = 0;
    const auto extents = run("xprop -id " + std::to_string(window) + " _NET_FRAME_EXTENTS");
    ASSERT_EQ(std::sscanf(extents.c_str(), "_NET_FRAME_EXTENTS(CARDINAL) = %u, %u, %u, %u", &left,
                          &right, &top, &bottom),
              4)
        << extents;
    EXPECT_GT(top, 0u);
    const PixelRect expected{x - static_cast<int>(left), y - static_cast<int>(top),
                             x + width + static_cast<int>(right),
                             y + height + static_cast<int>(bottom)};
    EXPECT_EQ(windows.window_rect(window), expected);

    // Inside the client, on the title bar, and outside every window.
    const WindowId inside = windows.window_from_point(x + width / 2, y + height / 2);
    EXPECT_NE(inside, 0u);
    EXPECT_EQ(windows.root_ancestor(inside), window);
    EXPECT_EQ(windows.window_from_point(x + width / 2, y - static_cast<int>(top) / 2), window);
    EXPECT_EQ(windows.root_ancestor(window), window);
    EXPECT_EQ(windows.parent_window(window), 0u);
    if (inside != window) {
        EXPECT_EQ(windows.parent_window(inside), window);
    }
    EXPECT_TRUE(windows.is_window(window));
    EXPECT_FALSE(windows.is_window(0));

    // Minimizing unmaps the client; the test waits for the server's unmap event, then asks.
    std::mutex lock;
    std::condition_variable unmapped;
    bool seen = false;
    auto subscription = connection->subscribe([&](const xcb_generic_event_t& event) {
        const auto& unmap = reinterpret_cast<const xcb_unmap_notify_event_t&>(event);
        if ((event.response_type & 0x7f) == XCB_UNMAP_NOTIFY && unmap.window == window) {
            {
                const std::scoped_lock guard(lock);
                seen = true;
            }
            unmapped.notify_all();
        }
    });
    const std::uint32_t mask[] = {XCB_EVENT_MASK_STRUCTURE_NOTIFY};
    xcb_change_window_attributes(connection->raw(), static_cast<xcb_window_t>(window),
                                 XCB_CW_EVENT_MASK, mask);
    xcb_flush(connection->raw());
    run("xdotool windowminimize " + std::to_string(window));
    {
        std::unique_lock guard(lock);
        ASSERT_TRUE(unmapped.wait_for(guard, std::chrono::seconds(20), [&] { return seen; }));
    }
    EXPECT_FALSE(windows.is_window_visible(window));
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
    Platform base;
    base.system = std::shared_ptr<SystemInfo>();
    auto desktop = open_x11_desktop(base);
    ASSERT_TRUE(desktop.has_value()) << desktop.error();
    EXPECT_TRUE(desktop->platform->display);
    EXPECT_EQ(desktop->platform->windows, desktop->windows);
    EXPECT_EQ(desktop->platform->registry, base.registry);
}

}  // namespace
}  // namespace qm::platform::x11
