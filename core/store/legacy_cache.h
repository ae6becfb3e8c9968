#pragma once
// The legacy bridge's cache: the rewrite of statements written against the native table names
// to the in-memory cache tables and the prefixed side tables, and the one-time set-up that adds
// the cache's legacy columns, runs the first projection and installs the write-back triggers.

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/store/store_error.h"

struct sqlite3;

namespace qm {

struct StoreConnection;

// The statement text rewritten for the connection's mode: unchanged in native mode, else
// rewrite_sql_for_legacy_cache of it. Never fails.
std::string map_sql_to_cache_tables(const StoreConnection& connection, std::string_view sql);

// The legacy-mode rewrite: native record tables and clip indexes become the cache tables in
// "mirror", side tables take the "stowlark_" prefix; quoted text and comments stay untouched.
std::string rewrite_sql_for_legacy_cache(std::string_view sql);

// Sets up the legacy bridge once after the open (nothing in native mode or when the bridge is
// already ready): cache columns, a missing "UsageInfo", the full projection, the triggers; then
// the connection is ready. A failure is latched on the connection and returned.
StoreResult<void> prepare_legacy_bridge(StoreConnection& connection);

// A table or column name of the program or of the older edition's file (never outside input) in
// double quotes, as SQL names one that is not a plain word.
std::string quoted_sql_name(std::string_view name);

// The column names of a table of the legacy file, in the file's order (empty when missing).
StoreResult<std::vector<std::string>> read_legacy_table_columns(sqlite3* db,
                                                                std::string_view table);

// Whether the column list holds the name in any ASCII case, as SQLite matches column names.
bool contains_column_name(std::span<const std::string> columns, std::string_view name);

// "RowToken" when the legacy table has that column (any ASCII case), else "NULL": the SQL
// expression of a row's token. Taken from the bridge set-up once it has worked it out.
StoreResult<std::string> legacy_row_token_expression(const StoreConnection& connection,
                                                     std::string_view legacy_table);

// Whether the older edition's write gate table "__clip_versioned_write_gate" exists.
StoreResult<bool> legacy_write_gate_present(sqlite3* db);

}  // namespace qm
