// The history search on a history of 100,000 mixed clips (texts of 20 to 2,000 characters, a
// fifth of them Chinese, a few pinned, creation times spread over two years), first page of 50:
// a new typed query on every call (the ranked-id slot misses, the in-memory copies are warm),
// one word typed a key at a time (each keystroke's time), the same query asked again (per query
// kind), the empty query, what a write costs the next search (the copies are advanced over it),
// and what a page's reply costs (rows, JSON objects, text) per query kind. Each case runs with 8
// and with 2 processors (as the host's system facts report them) and reports the median and 90th
// percentile of its calls; the cache's memory is reported as a counter. The store is built once per
// process in a folder under the test root, removed at exit.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <utility>
#include <vector>

#include "bench/support/fixed_processors.h"
#include "bench/support/mixed_history.h"
#include "core/history/history_index.h"
#include "core/history/history_search_cache.h"
#include "core/history/service/clip_text_items.h"
#include "core/history/service/history_search.h"
#include "core/host/host_handle.h"
#include "core/model/clipboard_item_dto.h"
#include "core/model/tables/clip_table.h"
#include "core/search/matching/text_match.h"
#include "core/store/store_connection.h"
#include "core/util/time.h"
#include "core/util/uuid.h"
#include "platform/api/platform.h"
#include "platform/api/system_info.h"
#include "tests/support/blank_host.h"
#include "tests/support/host_fakes.h"
#include "tests/support/test_root.h"

namespace qm {
namespace {

using bench::ChineseWord;
using bench::kChineseWords;
using bench::kEnglishWords;
using bench::mixed_history;

constexpr int kHistoryClips = 100'000;

using bench::FixedProcessors;

// The store and a host around it for each processor count, built on first use and removed
// when the process ends.
class BenchHistory {
public:
    BenchHistory()
        : folder_(std::filesystem::path(qm::test::test_root()) /
                  ("history-bench-" + new_uuid_hex())) {
        std::filesystem::create_directories(folder_);
        auto opened = open_store_connection(folder_ / "userdata.db");
        if (!opened) {
            error_ = display_core_error(opened.error());
            return;
        }
        if (!insert_clip_item_rows(*opened, mixed_history(kHistoryClips))) {
            error_ = "filling the history failed";
            return;
        }
        base_ = test::blank_host_core(0);
        base_.store = std::make_shared<Guarded<StoreConnection>>(std::move(*opened));
        test::FakeServices fakes;
        fakes.paste->on_foreground_process_name = [](const HostCore&) { return std::string(); };
        fakes.install(base_);
    }
    ~BenchHistory() {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }

    const std::optional<std::string>& error() const { return error_; }

    // A host over the shared store with its own cache, seeing `processors` processors.
    HostCore host(std::uint32_t processors) {
        HostCore host = base_;
        auto facts = std::make_shared<platform::Platform>();
        facts->system = std::make_shared<FixedProcessors>(processors);
        host.platform = std::move(facts);
        host.history_search_cache = std::make_shared<HistorySearchCache>();
        return host;
    }

    SharedStore store() { return base_.store; }

private:
    std::filesystem::path folder_;
    std::optional<std::string> error_;
    HostCore base_;
};

BenchHistory& history() {
    static BenchHistory built;
    return built;
}

std::vector<std::string> latin_trigrams() {
    std::set<std::string> seen;
    std::vector<std::string> queries;
    for (const std::string_view text : kEnglishWords) {
        for (std::size_t i = 0; i + 3 <= text.size(); ++i) {
            std::string trigram(text.substr(i, 3));
            if (seen.insert(trigram).second) {
                queries.push_back(std::move(trigram));
            }
        }
    }
    return queries;
}

std::vector<std::string> chinese_queries(const char* ChineseWord::*member) {
    std::set<std::string> seen;
    std::vector<std::string> queries;
    for (const ChineseWord& word : kChineseWords) {
        if (seen.insert(word.*member).second) {
            queries.emplace_back(word.*member);
        }
    }
    return queries;
}

struct Percentiles {
    double p50 = 0;
    double p90 = 0;
};

Percentiles percentiles(std::vector<double> millis) {
    if (millis.empty()) {
        return {};
    }
    std::ranges::sort(millis);
    const auto at = [&](double q) {
        return millis[std::min(millis.size() - 1, static_cast<std::size_t>(q * millis.size()))];
    };
    return {at(0.5), at(0.9)};
}

void report(benchmark::State& state, const std::vector<double>& millis) {
    const Percentiles p = percentiles(millis);
    state.counters["p50_ms"] = p.p50;
    state.counters["p90_ms"] = p.p90;
}

Json page_params(std::string_view query) {
    return Json{{"webSessionId", "bench"}, {"query", query}, {"skip", 0}, {"take", 50}};
}

// The host of the shared history for `processors`, its copies warmed by one search of
// `warm_query`; none (the case skipped with the reason) when the history or that search failed.
std::optional<HostCore> warmed_host(benchmark::State& state, std::uint32_t processors,
                                    std::string_view warm_query) {
    if (history().error()) {
        state.SkipWithError(history().error()->c_str());
        return std::nullopt;
    }
    HostCore host = history().host(processors);
    const Json warm = page_params(warm_query);
    if (!search_clip_items(host, &warm)) {
        state.SkipWithError("warm-up failed");
        return std::nullopt;
    }
    return host;
}

// One timed search; false (reported) when it failed.
bool timed_search(benchmark::State& state, const HostCore& host, const Json& params,
                  std::vector<double>& millis) {
    const auto start = std::chrono::steady_clock::now();
    auto reply = search_clip_items(host, &params);
    const auto end = std::chrono::steady_clock::now();
    if (!reply) {
        state.SkipWithError(reply.error().message.c_str());
        return false;
    }
    benchmark::DoNotOptimize(reply);
    const double seconds = std::chrono::duration<double>(end - start).count();
    state.SetIterationTime(seconds);
    millis.push_back(seconds * 1000.0);
    return true;
}

// The same search timed on every iteration, its percentiles reported; false (reported) when a
// search failed.
bool time_repeated_search(benchmark::State& state, const HostCore& host, const Json& params) {
    std::vector<double> millis;
    for (auto _ : state) {
        if (!timed_search(state, host, params, millis)) {
            return false;
        }
    }
    report(state, millis);
    return true;
}

enum class QueryKind { LatinTrigram, PinyinInitials, FullPinyin, ChineseCharacters };

std::vector<std::string> queries_of(QueryKind kind) {
    switch (kind) {
        case QueryKind::LatinTrigram:
            return latin_trigrams();
        case QueryKind::PinyinInitials:
            return chinese_queries(&ChineseWord::initials);
        case QueryKind::FullPinyin:
            return chinese_queries(&ChineseWord::pinyin);
        case QueryKind::ChineseCharacters:
            return chinese_queries(&ChineseWord::text);
    }
    return {};
}

// (a) A different query on every call: the slot always misses, the copies are warm.
void BM_TypedSearch(benchmark::State& state, QueryKind kind) {
    if (history().error()) {
        state.SkipWithError(history().error()->c_str());
        return;
    }
    const HostCore host = history().host(static_cast<std::uint32_t>(state.range(0)));
    const std::vector<std::string> queries = queries_of(kind);
    // Warm the copies (not timed).
    const Json warm = page_params("warm up");
    if (!search_clip_items(host, &warm)) {
        state.SkipWithError("warm-up failed");
        return;
    }
    std::vector<double> millis;
    std::size_t next = 0;
    std::int64_t hits = 0;
    for (auto _ : state) {
        const Json params = page_params(queries[next++ % queries.size()]);
        if (!timed_search(state, host, params, millis)) {
            return;
        }
    }
    // How many items a query of this kind finds, over its first queries.
    const std::size_t sampled = std::min<std::size_t>(queries.size(), 20);
    for (std::size_t i = 0; i < sampled; ++i) {
        const Json params = page_params(queries[i]);
        hits += search_clip_items(host, &params)->at("total").get<std::int64_t>();
    }
    report(state, millis);
    state.counters["mean_total"] = static_cast<double>(hits) / static_cast<double>(sampled);
    state.counters["queries"] = static_cast<double>(queries.size());
}

// Where a typed search's time goes: the parallel filter and rank over the warm copies alone,
// beside the whole call with the same queries (the rest is the slot's ids, the page's records
// and their rows with highlights, and the reply).
void BM_TypedSearchFilterOnly(benchmark::State& state, QueryKind kind) {
    std::optional<HostCore> warmed =
        warmed_host(state, static_cast<std::uint32_t>(state.range(0)), "warm up");
    if (!warmed) {
        return;
    }
    const HostCore host = std::move(*warmed);
    const auto snapshot = current_records(*host.history_search_cache);
    const std::vector<std::string> queries = queries_of(kind);
    std::vector<double> millis;
    std::size_t next = 0;
    for (auto _ : state) {
        FilterInputs inputs;
        inputs.query = queries[next++ % queries.size()];
        inputs.now = now_utc();
        const auto start = std::chrono::steady_clock::now();
        const FilterContext context = make_filter_context(std::move(inputs));
        const std::vector<std::size_t> ranked =
            filter_history_indices(snapshot->rows, context, make_clip_search_query(context.query),
                                   static_cast<std::size_t>(state.range(0)));
        const auto end = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(ranked.data());
        const double seconds = std::chrono::duration<double>(end - start).count();
        state.SetIterationTime(seconds);
        millis.push_back(seconds * 1000.0);
    }
    report(state, millis);
}

// The per-search preparation of a query for the prepared texts, on the calling thread.
void BM_PrepareQuery(benchmark::State& state, QueryKind kind) {
    const std::vector<std::string> queries = queries_of(kind);
    std::vector<double> millis;
    std::size_t next = 0;
    for (auto _ : state) {
        const std::string& query = queries[next++ % queries.size()];
        const auto start = std::chrono::steady_clock::now();
        ClipSearchQuery prepared = make_clip_search_query(query);
        const auto end = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(prepared);
        const double seconds = std::chrono::duration<double>(end - start).count();
        state.SetIterationTime(seconds);
        millis.push_back(seconds * 1000.0);
    }
    report(state, millis);
}

// The rows of a first page (50 records of the query's ranking) with their highlights, built on
// the calling thread: what a reply costs beyond the ranking.
void BM_PageRows(benchmark::State& state, QueryKind kind) {
    std::optional<HostCore> warmed = warmed_host(state, 8, "warm up");
    if (!warmed) {
        return;
    }
    const HostCore host = std::move(*warmed);
    const auto snapshot = current_records(*host.history_search_cache);
    const std::vector<std::string> queries = queries_of(kind);
    std::vector<double> millis;
    std::size_t next = 0;
    for (auto _ : state) {
        FilterInputs inputs;
        inputs.query = queries[next++ % queries.size()];
        const FilterContext context = make_filter_context(std::move(inputs));
        const std::vector<std::size_t> ranked = filter_history_indices(
            snapshot->rows, context, make_clip_search_query(context.query), 8);
        const std::optional<std::string> query = context.query;
        std::vector<std::string> ids;
        for (std::size_t i = 0; i < std::min<std::size_t>(50, ranked.size()); ++i) {
            ids.push_back(snapshot->rows[ranked[i]]->id);
        }
        std::unordered_map<std::string, ClipRecord> records;
        {
            const SharedStore store = history().store();
            auto connection = store->lock();
            records = select_clip_items_by_ids(*connection, ids).value_or(records);
        }
        const auto start = std::chrono::steady_clock::now();
        for (const std::string& id : ids) {
            benchmark::DoNotOptimize(build_clipboard_item_dto(records.at(id), query));
        }
        const auto end = std::chrono::steady_clock::now();
        const double seconds = std::chrono::duration<double>(end - start).count();
        state.SetIterationTime(seconds);
        millis.push_back(seconds * 1000.0);
    }
    report(state, millis);
}

// A first page's reply text as the RPC route sends it: the 50 rows (for the empty query the
// 50 newest records, without highlights), their JSON objects in the reply object, and that
// written as compact text. The rows alone, the JSON objects and the text are reported apart.
void BM_PageReply(benchmark::State& state, std::optional<QueryKind> kind) {
    std::optional<HostCore> warmed = warmed_host(state, 8, "warm up");
    if (!warmed) {
        return;
    }
    const HostCore host = std::move(*warmed);
    const auto snapshot = current_records(*host.history_search_cache);
    std::vector<std::string> queries = kind ? queries_of(*kind) : std::vector<std::string>{""};
    // The pages are ranked, and their records read from the store, before the timed loop; the
    // empty query's page is the first 50 rows of the list.
    std::vector<std::vector<ClipRecord>> pages;
    for (std::string& text : queries) {
        text = prepare_search_query(text);
        FilterInputs inputs;
        inputs.query = text;
        const FilterContext context = make_filter_context(std::move(inputs));
        std::vector<std::size_t> ranked;
        if (kind) {
            ranked = filter_history_indices(snapshot->rows, context,
                                            make_clip_search_query(context.query), 8);
        } else {
            for (std::size_t i = 0; i < std::min<std::size_t>(50, snapshot->rows.size()); ++i) {
                ranked.push_back(i);
            }
        }
        ranked.resize(std::min<std::size_t>(50, ranked.size()));
        std::vector<std::string> ids;
        for (const std::size_t index : ranked) {
            ids.push_back(snapshot->rows[index]->id);
        }
        std::unordered_map<std::string, ClipRecord> by_id;
        {
            const SharedStore store = history().store();
            auto connection = store->lock();
            by_id = select_clip_items_by_ids(*connection, ids).value_or(by_id);
        }
        std::vector<ClipRecord> page;
        for (const std::string& id : ids) {
            page.push_back(by_id.at(id));
        }
        pages.push_back(std::move(page));
    }
    std::vector<double> rows_ms;
    std::vector<double> tree_ms;
    std::vector<double> text_ms;
    std::vector<double> millis;
    std::size_t bytes = 0;
    std::size_t next = 0;
    for (auto _ : state) {
        const std::size_t pick = next++ % queries.size();
        const std::vector<ClipRecord>& page = pages[pick];
        const std::optional<std::string> query =
            kind ? std::optional<std::string>(queries[pick]) : std::nullopt;
        const auto start = std::chrono::steady_clock::now();
        std::vector<ClipboardItemDto> rows;
        rows.reserve(page.size());
        for (const ClipRecord& record : page) {
            rows.push_back(build_clipboard_item_dto(record, query));
        }
        const auto rows_at = std::chrono::steady_clock::now();
        Json items = Json::array();
        for (ClipboardItemDto& row : rows) {
            items.push_back(clipboard_item_dto_to_json(std::move(row)));
        }
        Json reply = Json::object();
        reply["items"] = std::move(items);
        reply["hits"] = Json::array();
        const auto tree_at = std::chrono::steady_clock::now();
        const std::string text = dump_json_compact(reply);
        const auto end = std::chrono::steady_clock::now();
        bytes = text.size();
        benchmark::DoNotOptimize(text.data());
        const double seconds = std::chrono::duration<double>(end - start).count();
        state.SetIterationTime(seconds);
        millis.push_back(seconds * 1000.0);
        rows_ms.push_back(std::chrono::duration<double, std::milli>(rows_at - start).count());
        tree_ms.push_back(std::chrono::duration<double, std::milli>(tree_at - rows_at).count());
        text_ms.push_back(std::chrono::duration<double, std::milli>(end - tree_at).count());
    }
    report(state, millis);
    state.counters["rows_p50_ms"] = percentiles(rows_ms).p50;
    state.counters["tree_p50_ms"] = percentiles(tree_ms).p50;
    state.counters["text_p50_ms"] = percentiles(text_ms).p50;
    state.counters["reply_kB"] = static_cast<double>(bytes) / 1000.0;
}

// (c) The first page without a query.
void BM_EmptyQueryFirstPage(benchmark::State& state) {
    if (history().error()) {
        state.SkipWithError(history().error()->c_str());
        return;
    }
    const HostCore host = history().host(static_cast<std::uint32_t>(state.range(0)));
    const Json params = page_params("");
    const Json warm = page_params("warm up");
    if (!search_clip_items(host, &params) || !search_clip_items(host, &warm)) {
        state.SkipWithError("first search failed");
        return;
    }
    if (!time_repeated_search(state, host, params)) {
        return;
    }
    state.counters["cache_MiB"] =
        static_cast<double>(history_cache_heap_bytes(*host.history_search_cache)) / (1 << 20);
}

// (d) After a write through the host's connection the copies are stale: the next typed search
// reads the written row again and advances the history rows over it; the empty-query page does
// the same when the history rows are loaded, else it reloads the light rows. The write itself
// is not timed.
void BM_SearchAfterWrite(benchmark::State& state, bool typed) {
    // A program that has been searched in holds its history rows.
    std::optional<HostCore> warmed =
        warmed_host(state, static_cast<std::uint32_t>(state.range(0)), "warm up");
    if (!warmed) {
        return;
    }
    const HostCore host = std::move(*warmed);
    const std::vector<std::string> queries = latin_trigrams();
    std::vector<double> millis;
    std::size_t next = 0;
    for (auto _ : state) {
        {
            const SharedStore store = history().store();
            auto connection = store->lock();
            ClipRecord clip = new_text_clip("bench write " + std::to_string(next), "code.exe");
            if (!insert_clip_item_row(*connection, clip, true)) {
                state.SkipWithError("write failed");
                return;
            }
        }
        const Json params = page_params(typed ? queries[next++ % queries.size()] : "");
        if (!timed_search(state, host, params, millis)) {
            return;
        }
    }
    report(state, millis);
    state.counters["cache_MiB"] =
        static_cast<double>(history_cache_heap_bytes(*host.history_search_cache)) / (1 << 20);
}

// Where a reload's time goes: reading every row under the store lock, then (with no lock)
// decoding the records and building the history rows with their search texts.
void BM_RebuildPieces(benchmark::State& state) {
    if (history().error()) {
        state.SkipWithError(history().error()->c_str());
        return;
    }
    const auto processors = static_cast<std::size_t>(state.range(0));
    std::vector<double> load_ms;
    std::vector<double> build_ms;
    std::size_t bytes = 0;
    std::size_t text_bytes = 0;
    std::size_t index_bytes = 0;
    std::vector<double> index_ms;
    double candidates_pct = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        std::optional<LoadedHistoryRows> loaded;
        const SharedStore store = history().store();
        {
            auto connection = store->lock();
            auto all = load_history_rows(*connection);
            if (!all) {
                state.SkipWithError("load failed");
                return;
            }
            loaded = std::move(*all);
        }
        const auto loaded_at = std::chrono::steady_clock::now();
        const StoreChangeStamp stamp = loaded->stamp;
        const auto built = build_records_snapshot(
            std::move(*loaded), records_while_unchanged(*store, stamp), processors);
        const auto built_at = std::chrono::steady_clock::now();
        if (!built) {
            state.SkipWithError("decoding failed");
            return;
        }
        const auto& snapshot = *built;
        bytes = records_snapshot_heap_bytes(*snapshot);
        text_bytes = 0;
        for (const HistoryIndexRowHandle& row : snapshot->rows) {
            text_bytes += sizeof(ClipSearchTexts) + clip_search_texts_heap_bytes(row->texts);
        }
        {
            // The index alone, built again from the snapshot's texts.
            std::vector<const ClipSearchTexts*> texts;
            for (const HistoryIndexRowHandle& row : snapshot->rows) {
                texts.push_back(&row->texts);
            }
            const auto index_start = std::chrono::steady_clock::now();
            const auto index = build_search_gram_index(texts, processors);
            index_ms.push_back(std::chrono::duration<double, std::milli>(
                                   std::chrono::steady_clock::now() - index_start)
                                   .count());
            // How much of the history the index leaves to test, over typed queries.
            double share = 0;
            const char* const typed[] = {"rep", "report", "budg",     "cale", "cont",
                                         "zg",  "sj",     "zhongguo", "中国", "sche"};
            for (const char* q : typed) {
                const auto found = candidate_positions(*index, make_clip_search_query(q));
                share += found ? static_cast<double>(found->size()) / texts.size() : 1.0;
            }
            candidates_pct = 100.0 * share / std::size(typed);
            index_bytes = search_gram_index_heap_bytes(*index) +
                          snapshot->index.origins.capacity() * 2 * sizeof(std::uint32_t);
        }
        load_ms.push_back(std::chrono::duration<double, std::milli>(loaded_at - start).count());
        build_ms.push_back(std::chrono::duration<double, std::milli>(built_at - loaded_at).count());
        state.SetIterationTime(std::chrono::duration<double>(built_at - start).count());
    }
    state.counters["read_p50_ms"] = percentiles(load_ms).p50;
    state.counters["decode_p50_ms"] = percentiles(build_ms).p50;
    state.counters["snapshot_MiB"] = static_cast<double>(bytes) / (1 << 20);
    state.counters["of_which_texts_MiB"] = static_cast<double>(text_bytes) / (1 << 20);
    state.counters["of_which_index_ms"] = percentiles(index_ms).p50;
    state.counters["candidates_pct"] = candidates_pct;
    state.counters["of_which_index_MiB"] = static_cast<double>(index_bytes) / (1 << 20);
}

void processor_counts(benchmark::internal::Benchmark* bench) {
    bench->Arg(8)->Arg(2)->ArgName("processors");
    bench->Unit(benchmark::kMillisecond)->UseManualTime();
}

std::string_view query_kind_name(QueryKind kind) {
    switch (kind) {
        case QueryKind::LatinTrigram:
            return "latin_trigram";
        case QueryKind::PinyinInitials:
            return "pinyin_initials";
        case QueryKind::FullPinyin:
            return "full_pinyin";
        case QueryKind::ChineseCharacters:
            return "chinese_characters";
    }
    return "unknown";
}

// Registers `name`/<query kind> for each kind, with `latin_iterations` for the Latin kind (its
// query list is longer) and `iterations` for the others. `per_processor_count` runs each with 8
// and with 2 processors.
void register_per_query_kind(std::string_view name, void (*bench)(benchmark::State&, QueryKind),
                             std::initializer_list<QueryKind> kinds, std::int64_t iterations,
                             std::int64_t latin_iterations, bool per_processor_count) {
    for (const QueryKind kind : kinds) {
        const std::string full_name = std::string(name) + "/" + std::string(query_kind_name(kind));
        auto* registered = benchmark::RegisterBenchmark(
            full_name.c_str(), [bench, kind](benchmark::State& state) { bench(state, kind); });
        if (per_processor_count) {
            registered->Apply(processor_counts);
        } else {
            registered->Unit(benchmark::kMillisecond)->UseManualTime();
        }
        registered->Iterations(kind == QueryKind::LatinTrigram ? latin_iterations : iterations);
    }
}

constexpr std::initializer_list<QueryKind> kAllQueryKinds = {
    QueryKind::LatinTrigram, QueryKind::PinyinInitials, QueryKind::FullPinyin,
    QueryKind::ChineseCharacters};

const bool kPerQueryBenchmarksRegistered = [] {
    register_per_query_kind("BM_TypedSearch", &BM_TypedSearch, kAllQueryKinds, 100, 150, true);
    register_per_query_kind("BM_TypedSearchFilterOnly", &BM_TypedSearchFilterOnly,
                            {QueryKind::LatinTrigram, QueryKind::ChineseCharacters}, 100, 150,
                            true);
    register_per_query_kind("BM_PrepareQuery", &BM_PrepareQuery, kAllQueryKinds, 100, 100, false);
    register_per_query_kind(
        "BM_PageRows", &BM_PageRows,
        {QueryKind::LatinTrigram, QueryKind::PinyinInitials, QueryKind::ChineseCharacters}, 20, 20,
        false);
    register_per_query_kind(
        "BM_PageReply", [](benchmark::State& state, QueryKind kind) { BM_PageReply(state, kind); },
        kAllQueryKinds, 200, 200, false);
    return true;
}();

BENCHMARK_CAPTURE(BM_PageReply, empty_query, std::nullopt)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(200);
BENCHMARK(BM_EmptyQueryFirstPage)->Apply(processor_counts)->Iterations(200);
BENCHMARK_CAPTURE(BM_SearchAfterWrite, typed, true)->Apply(processor_counts)->Iterations(40);
BENCHMARK_CAPTURE(BM_SearchAfterWrite, empty_query, false)->Apply(processor_counts)->Iterations(40);
BENCHMARK(BM_RebuildPieces)->Apply(processor_counts)->Iterations(3);

// The rows of the loopback benchmark's table (bench/http_search_bench.sh) that the cases above
// do not cover, in process: typing one key at a time, the same query again for each kind of
// query, the first answers of a fresh cache, and a search after the program's own add.

// Every prefix of each word in typing order, each query once: a prefix that an earlier word
// already gave would no longer be a new query.
std::vector<std::string> keystroke_queries(std::initializer_list<std::string_view> words) {
    std::set<std::string> seen;
    std::vector<std::string> queries;
    for (const std::string_view word : words) {
        // Whole UTF-8 characters: a Chinese character is three bytes.
        for (std::size_t end = 1; end <= word.size(); ++end) {
            if (end < word.size() && (static_cast<unsigned char>(word[end]) & 0xC0) == 0x80) {
                continue;
            }
            std::string query(word.substr(0, end));
            if (seen.insert(query).second) {
                queries.push_back(std::move(query));
            }
        }
    }
    return queries;
}

// Words of the synthetic history typed a key at a time: Latin words, full pinyin, Chinese
// words, pinyin initials (the loopback benchmark types the same).
const std::vector<std::string> kTypedQueries =
    keystroke_queries({"report",    "invoice",   "schedule", "customer", "database",  "password",
                       "quarterly", "warehouse", "meeting",  "delivery", "signature", "clipboard",
                       "zhongguo",  "shuju",     "beijing",  "xiangmu",  "gongsi",    "jishu",
                       "中国",      "数据",      "北京",     "项目",     "会议",      "技术",
                       "zg",        "sj",        "bj",       "xm",       "hy",        "js"});

double percentile_of(std::vector<double> millis, double q) {
    if (millis.empty()) {
        return 0;
    }
    std::ranges::sort(millis);
    const auto rank = static_cast<std::size_t>(std::ceil(q * static_cast<double>(millis.size())));
    return millis[std::clamp<std::size_t>(rank, 1, millis.size()) - 1];
}

// Typing: each keystroke a new query, the previous keystroke's search just before it, over warm
// copies. One pass over the keystrokes (the iteration count), so no query is asked twice.
void BM_TypingSequence(benchmark::State& state) {
    std::optional<HostCore> warmed =
        warmed_host(state, static_cast<std::uint32_t>(state.range(0)), "");
    if (!warmed) {
        return;
    }
    const HostCore host = std::move(*warmed);
    std::vector<double> millis;
    std::size_t next = 0;
    std::int64_t empty_answers = 0;
    for (auto _ : state) {
        const Json params = page_params(kTypedQueries[next++ % kTypedQueries.size()]);
        const auto start = std::chrono::steady_clock::now();
        auto reply = search_clip_items(host, &params);
        const auto end = std::chrono::steady_clock::now();
        if (!reply) {
            state.SkipWithError(reply.error().message.c_str());
            return;
        }
        empty_answers += reply->at("total").get<std::int64_t>() == 0 ? 1 : 0;
        const double seconds = std::chrono::duration<double>(end - start).count();
        state.SetIterationTime(seconds);
        millis.push_back(seconds * 1000.0);
    }
    state.counters["p50_ms"] = percentile_of(millis, 0.5);
    state.counters["p95_ms"] = percentile_of(millis, 0.95);
    state.counters["queries_finding_nothing"] = static_cast<double>(empty_answers);
}

// One word typed a key at a time, each keystroke timed on its own: "r" to "report" and the
// pinyin initials "z", "zg", "zgr". A keystroke whose query extends the one before tests only
// what that one found ("re" to "rep", "zg" to "zgr"; "r" to "re" and "z" to "zg" turn on the
// word-initials matcher, which the shorter query does not take, so they test every candidate).
// Each round starts after a query that none of them extends. Median per keystroke.
const std::vector<std::string> kKeystrokes = {"r",      "re", "rep", "repo", "repor",
                                              "report", "z",  "zg",  "zgr"};

void BM_Keystrokes(benchmark::State& state) {
    std::optional<HostCore> warmed =
        warmed_host(state, static_cast<std::uint32_t>(state.range(0)), "");
    if (!warmed) {
        return;
    }
    const HostCore host = std::move(*warmed);
    const Json unrelated = page_params("q");
    std::vector<std::vector<double>> millis(kKeystrokes.size());
    for (auto _ : state) {
        if (!search_clip_items(host, &unrelated)) {
            state.SkipWithError("search failed");
            return;
        }
        double round_seconds = 0;
        for (std::size_t key = 0; key < kKeystrokes.size(); ++key) {
            const Json params = page_params(kKeystrokes[key]);
            const auto start = std::chrono::steady_clock::now();
            auto reply = search_clip_items(host, &params);
            const auto end = std::chrono::steady_clock::now();
            if (!reply) {
                state.SkipWithError(reply.error().message.c_str());
                return;
            }
            benchmark::DoNotOptimize(reply);
            const double seconds = std::chrono::duration<double>(end - start).count();
            round_seconds += seconds;
            millis[key].push_back(seconds * 1000.0);
        }
        state.SetIterationTime(round_seconds);
    }
    for (std::size_t key = 0; key < kKeystrokes.size(); ++key) {
        state.counters[kKeystrokes[key] + "_ms"] = percentile_of(millis[key], 0.5);
    }
}

// The same query again (page 1 of 50): asked once, then timed on every repeat.
void BM_SameQueryAgain(benchmark::State& state, std::string_view query) {
    if (history().error()) {
        state.SkipWithError(history().error()->c_str());
        return;
    }
    const HostCore host = history().host(static_cast<std::uint32_t>(state.range(0)));
    const Json params = page_params(query);
    auto first = search_clip_items(host, &params);
    if (!first) {
        state.SkipWithError("first search failed");
        return;
    }
    if (!time_repeated_search(state, host, params)) {
        return;
    }
    state.counters["total"] = static_cast<double>(first->at("total").get<std::int64_t>());
}

// The first answers of a fresh cache, as after a start: the empty query's first page (the
// light rows are read), then the first typed search (every record is read and its search texts
// built). The store's own page cache is warm.
void BM_FreshCacheFirstAnswers(benchmark::State& state) {
    if (history().error()) {
        state.SkipWithError(history().error()->c_str());
        return;
    }
    std::vector<double> empty_ms;
    std::vector<double> typed_ms;
    const Json empty = page_params("");
    const Json typed = page_params("report");
    for (auto _ : state) {
        const HostCore host = history().host(static_cast<std::uint32_t>(state.range(0)));
        const auto start = std::chrono::steady_clock::now();
        const bool answered_empty = search_clip_items(host, &empty).has_value();
        const auto between = std::chrono::steady_clock::now();
        const bool answered_typed = search_clip_items(host, &typed).has_value();
        const auto end = std::chrono::steady_clock::now();
        if (!answered_empty || !answered_typed) {
            state.SkipWithError("search failed");
            return;
        }
        empty_ms.push_back(std::chrono::duration<double, std::milli>(between - start).count());
        typed_ms.push_back(std::chrono::duration<double, std::milli>(end - between).count());
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
    state.counters["empty_p50_ms"] = percentile_of(empty_ms, 0.5);
    state.counters["then_typed_p50_ms"] = percentile_of(typed_ms, 0.5);
}

// The program stores one clip itself (as clip.items.addText does; not timed), then a new typed
// query is timed; the empty page after it is timed too. The cache's memory after the rounds is
// reported.
void BM_SearchAfterOwnAdd(benchmark::State& state) {
    std::optional<HostCore> warmed =
        warmed_host(state, static_cast<std::uint32_t>(state.range(0)), "");
    if (!warmed) {
        return;
    }
    const HostCore host = std::move(*warmed);
    const std::vector<std::string> queries = latin_trigrams();
    const Json empty = page_params("");
    std::vector<double> typed_ms;
    std::vector<double> empty_ms;
    std::size_t next = 0;
    for (auto _ : state) {
        const Json add =
            Json{{"text", "bench note " + std::to_string(next) + " " + new_uuid_hex()}};
        if (!add_clip_text_items(host, add)) {
            state.SkipWithError("add failed");
            return;
        }
        // Queries from the far end of the list: not asked by the cases before.
        const Json params = page_params(queries[queries.size() - 1 - next++ % queries.size()]);
        if (!timed_search(state, host, params, typed_ms)) {
            return;
        }
        const auto start = std::chrono::steady_clock::now();
        if (!search_clip_items(host, &empty)) {
            state.SkipWithError("empty query failed");
            return;
        }
        empty_ms.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count());
    }
    report(state, typed_ms);
    state.counters["then_empty_p50_ms"] = percentile_of(empty_ms, 0.5);
    state.counters["cache_MiB"] =
        static_cast<double>(history_cache_heap_bytes(*host.history_search_cache)) / (1 << 20);
}

BENCHMARK(BM_TypingSequence)
    ->Apply(processor_counts)
    ->Iterations(static_cast<std::int64_t>(kTypedQueries.size()));
BENCHMARK(BM_Keystrokes)->Apply(processor_counts)->Iterations(10);
BENCHMARK_CAPTURE(BM_SameQueryAgain, latin, "report")->Apply(processor_counts)->Iterations(100);
BENCHMARK_CAPTURE(BM_SameQueryAgain, pinyin_initials, "zg")
    ->Apply(processor_counts)
    ->Iterations(100);
BENCHMARK_CAPTURE(BM_SameQueryAgain, full_pinyin, "zhongguo")
    ->Apply(processor_counts)
    ->Iterations(100);
BENCHMARK_CAPTURE(BM_SameQueryAgain, chinese_characters, "数据")
    ->Apply(processor_counts)
    ->Iterations(100);
BENCHMARK(BM_FreshCacheFirstAnswers)->Apply(processor_counts)->Iterations(3);
BENCHMARK(BM_SearchAfterOwnAdd)->Apply(processor_counts)->Iterations(5);

}  // namespace
}  // namespace qm
