/*
 * Decides which clips a history list or search shows and hands the survivors to the ranking.
 * make_filter_context settles once per request what the tests share; they then run over a full
 * ClipRecord, a compact HistoryIndexRow or a ClipListRow read from the list query. Cheap checks
 * come before the text match and the others after it, so a row dropped early costs no text search.
 * The record and index row paths must agree, so a change to a filter has to reach both. Large
 * inputs are split over workers that share the context and collect results apart.
 */
#include "core/history/history_row_filter.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <deque>
#include <utility>
#include <variant>
#include <vector>

#include "core/history/items/search_sort.h"
#include "core/link_finder/link_finder.h"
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
// How far ahead of the row under test its successors' rows, then their texts, are fetched.
constexpr std::size_t kRowPrefetch = 8;
// Shorter than kRowPrefetch because the addresses of a row's texts are read from the row itself,
// which should have arrived by then: a row is fetched 8 steps ahead and its texts 4 steps later.
constexpr std::size_t kTextsPrefetch = 4;
// No zone is further than this from UTC, so an instant this far outside a day (in UTC) can
// never fall on that local day.
constexpr std::int64_t kLocalDaySlack = 2 * kSecondsPerDay;

// Light list query columns.
enum ListColumn : int {
    // The values are positions in the query's select list, so they must change together with it.
    // The last two columns are there only when the query was made with its text columns.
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
// The list order's columns of the unordered list query, after the light columns.
enum OrderColumn : int {
    // These share positions 10 and 11 with kBodyText and kTitle. The unordered query has no text
    // columns, so its rows must be read with has_text_columns false, or order keys would be taken
    // for texts.
    kOrderIsTop = 10,
    kOrderCreateTime = 11,
    kOrderRowid = 12,
};

// Selector 1 keeps pinned clips and 2 the unpinned ones; other values, 0 included, filter nothing.
bool passes_pin_selector(std::int32_t selector, bool is_top) {
    if (selector == 1) {
        return is_top;
    }
    if (selector == 2) {
        return !is_top;
    }
    return true;
}

// An absent filter compares unequal to both codes and so keeps the row. A count of 0 or below is
// unused, which puts a negative stored count on that side too.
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

// An absent list and an empty one stay distinct: `names` is unset when the request holds no
// include list, and a span of no names when it holds an empty one. The span views the request's
// own strings, so no name is copied per row.
bool passes_process_filter(const FilterContext& context, std::string_view source_process) {
    std::optional<std::span<const std::string>> names;
    if (context.request.process_filter && context.request.process_filter->include_exe_names) {
        names = std::span<const std::string>(*context.request.process_filter->include_exe_names);
    }
    return matches_process_filter(source_process, names, context.foreground_process);
}

// The checks after the text test, shared by both record filters.
bool passes_after_text(const FilterContext& context, const ClipRecord& record) {
    // The window check comes last because a local day window may have to convert the time to the
    // local zone; rows dropped by the other two do not pay for that.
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

// A text in which the link finder finds a web link: the type test of a row whose text held one
// gives the same answer with this text in its place (that test reads nothing else of it).
constexpr std::string_view kLinkText = "https://example.com/";

// The type test of every (kind, pin state, body holds a link, title holds a link).
class RowTypeTest {
public:
    // Fills the table once per request by asking the real type filter about 8 shapes of each kind.
    // A shape packs three flags: 1 for pinned, 2 for a link in the body, 4 for a link in the
    // title. Shape 5 is thus a pinned clip with a link in its title and none in its body. A text
    // without a link is passed as absent.
    explicit RowTypeTest(const FilterContext& context) {
        const std::optional<std::string> link{std::string(kLinkText)};
        const std::optional<std::string> none;
        for (const ClipKind kind : kAllClipKinds) {
            for (std::size_t shape = 0; shape < 8; ++shape) {
                passes_[static_cast<std::size_t>(kind)][shape] = clip_passes_type_filter(
                    kind, (shape & 1) != 0, (shape & 2) != 0 ? link : none,
                    (shape & 4) != 0 ? link : none, context.type_filter, context.url_filter);
            }
        }
    }
    // Must pack the flags with the same bits as the constructor. The kind's value is the first
    // index, so the values of kAllClipKinds have to run from 0 without gaps.
    bool passes(const HistoryIndexRow& row) const {
        const std::size_t shape =
            (row.is_top ? 1 : 0) | (row.body_has_link ? 2 : 0) | (row.title_has_link ? 4 : 0);
        return passes_[static_cast<std::size_t>(row.kind)][shape];
    }

private:
    std::array<std::array<bool, 8>, kAllClipKinds.size()> passes_{};
};

// The index row's counterpart of passes_before_text: same checks in the same order, with the table
// lookup in place of the type test on the texts.
bool row_passes_before_text(const FilterContext& context, const RowTypeTest& types,
                            const HistoryIndexRow& row) {
    if (!context.hidden_ids.empty() && context.hidden_ids.contains(row.id)) {
        return false;
    }
    return types.passes(row) && passes_pin_selector(context.pin_selector, row.is_top);
}

bool row_passes_after_text(const FilterContext& context, const HistoryIndexRow& row) {
    // `source_process` is dereferenced unchecked, so a row must carry a pointer to a name, even if
    // that name is empty.
    return passes_process_filter(context, *row.source_process) &&
           passes_usage_filter(context.request.usage_filter, row.usage_count) &&
           creation_window_keeps(context.creation_window, row.create_time);
}

// effective_sort_time on a row.
Instant row_sort_time(const HistoryIndexRow& row, std::optional<std::uint32_t> sort_option) {
    // The last access counts only when it is later than the creation. A clip created at second 100
    // with an access stored at 90 still sorts at 100.
    if (sort_option == 1u && row.last_access && *row.last_access > row.create_time) {
        return *row.last_access;
    }
    return row.create_time;
}

// Numbers the calendar day that the instant falls on in local time. Two instants with the same
// number share a local date, even where their UTC dates differ.
std::int64_t local_day_of(Instant instant) {
    const LocalDateTime local = utc_to_local(instant);
    return days_from_civil(local.year, local.month, local.day);
}

Instant seconds_before(Instant instant, std::int64_t seconds) {
    return Instant{instant.seconds - seconds, instant.nanos};
}

}  // namespace

// The row keeps the `source_process` pointer, not a copy, so the string must outlive the row.
// Links are looked for once here, so that later type tests read two flags and not the texts.
HistoryIndexRow make_history_row(const ClipRecord& record, const std::string* source_process) {
    HistoryIndexRow row;
    row.id = record.id;
    row.source_process = source_process;
    row.create_time = record.create_time;
    row.last_access = record.last_access;
    row.sub_index = record.sub_index;
    row.usage_count = record.usage_count;
    row.kind = record.kind;
    row.is_top = record.is_top;
    row.body_has_link = record.body_text && text_contains_link(*record.body_text);
    row.title_has_link = record.title && text_contains_link(*record.title);
    row.texts = make_clip_search_texts(record);
    return row;
}

ClipListRow light_row_of(const HistoryIndexRow& row) {
    ClipListRow light;
    light.id = row.id;
    light.kind = row.kind;
    light.is_top = row.is_top;
    // Copies the name, so the light row no longer depends on the string the index row points to.
    light.source_process = *row.source_process;
    light.create_time_ms = unix_millis(row.create_time);
    if (row.last_access) {
        light.last_use_ms = unix_millis(*row.last_access);
    }
    light.usage_count = row.usage_count;
    return light;
}

// Code 0 means no window, the same as an absent filter.
bool has_creation_window(const ClipListRequest& request) {
    return request.create_time_filter.has_value() && *request.create_time_filter != 0;
}

// `now` is passed in so that one request measures all its rows against the same instant. An
// unknown code, or a local day whose date cannot be read, returns the window as it was first made,
// just as an absent filter does.
CreationWindow resolve_creation_window(const ClipListRequest& request, Instant now) {
    CreationWindow window;
    if (!request.create_time_filter) {
        return window;
    }
    // The windows are rolling spans of 24 hours, not calendar days: with `now` at second
    // 1,000,000, two days give a start of 1,000,000 - 172,800 = 827,200.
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
            // The kind is set even when a bound is missing or unreadable; that side of the range
            // then stays open.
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

// Both ends of a range are inclusive. The Since case reads `from` unchecked, so a window of that
// kind must be made with its start set.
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
            // Takes the local day number as if it were a UTC day and rejects far instants by
            // comparing seconds, which spares most rows the zone conversion. For day 100 the start
            // is 8,640,000, so seconds below 8,467,200 or from 8,899,200 on are dropped at once;
            // the rest are converted and compared by day.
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
    // The inputs must be moved in first: the two values derived below are read from the context's
    // own fields, as `inputs` has been moved from.
    static_cast<FilterInputs&>(context) = std::move(inputs);
    context.url_filter = filter_selects_urls(context.type_filter);
    context.creation_window = resolve_creation_window(context.request, context.now);
    return context;
}

// The body is tested first. The title gets a second chance only under a filter that selects links,
// so a title alone cannot bring a clip into another type's list.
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

// The text match stands between the two groups of checks, and && stops at the first failure, so it
// runs just for records that passed the cheap ones. This overload matches the record against the
// context's own query.
bool match_history_row(const FilterContext& context, const ClipRecord& record) {
    return passes_before_text(context, record) && row_matches_query(record, context.query) &&
           passes_after_text(context, record);
}

// Same verdict path with search texts prepared beforehand. The match uses the `query` argument and
// not context.query, so the caller must pass both for the same search.
bool match_history_row(const FilterContext& context, const ClipRecord& record,
                       const ClipSearchTexts& texts, const ClipSearchQuery& query) {
    return passes_before_text(context, record) && clip_search_texts_match(texts, query) &&
           passes_after_text(context, record);
}

bool match_light_row(const FilterContext& context, const ClipListRow& row) {
    return match_light_fields(context, row.id, row.is_top, row.source_process, row.usage_count);
}

// Tests neither type, text nor creation window. A light row has already met its type filter in
// next_clip_list_row; a request with a query or a window needs one of the fuller tests.
bool match_light_fields(const FilterContext& context, std::string_view id, bool is_top,
                        std::string_view source_process, std::int32_t usage_count) {
    // The id is copied into a string for the lookup, so the check for an empty set also saves that
    // copy per row.
    if (!context.hidden_ids.empty() && context.hidden_ids.contains(std::string(id))) {
        return false;
    }
    return passes_pin_selector(context.pin_selector, is_top) &&
           passes_process_filter(context, source_process) &&
           passes_usage_filter(context.request.usage_filter, usage_count);
}

// One call advances the statement by one row and returns the row, a skip mark for a row of another
// type, or the end mark. A skip is not the end: the caller has to go on stepping.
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
    // Column errors are gathered by the reader, so they are checked before the values decide
    // anything; otherwise a row that failed to read could pass as skipped.
    if (in.failure()) {
        return std::unexpected(*in.failure());
    }
    // has_text_columns doubles as the flag for testing the title, since without those columns
    // there is no title to test.
    if (!clip_passes_type_filter(row.kind, row.is_top, body, title, type_filter,
                                 has_text_columns)) {
        return ClipListRowSkipped{};
    }
    // A usage row, when there is one, replaces both the count and the last use stored with the
    // clip; the two sources are not mixed. The count is set first because reading the last use
    // time depends on it, and when that yields no instant the last use stays unset.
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

// Lists clips of all types without the texts, and does the ordering here instead of in the query.
// The result must match the order of the list query, so the sort below has to change whenever that
// ORDER BY does.
Result<std::vector<ClipListRow>> select_all_light_rows(StoreConnection& store) {
    auto cursor = query_clip_list_rows_unordered(store);
    if (!cursor) {
        return std::unexpected(std::move(cursor.error()));
    }
    // The list order's key of each row, as the list query's ORDER BY compares the columns.
    struct Placed {
        std::int64_t is_top = 0;
        std::int64_t create_time = 0;
        std::int64_t rowid = 0;
        std::size_t row = 0;
    };
    // Rows are gathered where they never move (the count is not known up front).
    std::deque<ClipListRow> rows;
    std::vector<Placed> order;
    for (;;) {
        auto step = next_clip_list_row(cursor->rows, "all", false);
        if (!step) {
            return std::unexpected(std::move(step.error()));
        }
        if (std::holds_alternative<ClipListRowsEnd>(*step)) {
            break;
        }
        auto* row = std::get_if<ClipListRow>(&*step);
        if (row == nullptr) {
            continue;
        }
        // The cursor still stands on the row just read, so its order columns can be taken now; the
        // next step would replace them.
        tables::ColumnReader in(cursor->rows);
        // rows.size() is read before the row is added below, which makes it that row's own index.
        Placed placed{in.integer(kOrderIsTop, "is_top"),
                      in.integer(kOrderCreateTime, "create_time"), in.integer(kOrderRowid, "rowid"),
                      rows.size()};
        if (in.failure()) {
            return std::unexpected(*in.failure());
        }
        order.push_back(placed);
        rows.push_back(std::move(*row));
    }
    // Pinned clips come first, then the newest, and equal times fall back to the lower rowid. As
    // rowids differ, no two rows tie, and the sort need not be a stable one.
    std::ranges::sort(order, [](const Placed& a, const Placed& b) {
        if (a.is_top != b.is_top) {
            return a.is_top > b.is_top;
        }
        if (a.create_time != b.create_time) {
            return a.create_time > b.create_time;
        }
        return a.rowid < b.rowid;
    });
    std::vector<ClipListRow> listed;
    listed.reserve(rows.size());
    for (const Placed& placed : order) {
        // Each index occurs once in `order`, so no row is moved from twice.
        listed.push_back(std::move(rows[placed.row]));
    }
    return listed;
}

std::optional<std::uint32_t> sort_option_of(const ClipListRequest& request) {
    if (!request.sort_type) {
        return std::nullopt;
    }
    // A negative sort type wraps to a large number, -1 to 4,294,967,295, and so does not match
    // option 1.
    return static_cast<std::uint32_t>(*request.sort_type);
}

// Works in three steps: workers give one verdict per record, one thread closes the gaps in place,
// and the survivors are put through the last call together with the sort option and query.
std::vector<ClipRecord> filter_history_records(std::vector<ClipRecord> records,
                                               const FilterContext& context,
                                               std::size_t processor_count) {
    const std::vector<std::uint8_t> keep =
        map_chunks_in_order(std::span<const ClipRecord>(records), processor_count,
                            [&](const ClipRecord& record) -> std::uint8_t {
                                return match_history_row(context, record) ? 1 : 0;
                            });
    // `kept` is the next free place and never passes `i`, so nothing unread is overwritten. With
    // verdicts 1, 0, 1 the third record moves to index 1, `kept` ends at 2 and the tail is erased.
    // The inner check avoids moving a record onto itself.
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
    // Called for its effect on `records`, whose return value is not used here. It must follow the
    // erase, or it would work on dropped and moved-from records too.
    parallel_map_chunks(records, sort_option_of(context.request), context.query, processor_count);
    return records;
}

// `candidates`, when given, holds positions in `rows` and limits the scan to them; without it all
// rows are tested. The results name positions in `rows` in both cases. They are stored in 32 bits,
// so `rows` must hold fewer than 2^32 entries.
LazyRanking rank_history_indices(std::span<const HistoryIndexRowHandle> rows,
                                 const FilterContext& context, const ClipSearchQuery& query,
                                 std::size_t processor_count,
                                 std::optional<std::span<const std::size_t>> candidates,
                                 std::vector<std::uint32_t>* written_apart_misses) {
    // One pass per row gives both the verdict and, for a survivor, its rank key: the text test
    // and the rank score share their work.
    using Match = LazyRanking::Match;
    const std::optional<std::uint32_t> sort_option = sort_option_of(context.request);
    const RowTypeTest types(context);
    const std::size_t tested = candidates ? candidates->size() : rows.size();
    const auto position = [&](std::size_t k) { return candidates ? (*candidates)[k] : k; };
    const auto scan = [&](std::size_t first, std::size_t last, std::vector<Match>& out,
                          std::vector<std::uint32_t>& apart) {
        for (std::size_t k = first; k < last; ++k) {
            // Rows and their texts lie apart on the heap: the ones a few rows ahead are fetched
            // while this one is tested, so that the test does not wait on each in turn.
            if (k + kRowPrefetch < last) {
                // The bound is the end of this block, so a worker does not fetch rows that belong
                // to another worker's block.
                __builtin_prefetch(rows[position(k + kRowPrefetch)].get());
            }
            if (k + kTextsPrefetch < last) {
                const ClipSearchTexts& ahead = rows[position(k + kTextsPrefetch)]->texts;
                __builtin_prefetch(ahead.texts.data());
                __builtin_prefetch(ahead.units.data());
            }
            const std::size_t i = position(k);
            const HistoryIndexRow& row = *rows[i];
            if (!row_passes_before_text(context, types, row)) {
                continue;
            }
            const std::optional<std::int32_t> score = clip_search_match_and_score(row.texts, query);
            if (!score) {
                // A miss is reported when the text test alone dropped the row and its kind text is
                // written apart. Rows that the other filters would drop anyway are left out, so
                // the caller gets no false leads.
                if (written_apart_misses != nullptr && row_passes_after_text(context, row) &&
                    clip_search_kind_text_written_apart(row.texts)) {
                    apart.push_back(static_cast<std::uint32_t>(i));
                }
                continue;
            }
            if (!row_passes_after_text(context, row)) {
                continue;
            }
            out.push_back(Match{
                SearchRankKey{row_sort_time(row, sort_option), *score, row.is_top, row.sub_index},
                static_cast<std::uint32_t>(i)});
        }
    };
    const bool with_query = !is_blank_query(query);
    const ChunkPlan plan = plan_chunks(tested, processor_count);
    std::vector<Match> matches;
    std::vector<std::uint32_t> unused_apart;
    std::vector<std::uint32_t>& apart =
        written_apart_misses != nullptr ? *written_apart_misses : unused_apart;
    // The caller's vector is emptied first, so it holds the misses of this call alone.
    apart.clear();
    if (plan.workers < 2) {
        scan(0, tested, matches, apart);
        // Without candidates the scan runs through ascending positions and the list is already
        // sorted. Candidates may come in another order.
        if (candidates) {
            std::ranges::sort(apart);
        }
        return LazyRanking(std::move(matches), with_query);
    }
    // The workers take small blocks in turn rather than one fixed chunk each, so that a worker
    // held up by costly records (or by the machine) does not hold up the search. Which worker
    // found a match does not matter: the rank order is total.
    std::atomic<std::size_t> next_block{0};
    // Each worker appends to its own pair of vectors, so the scan needs no lock; they are joined
    // once the workers are done.
    std::vector<std::vector<Match>> runs(plan.workers);
    std::vector<std::vector<std::uint32_t>> apart_runs(plan.workers);
    run_joined_workers(plan.workers, "history filter", [&](std::size_t w) {
        for (;;) {
            // fetch_add hands each block to one worker. With 600 rows the blocks start at 0, 256
            // and 512, the last one cut off at 600; whoever then draws 768 or more stops.
            const std::size_t first = next_block.fetch_add(kFilterBlock);
            if (first >= tested) {
                break;
            }
            scan(first, std::min(tested, first + kFilterBlock), runs[w], apart_runs[w]);
        }
    });
    for (const auto& run : apart_runs) {
        apart.insert(apart.end(), run.begin(), run.end());
    }
    // Workers finish their blocks in no fixed order, so the joined list is sorted to give the same
    // result as the single-threaded path.
    std::ranges::sort(apart);
    std::size_t found = 0;
    for (const auto& run : runs) {
        found += run.size();
    }
    matches.reserve(found);
    for (const auto& run : runs) {
        matches.insert(matches.end(), run.begin(), run.end());
    }
    return LazyRanking(std::move(matches), with_query);
}

// Asks the ranking for its whole length, which gives up the saving of ordering just one page; it
// suits callers that need all the positions.
std::vector<std::size_t> filter_history_indices(
    std::span<const HistoryIndexRowHandle> rows, const FilterContext& context,
    const ClipSearchQuery& query, std::size_t processor_count,
    std::optional<std::span<const std::size_t>> candidates) {
    LazyRanking ranking = rank_history_indices(rows, context, query, processor_count, candidates);
    return ranking.positions(0, ranking.size());
}

}  // namespace qm
