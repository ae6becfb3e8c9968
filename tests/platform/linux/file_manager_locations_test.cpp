// The file manager's open folders on a private session bus, with our stand-in file manager
// publishing them from a file the test rewrites: what the bus reader gives, what the snapshot
// and its listings make of it, a file manager that never answers, and the folder history
// recording a folder whose window went away.
#include "platform/linux/file_manager_bus_locations.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/model/tables/payload_tables.h"
#include "core/shell/explorer/explorer_history.h"
#include "core/shell/explorer/file_manager_windows.h"
#include "core/shell/explorer/tracked_explorer_windows.h"
#include "core/store/store_connection.h"
#include "platform/api/unavailable_backends.h"
#include "platform/linux/desktop_file_manager.h"
#include "platform/sim/sim_desktop.h"
#include "tests/platform/linux/private_bus.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_root.h"
#include "tests/support/x11_witness.h"

namespace qm::platform {
namespace {

using json = nlohmann::json;
using Entries = std::vector<ExplorerWindowEntry>;

class FileManagerLocationsOnTheBus : public ::testing::Test {
protected:
    FileManagerLocationsOnTheBus() {
        desktop_.set_environment_variable("DBUS_SESSION_BUS_ADDRESS", bus_.address());
        std::filesystem::create_directories(root_ / "sp ace");
        std::filesystem::create_directories(root_ / "文档");
        std::filesystem::create_directories(root_ / "-dash");
    }

    // Starts the stand-in with `args` on `bus` and waits until it owns its name.
    std::unique_ptr<test::ChildProcess> start_file_manager(std::vector<std::string> args,
                                                           const test::PrivateBus& bus) {
        args.insert(args.begin(), test::built_file(QM_FAKE_FILE_MANAGER));
        auto child = std::make_unique<test::ChildProcess>(
            std::move(args), std::vector<std::string>{"DBUS_SESSION_BUS_ADDRESS=" + bus.address()});
        EXPECT_EQ(child->read_line(), "ready");
        return child;
    }
    std::unique_ptr<test::ChildProcess> publishing_file_manager() {
        return start_file_manager({"--locations", published_.string()}, bus_);
    }

    void publish(const json& locations) { test::write_test_file(published_, locations.dump()); }

    std::string uri(const std::string& name) const {
        return file_uri_for_path((root_ / name).string());
    }

    test::TempFolder folder_;
    test::PrivateBus bus_{folder_.path()};
    SimDesktop desktop_;
    const std::filesystem::path root_ = std::filesystem::canonical(folder_.path());
    const std::filesystem::path published_ = folder_.path() / "published.json";
};

TEST_F(FileManagerLocationsOnTheBus, TheWindowsAndTheirLocationsAreReadAsPublished) {
    const auto file_manager = publishing_file_manager();
    publish(
        {{"OpenWindowsWithLocations", {{"1", {uri("sp ace"), uri("文档")}}, {"2", {uri("-dash")}}}},
         {"OpenLocations", {uri("sp ace")}}});
    const BusFileManagerLocations locations(desktop_.platform()->system);
    auto published = locations.published_locations();
    ASSERT_TRUE(published.has_value()) << published.error();
    ASSERT_TRUE(published->has_value());
    EXPECT_EQ(
        **published,
        (PublishedLocations{.windows = {{"1", {uri("sp ace"), uri("文档")}}, {"2", {uri("-dash")}}},
                            .per_window = true,
                            .owner_process = static_cast<ProcessId>(file_manager->pid())}));

    // Read again at each call: the flat list when that is all there is.
    publish({{"OpenLocations", {uri("-dash")}}});
    published = locations.published_locations();
    ASSERT_TRUE(published.has_value()) << published.error();
    ASSERT_TRUE(published->has_value());
    EXPECT_EQ((*published)->windows, (std::vector<PublishedFolderWindow>{{"", {uri("-dash")}}}));
    EXPECT_FALSE((*published)->per_window);
}

TEST_F(FileManagerLocationsOnTheBus, NothingIsPublishedWithoutAFileManagerThatPublishes) {
    const BusFileManagerLocations locations(desktop_.platform()->system);
    auto none = locations.published_locations();
    ASSERT_TRUE(none.has_value()) << none.error();
    EXPECT_FALSE(none->has_value()) << "no owner of the name";
    {
        const auto file_manager = publishing_file_manager();
        publish(json::object());
        none = locations.published_locations();
        ASSERT_TRUE(none.has_value()) << none.error();
        EXPECT_FALSE(none->has_value()) << "neither property";
    }
    test::PrivateBus other(folder_.path() / "other");
    const auto recording = start_file_manager({(folder_.path() / "calls.jsonl").string()}, other);
    desktop_.set_environment_variable("DBUS_SESSION_BUS_ADDRESS", other.address());
    none = locations.published_locations();
    ASSERT_TRUE(none.has_value()) << none.error();
    EXPECT_FALSE(none->has_value()) << "a file manager without the properties";
    desktop_.unset_environment_variable("DBUS_SESSION_BUS_ADDRESS");
    desktop_.unset_environment_variable("XDG_RUNTIME_DIR");
    none = locations.published_locations();
    ASSERT_TRUE(none.has_value()) << none.error();
    EXPECT_FALSE(none->has_value()) << "no session bus";
}

TEST_F(FileManagerLocationsOnTheBus, AFileManagerThatNeverAnswersFailsTheReading) {
    const auto hanging = start_file_manager({"--hang"}, bus_);
    const BusFileManagerLocations locations(desktop_.platform()->system,
                                            std::chrono::milliseconds(100));
    auto published = locations.published_locations();
    ASSERT_FALSE(published.has_value());
    EXPECT_FALSE(published.error().empty());
}

// The listings over the bus reader, as a live process builds them (no X11 windows here: every
// entry is matched to no window and keeps the published order).
std::shared_ptr<TrackedExplorerWindows> tracked_windows(
    std::shared_ptr<const FileManagerLocations> locations, ExplorerSnapshotTiming timing) {
    std::shared_ptr<const DesktopWindows> windows = unavailable_desktop_windows();
    ExplorerRefresh refresh = [locations, windows] {
        return query_file_manager_windows(*locations, *windows);
    };
    return std::make_shared<TrackedExplorerWindows>(
        std::make_shared<ExplorerSnapshot>(std::move(refresh), nullptr, timing),
        [] { return false; });
}

TEST_F(FileManagerLocationsOnTheBus, TheListingsShowThePublishedFoldersThatExist) {
    const auto file_manager = publishing_file_manager();
    publish({{"OpenWindowsWithLocations",
              {{"1", {uri("sp ace"), uri("gone")}}, {"2", {uri("文档"), uri("-dash")}}}}});
    const auto windows = tracked_windows(
        std::make_shared<BusFileManagerLocations>(desktop_.platform()->system),
        {.freshness = std::chrono::milliseconds(0), .caller_wait = std::chrono::seconds(60)});
    auto listed = windows->list_explorer_windows();
    ASSERT_TRUE(listed.has_value());
    EXPECT_EQ(*listed, (Entries{{(root_ / "sp ace").string(), "sp ace", 0},
                                {(root_ / "文档").string(), "文档", 0},
                                {(root_ / "-dash").string(), "-dash", 0}}));
    auto folders = windows->collect_explorer_folder_paths();
    ASSERT_TRUE(folders.has_value());
    EXPECT_EQ(folders->size(), 3u);
}

TEST_F(FileManagerLocationsOnTheBus, AHangingFileManagerLeavesTheRetainedList) {
    const auto file_manager = publishing_file_manager();
    publish({{"OpenLocations", {uri("sp ace")}}});
    test::PrivateBus hung_bus(folder_.path() / "hung");
    const auto hanging = start_file_manager({"--hang"}, hung_bus);
    // The bus limit is longer than a caller's wait: the caller stops waiting first.
    const auto windows = tracked_windows(
        std::make_shared<BusFileManagerLocations>(desktop_.platform()->system,
                                                  std::chrono::seconds(2)),
        {.freshness = std::chrono::milliseconds(0), .caller_wait = std::chrono::milliseconds(250)});
    const Entries shown = {{(root_ / "sp ace").string(), "sp ace", 0}};
    ASSERT_TRUE(test::poll_until([&] { return windows->list_explorer_windows() == shown; }));

    desktop_.set_environment_variable("DBUS_SESSION_BUS_ADDRESS", hung_bus.address());
    for (int call = 0; call < 3; ++call) {
        EXPECT_EQ(windows->list_explorer_windows(), shown) << call;
    }
}

TEST_F(FileManagerLocationsOnTheBus, TheHistoryRecordsAFolderWhoseWindowWentAway) {
    const auto file_manager = publishing_file_manager();
    publish({{"OpenWindowsWithLocations", {{"1", {uri("sp ace")}}, {"2", {uri("-dash")}}}}});
    const auto windows = tracked_windows(
        std::make_shared<BusFileManagerLocations>(desktop_.platform()->system),
        {.freshness = std::chrono::milliseconds(1000), .caller_wait = std::chrono::seconds(60)});
    auto opened = open_store_connection(folder_.path() / "userdata.db");
    ASSERT_TRUE(opened.has_value());
    auto store = std::make_shared<Guarded<StoreConnection>>(std::move(*opened));
    // The history's first listing is the one just made (fresh for a second).
    ASSERT_EQ(windows->list_explorer_windows()->size(), 2u);
    const auto stop = start_explorer_monitor(ExplorerHistoryInputs{
        .store = store,
        .windows = windows,
        .save_flag = std::make_shared<std::atomic<bool>>(true),
        .history_limit = std::make_shared<std::atomic<std::uint32_t>>(20),
    });

    publish({{"OpenWindowsWithLocations", {{"2", {uri("-dash")}}}}});
    const std::vector<std::string> expected = {(root_ / "sp ace").string()};
    const bool recorded = test::poll_until(
        [&] {
            auto access = store->lock();
            return select_explorer_record_paths(*access).value_or(std::vector<std::string>{}) ==
                   expected;
        },
        std::chrono::seconds(30));
    stop->store(true);
    EXPECT_TRUE(recorded);
}

}  // namespace
}  // namespace qm::platform
