#pragma once
// Internal to the table operations: the conversion of store failures into the core's error,
// the column values written from record fields, and typed column reads with clear failures.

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

// The core error of a read that found no row where one was required.
CoreError no_rows_error();

// NULL for an absent text, else the text.
SqlValue optional_text_value(const std::optional<std::string>& text);
// The list as compact JSON array text of strings ("[]" when empty).
std::string json_string_list(const std::vector<std::string>& values);
// The list stored as JSON array text; empty when the text is not an array of strings.
std::vector<std::string> parse_json_string_list(std::string_view text);

// Whether Unix milliseconds name an instant of the record date range.
bool millis_in_record_range(std::int64_t millis);

// Typed column reads. A value of another storage class fails with an SQLite-case error that
// names the column and both classes; NULL is a value of its own class here.
Result<std::string> read_text_column(const SqliteStatement& row, int column, std::string_view name);
Result<std::optional<std::string>> read_optional_text_column(const SqliteStatement& row, int column,
                                                             std::string_view name);
Result<std::int64_t> read_integer_column(const SqliteStatement& row, int column,
                                         std::string_view name);
Result<std::optional<std::int64_t>> read_optional_integer_column(const SqliteStatement& row,
                                                                 int column, std::string_view name);

}  // namespace qm::tables
