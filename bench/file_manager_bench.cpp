// The open-folder listing over a private session bus (dbus-daemon) with the stand-in file
// manager: a fresh look at 20 published windows, the cached list, and a file manager that
// never answers (each call then ends at the caller's bound of 250 ms at the latest, with the
// retained list). Run from the build folder: build/bench/qm_file_manager_bench.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/shell/explorer/file_manager_windows.h"
#include "core/shell/explorer/tracked_explorer_windows.h"
#include "platform/api/unavailable_backends.h"
#include "platform/linux/desktop_file_manager.h"
#include "platform/linux/file_manager_bus_locations.h"
#include "platform/sim/sim_desktop.h"
#include "tests/platform/linux/private_bus.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_root.h"

namespace qm {
namespace {

// A bus with the stand-in started with `args`, and the listings a live process builds on it.
struct ListingOnABus {
    test::TempFolder folder;
    test::PrivateBus bus{folder.path()};
    std::unique_ptr<test::ChildProcess> file_manager;
    platform::SimDesktop desktop;
    std::shared_ptr<TrackedExplorerWindows> windows;

    ListingOnABus(std::vector<std::string> args, ExplorerSnapshotTiming timing,
                  std::chrono::milliseconds bus_limit = std::chrono::milliseconds(200)) {
        args.insert(args.begin(), test::built_file(QM_FAKE_FILE_MANAGER));
        for (std::string& arg : args) {
            if (arg == "LOCATIONS") {
                arg = (folder.path() / "published.json").string();
            }
        }
        publish_windows(20);
        file_manager = std::make_unique<test::ChildProcess>(
            std::move(args), std::vector<std::string>{"DBUS_SESSION_BUS_ADDRESS=" + bus.address()});
        (void)file_manager->read_line();
        desktop.set_environment_variable("DBUS_SESSION_BUS_ADDRESS", bus.address());
        auto locations = std::make_shared<const platform::BusFileManagerLocations>(
            desktop.platform()->system, bus_limit);
        std::shared_ptr<const platform::DesktopWindows> none =
            platform::unavailable_desktop_windows();
        ExplorerRefresh refresh = [locations, none] {
            return query_file_manager_windows(*locations, *none);
        };
        windows = std::make_shared<TrackedExplorerWindows>(
            std::make_shared<ExplorerSnapshot>(std::move(refresh), nullptr, timing),
            [] { return false; });
    }

    void publish_windows(int count) {
        nlohmann::json windows_json = nlohmann::json::object();
        const std::filesystem::path root = std::filesystem::canonical(folder.path());
        for (int i = 0; i < count; ++i) {
            const std::filesystem::path shown = root / ("folder " + std::to_string(i));
            std::filesystem::create_directories(shown);
            windows_json[std::to_string(i)] = {platform::file_uri_for_path(shown.string())};
        }
        test::write_test_file(folder.path() / "published.json",
                              nlohmann::json{{"OpenWindowsWithLocations", windows_json}}.dump());
    }
};

ExplorerSnapshotTiming always_stale() {
    ExplorerSnapshotTiming timing;
    timing.freshness = std::chrono::milliseconds(0);
    return timing;
}

ExplorerSnapshotTiming long_fresh() {
    ExplorerSnapshotTiming timing;
    timing.freshness = std::chrono::hours(1);
    return timing;
}

void BM_FreshLookAtTwentyWindows(benchmark::State& state) {
    ListingOnABus listing({"--locations", "LOCATIONS"}, always_stale());
    for (auto _ : state) {
        auto listed = listing.windows->list_explorer_windows();
        benchmark::DoNotOptimize(listed);
        if (!listed || listed->size() != 20) {
            state.SkipWithError("the 20 windows were not listed");
            break;
        }
    }
}
BENCHMARK(BM_FreshLookAtTwentyWindows)->Unit(benchmark::kMillisecond);

void BM_CachedListOfTwentyWindows(benchmark::State& state) {
    ListingOnABus listing({"--locations", "LOCATIONS"}, long_fresh());
    (void)listing.windows->list_explorer_windows();
    for (auto _ : state) {
        auto listed = listing.windows->list_explorer_windows();
        benchmark::DoNotOptimize(listed);
    }
}
BENCHMARK(BM_CachedListOfTwentyWindows)->Unit(benchmark::kMicrosecond);

// The caller's bound with a hung file manager: at most 250 ms a call (the bus limit, 200 ms,
// ends each look first here).
void BM_ListingWithAHangingFileManager(benchmark::State& state) {
    ListingOnABus listing({"--hang"}, always_stale());
    for (auto _ : state) {
        auto listed = listing.windows->list_explorer_windows();
        benchmark::DoNotOptimize(listed);
    }
}
BENCHMARK(BM_ListingWithAHangingFileManager)->Unit(benchmark::kMillisecond)->Iterations(8);

// The same with a bus limit longer than the caller's bound: the caller stops waiting at 250 ms.
void BM_ListingWithAHangingFileManagerAndALongBusLimit(benchmark::State& state) {
    ListingOnABus listing({"--hang"}, always_stale(), std::chrono::seconds(5));
    for (auto _ : state) {
        auto listed = listing.windows->list_explorer_windows();
        benchmark::DoNotOptimize(listed);
    }
}
BENCHMARK(BM_ListingWithAHangingFileManagerAndALongBusLimit)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(8);

}  // namespace
}  // namespace qm
