#pragma once
// Test fixtures for the older edition's database file: the SQL of its document tables
// ("clip_item", "favor_item", "UsageInfo", the optional write gate), its JSON documents with
// PascalCase keys, and a plain SQLite connection that plays the older edition (or any other
// program) writing the same file while the store has it open.

#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "core/model/clip_record.h"
#include "core/store/legacy_cache.h"
#include "core/store/sqlite_statement.h"
#include "core/store/store_connection.h"
#include "core/store/store_error.h"
#include "core/util/hash.h"
#include "core/util/json.h"
#include "core/util/time.h"
#include "tests/core/store/store_fixture.h"

namespace qm {

// Unreadable rows in GoogleTest's messages as table/id: message.
inline void PrintTo(const UnreadableLegacyRow& row, std::ostream* out) {
    *out << row.table << "/" << row.id << ": " << row.message;
}

}  // namespace qm

namespace qm::test {

// The shape of an older edition's file.
struct LegacySchemaOptions {
    bool row_tokens = true;   // the three document tables carry the RowToken column
    bool usage_table = true;  // "UsageInfo" exists
    bool write_gate = false;  // "__clip_versioned_write_gate" exists, with rows for both tables
    // With the gate: the file refuses inserts, updates and deletes of clip_item and favor_item
    // rows while that table's Permit is not 1, as a strict older edition would.
    bool gate_enforced = false;
};

// One document table of the older edition (Id, Data, ObjectType, CreatedTime, UpdateTime and,
// when asked for, RowToken).
inline std::string legacy_document_table_sql(std::string_view table, bool row_token) {
    std::string sql = "CREATE TABLE \"";
    sql += table;
    sql +=
        "\" (Id TEXT PRIMARY KEY NOT NULL, Data TEXT, ObjectType TEXT, "
        "CreatedTime DATETIME NOT NULL, UpdateTime DATETIME NOT NULL";
    if (row_token) {
        sql += ", RowToken TEXT";
    }
    sql += ");\n";
    return sql;
}

// The whole schema of an older edition's file.
inline std::string legacy_schema_sql(const LegacySchemaOptions& options = {}) {
    std::string sql = legacy_document_table_sql("clip_item", options.row_tokens);
    sql += legacy_document_table_sql("favor_item", options.row_tokens);
    if (options.usage_table) {
        sql += legacy_document_table_sql("UsageInfo", options.row_tokens);
    }
    if (options.write_gate) {
        sql +=
            "CREATE TABLE __clip_versioned_write_gate (TableName TEXT PRIMARY KEY NOT NULL, "
            "Permit INTEGER NOT NULL DEFAULT 0, Note TEXT);\n"
            "INSERT INTO __clip_versioned_write_gate (TableName, Permit) "
            "VALUES ('clip_item', 0), ('favor_item', 0);\n";
        if (options.gate_enforced) {
            for (std::string_view table : {"clip_item", "favor_item"}) {
                for (std::string_view event : {"INSERT", "UPDATE", "DELETE"}) {
                    sql += "CREATE TRIGGER gate_";
                    sql += table;
                    sql += "_";
                    sql += event;
                    sql += " BEFORE ";
                    sql += event;
                    sql += " ON \"";
                    sql += table;
                    sql +=
                        "\" WHEN (SELECT Permit FROM __clip_versioned_write_gate WHERE "
                        "TableName='";
                    sql += table;
                    sql += "') IS NOT 1 BEGIN SELECT RAISE(ABORT,'write gate closed'); END;\n";
                }
            }
        }
    }
    return sql;
}

// A value for a statement parameter: NULL, an integer or a text.
using FixtureValue = std::variant<std::monostate, std::int64_t, std::string>;
// One result row; NULL columns are absent (integers and reals are read as their text).
using FixtureRow = std::vector<std::optional<std::string>>;

// A plain SQLite connection on a database file, outside the store: the test's own set-up and
// checks, and "another program" writing the same file. Failures are reported to GoogleTest.
class LegacyFile {
public:
    // Opens (creating when missing) the file.
    explicit LegacyFile(const std::filesystem::path& file) {
        const int code = sqlite3_open_v2(file.c_str(), &db_,
                                         SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        if (code != SQLITE_OK) {
            ADD_FAILURE() << "cannot open " << file << ": " << sqlite3_errstr(code);
        }
        sqlite3_busy_timeout(db_, 2000);
    }
    // Creates the older edition's tables in a new file.
    static LegacyFile create(const std::filesystem::path& file,
                             const LegacySchemaOptions& options = {}) {
        LegacyFile legacy(file);
        legacy.exec(legacy_schema_sql(options));
        return legacy;
    }
    LegacyFile(LegacyFile&& other) noexcept : db_(std::exchange(other.db_, nullptr)) {}
    LegacyFile& operator=(LegacyFile&&) = delete;
    LegacyFile(const LegacyFile&) = delete;
    LegacyFile& operator=(const LegacyFile&) = delete;
    ~LegacyFile() { sqlite3_close_v2(db_); }

    sqlite3* handle() const { return db_; }

    // Runs statements without parameters; false (and a test failure) on an error.
    bool exec(std::string_view sql) {
        char* message = nullptr;
        const std::string text(sql);
        if (sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
            ADD_FAILURE() << "SQL failed: " << (message ? message : "?") << "\n" << text;
            sqlite3_free(message);
            return false;
        }
        return true;
    }

    // Runs one statement with parameters ?1, ?2, ... and returns its rows; none (and a test
    // failure) on an error.
    std::optional<std::vector<FixtureRow>> query(std::string_view sql,
                                                 const std::vector<FixtureValue>& params = {}) {
        std::string error;
        auto rows = try_query(sql, params, error);
        if (!rows) {
            ADD_FAILURE() << "SQL failed: " << error << "\n" << sql;
        }
        return rows;
    }

    // The same, returning the error text instead of reporting it (for statements meant to fail).
    std::optional<std::vector<FixtureRow>> try_query(std::string_view sql,
                                                     const std::vector<FixtureValue>& params,
                                                     std::string& error) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &statement,
                               nullptr) != SQLITE_OK) {
            error = sqlite3_errmsg(db_);
            return std::nullopt;
        }
        for (std::size_t i = 0; i < params.size(); ++i) {
            const int index = static_cast<int>(i) + 1;
            if (const auto* number = std::get_if<std::int64_t>(&params[i])) {
                sqlite3_bind_int64(statement, index, *number);
            } else if (const auto* text = std::get_if<std::string>(&params[i])) {
                sqlite3_bind_text(statement, index, text->data(), static_cast<int>(text->size()),
                                  SQLITE_TRANSIENT);
            } else {
                sqlite3_bind_null(statement, index);
            }
        }
        std::vector<FixtureRow> rows;
        int code = SQLITE_OK;
        while ((code = sqlite3_step(statement)) == SQLITE_ROW) {
            FixtureRow row;
            for (int column = 0; column < sqlite3_column_count(statement); ++column) {
                if (sqlite3_column_type(statement, column) == SQLITE_NULL) {
                    row.emplace_back(std::nullopt);
                } else {
                    const auto* text =
                        reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
                    row.emplace_back(std::string(
                        text, static_cast<std::size_t>(sqlite3_column_bytes(statement, column))));
                }
            }
            rows.push_back(std::move(row));
        }
        if (code != SQLITE_DONE) {
            error = sqlite3_errmsg(db_);
            sqlite3_finalize(statement);
            return std::nullopt;
        }
        sqlite3_finalize(statement);
        return rows;
    }

    // The single value of a one-row, one-column query; none when NULL or on an error.
    std::optional<std::string> value(std::string_view sql,
                                     const std::vector<FixtureValue>& params = {}) {
        auto rows = query(sql, params);
        if (!rows || rows->size() != 1 || rows->front().size() != 1) {
            if (rows) {
                ADD_FAILURE() << "expected one value from: " << sql;
            }
            return std::nullopt;
        }
        return rows->front().front();
    }

    std::int64_t count(std::string_view sql, const std::vector<FixtureValue>& params = {}) {
        auto text = value(sql, params);
        return text ? std::stoll(*text) : -1;
    }

    // Inserts a document row as the older edition would: fixed row times, the given token
    // (only when the table has the RowToken column) and ObjectType NULL.
    bool insert_row(std::string_view table, std::string_view id, std::string_view data,
                    std::optional<std::string> token = std::nullopt) {
        std::string sql = "INSERT INTO \"";
        sql += table;
        sql += "\" (Id, Data, CreatedTime, UpdateTime";
        std::vector<FixtureValue> params{std::string(id), std::string(data)};
        if (token) {
            sql += ", RowToken) VALUES (?1, ?2, '2024-01-01 00:00:00', '2024-01-01 00:00:00', ?3)";
            params.emplace_back(*token);
        } else {
            sql += ") VALUES (?1, ?2, '2024-01-01 00:00:00', '2024-01-01 00:00:00')";
        }
        return query(sql, params).has_value();
    }

    // The Data of a document row; none when the row is missing.
    std::optional<std::string> data_of(std::string_view table, std::string_view id) {
        auto rows =
            query("SELECT Data FROM \"" + std::string(table) + "\" WHERE Id=?1", {std::string(id)});
        if (!rows || rows->empty()) {
            return std::nullopt;
        }
        return rows->front().front();
    }

    // Every row of a document table (of a file with row tokens) exactly as stored: the type and
    // hexadecimal bytes of Id, Data and RowToken ("type:HEX|type:HEX|type:HEX"), in row order.
    std::vector<std::string> stored_rows(std::string_view table) {
        std::vector<std::string> rows;
        auto result = query(
            "SELECT typeof(Id)||':'||hex(Id)||'|'||typeof(Data)||':'||hex(Data)||'|'"
            "||typeof(RowToken)||':'||hex(RowToken) FROM \"" +
            std::string(table) + "\" ORDER BY rowid");
        for (const FixtureRow& row : result.value_or(std::vector<FixtureRow>{})) {
            rows.push_back(row.front().value_or("NULL"));
        }
        return rows;
    }

    // The RowToken of a document row; none when the row or its token is missing.
    std::optional<std::string> token_of(std::string_view table, std::string_view id) {
        auto rows = query("SELECT RowToken FROM \"" + std::string(table) + "\" WHERE Id=?1",
                          {std::string(id)});
        if (!rows || rows->empty()) {
            return std::nullopt;
        }
        return rows->front().front();
    }

private:
    sqlite3* db_ = nullptr;
};

// The revision of a document row, worked out apart from the code under test: the SHA-256 of the
// token (empty when there is none), one NUL character and the Data text.
inline std::string revision_of(const std::string& data, const std::optional<std::string>& token) {
    std::string text = token.value_or("");
    text += '\0';
    text += data;
    return sha256_hex(text);
}

// `prefix` followed by the number in decimal: the ids of generated rows ("c1000", "s2").
inline std::string numbered_id(std::string_view prefix, std::size_t number) {
    std::string id(prefix);
    id += std::to_string(number);
    return id;
}

// Documents of the older edition (compact JSON, PascalCase keys, item types as numbers).

// A text clip: Id, CreateTime, UpdateTime, IsTop, Item {ObjType 1, Text}.
inline std::string legacy_text_clip_document(
    std::string_view id, std::string_view text,
    std::string_view create_time = "2024-01-02T03:04:05+00:00", bool is_top = false) {
    return "{\"Id\":" + json_quote(id) + ",\"CreateTime\":" + json_quote(create_time) +
           ",\"UpdateTime\":" + json_quote(create_time) +
           ",\"IsTop\":" + (is_top ? "true" : "false") +
           ",\"Item\":{\"ObjType\":1,\"Text\":" + json_quote(text) + "}}";
}

// An image clip whose Item names its file relative to the Image folder (RSource with
// IsInImageDir true) and carries ImageHash.
inline std::string legacy_image_clip_document(
    std::string_view id, std::string_view relative_path, std::string_view image_hash,
    std::string_view create_time = "2024-01-02T03:04:05+00:00") {
    return "{\"Id\":" + json_quote(id) + ",\"CreateTime\":" + json_quote(create_time) +
           ",\"Item\":{\"ObjType\":3,\"RSource\":{\"IsInImageDir\":true,\"APath\":null,"
           "\"RPath\":" +
           json_quote(relative_path) + "},\"ImageHash\":" + json_quote(image_hash) + "}}";
}

// A favorite text item inside a folder (an empty parent is the root).
inline std::string legacy_favorite_text_document(
    std::string_view id, std::string_view name, std::string_view text,
    std::string_view parent_id = "", std::string_view create_time = "2024-01-02T03:04:05+00:00") {
    return "{\"Id\":" + json_quote(id) + ",\"Title\":" + json_quote(name) +
           ",\"ParentId\":" + json_quote(parent_id) + ",\"CreateTime\":" + json_quote(create_time) +
           ",\"UpdateTime\":" + json_quote(create_time) +
           ",\"Children\":[],\"Item\":{\"ObjType\":1,\"Text\":" + json_quote(text) + "}}";
}

// A favorites folder with its children's ids in order.
inline std::string legacy_favorite_folder_document(
    std::string_view id, std::string_view name, const std::vector<std::string>& children,
    std::string_view create_time = "2024-01-02T03:04:05+00:00") {
    std::string list = "[";
    for (std::size_t i = 0; i < children.size(); ++i) {
        list += i == 0 ? "" : ",";
        list += json_quote(children[i]);
    }
    list += "]";
    return "{\"Id\":" + json_quote(id) + ",\"Title\":" + json_quote(name) +
           ",\"CreateTime\":" + json_quote(create_time) + ",\"Children\":" + list +
           ",\"Item\":{\"ObjType\":100}}";
}

// A usage row's document; a last use starting with "0001-01-01T00:00:00" means never used.
inline std::string legacy_usage_document(std::string_view key, std::int64_t usage_count,
                                         std::string_view last_use_time) {
    return "{\"Id\":" + json_quote(key) + ",\"UsageCount\":" + std::to_string(usage_count) +
           ",\"LastUseTime\":" + json_quote(last_use_time) + "}";
}

// The statement by which the history writes a clip row (native names; mapped in legacy mode),
// and its 15 parameters for a record.
inline constexpr std::string_view kClipInsertSql =
    "INSERT INTO clip_item (id, kind, title, body_text, html_data, file_paths, image_path, "
    "is_top, create_time, update_time, source_process, content_hash, last_access, usage_count, "
    "extra_json) VALUES (?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,?12,?13,?14,?15)";
inline constexpr std::string_view kClipUpdateSql =
    "UPDATE clip_item SET kind=?2, title=?3, body_text=?4, html_data=?5, file_paths=?6, "
    "image_path=?7, is_top=?8, create_time=?9, update_time=?10, source_process=?11, "
    "content_hash=?12, last_access=?13, usage_count=?14, extra_json=?15 WHERE id=?1";

inline std::vector<SqlValue> clip_row_values(const ClipRecord& record) {
    auto optional_text = [](const std::optional<std::string>& text) {
        return text ? SqlValue(*text) : SqlValue(std::monostate{});
    };
    Json paths = Json::array();
    for (const std::string& path : record.file_paths) {
        paths.push_back(path);
    }
    auto json = serialize_clip_record(record);
    EXPECT_TRUE(json.has_value());
    return {SqlValue(record.id),
            SqlValue(std::string(clip_kind_name(record.kind))),
            optional_text(record.title),
            optional_text(record.body_text),
            optional_text(record.html_data),
            SqlValue(dump_json_compact(paths)),
            optional_text(record.image_path),
            SqlValue(std::int64_t{record.is_top ? 1 : 0}),
            SqlValue(unix_millis(record.create_time)),
            SqlValue(unix_millis(record.update_time)),
            SqlValue(record.source_process_name),
            SqlValue(record.content_hash),
            record.last_access ? SqlValue(unix_millis(*record.last_access))
                               : SqlValue(std::monostate{}),
            SqlValue(std::int64_t{record.usage_count}),
            SqlValue(json ? *json : std::string())};
}

// A test with its own folder whose userdata.db is an older edition's file.
class LegacyStoreFixture : public StoreFixture {
protected:
    // Creates the older edition's tables in userdata.db; the returned connection plays the
    // older edition (keep it to write "from another program" later).
    LegacyFile create_legacy_file(const LegacySchemaOptions& options = {}) {
        return LegacyFile::create(database_path(), options);
    }

    // Opens the store on the legacy file and runs the bridge set-up; fails the test otherwise.
    StoreConnection open_legacy_store() {
        StoreConnection store = open_store();
        EXPECT_TRUE(store.is_legacy());
        auto ready = prepare_legacy_bridge(store);
        EXPECT_TRUE(ready.has_value()) << (ready ? std::string() : ready.error().message);
        return store;
    }

    // The older edition's image folder beside the file.
    std::filesystem::path image_folder() const { return folder() / "Image"; }
};

}  // namespace qm::test
