#include "core/model/tables/clip_table.h"

#include <algorithm>
#include <array>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <utility>

#include "core/model/clip_row_columns.h"
#include "core/model/tables/payload_tables.h"
#include "core/model/tables/table_support.h"
#include "core/model/tables/usage_records.h"
#include "core/search/filters/type_filter.h"
#include "core/store/legacy_write_back.h"
#include "core/store/store_connection.h"
#include "core/store/store_execution.h"
#include "core/util/parallel_chunks.h"

namespace qm {

namespace {

// Closes an "IN (" list of SQL text with one "?" per value and binds the values in order.
void close_in_list(std::string& sql, std::span<const std::string> values,
                   std::vector<SqlValue>& params) {
    params.reserve(params.size() + values.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
        sql += i == 0 ? "?" : ",?";
        params.emplace_back(values[i]);
    }
    sql += ")";
}

using tables::run_store_query;
using tables::store_failure;

constexpr std::size_t kIdsPerChunk = 500;
constexpr std::int64_t kRecentRowsRead = 40;
constexpr std::size_t kRecentClipsKept = 20;
constexpr std::int32_t kMinPageLimit = 3;
constexpr std::int32_t kMaxPageLimit = 50;

constexpr std::string_view kInsertClipSql =
    "INSERT INTO clip_item\n"
    "(id, kind, title, body_text, html_data, file_paths, image_path, is_top, create_time, "
    "update_time, source_process, content_hash, last_access, usage_count, extra_json)\n"
    "VALUES (?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,?12,?13,?14,?15)";

constexpr std::string_view kUpdateClipSql =
    "UPDATE clip_item SET kind=?2, title=?3, body_text=?4, html_data=?5, file_paths=?6, "
    "image_path=?7,\n"
    "is_top=?8, create_time=?9, update_time=?10, source_process=?11, content_hash=?12, "
    "last_access=?13, usage_count=?14, extra_json=?15\n"
    "WHERE id=?1";

constexpr std::string_view kPageWithPinnedSql =
    "WITH boundary AS (\n"
    "SELECT create_time FROM clip_item WHERE is_top=0\n"
    "ORDER BY create_time DESC LIMIT 1 OFFSET ?1\n"
    "), candidates AS (\n"
    "SELECT rowid AS order_row, id, is_top, create_time, extra_json\n"
    "FROM clip_item\n"
    "WHERE is_top=0 AND create_time >= COALESCE((SELECT create_time FROM boundary), "
    "-9223372036854775808)\n"
    "UNION ALL\n"
    "SELECT rowid AS order_row, id, is_top, create_time, extra_json\n"
    "FROM clip_item WHERE is_top=1\n"
    ")\n"
    "SELECT c.extra_json, u.last_use_time, u.usage_count\n"
    "FROM candidates c LEFT JOIN usage_info u ON u.id='clip_item_' || c.id\n"
    "ORDER BY c.is_top DESC, c.create_time DESC, c.order_row ASC";

// The 15 column values of a clip row, parameters ?1 to ?15 of the insert and the update.
Result<std::array<SqlValue, 15>> clip_row_values(const ClipRecord& record) {
    auto json = serialize_clip_record(record);
    if (!json) {
        return std::unexpected(std::move(json.error()));
    }
    ClipRowColumns columns = clip_row_columns(record);
    SqlValue last_access = std::monostate{};
    if (columns.last_access) {
        last_access = *columns.last_access;
    }
    return std::array<SqlValue, 15>{
        record.id,
        std::move(columns.kind),
        tables::optional_text_value(columns.title),
        tables::optional_text_value(columns.body_text),
        tables::optional_text_value(columns.html_data),
        std::move(columns.file_paths),
        tables::optional_text_value(columns.image_path),
        columns.is_top,
        columns.create_time,
        columns.update_time,
        std::move(columns.source_process),
        std::move(columns.content_hash),
        std::move(last_access),
        columns.usage_count,
        std::move(*json),
    };
}

// Lays a usage row's values over a record.
void lay_usage_over(ClipRecord& record, std::int64_t last_use_millis, std::int32_t usage_count) {
    record.usage_count = usage_count;
    record.last_access = last_use_time_from_millis(last_use_millis, usage_count);
}

// Newest first, then by sub-index; the pin state is left to the caller.
bool newer_first(const ClipRecord& a, const ClipRecord& b) {
    if (a.create_time != b.create_time) {
        return a.create_time > b.create_time;
    }
    return a.sub_index < b.sub_index;
}

// The record whose JSON text is column 0 of the row; a value that is not text is the column's
// type error, not a JSON failure.
Result<ClipRecord> decode_clip_column(const SqliteStatement& row) {
    tables::ColumnReader in(row);
    const std::string json = in.text(0, "extra_json");
    if (in.failure()) {
        return std::unexpected(*in.failure());
    }
    return deserialize_clip_record(json);
}

// Decodes the record JSON in column 0 of every row; `on_row` sees each row and its record.
template <typename OnRow>
Result<void> decode_rows(SqliteStatement& query, OnRow&& on_row) {
    for (;;) {
        auto stepped = query.step();
        if (!stepped) {
            return store_failure(stepped.error());
        }
        if (!*stepped) {
            return {};
        }
        auto record = decode_clip_column(query);
        if (!record) {
            return std::unexpected(std::move(record.error()));
        }
        on_row(query, std::move(*record));
    }
}

std::vector<std::string> ids_of(std::span<const ClipRecord> records) {
    std::vector<std::string> ids;
    ids.reserve(records.size());
    for (const ClipRecord& record : records) {
        ids.push_back(record.id);
    }
    return ids;
}

// The listing columns of a snapshot row read (columns 2 to 9), as the light list query maps
// them; none when a column has a type it cannot read.
std::optional<ClipListColumns> read_list_columns(const SqliteStatement& row) {
    tables::ColumnReader in(row);
    ClipListColumns columns;
    columns.id = in.text(2, "id");
    columns.kind = in.text(3, "kind");
    columns.is_top = in.integer(4, "is_top") != 0;
    columns.source_process = in.text(5, "source_process");
    columns.create_time_ms = in.integer(6, "create_time");
    columns.last_access_ms = in.optional_integer(7, "last_access");
    columns.usage_count = static_cast<std::int32_t>(in.integer(8, "usage_count"));
    if (in.failure()) {
        return std::nullopt;
    }
    return columns;
}

// Reads the usage rows under the keys into the map; the GLOB form reads every clip's.
Result<void> read_usage_rows(StoreConnection& store, std::string_view sql,
                             std::span<const SqlValue> params,
                             std::unordered_map<std::string, ClipUsageValues>& usage_by_id) {
    auto query = run_store_query(store, sql, params);
    if (!query) {
        return std::unexpected(std::move(query.error()));
    }
    for (;;) {
        auto stepped = query->step();
        if (!stepped) {
            return store_failure(stepped.error());
        }
        if (!*stepped) {
            return {};
        }
        std::string key = query->column_text(0);
        if (!key.starts_with(kClipUsageKeyPrefix)) {
            continue;
        }
        usage_by_id.insert_or_assign(
            key.substr(kClipUsageKeyPrefix.size()),
            ClipUsageValues{query->column_int64(1),
                            static_cast<std::int32_t>(query->column_int64(2))});
    }
}

// Every clip's usage row into the map.
Result<void> read_every_clip_usage(StoreConnection& store,
                                   std::unordered_map<std::string, ClipUsageValues>& usage_by_id) {
    std::string pattern(kClipUsageKeyPrefix);
    pattern += '*';
    const std::array<SqlValue, 1> params = {std::move(pattern)};
    return read_usage_rows(store,
                           "SELECT id, last_use_time, usage_count FROM usage_info WHERE id GLOB ?1",
                           params, usage_by_id);
}

Result<std::int32_t> count_rows(StoreConnection& store, std::string_view sql) {
    auto row = tables::query_first_row(store, sql, {});
    if (!row) {
        return std::unexpected(std::move(row.error()));
    }
    if (!*row) {
        return store_failure(store_no_rows_error());
    }
    return static_cast<std::int32_t>((*row)->column_int64(0));
}

Result<std::optional<std::string>> insert_row(StoreConnection& store, const ClipRecord& record,
                                              bool force) {
    if (!force) {
        auto newest = tables::query_first_row(
            store, "SELECT content_hash FROM clip_item ORDER BY create_time DESC LIMIT 1", {});
        if (!newest) {
            return std::unexpected(std::move(newest.error()));
        }
        if (*newest && (*newest)->column_text(0) == record.content_hash) {
            return std::nullopt;
        }
    }
    auto values = clip_row_values(record);
    if (!values) {
        return std::unexpected(std::move(values.error()));
    }
    auto executed = execute_store_statement(store, kInsertClipSql, *values);
    if (!executed) {
        return store_failure(executed.error());
    }
    return std::optional<std::string>(record.id);
}

// Runs `body` in one store transaction, committed when it succeeds (rolled back otherwise).
template <typename Body>
auto in_one_transaction(StoreConnection& store, Body body) -> decltype(body()) {
    auto transaction = begin_store_transaction(store);
    if (!transaction) {
        return store_failure(transaction.error());
    }
    auto result = body();
    if (!result) {
        return result;
    }
    if (auto committed = transaction->commit(); !committed) {
        return store_failure(committed.error());
    }
    return result;
}

// Writes `records` with `sql` (an insert or an update of every column) in one transaction, one
// statement prepared for the lot; an update first checks each row's revision in the older edition.
Result<void> write_rows(StoreConnection& store, std::span<const ClipRecord> records,
                        std::string_view sql, bool check_revision) {
    return in_one_transaction(store, [&]() -> Result<void> {
        std::optional<PreparedStoreWrite> write;
        for (const ClipRecord& record : records) {
            if (check_revision) {
                if (auto checked = check_legacy_revision(store, "clip_item", record.id,
                                                         record.storage_revision);
                    !checked) {
                    return store_failure(checked.error());
                }
            }
            auto values = clip_row_values(record);
            if (!values) {
                return std::unexpected(std::move(values.error()));
            }
            if (auto executed = tables::run_batch_write(store, write, sql, *values); !executed) {
                return std::unexpected(std::move(executed.error()));
            }
        }
        return {};
    });
}

Result<void> update_row(StoreConnection& store, const ClipRecord& record) {
    if (auto checked =
            check_legacy_revision(store, "clip_item", record.id, record.storage_revision);
        !checked) {
        return store_failure(checked.error());
    }
    auto values = clip_row_values(record);
    if (!values) {
        return std::unexpected(std::move(values.error()));
    }
    if (auto executed = execute_store_statement(store, kUpdateClipSql, *values); !executed) {
        return store_failure(executed.error());
    }
    return {};
}

// Deletes the rows of `ids` in order, in one transaction: every one, or with `until_missing`
// up to the first id that names no row. The number deleted.
Result<std::uint64_t> delete_rows_in_order(StoreConnection& store, std::span<const std::string> ids,
                                           bool until_missing) {
    return in_one_transaction(store, [&]() -> Result<std::uint64_t> {
        std::uint64_t deleted = 0;
        std::optional<PreparedStoreWrite> remove;
        for (const std::string& id : ids) {
            const std::array<SqlValue, 1> params = {id};
            auto executed = tables::run_batch_write(store, remove,
                                                    "DELETE FROM clip_item WHERE id = ?1", params);
            if (!executed) {
                return std::unexpected(std::move(executed.error()));
            }
            if (until_missing && *executed == 0) {
                break;
            }
            deleted += *executed;
        }
        return deleted;
    });
}

}  // namespace

Result<std::optional<std::string>> insert_clip_item_row(StoreConnection& store,
                                                        const ClipRecord& record, bool force) {
    return journaled_clip_write(store, {record.id},
                                [&] { return insert_row(store, record, force); });
}

Result<void> insert_clip_item_rows(StoreConnection& store, std::span<const ClipRecord> records) {
    return journaled_clip_write(store, ids_of(records),
                                [&] { return write_rows(store, records, kInsertClipSql, false); });
}

Result<void> update_clip_item_row(StoreConnection& store, const ClipRecord& record) {
    return journaled_clip_write(store, {record.id}, [&] { return update_row(store, record); });
}

Result<std::uint64_t> delete_clip_items(StoreConnection& store, std::span<const std::string> ids) {
    return journaled_clip_write(store, std::vector<std::string>(ids.begin(), ids.end()),
                                [&] { return delete_rows_in_order(store, ids, false); });
}

Result<void> update_clip_item_rows(StoreConnection& store, std::span<const ClipRecord> records) {
    return journaled_clip_write(store, ids_of(records),
                                [&] { return write_rows(store, records, kUpdateClipSql, true); });
}

Result<std::size_t> delete_clip_items_until_missing(StoreConnection& store,
                                                    std::span<const std::string> ids) {
    return journaled_clip_write(store, std::vector<std::string>(ids.begin(), ids.end()),
                                [&]() -> Result<std::size_t> {
                                    auto deleted = delete_rows_in_order(store, ids, true);
                                    if (!deleted) {
                                        return std::unexpected(std::move(deleted.error()));
                                    }
                                    return static_cast<std::size_t>(*deleted);
                                });
}

Result<ClipRecord> select_clip_item_by_id(StoreConnection& store, std::string_view id) {
    Result<ClipRecord> record;
    {
        const std::array<SqlValue, 1> params = {std::string(id)};
        auto row = tables::query_first_row(store, "SELECT extra_json FROM clip_item WHERE id = ?1",
                                           params);
        if (!row) {
            return std::unexpected(std::move(row.error()));
        }
        if (!*row) {
            return std::unexpected(CoreError::not_found(std::string(id)));
        }
        record = decode_clip_column(**row);
    }
    if (!record) {
        return record;
    }
    std::string usage_key(kClipUsageKeyPrefix);
    usage_key += record->id;
    auto usage = select_usage_info(store, usage_key);
    if (!usage) {
        return std::unexpected(std::move(usage.error()));
    }
    // A row whose count and time are both 0 reads as no usage and leaves the record's own values.
    if (usage->usage_count > 0 || usage->last_use) {
        record->usage_count = usage->usage_count;
        record->last_access = usage->last_use;
    }
    return record;
}

Result<std::unordered_map<std::string, ClipRecord>> select_clip_items_by_ids(
    StoreConnection& store, std::span<const std::string> ids) {
    std::unordered_map<std::string, ClipRecord> records;
    for (std::size_t start = 0; start < ids.size(); start += kIdsPerChunk) {
        const auto chunk = ids.subspan(start, std::min(kIdsPerChunk, ids.size() - start));
        std::string sql =
            "SELECT c.extra_json, u.id IS NOT NULL, u.last_use_time, u.usage_count\n"
            "FROM clip_item c LEFT JOIN usage_info u ON u.id='clip_item_' || c.id\n"
            "WHERE c.id IN (";
        std::vector<SqlValue> params;
        close_in_list(sql, chunk, params);
        auto query = run_store_query(store, sql, params);
        if (!query) {
            return std::unexpected(std::move(query.error()));
        }
        auto decoded = decode_rows(*query, [&](const SqliteStatement& row, ClipRecord&& record) {
            if (row.column_int64(1) != 0) {
                lay_usage_over(record, row.column_int64(2),
                               static_cast<std::int32_t>(row.column_int64(3)));
            }
            std::string key = record.id;
            records.insert_or_assign(std::move(key), std::move(record));
        });
        if (!decoded) {
            return std::unexpected(std::move(decoded.error()));
        }
    }
    return records;
}

Result<std::vector<ClipRecord>> select_all_clip_items(StoreConnection& store) {
    std::vector<ClipRecord> records;
    {
        auto query = run_store_query(
            store,
            "SELECT extra_json FROM clip_item ORDER BY is_top DESC, create_time DESC, rowid ASC",
            {});
        if (!query) {
            return std::unexpected(std::move(query.error()));
        }
        // The texts are read first and decoded in parallel chunks: decoding is most of the time
        // a whole-history read takes. The first failure in row order is the answer, as if the
        // rows had been decoded one by one.
        std::vector<std::string> texts;
        std::optional<CoreError> read_failure;
        for (;;) {
            auto stepped = query->step();
            if (!stepped) {
                read_failure = to_core_error(stepped.error());
                break;
            }
            if (!*stepped) {
                break;
            }
            tables::ColumnReader in(*query);
            std::string text = in.text(0, "extra_json");
            if (in.failure()) {
                read_failure = *in.failure();
                break;
            }
            texts.push_back(std::move(text));
        }
        auto decoded = map_chunks_in_order(
            std::span<const std::string>(texts), usable_processor_count(),
            [](const std::string& text) { return deserialize_clip_record(text); });
        records.reserve(decoded.size());
        for (Result<ClipRecord>& record : decoded) {
            if (!record) {
                return std::unexpected(std::move(record.error()));
            }
            records.push_back(std::move(*record));
        }
        if (read_failure) {
            return std::unexpected(std::move(*read_failure));
        }
    }

    std::unordered_map<std::string, ClipUsageValues> usage_by_id;
    QM_TRY(read_every_clip_usage(store, usage_by_id));

    for (ClipRecord& record : records) {
        if (auto found = usage_by_id.find(record.id); found != usage_by_id.end()) {
            lay_usage_over(record, found->second.last_use_millis, found->second.usage_count);
        }
    }
    std::ranges::stable_sort(records, [](const ClipRecord& a, const ClipRecord& b) {
        if (a.is_top != b.is_top) {
            return a.is_top;
        }
        return newer_first(a, b);
    });
    return records;
}

Result<std::vector<ClipRecord>> select_recent_clip_items(StoreConnection& store) {
    const std::array<SqlValue, 1> params = {kRecentRowsRead};
    auto query = run_store_query(
        store, "SELECT extra_json FROM clip_item ORDER BY create_time DESC LIMIT ?1", params);
    if (!query) {
        return std::unexpected(std::move(query.error()));
    }
    std::vector<ClipRecord> records;
    auto decoded = decode_rows(*query, [&](const SqliteStatement&, ClipRecord&& record) {
        records.push_back(std::move(record));
    });
    if (!decoded) {
        return std::unexpected(std::move(decoded.error()));
    }
    std::ranges::stable_sort(records, newer_first);
    if (records.size() > kRecentClipsKept) {
        records.erase(records.begin() + kRecentClipsKept, records.end());
    }
    return records;
}

namespace {

// The rows of the page-with-pinned query for a page of `n` (already clamped), in the query's
// order, each with its usage laid over.
Result<std::vector<ClipRecord>> page_with_pinned_rows(StoreConnection& store, std::int32_t n) {
    const std::array<SqlValue, 1> params = {std::int64_t{n - 1}};
    auto query = run_store_query(store, kPageWithPinnedSql, params);
    if (!query) {
        return std::unexpected(std::move(query.error()));
    }
    std::vector<ClipRecord> records;
    auto decoded = decode_rows(*query, [&](const SqliteStatement& row, ClipRecord&& record) {
        if (!row.column_is_null(2)) {
            lay_usage_over(record, row.column_int64(1),
                           static_cast<std::int32_t>(row.column_int64(2)));
        }
        records.push_back(std::move(record));
    });
    if (!decoded) {
        return std::unexpected(std::move(decoded.error()));
    }
    return records;
}

}  // namespace

Result<std::vector<ClipRecord>> select_clip_page_with_pinned(StoreConnection& store,
                                                             std::int32_t limit) {
    const std::int32_t n = std::clamp(limit, kMinPageLimit, kMaxPageLimit);
    auto rows = page_with_pinned_rows(store, n);
    if (!rows) {
        return std::unexpected(std::move(rows.error()));
    }
    std::vector<ClipRecord> unpinned;
    std::vector<ClipRecord> pinned;
    for (ClipRecord& record : *rows) {
        (record.is_top ? pinned : unpinned).push_back(std::move(record));
    }
    std::ranges::stable_sort(unpinned, newer_first);
    std::ranges::stable_sort(pinned, newer_first);
    if (unpinned.size() > static_cast<std::size_t>(n)) {
        unpinned.erase(unpinned.begin() + n, unpinned.end());
    }
    unpinned.insert(unpinned.end(), std::make_move_iterator(pinned.begin()),
                    std::make_move_iterator(pinned.end()));
    return unpinned;
}

Result<std::vector<ClipRecord>> select_quick_paste_candidates(StoreConnection& store,
                                                              std::int32_t limit) {
    // The query's own order is the list's order: pinned first, newest first, row order.
    return page_with_pinned_rows(store, std::clamp(limit, kMinPageLimit, kMaxPageLimit));
}

Result<ClipPinCounts> count_clip_items_by_pin(StoreConnection& store) {
    auto pinned = count_rows(store, "SELECT COUNT(*) FROM clip_item WHERE is_top = 1");
    if (!pinned) {
        return std::unexpected(std::move(pinned.error()));
    }
    auto unpinned = count_rows(store, "SELECT COUNT(*) FROM clip_item WHERE is_top = 0");
    if (!unpinned) {
        return std::unexpected(std::move(unpinned.error()));
    }
    return ClipPinCounts{*unpinned, *pinned};
}

// The light list's columns 0-9 (see ClipListRowCursor) and what they are read from.
constexpr std::string_view kListColumns =
    "SELECT c.id, c.kind, c.is_top, c.source_process, c.create_time, c.last_access, "
    "c.usage_count,\n"
    "u.id IS NOT NULL, u.last_use_time, u.usage_count";
constexpr std::string_view kListFrom =
    "\nFROM clip_item c LEFT JOIN usage_info u ON u.id='clip_item_' || c.id";

Result<ClipListRowCursor> query_clip_list_rows(StoreConnection& store,
                                               std::string_view type_filter) {
    const bool has_text_columns = filter_selects_urls(type_filter);
    std::string sql(kListColumns);
    if (has_text_columns) {
        sql += ", c.body_text, c.title";
    }
    sql += kListFrom;
    sql += "\nORDER BY c.is_top DESC, c.create_time DESC, c.rowid ASC";
    auto query = run_store_query(store, sql, {});
    if (!query) {
        return std::unexpected(std::move(query.error()));
    }
    return ClipListRowCursor{std::move(*query), has_text_columns};
}

namespace {

// The columns of a snapshot row: the rowid, the record JSON (or NULL when it is read later) and
// the listing columns (see read_list_columns).
constexpr std::string_view kSnapshotColumns =
    "SELECT rowid, extra_json, id, kind, is_top, source_process, create_time, last_access, "
    "usage_count FROM clip_item";
constexpr std::string_view kSnapshotColumnsWithoutJson =
    "SELECT rowid, NULL, id, kind, is_top, source_process, create_time, last_access, "
    "usage_count FROM clip_item";
constexpr std::string_view kSnapshotOrder = " ORDER BY is_top DESC, create_time DESC, rowid ASC";

}  // namespace

Result<ClipSnapshotRows> read_clip_snapshot_heads(StoreConnection& store) {
    ClipSnapshotRows read;
    std::string sql(kSnapshotColumnsWithoutJson);
    sql += kSnapshotOrder;
    auto query = run_store_query(store, sql, {});
    if (!query) {
        return std::unexpected(std::move(query.error()));
    }
    for (;;) {
        auto stepped = query->step();
        if (!stepped) {
            read.read_failure = to_core_error(stepped.error());
            break;
        }
        if (!*stepped) {
            break;
        }
        ClipSnapshotRow row;
        row.rowid = query->column_int64(0);
        row.columns = read_list_columns(*query);
        read.rows.push_back(std::move(row));
    }
    if (!read.read_failure) {
        if (auto usage = read_every_clip_usage(store, read.usage_by_id); !usage) {
            read.usage_failure = std::move(usage.error());
        }
    }
    return read;
}

Result<std::size_t> read_clip_snapshot_json(StoreConnection& store, std::span<ClipSnapshotRow> rows,
                                            std::optional<CoreError>& failure) {
    std::unordered_map<std::int64_t, std::size_t> position_of;
    position_of.reserve(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        position_of.emplace(rows[i].rowid, i);
    }
    // The first row (in the rows' order) whose JSON cannot be read, and why.
    std::size_t end = rows.size();
    std::vector<bool> found(rows.size(), false);
    for (std::size_t start = 0; start < rows.size(); start += kIdsPerChunk) {
        const std::size_t count = std::min(kIdsPerChunk, rows.size() - start);
        std::string sql = "SELECT rowid, extra_json FROM clip_item WHERE rowid IN (";
        std::vector<SqlValue> params;
        params.reserve(count);
        for (std::size_t i = 0; i < count; ++i) {
            sql += i == 0 ? "?" : ",?";
            params.emplace_back(rows[start + i].rowid);
        }
        sql += ")";
        auto query = run_store_query(store, sql, params);
        if (!query) {
            return std::unexpected(std::move(query.error()));
        }
        for (;;) {
            auto stepped = query->step();
            if (!stepped) {
                // The step that failed reads a row of this chunk, which one is not known: the
                // chunk's first row not read yet ends the rows.
                std::size_t first_missing = start;
                while (first_missing < start + count && found[first_missing]) {
                    ++first_missing;
                }
                if (first_missing < end) {
                    end = first_missing;
                    failure = to_core_error(stepped.error());
                }
                break;
            }
            if (!*stepped) {
                break;
            }
            const auto at = position_of.find(query->column_int64(0));
            if (at == position_of.end()) {
                continue;
            }
            tables::ColumnReader in(*query);
            std::string json = in.text(1, "extra_json");
            if (in.failure()) {
                if (at->second < end) {
                    end = at->second;
                    failure = *in.failure();
                }
                continue;
            }
            rows[at->second].json = std::move(json);
            found[at->second] = true;
        }
    }
    // A row gone since the rows were read (the caller checks the store did not change, so only a
    // store that changed behind its back) ends the rows too.
    for (std::size_t i = 0; i < end; ++i) {
        if (!found[i]) {
            end = i;
            failure = CoreError::not_found("clip row " + std::to_string(rows[i].rowid));
            break;
        }
    }
    return end;
}

Result<ClipSnapshotRows> read_clip_snapshot_rows(StoreConnection& store,
                                                 std::optional<std::span<const std::string>> ids) {
    ClipSnapshotRows read;
    constexpr std::string_view kColumns = kSnapshotColumns;
    const auto read_rows = [&](std::string_view sql,
                               std::span<const SqlValue> params) -> Result<void> {
        auto query = run_store_query(store, sql, params);
        if (!query) {
            return std::unexpected(std::move(query.error()));
        }
        for (;;) {
            auto stepped = query->step();
            if (!stepped) {
                read.read_failure = to_core_error(stepped.error());
                return {};
            }
            if (!*stepped) {
                return {};
            }
            tables::ColumnReader in(*query);
            ClipSnapshotRow row;
            row.json = in.text(1, "extra_json");
            if (in.failure()) {
                read.read_failure = *in.failure();
                return {};
            }
            row.rowid = query->column_int64(0);
            row.columns = read_list_columns(*query);
            read.rows.push_back(std::move(row));
        }
    };
    if (!ids) {
        std::string sql(kColumns);
        sql += kSnapshotOrder;
        QM_TRY(read_rows(sql, {}));
        if (!read.read_failure) {
            if (auto usage = read_every_clip_usage(store, read.usage_by_id); !usage) {
                read.usage_failure = std::move(usage.error());
            }
        }
        return read;
    }
    for (std::size_t start = 0; start < ids->size() && !read.read_failure; start += kIdsPerChunk) {
        const auto chunk = ids->subspan(start, std::min(kIdsPerChunk, ids->size() - start));
        std::string rows_sql(kColumns);
        rows_sql += " WHERE id IN (";
        std::string usage_sql =
            "SELECT id, last_use_time, usage_count FROM usage_info WHERE id IN (";
        std::vector<std::string> usage_keys;
        usage_keys.reserve(chunk.size());
        for (const std::string& id : chunk) {
            usage_keys.push_back(std::string(kClipUsageKeyPrefix) + id);
        }
        std::vector<SqlValue> params;
        std::vector<SqlValue> keys;
        close_in_list(rows_sql, chunk, params);
        close_in_list(usage_sql, usage_keys, keys);
        QM_TRY(read_rows(rows_sql, params));
        if (auto usage = read_usage_rows(store, usage_sql, keys, read.usage_by_id); !usage) {
            read.usage_failure = std::move(usage.error());
        }
    }
    return read;
}

Result<ClipRecord> decode_clip_snapshot_record(
    const ClipSnapshotRow& row, const std::unordered_map<std::string, ClipUsageValues>& usage) {
    auto record = deserialize_clip_record(row.json);
    if (!record) {
        return record;
    }
    if (const auto found = usage.find(record->id); found != usage.end()) {
        lay_usage_over(*record, found->second.last_use_millis, found->second.usage_count);
    }
    return record;
}

bool clip_listed_before(const ClipRecord& a, const ClipRecord& b) {
    if (a.is_top != b.is_top) {
        return a.is_top;
    }
    return newer_first(a, b);
}

Result<ClipListRowCursor> query_clip_list_rows_unordered(StoreConnection& store) {
    // No ORDER BY: with one the planner walks the pin-and-time index and reads each table row.
    std::string sql(kListColumns);
    sql += ", c.is_top, c.create_time, c.rowid";
    sql += kListFrom;
    auto query = run_store_query(store, sql, {});
    if (!query) {
        return std::unexpected(std::move(query.error()));
    }
    return ClipListRowCursor{std::move(*query), false};
}

Result<ClipListRowCursor> query_clip_list_rows_of_ids(StoreConnection& store,
                                                      std::span<const std::string> ids) {
    std::string sql(kListColumns);
    sql += kListFrom;
    sql += "\nWHERE c.id IN (";
    std::vector<SqlValue> params;
    close_in_list(sql, ids, params);
    auto query = run_store_query(store, sql, params);
    if (!query) {
        return std::unexpected(std::move(query.error()));
    }
    return ClipListRowCursor{std::move(*query), false};
}

}  // namespace qm
