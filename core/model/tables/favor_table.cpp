#include "core/model/tables/favor_table.h"

#include <algorithm>
#include <array>
#include <limits>
#include <optional>
#include <unordered_set>
#include <utility>

#include "core/model/kind_names.h"
#include "core/model/tables/table_support.h"
#include "core/store/legacy_write_back.h"
#include "core/store/store_connection.h"
#include "core/store/store_execution.h"

namespace qm {

namespace {

using tables::run_store_query;
using tables::store_failure;

constexpr std::string_view kInsertFavorSql =
    "INSERT INTO favor_item\n"
    "(id, parent_id, is_folder, name, kind, body_text, file_paths, image_path, children, "
    "create_time, update_time, source_clip_id, html_data, html_source_url, qq_rich_text, "
    "source_process, sub_index, icon, execute_param)\n"
    "VALUES (?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,?12,?13,?14,?15,?16,?17,?18,?19)";

constexpr std::string_view kUpdateFavorSql =
    "UPDATE favor_item SET parent_id=?2, is_folder=?3, name=?4, kind=?5, body_text=?6, "
    "file_paths=?7, image_path=?8, children=?9, source_clip_id=?10, html_data=?11, "
    "html_source_url=?12, qq_rich_text=?13, update_time=?14, source_process=?15, sub_index=?16, "
    "icon=?17, execute_param=?18 WHERE id=?1";

constexpr std::string_view kSelectFavorColumns =
    "SELECT id, parent_id, is_folder, name, kind, body_text, file_paths, image_path, children, "
    "create_time, source_clip_id, html_data, html_source_url, qq_rich_text, update_time, "
    "source_process, sub_index, icon, execute_param,";

constexpr std::string_view kSubtreeSql =
    "WITH RECURSIVE subtree(id) AS (SELECT id FROM favor_item WHERE id=?1 UNION SELECT f.id FROM "
    "favor_item f JOIN subtree s ON f.parent_id=s.id) SELECT id FROM subtree";

// The select list of the reads: the 19 columns, then the legacy revision (NULL in native mode).
std::string favor_select(StoreConnection& store, std::string_view rest) {
    std::string sql(kSelectFavorColumns);
    sql += ' ';
    sql += store.is_legacy() ? "legacy_revision" : "NULL";
    sql += rest;
    return sql;
}

// A stored time, when it lies in the record date range.
std::optional<Instant> stored_time(std::int64_t millis) {
    if (!tables::millis_in_record_range(millis)) {
        return std::nullopt;
    }
    return from_unix_millis(millis);
}

// The column values of a favorite, parameters ?1 to ?19 of the insert.
std::array<SqlValue, 19> insert_values(const FavorRecord& record) {
    return {
        record.id,
        tables::optional_text_value(record.parent_id),
        std::int64_t{record.is_folder ? 1 : 0},
        record.name,
        std::string(clip_kind_name(record.kind)),
        tables::optional_text_value(record.body_text),
        tables::json_string_list(record.file_paths),
        tables::optional_text_value(record.image_path),
        tables::json_string_list(record.children),
        unix_millis(record.create_time),
        unix_millis(record.update_time),
        tables::optional_text_value(record.source_clip_id),
        tables::optional_text_value(record.html_data),
        tables::optional_text_value(record.html_source_url),
        tables::optional_text_value(record.qq_rich_text),
        record.source_process_name,
        std::int64_t{record.sub_index},
        record.icon,
        record.execute_param,
    };
}

// Parameters ?1 to ?18 of the update, taken from the insert's values: the creation time (?10 of
// the insert) is never updated, and the update time (?11) comes after the four optional texts.
std::array<SqlValue, 18> update_values(const FavorRecord& record) {
    static constexpr std::array<std::size_t, 18> kInsertIndex = {
        0, 1, 2, 3, 4, 5, 6, 7, 8, 11, 12, 13, 14, 10, 15, 16, 17, 18};
    std::array<SqlValue, 19> values = insert_values(record);
    std::array<SqlValue, 18> update;
    for (std::size_t i = 0; i < update.size(); ++i) {
        update[i] = std::move(values[kInsertIndex[i]]);
    }
    return update;
}

// Steps the rows of a favorites read: the next record, or none at the end.
Result<std::optional<FavorRecord>> next_favor_item_row(SqliteStatement& rows) {
    auto stepped = rows.step();
    if (!stepped) {
        return store_failure(stepped.error());
    }
    if (!*stepped) {
        return std::nullopt;
    }
    auto record = read_favor_item_row(rows);
    if (!record) {
        return std::unexpected(std::move(record.error()));
    }
    return std::optional<FavorRecord>(std::move(*record));
}

Result<std::vector<std::string>> read_subtree_ids(StoreConnection& store, const std::string& id) {
    const std::array<SqlValue, 1> params = {id};
    auto query = run_store_query(store, kSubtreeSql, params);
    if (!query) {
        return std::unexpected(std::move(query.error()));
    }
    std::vector<std::string> ids;
    for (;;) {
        auto stepped = query->step();
        if (!stepped) {
            return store_failure(stepped.error());
        }
        if (!*stepped) {
            return ids;
        }
        ids.push_back(query->column_text(0));
    }
}

// Updates one row with `update`, prepared from kUpdateFavorSql when first needed, so that a
// batch in one transaction prepares the statement once.
Result<void> update_favor_row_with(StoreConnection& store,
                                   std::optional<PreparedStoreWrite>& update,
                                   const FavorRecord& record) {
    if (auto checked =
            check_legacy_revision(store, "favor_item", record.id, record.storage_revision);
        !checked) {
        return store_failure(checked.error());
    }
    auto changed = tables::run_batch_write(store, update, kUpdateFavorSql, update_values(record));
    if (!changed) {
        return std::unexpected(std::move(changed.error()));
    }
    if (*changed != 1) {
        return std::unexpected(CoreError::not_found(record.id));
    }
    return {};
}

}  // namespace

Result<FavorRecord> read_favor_item_row(const SqliteStatement& row) {
    tables::ColumnReader in(row);
    FavorRecord record;
    record.id = in.text(0, "id");
    record.parent_id = in.optional_text(1, "parent_id");
    record.is_folder = in.integer(2, "is_folder") != 0;
    record.name = in.text(3, "name");
    record.kind = parse_stored_kind_name(in.text(4, "kind"));
    record.body_text = in.optional_text(5, "body_text");
    record.file_paths = tables::parse_json_string_list(in.text(6, "file_paths"));
    record.image_path = in.optional_text(7, "image_path");
    record.children = tables::parse_json_string_list(in.text(8, "children"));
    record.create_time = stored_time(in.integer(9, "create_time")).value_or(now_utc());
    record.source_clip_id = in.optional_text(10, "source_clip_id");
    record.html_data = in.optional_text(11, "html_data");
    record.html_source_url = in.optional_text(12, "html_source_url");
    record.qq_rich_text = in.optional_text(13, "qq_rich_text");
    record.storage_revision = in.optional_text(19, "legacy_revision");
    const std::optional<std::int64_t> update_time = in.optional_integer(14, "update_time");
    record.update_time =
        (update_time ? stored_time(*update_time) : std::nullopt).value_or(record.create_time);
    record.source_process_name = in.optional_text(15, "source_process").value_or(std::string());
    record.icon = in.optional_text(17, "icon").value_or(std::string());
    record.execute_param = in.optional_text(18, "execute_param").value_or(std::string());
    const std::int64_t sub_index = in.optional_integer(16, "sub_index").value_or(0);
    if (in.failure()) {
        return std::unexpected(*in.failure());
    }
    if (sub_index < std::numeric_limits<std::int32_t>::min() ||
        sub_index > std::numeric_limits<std::int32_t>::max()) {
        return std::unexpected(CoreError::sqlite("column 16 (sub_index) holds " +
                                                 std::to_string(sub_index) +
                                                 ", outside the 32-bit range"));
    }
    record.sub_index = static_cast<std::int32_t>(sub_index);
    return record;
}

Result<void> insert_favor_item_row(StoreConnection& store, const FavorRecord& record,
                                   std::int32_t position) {
    if (auto executed = execute_store_statement(store, kInsertFavorSql, insert_values(record));
        !executed) {
        return store_failure(executed.error());
    }
    if (!record.parent_id) {
        return {};
    }
    auto parent = select_favor_item_by_id(store, *record.parent_id);
    if (!parent) {
        if (parent.error().kind == CoreErrorKind::NotFound) {
            return {};
        }
        return std::unexpected(std::move(parent.error()));
    }
    std::vector<std::string>& children = parent->children;
    if (std::ranges::find(children, record.id) == children.end()) {
        const std::size_t index =
            position < 0 ? children.size()
                         : std::min(static_cast<std::size_t>(position), children.size());
        children.insert(children.begin() + static_cast<std::ptrdiff_t>(index), record.id);
    }
    return update_favor_item_row(store, *parent);
}

Result<void> insert_favor_items(StoreConnection& store, std::span<const FavorRecord> records,
                                std::int32_t position) {
    auto transaction = begin_store_transaction(store);
    if (!transaction) {
        return store_failure(transaction.error());
    }
    for (const FavorRecord& record : records) {
        if (record.parent_id) {
            auto parent = select_favor_item_by_id(store, *record.parent_id);
            if (!parent) {
                return std::unexpected(std::move(parent.error()));
            }
            if (!parent->is_folder) {
                return std::unexpected(CoreError::not_found(*record.parent_id));
            }
        }
        if (auto inserted = insert_favor_item_row(store, record, position); !inserted) {
            return inserted;
        }
        if (position >= 0 && position < std::numeric_limits<std::int32_t>::max()) {
            ++position;
        }
    }
    if (auto committed = transaction->commit(); !committed) {
        return store_failure(committed.error());
    }
    return {};
}

Result<FavorRecord> select_favor_item_by_id(StoreConnection& store, std::string_view id) {
    const std::array<SqlValue, 1> params = {std::string(id)};
    auto query =
        run_store_query(store, favor_select(store, " FROM favor_item WHERE id=?1"), params);
    if (!query) {
        return std::unexpected(std::move(query.error()));
    }
    auto record = next_favor_item_row(*query);
    if (!record) {
        return std::unexpected(std::move(record.error()));
    }
    if (!*record) {
        return std::unexpected(CoreError::not_found(std::string(id)));
    }
    return std::move(**record);
}

Result<std::vector<FavorRecord>> select_all_favor_items(StoreConnection& store) {
    auto query = run_store_query(
        store, favor_select(store, " FROM favor_item ORDER BY create_time ASC"), {});
    if (!query) {
        return std::unexpected(std::move(query.error()));
    }
    std::vector<FavorRecord> records;
    for (;;) {
        auto record = next_favor_item_row(*query);
        if (!record) {
            return std::unexpected(std::move(record.error()));
        }
        if (!*record) {
            return records;
        }
        records.push_back(std::move(**record));
    }
}

Result<void> update_favor_item_row(StoreConnection& store, const FavorRecord& record) {
    std::optional<PreparedStoreWrite> update;
    return update_favor_row_with(store, update, record);
}

Result<void> update_favor_items_in_transaction(StoreConnection& store,
                                               std::span<const FavorRecord> records) {
    std::optional<PreparedStoreWrite> update;
    for (const FavorRecord& record : records) {
        if (auto updated = update_favor_row_with(store, update, record); !updated) {
            return updated;
        }
    }
    return {};
}

Result<void> update_favor_items(StoreConnection& store, std::span<const FavorRecord> records) {
    auto transaction = begin_store_transaction(store);
    if (!transaction) {
        return store_failure(transaction.error());
    }
    if (auto updated = update_favor_items_in_transaction(store, records); !updated) {
        return updated;
    }
    if (auto committed = transaction->commit(); !committed) {
        return store_failure(committed.error());
    }
    return {};
}

Result<std::vector<std::string>> delete_favor_subtrees(StoreConnection& store,
                                                       std::span<const std::string> ids) {
    auto transaction = begin_store_transaction(store);
    if (!transaction) {
        return store_failure(transaction.error());
    }
    std::unordered_set<std::string> deleted;
    std::vector<std::string> existed;
    std::optional<PreparedStoreWrite> remove;
    for (const std::string& id : ids) {
        if (auto found = select_favor_item_by_id(store, id); !found) {
            if (found.error().kind == CoreErrorKind::NotFound) {
                continue;
            }
            return std::unexpected(std::move(found.error()));
        }
        auto subtree = read_subtree_ids(store, id);
        if (!subtree) {
            return std::unexpected(std::move(subtree.error()));
        }
        // Deepest rows first, so that no row is deleted before the rows below it.
        for (auto it = subtree->rbegin(); it != subtree->rend(); ++it) {
            const std::array<SqlValue, 1> params = {*it};
            auto executed = tables::run_batch_write(store, remove,
                                                    "DELETE FROM favor_item WHERE id=?1", params);
            if (!executed) {
                return std::unexpected(std::move(executed.error()));
            }
        }
        deleted.insert(std::make_move_iterator(subtree->begin()),
                       std::make_move_iterator(subtree->end()));
        existed.push_back(id);
    }

    if (!deleted.empty()) {
        auto remaining = select_all_favor_items(store);
        if (!remaining) {
            return std::unexpected(std::move(remaining.error()));
        }
        std::optional<PreparedStoreWrite> update;
        for (FavorRecord& record : *remaining) {
            const auto removed = std::erase_if(
                record.children, [&](const std::string& child) { return deleted.contains(child); });
            if (removed == 0) {
                continue;
            }
            if (auto updated = update_favor_row_with(store, update, record); !updated) {
                return std::unexpected(std::move(updated.error()));
            }
        }
    }

    if (auto committed = transaction->commit(); !committed) {
        return store_failure(committed.error());
    }
    return existed;
}

}  // namespace qm
