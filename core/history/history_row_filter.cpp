#include "core/history/history_row_filter.h"

#include <algorithm>
#include <atomic>
#include <utility>

#include "core/history/items/search_sort.h"
#include "core/model/kind_names.h"
#include "core/model/tables/payload_tables.h"
#include "core/model/tables/table_support.h"
#include "core/search/filters/type_filter.h"
#include "core/util/local_time.h"

namespace qm {

namespace {

constexpr std::int64_t kSecondsPerDay = 86'400;
// Records a filter worker takes at a time.
constexpr std::size_t kFilterBlock = 256;
// No zone is further than this from UTC, so an instant this far outside a day (in UTC) can
// never fall on that local day.
constexpr std::int64_t kLocalDaySlack = 2 * kSecondsPerDay;

// Light list query columns.
enum ListColumn : int {
    kId = 0,
    kKind = 1,
    kIsTop = 2,
    kSourceProcess = 3,
    kCreateTime = 4,
    kLastAccess = 5,
    kUsageCount = 6,
    kHasUsageRow = 7,
    kUsageLastUse = 8,
    kUsageRowCount = 9,
    kBodyText = 10,
    kTitle = 11,
};

bool passes_pin_selector(std::int32_t selector, bool is_top) {
    if (selector == 1) {
        return is_top;
    }
    if (selector == 2) {
        return !is_top;
    }
    return true;
}

bool passes_usage_filter(const std::optional<std::int32_t>& usage_filter,
                         std::int32_t usage_count) {
    if (usage_filter == 1) {
        return usage_count >= 1;
    }
    if (usage_filter == 2) {
        return usage_count <= 0;
    }
    return true;
}

bool passes_process_filter(const FilterContext& context, std::string_view source_process) {
    std::optional<std::span<const std::string>> names;
    if (context.request.process_filter && context.request.process_filter->include_exe_names) {
        names = std::span<const std::string>(*context.request.process_filter->include_exe_names);
    }
    return matches_process_filter(source_process, names, context.foreground_process);
}

// The checks after the text test, shared by both record filters.
bool passes_after_text(const FilterContext& context, const ClipRecord& record) {
    return passes_process_filter(context, record.source_process_name) &&
           passes_usage_filter(context.request.usage_filter, record.usage_count) &&
           creation_window_keeps(context.creation_window, record.create_time);
}

// The checks before the text test.
bool passes_before_text(const FilterContext& context, const ClipRecord& record) {
    if (!context.hidden_ids.empty() && context.hidden_ids.contains(record.id)) {
        return false;
    }
    return clip_passes_type_filter(record.kind, record.is_top, record.body_text, record.title,
                                   context.type_filter, context.url_filter) &&
           passes_pin_selector(context.pin_selector, record.is_top);
}

std::int64_t local_day_of(Instant instant) {
    const LocalDateTime local = utc_to_local(instant);
    return days_from_civil(local.year, local.month, local.day);
}

Instant seconds_before(Instant instant, std::int64_t seconds) {
    return Instant{instant.seconds - seconds, instant.nanos};
}

}  // namespace

bool has_creation_window(const ClipListRequest& request) {
    return request.create_time_filter.has_value() && *request.create_time_filter != 0;
}

CreationWindow resolve_creation_window(const ClipListRequest& request, Instant now) {
    CreationWindow window;
    if (!request.create_time_filter) {
        return window;
    }
    const auto since = [&](std::int64_t days) {
        window.kind = CreationWindow::Kind::Since;
        window.from = seconds_before(now, days * kSecondsPerDay);
        return window;
    };
    const auto raw = [](const std::optional<Json>& value) {
        return value ? &*value : static_cast<const Json*>(nullptr);
    };
    switch (*request.create_time_filter) {
        case kCreatedWithinDay:
            return since(1);
        case kCreatedWithinTwoDays:
            return since(2);
        case kCreatedWithinWeek:
            return since(7);
        case kCreatedWithinMonth:
            return since(30);
        case kCreatedInRange:
            window.kind = CreationWindow::Kind::Range;
            window.from = parse_time_bound_value(raw(request.create_time_filter_start));
            window.to = parse_time_bound_value(raw(request.create_time_filter_end));
            return window;
        case kCreatedOnLocalDay:
            if (const std::optional<Instant> date =
                    parse_time_bound_value(raw(request.create_time_filter_date))) {
                window.kind = CreationWindow::Kind::LocalDay;
                window.local_day = local_day_of(*date);
            }
            return window;
        default:
            return window;
    }
}

bool creation_window_keeps(const CreationWindow& window, Instant created) {
    switch (window.kind) {
        case CreationWindow::Kind::All:
            return true;
        case CreationWindow::Kind::Since:
            return created >= *window.from;
        case CreationWindow::Kind::Range:
            return (!window.from || created >= *window.from) &&
                   (!window.to || created <= *window.to);
        case CreationWindow::Kind::LocalDay: {
            const std::int64_t day_start = window.local_day * kSecondsPerDay;
            if (created.seconds < day_start - kLocalDaySlack ||
                created.seconds >= day_start + kSecondsPerDay + kLocalDaySlack) {
                return false;
            }
            return local_day_of(created) == window.local_day;
        }
    }
    return true;
}

FilterContext make_filter_context(FilterInputs inputs) {
    FilterContext context;
    static_cast<FilterInputs&>(context) = std::move(inputs);
    context.url_filter = filter_selects_urls(context.type_filter);
    context.creation_window = resolve_creation_window(context.request, context.now);
    return context;
}

bool clip_passes_type_filter(ClipKind kind, bool is_top, const std::optional<std::string>& body,
                             const std::optional<std::string>& title, std::string_view type_filter,
                             bool url_filter) {
    const auto view = [](const std::optional<std::string>& text) {
        return text ? std::optional<std::string_view>(*text) : std::nullopt;
    };
    if (clip_matches_type_filter(kind, is_top, view(body), type_filter)) {
        return true;
    }
    return url_filter && clip_matches_type_filter(kind, is_top, view(title), type_filter);
}

bool match_history_row(const FilterContext& context, const ClipRecord& record) {
    return passes_before_text(context, record) && row_matches_query(record, context.query) &&
           passes_after_text(context, record);
}

bool match_history_row(const FilterContext& context, const ClipRecord& record,
                       const ClipSearchTexts& texts, const ClipSearchQuery& query) {
    return passes_before_text(context, record) && clip_search_texts_match(texts, query) &&
           passes_after_text(context, record);
}

bool match_light_row(const FilterContext& context, const ClipListRow& row) {
    if (!context.hidden_ids.empty() && context.hidden_ids.contains(row.id)) {
        return false;
    }
    return passes_pin_selector(context.pin_selector, row.is_top) &&
           passes_process_filter(context, row.source_process) &&
           passes_usage_filter(context.request.usage_filter, row.usage_count);
}

Result<ClipListRowStep<ClipListRow>> next_clip_list_row(SqliteStatement& rows,
                                                        std::string_view type_filter,
                                                        bool has_text_columns) {
    auto stepped = rows.step();
    if (!stepped) {
        return std::unexpected(to_core_error(stepped.error()));
    }
    if (!*stepped) {
        return ClipListRowsEnd{};
    }
    tables::ColumnReader in(rows);
    ClipListRow row;
    row.kind = parse_stored_kind_name(in.text(kKind, "kind"));
    row.is_top = in.integer(kIsTop, "is_top") != 0;
    std::optional<std::string> body;
    std::optional<std::string> title;
    if (has_text_columns) {
        body = in.lenient_text(kBodyText, "body_text");
        title = in.lenient_text(kTitle, "title");
    }
    if (in.failure()) {
        return std::unexpected(*in.failure());
    }
    if (!clip_passes_type_filter(row.kind, row.is_top, body, title, type_filter,
                                 has_text_columns)) {
        return ClipListRowSkipped{};
    }
    if (in.integer(kHasUsageRow, "usage row") != 0) {
        row.usage_count = static_cast<std::int32_t>(in.integer(kUsageRowCount, "usage_count"));
        const std::int64_t last_use = in.integer(kUsageLastUse, "last_use_time");
        if (const std::optional<Instant> instant =
                last_use_time_from_millis(last_use, row.usage_count)) {
            row.last_use_ms = unix_millis(*instant);
        }
    } else {
        row.usage_count = static_cast<std::int32_t>(in.integer(kUsageCount, "usage_count"));
        row.last_use_ms = in.optional_integer(kLastAccess, "last_access");
    }
    row.id = in.text(kId, "id");
    row.source_process = in.text(kSourceProcess, "source_process");
    row.create_time_ms = in.integer(kCreateTime, "create_time");
    if (in.failure()) {
        return std::unexpected(*in.failure());
    }
    return row;
}

Result<std::vector<ClipListRow>> select_light_rows(StoreConnection& store,
                                                   std::string_view type_filter) {
    return select_clip_list_rows<ClipListRow>(store, type_filter, &next_clip_list_row);
}

std::optional<std::uint32_t> sort_option_of(const ClipListRequest& request) {
    if (!request.sort_type) {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(*request.sort_type);
}

std::vector<ClipRecord> filter_history_records(std::vector<ClipRecord> records,
                                               const FilterContext& context,
                                               std::size_t processor_count) {
    const std::vector<std::uint8_t> keep =
        map_chunks_in_order(std::span<const ClipRecord>(records), processor_count,
                            [&](const ClipRecord& record) -> std::uint8_t {
                                return match_history_row(context, record) ? 1 : 0;
                            });
    std::size_t kept = 0;
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (keep[i] != 0) {
            if (kept != i) {
                records[kept] = std::move(records[i]);
            }
            ++kept;
        }
    }
    records.erase(records.begin() + static_cast<std::ptrdiff_t>(kept), records.end());
    parallel_map_chunks(records, sort_option_of(context.request), context.query, processor_count);
    return records;
}

std::vector<std::size_t> filter_history_indices(std::span<const ClipRecord> records,
                                                std::span<const ClipSearchTexts> texts,
                                                const FilterContext& context,
                                                const ClipSearchQuery& query,
                                                std::size_t processor_count) {
    // One pass per record gives both the verdict and, for a survivor, its rank key: the text
    // test and the rank score share their work.
    struct Survivor {
        std::size_t index;
        SearchRankKey key;
    };
    const std::optional<std::uint32_t> sort_option = sort_option_of(context.request);
    const auto scan = [&](std::size_t first, std::size_t last, std::vector<Survivor>& out) {
        for (std::size_t i = first; i < last; ++i) {
            const ClipRecord& record = records[i];
            if (!passes_before_text(context, record)) {
                continue;
            }
            const std::optional<std::int32_t> score = clip_search_match_and_score(texts[i], query);
            if (!score || !passes_after_text(context, record)) {
                continue;
            }
            out.push_back(Survivor{i, SearchRankKey{effective_sort_time(record, sort_option),
                                                    *score, record.is_top, record.sub_index}});
        }
    };
    // Ties of the rank key keep record order: with the record index as the last key the order
    // is total, so sorting each worker's survivors and merging the sorted runs gives exactly the
    // stable sort of all of them.
    const bool with_query = !is_blank_query(query);
    const auto less = [with_query](const Survivor& a, const Survivor& b) {
        if (search_key_less(a.key, b.key, with_query)) {
            return true;
        }
        return !search_key_less(b.key, a.key, with_query) && a.index < b.index;
    };
    const ChunkPlan plan = plan_chunks(records.size(), processor_count);
    std::vector<Survivor> survivors;
    if (plan.workers < 2) {
        scan(0, records.size(), survivors);
        std::sort(survivors.begin(), survivors.end(), less);
    } else {
        // The workers take small blocks in turn rather than one fixed chunk each, so that a
        // worker held up by costly records (or by the machine) does not hold up the search.
        std::atomic<std::size_t> next_block{0};
        std::vector<std::vector<Survivor>> runs(plan.workers);
        run_joined_workers(plan.workers, "history filter", [&](std::size_t w) {
            for (;;) {
                const std::size_t first = next_block.fetch_add(kFilterBlock);
                if (first >= records.size()) {
                    break;
                }
                scan(first, std::min(records.size(), first + kFilterBlock), runs[w]);
            }
            std::sort(runs[w].begin(), runs[w].end(), less);
        });
        std::vector<std::size_t> bounds = {0};
        for (const auto& run : runs) {
            bounds.push_back(bounds.back() + run.size());
        }
        survivors.reserve(bounds.back());
        for (const auto& run : runs) {
            survivors.insert(survivors.end(), run.begin(), run.end());
        }
        // Merge neighbouring runs pairwise until one run is left.
        while (bounds.size() > 2) {
            std::vector<std::size_t> merged = {0};
            for (std::size_t i = 0; i + 1 < bounds.size(); i += 2) {
                if (i + 2 < bounds.size()) {
                    std::inplace_merge(
                        survivors.begin() + static_cast<std::ptrdiff_t>(bounds[i]),
                        survivors.begin() + static_cast<std::ptrdiff_t>(bounds[i + 1]),
                        survivors.begin() + static_cast<std::ptrdiff_t>(bounds[i + 2]), less);
                    merged.push_back(bounds[i + 2]);
                } else {
                    merged.push_back(bounds[i + 1]);
                }
            }
            bounds = std::move(merged);
        }
    }

    std::vector<std::size_t> ranked;
    ranked.reserve(survivors.size());
    for (const Survivor& survivor : survivors) {
        ranked.push_back(survivor.index);
    }
    return ranked;
}

}  // namespace qm
