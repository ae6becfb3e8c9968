#pragma once
// A real Thunar window for the live tests that hand files to or take them from a file manager.

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tests/e2e/program_process.h"
#include "tests/platform/linux/private_bus.h"
#include "tests/support/x11_witness.h"

namespace qm::test {

// A Thunar window on a folder, as a user's file manager: a process of its own on a session bus
// of its own (it registers names there; nothing is activated), its settings and home in the
// test's folder, found by its process once its window shows, and ended when the object goes.
// With `full_path_title` its settings daemon runs on that bus set to show the folder's whole
// path in the window's title, which is how a desktop without Thunar's bus names learns the folder.
class ThunarWindow {
public:
    ThunarWindow(const std::filesystem::path& folder, const std::filesystem::path& home,
                 bool full_path_title = false)
        : bus_(home) {
        for (const char* sub : {"config", "share", "cache"}) {
            std::filesystem::create_directories(home / sub);
        }
        const std::map<std::string, std::string> env = {
            {"DBUS_SESSION_BUS_ADDRESS", bus_.address()},
            {"HOME", home.string()},
            {"XDG_CONFIG_HOME", (home / "config").string()},
            {"XDG_DATA_HOME", (home / "share").string()},
            {"XDG_CACHE_HOME", (home / "cache").string()},
            {"GSETTINGS_BACKEND", "memory"},
            {"NO_AT_BRIDGE", "1"}};
        if (full_path_title) {
            settings_ = std::make_unique<Child>(
                std::vector<std::string>{"/usr/lib/x86_64-linux-gnu/xfce4/xfconf/xfconfd"}, env);
            std::string set_title = "/usr/bin/env";
            for (const auto& [name, value] : env) {
                set_title += " '" + name + "=" + value + "'";
            }
            set_title +=
                " /usr/bin/xfconf-query -c thunar -p /misc-full-path-in-window-title -n -t bool "
                "-s true >/dev/null 2>&1";
            // The daemon answers once it owns its name on the bus.
            if (!poll_until([&] { return command_succeeds(set_title); })) {
                ADD_FAILURE() << "Thunar's settings daemon never answered: " << settings_->err();
            }
        }
        thunar_ = std::make_unique<Child>(std::vector<std::string>{"thunar", folder.string()}, env);
        const std::string search = "xdotool search --onlyvisible --pid " +
                                   std::to_string(thunar_->pid()) + " 2>/dev/null | head -1";
        poll_until([&] {
            window_ = std::strtoull(output_of(search).c_str(), nullptr, 10);
            return window_ != 0 || thunar_->exit_status(std::chrono::milliseconds(0)).has_value();
        });
    }
    ThunarWindow(const ThunarWindow&) = delete;
    ThunarWindow& operator=(const ThunarWindow&) = delete;
    ~ThunarWindow() { thunar_->send_signal(SIGTERM); }

    // The window, 0 when it never showed.
    std::uint64_t window() const { return window_; }
    // What Thunar wrote to stderr (for failures).
    std::string log() const { return thunar_->err(); }

    // Brings the window to the front with the keyboard focus in its folder view; false (with
    // what Thunar said) when it never showed.
    ::testing::AssertionResult activate() {
        if (window_ == 0) {
            return ::testing::AssertionFailure() << "no Thunar window: " << thunar_->err();
        }
        const std::string id = std::to_string(window_);
        if (!command_succeeds("xdotool windowactivate --sync " + id) ||
            !poll_until([&] { return output_of("xdotool getactivewindow") == id + "\n"; })) {
            return ::testing::AssertionFailure() << "Thunar is not in front";
        }
        return ::testing::AssertionSuccess();
    }
    // Keys as the user presses them, to the window in front.
    static bool press(const std::string& keys) {
        return command_succeeds("xdotool key --clearmodifiers " + keys);
    }
    // The keys after a click on the folder view's empty part, which takes the keyboard focus
    // there.
    bool press_in_view(const std::string& keys) const {
        return command_succeeds("xdotool mousemove --window " + std::to_string(window_) +
                                " 500 400 click 1") &&
               press(keys);
    }

private:
    PrivateBus bus_;
    std::unique_ptr<Child> settings_;
    std::unique_ptr<Child> thunar_;
    std::uint64_t window_ = 0;
};

}  // namespace qm::test
