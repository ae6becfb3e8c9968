#include "core/store/legacy_cache.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <utility>

#include "core/store/legacy_projection.h"
#include "core/store/sqlite_statement.h"
#include "core/store/store_connection.h"
#include "core/util/text.h"

namespace qm {
namespace {

constexpr std::string_view kFailedPrefix = "剪贴板历史加载失败：";
constexpr std::string_view kWriteGateTable = "__clip_versioned_write_gate";

// ---------------------------------------------------------------------------------------------
// Statement scanning. A statement text is cut into pieces that are either opaque (quoted
// strings and names, bracketed names, comments: never rewritten) or plain characters. The ";"
// that ends a statement is only recognised among plain characters.

bool is_name_start(char c) {
    const auto byte = static_cast<unsigned char>(c);
    // Bytes of non-ASCII characters belong to names, as SQLite reads them, so that a native name
    // glued to such a character is not taken for a name of its own.
    return is_ascii_letter(c) || c == '_' || byte >= 0x80;
}

bool is_name_char(char c) {
    return is_name_start(c) || is_ascii_digit(c);
}

bool is_ascii_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// The length of the opaque piece starting at `at`, or 0 when none starts there. An unclosed
// piece runs to the end of the text.
std::size_t opaque_length(std::string_view text, std::size_t at) {
    const char c = text[at];
    if (c == '\'' || c == '"' || c == '`') {
        std::size_t i = at + 1;
        while (i < text.size()) {
            if (text[i] == c) {
                if (i + 1 < text.size() && text[i + 1] == c) {
                    i += 2;  // a doubled quote continues the quote
                    continue;
                }
                return i + 1 - at;
            }
            ++i;
        }
        return text.size() - at;
    }
    if (c == '[') {
        const std::size_t close = text.find(']', at + 1);
        return close == std::string_view::npos ? text.size() - at : close + 1 - at;
    }
    if (c == '-' && at + 1 < text.size() && text[at + 1] == '-') {
        const std::size_t end = text.find('\n', at + 2);
        return end == std::string_view::npos ? text.size() - at : end + 1 - at;
    }
    if (c == '/' && at + 1 < text.size() && text[at + 1] == '*') {
        const std::size_t end = text.find("*/", at + 2);
        return end == std::string_view::npos ? text.size() - at : end + 2 - at;
    }
    return 0;
}

// The statements of a text, each with its ";"; a tail without ";" is a last statement.
std::vector<std::string_view> split_statements(std::string_view text) {
    std::vector<std::string_view> statements;
    std::size_t start = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        if (const std::size_t skip = opaque_length(text, i); skip > 0) {
            i += skip;
            continue;
        }
        ++i;
        if (text[i - 1] == ';') {
            statements.push_back(text.substr(start, i - start));
            start = i;
        }
    }
    if (start < text.size()) {
        statements.push_back(text.substr(start));
    }
    return statements;
}

enum class StatementForm { Plain, Pragma, Index };

StatementForm statement_form(std::string_view statement) {
    std::size_t i = 0;
    while (i < statement.size() && is_ascii_space(statement[i])) {
        ++i;
    }
    const std::string_view head = statement.substr(i);
    if (starts_with_ascii_ci(head, "pragma table_info(")) {
        return StatementForm::Pragma;
    }
    if (starts_with_ascii_ci(head, "create index") ||
        starts_with_ascii_ci(head, "create unique index")) {
        return StatementForm::Index;
    }
    return StatementForm::Plain;
}

constexpr std::array<std::string_view, 3> kCacheTables = {"clip_item", "favor_item", "usage_info"};
constexpr std::array<std::string_view, 9> kSideNames = {"kv",
                                                        "lan_peer",
                                                        "text_action",
                                                        "lan_message",
                                                        "collect_draft",
                                                        "explorer_record",
                                                        "lan_conversation",
                                                        "process_icon_meta",
                                                        "idx_explorer_update"};

template <std::size_t N>
bool contains(const std::array<std::string_view, N>& names, std::string_view name) {
    for (std::string_view entry : names) {
        if (entry == name) {
            return true;
        }
    }
    return false;
}

// Appends the replacement of one bare name (or the name itself when it is not mapped).
void append_mapped_name(std::string& out, std::string_view name, StatementForm form) {
    const std::string lower = ascii_lower(name);
    if (contains(kCacheTables, lower)) {
        if (form == StatementForm::Plain) {
            out += "mirror.";
        }
        out += "stowlark_cache_";
        out += lower;
    } else if (form == StatementForm::Pragma && lower == "table_info") {
        out += "mirror.table_info";
    } else if (form == StatementForm::Index && lower.starts_with("idx_clip_")) {
        out += "mirror.stowlark_";
        out += lower;
    } else if (contains(kSideNames, lower)) {
        out += "stowlark_";
        out += lower;
    } else {
        out += name;
    }
}

void append_mapped_statement(std::string& out, std::string_view statement) {
    const StatementForm form = statement_form(statement);
    std::size_t i = 0;
    while (i < statement.size()) {
        if (const std::size_t skip = opaque_length(statement, i); skip > 0) {
            out += statement.substr(i, skip);
            i += skip;
        } else if (is_name_start(statement[i])) {
            std::size_t end = i + 1;
            while (end < statement.size() && is_name_char(statement[end])) {
                ++end;
            }
            append_mapped_name(out, statement.substr(i, end - i), form);
            i = end;
        } else {
            out += statement[i];  // also a digit that starts a token
            ++i;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// The bridge set-up.

// One native record table, its legacy document table and how a cache row becomes a document.
struct TriggerTarget {
    std::string_view native;
    std::string_view legacy;
    std::string document_source;  // the record handed to the document function
};

std::string favorite_object_expression() {
    std::string expression = "json_object(";
    for (const ProjectionColumn& column : favorite_projection_columns()) {
        if (column.column == "id") {
            continue;
        }
        expression += "'";
        expression += column.column;
        expression += "',NEW.";
        expression += column.column;
        expression += ",";
    }
    expression += "'id',NEW.id)";
    return expression;
}

// The three temporary triggers that write every change of a cache table back into the legacy
// document table, each only while no projection runs. Updates and deletes go through only when
// the legacy row still holds the Data (and RowToken) the cache row was projected from, so a row
// that another program changed is never overwritten.
StoreResult<std::string> build_trigger_batch(sqlite3* db, const TriggerTarget& target,
                                             bool gate_present) {
    const std::string ql = quoted_sql_name(target.legacy);
    const std::string cache = "stowlark_cache_" + std::string(target.native);
    const bool is_usage = target.native == "usage_info";

    auto columns = read_legacy_table_columns(db, target.legacy);
    if (!columns) {
        return std::unexpected(std::move(columns.error()));
    }
    const std::string token = contains_column_name(*columns, "RowToken") ? "RowToken" : "NULL";

    const std::string current = "(SELECT Data FROM " + ql + " WHERE Id=NEW.id)";
    std::string document;
    if (is_usage) {
        document =
            "stowlark_usage_document(NEW.id,NEW.last_use_time,NEW.usage_count," + current + ")";
    } else {
        document = "stowlark_document('" + std::string(target.native) + "'," +
                   target.document_source + "," + current + ")";
    }

    constexpr std::string_view kLocalNow = "strftime('%Y-%m-%d %H:%M:%f','now','localtime')";
    constexpr std::string_view kNewToken = "lower(hex(randomblob(16)))";
    std::vector<std::string> insert_columns = {"Id", "Data"};
    std::vector<std::string> insert_values = {"NEW.id", document};
    std::vector<std::string> updates = {"Data=" + document};
    for (std::string_view column : {"CreatedTime", "UpdateTime", "ObjectType", "RowToken"}) {
        if (!contains_column_name(*columns, column)) {
            continue;
        }
        std::string value;
        if (column == "ObjectType") {
            value = "NULL";
        } else if (column == "RowToken") {
            value = kNewToken;
        } else {
            value = kLocalNow;
        }
        insert_columns.emplace_back(column);
        insert_values.push_back(value);
        if (column == "UpdateTime" || column == "RowToken") {
            updates.push_back(quoted_sql_name(column) + "=" + value);
        }
    }

    const std::string guard = token == "RowToken" ? " AND RowToken IS OLD.legacy_token" : "";
    std::string open_gate;
    std::string close_gate;
    if (gate_present && !is_usage) {
        open_gate = "UPDATE __clip_versioned_write_gate SET Permit=1 WHERE TableName='" +
                    std::string(target.legacy) + "';";
        close_gate = "UPDATE __clip_versioned_write_gate SET Permit=0 WHERE TableName='" +
                     std::string(target.legacy) + "';";
    }

    const std::string revision =
        "(SELECT stowlark_document_revision(Data," + token + ") FROM " + ql + " WHERE Id=NEW.id)";
    std::string write_back = "UPDATE " + cache + " SET legacy_data=" + current + ",\n";
    write_back += "legacy_token=(SELECT " + token + " FROM " + ql + " WHERE Id=NEW.id),\n";
    write_back += "legacy_revision=" + revision;
    if (target.native == "clip_item") {
        write_back += ", extra_json=json_set(extra_json,'$.storageRevision'," + revision + ")";
    }
    write_back += " WHERE id=NEW.id;";

    constexpr std::string_view kChangedCheck =
        "SELECT CASE WHEN changes()<>1 THEN RAISE(ABORT,'original data changed; refresh and "
        "retry') END;";
    const std::string name = "stowlark_" + std::string(target.native);
    std::string batch;
    batch += "CREATE TEMP TRIGGER " + name + "_insert AFTER INSERT ON mirror." + cache + "\n";
    batch += "WHEN stowlark_cache_loading()=0 BEGIN " + open_gate + "\n";
    batch += "INSERT INTO " + ql + " (" + join(insert_columns, ",") + ") VALUES(" +
             join(insert_values, ",") + "); " + close_gate + " " + write_back + " END;\n";
    batch += "CREATE TEMP TRIGGER " + name + "_update AFTER UPDATE ON mirror." + cache + "\n";
    batch += "WHEN stowlark_cache_loading()=0 AND NEW.legacy_data IS OLD.legacy_data BEGIN " +
             open_gate + "\n";
    batch += "UPDATE " + ql + " SET " + join(updates, ",") +
             " WHERE Id=OLD.id AND Data IS OLD.legacy_data" + guard + ";\n";
    batch += std::string(kChangedCheck) + "\n";
    batch += close_gate + " " + write_back + " END;\n";
    batch += "CREATE TEMP TRIGGER " + name + "_delete AFTER DELETE ON mirror." + cache + "\n";
    batch += "WHEN stowlark_cache_loading()=0 BEGIN " + open_gate + "\n";
    batch += "DELETE FROM " + ql + " WHERE Id=OLD.id AND Data IS OLD.legacy_data" + guard + ";\n";
    batch += std::string(kChangedCheck) + "\n";
    batch += close_gate + " END;";
    return batch;
}

StoreResult<void> run_bridge_set_up(StoreConnection& connection) {
    sqlite3* db = connection.handle();
    for (std::string_view native : kCacheTables) {
        std::string batch;
        for (std::string_view column : {"legacy_data", "legacy_token", "legacy_revision"}) {
            batch += "ALTER TABLE mirror.stowlark_cache_";
            batch += native;
            batch += " ADD COLUMN ";
            batch += column;
            batch += " TEXT;";
        }
        if (auto done = execute_sql_batch(db, batch); !done) {
            return done;
        }
    }

    auto usage_columns = read_legacy_table_columns(db, "UsageInfo");
    if (!usage_columns) {
        return std::unexpected(std::move(usage_columns.error()));
    }
    if (usage_columns->empty()) {
        auto created = execute_sql_batch(
            db,
            "CREATE TABLE UsageInfo (Id TEXT PRIMARY KEY NOT NULL, Data TEXT,\n"
            "ObjectType TEXT, CreatedTime DATETIME NOT NULL, UpdateTime DATETIME NOT NULL);");
        if (!created) {
            return created;
        }
    }

    std::vector<std::string> token_tables;
    for (std::string_view table : {"clip_item", "favor_item", "UsageInfo"}) {
        auto columns = read_legacy_table_columns(db, table);
        if (!columns) {
            return std::unexpected(std::move(columns.error()));
        }
        if (contains_column_name(*columns, "RowToken")) {
            token_tables.emplace_back(table);
        }
    }
    connection.legacy->row_token_tables = std::move(token_tables);

    if (auto projected = refresh_legacy_cache(connection, false); !projected) {
        return projected;
    }

    auto gate = legacy_write_gate_present(db);
    if (!gate) {
        return std::unexpected(std::move(gate.error()));
    }
    const std::array<TriggerTarget, 3> targets = {
        TriggerTarget{"clip_item", "clip_item", "NEW.extra_json"},
        TriggerTarget{"favor_item", "favor_item", favorite_object_expression()},
        TriggerTarget{"usage_info", "UsageInfo", ""},
    };
    for (const TriggerTarget& target : targets) {
        auto batch = build_trigger_batch(db, target, *gate);
        if (!batch) {
            return std::unexpected(std::move(batch.error()));
        }
        if (auto done = execute_sql_batch(db, *batch); !done) {
            return done;
        }
    }
    return {};
}

}  // namespace

std::string rewrite_sql_for_legacy_cache(std::string_view sql) {
    std::string out;
    out.reserve(sql.size() + 64);
    for (std::string_view statement : split_statements(sql)) {
        append_mapped_statement(out, statement);
    }
    return out;
}

std::string map_sql_to_cache_tables(const StoreConnection& connection, std::string_view sql) {
    if (!connection.is_legacy()) {
        return std::string(sql);
    }
    return rewrite_sql_for_legacy_cache(sql);
}

StoreResult<void> prepare_legacy_bridge(StoreConnection& connection) {
    // A ready bridge is left alone: running the set-up again would fail on the cache columns it
    // added and latch that failure on a working connection.
    if (!connection.is_legacy() || connection.bridge_ready) {
        return {};
    }
    auto done = run_bridge_set_up(connection);
    if (!done) {
        connection.latched_failure = std::string(kFailedPrefix) + display_store_error(done.error());
        connection.legacy->row_token_tables.reset();
        return done;
    }
    connection.legacy->cache_loading->store(false);
    connection.bridge_ready = true;
    connection.latched_failure.reset();
    return {};
}

std::string quoted_sql_name(std::string_view name) {
    std::string quoted = "\"";
    quoted += name;
    quoted += '"';
    return quoted;
}

StoreResult<std::vector<std::string>> read_legacy_table_columns(sqlite3* db,
                                                                std::string_view table) {
    auto statement = SqliteStatement::prepare(db, "SELECT name FROM pragma_table_info(?1)");
    if (!statement) {
        return std::unexpected(std::move(statement.error()));
    }
    if (auto bound = statement->bind(1, SqlValue(std::string(table))); !bound) {
        return std::unexpected(std::move(bound.error()));
    }
    std::vector<std::string> columns;
    while (true) {
        auto step = statement->step();
        if (!step) {
            return std::unexpected(std::move(step.error()));
        }
        if (!*step) {
            break;
        }
        columns.push_back(statement->column_text(0));
    }
    return columns;
}

bool contains_column_name(std::span<const std::string> columns, std::string_view name) {
    return std::ranges::any_of(
        columns, [&](const std::string& column) { return equals_ascii_ci(column, name); });
}

StoreResult<std::string> legacy_row_token_expression(const StoreConnection& connection,
                                                     std::string_view legacy_table) {
    bool has_token = false;
    if (connection.legacy && connection.legacy->row_token_tables) {
        has_token = std::ranges::find(*connection.legacy->row_token_tables, legacy_table) !=
                    connection.legacy->row_token_tables->end();
    } else {
        auto columns = read_legacy_table_columns(connection.handle(), legacy_table);
        if (!columns) {
            return std::unexpected(std::move(columns.error()));
        }
        has_token = contains_column_name(*columns, "RowToken");
    }
    return has_token ? std::string("RowToken") : std::string("NULL");
}

StoreResult<bool> legacy_write_gate_present(sqlite3* db) {
    auto columns = read_legacy_table_columns(db, kWriteGateTable);
    if (!columns) {
        return std::unexpected(std::move(columns.error()));
    }
    return !columns->empty();
}

}  // namespace qm
