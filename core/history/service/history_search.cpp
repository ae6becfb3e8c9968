#include "core/history/service/history_search.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/history/history_index.h"
#include "core/history/history_index_keeping.h"
#include "core/history/history_list_request.h"
#include "core/history/history_row_filter.h"
#include "core/history/history_search_cache.h"
#include "core/history/items/search_sort.h"
#include "core/host/host_core.h"
#include "core/host/process_mode.h"
#include "core/model/clipboard_item_dto.h"
#include "core/model/tables/clip_table.h"
#include "core/search/filters/type_filter.h"
#include "core/search/matching/query_narrowing.h"
#include "core/search/matching/text_match.h"
#include "core/util/expected.h"
#include "core/util/free_memory.h"
#include "core/util/text.h"
#include "core/util/time.h"

namespace qm {

namespace {

constexpr std::string_view kRequestBodyRequired = "Request body is required.";
constexpr std::string_view kIdsMatchProjection = "idsMatch";

// Everything a search decided before touching the store.
struct SearchPlan {
    std::int32_t skip = 0;
    std::int32_t take = 0;
    SharedStore store;
    FilterContext context;
    std::vector<std::string> hidden_ids_sorted;
    bool ids_match = false;
    std::size_t processor_count = 1;
};

// Whether a search may use the in-memory copies of the history.
enum class CacheUse { Snapshots, StoreOnly };

std::size_t processor_count_of(const HostCore& host) {
    return host.platform->system->processor_count();
}

// The foreground application's normalised name. When it cannot be told, a headless process
// (which consults no window) searches with the empty name; any other process cannot search.
Expected<std::string, std::string> read_foreground_process(const HostCore& host) {
    Expected<std::string, std::string> name = host.services->paste->foreground_process_name(host);
    if (!name && host.process_mode && host.process_mode->is_headless_mode()) {
        return std::string();
    }
    return name;
}

OperationResult<SearchPlan> prepare_search(const HostCore& host, const Json* params) {
    if (params == nullptr || params->is_null()) {
        return std::unexpected(OperationError::invalid_params(std::string(kRequestBodyRequired)));
    }
    ClipListRequest request = read_clip_list_request(*params).value_or(default_clip_list_request());
    auto session = resolve_web_session_id(request, *params);
    if (!session) {
        return std::unexpected(OperationError::invalid_params(std::move(session.error())));
    }

    SearchPlan plan;
    plan.take = effective_take(request.take);
    plan.skip = effective_skip(request.skip);

    FilterInputs inputs;
    const std::optional<std::string_view> type =
        request.type ? std::optional<std::string_view>(*request.type) : std::nullopt;
    const std::optional<std::string> resolved =
        resolve_filter_type(type, request.filter_item ? &*request.filter_item : nullptr);
    inputs.type_filter = resolved ? std::string(trim_unicode(*resolved)) : std::string();
    if (inputs.type_filter.empty()) {
        inputs.type_filter = "all";
    }
    inputs.query = request.query ? prepare_search_query(*request.query) : std::string();
    inputs.pin_selector = request.filter_item ? request.filter_item->star_type : 0;
    plan.ids_match =
        request.projection && equals_ascii_ci(*request.projection, kIdsMatchProjection);

    plan.store = host.store;
    {
        auto state = host.state->lock();
        if (state->pending_history_clear) {
            plan.hidden_ids_sorted = state->pending_history_clear->ids;
        }
    }
    std::ranges::sort(plan.hidden_ids_sorted);
    plan.hidden_ids_sorted.erase(std::ranges::unique(plan.hidden_ids_sorted).begin(),
                                 plan.hidden_ids_sorted.end());
    inputs.hidden_ids.insert(plan.hidden_ids_sorted.begin(), plan.hidden_ids_sorted.end());

    inputs.now = now_utc();
    auto foreground = read_foreground_process(host);
    if (!foreground) {
        return std::unexpected(OperationError::failed(std::move(foreground.error())));
    }
    inputs.foreground_process = std::move(*foreground);
    inputs.request = std::move(request);
    plan.context = make_filter_context(std::move(inputs));
    plan.processor_count = processor_count_of(host);
    return plan;
}

// The JSON text of the ranked-id slot's key (what decides the ranked ids apart from the store),
// and the same without the query (what a narrowed search must share with the previous one).
struct SearchKey {
    std::string key;
    std::string filters;
};

SearchKey search_key(const SearchPlan& plan) {
    const FilterContext& context = plan.context;
    const ClipListRequest& request = context.request;
    Json process_filter = nullptr;
    if (request.process_filter) {
        process_filter = Json::object();
        process_filter["includeExeNames"] = request.process_filter->include_exe_names
                                                ? Json(*request.process_filter->include_exe_names)
                                                : Json(nullptr);
    }
    Json filters = Json::array();
    filters.push_back(context.type_filter);
    filters.push_back(context.pin_selector);
    filters.push_back(std::move(process_filter));
    filters.push_back(optional_to_json(request.usage_filter));
    filters.push_back(optional_to_json(request.sort_type));
    filters.push_back(Json(plan.hidden_ids_sorted));
    filters.push_back(context.foreground_process);
    SearchKey out;
    out.filters = dump_json_compact(filters);
    Json key = Json::array();
    key.push_back(context.query);
    for (Json& part : filters) {
        key.push_back(std::move(part));
    }
    out.key = dump_json_compact(key);
    return out;
}

// The reply entry of one page record: its row, or its hit for the idsMatch projection.
Json page_entry(const SearchPlan& plan, const ClipRecord& record,
                const std::optional<std::string>& dto_query) {
    if (!plan.ids_match) {
        return clipboard_item_dto_to_json(build_clipboard_item_dto(record, dto_query));
    }
    Json hit = Json::object();
    if (!dto_query) {
        hit["id"] = record.id;
        return hit;
    }
    ClipboardItemDto dto = build_clipboard_item_dto(record, dto_query);
    Json ranges = Json::array();
    for (const HighlightHitRangeDto& range : dto.highlight_hit_ranges) {
        ranges.push_back(highlight_hit_range_to_json(range));
    }
    hit["id"] = std::move(dto.id);
    hit["highlightedText"] = std::move(dto.highlighted_text);
    hit["highlightHitRanges"] = std::move(ranges);
    return hit;
}

// The reply for a page of records.
Json build_reply(const SearchPlan& plan, std::span<const ClipRecord> page, std::size_t total) {
    const std::string& query = plan.context.query;
    const std::optional<std::string> dto_query =
        query.empty() ? std::nullopt : std::optional<std::string>(query);
    Json items = Json::array();
    Json hits = Json::array();
    Json& list = plan.ids_match ? hits : items;
    list.get_ref<Json::array_t&>().reserve(page.size());
    for (const ClipRecord& record : page) {
        list.push_back(page_entry(plan, record, dto_query));
    }
    // 32-bit arithmetic, as the reply's numbers are 32-bit.
    const auto next_skip = static_cast<std::int32_t>(static_cast<std::uint32_t>(plan.skip) +
                                                     static_cast<std::uint32_t>(page.size()));
    Json reply = Json::object();
    reply["items"] = std::move(items);
    reply["hits"] = std::move(hits);
    reply["total"] = total;
    reply["skip"] = plan.skip;
    reply["take"] = plan.take;
    reply["hasMore"] = static_cast<std::int64_t>(next_skip) < static_cast<std::int64_t>(total);
    reply["nextSkip"] = next_skip;
    return reply;
}

// The records of the ids in id order; ids without a record are left out.
std::vector<ClipRecord> take_records_in_id_order(
    const std::unordered_map<std::string, ClipRecord>& records, std::span<const std::string> ids) {
    std::vector<ClipRecord> ordered;
    ordered.reserve(ids.size());
    for (const std::string& id : ids) {
        if (const auto found = records.find(id); found != records.end()) {
            ordered.push_back(found->second);
        }
    }
    return ordered;
}

// The records of the ids in id order, read from the store (whose lock the caller holds).
Result<std::vector<ClipRecord>> load_page_records(StoreConnection& store,
                                                  std::span<const std::string> ids) {
    auto by_id = select_clip_items_by_ids(store, ids);
    if (!by_id) {
        return std::unexpected(std::move(by_id.error()));
    }
    return take_records_in_id_order(*by_id, ids);
}

// The cache's history rows at the store's stamp `stamp` (caller holds the store lock): the
// snapshot itself when it is current, else the snapshot advanced over our own writes (and
// published); null when there is none or it cannot be advanced.
std::shared_ptr<const HistoryRecordsSnapshot> records_at(HistorySearchCache& cache,
                                                         StoreConnection& store,
                                                         const StoreChangeStamp& stamp,
                                                         std::size_t processor_count) {
    auto snapshot = current_records(cache);
    if (!snapshot || snapshot->stamp == stamp) {
        return snapshot;
    }
    auto advanced = advance_records_snapshot(store, *snapshot, stamp);
    if (advanced) {
        publish_records(cache, advanced);
        request_index_build(cache, *advanced, processor_count);
    }
    return advanced;
}

// What the listing reads of a row that passed its filter: its id, pin state and effective
// time at millisecond precision (the later of creation and last use when sorting by recent use).
struct ListedRow {
    const std::string* id = nullptr;
    std::int64_t sort_ms = 0;
    bool is_top = false;
};

ListedRow listed(const ClipListRow& row, bool by_recent_use) {
    std::int64_t sort_ms = row.create_time_ms;
    if (by_recent_use && row.last_use_ms && *row.last_use_ms > sort_ms) {
        sort_ms = *row.last_use_ms;
    }
    return ListedRow{&row.id, sort_ms, row.is_top};
}

// The same as listed(light_row_of(row)), without copying the row.
ListedRow listed(const HistoryIndexRow& row, bool by_recent_use) {
    std::int64_t sort_ms = unix_millis(row.create_time);
    if (by_recent_use && row.last_access) {
        sort_ms = std::max(sort_ms, unix_millis(*row.last_access));
    }
    return ListedRow{&row.id, sort_ms, row.is_top};
}

// The listing without a query or creation window: light rows of every item (or the history
// rows, which list alike in the same order up to ties of a millisecond, which the window below
// takes whole), full records only for the page widened to whole tie groups, so that the page
// equals what sorting every record would give. The store lock is held from the row query to
// the window load.
OperationResult<Json> light_listing(const SearchPlan& plan, HistorySearchCache& cache,
                                    CacheUse use) {
    const FilterContext& context = plan.context;
    const bool by_recent_use = context.request.sort_type == 1;
    std::size_t total = 0;
    std::int32_t page_offset = 0;
    std::size_t page_size = 0;
    std::vector<ClipRecord> window;
    {
        auto connection = plan.store->lock();
        std::shared_ptr<const HistoryLightRowsSnapshot> snapshot;
        std::shared_ptr<const HistoryRecordsSnapshot> records;
        std::vector<ClipListRow> own_rows;
        // The rows that passed, in order: all of them when they are sorted again below, else
        // only up to the page's end and the ties that follow it (the rest are only counted).
        std::vector<ListedRow> rows;
        std::size_t passed = 0;
        const std::size_t page_end =
            static_cast<std::size_t>(plan.skip) + static_cast<std::size_t>(plan.take);
        const auto keep = [&](const ListedRow& row) {
            if (by_recent_use || passed < page_end ||
                (!rows.empty() && rows.size() == passed && row.is_top == rows.back().is_top &&
                 row.sort_ms == rows.back().sort_ms)) {
                rows.push_back(row);
            }
            ++passed;
        };
        if (use == CacheUse::Snapshots && !context.url_filter) {
            auto stamp = read_store_change_stamp(*connection);
            if (!stamp) {
                return std::unexpected(OperationError::from_core(stamp.error()));
            }
            // The snapshots hold every kind: apply the type test the row query would have.
            // Without text columns that test depends on the kind and the pin state alone.
            std::array<std::array<bool, 2>, kAllClipKinds.size()> type_passes{};
            for (const ClipKind kind : kAllClipKinds) {
                for (const bool is_top : {false, true}) {
                    type_passes[static_cast<std::size_t>(kind)][is_top ? 1 : 0] =
                        clip_passes_type_filter(kind, is_top, std::nullopt, std::nullopt,
                                                context.type_filter, false);
                }
            }
            const auto passes_type = [&](ClipKind kind, bool is_top) {
                return type_passes[static_cast<std::size_t>(kind)][is_top ? 1 : 0];
            };
            records = records_at(cache, *connection, *stamp, plan.processor_count);
            if (records && records->inexact_rows == 0) {
                for (const HistoryIndexRowHandle& row : records->rows) {
                    if (passes_type(row->kind, row->is_top) &&
                        match_light_fields(context, row->id, row->is_top, *row->source_process,
                                           row->usage_count)) {
                        keep(listed(*row, by_recent_use));
                    }
                }
            } else {
                snapshot = current_light_rows(cache);
                if (snapshot && snapshot->stamp != *stamp) {
                    snapshot = advance_light_rows_snapshot(*connection, *snapshot, *stamp);
                    if (snapshot) {
                        publish_light_rows(cache, snapshot);
                    }
                }
                if (!snapshot) {
                    auto loaded = load_light_rows_snapshot(*connection);
                    if (!loaded) {
                        return std::unexpected(OperationError::from_core(loaded.error()));
                    }
                    snapshot = std::move(*loaded);
                    publish_light_rows(cache, snapshot);
                }
                for (const ClipListRow& row : snapshot->rows) {
                    if (passes_type(row.kind, row.is_top) && match_light_row(context, row)) {
                        keep(listed(row, by_recent_use));
                    }
                }
            }
        } else {
            auto loaded = select_light_rows(*connection, context.type_filter);
            if (!loaded) {
                return std::unexpected(OperationError::from_core(loaded.error()));
            }
            own_rows = std::move(*loaded);
            for (const ClipListRow& row : own_rows) {
                if (match_light_row(context, row)) {
                    keep(listed(row, by_recent_use));
                }
            }
        }
        total = passed;
        if (by_recent_use && rows.size() >= 2) {
            std::ranges::stable_sort(rows, [](const ListedRow& a, const ListedRow& b) {
                if (a.is_top != b.is_top) {
                    return a.is_top;
                }
                return a.sort_ms > b.sort_ms;
            });
        }
        const auto skip = static_cast<std::size_t>(plan.skip);
        const std::size_t end = std::min(skip + static_cast<std::size_t>(plan.take), total);
        if (skip >= end) {
            return build_reply(plan, {}, total);
        }
        const auto ties = [](const ListedRow& a, const ListedRow& b) {
            return a.is_top == b.is_top && a.sort_ms == b.sort_ms;
        };
        std::size_t window_start = skip;
        while (window_start > 0 && ties(rows[window_start - 1], rows[skip])) {
            --window_start;
        }
        std::size_t window_end = end;
        while (window_end < rows.size() && ties(rows[window_end], rows[end - 1])) {
            ++window_end;
        }
        std::vector<std::string> ids;
        ids.reserve(window_end - window_start);
        for (std::size_t i = window_start; i < window_end; ++i) {
            ids.push_back(*rows[i].id);
        }
        auto loaded = load_page_records(*connection, ids);
        if (!loaded) {
            return std::unexpected(OperationError::from_core(loaded.error()));
        }
        window = std::move(*loaded);
        page_offset = static_cast<std::int32_t>(skip - window_start);
        page_size = end - skip;
    }

    std::ranges::stable_sort(window, [](const ClipRecord& a, const ClipRecord& b) {
        if (a.is_top != b.is_top) {
            return a.is_top;
        }
        if (a.create_time != b.create_time) {
            return a.create_time > b.create_time;
        }
        return a.sub_index < b.sub_index;
    });
    parallel_map_chunks(window, sort_option_of(context.request), "", plan.processor_count);
    const std::size_t first = std::min(static_cast<std::size_t>(page_offset), window.size());
    const std::size_t count = std::min(page_size, window.size() - first);
    return build_reply(plan, std::span<const ClipRecord>(window).subspan(first, count), total);
}

// The page [skip, skip + take) of a ranked list.
std::pair<std::size_t, std::size_t> page_bounds(const SearchPlan& plan, std::size_t count) {
    const auto skip = static_cast<std::size_t>(plan.skip);
    if (skip >= count) {
        return {count, count};
    }
    return {skip, std::min(count, skip + static_cast<std::size_t>(plan.take))};
}

// The ids of rows of the snapshot at these positions, in their order.
std::vector<std::string> ids_at(const HistoryRecordsSnapshot& snapshot,
                                std::span<const std::size_t> positions) {
    std::vector<std::string> ids;
    ids.reserve(positions.size());
    for (const std::size_t position : positions) {
        ids.push_back(snapshot.rows[position]->id);
    }
    return ids;
}

// What a slot hit gives: the total and the page's ids.
struct SlotPage {
    std::size_t total = 0;
    std::vector<std::string> ids;
};

// The page of the slot when it holds this key at this stamp (caller holds the store lock).
std::optional<SlotPage> read_slot(const SearchPlan& plan, HistorySearchCache& cache,
                                  std::string_view key, const StoreChangeStamp& stamp) {
    auto slot = cache.slot.lock();
    if (slot->key.empty() || slot->key != key || slot->stamp != stamp) {
        return std::nullopt;
    }
    SlotPage page;
    if (!slot->by_position) {
        page.total = slot->ranked_ids.size();
        const auto [first, last] = page_bounds(plan, page.total);
        page.ids.assign(slot->ranked_ids.begin() + static_cast<std::ptrdiff_t>(first),
                        slot->ranked_ids.begin() + static_cast<std::ptrdiff_t>(last));
        return page;
    }
    const auto snapshot = slot->ranked_in.lock();
    if (!snapshot) {
        return std::nullopt;
    }
    page.total = slot->ranking.size();
    const auto [first, last] = page_bounds(plan, page.total);
    page.ids = ids_at(*snapshot, slot->ranking.positions(first, last));
    return page;
}

// How a search's rows to test came from the slot.
enum class Narrowing {
    None,       // every row (or the index's candidates) is tested
    FromBlank,  // the rows a blank query found: every row that passes the filters
    FromQuery,  // the rows a query found that this one extends
};

// The positions the slot ranked (ascending, so that a scan of them walks the rows in memory
// order) when the query extends the slot's query under the same filters in the same snapshot so
// that it can only match fewer rows: the next search need test only those. When only the
// word-initials matcher turns on with the extension, the rows the slot's query missed that
// could still match by word initials are tested too. None when the slot cannot tell.
Narrowing narrowed_candidates(HistorySearchCache& cache, const HistoryRecordsSnapshot& snapshot,
                              const SearchKey& keys, std::string_view query,
                              std::vector<std::size_t>& candidates) {
    auto slot = cache.slot.lock();
    if (!slot->by_position || slot->key.empty() || slot->filters != keys.filters ||
        slot->ranked_in.lock().get() != &snapshot) {
        return Narrowing::None;
    }
    if (query_narrows(slot->query, query)) {
        candidates = slot->ranking.positions_ascending(snapshot.rows.size());
        return is_blank(slot->query) ? Narrowing::FromBlank : Narrowing::FromQuery;
    }
    if (!slot->written_apart_misses || !query_narrows_but_for_initials(slot->query, query)) {
        return Narrowing::None;
    }
    const std::vector<std::size_t> found = slot->ranking.positions_ascending(snapshot.rows.size());
    const std::vector<std::uint32_t>& missed = *slot->written_apart_misses;
    candidates.clear();
    candidates.reserve(found.size() + missed.size());
    std::ranges::merge(found, missed, std::back_inserter(candidates));
    return Narrowing::FromQuery;
}

// The positions of `narrowed` (in its order) that `indexed` holds too; both name rows of one
// snapshot of `row_count` rows.
std::vector<std::size_t> rows_in_both(std::span<const std::size_t> narrowed,
                                      std::span<const std::size_t> indexed, std::size_t row_count) {
    std::vector<bool> in_index(row_count, false);
    for (const std::size_t position : indexed) {
        in_index[position] = true;
    }
    std::vector<std::size_t> out;
    out.reserve(std::min(narrowed.size(), indexed.size()));
    for (const std::size_t position : narrowed) {
        if (in_index[position]) {
            out.push_back(position);
        }
    }
    return out;
}

// Replaces the slot's entry; the replaced one is freed after the lock is released.
void fill_slot(HistorySearchCache& cache, HistorySearchSlot filled) {
    HistorySearchSlot replaced;
    auto slot = cache.slot.lock();
    replaced = std::exchange(*slot, std::move(filled));
}

// Ranks every record read from the store, with no in-memory copy: from the ranked-id slot when
// it holds this key at the current stamp, else by filtering and ranking every record and
// refilling the slot (unless this is a full scan). Filtering, ranking and building the reply
// run with no lock held.
OperationResult<Json> ranked_from_store(const SearchPlan& plan, HistorySearchCache& cache,
                                        const std::string& key, bool full_scan) {
    std::optional<std::vector<ClipRecord>> loaded;
    StoreChangeStamp stamp;
    {
        auto connection = plan.store->lock();
        auto read = read_store_change_stamp(*connection);
        if (!read) {
            return std::unexpected(OperationError::from_core(read.error()));
        }
        if (!full_scan) {
            if (std::optional<SlotPage> slot_page = read_slot(plan, cache, key, *read)) {
                auto page = load_page_records(*connection, slot_page->ids);
                if (!page) {
                    return std::unexpected(OperationError::from_core(page.error()));
                }
                return build_reply(plan, *page, slot_page->total);
            }
        }
        auto all = select_all_clip_items(*connection);
        if (!all) {
            return std::unexpected(OperationError::from_core(all.error()));
        }
        auto after = read_store_change_stamp(*connection);
        if (!after) {
            return std::unexpected(OperationError::from_core(after.error()));
        }
        loaded = std::move(*all);
        stamp = *after;
    }
    std::vector<ClipRecord> ranked =
        filter_history_records(std::move(*loaded), plan.context, plan.processor_count);
    const std::size_t total = ranked.size();
    const auto [first, last] = page_bounds(plan, total);
    if (!full_scan) {
        HistorySearchSlot filled;
        filled.key = key;
        filled.ranked_ids.reserve(ranked.size());
        for (const ClipRecord& record : ranked) {
            filled.ranked_ids.push_back(record.id);
        }
        filled.stamp = stamp;
        fill_slot(cache, std::move(filled));
    }
    std::vector<ClipRecord> page(
        std::make_move_iterator(ranked.begin() + static_cast<std::ptrdiff_t>(first)),
        std::make_move_iterator(ranked.begin() + static_cast<std::ptrdiff_t>(last)));
    return build_reply(plan, page, total);
}

// Tries a ranking with no lock held before the last one holds the store lock throughout.
constexpr int kRankAttempts = 3;

// Ranks every record: from the ranked-id slot when it holds this key at the current stamp, else
// by filtering and ranking the history rows (reloaded or advanced when the store moved) and
// refilling the slot. A creation window (full scan: empty keys) never touches the slot.
// Filtering and ranking run with no lock held; the page's records are then read from the store,
// and when it moved in between the ranking is done again.
OperationResult<Json> ranked_or_full_scan(const SearchPlan& plan, HistorySearchCache& cache,
                                          CacheUse use, const SearchKey& keys) {
    const bool full_scan = keys.key.empty();
    const std::string& key = keys.key;
    if (use == CacheUse::StoreOnly) {
        return ranked_from_store(plan, cache, key, full_scan);
    }
    for (int attempt = 1;; ++attempt) {
        const bool hold_lock = attempt >= kRankAttempts;
        std::optional<Guarded<StoreConnection>::Access> connection(plan.store->lock());
        auto stamp = read_store_change_stamp(**connection);
        if (!stamp) {
            return std::unexpected(OperationError::from_core(stamp.error()));
        }
        if (!full_scan) {
            if (std::optional<SlotPage> slot_page = read_slot(plan, cache, key, *stamp)) {
                auto page = load_page_records(**connection, slot_page->ids);
                if (!page) {
                    return std::unexpected(OperationError::from_core(page.error()));
                }
                connection.reset();
                return build_reply(plan, *page, slot_page->total);
            }
        }
        std::shared_ptr<const HistoryRecordsSnapshot> snapshot =
            records_at(cache, **connection, *stamp, plan.processor_count);
        if (!snapshot && index_file_may_serve(cache, **connection)) {
            snapshot = load_kept_rows(cache, *plan.store, connection, stamp, plan.processor_count);
            if (!stamp) {
                return std::unexpected(OperationError::from_core(stamp.error()));
            }
            if (!snapshot) {
                snapshot = records_at(cache, **connection, *stamp, plan.processor_count);
            }
            if (snapshot && !hold_lock) {
                connection.reset();
            }
        } else if (snapshot && !hold_lock) {
            connection.reset();
        }
        if (!snapshot) {
            auto loaded = load_history_rows(**connection);
            if (!loaded) {
                return std::unexpected(OperationError::from_core(loaded.error()));
            }
            RecordJsonReader read_json;
            if (hold_lock) {
                read_json = record_json_of(**connection);
            } else {
                connection.reset();
                read_json = records_while_unchanged(*plan.store, loaded->stamp);
            }
            auto built = build_records_snapshot(std::move(*loaded), read_json, plan.processor_count,
                                                reload_spool_folder(cache));
            if (!built) {
                return std::unexpected(OperationError::from_core(built.error()));
            }
            if (!*built) {
                continue;
            }
            snapshot = std::move(*built);
            publish_records(cache, snapshot);
            // This search and the ones before the build ends test every row.
            request_index_build(cache, *snapshot, plan.processor_count);
        }

        const ClipSearchQuery query = make_clip_search_query(plan.context.query);
        std::vector<std::size_t> candidates;
        const Narrowing narrowed =
            full_scan ? Narrowing::None
                      : narrowed_candidates(cache, *snapshot, keys, plan.context.query, candidates);
        const bool narrowing = narrowed != Narrowing::None;
        std::optional<std::vector<std::size_t>> indexed = snapshot_candidates(*snapshot, query);
        if (indexed && narrowing) {
            candidates = rows_in_both(candidates, *indexed, snapshot->rows.size());
        } else if (indexed) {
            candidates = std::move(*indexed);
        }
        // A query a later one may extend with the word initials turning on keeps the rows it
        // missed that those could match, when it tested every row the filters let through.
        std::optional<std::vector<std::uint32_t>> written_apart_misses;
        if (!full_scan && !indexed && narrowed != Narrowing::FromQuery &&
            query_may_narrow_but_for_initials(plan.context.query)) {
            written_apart_misses.emplace();
        }
        // Only the page is put in rank order; the slot keeps the rest for later pages.
        LazyRanking ranking = rank_history_indices(
            snapshot->rows, plan.context, query, plan.processor_count,
            narrowing || indexed ? std::optional<std::span<const std::size_t>>(candidates)
                                 : std::nullopt,
            written_apart_misses ? &*written_apart_misses : nullptr);
        const std::size_t total = ranking.size();
        const auto [first, last] = page_bounds(plan, total);
        const std::vector<std::string> ids = ids_at(*snapshot, ranking.positions(first, last));

        if (!connection) {
            connection.emplace(plan.store->lock());
        }
        auto now = read_store_change_stamp(**connection);
        if (!now) {
            return std::unexpected(OperationError::from_core(now.error()));
        }
        if (*now != snapshot->stamp && !hold_lock) {
            continue;
        }
        auto page = load_page_records(**connection, ids);
        if (!page) {
            return std::unexpected(OperationError::from_core(page.error()));
        }
        connection.reset();
        if (!full_scan) {
            HistorySearchSlot filled;
            filled.key = key;
            filled.filters = keys.filters;
            filled.query = plan.context.query;
            filled.by_position = true;
            filled.ranked_in = snapshot;
            filled.ranking = std::move(ranking);
            filled.written_apart_misses = std::move(written_apart_misses);
            filled.stamp = snapshot->stamp;
            fill_slot(cache, std::move(filled));
        }
        return build_reply(plan, *page, total);
    }
}

// The key of the reply memo: the slot's key with the page and the projection.
std::string reply_memo_key(const SearchPlan& plan, const SearchKey& keys) {
    std::string key = keys.key;
    key += ' ';
    key += std::to_string(plan.skip);
    key += ' ';
    key += std::to_string(plan.take);
    key += plan.ids_match ? " hits" : " items";
    return key;
}

// The store's stamp now (taking the store lock briefly).
Result<StoreChangeStamp> stamp_now(const SearchPlan& plan) {
    auto connection = plan.store->lock();
    return read_store_change_stamp(*connection);
}

// The memo's reply when it answers this key at this stamp; else null.
std::shared_ptr<const Json> remembered_reply(HistorySearchCache& cache, std::string_view key,
                                             const StoreChangeStamp& stamp) {
    auto memo = cache.last_reply.lock();
    if (memo->key.empty() || memo->key != key || memo->stamp != stamp) {
        return nullptr;
    }
    return memo->reply;
}

void remember_reply(HistorySearchCache& cache, std::string key, const StoreChangeStamp& stamp,
                    const Json& reply) {
    HistoryReplyMemo replaced;
    HistoryReplyMemo filled{std::move(key), stamp, std::make_shared<const Json>(reply)};
    auto memo = cache.last_reply.lock();
    replaced = std::exchange(*memo, std::move(filled));
}

OperationResult<Json> run_search(const HostCore& host, const Json* params, CacheUse use) {
    auto plan = prepare_search(host, params);
    if (!plan) {
        return std::unexpected(std::move(plan.error()));
    }
    HistorySearchCache& cache = *host.history_search_cache;
    if (has_creation_window(plan->context.request)) {
        return ranked_or_full_scan(*plan, cache, use, SearchKey{});
    }
    const SearchKey keys = search_key(*plan);
    if (use == CacheUse::StoreOnly) {
        return plan->context.query.empty() ? light_listing(*plan, cache, use)
                                           : ranked_or_full_scan(*plan, cache, use, keys);
    }
    // The same request at the same stamp gets the same reply: the reply depends on nothing but
    // the request's key and the store.
    std::string memo_key = reply_memo_key(*plan, keys);
    auto before = stamp_now(*plan);
    if (!before) {
        return std::unexpected(OperationError::from_core(before.error()));
    }
    if (const auto remembered = remembered_reply(cache, memo_key, *before)) {
        return *remembered;
    }
    OperationResult<Json> reply = plan->context.query.empty()
                                      ? light_listing(*plan, cache, use)
                                      : ranked_or_full_scan(*plan, cache, use, keys);
    *cache.searched_at.lock() = std::chrono::steady_clock::now();
    // The memory the search left behind is given back once searching pauses.
    wake_maintenance(host);
    if (reply) {
        // Kept only when the store did not change while it was built (it may then be of
        // either stamp).
        if (auto after = stamp_now(*plan); after && *after == *before) {
            remember_reply(cache, std::move(memo_key), *before, *reply);
        }
    }
    return reply;
}

}  // namespace

OperationResult<Json> search_clip_items(const HostCore& host, const Json* params) {
    return run_search(host, params, CacheUse::Snapshots);
}

bool trim_search_memory_when_quiet(HistorySearchCache& cache,
                                   std::chrono::steady_clock::time_point now) {
    {
        auto searched = cache.searched_at.lock();
        if (!*searched || now - **searched < kSearchMemoryQuietPeriod) {
            return false;
        }
        searched->reset();
    }
    give_back_free_memory();
    if (const auto records = current_records(cache)) {
        release_index_file_pages(*records);
    }
    request_index_file_write(cache);
    return true;
}

OperationResult<Json> search_clip_items_uncached(const HostCore& host, const Json* params) {
    return run_search(host, params, CacheUse::StoreOnly);
}

}  // namespace qm
