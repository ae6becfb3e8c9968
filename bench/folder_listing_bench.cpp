// The file menu's folder listing over a folder of 5,000 entries (4,500 files with varied
// extensions and times, 500 folders), until the first page of 50 entries is in hand: the whole
// folder is read, filtered and ordered before any page, so the figure is the listing's.
//   BM_FirstPageOfFolder/<sort>: 0 the listing's own order, 1 by name, 4 by last write time;
//     folders and files split, pattern "*".
//   BM_FirstPageOfFolderFiltered: the same with the pattern "*.txt" (500 of the files).
//   BM_FirstPageOfFolderAsNodes/<sort>: the folder loader's whole result (every entry a path
//     node: its kind, title, icon and hidden state asked of the disk), then the first page's
//     nodes written as JSON; goal 20 ms.
// The folder is made once per process under the test root and removed at exit; run as
// build/bench/qm_menu_bench.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/menu/file_nodes/file_node_loaders.h"
#include "core/menu/files/folder_listing.h"
#include "core/menu/nodes/menu_node.h"
#include "tests/support/test_root.h"

namespace {

constexpr int kEntries = 5000;
constexpr std::size_t kPageSize = 50;

struct BenchFolder {
    std::filesystem::path path;
    BenchFolder() {
        path = std::filesystem::path(qm::test::test_root()) / "folder_listing_bench";
        std::filesystem::remove_all(path);
        std::filesystem::create_directories(path);
        static constexpr const char* kExtensions[] = {".txt", ".pdf", ".PNG", ".md", ".cpp"};
        for (int i = 0; i < kEntries; ++i) {
            // Names out of order, so the sorts have work to do.
            const int n = (i * 7919) % kEntries;
            std::filesystem::path entry;
            if (i % 10 == 0) {
                entry = path / ("Folder " + std::to_string(n));
                std::filesystem::create_directory(entry);
            } else {
                entry = path / ("file-" + std::to_string(n) + kExtensions[i % 5]);
                std::ofstream(entry) << n;
            }
            const timespec times[2] = {{1'600'000'000 + n, 0}, {1'600'000'000 + n, 0}};
            ::utimensat(AT_FDCWD, entry.c_str(), times, 0);
        }
    }
    ~BenchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

const BenchFolder& folder() {
    static const BenchFolder made;
    return made;
}

void run_listing(benchmark::State& state, const qm::FileMenuSettings& settings) {
    const std::string path = folder().path.string();
    std::size_t listed = 0;
    for (auto _ : state) {
        auto entries = qm::menu_files::list_folder_entries(path, settings);
        listed = entries.size();
        const std::size_t end = std::min(entries.size(), kPageSize);
        std::vector<qm::menu_files::FolderEntry> page(
            std::make_move_iterator(entries.begin()),
            std::make_move_iterator(entries.begin() + end));
        benchmark::DoNotOptimize(page);
    }
    state.counters["entries"] = static_cast<double>(listed);
}

void BM_FirstPageOfFolder(benchmark::State& state) {
    qm::FileMenuSettings settings;
    settings.file_sort_type = state.range(0) == 1   ? "name"
                              : state.range(0) == 4 ? "editTime"
                                                    : "NA";
    run_listing(state, settings);
}
BENCHMARK(BM_FirstPageOfFolder)->Arg(0)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);

void BM_FirstPageOfFolderFiltered(benchmark::State& state) {
    qm::FileMenuSettings settings;
    settings.file_sort_type = "name";
    settings.file_search_parttern = "*.txt";
    run_listing(state, settings);
}
BENCHMARK(BM_FirstPageOfFolderFiltered)->Unit(benchmark::kMillisecond);

void BM_FirstPageOfFolderAsNodes(benchmark::State& state) {
    const std::string path = folder().path.string();
    qm::MenuBuilderContext context;
    context.context.file_menu.file_sort_type = state.range(0) == 1 ? "name" : "NA";
    const qm::FileNodeSources sources;
    std::size_t listed = 0;
    for (auto _ : state) {
        qm::MenuBuildResult result = qm::load_folder_listing_children(path, context, sources);
        listed = result.items.size();
        qm::Json page = qm::Json::array();
        for (std::size_t i = 0; i < std::min(result.items.size(), kPageSize); ++i) {
            page.push_back(qm::write_menu_node_json(result.items[i]));
        }
        benchmark::DoNotOptimize(page);
    }
    state.counters["entries"] = static_cast<double>(listed);
}
BENCHMARK(BM_FirstPageOfFolderAsNodes)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
