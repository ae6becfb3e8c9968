#pragma once
// A thin RAII layer over the SQLite C API: an owned connection and an owned prepared statement.
// No module outside the store includes sqlite3.h; they work through these types.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/store/store_error.h"

struct sqlite3;
struct sqlite3_stmt;

namespace qm {

// The bytes of a BLOB value.
struct SqlBlob {
    std::vector<std::uint8_t> bytes;

    bool operator==(const SqlBlob&) const = default;
};

// One SQL value with its storage class: NULL, an integer, a real, a text or a blob.
using SqlValue = std::variant<std::monostate, std::int64_t, double, std::string, SqlBlob>;

// The storage class of the value as the store's messages name it ("NULL", "an integer",
// "a real", "text", "a blob").
std::string_view sql_value_class_name(const SqlValue& value);
// The same name for an SQLite fundamental datatype code (SQLITE_INTEGER, ..., SQLITE_NULL).
std::string_view sqlite_type_class_name(int sqlite_type);

// Owns one SQLite connection and closes it (sqlite3_close_v2) when dropped.
class SqliteDatabase {
public:
    SqliteDatabase() = default;
    explicit SqliteDatabase(sqlite3* db) noexcept : db_(db) {}
    SqliteDatabase(SqliteDatabase&& other) noexcept;
    SqliteDatabase& operator=(SqliteDatabase&& other) noexcept;
    SqliteDatabase(const SqliteDatabase&) = delete;
    SqliteDatabase& operator=(const SqliteDatabase&) = delete;
    ~SqliteDatabase();

    // The raw connection (null when empty); ownership stays here.
    sqlite3* get() const noexcept { return db_; }

private:
    sqlite3* db_ = nullptr;
};

// One prepared statement, finalized when dropped. Columns are 0-based, parameters 1-based.
class SqliteStatement {
public:
    // Prepares exactly one statement; a text with a second statement, with no statement, or
    // with a NUL character is refused with a message error.
    static StoreResult<SqliteStatement> prepare(sqlite3* db, std::string_view sql);

    SqliteStatement(SqliteStatement&& other) noexcept;
    SqliteStatement& operator=(SqliteStatement&& other) noexcept;
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;
    ~SqliteStatement();

    // Binds one value to the parameter ?index (1-based).
    StoreResult<void> bind(int index_1based, const SqlValue& value);
    // Binds values[i] to ?(i + 1) for every value.
    StoreResult<void> bind_all(std::span<const SqlValue> values);
    // Runs the statement one step: true when a row is ready, false when it is done.
    StoreResult<bool> step();

    int column_count() const;
    bool column_is_null(int column) const;
    std::int64_t column_int64(int column) const;
    double column_double(int column) const;
    // The column converted to text by SQLite (a number is written out, a blob's bytes are
    // taken as they are); "" for NULL. Readers that require text use column_value.
    std::string column_text(int column) const;
    std::optional<std::string> column_optional_text(int column) const;
    std::optional<std::int64_t> column_optional_int64(int column) const;
    // The column value with its SQLite storage class.
    SqlValue column_value(int column) const;

    // Rewinds the statement so it can run again (bindings are kept); reports the failure of
    // the last step, if it failed.
    StoreResult<void> reset();

    // The raw statement; ownership stays here.
    sqlite3_stmt* get() const noexcept { return stmt_; }

private:
    SqliteStatement(sqlite3* db, sqlite3_stmt* stmt) noexcept : db_(db), stmt_(stmt) {}

    sqlite3* db_ = nullptr;
    sqlite3_stmt* stmt_ = nullptr;
};

// Runs a text of several statements without parameters, stopping at the first failure.
StoreResult<void> execute_sql_batch(sqlite3* db, std::string_view sql);

}  // namespace qm
