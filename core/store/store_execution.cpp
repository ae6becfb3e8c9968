#include "core/store/store_execution.h"

#include <sqlite3.h>

#include <string>
#include <utility>

#include "core/store/legacy_cache.h"
#include "core/store/legacy_projection.h"
#include "core/util/expected.h"

namespace qm {

namespace {

constexpr std::string_view kChangedByOtherProgram = "数据已由其他程序修改，请刷新后重试。";
constexpr std::string_view kChangedBeforeTransaction =
    "WRITE_CONFLICT:数据在开始事务前已由其他程序修改，请刷新后重试。";

bool transaction_open(const StoreConnection& connection) {
    return sqlite3_get_autocommit(connection.handle()) == 0;
}

StoreResult<void> latched(const StoreConnection& connection) {
    if (connection.latched_failure) {
        return std::unexpected(store_message_error(*connection.latched_failure));
    }
    return {};
}

// Legacy mode with the bridge ready and no transaction open: whether another program committed
// since the last projection. False wherever there is nothing to check; a latched failure fails.
StoreResult<bool> changed_since_projection(StoreConnection& connection) {
    if (!connection.is_legacy()) {
        return false;
    }
    QM_TRY(latched(connection));
    if (!connection.bridge_ready || transaction_open(connection)) {
        return false;
    }
    QM_ASSIGN_OR_RETURN(const auto version, read_data_version(connection));
    return version != connection.last_data_version;
}

// Runs one prepared write to its end and counts the rows it changed itself (rows changed by
// triggers are not counted). A statement that returns rows is refused: one that writes is
// refused before it runs, a read after its first row.
StoreResult<std::uint64_t> run_write(sqlite3* db, SqliteStatement& statement) {
    if (statement.column_count() > 0 && sqlite3_stmt_readonly(statement.get()) == 0) {
        return std::unexpected(
            store_message_error("a statement that returns rows cannot be executed"));
    }
    const std::int64_t total_before = sqlite3_total_changes64(db);
    auto step = statement.step();
    if (!step) {
        return std::unexpected(step.error());
    }
    if (*step) {
        return std::unexpected(
            store_message_error("a statement that returns rows cannot be executed"));
    }
    // sqlite3_changes keeps the count of the last INSERT, UPDATE or DELETE, so a statement of
    // another kind (DDL, for example) would report that older count.
    if (sqlite3_total_changes64(db) == total_before) {
        return 0;
    }
    return static_cast<std::uint64_t>(sqlite3_changes64(db));
}

}  // namespace

bool store_transaction_open(const StoreConnection& connection) {
    return transaction_open(connection);
}

StoreResult<std::int64_t> read_data_version(StoreConnection& connection) {
    auto statement = SqliteStatement::prepare(connection.handle(), "PRAGMA main.data_version");
    if (!statement) {
        return std::unexpected(statement.error());
    }
    auto row = statement->step();
    if (!row) {
        return std::unexpected(row.error());
    }
    if (!*row) {
        return std::unexpected(store_no_rows_error());
    }
    return statement->column_int64(0);
}

StoreResult<void> ensure_legacy_cache(StoreConnection& connection) {
    if (auto prepared = prepare_legacy_bridge(connection); !prepared) {
        return prepared;
    }
    return refresh_legacy_cache_if_stale(connection);
}

StoreResult<void> refresh_legacy_cache_if_stale(StoreConnection& connection) {
    auto changed = changed_since_projection(connection);
    if (!changed) {
        return std::unexpected(changed.error());
    }
    if (!*changed) {
        return {};
    }
    return refresh_legacy_cache(connection, true);
}

StoreResult<void> ensure_store_unchanged(StoreConnection& connection) {
    auto changed = changed_since_projection(connection);
    if (!changed) {
        return std::unexpected(changed.error());
    }
    if (*changed) {
        // Not re-projected here: the caller's next read does that, so that the user sees the
        // other program's change before writing again.
        return std::unexpected(store_message_error(std::string(kChangedByOtherProgram)));
    }
    return {};
}

StoreResult<PreparedStoreWrite> prepare_store_write(StoreConnection& connection,
                                                    std::string_view sql) {
    if (auto guard = ensure_store_unchanged(connection); !guard) {
        return std::unexpected(guard.error());
    }
    const std::string mapped = map_sql_to_cache_tables(connection, sql);
    auto statement = SqliteStatement::prepare(connection.handle(), mapped);
    if (!statement) {
        return std::unexpected(statement.error());
    }
    return PreparedStoreWrite{std::move(*statement), true};
}

StoreResult<std::uint64_t> run_store_write(StoreConnection& connection, PreparedStoreWrite& write,
                                           std::span<const SqlValue> params) {
    if (!std::exchange(write.guard_checked, false)) {
        if (auto guard = ensure_store_unchanged(connection); !guard) {
            return std::unexpected(guard.error());
        }
    }
    // Parameters a run leaves out are NULL, as in a freshly prepared statement.
    sqlite3_clear_bindings(write.statement.get());
    if (auto bound = write.statement.bind_all(params); !bound) {
        return std::unexpected(bound.error());
    }
    auto changed = run_write(connection.handle(), write.statement);
    // A failed step is reported by run_write; reset would only repeat it.
    (void)write.statement.reset();
    return changed;
}

StoreResult<std::uint64_t> execute_store_statement(StoreConnection& connection,
                                                   std::string_view sql,
                                                   std::span<const SqlValue> params) {
    auto write = prepare_store_write(connection, sql);
    if (!write) {
        return std::unexpected(write.error());
    }
    return run_store_write(connection, *write, params);
}

StoreResult<std::uint64_t> execute_store_statement_no_params(StoreConnection& connection,
                                                             std::string_view sql) {
    return execute_store_statement(connection, sql, {});
}

StoreResult<std::uint64_t> execute_store_statement_text_param(StoreConnection& connection,
                                                              std::string_view sql,
                                                              std::string_view param) {
    const SqlValue value{std::string(param)};
    return execute_store_statement(connection, sql, std::span<const SqlValue>(&value, 1));
}

StoreResult<SqliteStatement> prepare_store_query(StoreConnection& connection,
                                                 std::string_view sql) {
    if (auto refreshed = refresh_legacy_cache_if_stale(connection); !refreshed) {
        return std::unexpected(refreshed.error());
    }
    const std::string mapped = map_sql_to_cache_tables(connection, sql);
    return SqliteStatement::prepare(connection.handle(), mapped);
}

StoreTransaction::StoreTransaction(StoreTransaction&& other) noexcept
    : db_(std::exchange(other.db_, nullptr)) {}

StoreTransaction& StoreTransaction::operator=(StoreTransaction&& other) noexcept {
    if (this != &other) {
        roll_back();
        db_ = std::exchange(other.db_, nullptr);
    }
    return *this;
}

StoreTransaction::~StoreTransaction() {
    roll_back();
}

StoreResult<void> StoreTransaction::commit() {
    if (db_ == nullptr) {
        return std::unexpected(store_message_error("the transaction has already ended"));
    }
    if (auto committed = execute_sql_batch(db_, "COMMIT"); !committed) {
        return committed;
    }
    db_ = nullptr;
    return {};
}

void StoreTransaction::roll_back() noexcept {
    // SQLite may already have rolled the transaction back itself (after some failures); a
    // ROLLBACK then has nothing to do.
    if (db_ != nullptr && sqlite3_get_autocommit(db_) == 0) {
        (void)execute_sql_batch(db_, "ROLLBACK");
    }
    db_ = nullptr;
}

StoreResult<StoreTransaction> begin_store_transaction(StoreConnection& connection) {
    if (auto refreshed = refresh_legacy_cache_if_stale(connection); !refreshed) {
        return std::unexpected(refreshed.error());
    }
    if (auto begun = execute_sql_batch(connection.handle(), "BEGIN DEFERRED"); !begun) {
        return std::unexpected(begun.error());
    }
    // From here on, any early return drops the handle and so rolls the transaction back.
    StoreTransaction transaction(connection.handle());
    if (!connection.is_legacy()) {
        return transaction;
    }
    // This read starts the transaction's snapshot of the file before the version is taken.
    {
        auto statement = SqliteStatement::prepare(connection.handle(),
                                                  "SELECT count(*) FROM main.sqlite_master");
        if (!statement) {
            return std::unexpected(statement.error());
        }
        if (auto row = statement->step(); !row) {
            return std::unexpected(row.error());
        }
    }
    auto version = read_data_version(connection);
    if (!version) {
        return std::unexpected(version.error());
    }
    if (*version != connection.last_data_version) {
        return std::unexpected(store_message_error(std::string(kChangedBeforeTransaction)));
    }
    return transaction;
}

}  // namespace qm
