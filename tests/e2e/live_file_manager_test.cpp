// The real program started live with a file manager on its session bus (our stand-in, which
// publishes its open folders from a file the test rewrites): a folder whose window goes away is
// recorded in the closed-folder history, as sqlite3 reads the program's database.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/util/json.h"
#include "platform/linux/desktop_file_manager.h"
#include "tests/e2e/live_window_fixture.h"

namespace qm {
namespace {

using test::Child;

class LiveFileManager : public test::LiveWindow {
protected:
    void publish(const std::vector<std::filesystem::path>& folders) {
        Json windows = Json::object();
        int id = 1;
        for (const auto& folder : folders) {
            windows[std::to_string(id++)] = {platform::file_uri_for_path(folder.string())};
        }
        test::write_test_file(published_, Json{{"OpenWindowsWithLocations", windows}}.dump());
    }

    // How many times the program asked the file manager for its folders, as the bus shows it.
    std::size_t looks() {
        const std::string seen = monitor_->out();
        std::size_t count = 0;
        for (std::size_t at = seen.find("OpenWindowsWithLocations"); at != std::string::npos;
             at = seen.find("OpenWindowsWithLocations", at + 1)) {
            ++count;
        }
        return count;
    }

    std::vector<std::string> closed_folders() {
        const auto rows = test::command_output(
            "sqlite3 -readonly '" + (folder_ / "data" / "userdata.db").string() +
            "' 'SELECT path FROM explorer_record ORDER BY update_time DESC' 2>/dev/null");
        std::vector<std::string> paths;
        std::string line;
        for (const char c : rows.value_or("")) {
            if (c == '\n') {
                paths.push_back(line);
                line.clear();
            } else {
                line += c;
            }
        }
        return paths;
    }

    std::filesystem::path published_ = folder_ / "published.json";
    std::unique_ptr<Child> monitor_;
};

TEST_F(LiveFileManager, AFolderWhoseWindowWentAwayIsRecordedAsClosed) {
    const std::filesystem::path root = std::filesystem::canonical(folder_.path());
    const std::filesystem::path closing = root / "closing folder";
    const std::filesystem::path staying = root / "-staying";
    std::filesystem::create_directories(closing);
    std::filesystem::create_directories(staying);
    publish({closing, staying});
    Child file_manager(
        {test::built_file(QM_FAKE_FILE_MANAGER), "--locations", published_.string()});
    ASSERT_TRUE(file_manager.wait_for_out("ready\n")) << file_manager.err();
    monitor_ = std::make_unique<Child>(std::vector<std::string>{
        "dbus-monitor", "--address", bus_->address(),
        "type='method_call',interface='org.freedesktop.DBus.Properties',member='Get'"});

    Json last;
    ASSERT_TRUE(start_in_background(last));
    // Two looks a second apart: the history has listed both folders by the second.
    ASSERT_TRUE(test::poll_until([&] { return looks() >= 2; })) << monitor_->out();
    publish({staying});
    ASSERT_TRUE(test::poll_until([&] { return !closed_folders().empty(); }));
    EXPECT_EQ(closed_folders(), std::vector<std::string>{closing.string()});
}

}  // namespace
}  // namespace qm
