#pragma once
// Every statement against the store goes through here: reads refresh a stale legacy cache
// first, writes run behind the write guard, statement text is mapped to the cache tables in
// legacy mode, and transactions check at their start that no other program changed the file.
// In native mode all of that is a thin pass-through to SQLite.

#include <cstdint>
#include <span>
#include <string_view>

#include "core/store/sqlite_statement.h"
#include "core/store/store_connection.h"
#include "core/store/store_error.h"

namespace qm {

// The value of "PRAGMA main.data_version"; it moves when another connection commits.
StoreResult<std::int64_t> read_data_version(StoreConnection& connection);

// Whether a transaction is open on the connection.
bool store_transaction_open(const StoreConnection& connection);

// Legacy mode: re-projects the cache when another program committed since the last projection
// (not inside a transaction, not before the bridge is ready); fails with a latched failure.
StoreResult<void> refresh_legacy_cache_if_stale(StoreConnection& connection);

// Brings the older edition's cache up to date: the one-time bridge set-up, then a refresh when
// another program changed the file. Nothing on the native schema. Called with the store lock
// held.
StoreResult<void> ensure_legacy_cache(StoreConnection& connection);

// The write guard. Legacy mode: fails with a latched failure, and outside a transaction with
// "数据已由其他程序修改，请刷新后重试。" when the file changed since the last projection.
StoreResult<void> ensure_store_unchanged(StoreConnection& connection);

// Runs one statement written against the native schema behind the write guard, binding
// params as ?1, ?2, ...; returns the number of rows changed. A statement that returns rows
// fails.
StoreResult<std::uint64_t> execute_store_statement(StoreConnection& connection,
                                                   std::string_view sql,
                                                   std::span<const SqlValue> params);
// A write statement prepared once and run any number of times, for batches inside one
// transaction. Keep it no longer than that transaction and never across a cache refresh.
struct PreparedStoreWrite {
    SqliteStatement statement;
    bool guard_checked = false;  // the write guard already ran for the next run
};

// The first half of execute_store_statement: the write guard, the legacy mapping, prepare.
StoreResult<PreparedStoreWrite> prepare_store_write(StoreConnection& connection,
                                                    std::string_view sql);

// The second half: runs the prepared write once with params bound as ?1, ?2, ... (the others
// NULL), behind the write guard again from the second run on, and rewinds it for the next run;
// returns the number of rows changed.
StoreResult<std::uint64_t> run_store_write(StoreConnection& connection, PreparedStoreWrite& write,
                                           std::span<const SqlValue> params);

StoreResult<std::uint64_t> execute_store_statement_no_params(StoreConnection& connection,
                                                             std::string_view sql);
// The same with one text parameter bound as ?1.
StoreResult<std::uint64_t> execute_store_statement_text_param(StoreConnection& connection,
                                                              std::string_view sql,
                                                              std::string_view param);

// A read: refreshes a stale cache, maps the text to the cache tables and prepares it.
StoreResult<SqliteStatement> prepare_store_query(StoreConnection& connection, std::string_view sql);

// An open store transaction. Its owner commits it; released without a commit (or after a
// failed commit) it rolls back. It must not outlive its connection.
class StoreTransaction {
public:
    StoreTransaction(StoreTransaction&& other) noexcept;
    StoreTransaction& operator=(StoreTransaction&& other) noexcept;
    StoreTransaction(const StoreTransaction&) = delete;
    StoreTransaction& operator=(const StoreTransaction&) = delete;
    ~StoreTransaction();

    // Commits; on failure the transaction stays open and is rolled back when released.
    StoreResult<void> commit();

private:
    friend StoreResult<StoreTransaction> begin_store_transaction(StoreConnection& connection);
    explicit StoreTransaction(sqlite3* db) noexcept : db_(db) {}
    void roll_back() noexcept;

    sqlite3* db_ = nullptr;  // null once committed, rolled back or moved from
};

// Begins "BEGIN DEFERRED" after refreshing a stale cache; in legacy mode fails with
// "WRITE_CONFLICT:..." (rolled back) when another program committed in between.
StoreResult<StoreTransaction> begin_store_transaction(StoreConnection& connection);

}  // namespace qm
