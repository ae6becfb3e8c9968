// The store at history sizes users reach: storing 10,000 text clips (one by one, as the capture
// does, and as one batch), reading the quick-paste page of the newest 50 out of 100,000 clips,
// and opening an older edition's file of 100,000 clip documents up to a finished projection.
// Every case works on its own database under the test root, removed afterwards. Storing one by
// one runs a second time on a tmpfs (/dev/shm): the store sets no pragma, so every commit waits
// for the disk to flush, and only the tmpfs figure shows the work per clip without that wait.

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <sys/statfs.h>

#include <linux/magic.h>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "core/model/clip_record.h"
#include "core/model/tables/clip_table.h"
#include "core/store/legacy_cache.h"
#include "core/store/sqlite_statement.h"
#include "core/store/store_connection.h"
#include "core/util/json.h"
#include "core/util/time.h"
#include "core/util/uuid.h"
#include "tests/support/test_root.h"

namespace qm {
namespace {

constexpr int kInsertedClips = 10'000;
constexpr int kHistoryClips = 100'000;

// Where a case keeps its database: under the test root, or on a tmpfs.
enum class Place { TestRoot, Tmpfs };

bool on_tmpfs(const std::filesystem::path& folder) {
    struct statfs info {};
    return ::statfs(folder.c_str(), &info) == 0 && info.f_type == TMPFS_MAGIC;
}

// The folder that holds the case folders of a place; none when the machine has no tmpfs at
// /dev/shm.
std::optional<std::filesystem::path> place_folder(Place place) {
    if (place == Place::TestRoot) {
        return std::filesystem::path(qm::test::test_root());
    }
    const std::filesystem::path shm = "/dev/shm";
    if (!on_tmpfs(shm)) {
        return std::nullopt;
    }
    return shm;
}

// A fresh folder inside `base`, removed when dropped.
class BenchFolder {
public:
    explicit BenchFolder(const std::filesystem::path& base = qm::test::test_root())
        : path_(base / ("store-bench-" + new_uuid_hex())) {
        std::filesystem::create_directories(path_);
    }
    ~BenchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    BenchFolder(const BenchFolder&) = delete;
    BenchFolder& operator=(const BenchFolder&) = delete;

    std::filesystem::path database() const { return path_ / "userdata.db"; }

private:
    std::filesystem::path path_;
};

// Text clips of about 120 bytes, one millisecond apart; one in 10,000 is pinned.
std::vector<ClipRecord> text_clips(int count) {
    std::vector<ClipRecord> clips;
    clips.reserve(static_cast<std::size_t>(count));
    const std::int64_t start = 1'704'067'200'000;
    for (int i = 0; i < count; ++i) {
        ClipRecord clip = new_text_clip(
            "Clip number " + std::to_string(i) +
                ": the quick brown fox jumps over the lazy dog, then copies it again.",
            "editor.exe");
        clip.create_time = from_unix_millis(start + i);
        clip.update_time = clip.create_time;
        clip.is_top = i % 10'000 == 0;
        clips.push_back(std::move(clip));
    }
    return clips;
}

bool open_native(const std::filesystem::path& file, StoreConnection& store,
                 benchmark::State& state) {
    auto opened = open_store_connection(file);
    if (!opened) {
        state.SkipWithError(display_core_error(opened.error()).c_str());
        return false;
    }
    store = std::move(*opened);
    return true;
}

// Runs `store_clips` on a fresh native store in its own folder inside `base` each iteration;
// making, opening, closing and removing the store are not timed. `store_clips` returns false
// (having reported why) to end the case.
template <typename StoreClips>
void time_on_fresh_stores(benchmark::State& state, const std::filesystem::path& base,
                          StoreClips&& store_clips) {
    for (auto _ : state) {
        state.PauseTiming();
        std::optional<BenchFolder> folder(std::in_place, base);
        StoreConnection store;
        if (!open_native(folder->database(), store, state)) {
            return;
        }
        state.ResumeTiming();
        if (!store_clips(store)) {
            return;
        }
        state.PauseTiming();
        store = StoreConnection{};
        folder.reset();
        state.ResumeTiming();
    }
}

// Each clip in its own commit, as the capture stores them. The time per clip is wall time: on
// the test root's disk it includes the flush of every commit, on a tmpfs it is the store's own
// work (the CPU column shows that part in both places).
void BM_InsertTextClipsOneByOne(benchmark::State& state, Place place) {
    const std::optional<std::filesystem::path> base = place_folder(place);
    if (!base) {
        state.SkipWithError("no tmpfs at /dev/shm on this machine");
        return;
    }
    state.SetLabel(base->string() + (on_tmpfs(*base) ? " (tmpfs)" : " (not tmpfs)"));
    const std::vector<ClipRecord> clips = text_clips(kInsertedClips);
    time_on_fresh_stores(state, *base, [&](StoreConnection& store) {
        for (const ClipRecord& clip : clips) {
            if (!insert_clip_item_row(store, clip, true)) {
                state.SkipWithError("insert failed");
                return false;
            }
        }
        return true;
    });
    const auto clips_stored = static_cast<double>(state.iterations() * kInsertedClips);
    state.SetItemsProcessed(state.iterations() * kInsertedClips);
    state.counters["per_clip"] =
        benchmark::Counter(clips_stored, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_InsertTextClipsAsOneBatch(benchmark::State& state) {
    const std::vector<ClipRecord> clips = text_clips(kInsertedClips);
    time_on_fresh_stores(state, qm::test::test_root(), [&](StoreConnection& store) {
        if (!insert_clip_item_rows(store, clips)) {
            state.SkipWithError("batch insert failed");
            return false;
        }
        return true;
    });
    state.SetItemsProcessed(state.iterations() * kInsertedClips);
}

// Opens a native store in `folder` holding the 100,000-clip history; false (reported) when
// that fails.
bool open_full_history(const BenchFolder& folder, StoreConnection& store, benchmark::State& state) {
    if (!open_native(folder.database(), store, state)) {
        return false;
    }
    if (!insert_clip_item_rows(store, text_clips(kHistoryClips))) {
        state.SkipWithError("filling the history failed");
        return false;
    }
    return true;
}

void BM_QuickPastePageNewest50Of100k(benchmark::State& state) {
    BenchFolder folder;
    StoreConnection store;
    if (!open_full_history(folder, store, state)) {
        return;
    }
    std::size_t listed = 0;
    for (auto _ : state) {
        auto page = select_clip_page_with_pinned(store, 50);
        if (!page) {
            state.SkipWithError("page read failed");
            return;
        }
        listed = page->size();
        benchmark::DoNotOptimize(page);
    }
    state.counters["rows"] = static_cast<double>(listed);
}

void BM_RecentClipsOf100k(benchmark::State& state) {
    BenchFolder folder;
    StoreConnection store;
    if (!open_full_history(folder, store, state)) {
        return;
    }
    for (auto _ : state) {
        auto recent = select_recent_clip_items(store);
        if (!recent) {
            state.SkipWithError("recent read failed");
            return;
        }
        benchmark::DoNotOptimize(recent);
    }
}

// Writes an older edition's file with `count` text clip documents (and row tokens).
bool write_legacy_file(const std::filesystem::path& file, int count) {
    sqlite3* raw = nullptr;
    const int code =
        sqlite3_open_v2(file.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    SqliteDatabase db(raw);
    if (code != SQLITE_OK) {
        return false;
    }
    std::string schema;
    for (const char* table : {"clip_item", "favor_item", "UsageInfo"}) {
        schema += "CREATE TABLE \"";
        schema += table;
        schema +=
            "\" (Id TEXT PRIMARY KEY NOT NULL, Data TEXT, ObjectType TEXT, "
            "CreatedTime DATETIME NOT NULL, UpdateTime DATETIME NOT NULL, RowToken TEXT);";
    }
    schema += "BEGIN;";
    if (!execute_sql_batch(db.get(), schema)) {
        return false;
    }
    auto insert = SqliteStatement::prepare(
        db.get(),
        "INSERT INTO clip_item (Id, Data, CreatedTime, UpdateTime, RowToken) "
        "VALUES (?1, ?2, '2024-01-01 00:00:00', '2024-01-01 00:00:00', ?3)");
    if (!insert) {
        return false;
    }
    const std::int64_t start = 1'704'067'200;
    for (int i = 0; i < count; ++i) {
        const std::string id = new_uuid_hex();
        const std::string time = format_rfc3339_offset(Instant{start + i, 0}, 0);
        const std::string data = "{\"Id\":" + json_quote(id) +
                                 ",\"CreateTime\":" + json_quote(time) +
                                 ",\"UpdateTime\":" + json_quote(time) +
                                 ",\"IsTop\":false,\"Item\":{\"ObjType\":1," + "\"Text\":" +
                                 json_quote("Legacy clip " + std::to_string(i) +
                                            ": the quick brown fox jumps over the lazy dog.") +
                                 "}}";
        const std::vector<SqlValue> values = {id, data, new_uuid_hex()};
        if (!insert->reset() || !insert->bind_all(values) || !insert->step()) {
            return false;
        }
    }
    return execute_sql_batch(db.get(), "COMMIT;").has_value();
}

void BM_OpenLegacy100kAndProject(benchmark::State& state) {
    BenchFolder folder;
    if (!write_legacy_file(folder.database(), kHistoryClips)) {
        state.SkipWithError("writing the legacy file failed");
        return;
    }
    for (auto _ : state) {
        auto opened = open_store_connection(folder.database());
        if (!opened || !opened->is_legacy()) {
            state.SkipWithError("legacy open failed");
            return;
        }
        StoreConnection store = std::move(*opened);
        if (auto ready = prepare_legacy_bridge(store); !ready) {
            state.SkipWithError(ready.error().message.c_str());
            return;
        }
        state.PauseTiming();
        auto counts = count_clip_items_by_pin(store);
        if (!counts || counts->unpinned != kHistoryClips) {
            state.SkipWithError("projection incomplete");
            return;
        }
        store = StoreConnection{};
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kHistoryClips);
}

BENCHMARK_CAPTURE(BM_InsertTextClipsOneByOne, test_root, Place::TestRoot)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
BENCHMARK_CAPTURE(BM_InsertTextClipsOneByOne, tmpfs, Place::Tmpfs)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
BENCHMARK(BM_InsertTextClipsAsOneBatch)->Unit(benchmark::kMillisecond)->Iterations(5);
// Fixed iteration counts: each run fills its own 100,000-row history once.
BENCHMARK(BM_QuickPastePageNewest50Of100k)->Unit(benchmark::kMicrosecond)->Iterations(500);
BENCHMARK(BM_RecentClipsOf100k)->Unit(benchmark::kMicrosecond)->Iterations(500);
BENCHMARK(BM_OpenLegacy100kAndProject)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace qm
