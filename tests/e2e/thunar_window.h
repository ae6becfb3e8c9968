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
class ThunarWindow {
public:
    ThunarWindow(const std::filesystem::path& folder, const std::filesystem::path& home)
        : bus_(home) {
        for (const char* sub : {"config", "share", "cache"}) {
            std::filesystem::create_directories(home / sub);
        }
        thunar_ = std::make_unique<Child>(
            std::vector<std::string>{"thunar", folder.string()},
            std::map<std::string, std::string>{{"DBUS_SESSION_BUS_ADDRESS", bus_.address()},
                                               {"HOME", home.string()},
                                               {"XDG_CONFIG_HOME", (home / "config").string()},
                                               {"XDG_DATA_HOME", (home / "share").string()},
                                               {"XDG_CACHE_HOME", (home / "cache").string()},
                                               {"GSETTINGS_BACKEND", "memory"},
                                               {"NO_AT_BRIDGE", "1"}});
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
    std::unique_ptr<Child> thunar_;
    std::uint64_t window_ = 0;
};

}  // namespace qm::test
