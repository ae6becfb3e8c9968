#pragma once
// The history search's two filters: the full filter over decoded records (run in parallel
// chunks over the whole history, then ranked) and the short filter over light list rows read
// without decoding records; the light row and its mapper, and the creation-time windows.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "core/history/history_list_request.h"
#include "core/history/items/history_search_helpers.h"
#include "core/history/lazy_ranking.h"
#include "core/model/clip_kind.h"
#include "core/model/clip_record.h"
#include "core/model/tables/clip_table.h"
#include "core/search/items/clip_search_texts.h"
#include "core/store/sqlite_statement.h"
#include "core/util/core_error.h"
#include "core/util/time.h"

namespace qm {

// One history item as the light list query reads it (no record JSON decoded).
struct ClipListRow {
    std::string id;
    ClipKind kind = ClipKind::TextClipItem;
    bool is_top = false;
    std::string source_process;
    std::int64_t create_time_ms = 0;
    std::optional<std::int64_t> last_use_ms;
    std::int32_t usage_count = 0;

    bool operator==(const ClipListRow&) const = default;
};

// What the search keeps of one history item in memory: what the filters and the ranking read of
// its record, and the record's prepared search texts. The full record stays in the store and is
// read by id when a page shows it.
struct HistoryIndexRow {
    std::string id;
    const std::string* source_process = nullptr;  // interned by the owner; never null
    std::int64_t rowid = 0;                       // the store's row, the last key of the order
    Instant create_time;
    std::optional<Instant> last_access;
    std::int32_t sub_index = 0;
    std::int32_t usage_count = 0;
    ClipKind kind = ClipKind::TextClipItem;
    bool is_top = false;
    bool body_has_link = false;   // what a URL type filter reads of the body text
    bool title_has_link = false;  // and of the title
    // True when the light list query reads exactly these values from the row's columns (kind,
    // pin, process, creation millisecond, usage), so that the listing may use this row.
    bool listed_exactly = false;
    ClipSearchTexts texts;
};
// A row as a snapshot of the history names it. It does not keep the row alive: the snapshot
// keeps the blocks its rows lie in (core/history/history_index.h), so that copying the rows of a
// snapshot of 100,000 is a copy of pointers, not 100,000 increments of one shared count.
class HistoryIndexRowHandle {
public:
    HistoryIndexRowHandle() = default;
    explicit HistoryIndexRowHandle(const HistoryIndexRow* row) : row_(row) {}
    const HistoryIndexRow* get() const { return row_; }
    const HistoryIndexRow& operator*() const { return *row_; }
    const HistoryIndexRow* operator->() const { return row_; }
    explicit operator bool() const { return row_ != nullptr; }
    // The same row, as shared pointers compare.
    friend bool operator==(const HistoryIndexRowHandle&, const HistoryIndexRowHandle&) = default;

private:
    const HistoryIndexRow* row_ = nullptr;
};

// The row of a record (listed_exactly and rowid left for the caller); `source_process` is the
// interned copy of the record's process name.
HistoryIndexRow make_history_row(const ClipRecord& record, const std::string* source_process);
// The light list row the columns of a row would give when its record is this one.
ClipListRow light_row_of(const HistoryIndexRow& row);

// The creation-time window codes of a request.
inline constexpr std::int32_t kCreatedWithinDay = 1;
inline constexpr std::int32_t kCreatedWithinTwoDays = 2;
inline constexpr std::int32_t kCreatedWithinWeek = 7;
inline constexpr std::int32_t kCreatedWithinMonth = 30;
inline constexpr std::int32_t kCreatedInRange = -1;
inline constexpr std::int32_t kCreatedOnLocalDay = -2;

// Whether a request asks for a creation-time window at all (a code present and not 0); such a
// search always scans the decoded records.
bool has_creation_window(const ClipListRequest& request);

// A creation-time window resolved once per search: rolling windows measured back from now, a
// range whose readable bounds limit (both inclusive), or one local calendar day.
struct CreationWindow {
    enum class Kind { All, Since, Range, LocalDay };
    Kind kind = Kind::All;
    std::optional<Instant> from;  // Since, Range
    std::optional<Instant> to;    // Range
    std::int64_t local_day = 0;   // LocalDay: days since 1970-01-01 of the local date

    bool operator==(const CreationWindow&) const = default;
};

// The window of the request's code at `now`; unreadable dates leave their bound open (a day
// that cannot be read keeps everything).
CreationWindow resolve_creation_window(const ClipListRequest& request, Instant now);
// Whether an item created at `created` lies in the window.
bool creation_window_keeps(const CreationWindow& window, Instant created);

// What one search filters by; read-only while filtering, shared by every worker.
struct FilterInputs {
    std::unordered_set<std::string> hidden_ids;  // items of a pending history clear
    std::string type_filter = "all";             // the effective type filter
    std::int32_t pin_selector = 0;               // 1 pinned only, 2 unpinned only
    std::string query;                           // the prepared query, may be empty
    ClipListRequest request;
    std::string foreground_process;  // normalised executable name, may be empty
    Instant now;
};

// The inputs with what every record check needs, worked out once.
struct FilterContext : FilterInputs {
    bool url_filter = false;  // filter_selects_urls(type_filter)
    CreationWindow creation_window;
};

// The context of a search.
FilterContext make_filter_context(FilterInputs inputs);

// Whether a decoded record passes every filter of the search (hidden, type, pin, text,
// process, usage, creation time, in that order).
bool match_history_row(const FilterContext& context, const ClipRecord& record);
// The same with the record's prepared search texts and the context's query prepared for them
// (make_clip_search_query): the same answer, with a faster text test.
bool match_history_row(const FilterContext& context, const ClipRecord& record,
                       const ClipSearchTexts& texts, const ClipSearchQuery& query);

// The short filter of the light listing (no query, no creation window; the type test was
// applied when the row was read): hidden, pin, process, usage.
bool match_light_row(const FilterContext& context, const ClipListRow& row);
// The same on the fields of a history row.
bool match_light_fields(const FilterContext& context, std::string_view id, bool is_top,
                        std::string_view source_process, std::int32_t usage_count);

// The type test of a clip of this kind and pin state, with its body text and title (read only
// for a URL-selecting filter; none otherwise).
bool clip_passes_type_filter(ClipKind kind, bool is_top, const std::optional<std::string>& body,
                             const std::optional<std::string>& title, std::string_view type_filter,
                             bool url_filter);

// One step of the light list query: the next row under the type filter, a row it rejects, the
// end of the rows, or the store error (a column of the wrong type).
Result<ClipListRowStep<ClipListRow>> next_clip_list_row(SqliteStatement& rows,
                                                        std::string_view type_filter,
                                                        bool has_text_columns);

// Every item's light row under the type filter, in store order.
Result<std::vector<ClipListRow>> select_light_rows(StoreConnection& store,
                                                   std::string_view type_filter);
// The same rows for type filter "all", read from the list index in any order and put in the
// list order here: several times faster on a large history, as no record column is read.
Result<std::vector<ClipListRow>> select_all_light_rows(StoreConnection& store);

// The records that pass match_history_row, in their order, ranked for the context's query
// (history order without one). Filtering runs on min(processors, n / 64) scoped workers when
// that is two or more.
std::vector<ClipRecord> filter_history_records(std::vector<ClipRecord> records,
                                               const FilterContext& context,
                                               std::size_t processor_count);

// The same over history rows (and the context's query prepared for their texts): the survivors
// with their rank keys, not yet ordered. With candidates (positions in the same rows, any
// order, no repeats) only those are tested: the answer is the one of testing every row when no
// other row could match.
// With `written_apart_misses`, the positions of the rows tested that passed the filters but not
// the query and whose kind's texts are written other than in their NFKC form
// (clip_search_kind_text_written_apart) are put there, ascending.
LazyRanking rank_history_indices(
    std::span<const HistoryIndexRowHandle> rows, const FilterContext& context,
    const ClipSearchQuery& query, std::size_t processor_count,
    std::optional<std::span<const std::size_t>> candidates = std::nullopt,
    std::vector<std::uint32_t>* written_apart_misses = nullptr);

// The survivors' positions of rank_history_indices in rank order, all of them.
std::vector<std::size_t> filter_history_indices(
    std::span<const HistoryIndexRowHandle> rows, const FilterContext& context,
    const ClipSearchQuery& query, std::size_t processor_count,
    std::optional<std::span<const std::size_t>> candidates = std::nullopt);

// The request's sortType as the sort takes it.
std::optional<std::uint32_t> sort_option_of(const ClipListRequest& request);

}  // namespace qm
