// The favorites drag on a tree of 10,000 favorites in 500 folders: a drop that moves 500 items
// from one folder to another, from the request to its commit (goal: at most 50 ms on 8 cores),
// and a drop that changes the top-level order (the journal and FavorConfig.json written with
// the commit). Each iteration is one drop, alternating direction; p50 and p95 are reported as
// counters in milliseconds.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "core/config/config_writers.h"
#include "core/config/files/global_config_set.h"
#include "core/favorites/drag/drag_journal.h"
#include "core/favorites/drag/drag_request.h"
#include "core/favorites/drag/favorite_drag_transaction.h"
#include "core/favorites/drag/favorite_index.h"
#include "core/favorites/records/favorite_records_cache.h"
#include "core/favorites/tree/favorites_revision.h"
#include "core/model/tables/favor_table.h"
#include "core/store/store_connection.h"
#include "core/util/time.h"
#include "core/util/uuid.h"
#include "tests/support/test_root.h"

namespace qm {
namespace {

constexpr int kFolders = 500;
constexpr int kMovedItems = 500;
constexpr int kOtherItemsPerFolder = 19;

using Ids = std::vector<std::string>;

// A data root with the tree: folder0 holds the 500 items that move, each other folder 19.
class DragTree {
public:
    DragTree()
        : root_(std::filesystem::path(qm::test::test_root()) / ("favorites-drag-bench-" + new_uuid_hex())),
          layout_(make_data_layout(root_)) {
        std::filesystem::create_directories(layout_.configs);
        auto opened = open_store_connection(layout_.database);
        if (!opened) {
            throw std::runtime_error(display_core_error(opened.error()));
        }
        store_.emplace(std::move(*opened));
        std::vector<FavorRecord> records;
        FavorSettings settings;
        const Instant now = now_utc();
        for (int f = 0; f < kFolders; ++f) {
            FavorRecord folder;
            folder.id = "folder" + std::to_string(f);
            folder.is_folder = true;
            folder.kind = ClipKind::FavoriteClipItem;
            folder.name = folder.id;
            folder.create_time = folder.update_time = now;
            const int items = f == 0 ? kMovedItems : kOtherItemsPerFolder;
            std::vector<FavorRecord> children;
            for (int i = 0; i < items; ++i) {
                FavorRecord item;
                item.id = folder.id + "-item" + std::to_string(i);
                item.parent_id = folder.id;
                item.name = "item " + std::to_string(i);
                item.body_text = "the text of favorite " + item.id;
                item.create_time = item.update_time = now;
                folder.children.push_back(item.id);
                children.push_back(std::move(item));
            }
            if (f == 0) {
                moved_ = folder.children;
            }
            records.push_back(std::move(folder));
            records.insert(records.end(), children.begin(), children.end());
            settings.root_children.push_back("folder" + std::to_string(f));
        }
        // Parents first, so that the batch insert finds each folder.
        if (auto inserted = insert_favor_items(*store_, records, -1); !inserted) {
            throw std::runtime_error(display_core_error(inserted.error()));
        }
        (void)save_favor_config(favor_config_file(layout_), settings);
    }
    ~DragTree() {
        store_.reset();
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }

    // One drop, timed from reading the request to the end of the commit, through the favorites
    // cache as the host runs it (the revision read before it is what a client shows).
    double drop(Json params) {
        auto revision = read_drag_revision_locked(*store_, layout_, &records_);
        params["expectedRevision"] = revision.value();
        params["operationId"] = new_uuid_hex();
        const auto start = std::chrono::steady_clock::now();
        auto request = read_drag_request(params);
        auto outcome = run_favorite_drag(*store_, layout_, request.value(),
                                         commit_store_transaction, &records_);
        const auto end = std::chrono::steady_clock::now();
        if (!outcome) {
            throw std::runtime_error(outcome.error());
        }
        return std::chrono::duration<double, std::milli>(end - start).count();
    }

    const Ids& moved() const { return moved_; }
    StoreConnection& store() { return *store_; }

private:
    std::filesystem::path root_;
    DataLayout layout_;
    std::optional<StoreConnection> store_;
    FavoriteRecordsCache records_;
    Ids moved_;
};

void report_percentiles(benchmark::State& state, std::vector<double> times) {
    std::ranges::sort(times);
    const auto at = [&](double q) {
        return times[std::min(times.size() - 1, static_cast<std::size_t>(q * times.size()))];
    };
    state.counters["p50_ms"] = at(0.50);
    state.counters["p95_ms"] = at(0.95);
}

Json move_params(const Ids& items, const std::string& from, const std::string& to) {
    Json params = Json::object();
    params["sourceParentId"] = from;
    params["itemIds"] = items;
    params["targetParentId"] = to;
    params["placement"] = "into";
    return params;
}

void BM_MoveFiveHundredItemsBetweenFolders(benchmark::State& state) {
    DragTree tree;
    std::vector<double> times;
    bool forth = true;
    for (auto _ : state) {
        const double ms = forth ? tree.drop(move_params(tree.moved(), "folder0", "folder250"))
                                : tree.drop(move_params(tree.moved(), "folder250", "folder0"));
        forth = !forth;
        state.SetIterationTime(ms / 1000.0);
        times.push_back(ms);
    }
    report_percentiles(state, std::move(times));
}
BENCHMARK(BM_MoveFiveHundredItemsBetweenFolders)->UseManualTime()->Iterations(30)->Unit(
    benchmark::kMillisecond);

void BM_TopLevelReorder(benchmark::State& state) {
    DragTree tree;
    std::vector<double> times;
    bool forth = true;
    for (auto _ : state) {
        Json params = Json::object();
        params["itemIds"] = Ids{"folder499"};
        params["sourceParentId"] = nullptr;
        params["targetParentId"] = nullptr;
        params["anchorId"] = forth ? "folder0" : "folder498";
        params["placement"] = forth ? "before" : "after";
        forth = !forth;
        const double ms = tree.drop(std::move(params));
        state.SetIterationTime(ms / 1000.0);
        times.push_back(ms);
    }
    report_percentiles(state, std::move(times));
}
BENCHMARK(BM_TopLevelReorder)->UseManualTime()->Iterations(30)->Unit(benchmark::kMillisecond);

// The whole-tree steps: the full read (which a move no longer repeats after its writes), the
// revision of every record (a drop writes only its rows' items again) and the drag index.
void BM_ReadAllFavorites(benchmark::State& state) {
    DragTree tree;
    for (auto _ : state) {
        benchmark::DoNotOptimize(select_all_favor_items(tree.store()));
    }
}
BENCHMARK(BM_ReadAllFavorites)->Unit(benchmark::kMillisecond);

void BM_FavoritesRevision(benchmark::State& state) {
    DragTree tree;
    const std::vector<FavorRecord> records = select_all_favor_items(tree.store()).value();
    const Ids roots;
    for (auto _ : state) {
        benchmark::DoNotOptimize(compute_favorites_revision(records, roots));
    }
}
BENCHMARK(BM_FavoritesRevision)->Unit(benchmark::kMillisecond);

void BM_FavoriteIndex(benchmark::State& state) {
    DragTree tree;
    const std::vector<FavorRecord> records = select_all_favor_items(tree.store()).value();
    const Ids roots;
    for (auto _ : state) {
        benchmark::DoNotOptimize(build_favorite_index(records, roots));
    }
}
BENCHMARK(BM_FavoriteIndex)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qm
