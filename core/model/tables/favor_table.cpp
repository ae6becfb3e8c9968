#include "core/model/tables/favor_table.h"

#include <algorithm>
#include <array>
#include <limits>
#include <unordered_set>
#include <utility>

#include "core/model/tables/table_support.h"
#include "core/store/legacy_write_back.h"
#include "core/store/store_connection.h"
#include "core/store/store_execution.h"

namespace qm {

namespace {

using tables::read_integer_column;
using tables::read_optional_integer_column;
using tables::read_optional_text_column;
using tables::read_text_column;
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

// A kind as stored in a favorite row: the ten names exactly, a few short forms, else text.
ClipKind parse_stored_kind_name(std::string_view name) {
    if (name == "html" || name == "rich" || name == "richtext") {
        return ClipKind::HtmlClipItem;
    }
    if (name == "image") {
        return ClipKind::ImageClipItem;
    }
    if (name == "file") {
        return ClipKind::FileClipItem;
    }
    if (name == "step" || name == "other") {
        return ClipKind::StepClipItem;
    }
    return clip_kind_from_name(name).value_or(ClipKind::TextClipItem);
}

// A stored time, when it lies in the record date range.
std::optional<Instant> stored_time(std::int64_t millis) {
    if (!tables::millis_in_record_range(millis)) {
        return std::nullopt;
    }
    return from_unix_millis(millis);
}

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

std::array<SqlValue, 18> update_values(const FavorRecord& record) {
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
        tables::optional_text_value(record.source_clip_id),
        tables::optional_text_value(record.html_data),
        tables::optional_text_value(record.html_source_url),
        tables::optional_text_value(record.qq_rich_text),
        unix_millis(record.update_time),
        record.source_process_name,
        std::int64_t{record.sub_index},
        record.icon,
        record.execute_param,
    };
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

}  // namespace

Result<FavorRecord> read_favor_item_row(const SqliteStatement& row) {
    FavorRecord record;

    auto id = read_text_column(row, 0, "id");
    if (!id) {
        return std::unexpected(std::move(id.error()));
    }
    record.id = std::move(*id);

    auto parent_id = read_optional_text_column(row, 1, "parent_id");
    if (!parent_id) {
        return std::unexpected(std::move(parent_id.error()));
    }
    record.parent_id = std::move(*parent_id);

    auto is_folder = read_integer_column(row, 2, "is_folder");
    if (!is_folder) {
        return std::unexpected(std::move(is_folder.error()));
    }
    record.is_folder = *is_folder != 0;

    auto name = read_text_column(row, 3, "name");
    if (!name) {
        return std::unexpected(std::move(name.error()));
    }
    record.name = std::move(*name);

    auto kind = read_text_column(row, 4, "kind");
    if (!kind) {
        return std::unexpected(std::move(kind.error()));
    }
    record.kind = parse_stored_kind_name(*kind);

    auto body_text = read_optional_text_column(row, 5, "body_text");
    if (!body_text) {
        return std::unexpected(std::move(body_text.error()));
    }
    record.body_text = std::move(*body_text);

    auto file_paths = read_text_column(row, 6, "file_paths");
    if (!file_paths) {
        return std::unexpected(std::move(file_paths.error()));
    }
    record.file_paths = tables::parse_json_string_list(*file_paths);

    auto image_path = read_optional_text_column(row, 7, "image_path");
    if (!image_path) {
        return std::unexpected(std::move(image_path.error()));
    }
    record.image_path = std::move(*image_path);

    auto children = read_text_column(row, 8, "children");
    if (!children) {
        return std::unexpected(std::move(children.error()));
    }
    record.children = tables::parse_json_string_list(*children);

    auto create_time = read_integer_column(row, 9, "create_time");
    if (!create_time) {
        return std::unexpected(std::move(create_time.error()));
    }
    record.create_time = stored_time(*create_time).value_or(now_utc());

    // Columns 10 to 13 and 17 to 19 are optional texts.
    struct OptionalText {
        int column;
        std::string_view name;
        std::optional<std::string> FavorRecord::*field;
    };
    static constexpr std::array<OptionalText, 5> kOptionalTexts = {{
        {10, "source_clip_id", &FavorRecord::source_clip_id},
        {11, "html_data", &FavorRecord::html_data},
        {12, "html_source_url", &FavorRecord::html_source_url},
        {13, "qq_rich_text", &FavorRecord::qq_rich_text},
        {19, "legacy_revision", &FavorRecord::storage_revision},
    }};
    for (const OptionalText& text : kOptionalTexts) {
        auto value = read_optional_text_column(row, text.column, text.name);
        if (!value) {
            return std::unexpected(std::move(value.error()));
        }
        record.*text.field = std::move(*value);
    }

    auto update_time = read_optional_integer_column(row, 14, "update_time");
    if (!update_time) {
        return std::unexpected(std::move(update_time.error()));
    }
    record.update_time =
        (*update_time ? stored_time(**update_time) : std::nullopt).value_or(record.create_time);

    struct TextOrEmpty {
        int column;
        std::string_view name;
        std::string FavorRecord::*field;
    };
    static constexpr std::array<TextOrEmpty, 3> kTextsOrEmpty = {{
        {15, "source_process", &FavorRecord::source_process_name},
        {17, "icon", &FavorRecord::icon},
        {18, "execute_param", &FavorRecord::execute_param},
    }};
    for (const TextOrEmpty& text : kTextsOrEmpty) {
        auto value = read_optional_text_column(row, text.column, text.name);
        if (!value) {
            return std::unexpected(std::move(value.error()));
        }
        record.*text.field = std::move(*value).value_or(std::string());
    }

    auto sub_index = read_optional_integer_column(row, 16, "sub_index");
    if (!sub_index) {
        return std::unexpected(std::move(sub_index.error()));
    }
    const std::int64_t stored_sub_index = sub_index->value_or(0);
    if (stored_sub_index < std::numeric_limits<std::int32_t>::min() ||
        stored_sub_index > std::numeric_limits<std::int32_t>::max()) {
        return std::unexpected(CoreError::sqlite("column 16 (sub_index) holds " +
                                                 std::to_string(stored_sub_index) +
                                                 ", outside the 32-bit range"));
    }
    record.sub_index = static_cast<std::int32_t>(stored_sub_index);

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
    if (auto checked =
            check_legacy_revision(store, "favor_item", record.id, record.storage_revision);
        !checked) {
        return store_failure(checked.error());
    }
    auto changed = execute_store_statement(store, kUpdateFavorSql, update_values(record));
    if (!changed) {
        return store_failure(changed.error());
    }
    if (*changed != 1) {
        return std::unexpected(CoreError::not_found(record.id));
    }
    return {};
}

Result<void> update_favor_items(StoreConnection& store, std::span<const FavorRecord> records) {
    auto transaction = begin_store_transaction(store);
    if (!transaction) {
        return store_failure(transaction.error());
    }
    for (const FavorRecord& record : records) {
        if (auto updated = update_favor_item_row(store, record); !updated) {
            return updated;
        }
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
            auto executed = execute_store_statement_text_param(
                store, "DELETE FROM favor_item WHERE id=?1", *it);
            if (!executed) {
                return store_failure(executed.error());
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
        for (FavorRecord& record : *remaining) {
            const auto removed = std::erase_if(
                record.children, [&](const std::string& child) { return deleted.contains(child); });
            if (removed == 0) {
                continue;
            }
            if (auto updated = update_favor_item_row(store, record); !updated) {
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
