#include "core/model/tables/favor_table.h"

#include <algorithm>
#include <array>
#include <limits>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "core/model/kind_names.h"
#include "core/model/tables/table_support.h"
#include "core/store/legacy_write_back.h"
#include "core/store/store_connection.h"
#include "core/store/store_execution.h"
#include "core/util/utf.h"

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

// A native store keeps the children appended to a folder after its `children` list as rows of
// favor_child_tail (the store's triggers drop a folder's rows when its list is written or the
// folder deleted); the reads put the two together.
constexpr std::string_view kTailOfParentSql =
    "SELECT child_id FROM favor_child_tail WHERE parent_id=?1 ORDER BY seq";
constexpr std::string_view kAllTailsSql =
    "SELECT parent_id, child_id FROM favor_child_tail ORDER BY parent_id, seq";
constexpr std::string_view kTailsOfParentsSql =
    "SELECT parent_id, child_id FROM favor_child_tail WHERE parent_id IN (SELECT value FROM "
    "json_each(?1)) ORDER BY parent_id, seq";
constexpr std::string_view kTailEndSql = "SELECT max(seq) FROM favor_child_tail WHERE parent_id=?1";
constexpr std::string_view kAppendTailSql =
    "INSERT INTO favor_child_tail (parent_id, seq, child_id) VALUES (?1,?2,?3)";
constexpr std::string_view kFolderListSql =
    "SELECT is_folder, children FROM favor_item WHERE id=?1";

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

bool keeps_child_tail(const StoreConnection& store) {
    return !store.is_legacy();
}

// Puts the appended children of a native store's folder after its stored list.
Result<void> add_tail_children(StoreConnection& store, FavorRecord& record) {
    if (!keeps_child_tail(store)) {
        return {};
    }
    const std::array<SqlValue, 1> params = {record.id};
    auto query = run_store_query(store, kTailOfParentSql, params);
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
        record.children.push_back(query->column_text(0));
    }
}

// The same for every record of a read, with one pass over the appended rows (of the folders
// `parents` lists as a JSON text, or of all of them).
Result<void> add_all_tail_children(StoreConnection& store, std::vector<FavorRecord>& records,
                                   const std::optional<std::string>& parents = std::nullopt) {
    if (!keeps_child_tail(store)) {
        return {};
    }
    std::vector<SqlValue> params;
    if (parents) {
        params.emplace_back(*parents);
    }
    auto query = run_store_query(store, parents ? kTailsOfParentsSql : kAllTailsSql, params);
    if (!query) {
        return std::unexpected(std::move(query.error()));
    }
    std::unordered_map<std::string, std::vector<std::string>> tails;
    for (;;) {
        auto stepped = query->step();
        if (!stepped) {
            return store_failure(stepped.error());
        }
        if (!*stepped) {
            break;
        }
        tails[query->column_text(0)].push_back(query->column_text(1));
    }
    if (tails.empty()) {
        return {};
    }
    for (FavorRecord& record : records) {
        const auto found = tails.find(record.id);
        if (found == tails.end()) {
            continue;
        }
        record.children.insert(record.children.end(), found->second.begin(), found->second.end());
    }
    return {};
}

// The ids of `wanted` that a stored children list holds. The compact form the store writes is
// looked through as text; any other form is read as JSON, the way the record reads read it.
std::unordered_set<std::string_view> listed_among(
    std::string_view text, const std::unordered_set<std::string_view>& wanted) {
    std::unordered_set<std::string_view> listed;
    const auto compact = [&] {
        if (text.size() < 2 || text.front() != '[' || text.back() != ']' || !is_valid_utf8(text)) {
            return false;
        }
        std::size_t at = 1;
        const std::size_t end = text.size() - 1;
        std::vector<std::string_view> found;
        while (at < end) {
            if (text[at] != '"') {
                return false;
            }
            std::size_t close = at + 1;
            while (close < end && text[close] != '"') {
                const auto byte = static_cast<unsigned char>(text[close]);
                if (byte == '\\' || byte < 0x20) {
                    return false;
                }
                ++close;
            }
            if (close >= end) {
                return false;
            }
            found.push_back(text.substr(at + 1, close - at - 1));
            at = close + 1;
            if (at < end && (text[at] != ',' || at + 1 == end)) {
                return false;
            }
            if (at < end) {
                ++at;
            }
        }
        for (const std::string_view id : found) {
            if (const auto hit = wanted.find(id); hit != wanted.end()) {
                listed.insert(*hit);
            }
        }
        return true;
    };
    if (!compact()) {
        listed.clear();
        for (const std::string& id : tables::parse_json_string_list(text)) {
            if (const auto hit = wanted.find(id); hit != wanted.end()) {
                listed.insert(*hit);
            }
        }
    }
    return listed;
}

// A folder taking children at the end in a batch of a native store: new rows of
// favor_child_tail after its last one, each id left out when the folder's stored list already
// holds it. The appended rows need no such look: each names a row that was new when it was
// appended, and a row that goes leaves no appended row behind (deleting a favorite rewrites
// every list that held it, which takes the appended rows of those folders into their lists),
// so no appended row holds the id of a row being inserted. The folder's row is read for its
// kind and its list text only and is not written.
struct TailAppend {
    std::string parent_id;
    std::string listed_text;
    std::vector<std::string> ids;

    Result<void> write(StoreConnection& store, std::optional<PreparedStoreWrite>& append) const {
        const std::unordered_set<std::string_view> wanted(ids.begin(), ids.end());
        std::unordered_set<std::string_view> present = listed_among(listed_text, wanted);
        const std::array<SqlValue, 1> parent = {parent_id};
        auto last = tables::query_first_row(store, kTailEndSql, parent);
        if (!last) {
            return std::unexpected(std::move(last.error()));
        }
        std::int64_t seq = *last && !(*last)->column_is_null(0) ? (*last)->column_int64(0) : 0;
        for (const std::string& id : ids) {
            if (present.contains(id)) {
                continue;
            }
            const std::array<SqlValue, 3> values = {parent_id, ++seq, id};
            if (auto added = tables::run_batch_write(store, append, kAppendTailSql, values);
                !added) {
                return std::unexpected(std::move(added.error()));
            }
            present.insert(id);
        }
        return {};
    }
};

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

// A folder taking new children in a batch, with the rule of insert_favor_item_row applied to
// each in turn (the id at its position, clamped to the list; left out when already there)
// without searching the list or moving its tail once per child: the list is looked through
// once for the new ids, and children at consecutive positions go in as one run.
struct ParentSplice {
    FavorRecord record;
    // The new children in request order, each with the position asked for.
    std::vector<std::pair<std::string, std::int32_t>> adds;

    void apply() {
        std::unordered_set<std::string_view> listed;
        for (const auto& add : adds) {
            listed.insert(add.first);
        }
        // Views of the new ids (never of the list, which the runs move).
        std::unordered_set<std::string_view> present;
        for (const std::string& child : record.children) {
            if (const auto found = listed.find(child); found != listed.end()) {
                present.insert(*found);
            }
        }
        std::vector<std::string>& children = record.children;
        std::vector<std::string> run;
        std::size_t run_start = 0;
        const auto put_run = [&] {
            children.insert(children.begin() + static_cast<std::ptrdiff_t>(run_start),
                            std::make_move_iterator(run.begin()),
                            std::make_move_iterator(run.end()));
            run.clear();
        };
        for (auto& [id, position] : adds) {
            if (!present.insert(id).second) {
                continue;
            }
            const std::size_t size = children.size() + run.size();
            const std::size_t index =
                position < 0 ? size : std::min(static_cast<std::size_t>(position), size);
            if (!run.empty() && index != run_start + run.size()) {
                put_run();
            }
            if (run.empty()) {
                run_start = index;
            }
            run.push_back(id);
        }
        put_run();
    }
};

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

namespace {

// Parameter ?1 of the reads by id.
std::array<SqlValue, 1> id_param(const std::string& id) {
    return {id};
}

// insert_favor_items for children that all go to the end of their folders, in a native store:
// each folder's kind and list text are read once and its new children appended as rows.
Result<void> append_favor_items(StoreConnection& store, std::span<const FavorRecord> records) {
    std::vector<TailAppend> parents;
    std::unordered_map<std::string, std::size_t> parent_index;
    std::optional<PreparedStoreWrite> insert;
    for (const FavorRecord& record : records) {
        if (record.parent_id) {
            const auto [found, added] = parent_index.try_emplace(*record.parent_id, parents.size());
            if (added) {
                auto row =
                    tables::query_first_row(store, kFolderListSql, id_param(*record.parent_id));
                if (!row) {
                    return std::unexpected(std::move(row.error()));
                }
                if (!*row || (*row)->column_int64(0) == 0) {
                    return std::unexpected(CoreError::not_found(*record.parent_id));
                }
                parents.push_back(TailAppend{.parent_id = *record.parent_id,
                                             .listed_text = (*row)->column_text(1)});
            }
            parents[found->second].ids.push_back(record.id);
        }
        if (auto inserted =
                tables::run_batch_write(store, insert, kInsertFavorSql, insert_values(record));
            !inserted) {
            return std::unexpected(std::move(inserted.error()));
        }
    }
    std::optional<PreparedStoreWrite> append;
    for (const TailAppend& parent : parents) {
        if (auto written = parent.write(store, append); !written) {
            return written;
        }
    }
    return {};
}

// insert_favor_items at a position: each folder is read once, takes its new children in its
// list and is written once.
Result<void> splice_favor_items(StoreConnection& store, std::span<const FavorRecord> records,
                                std::int32_t position) {
    std::vector<ParentSplice> parents;
    std::unordered_map<std::string, std::size_t> parent_index;
    std::optional<PreparedStoreWrite> insert;
    for (const FavorRecord& record : records) {
        ParentSplice* parent = nullptr;
        if (record.parent_id) {
            const auto [found, added] = parent_index.try_emplace(*record.parent_id, parents.size());
            if (added) {
                auto stored = select_favor_item_by_id(store, *record.parent_id);
                if (!stored) {
                    return std::unexpected(std::move(stored.error()));
                }
                if (!stored->is_folder) {
                    return std::unexpected(CoreError::not_found(*record.parent_id));
                }
                parents.push_back(ParentSplice{.record = std::move(*stored)});
            }
            parent = &parents[found->second];
        }
        if (auto inserted =
                tables::run_batch_write(store, insert, kInsertFavorSql, insert_values(record));
            !inserted) {
            return std::unexpected(std::move(inserted.error()));
        }
        if (parent != nullptr) {
            parent->adds.emplace_back(record.id, position);
        }
        if (position >= 0 && position < std::numeric_limits<std::int32_t>::max()) {
            ++position;
        }
    }
    std::optional<PreparedStoreWrite> update;
    for (ParentSplice& parent : parents) {
        parent.apply();
        if (auto updated = update_favor_row_with(store, update, parent.record); !updated) {
            return updated;
        }
    }
    return {};
}

}  // namespace

Result<void> insert_favor_items(StoreConnection& store, std::span<const FavorRecord> records,
                                std::int32_t position) {
    auto transaction = begin_store_transaction(store);
    if (!transaction) {
        return store_failure(transaction.error());
    }
    auto inserted = position < 0 && keeps_child_tail(store)
                        ? append_favor_items(store, records)
                        : splice_favor_items(store, records, position);
    if (!inserted) {
        return inserted;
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
    if (auto added = add_tail_children(store, **record); !added) {
        return std::unexpected(std::move(added.error()));
    }
    return std::move(**record);
}

Result<bool> select_favor_item_is_folder(StoreConnection& store, std::string_view id) {
    const std::array<SqlValue, 1> params = {std::string(id)};
    auto row =
        tables::query_first_row(store, "SELECT is_folder FROM favor_item WHERE id=?1", params);
    if (!row) {
        return std::unexpected(std::move(row.error()));
    }
    if (!*row) {
        return std::unexpected(CoreError::not_found(std::string(id)));
    }
    return (*row)->column_int64(0) != 0;
}

namespace {

// The records of a read of many rows, with their appended children.
Result<std::vector<FavorRecord>> select_favor_items_where(StoreConnection& store,
                                                          std::string_view rest,
                                                          std::span<const SqlValue> params,
                                                          const std::optional<std::string>& ids) {
    auto query = run_store_query(store, favor_select(store, rest), params);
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
            break;
        }
        records.push_back(std::move(**record));
    }
    if (auto added = add_all_tail_children(store, records, ids); !added) {
        return std::unexpected(std::move(added.error()));
    }
    return records;
}

}  // namespace

Result<std::vector<FavorRecord>> select_all_favor_items(StoreConnection& store) {
    return select_favor_items_where(store, " FROM favor_item ORDER BY create_time ASC", {},
                                    std::nullopt);
}

Result<std::vector<FavorRecord>> select_favor_items_by_ids(StoreConnection& store,
                                                           const std::vector<std::string>& ids) {
    std::string listed = tables::json_string_list(ids);
    const std::array<SqlValue, 1> params = {listed};
    return select_favor_items_where(
        store, " FROM favor_item WHERE id IN (SELECT value FROM json_each(?1))", params, listed);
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
