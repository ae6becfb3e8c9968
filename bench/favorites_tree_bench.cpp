// The favorites' read side through the router's in-process call, the reply's JSON text
// included (goal: at most 20 ms on 8 cores): favor.tree.get, favor.search of one folder's page
// and favor.search of a text query's page, over a native store of 10,000 favorites in 500
// folders (100 of them nested one level below another). BM_FavoritesTreeReply is the tree as
// the RPC endpoint answers it, the whole reply envelope written as text (the tree straight to
// text, no JSON value built). BM_FavoritesWindowTree is the favorites window's tree as its loader
// reads it in this process (BM_FavoritesWindowTreeThroughJson: the JSON snapshot read back). The
// store is filled once, in a folder of its own under the test
// root that is removed at the end. Counters p50_ms and p95_ms.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "bridge/method_table.h"
#include "bridge/router.h"
#include "core/config/data_layout.h"
#include "core/favorites/service/favorite_tree.h"
#include "core/host/host_favorites_context.h"
#include "core/host/host_handle.h"
#include "core/model/favor_record.h"
#include "core/model/tables/favor_table.h"
#include "core/store/store_connection.h"
#include "core/util/uuid.h"
#include "tests/support/blank_host.h"
#include "tests/support/favorites_test_context.h"
#include "tests/support/test_root.h"
#include "ui/app/window_hosts/core_favorites_host.h"
#include "ui/favorites/favorites_loader.h"

namespace qm {
namespace {

constexpr int kFolders = 500;
constexpr int kNestedFolders = 100;
constexpr int kFavorites = 10'000;

const char* const kWords[] = {"invoice", "meeting", "recipe", "holiday", "report", "budget",
                              "garden",  "kernel",  "travel", "music",   "photo",  "letter"};

FavorRecord make_record(std::string id, std::optional<std::string> parent, bool folder, int n) {
    FavorRecord record;
    record.id = std::move(id);
    record.parent_id = std::move(parent);
    record.is_folder = folder;
    record.kind = folder ? ClipKind::FavoriteClipItem : ClipKind::TextClipItem;
    record.name = std::string(kWords[n % 12]) + " " + std::to_string(n);
    if (!folder) {
        record.body_text = "Notes about the " + std::string(kWords[(n * 7) % 12]) + " of week " +
                           std::to_string(n % 52) + ", kept for later use.";
    }
    record.create_time = Instant{1'700'000'000 + n, 0};
    record.update_time = Instant{1'700'000'000 + (n * 37) % kFavorites, 0};
    return record;
}

// A host around a filled native store; removed with its folder when dropped.
class FavoritesBenchHost {
public:
    FavoritesBenchHost()
        : folder_(std::filesystem::path(qm::test::test_root()) / ("favorites-bench-" + new_uuid_hex())) {
        host_ = test::blank_host_core(0);
        host_.layout = std::make_shared<const DataLayout>(make_data_layout(folder_));
        std::filesystem::create_directories(folder_);
        auto opened = open_store_connection(host_.layout->database);
        if (!opened) {
            error_ = display_core_error(opened.error());
            return;
        }
        host_.store = std::make_shared<Guarded<StoreConnection>>(std::move(*opened));
        qm::test::install_favorites_test_context(host_);
        std::vector<FavorRecord> folders;
        for (int i = 0; i < kFolders; ++i) {
            std::optional<std::string> parent;
            if (i >= kFolders - kNestedFolders) {
                parent = "folder" + std::to_string(i - (kFolders - kNestedFolders));
            }
            folders.push_back(make_record("folder" + std::to_string(i), parent, true, i));
        }
        // Parents first: each batch's parents exist when it is inserted.
        if (!insert(std::span(folders).first(kFolders - kNestedFolders)) ||
            !insert(std::span(folders).subspan(kFolders - kNestedFolders))) {
            return;
        }
        const int per_folder = (kFavorites - kFolders) / kFolders;
        for (int f = 0; f < kFolders; ++f) {
            std::vector<FavorRecord> items;
            for (int i = 0; i < per_folder; ++i) {
                const int n = kFolders + f * per_folder + i;
                items.push_back(make_record(new_uuid_hex(), "folder" + std::to_string(f), false, n));
            }
            if (!insert(items)) {
                return;
            }
        }
        ready_ = true;
    }
    ~FavoritesBenchHost() {
        host_.store.reset();
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    FavoritesBenchHost(const FavoritesBenchHost&) = delete;
    FavoritesBenchHost& operator=(const FavoritesBenchHost&) = delete;

    bool ready() const { return ready_; }
    const std::string& error() const { return error_; }
    const HostCore& host() const { return host_; }

private:
    bool insert(std::span<const FavorRecord> records) {
        auto inserted = insert_favor_items(*host_.store->lock(), records, -1);
        if (!inserted) {
            error_ = display_core_error(inserted.error());
        }
        return inserted.has_value();
    }

    std::filesystem::path folder_;
    HostCore host_;
    std::string error_ = "not filled";
    bool ready_ = false;
};

FavoritesBenchHost& bench_host() {
    static FavoritesBenchHost host;
    return host;
}

// Times `reply`, which answers the reply's text or fails with an error text.
template <typename Reply>
void time_reply(benchmark::State& state, Reply reply_text) {
    FavoritesBenchHost& filled = bench_host();
    if (!filled.ready()) {
        state.SkipWithError(filled.error().c_str());
        return;
    }
    std::vector<double> millis;
    std::size_t bytes = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        Expected<std::string, std::string> text = reply_text(filled.host());
        if (!text) {
            state.SkipWithError(text.error().c_str());
            return;
        }
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(elapsed.count());
        millis.push_back(elapsed.count() * 1000.0);
        bytes = text->size();
        benchmark::DoNotOptimize(text->data());
    }
    std::ranges::sort(millis);
    const auto at = [&](double fraction) {
        return millis[std::min(millis.size() - 1,
                               static_cast<std::size_t>(fraction * static_cast<double>(millis.size())))];
    };
    state.counters["p50_ms"] = at(0.50);
    state.counters["p95_ms"] = at(0.95);
    state.counters["reply_bytes"] = static_cast<double>(bytes);
}

void time_method(benchmark::State& state, std::string_view method, const Json& params) {
    time_reply(state, [&](const HostCore& host) -> Expected<std::string, std::string> {
        auto reply = call_host_method(host, method, params);
        if (!reply) {
            return std::unexpected(std::move(reply.error()));
        }
        return reply->dump();
    });
}

void BM_FavoritesTreeReply(benchmark::State& state) {
    time_reply(state, [](const HostCore& host) -> Expected<std::string, std::string> {
        std::string text = run_host_request_text(host, R"({"id":"bench","method":"favor.tree.get"})");
        if (!text.starts_with(R"({"id":"bench","ok":true,)")) {
            return std::unexpected(text.substr(0, 200));
        }
        return text;
    });
}

// The favorites window's tree as its loader reads it in this process: the values the core hands
// it (fetch_favorites_tree), and before that the JSON snapshot read back into the same tree.
void BM_FavoritesWindowTree(benchmark::State& state) {
    time_reply(state, [](const HostCore& host) -> Expected<std::string, std::string> {
        auto tree = fetch_favorites_tree(*core_favorites_host(host), "");
        if (!tree) {
            return std::unexpected(std::move(tree.error()));
        }
        if (!tree->has_value() || (*tree)->items.size() != kFavorites) {
            return std::unexpected(std::string("the tree does not hold every favorite"));
        }
        return (*tree)->drag_revision;
    });
}
void BM_FavoritesWindowTreeThroughJson(benchmark::State& state) {
    time_reply(state, [](const HostCore& host) -> Expected<std::string, std::string> {
        auto reply = get_favor_tree(favorites_context(host));
        if (!reply) {
            return std::unexpected(reply.error().message);
        }
        auto tree = read_favorite_tree(*reply);
        if (!tree || tree->items.size() != kFavorites) {
            return std::unexpected(std::string("the tree does not hold every favorite"));
        }
        return tree->drag_revision;
    });
}

void BM_FavoritesTree(benchmark::State& state) {
    time_method(state, "favor.tree.get", Json());
}
void BM_FavoritesFolderPage(benchmark::State& state) {
    time_method(state, "favor.search", Json{{"parentId", "folder250"}});
}
void BM_FavoritesQueryPage(benchmark::State& state) {
    time_method(state, "favor.search", Json{{"query", "budget week 3"}});
}

BENCHMARK(BM_FavoritesTree)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(40);
BENCHMARK(BM_FavoritesTreeReply)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(40);
BENCHMARK(BM_FavoritesWindowTree)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(40);
BENCHMARK(BM_FavoritesWindowTreeThroughJson)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(40);
BENCHMARK(BM_FavoritesFolderPage)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(40);
BENCHMARK(BM_FavoritesQueryPage)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(40);

}  // namespace
}  // namespace qm
