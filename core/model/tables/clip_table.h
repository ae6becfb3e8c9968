#pragma once
// The typed operations on the history table clip_item. A row keeps the whole ClipRecord as JSON
// text beside indexed copies of the fields SQL sorts, filters or joins on; reads rebuild records
// from the JSON only and lay the usage rows (usage_records.h) over them. The operations are the
// same for a native store and for the older edition's documents (through the legacy cache).

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "core/model/clip_record.h"
#include "core/store/sqlite_statement.h"
#include "core/util/core_error.h"

namespace qm {

struct StoreConnection;

// Rows counted by pin state.
struct ClipPinCounts {
    std::int32_t unpinned = 0;
    std::int32_t pinned = 0;

    bool operator==(const ClipPinCounts&) const = default;
};

// Stores one clip and returns its id. Without `force` the insert is skipped (none returned)
// when the newest row by creation time has the same content hash.
Result<std::optional<std::string>> insert_clip_item_row(StoreConnection& store,
                                                        const ClipRecord& record, bool force);
// Stores every clip (forced) in one transaction: all of them or none.
Result<void> insert_clip_item_rows(StoreConnection& store, std::span<const ClipRecord> records);
// Rewrites every column of the clip's row; an id without a row changes nothing. In legacy mode
// the record's storage revision must still be the document's.
Result<void> update_clip_item_row(StoreConnection& store, const ClipRecord& record);
// Deletes the rows of the ids in one transaction; returns how many existed. Usage rows stay.
Result<std::uint64_t> delete_clip_items(StoreConnection& store, std::span<const std::string> ids);
// Rewrites every column of each clip's row, in one transaction: all of them or none. An id
// without a row changes nothing. In legacy mode each record's storage revision must still be
// the document's.
Result<void> update_clip_item_rows(StoreConnection& store, std::span<const ClipRecord> records);
// Deletes the rows of the ids in order in one transaction, stopping at the first id that has no
// row (a repeated id has none the second time); returns how many ids came before the stop, whose
// rows are gone. A failed statement or commit rolls every delete back. Usage rows stay.
Result<std::size_t> delete_clip_items_until_missing(StoreConnection& store,
                                                    std::span<const std::string> ids);

// Every write above records the ids it touched in the connection's change journal (native mode).

// What the history's in-memory copies read of a clip row under the store lock; the record JSON
// is decoded later, without the lock (decode_clip_snapshot_record).
struct ClipListColumns {
    std::string id;
    std::string kind;  // the stored kind name
    bool is_top = false;
    std::string source_process;
    std::int64_t create_time_ms = 0;
    std::optional<std::int64_t> last_access_ms;
    std::int32_t usage_count = 0;
};
struct ClipUsageValues {
    std::int64_t last_use_millis = 0;
    std::int32_t usage_count = 0;
};
struct ClipSnapshotRow {
    std::int64_t rowid = 0;
    std::string json;
    // The listing columns; none when one of them cannot be read as the list query reads it.
    std::optional<ClipListColumns> columns;
};
struct ClipSnapshotRows {
    std::vector<ClipSnapshotRow> rows;  // without ids: in select_all_clip_items' row order
    // The usage rows by clip id (without the key prefix).
    std::unordered_map<std::string, ClipUsageValues> usage_by_id;
    // A row that could not be read ends the rows; a failed usage read leaves the usage empty.
    // Reported after any decode failure of the rows before it, as select_all_clip_items does.
    std::optional<CoreError> read_failure;
    std::optional<CoreError> usage_failure;
};
// Every clip row (no ids), or the rows of the ids that exist (in no particular order), with the
// usage rows of the clips read.
Result<ClipSnapshotRows> read_clip_snapshot_rows(
    StoreConnection& store, std::optional<std::span<const std::string>> ids = std::nullopt);
// Every clip row as read_clip_snapshot_rows reads it, with its usage rows, but without the
// record JSON (each row's json left empty): read_clip_snapshot_json reads that run by run, so
// that a reader never holds the whole history's JSON at once.
Result<ClipSnapshotRows> read_clip_snapshot_heads(StoreConnection& store);
// Reads the record JSON of these rows (from read_clip_snapshot_heads) by rowid. A row whose JSON
// cannot be read ends the rows, as in read_clip_snapshot_rows: the answer is the count of rows
// before it (all of them when none), and `failure` is set to why.
Result<std::size_t> read_clip_snapshot_json(StoreConnection& store, std::span<ClipSnapshotRow> rows,
                                            std::optional<CoreError>& failure);
// The record of a read row with its usage laid over, as select_all_clip_items builds it.
Result<ClipRecord> decode_clip_snapshot_record(
    const ClipSnapshotRow& row, const std::unordered_map<std::string, ClipUsageValues>& usage);
// The order of select_all_clip_items once the records are decoded: pinned first, then newest
// first, then by sub-index; a stable sort of the rows' order.
bool clip_listed_before(const ClipRecord& a, const ClipRecord& b);

// The clip with the id and its usage; no row is the not-found error.
Result<ClipRecord> select_clip_item_by_id(StoreConnection& store, std::string_view id);
// The clips of the ids that have a row, with their usage, by id.
Result<std::unordered_map<std::string, ClipRecord>> select_clip_items_by_ids(
    StoreConnection& store, std::span<const std::string> ids);
// Every clip with its usage: pinned first, then newest first, then by sub-index.
Result<std::vector<ClipRecord>> select_all_clip_items(StoreConnection& store);
// The 20 newest clips (of the 40 newest rows by creation time), without usage, whatever their
// pin state; what the capture compares new content with.
Result<std::vector<ClipRecord>> select_recent_clip_items(StoreConnection& store);
// The quick-paste page: the newest `limit` (held to 3..50) unpinned clips, then every pinned
// clip, each part newest first, with their usage.
Result<std::vector<ClipRecord>> select_clip_page_with_pinned(StoreConnection& store,
                                                             std::int32_t limit);
// The clips a quick-paste press offers: every pinned clip, then the unpinned clips whose creation
// time is at least that of the `limit`-th newest unpinned one (`limit` held to 3..50; rows tied
// at that time all come along), each part newest first and then in row order, with their usage.
Result<std::vector<ClipRecord>> select_quick_paste_candidates(StoreConnection& store,
                                                              std::int32_t limit);
// The counts of unpinned and pinned rows.
Result<ClipPinCounts> count_clip_items_by_pin(StoreConnection& store);

// The light history list. The rows carry the columns 0 id, 1 kind, 2 is_top, 3 source_process,
// 4 create_time, 5 last_access, 6 usage_count, 7 whether a usage row exists, 8 its
// last_use_time, 9 its usage_count, and with text columns also 10 body_text and 11 title;
// pinned first, then newest first, then in row order. No record JSON is read.
struct ClipListRowCursor {
    SqliteStatement rows;
    bool has_text_columns = false;
};
// Runs the list query for a history type filter (text columns only for a URL filter).
Result<ClipListRowCursor> query_clip_list_rows(StoreConnection& store,
                                               std::string_view type_filter);

// The same query (type filter "all", no text columns) over every row in no particular order,
// with 10 is_top, 11 create_time and 12 rowid again as the list order compares them. The store's
// covering list index answers it without reading the record columns (a scan of the table would
// read every page of every long text).
Result<ClipListRowCursor> query_clip_list_rows_unordered(StoreConnection& store);

// The same query (type filter "all", no text columns) over the rows of the ids only, in no
// particular order; at most 500 ids at a time.
Result<ClipListRowCursor> query_clip_list_rows_of_ids(StoreConnection& store,
                                                      std::span<const std::string> ids);

// What the history service's list-row mapper made of the next row: a row, a row that the type
// filter rejected, or the end of the rows.
struct ClipListRowSkipped {};
struct ClipListRowsEnd {};
template <typename Row>
using ClipListRowStep = std::variant<Row, ClipListRowSkipped, ClipListRowsEnd>;
// The mapper: steps the cursor and maps the current row under the type filter.
template <typename Row>
using ClipListRowMapper = std::function<Result<ClipListRowStep<Row>>(
    SqliteStatement& rows, std::string_view type_filter, bool has_text_columns)>;

// The list rows that the mapper accepts, in query order; the mapper's failure is returned.
template <typename Row>
Result<std::vector<Row>> select_clip_list_rows(StoreConnection& store, std::string_view type_filter,
                                               const ClipListRowMapper<Row>& next_clip_list_row) {
    auto cursor = query_clip_list_rows(store, type_filter);
    if (!cursor) {
        return std::unexpected(std::move(cursor.error()));
    }
    std::vector<Row> rows;
    for (;;) {
        auto step = next_clip_list_row(cursor->rows, type_filter, cursor->has_text_columns);
        if (!step) {
            return std::unexpected(std::move(step.error()));
        }
        if (auto* row = std::get_if<Row>(&*step)) {
            rows.push_back(std::move(*row));
        } else if (std::holds_alternative<ClipListRowsEnd>(*step)) {
            return rows;
        }
    }
}

}  // namespace qm
