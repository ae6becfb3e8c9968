#pragma once
// Shared by the table operations and the row mappers built on them (the history list rows):
// the conversion of store failures into the core's error, the column values written from record
// fields, and typed column reads with clear failures.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/store/sqlite_statement.h"
#include "core/store/store_connection.h"
#include "core/store/store_error.h"
#include "core/store/store_execution.h"
#include "core/util/core_error.h"
#include "core/util/time.h"

namespace qm::tables {

// A store failure as the core reports it (the SQLite case of CoreError).
inline std::unexpected<CoreError> store_failure(const StoreError& error) {
    return std::unexpected(to_core_error(error));
}

// A read through the store's read path (legacy cache refresh, name mapping) with the
// parameters bound as ?1, ?2, ...
Result<SqliteStatement> run_store_query(StoreConnection& store, std::string_view sql,
                                        std::span<const SqlValue> params);

// Runs a read with its parameters and steps to its first row: the statement standing on that
// row, or none when the read has no row.
Result<std::optional<SqliteStatement>> query_first_row(StoreConnection& store, std::string_view sql,
                                                       std::span<const SqlValue> params);

// One write of a batch inside a transaction: prepares `sql` into `write` on the first call
// (the same text on every call), then runs it with the parameters; the rows it changed.
Result<std::uint64_t> run_batch_write(StoreConnection& store,
                                      std::optional<PreparedStoreWrite>& write,
                                      std::string_view sql, std::span<const SqlValue> params);

// NULL for an absent text, else the text.
SqlValue optional_text_value(const std::optional<std::string>& text);
// The list as compact JSON array text of strings ("[]" when empty).
std::string json_string_list(const std::vector<std::string>& values);
// The list stored as JSON array text; empty when the text is not an array of strings.
std::vector<std::string> parse_json_string_list(std::string_view text);

// Whether Unix milliseconds name an instant of the record date range.
bool millis_in_record_range(std::int64_t millis);

// Typed reads of the columns of one row. A value of another storage class, or text that is not
// valid UTF-8, is a failure (an SQLite-case error that names the column, what it holds and what
// was expected; NULL is a class of its own here).
// The first failure is kept and every later read gives an empty value, so that a row is read
// field by field and checked once at the end.
class ColumnReader {
public:
    explicit ColumnReader(const SqliteStatement& row) : row_(row) {}

    std::string text(int column, std::string_view name);
    std::optional<std::string> optional_text(int column, std::string_view name);
    std::int64_t integer(int column, std::string_view name);
    std::optional<std::int64_t> optional_integer(int column, std::string_view name);
    // A text column that may hold no usable text: NULL and text that is not valid UTF-8 read as
    // none; any other storage class is a failure.
    std::optional<std::string> lenient_text(int column, std::string_view name);

    // The first failure of the reads so far.
    const std::optional<CoreError>& failure() const { return failure_; }

private:
    // The column's value when no read has failed yet and the value is one of `T` (or NULL when
    // `null_allowed`); else none, and a first failure is recorded.
    template <typename T>
    std::optional<SqlValue> checked_value(int column, std::string_view name,
                                          std::string_view expected, bool null_allowed);

    const SqliteStatement& row_;
    std::optional<CoreError> failure_;
};

}  // namespace qm::tables
