/*
 * Compiles SQL text, feeds parameters into it, steps it and copies the results out, turning SQLite
 * result codes into StoreResult errors. Both entry points, the single-statement prepare and the
 * batch runner, check the whole text once and then cut it into statements through one shared
 * helper. A prepared statement goes through bind, step and the column readers, and needs a reset
 * before it is bound again. The connection pointer kept beside the statement is borrowed and
 * serves to build errors; the statement itself is owned.
 */
#include "core/store/sqlite_statement.h"

#include <sqlite3.h>

#include <climits>
#include <cstddef>
#include <utility>

namespace qm {

namespace {

// SQLite reads statement text up to the first NUL, so a NUL would silently cut the text.
StoreResult<void> check_sql_text(std::string_view sql) {
    if (sql.find('\0') != std::string_view::npos) {
        return std::unexpected(store_message_error("SQL text contains a NUL character"));
    }
    // SQLite takes the length as an int, and prepare_first casts to it. The later calls pass
    // suffixes of the checked text, so this one check covers them too.
    if (sql.size() > static_cast<std::size_t>(INT_MAX)) {
        return std::unexpected(store_message_error("SQL text is too long"));
    }
    return {};
}

// Prepares the first statement of `sql`; `stmt` is null when the text holds only white space
// and comments. `rest` receives the text after the statement.
int prepare_first(sqlite3* db, std::string_view sql, sqlite3_stmt** stmt, std::string_view* rest) {
    const char* tail = nullptr;
    const int rc = sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), stmt, &tail);
    // The tail points just past the statement's semicolon: "SELECT 1; SELECT 2" leaves " SELECT
    // 2". If SQLite set no tail, the rest is empty, which ends the callers' loops.
    if (tail == nullptr) {
        *rest = {};
    } else {
        *rest = sql.substr(static_cast<std::size_t>(tail - sql.data()));
    }
    return rc;
}

}  // namespace

std::string_view sqlite_type_class_name(int sqlite_type) {
    switch (sqlite_type) {
        case SQLITE_INTEGER:
            return "an integer";
        case SQLITE_FLOAT:
            return "a real";
        case SQLITE_TEXT:
            return "text";
        case SQLITE_BLOB:
            return "a blob";
        default:
            return "NULL";
    }
}

// Goes through the SQLite codes so that a value to be bound and a column that was read get the
// same wording.
std::string_view sql_value_class_name(const SqlValue& value) {
    if (std::holds_alternative<std::int64_t>(value)) {
        return sqlite_type_class_name(SQLITE_INTEGER);
    }
    if (std::holds_alternative<double>(value)) {
        return sqlite_type_class_name(SQLITE_FLOAT);
    }
    if (std::holds_alternative<std::string>(value)) {
        return sqlite_type_class_name(SQLITE_TEXT);
    }
    if (std::holds_alternative<SqlBlob>(value)) {
        return sqlite_type_class_name(SQLITE_BLOB);
    }
    return sqlite_type_class_name(SQLITE_NULL);
}

SqliteDatabase::SqliteDatabase(SqliteDatabase&& other) noexcept
    : db_(std::exchange(other.db_, nullptr)) {}

SqliteDatabase& SqliteDatabase::operator=(SqliteDatabase&& other) noexcept {
    // Without this test, a self-move would close the handle and then keep the dead pointer.
    if (this != &other) {
        if (db_ != nullptr) {
            sqlite3_close_v2(db_);
        }
        db_ = std::exchange(other.db_, nullptr);
    }
    return *this;
}

SqliteDatabase::~SqliteDatabase() {
    if (db_ != nullptr) {
        // The v2 close defers the real closing while statements are still open, so a statement may
        // outlive this object.
        sqlite3_close_v2(db_);
    }
}

StoreResult<SqliteStatement> SqliteStatement::prepare(sqlite3* db, std::string_view sql) {
    if (auto checked = check_sql_text(sql); !checked) {
        return std::unexpected(checked.error());
    }
    sqlite3_stmt* raw = nullptr;
    std::string_view rest;
    const int rc = prepare_first(db, sql, &raw, &rest);
    if (rc != SQLITE_OK) {
        sqlite3_finalize(raw);
        return std::unexpected(sqlite_failure(db, rc));
    }
    if (raw == nullptr) {
        return std::unexpected(store_message_error("SQL text holds no statement"));
    }
    // Ownership is taken before the trailing text is looked at, so the early return below
    // finalizes the statement too.
    SqliteStatement statement(db, raw);
    // Whatever follows the first statement must be white space, comments or empty statements.
    while (!rest.empty()) {
        sqlite3_stmt* next = nullptr;
        std::string_view after;
        const int next_rc = prepare_first(db, rest, &next, &after);
        sqlite3_finalize(next);
        // Trailing text that doesn't compile is refused with the same message as a real second
        // statement. "SELECT 1; ; -- x" passes, because its remainder compiles to null statements.
        if (next_rc != SQLITE_OK || next != nullptr) {
            return std::unexpected(store_message_error("SQL text holds more than one statement"));
        }
        // A remainder that did not shrink would repeat this loop forever.
        if (after.size() >= rest.size()) {
            break;
        }
        rest = after;
    }
    return statement;
}

SqliteStatement::SqliteStatement(SqliteStatement&& other) noexcept
    : db_(std::exchange(other.db_, nullptr)), stmt_(std::exchange(other.stmt_, nullptr)) {}

SqliteStatement& SqliteStatement::operator=(SqliteStatement&& other) noexcept {
    if (this != &other) {
        sqlite3_finalize(stmt_);
        db_ = std::exchange(other.db_, nullptr);
        stmt_ = std::exchange(other.stmt_, nullptr);
    }
    return *this;
}

SqliteStatement::~SqliteStatement() {
    sqlite3_finalize(stmt_);
}

// SQLite refuses to bind to a statement that has been stepped and not reset. Text and blob bytes
// are copied by SQLite (SQLITE_TRANSIENT), so `value` need not outlive the call.
StoreResult<void> SqliteStatement::bind(int index_1based, const SqlValue& value) {
    int rc = SQLITE_OK;
    if (std::holds_alternative<std::monostate>(value)) {
        rc = sqlite3_bind_null(stmt_, index_1based);
    } else if (const auto* integer = std::get_if<std::int64_t>(&value)) {
        rc = sqlite3_bind_int64(stmt_, index_1based, *integer);
    } else if (const auto* real = std::get_if<double>(&value)) {
        rc = sqlite3_bind_double(stmt_, index_1based, *real);
    } else if (const auto* text = std::get_if<std::string>(&value)) {
        // The explicit length keeps NUL characters inside the text, and an empty string is bound
        // as '' rather than NULL.
        rc = sqlite3_bind_text64(stmt_, index_1based, text->data(), text->size(), SQLITE_TRANSIENT,
                                 SQLITE_UTF8);
    } else {
        const auto& bytes = std::get<SqlBlob>(value).bytes;
        // A null data pointer would bind NULL, so an empty blob is bound as a zero-length one.
        rc = bytes.empty() ? sqlite3_bind_zeroblob(stmt_, index_1based, 0)
                           : sqlite3_bind_blob64(stmt_, index_1based, bytes.data(), bytes.size(),
                                                 SQLITE_TRANSIENT);
    }
    if (rc != SQLITE_OK) {
        return std::unexpected(sqlite_failure(db_, rc));
    }
    return {};
}

// Stops at the first failure with the earlier values already bound. Parameters beyond the span
// keep what they had, which is NULL on a fresh statement.
StoreResult<void> SqliteStatement::bind_all(std::span<const SqlValue> values) {
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (auto bound = bind(static_cast<int>(i + 1), values[i]); !bound) {
            return bound;
        }
    }
    return {};
}

// Stop after false: SQLite restarts a finished statement when it is stepped again, so a write
// would run twice.
StoreResult<bool> SqliteStatement::step() {
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) {
        return true;
    }
    if (rc == SQLITE_DONE) {
        return false;
    }
    return std::unexpected(sqlite_failure(db_, rc));
}

int SqliteStatement::column_count() const {
    return sqlite3_column_count(stmt_);
}

bool SqliteStatement::column_is_null(int column) const {
    return sqlite3_column_type(stmt_, column) == SQLITE_NULL;
}

std::int64_t SqliteStatement::column_int64(int column) const {
    return sqlite3_column_int64(stmt_, column);
}

double SqliteStatement::column_double(int column) const {
    return sqlite3_column_double(stmt_, column);
}

std::string SqliteStatement::column_text(int column) const {
    const auto* text = sqlite3_column_text(stmt_, column);
    if (text == nullptr) {
        return {};
    }
    // The size is asked for after the text, since fetching the text may convert the value and
    // change its byte count.
    const int size = sqlite3_column_bytes(stmt_, column);
    return std::string(reinterpret_cast<const char*>(text), static_cast<std::size_t>(size));
}

std::optional<std::string> SqliteStatement::column_optional_text(int column) const {
    // The null test comes first because column_text gives "" for NULL as well as for an empty
    // text.
    if (column_is_null(column)) {
        return std::nullopt;
    }
    return column_text(column);
}

std::optional<std::int64_t> SqliteStatement::column_optional_int64(int column) const {
    if (column_is_null(column)) {
        return std::nullopt;
    }
    return column_int64(column);
}

// Picks the getter that matches the stored class, so no conversion takes place: the integer 5
// comes back as 5, not "5".
SqlValue SqliteStatement::column_value(int column) const {
    switch (sqlite3_column_type(stmt_, column)) {
        case SQLITE_NULL:
            return std::monostate{};
        case SQLITE_INTEGER:
            return column_int64(column);
        case SQLITE_FLOAT:
            return column_double(column);
        case SQLITE_BLOB: {
            const auto* data = static_cast<const std::uint8_t*>(sqlite3_column_blob(stmt_, column));
            const auto size = static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column));
            // SQLite returns a null pointer for a zero-length blob, which must stay an empty blob
            // and not turn into NULL.
            if (data == nullptr) {
                return SqlBlob{};
            }
            return SqlBlob{std::vector<std::uint8_t>(data, data + size)};
        }
        default:
            return column_text(column);
    }
}

// The statement is rewound even when an error is returned, as that error belongs to the earlier
// step.
StoreResult<void> SqliteStatement::reset() {
    const int rc = sqlite3_reset(stmt_);
    if (rc != SQLITE_OK) {
        return std::unexpected(sqlite_failure(db_, rc));
    }
    return {};
}

// Each statement is compiled only after the one before it has run, so a CREATE TABLE can be
// followed by statements using that table. There is no implicit transaction: after a failure,
// earlier statements keep their effect, and a BEGIN in the text stays open until the caller rolls
// back.
StoreResult<void> execute_sql_batch(sqlite3* db, std::string_view sql) {
    if (auto checked = check_sql_text(sql); !checked) {
        return checked;
    }
    std::string_view rest = sql;
    while (!rest.empty()) {
        sqlite3_stmt* raw = nullptr;
        std::string_view after;
        const int rc = prepare_first(db, rest, &raw, &after);
        if (rc != SQLITE_OK) {
            sqlite3_finalize(raw);
            return std::unexpected(sqlite_failure(db, rc));
        }
        // Null here means a stretch of white space, comments or a lone semicolon, which is
        // skipped.
        if (raw != nullptr) {
            int step_rc = SQLITE_ROW;
            // Rows are stepped over and dropped, so a statement that returns some still runs to
            // its end.
            while (step_rc == SQLITE_ROW) {
                step_rc = sqlite3_step(raw);
            }
            if (step_rc != SQLITE_DONE) {
                // The message must be read before finalize, which may reset it.
                StoreError failure = sqlite_failure(db, step_rc);
                sqlite3_finalize(raw);
                return std::unexpected(std::move(failure));
            }
            sqlite3_finalize(raw);
        }
        if (after.size() >= rest.size()) {
            break;
        }
        rest = after;
    }
    return {};
}

}  // namespace qm
