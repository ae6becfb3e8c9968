// Revealing a path end to end on a private session bus: the core's reveal, through the desktop
// shell and the file manager client, reaches a stand-in file manager of ours (sd-bus), which
// records the ShowItems call it got.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "core/host/host_core.h"
#include "core/shell/desktop/desktop_shell.h"
#include "core/shell/service/reveal_paths.h"
#include "platform/linux/desktop_file_manager.h"
#include "platform/sim/sim_desktop.h"
#include "tests/platform/linux/private_bus.h"
#include "tests/support/host_fakes.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_root.h"

namespace qm {
namespace {

using json = nlohmann::json;

// A host whose desktop shell reveals through the file manager client, on `bus` as the
// session bus of `desktop`.
HostCore file_manager_host(platform::SimDesktop& desktop, const test::PrivateBus& bus) {
    desktop.set_environment_variable("DBUS_SESSION_BUS_ADDRESS", bus.address());
    HostCore host = assemble_host_core(HostState{}, 0);
    HostServices services;
    services.shell_desktop = std::make_shared<const DesktopShell>(DesktopShellParts{
        .opener = std::make_shared<platform::DesktopFileManager>(desktop.platform()->system)});
    host.services = std::make_shared<const HostServices>(std::move(services));
    return host;
}

TEST(RevealInFileManager, AFileIsShownSelectedByTheFileManagerOnTheBus) {
    test::TempFolder folder;
    test::PrivateBus bus(folder.path());
    const std::filesystem::path record = folder.path() / "calls.jsonl";
    test::ChildProcess file_manager({test::built_file(QM_FAKE_FILE_MANAGER), record.string()},
                                    {"DBUS_SESSION_BUS_ADDRESS=" + bus.address()});
    ASSERT_EQ(file_manager.read_line(), "ready");

    platform::SimDesktop desktop;
    const HostCore host = file_manager_host(desktop, bus);

    const std::filesystem::path file = std::filesystem::canonical(folder.path()) / "notes #1.txt";
    test::write_test_file(file, "x");
    const auto revealed = reveal_path_in_explorer(host, Opener{}, " " + file.string() + " ");
    ASSERT_TRUE(revealed.has_value()) << revealed.error();
    EXPECT_EQ(*revealed, (Json{{"ok", true}}));

    // The call is answered only after it was recorded.
    const json call = json::parse(test::read_test_file(record));
    EXPECT_EQ(call, (json{{"method", "ShowItems"},
                          {"uris", {platform::file_uri_for_path(file.string())}},
                          {"startup", ""}}));
    EXPECT_NE(call["uris"][0].get<std::string>().find("notes%20%231.txt"), std::string::npos);
}

TEST(RevealInFileManager, WithoutAFileManagerTheRevealSaysWhy) {
    test::TempFolder folder;
    test::PrivateBus bus(folder.path());
    platform::SimDesktop desktop;
    const HostCore host = file_manager_host(desktop, bus);

    const std::filesystem::path file = std::filesystem::canonical(folder.path()) / "a.txt";
    test::write_test_file(file, "x");
    const auto revealed = reveal_path_in_explorer(host, Opener{}, file.string());
    ASSERT_FALSE(revealed.has_value());
    EXPECT_TRUE(revealed.error().starts_with("无法在资源管理器中定位“" + file.string() + "”："))
        << revealed.error();
}

}  // namespace
}  // namespace qm
