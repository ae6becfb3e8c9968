// The folders open in the file manager on the live X11 desktop: file-manager windows told by
// their class, their folder read from a title that is an absolute path, front-most first
// (xterms stand in for them, with the class and title a file manager sets; non-ASCII paths are
// the bus tests' part); the window ids a file manager publishes on a private session bus
// matched to its windows; and Thunar itself, set to show the full path in its title through its
// settings daemon on the private bus.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/shell/explorer/file_manager_windows.h"
#include "core/shell/explorer/tracked_explorer_windows.h"
#include "platform/linux/desktop_file_manager.h"
#include "platform/linux/file_manager_bus_locations.h"
#include "platform/sim/sim_desktop.h"
#include "platform/x11/x11_platform.h"
#include "tests/platform/linux/private_bus.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_root.h"
#include "tests/support/x11_witness_checks.h"

namespace qm {
namespace {

using Entries = std::vector<ExplorerWindowEntry>;

}  // namespace

void PrintTo(const ExplorerWindowEntry& entry, std::ostream* out) {
    *out << "{\"" << entry.path << "\", \"" << entry.title << "\", " << entry.handle << "}";
}

namespace {

// The entries on the windows of `ids` only (the server may show others).
Entries on_windows(const Entries& entries, const std::set<std::uint64_t>& ids) {
    Entries mine;
    std::ranges::copy_if(entries, std::back_inserter(mine), [&](const ExplorerWindowEntry& entry) {
        return ids.contains(entry.handle);
    });
    return mine;
}

class X11FileManagerWindows : public ::testing::Test {
protected:
    void SetUp() override {
        auto opened = platform::x11::open_x11_desktop(platform::Platform{});
        ASSERT_TRUE(opened) << opened.error();
        x11_ = std::move(*opened);
        std::filesystem::create_directories(back_);
        std::filesystem::create_directories(front_);
    }

    // An xterm standing in for a file-manager window.
    std::unique_ptr<test::CheckedXterm> window(const std::string& klass, const std::string& title) {
        return std::make_unique<test::CheckedXterm>(
            test::XtermOptions{.klass = klass, .title = title, .command = "sleep 600"});
    }

    // The look a live process takes, with the session bus of `desktop_` (none unless set).
    Expected<Entries, std::string> look() {
        const platform::BusFileManagerLocations locations(desktop_.platform()->system);
        return query_file_manager_windows(locations, *x11_.platform->desktop_windows);
    }

    platform::x11::X11Desktop x11_;
    platform::SimDesktop desktop_;
    test::TempFolder folder_;
    const std::filesystem::path root_ = std::filesystem::canonical(folder_.path());
    const std::filesystem::path back_ = root_ / "back folder";
    const std::filesystem::path front_ = root_ / "-front folder";
};

TEST_F(X11FileManagerWindows, TitlesThatArePathsGiveTheFoldersFrontMostFirst) {
    // Each stand-in has a class of its own: the witness finds its window by the class.
    const auto back = window("Thunar", back_.string() + " - Thunar");
    const auto bare = window("Caja", "Downloads - Caja");
    const auto editor = window("QmEditor", root_.string());
    const auto front = window("Pcmanfm", front_.string());
    auto entries = look();
    ASSERT_TRUE(entries.has_value()) << entries.error();
    const std::set<std::uint64_t> ids = {back->window(), bare->window(), editor->window(),
                                         front->window()};
    EXPECT_EQ(on_windows(*entries, ids),
              (Entries{{front_.string(), "-front folder", front->window()},
                       {"", "Downloads", bare->window()},
                       {back_.string(), "back folder", back->window()}}));
}

TEST_F(X11FileManagerWindows, PublishedWindowIdsAreMatchedToTheirWindows) {
    test::PrivateBus bus(folder_.path() / "bus");
    const std::filesystem::path published = folder_.path() / "published.json";
    const auto back = window("Nemo", "back folder");
    const auto front = window("Caja", "-front folder");
    test::write_test_file(
        published,
        nlohmann::json{{"OpenWindowsWithLocations",
                        {{back->window_text(), {platform::file_uri_for_path(back_.string())}},
                         {front->window_text(),
                          {platform::file_uri_for_path(front_.string()),
                           platform::file_uri_for_path((root_ / "gone").string())}}}}}
            .dump());
    test::ChildProcess file_manager(
        {test::built_file(QM_FAKE_FILE_MANAGER), "--locations", published.string()},
        {"DBUS_SESSION_BUS_ADDRESS=" + bus.address()});
    ASSERT_EQ(file_manager.read_line(), "ready");
    desktop_.set_environment_variable("DBUS_SESSION_BUS_ADDRESS", bus.address());

    // The listing a live process makes: the folder that is gone is left out.
    auto locations =
        std::make_shared<const platform::BusFileManagerLocations>(desktop_.platform()->system);
    std::shared_ptr<const platform::DesktopWindows> windows = x11_.platform->desktop_windows;
    ExplorerRefresh refresh = [locations, windows] {
        return query_file_manager_windows(*locations, *windows);
    };
    const TrackedExplorerWindows tracked(
        std::make_shared<ExplorerSnapshot>(
            std::move(refresh), nullptr,
            ExplorerSnapshotTiming{.caller_wait = std::chrono::seconds(60)}),
        [] { return false; });
    auto listed = tracked.list_explorer_windows();
    ASSERT_TRUE(listed.has_value());
    EXPECT_EQ(*listed, (Entries{{front_.string(), "-front folder", front->window()},
                                {back_.string(), "back folder", back->window()}}));
}

TEST_F(X11FileManagerWindows, ThunarShowingTheFullPathGivesItsFolder) {
    const std::string xfconfd = "/usr/lib/x86_64-linux-gnu/xfce4/xfconf/xfconfd";
    if (!std::filesystem::exists("/usr/bin/thunar") || !std::filesystem::exists(xfconfd) ||
        !std::filesystem::exists("/usr/bin/xfconf-query")) {
        FAIL() << "Thunar and its settings daemon are not installed (scripts/setup installs them)";
    }
    test::PrivateBus bus(folder_.path() / "bus");
    // Thunar and its settings keep everything under a home of the test's own.
    const std::filesystem::path home = root_ / "home";
    std::filesystem::create_directories(home);
    const std::vector<std::string> env_prefix = {
        "/usr/bin/env",
        "HOME=" + home.string(),
        "XDG_CONFIG_HOME=" + (home / ".config").string(),
        "XDG_CACHE_HOME=" + (home / ".cache").string(),
        "XDG_DATA_HOME=" + (home / ".local/share").string(),
        "DBUS_SESSION_BUS_ADDRESS=" + bus.address()};
    auto with_env = [&](std::vector<std::string> args) {
        args.insert(args.begin(), env_prefix.begin(), env_prefix.end());
        return args;
    };
    test::ChildProcess settings(with_env({xfconfd}));
    std::string set_title = "";
    for (const std::string& part :
         with_env({"/usr/bin/xfconf-query", "-c", "thunar", "-p", "/misc-full-path-in-window-title",
                   "-n", "-t", "bool", "-s", "true"})) {
        set_title += "'" + part + "' ";
    }
    // The daemon answers once it owns its name on the bus.
    ASSERT_TRUE(
        test::poll_until([&] { return test::command_succeeds(set_title + ">/dev/null 2>&1"); }));
    test::ChildProcess thunar(with_env({"/usr/bin/thunar", back_.string()}));
    desktop_.set_environment_variable("DBUS_SESSION_BUS_ADDRESS", bus.address());

    // Thunar owns the file manager's bus name but publishes no folders there: its window title
    // tells the folder.
    Entries seen;
    const bool shown = test::poll_until([&] {
        auto entries = look();
        if (!entries) {
            return false;
        }
        seen = *entries;
        return std::ranges::any_of(seen, [&](const ExplorerWindowEntry& entry) {
            return entry.path == back_.string() && entry.title == "back folder" &&
                   entry.handle != 0;
        });
    });
    EXPECT_TRUE(shown) << "entries: " << seen.size();
}

}  // namespace
}  // namespace qm
