// Revealing a path end to end on a private session bus: the core's reveal, through the desktop
// shell and the file manager client, reaches a stand-in file manager of ours (sd-bus), which
// records the ShowItems call it got; paths the shell would mangle arrive intact, and a file
// manager that never answers costs no more than the call's limit.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "core/host/host_handle.h"
#include "core/shell/desktop/desktop_shell.h"
#include "core/shell/open_paths/local_paths.h"
#include "core/shell/service/reveal_paths.h"
#include "platform/linux/desktop_file_manager.h"
#include "platform/sim/sim_desktop.h"
#include "tests/platform/linux/private_bus.h"
#include "tests/support/blank_host.h"
#include "tests/support/host_fakes.h"
#include "tests/support/json_lines.h"
#include "tests/support/scoped_ui_language.h"
#include "tests/support/shell_test_context.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_root.h"

namespace qm {
namespace {

using json = nlohmann::json;

// A host whose desktop shell reveals through the file manager client, on `bus` as the
// session bus of `desktop`, each call to the file manager waiting at most `limit`.
HostCore file_manager_host(platform::SimDesktop& desktop, const test::PrivateBus& bus,
                           std::chrono::milliseconds limit = platform::kFileManagerCallLimit) {
    desktop.set_environment_variable("DBUS_SESSION_BUS_ADDRESS", bus.address());
    HostCore host = test::blank_host_core(0);
    HostServices services;
    services.shell_desktop = std::make_shared<const DesktopShell>(
        DesktopShellParts{.opener = std::make_shared<platform::DesktopFileManager>(
                              desktop.platform()->system, limit)});
    host.services = std::make_shared<const HostServices>(std::move(services));
    // The shell reveals through the context the start builds over those services.
    (void)test::install_shell_test_context(host);
    return host;
}

class RevealInFileManager : public ::testing::Test {
protected:
    // Starts the stand-in file manager on the private bus with `arguments` and waits until it
    // owns its name.
    void start_file_manager(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), test::built_file(QM_FAKE_FILE_MANAGER));
        file_manager_ = std::make_unique<test::ChildProcess>(
            std::move(arguments),
            std::vector<std::string>{"DBUS_SESSION_BUS_ADDRESS=" + bus.address()});
        ASSERT_EQ(file_manager_->read_line(), "ready");
    }

    const test::ChildProcess& file_manager() const { return *file_manager_; }

    test::TempFolder folder;
    test::PrivateBus bus{folder.path()};
    const std::filesystem::path record = folder.path() / "calls.jsonl";
    platform::SimDesktop desktop;

private:
    std::unique_ptr<test::ChildProcess> file_manager_;
};

TEST_F(RevealInFileManager, AFileIsShownSelectedByTheFileManagerOnTheBus) {
    start_file_manager({record.string()});

    const HostCore host = file_manager_host(desktop, bus);

    const std::filesystem::path file = std::filesystem::canonical(folder.path()) / "notes #1.txt";
    test::write_test_file(file, "x");
    const auto revealed =
        reveal_path_in_explorer(*host.services->shell, Opener{}, " " + file.string() + " ");
    ASSERT_TRUE(revealed.has_value()) << revealed.error();
    EXPECT_EQ(*revealed, (Json{{"ok", true}}));

    // The call is answered only after it was recorded.
    const json call = json::parse(test::read_test_file(record));
    EXPECT_EQ(call, (json{{"method", "ShowItems"},
                          {"uris", {platform::file_uri_for_path(file.string())}},
                          {"startup", ""}}));
    EXPECT_NE(call["uris"][0].get<std::string>().find("notes%20%231.txt"), std::string::npos);
}

TEST_F(RevealInFileManager, WithoutAFileManagerTheRevealSaysWhy) {
    const test::ScopedProcessLanguage chinese(UiLanguageCode::Chinese);
    const HostCore host = file_manager_host(desktop, bus);

    const std::filesystem::path file = std::filesystem::canonical(folder.path()) / "a.txt";
    test::write_test_file(file, "x");
    const auto revealed = reveal_path_in_explorer(*host.services->shell, Opener{}, file.string());
    ASSERT_FALSE(revealed.has_value());
    EXPECT_TRUE(revealed.error().starts_with("无法在文件管理器中定位“" + file.string() + "”："))
        << revealed.error();
}

// The recorded calls, one JSON object a line.
std::vector<json> recorded_calls(const std::filesystem::path& record) {
    return test::read_json_lines(record);
}

// Spaces, non-ASCII letters, shell and URI characters and a leading dash: every path reaches the
// file manager as one URI that decodes to exactly the path, a file selected in its folder and a
// folder opened; none is read as an option.
TEST_F(RevealInFileManager, PathsReachTheFileManagerIntact) {
    start_file_manager({record.string()});
    const HostCore host = file_manager_host(desktop, bus);

    const std::filesystem::path root = std::filesystem::canonical(folder.path());
    struct Case {
        std::filesystem::path path;
        bool folder;
    };
    const std::vector<Case> cases = {
        {root / "My Files" / "a b.txt", false},
        {root / "报告 2026" / "Über $(id) 'x' ;&.txt", false},
        {root / "-rf", false},
        {root / "--help", true},
        {root / "100% #1?", true},
    };
    for (const Case& c : cases) {
        if (c.folder) {
            std::filesystem::create_directories(c.path);
        } else {
            std::filesystem::create_directories(c.path.parent_path());
            test::write_test_file(c.path, "x");
        }
        const auto shown = open_folder_in_explorer(*host.services->shell, c.path.string());
        ASSERT_TRUE(shown.has_value()) << shown.error();
    }

    const std::vector<json> calls = recorded_calls(record);
    ASSERT_EQ(calls.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].path.string());
        EXPECT_EQ(calls[i]["method"], cases[i].folder ? "ShowFolders" : "ShowItems");
        ASSERT_EQ(calls[i]["uris"].size(), 1u);
        const std::string uri = calls[i]["uris"][0].get<std::string>();
        EXPECT_TRUE(uri.starts_with("file:///")) << uri;
        EXPECT_EQ(file_url_to_path(uri), std::optional<std::string>(cases[i].path.string())) << uri;
    }
}

// A file manager that owns its name and never answers: the call ends at its limit with the bus's
// time-out error, and the reveal says so (no default opener on this PATH to fall back to).
TEST_F(RevealInFileManager, AFileManagerThatHangsFailsWithinTheLimit) {
    const test::ScopedProcessLanguage chinese(UiLanguageCode::Chinese);
    start_file_manager({"--hang"});
    desktop.set_environment_variable("PATH", (folder.path() / "empty").string());
    const HostCore host = file_manager_host(desktop, bus, std::chrono::milliseconds(200));

    const std::filesystem::path file = std::filesystem::canonical(folder.path()) / "a.txt";
    test::write_test_file(file, "x");
    const auto shown = launch_explorer_select(*host.services->shell, file.string());
    ASSERT_FALSE(shown.has_value());
    EXPECT_TRUE(shown.error().starts_with("无法在文件管理器中定位“" + file.string() + "”："))
        << shown.error();
    EXPECT_NE(shown.error().find("org.freedesktop.DBus.Error.Timeout"), std::string::npos)
        << shown.error();
    EXPECT_NE(shown.error().find("找不到 xdg-open 程序"), std::string::npos) << shown.error();

    // The file manager client alone: the same error, for folders too.
    platform::DesktopFileManager files(desktop.platform()->system, std::chrono::milliseconds(200));
    const std::vector<std::string> folders{folder.path().string()};
    const auto opened = files.show_folders(folders);
    ASSERT_FALSE(opened.has_value());
    EXPECT_NE(opened.error().find("org.freedesktop.DBus.Error.Timeout"), std::string::npos)
        << opened.error();
    // The bus itself still says who owns the name.
    EXPECT_EQ(
        files.file_manager_process(),
        std::optional<platform::ProcessId>(static_cast<platform::ProcessId>(file_manager().pid())));
}

}  // namespace
}  // namespace qm
