// The super menu's window list, commands and thumbnails on a real X server with real programs:
// an xterm, mousepad and xclock are listed with their titles, executables and pids; one is
// activated, minimized and restored through the commands; the thumbnail of a red terminal is
// red.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/menu/windows/window_commands.h"
#include "core/menu/windows/window_labels.h"
#include "core/menu/windows/window_list.h"
#include "core/menu/windows/window_thumbnails.h"
#include "core/util/image/thumbnail_jpeg.h"
#include "platform/api/system_info.h"
#include "platform/linux/proc_processes.h"
#include "platform/sim/sim_desktop.h"
#include "platform/x11/x11_desktop_windows.h"
#include "platform/x11/x11_platform.h"
#include "tests/support/x11_witness_checks.h"

namespace qm::platform::x11 {
namespace {

using namespace std::chrono_literals;

// The live desktop the way the program opens it, with the processes read from /proc.
struct LiveDesktop {
    // The simulated desktop supplies the base platform, and its system and process parts are then
    // replaced by the real ones before the X11 desktop is opened on top. If opening fails, the
    // failure is recorded but construction goes on and `desktop` stays default-constructed, which
    // is why each test asserts `live.desktop.platform` before it goes further.
    LiveDesktop() {
        const SimDesktop sim;
        Platform base = *sim.platform();
        base.system = process_system_info();
        // Built from `base.system`, so the line above has to run first; otherwise the process
        // reader would be handed the simulated system part.
        base.processes = std::make_shared<ProcProcesses>(base.system);
        auto opened = open_x11_desktop(base);
        EXPECT_TRUE(opened) << (opened ? "" : opened.error());
        if (opened) {
            desktop = std::move(*opened);
        }
    }
    // Dereferences `platform`, so it may be called only after the desktop is known to have opened.
    WindowDesktop parts() const { return WindowDesktop::of(*desktop.platform, false); }

    X11Desktop desktop;
};

// The listed entry of a window whose class is `klass`; none while it is not listed.
std::optional<WindowMenuEntry> listed_of_class(const WindowDesktop& parts, std::string_view klass) {
    // The foreground window is read anew on each call, so an entry's `is_foreground` reflects the
    // moment of the call. With several windows of one class, the first listed wins.
    for (const auto& entry : collect_listed_windows(parts, 0, parts.windows->foreground_window())) {
        if (entry.class_name == klass) {
            return entry;
        }
    }
    return std::nullopt;
}

TEST(X11WindowList, ThreeProgramsAreListedWithTitlesExecutablesAndPids) {
    LiveDesktop live;
    ASSERT_TRUE(live.desktop.platform);
    const WindowDesktop parts = live.parts();
    test::CheckedXterm term({.klass = "QmListTerm", .title = "list term", .activate = false});
    test::BackgroundProgram editor({"mousepad"});
    test::BackgroundProgram clock({"xclock", "-title", "list clock"});
    ASSERT_TRUE(editor.started() && clock.started());

    // Declared outside the lambda so that the entries of the last, successful poll are the ones
    // checked below.
    std::optional<WindowMenuEntry> xterm_entry;
    std::optional<WindowMenuEntry> editor_entry;
    std::optional<WindowMenuEntry> clock_entry;
    // The programs map their windows at their own pace, so the list is polled until one pass finds
    // all three. The editor's title is waited for as well, since a window can be listed before its
    // title is set.
    ASSERT_TRUE(test::poll_until([&] {
        xterm_entry = listed_of_class(parts, "QmListTerm");
        editor_entry = listed_of_class(parts, "Mousepad");
        clock_entry = listed_of_class(parts, "XClock");
        return xterm_entry && editor_entry && clock_entry && !editor_entry->title.empty();
    }));
    EXPECT_EQ(xterm_entry->title, "list term");
    EXPECT_EQ(xterm_entry->process_name, "xterm");
    // The pid comes from the window's owner and must match the process the test itself started, so
    // a window of the same class left by another process would not pass.
    EXPECT_EQ(live.desktop.windows->window_owner(xterm_entry->handle)->process_id,
              static_cast<ProcessId>(term.pid()));
    EXPECT_EQ(clock_entry->title, "list clock");
    EXPECT_EQ(clock_entry->process_name, "xclock");
    EXPECT_EQ(live.desktop.windows->window_owner(clock_entry->handle)->process_id,
              static_cast<ProcessId>(clock.pid()));
    EXPECT_EQ(editor_entry->process_name, "mousepad");
    for (const auto* entry : {&*xterm_entry, &*editor_entry, &*clock_entry}) {
        // The icon of a window row is its executable's.
        EXPECT_EQ(entry->process_path, "/usr/bin/" + entry->process_name);
        EXPECT_GT(entry->width, 0);
        EXPECT_GT(entry->height, 0);
        EXPECT_FALSE(entry->is_minimized);
    }

    // Grouped by process, each program is a row of its own.
    std::vector<std::string> rows;
    for (const auto& item : list_windows(parts, 0, true, 0)) {
        // A list item is a variant, and only those holding a window entry are counted as rows
        // here.
        if (const auto* entry = std::get_if<WindowMenuEntry>(&item)) {
            rows.push_back(entry->process_name);
        }
    }
    for (const char* name : {"xterm", "mousepad", "xclock"}) {
        EXPECT_NE(std::ranges::find(rows, name), rows.end()) << name;
    }
}

TEST(X11WindowList, ActivatedMinimizedAndRestoredThroughTheCommands) {
    LiveDesktop live;
    ASSERT_TRUE(live.desktop.platform);
    const WindowDesktop parts = live.parts();
    // Both terminals are activated as they open, the second one last, so making the first one
    // active below is a real change of foreground.
    test::CheckedXterm first({.klass = "QmCmdFirst", .title = "first", .activate = true});
    test::CheckedXterm second({.klass = "QmCmdSecond", .title = "second", .activate = true});
    const WindowId window = first.window();

    ASSERT_TRUE(activate_window(parts, window));
    // The window manager carries out such requests in its own time, so the effect of each command
    // is polled for before the next command is sent.
    ASSERT_TRUE(test::poll_until([&] { return parts.windows->foreground_window() == window; }));
    EXPECT_TRUE(listed_of_class(parts, "QmCmdFirst")->is_foreground);

    ASSERT_TRUE(set_window_minimized(parts, window, true));
    ASSERT_TRUE(test::poll_until([&] { return parts.windows->is_window_minimized(window); }));
    EXPECT_TRUE(build_window_entry(parts, window, 0)->is_minimized);

    // The same command also restores: the window is minimized at this point, and it must become
    // both visible again and the foreground window.
    ASSERT_TRUE(activate_window(parts, window));
    ASSERT_TRUE(test::poll_until([&] {
        return !parts.windows->is_window_minimized(window) &&
               parts.windows->foreground_window() == window;
    }));

    ASSERT_TRUE(set_window_topmost(parts, window, true));
    ASSERT_TRUE(test::poll_until([&] {
        // The entry is rebuilt on each poll, because an entry already built would keep its old
        // `is_topmost`; one that cannot be built counts as not yet.
        const auto entry = build_window_entry(parts, window, 0);
        return entry && entry->is_topmost;
    }));
}

TEST(X11WindowList, EndingAProcessIsRefusedForThisProgramAndEndsATerminal) {
    // The refusal has to come before any signal, or the test program would end itself here.
    const auto own = terminate_user_process(static_cast<ProcessId>(getpid()));
    ASSERT_FALSE(own);
    EXPECT_EQ(terminate_user_process(0).error(), "process not found");
    // pid 1 belongs to another user unless the tests run as root inside a container.
    if (getuid() != 0) {
        EXPECT_FALSE(terminate_user_process(1));
    }
    LiveDesktop live;
    ASSERT_TRUE(live.desktop.platform);
    test::CheckedXterm term({.klass = "QmKillTerm", .title = "kill me", .activate = false});
    ASSERT_TRUE(kill_window_process(live.parts(), term.window()));
    // The process ends some time after the call returns, so the test waits for its window to
    // disappear.
    ASSERT_TRUE(test::poll_until([&] { return !live.parts().windows->is_window(term.window()); }));
}

TEST(X11WindowList, TheThumbnailOfARedTerminalIsRed) {
    LiveDesktop live;
    ASSERT_TRUE(live.desktop.platform);
    // Background and cursor are both red and `sleep` prints nothing, so no text or cursor can put
    // another colour at the centre.
    test::CheckedXterm term({.klass = "QmThumbTerm",
                             .title = "red",
                             .geometry = "80x24",
                             .resources = {"*background: red", "*cursorColor: red"},
                             .command = "sleep 600",
                             .activate = true});
    WindowThumbnails thumbnails(live.parts());
    // True when the JPEG decodes, is between 1 and `kThumbnailJpegMaxWidth` pixels wide and is red
    // at its centre. JPEG is lossy, so the channels are compared with limits rather than with
    // exactly 255, 0, 0.
    const auto red_centre = [&](const std::optional<std::string>& jpeg) {
        if (!jpeg) {
            return false;
        }
        const auto image = decode_thumbnail_jpeg(*jpeg);
        if (!image || image->width == 0 || image->width > kThumbnailJpegMaxWidth) {
            return false;
        }
        // Byte offset of the centre pixel at four bytes each, rows following one another without
        // padding: in a 400 by 260 image, (130 * 400 + 200) * 4 = 208800.
        const auto* pixel = reinterpret_cast<const std::uint8_t*>(image->pixels.data()) +
                            (std::size_t{image->height / 2} * image->width + image->width / 2) * 4;
        return pixel[0] > 200 && pixel[1] < 50 && pixel[2] < 50;
    };
    // The terminal draws once it is mapped; the first captures may come before.
    ASSERT_TRUE(test::poll_until(
        [&] { return red_centre(thumbnails.capture_window_thumbnail(term.window())); }));
    EXPECT_TRUE(red_centre(thumbnails.window_thumbnail_jpeg(term.window(), 420)));
    // The captures above must have left an entry for this window in the cache.
    EXPECT_TRUE(thumbnails.cached_entry(term.window()));
}

}  // namespace
}  // namespace qm::platform::x11
