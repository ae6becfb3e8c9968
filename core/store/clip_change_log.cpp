#include "core/store/clip_change_log.h"

#include <array>
#include <string_view>
#include <utility>

#include "core/store/sqlite_statement.h"
#include "core/store/store_connection.h"
#include "core/store/store_error.h"
#include "core/store/store_execution.h"

namespace qm {

namespace {

constexpr std::string_view kNoLogInLegacyMode =
    "the clip change log is kept only in the native store, not in the older edition's file";

// The newest number given and the smallest number still in the log (none when it is empty).
constexpr std::string_view kBoundsSql =
    "SELECT COALESCE((SELECT seq FROM sqlite_sequence WHERE name = 'clip_change_log'), 0), "
    "(SELECT min(seq) FROM clip_change_log)";

constexpr std::string_view kIdsSinceSql =
    "SELECT DISTINCT id FROM clip_change_log WHERE seq > ?1 ORDER BY id";

struct LogBounds {
    std::int64_t newest = 0;
    std::optional<std::int64_t> oldest;
};

Result<void> refuse_legacy(const StoreConnection& connection) {
    if (connection.is_legacy()) {
        return std::unexpected(CoreError::sqlite(std::string(kNoLogInLegacyMode)));
    }
    return {};
}

Result<LogBounds> read_bounds(StoreConnection& connection) {
    auto statement = prepare_store_query(connection, kBoundsSql);
    if (!statement) {
        return std::unexpected(to_core_error(statement.error()));
    }
    auto row = statement->step();
    if (!row) {
        return std::unexpected(to_core_error(row.error()));
    }
    if (!*row) {
        return std::unexpected(to_core_error(store_no_rows_error()));
    }
    return LogBounds{statement->column_int64(0), statement->column_optional_int64(1)};
}

// Entries leave only from the oldest end, so the log holds every number from its smallest to
// the newest: it has every entry after `generation` when nothing after it is missing from the
// front. The second test runs only when oldest > generation, so generation + 1 cannot overflow.
bool reaches_back(const LogBounds& bounds, std::int64_t generation) {
    if (generation > bounds.newest) {
        return false;
    }
    if (!bounds.oldest) {
        return generation == bounds.newest;
    }
    return *bounds.oldest <= generation || *bounds.oldest == generation + 1;
}

Result<std::optional<std::vector<std::string>>> read_ids_since(StoreConnection& connection,
                                                               std::int64_t generation) {
    QM_ASSIGN_OR_RETURN(const LogBounds bounds, read_bounds(connection));
    if (!reaches_back(bounds, generation)) {
        return std::nullopt;
    }
    auto statement = prepare_store_query(connection, kIdsSinceSql);
    if (!statement) {
        return std::unexpected(to_core_error(statement.error()));
    }
    const std::array<SqlValue, 1> params{generation};
    if (auto bound = statement->bind_all(params); !bound) {
        return std::unexpected(to_core_error(bound.error()));
    }
    std::vector<std::string> ids;
    while (true) {
        auto row = statement->step();
        if (!row) {
            return std::unexpected(to_core_error(row.error()));
        }
        if (!*row) {
            return ids;
        }
        ids.push_back(statement->column_text(0));
    }
}

}  // namespace

Result<std::int64_t> read_clip_change_generation(StoreConnection& connection) {
    QM_TRY(refuse_legacy(connection));
    QM_ASSIGN_OR_RETURN(const LogBounds bounds, read_bounds(connection));
    return bounds.newest;
}

Result<std::optional<std::vector<std::string>>> clip_ids_changed_since(StoreConnection& connection,
                                                                       std::int64_t generation) {
    QM_TRY(refuse_legacy(connection));
    // The bounds and the ids come from one read of the file: another program trimming the log
    // between the two statements would otherwise leave out entries the bounds promised. A
    // savepoint nests inside a transaction the caller has open and starts one otherwise.
    if (auto begun = execute_sql_batch(connection.handle(), "SAVEPOINT clip_change_log_read");
        !begun) {
        return std::unexpected(to_core_error(begun.error()));
    }
    auto ids = read_ids_since(connection, generation);
    // Nothing was written inside the savepoint, so releasing it is right whatever the read did.
    if (auto released = execute_sql_batch(connection.handle(), "RELEASE clip_change_log_read");
        !released && ids) {
        return std::unexpected(to_core_error(released.error()));
    }
    return ids;
}

Result<std::optional<std::string>> read_clip_change_entry(StoreConnection& connection,
                                                          std::int64_t seq) {
    QM_TRY(refuse_legacy(connection));
    auto statement =
        prepare_store_query(connection, "SELECT id FROM clip_change_log WHERE seq = ?1");
    if (!statement) {
        return std::unexpected(to_core_error(statement.error()));
    }
    const std::array<SqlValue, 1> params{seq};
    if (auto bound = statement->bind_all(params); !bound) {
        return std::unexpected(to_core_error(bound.error()));
    }
    auto row = statement->step();
    if (!row) {
        return std::unexpected(to_core_error(row.error()));
    }
    if (!*row) {
        return std::optional<std::string>();
    }
    return std::optional<std::string>(statement->column_text(0));
}

Result<ClipChangePoint> read_clip_change_point(StoreConnection& connection) {
    QM_ASSIGN_OR_RETURN(const std::int64_t generation, read_clip_change_generation(connection));
    QM_ASSIGN_OR_RETURN(std::optional<std::string> id,
                        read_clip_change_entry(connection, generation));
    return ClipChangePoint{generation, std::move(id)};
}

Result<void> prune_clip_change_log(StoreConnection& connection, std::int64_t through) {
    QM_TRY(refuse_legacy(connection));
    const std::array<SqlValue, 1> params{through};
    // Recorded in the change journal as a write of no clip: the connection's change stamp moves,
    // and without the link the in-memory copies of the clip rows would take that for a change.
    auto deleted = journaled_clip_write(connection, {}, [&] {
        return execute_store_statement(connection, "DELETE FROM clip_change_log WHERE seq <= ?1",
                                       params);
    });
    if (!deleted) {
        return std::unexpected(to_core_error(deleted.error()));
    }
    return {};
}

}  // namespace qm
