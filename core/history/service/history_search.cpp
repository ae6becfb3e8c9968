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
#include "core/history/history_list_request.h"
#include "core/history/history_row_filter.h"
#include "core/history/history_search_cache.h"
#include "core/history/items/search_sort.h"
#include "core/host/process_mode.h"
#include "core/model/clipboard_item_dto.h"
#include "core/model/tables/clip_table.h"
#include "core/search/filters/type_filter.h"
#include "core/search/matching/text_match.h"
#include "core/util/expected.h"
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
    if (host.platform && host.platform->system) {
        return host.platform->system->processor_count();
    }
    return platform::process_system_info()->processor_count();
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
        return std::unexpected(OperationError::failed(std::string(kRequestBodyRequired)));
    }
    ClipListRequest request = read_clip_list_request(*params).value_or(default_clip_list_request());
    auto session = resolve_web_session_id(request, *params);
    if (!session) {
        return std::unexpected(OperationError::failed(std::move(session.error())));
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

// The JSON text of the ranked-id slot's key: what decides the ranked ids apart from the store.
std::string search_key(const SearchPlan& plan) {
    const FilterContext& context = plan.context;
    const ClipListRequest& request = context.request;
    Json process_filter = nullptr;
    if (request.process_filter) {
        process_filter = Json::object();
        process_filter["includeExeNames"] = request.process_filter->include_exe_names
                                                ? Json(*request.process_filter->include_exe_names)
                                                : Json(nullptr);
    }
    Json key = Json::array();
    key.push_back(context.query);
    key.push_back(context.type_filter);
    key.push_back(context.pin_selector);
    key.push_back(std::move(process_filter));
    key.push_back(optional_to_json(request.usage_filter));
    key.push_back(optional_to_json(request.sort_type));
    key.push_back(Json(plan.hidden_ids_sorted));
    key.push_back(context.foreground_process);
    return dump_json_compact(key);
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

// The records of the ids in id order, from the snapshot when it is current, else from the
// store (whose lock the caller holds).
Result<std::vector<ClipRecord>> load_page_records(
    StoreConnection& store, std::span<const std::string> ids,
    const std::shared_ptr<const HistoryRecordsSnapshot>& snapshot) {
    if (snapshot) {
        std::vector<ClipRecord> records;
        records.reserve(ids.size());
        for (const std::string& id : ids) {
            if (const ClipRecord* record = snapshot->find(id)) {
                records.push_back(*record);
            }
        }
        return records;
    }
    auto by_id = select_clip_items_by_ids(store, ids);
    if (!by_id) {
        return std::unexpected(std::move(by_id.error()));
    }
    return take_records_in_id_order(*by_id, ids);
}

// The cache's records snapshot when its stamp is `stamp`; else null.
std::shared_ptr<const HistoryRecordsSnapshot> current_records_at(HistorySearchCache& cache,
                                                                 const StoreChangeStamp& stamp) {
    auto snapshot = current_records(cache);
    return snapshot && snapshot->stamp == stamp ? snapshot : nullptr;
}

// The effective time of a light row at millisecond precision.
std::int64_t light_sort_time(const ClipListRow& row, bool by_recent_use) {
    if (by_recent_use && row.last_use_ms && *row.last_use_ms > row.create_time_ms) {
        return *row.last_use_ms;
    }
    return row.create_time_ms;
}

// The listing without a query or creation window: light rows of every item, full records only
// for the page widened to whole tie groups, so that the page equals what sorting every record
// would give. The store lock is held from the row query to the window load.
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
        std::vector<ClipListRow> own_rows;
        std::vector<const ClipListRow*> rows;
        if (use == CacheUse::Snapshots && !context.url_filter) {
            auto stamp = read_store_change_stamp(*connection);
            if (!stamp) {
                return std::unexpected(OperationError::from_core(stamp.error()));
            }
            snapshot = current_light_rows(cache);
            if (!snapshot || snapshot->stamp != *stamp) {
                auto loaded = load_light_rows_snapshot(*connection);
                if (!loaded) {
                    return std::unexpected(OperationError::from_core(loaded.error()));
                }
                snapshot = std::move(*loaded);
                publish_light_rows(cache, snapshot);
            }
            // The snapshot holds every kind: apply the type test the row query would have. Without
            // text columns that test depends on the kind and the pin state alone.
            std::array<std::array<bool, 2>, kAllClipKinds.size()> type_passes{};
            for (const ClipKind kind : kAllClipKinds) {
                for (const bool is_top : {false, true}) {
                    type_passes[static_cast<std::size_t>(kind)][is_top ? 1 : 0] =
                        clip_passes_type_filter(kind, is_top, std::nullopt, std::nullopt,
                                                context.type_filter, false);
                }
            }
            rows.reserve(snapshot->rows.size());
            for (const ClipListRow& row : snapshot->rows) {
                if (type_passes[static_cast<std::size_t>(row.kind)][row.is_top ? 1 : 0] &&
                    match_light_row(context, row)) {
                    rows.push_back(&row);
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
                    rows.push_back(&row);
                }
            }
        }
        total = rows.size();
        if (by_recent_use && rows.size() >= 2) {
            std::ranges::stable_sort(rows, [](const ClipListRow* a, const ClipListRow* b) {
                if (a->is_top != b->is_top) {
                    return a->is_top;
                }
                return light_sort_time(*a, true) > light_sort_time(*b, true);
            });
        }
        const auto skip = static_cast<std::size_t>(plan.skip);
        const std::size_t end = std::min(skip + static_cast<std::size_t>(plan.take), total);
        if (skip >= end) {
            return build_reply(plan, {}, total);
        }
        const auto ties = [&](const ClipListRow* a, const ClipListRow* b) {
            return a->is_top == b->is_top &&
                   light_sort_time(*a, by_recent_use) == light_sort_time(*b, by_recent_use);
        };
        std::size_t window_start = skip;
        while (window_start > 0 && ties(rows[window_start - 1], rows[skip])) {
            --window_start;
        }
        std::size_t window_end = end;
        while (window_end < total && ties(rows[window_end], rows[end - 1])) {
            ++window_end;
        }
        std::vector<std::string> ids;
        ids.reserve(window_end - window_start);
        for (std::size_t i = window_start; i < window_end; ++i) {
            ids.push_back(rows[i]->id);
        }

        std::shared_ptr<const HistoryRecordsSnapshot> records;
        if (use == CacheUse::Snapshots) {
            auto stamp = read_store_change_stamp(*connection);
            if (!stamp) {
                return std::unexpected(OperationError::from_core(stamp.error()));
            }
            records = current_records_at(cache, *stamp);
        }
        auto loaded = load_page_records(*connection, ids, records);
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

// What a slot hit gives: the total and the page, as ids to load or as records of the snapshot
// the slot ranked in.
struct SlotPage {
    std::size_t total = 0;
    std::vector<std::string> ids;
    std::shared_ptr<const HistoryRecordsSnapshot> snapshot;
    std::vector<std::size_t> positions;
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
    page.snapshot = slot->ranked_in.lock();
    if (!page.snapshot) {
        return std::nullopt;
    }
    page.total = slot->ranked_positions.size();
    const auto [first, last] = page_bounds(plan, page.total);
    page.positions.assign(slot->ranked_positions.begin() + static_cast<std::ptrdiff_t>(first),
                          slot->ranked_positions.begin() + static_cast<std::ptrdiff_t>(last));
    return page;
}

// Ranks every record: from the ranked-id slot when it holds this key at the current stamp,
// else by filtering and ranking every record (the snapshot's, or the store's) and refilling the
// slot. A creation window (full scan) never touches the slot. Filtering, ranking and building
// the reply run with no lock held.
OperationResult<Json> ranked_or_full_scan(const SearchPlan& plan, HistorySearchCache& cache,
                                          CacheUse use, bool full_scan) {
    const std::string key = full_scan ? std::string() : search_key(plan);
    std::shared_ptr<const HistoryRecordsSnapshot> snapshot;
    std::optional<LoadedRecords> loaded;
    std::optional<std::vector<ClipRecord>> hit_page;
    std::size_t hit_total = 0;
    {
        auto connection = plan.store->lock();
        auto stamp = read_store_change_stamp(*connection);
        if (!stamp) {
            return std::unexpected(OperationError::from_core(stamp.error()));
        }
        if (use == CacheUse::Snapshots) {
            snapshot = current_records_at(cache, *stamp);
        }
        std::optional<SlotPage> slot_page;
        if (!full_scan) {
            slot_page = read_slot(plan, cache, key, *stamp);
        }
        if (slot_page && slot_page->snapshot) {
            // Ranked in a snapshot of this very stamp: its records are the store's.
            hit_total = slot_page->total;
            hit_page.emplace();
            hit_page->reserve(slot_page->positions.size());
            for (const std::size_t position : slot_page->positions) {
                hit_page->push_back(slot_page->snapshot->records[position]);
            }
        } else if (slot_page) {
            auto page = load_page_records(*connection, slot_page->ids, snapshot);
            if (!page) {
                return std::unexpected(OperationError::from_core(page.error()));
            }
            hit_total = slot_page->total;
            hit_page = std::move(*page);
        } else if (!snapshot) {
            auto all = load_all_records(*connection);
            if (!all) {
                return std::unexpected(OperationError::from_core(all.error()));
            }
            loaded = std::move(*all);
        }
    }
    if (hit_page) {
        return build_reply(plan, *hit_page, hit_total);
    }

    HistorySearchSlot filled;
    filled.key = key;
    std::vector<ClipRecord> page;
    std::size_t total = 0;
    if (use == CacheUse::Snapshots) {
        if (!snapshot) {
            snapshot = build_records_snapshot(std::move(*loaded), plan.processor_count);
            publish_records(cache, snapshot);
        }
        std::vector<std::size_t> ranked = filter_history_indices(
            snapshot->records, snapshot->texts, plan.context,
            make_clip_search_query(plan.context.query), plan.processor_count);
        total = ranked.size();
        const auto [first, last] = page_bounds(plan, total);
        page.reserve(last - first);
        for (std::size_t i = first; i < last; ++i) {
            page.push_back(snapshot->records[ranked[i]]);
        }
        filled.by_position = true;
        filled.ranked_in = snapshot;
        filled.ranked_positions = std::move(ranked);
        filled.stamp = snapshot->stamp;
    } else {
        std::vector<ClipRecord> ranked =
            filter_history_records(std::move(loaded->records), plan.context, plan.processor_count);
        total = ranked.size();
        const auto [first, last] = page_bounds(plan, total);
        if (!full_scan) {
            filled.ranked_ids.reserve(ranked.size());
            for (const ClipRecord& record : ranked) {
                filled.ranked_ids.push_back(record.id);
            }
        }
        page.assign(std::make_move_iterator(ranked.begin() + static_cast<std::ptrdiff_t>(first)),
                    std::make_move_iterator(ranked.begin() + static_cast<std::ptrdiff_t>(last)));
        filled.stamp = loaded->stamp;
    }
    if (!full_scan) {
        // The replaced entry is freed after the lock is released.
        HistorySearchSlot replaced;
        {
            auto slot = cache.slot.lock();
            replaced = std::exchange(*slot, std::move(filled));
        }
    }
    return build_reply(plan, page, total);
}

OperationResult<Json> run_search(const HostCore& host, const Json* params, CacheUse use) {
    auto plan = prepare_search(host, params);
    if (!plan) {
        return std::unexpected(std::move(plan.error()));
    }
    HistorySearchCache& cache = *host.history_search_cache;
    if (has_creation_window(plan->context.request)) {
        return ranked_or_full_scan(*plan, cache, use, true);
    }
    if (plan->context.query.empty()) {
        return light_listing(*plan, cache, use);
    }
    return ranked_or_full_scan(*plan, cache, use, false);
}

}  // namespace

OperationResult<Json> search_clip_items(const HostCore& host, const Json* params) {
    return run_search(host, params, CacheUse::Snapshots);
}

OperationResult<Json> search_clip_items_uncached(const HostCore& host, const Json* params) {
    return run_search(host, params, CacheUse::StoreOnly);
}

}  // namespace qm
