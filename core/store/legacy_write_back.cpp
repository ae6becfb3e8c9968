#include "core/store/legacy_write_back.h"

#include <sqlite3.h>

#include <array>
#include <cstdint>
#include <span>
#include <utility>

#include "core/store/legacy_cache.h"
#include "core/store/legacy_documents/legacy_document_fields.h"
#include "core/store/legacy_documents/legacy_document_write.h"
#include "core/store/sqlite_statement.h"
#include "core/store/store_connection.h"
#include "core/store/store_execution.h"
#include "core/util/json.h"
#include "core/util/text.h"

namespace qm {
namespace {

bool is_document_table(std::string_view table) {
    return table == "clip_item" || table == "favor_item";
}

// Runs one statement with parameters and returns the number of rows it changed.
StoreResult<std::uint64_t> run_statement(sqlite3* db, std::string_view sql,
                                         std::span<const SqlValue> params) {
    auto statement = SqliteStatement::prepare(db, sql);
    if (!statement) {
        return std::unexpected(std::move(statement.error()));
    }
    if (auto bound = statement->bind_all(params); !bound) {
        return std::unexpected(std::move(bound.error()));
    }
    if (auto step = statement->step(); !step) {
        return std::unexpected(std::move(step.error()));
    }
    return static_cast<std::uint64_t>(sqlite3_changes64(db));
}

// The single text value of a one-row query with ?1 bound to `id`; a missing row is the store's
// no-rows failure.
StoreResult<std::string> read_single_text(sqlite3* db, const std::string& sql,
                                          std::string_view id) {
    auto statement = SqliteStatement::prepare(db, sql);
    if (!statement) {
        return std::unexpected(std::move(statement.error()));
    }
    if (auto bound = statement->bind(1, SqlValue(std::string(id))); !bound) {
        return std::unexpected(std::move(bound.error()));
    }
    auto step = statement->step();
    if (!step) {
        return std::unexpected(std::move(step.error()));
    }
    if (!*step) {
        return std::unexpected(store_no_rows_error());
    }
    return statement->column_text(0);
}

StoreResult<void> set_gate(sqlite3* db, int permit) {
    return execute_sql_batch(db, "UPDATE __clip_versioned_write_gate SET Permit=" +
                                     std::to_string(permit) + " WHERE TableName='favor_item'");
}

}  // namespace

StoreResult<void> check_legacy_revision(StoreConnection& connection, std::string_view table,
                                        std::string_view id,
                                        const std::optional<std::string>& expected_revision) {
    if (!connection.is_legacy()) {
        return {};
    }
    if (!expected_revision) {
        return std::unexpected(store_message_error("旧库条目缺少原始修订信息，请重新读取后保存。"));
    }
    if (!is_document_table(table)) {
        return std::unexpected(store_message_error("Invalid document table"));
    }
    sqlite3* db = connection.handle();
    auto token = legacy_row_token_expression(connection, table);
    if (!token) {
        return std::unexpected(std::move(token.error()));
    }
    auto revision = read_single_text(db,
                                     "SELECT stowlark_document_revision(Data," + *token +
                                         ") FROM main.\"" + std::string(table) + "\" WHERE Id=?1",
                                     id);
    if (!revision) {
        return std::unexpected(std::move(revision.error()));
    }
    if (*revision != *expected_revision) {
        return std::unexpected(store_message_error("数据已由其他程序修改，请重新读取后保存。"));
    }
    return {};
}

StoreResult<void> write_back_favor_document(StoreConnection& connection,
                                            std::string_view source_table,
                                            std::string_view source_id,
                                            const FavorRecord& favorite) {
    if (!connection.is_legacy()) {
        return {};
    }
    if (!is_document_table(source_table)) {
        return std::unexpected(store_message_error("Invalid drag document source"));
    }
    if (auto unchanged = ensure_store_unchanged(connection); !unchanged) {
        return unchanged;
    }
    sqlite3* db = connection.handle();
    auto source_data = read_single_text(
        db, "SELECT Data FROM main.\"" + std::string(source_table) + "\" WHERE Id=?1", source_id);
    if (!source_data) {
        return std::unexpected(std::move(source_data.error()));
    }
    auto source = parse_legacy_document_object(*source_data);
    if (!source) {
        return std::unexpected(store_message_error(std::move(source.error())));
    }
    if (!source->is_object()) {
        return std::unexpected(store_message_error("Invalid drag source document"));
    }

    // The copy takes the favorite's id under the source's own spelling of the id key (first
    // key equal to "id" ignoring ASCII case), in its place; a document without one gains "Id".
    bool id_set = false;
    for (auto& [key, value] : source->items()) {
        if (equals_ascii_ci(key, "id")) {
            value = favorite.id;
            id_set = true;
            break;
        }
    }
    if (!id_set) {
        (*source)["Id"] = favorite.id;
    }

    if (auto text = serialize_favor_record(favorite); !text) {
        return std::unexpected(store_error_from_display(display_core_error(text.error())));
    }
    // Reading gave the favorite the image's absolute path; an image the source document keeps
    // relative to the image folder goes back in that form, so that its image source and hashes
    // are copied as they are instead of being taken for a new image.
    Json record = favor_record_to_json_value(favorite);
    if (auto kept = keep_stored_relative_image_path(record, source_table, favorite.id, *source,
                                                    connection.legacy->legacy_data_folder);
        !kept) {
        return std::unexpected(store_error_from_display(kept.error()));
    }
    auto document = write_legacy_document("favor_item", record, &*source);
    if (!document) {
        return std::unexpected(store_error_from_display(document.error()));
    }
    const std::string new_data = dump_json_compact(*document);

    auto gate = legacy_write_gate_present(db);
    if (!gate) {
        return std::unexpected(std::move(gate.error()));
    }
    auto token = legacy_row_token_expression(connection, "favor_item");
    if (!token) {
        return std::unexpected(std::move(token.error()));
    }
    if (*gate) {
        if (auto opened = set_gate(db, 1); !opened) {
            return opened;
        }
    }
    std::string sql = "UPDATE main.favor_item SET Data=?2";
    if (*token == "RowToken") {
        sql += ", RowToken=lower(hex(randomblob(16)))";
    }
    sql += " WHERE Id=?1";
    const std::array<SqlValue, 2> params = {SqlValue(favorite.id), SqlValue(new_data)};
    auto updated = run_statement(db, sql, params);
    // The gate is closed again whatever the update gave.
    if (*gate) {
        if (auto closed = set_gate(db, 0); !closed) {
            return closed;
        }
    }
    if (!updated) {
        return std::unexpected(std::move(updated.error()));
    }
    if (*updated != 1) {
        return std::unexpected(store_message_error("Copied favorite is missing"));
    }

    const std::string& t = *token;
    const std::string refresh =
        "UPDATE mirror.stowlark_cache_favor_item SET legacy_data=(SELECT Data FROM "
        "main.favor_item WHERE Id=?1),\n"
        "legacy_token=(SELECT " +
        t +
        " FROM main.favor_item WHERE Id=?1),\n"
        "legacy_revision=(SELECT stowlark_document_revision(Data," +
        t + ") FROM main.favor_item WHERE Id=?1) WHERE id=?1";
    const std::array<SqlValue, 1> id_param = {SqlValue(favorite.id)};
    if (auto refreshed = run_statement(db, refresh, id_param); !refreshed) {
        return std::unexpected(std::move(refreshed.error()));
    }
    return {};
}

}  // namespace qm
