// The desktop's own file manager on the live X11 desktop: a real Thunar on a private session bus
// reveals a file (its window comes up titled with the file's folder), its window is told apart
// as a file manager's, and it is steered in place to another folder through its location field
// (no new window; its title then names the new folder).
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/shell/desktop/desktop_shell.h"
#include "platform/linux/desktop_file_manager.h"
#include "platform/sim/sim_desktop.h"
#include "platform/x11/x11_platform.h"
#include "platform/x11/x11_window_descriptions.h"
#include "tests/platform/linux/private_bus.h"
#include "tests/support/temp_folder.h"
#include "tests/support/x11_witness.h"

namespace qm {
namespace {

// The Thunar windows that show the folder.
std::vector<platform::WindowId> thunar_windows_showing(
    const platform::x11::X11WindowDescriptions& descriptions, const std::string& folder) {
    std::vector<platform::WindowId> found;
    for (const platform::WindowId window : descriptions.top_level_windows()) {
        const auto description = descriptions.describe_window(window);
        if (description && is_file_manager_description(*description) &&
            file_manager_title_shows(description->title, folder)) {
            found.push_back(window);
        }
    }
    return found;
}

TEST(X11FileManager, ThunarRevealsAFileAndIsSteeredInPlace) {
    const platform::Platform base;
    auto x11 = platform::x11::open_x11_desktop(base);
    ASSERT_TRUE(x11) << x11.error();
    auto descriptions =
        std::make_shared<platform::x11::X11WindowDescriptions>(x11->windows->connection());

    test::TempFolder temp;
    test::PrivateBus bus(temp.path());
    const std::filesystem::path root = std::filesystem::canonical(temp.path());
    const std::filesystem::path first = root / "Reports 报告";
    const std::filesystem::path file = first / "-notes 1.txt";
    const std::filesystem::path second = root / "second folder";
    std::filesystem::create_directories(first);
    std::filesystem::create_directories(second);
    std::filesystem::create_directories(root / "home");
    test::write_test_file(file, "x");

    // The file manager client reads the private bus from this desktop's environment.
    platform::SimDesktop environment;
    environment.set_environment_variable("DBUS_SESSION_BUS_ADDRESS", bus.address());
    environment.set_environment_variable("PATH", "/usr/bin:/bin");
    auto files = std::make_shared<platform::DesktopFileManager>(environment.platform()->system);

    const std::string home = (root / "home").string();
    test::ChildProcess thunar(
        {"/usr/bin/thunar", "--daemon"},
        {"DBUS_SESSION_BUS_ADDRESS=" + bus.address(), "XDG_CONFIG_HOME=" + home + "/config",
         "XDG_CACHE_HOME=" + home + "/cache", "XDG_DATA_HOME=" + home + "/data", "NO_AT_BRIDGE=1",
         "GDK_BACKEND=x11"});
    ASSERT_TRUE(test::poll_until([&] {
        return files->file_manager_process() ==
               std::optional<platform::ProcessId>(static_cast<platform::ProcessId>(thunar.pid()));
    })) << "Thunar never owned org.freedesktop.FileManager1";

    const DesktopShell shell(
        DesktopShellParts{.windows = x11->windows,
                          .input = x11->platform->input_sender,
                          .descriptions = descriptions,
                          .opener = files,
                          .own_process = static_cast<platform::ProcessId>(getpid())});
    const auto revealed = shell.reveal_item(file.string());
    ASSERT_TRUE(revealed.has_value()) << revealed.error();
    std::vector<platform::WindowId> showing;
    // Listed with its title before it is mapped: steered only once it shows.
    ASSERT_TRUE(test::poll_until([&] {
        showing = thunar_windows_showing(*descriptions, first.string());
        return !showing.empty() && x11->windows->is_window_visible(showing.front());
    })) << "no Thunar window came up showing "
        << first;
    const platform::WindowId window = showing.front();
    EXPECT_TRUE(shell.is_file_manager_window(window));

    EXPECT_TRUE(shell.navigate_shell_window(window, second.string()));
    EXPECT_EQ(thunar_windows_showing(*descriptions, second.string()),
              std::vector<platform::WindowId>{window});
    EXPECT_TRUE(thunar_windows_showing(*descriptions, first.string()).empty());
}

}  // namespace
}  // namespace qm
