/*
 * Runs the store's query, write and transaction functions against real SQLite files and checks
 * results, error texts and the exact statements sent. Native tests use a freshly created store;
 * the guard tests fill in a legacy-mode connection by hand, so they can set its version and
 * readiness fields directly; the last group opens an older-edition file and sets up the bridge
 * first. In all three, a second plain connection on the same file plays another program. In legacy
 * mode, whether a call goes ahead depends on the latched failure, on whether the bridge is ready,
 * and on how the file's data version compares with the last one recorded.
 */
#include "core/store/store_execution.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/store/legacy_cache.h"
#include "core/store/store_connection.h"
#include "tests/core/store/legacy_fixture.h"
#include "tests/core/store/store_fixture.h"

namespace qm {
namespace {

using test::exec_sql;
using test::open_other_connection;
using test::query_int;
using test::query_rows;
using Rows = std::vector<std::string>;

// Refusal for a write outside a transaction. The tests compare the whole error, so a change of
// wording on either side fails them.
constexpr std::string_view kChangedMessage = "数据已由其他程序修改，请刷新后重试。";
// Refusal for a transaction start. The WRITE_CONFLICT: prefix sets it apart from the plain write
// refusal above.
constexpr std::string_view kConflictMessage =
    "WRITE_CONFLICT:数据在开始事务前已由其他程序修改，请刷新后重试。";

// Records the text of every statement the connection starts, and runs an optional action when
// a statement with a given text starts (to let "another program" act at that very moment).
class StatementLog {
public:
    // Hands SQLite the address of this object, so the log must stay in place and be destroyed
    // before the connection closes. A connection has a single trace callback: a second log on the
    // same handle replaces the first.
    explicit StatementLog(sqlite3* db) : db_(db) {
        sqlite3_trace_v2(db_, SQLITE_TRACE_STMT, &StatementLog::on_statement, this);
    }
    // Takes the callback off the connection; otherwise the next statement would call into a
    // destroyed log.
    ~StatementLog() { sqlite3_trace_v2(db_, 0, nullptr, nullptr); }
    // A copy would not be the object SQLite calls, and its destructor would switch tracing off for
    // the original.
    StatementLog(const StatementLog&) = delete;
    StatementLog& operator=(const StatementLog&) = delete;

    // Holds one trigger at a time, and a second call replaces the first. The text must equal the
    // whole statement text, not just a part of it.
    void on(std::string sql, std::function<void()> action) {
        trigger_sql_ = std::move(sql);
        action_ = std::move(action);
    }
    const Rows& statements() const { return statements_; }
    void clear() { statements_.clear(); }

private:
    static int on_statement(unsigned, void* context, void* statement, void*) {
        auto* self = static_cast<StatementLog*>(context);
        // This is the text as prepared, with placeholders unexpanded, so expected lists contain ?1
        // rather than the bound value.
        const char* sql = sqlite3_sql(static_cast<sqlite3_stmt*>(statement));
        self->statements_.emplace_back(sql != nullptr ? sql : "");
        // The statement is recorded before the action runs. The action is moved out and the member
        // cleared first, so it fires once per on() call and cannot trigger itself again through a
        // statement it starts on this connection.
        if (self->action_ && self->statements_.back() == self->trigger_sql_) {
            auto action = std::move(self->action_);
            self->action_ = nullptr;
            action();
        }
        return 0;
    }

    // Borrowed from the store under test; the log never closes it.
    sqlite3* db_;
    Rows statements_;
    std::string trigger_sql_;
    std::function<void()> action_;
};

using StoreExecutionTest = test::StoreFixture;

TEST_F(StoreExecutionTest, NativeModeIssuesOnlyTheCallersStatements) {
    StoreConnection store = open_native_store();
    // Created after the open, so the statements that open the store are not in the log.
    StatementLog log(store.handle());

    ASSERT_EQ(execute_store_statement_text_param(store, "INSERT INTO kv VALUES (?1, 'v')", "a"),
              1u);
    auto query = prepare_store_query(store, "SELECT key FROM kv");
    ASSERT_TRUE(query.has_value());
    ASSERT_EQ(query->step(), true);
    EXPECT_EQ(query->column_text(0), "a");
    {
        auto transaction = begin_store_transaction(store);
        ASSERT_TRUE(transaction.has_value());
        ASSERT_TRUE(transaction->commit().has_value());
    }
    EXPECT_EQ(log.statements(), (Rows{"INSERT INTO kv VALUES (?1, 'v')", "SELECT key FROM kv",
                                      "BEGIN DEFERRED", "COMMIT"}));
}

TEST_F(StoreExecutionTest, ExecuteBindsInOrderAndCountsOnlyRowsItChanged) {
    StoreConnection store = open_native_store();
    // One value of each kind, bound to ?1 to ?4 in array order. The SQL joins the last three as 7,
    // 1.5 and 'null', so a swapped or missing parameter shows up in the stored text.
    const std::array<SqlValue, 4> params{std::string("k"), std::int64_t{7}, 1.5, std::monostate{}};
    EXPECT_EQ(
        execute_store_statement(
            store, "INSERT INTO kv VALUES (?1, ?2 || '/' || ?3 || '/' || COALESCE(?4, 'null'))",
            params),
        1u);
    EXPECT_EQ(query_rows(store.handle(), "SELECT * FROM kv"), Rows{"k|7/1.5/null"});

    // Seeds the rows through the raw handle, outside the function whose counts are being tested.
    exec_sql(store.handle(), "DELETE FROM kv; INSERT INTO kv VALUES ('a','1'),('b','2'),('c','3')");
    struct Case {
        const char* sql;
        std::uint64_t changed;
    };
    // The cases run in order on the same rows: the first changes b and c (2), the second matches
    // nothing (0), and the DELETE still finds all three rows (3).
    const Case cases[] = {
        {"UPDATE kv SET value = 'x' WHERE key <> 'a'", 2},
        {"UPDATE kv SET value = 'x' WHERE key = 'missing'", 0},
        // A schema statement right after a write changes no rows of its own.
        {"CREATE TABLE IF NOT EXISTS extra (x)", 0},
        {"DELETE FROM kv", 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        EXPECT_EQ(execute_store_statement_no_params(store, c.sql), c.changed);
    }
}

TEST_F(StoreExecutionTest, PreparedWriteRunsAgainWithFreshParametersAfterAFailure) {
    StoreConnection store = open_native_store();
    // COALESCE turns a NULL parameter into the visible text 'null', so a value left over from an
    // earlier run could not pass unnoticed.
    auto write = prepare_store_write(store, "INSERT INTO kv VALUES (?1, COALESCE(?2, 'null'))");
    ASSERT_TRUE(write.has_value());
    const std::array<SqlValue, 2> first{std::string("a"), std::string("1")};
    EXPECT_EQ(run_store_write(store, *write, first), 1u);
    // A run that fails (duplicate key) leaves the statement ready for the next one.
    EXPECT_FALSE(run_store_write(store, *write, first).has_value());
    // Parameters a run leaves out are NULL, not the previous run's values.
    const std::array<SqlValue, 1> second{std::string("b")};
    // Only ?1 is supplied. If the first run's ?2 were still bound, the row would read b|1 instead
    // of b|null.
    EXPECT_EQ(run_store_write(store, *write, second), 1u);
    EXPECT_EQ(query_rows(store.handle(), "SELECT * FROM kv ORDER BY key"), (Rows{"a|1", "b|null"}));
}

TEST_F(StoreExecutionTest, ExecuteRefusesStatementsThatReturnRows) {
    StoreConnection store = open_native_store();
    // The first two return rows and the third holds two statements in one string. SQLite applies
    // an INSERT with RETURNING during its first step, so the refusal has to come before the
    // statement is run.
    const char* statements[] = {
        "SELECT 1",
        "INSERT INTO kv VALUES ('r', 'v') RETURNING key",
        "INSERT INTO kv VALUES ('a', 'v'); INSERT INTO kv VALUES ('b', 'v')",
    };
    for (const char* sql : statements) {
        SCOPED_TRACE(sql);
        EXPECT_FALSE(execute_store_statement_no_params(store, sql).has_value());
    }
    // Nothing was written by a refused statement.
    EXPECT_EQ(query_int(store.handle(), "SELECT count(*) FROM kv"), 0);
}

TEST_F(StoreExecutionTest, SqliteFailuresPassThroughUnchanged) {
    StoreConnection store = open_native_store();
    ASSERT_EQ(execute_store_statement_no_params(store, "INSERT INTO kv VALUES ('a', 'v')"), 1u);
    auto duplicate = execute_store_statement_no_params(store, "INSERT INTO kv VALUES ('a', 'w')");
    ASSERT_FALSE(duplicate.has_value());
    // The extended code is expected, not the general SQLITE_CONSTRAINT. SQLite words the message
    // as a UNIQUE failure even though the code names the primary key.
    EXPECT_EQ(duplicate.error().sqlite_code, SQLITE_CONSTRAINT_PRIMARYKEY);
    EXPECT_EQ(duplicate.error().message, "UNIQUE constraint failed: kv.key");
    // Table names are resolved when a statement is compiled, so the error already comes from
    // prepare and no step is needed.
    auto missing = prepare_store_query(store, "SELECT * FROM nowhere");
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().message, "no such table: nowhere");
}

TEST_F(StoreExecutionTest, DataVersionMovesOnlyWithOtherProgramsCommits) {
    StoreConnection store = open_native_store();
    auto before = read_data_version(store);
    ASSERT_TRUE(before.has_value());
    ASSERT_EQ(execute_store_statement_no_params(store, "INSERT INTO kv VALUES ('own', 'v')"), 1u);
    // Compares the whole results, so a failed second read would not count as unchanged.
    EXPECT_EQ(read_data_version(store), before);
    auto other = open_other_connection(database_path());
    exec_sql(other.get(), "INSERT INTO kv VALUES ('other', 'v')");
    auto after = read_data_version(store);
    ASSERT_TRUE(after.has_value());
    // Only the difference carries meaning. The size of the step is not checked, because the guard
    // needs to know just whether the file changed.
    EXPECT_NE(*after, *before);
}

TEST_F(StoreExecutionTest, CommittedTransactionIsVisibleToOtherPrograms) {
    StoreConnection store = open_native_store();
    {
        auto transaction = begin_store_transaction(store);
        ASSERT_TRUE(transaction.has_value());
        ASSERT_EQ(execute_store_statement_no_params(store, "INSERT INTO kv VALUES ('a', '1')"), 1u);
        ASSERT_EQ(execute_store_statement_no_params(store, "INSERT INTO kv VALUES ('b', '2')"), 1u);
        ASSERT_TRUE(transaction->commit().has_value());
        // A second commit of the same handle has nothing to commit.
        EXPECT_FALSE(transaction->commit().has_value());
    }
    // A separate connection sees only committed data, so finding both rows proves the commit
    // reached the file.
    auto other = open_other_connection(database_path());
    EXPECT_EQ(query_rows(other.get(), "SELECT key FROM kv ORDER BY key"), (Rows{"a", "b"}));
}

TEST_F(StoreExecutionTest, FailureInsideATransactionLeavesTheFileAsItWas) {
    StoreConnection store = open_native_store();
    ASSERT_EQ(execute_store_statement_no_params(store, "INSERT INTO kv VALUES ('a', 'old')"), 1u);
    // The transaction handle lives inside the lambda. Returning early destroys it without a
    // commit, and that is what rolls the group back; callers need no cleanup code.
    const auto group_of_writes = [&]() -> StoreResult<void> {
        auto transaction = begin_store_transaction(store);
        if (!transaction) {
            return std::unexpected(transaction.error());
        }
        // The third insert repeats key a. SQLite undoes only the failing statement by itself, so
        // the update and the insert of b stay pending until the handle is released.
        for (const char* sql :
             {"UPDATE kv SET value = 'new' WHERE key = 'a'", "INSERT INTO kv VALUES ('b', 'new')",
              "INSERT INTO kv VALUES ('a', 'duplicate')"}) {
            if (auto done = execute_store_statement_no_params(store, sql); !done) {
                return std::unexpected(done.error());
            }
        }
        return transaction->commit();
    };
    auto result = group_of_writes();
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().message, "UNIQUE constraint failed: kv.key");
    // A nonzero autocommit flag means no transaction is open on the connection.
    EXPECT_NE(sqlite3_get_autocommit(store.handle()), 0);
    auto other = open_other_connection(database_path());
    EXPECT_EQ(query_rows(other.get(), "SELECT * FROM kv"), Rows{"a|old"});
}

TEST_F(StoreExecutionTest, MovedTransactionIsCommittedOrRolledBackOnce) {
    StoreConnection store = open_native_store();
    {
        auto begun = begin_store_transaction(store);
        ASSERT_TRUE(begun.has_value());
        // From here only moved owns the transaction; the object inside begun is an empty shell
        // that must neither commit nor roll back.
        StoreTransaction moved = std::move(*begun);
        ASSERT_EQ(execute_store_statement_no_params(store, "INSERT INTO kv VALUES ('a', '1')"), 1u);
        // The moved-from handle is released first and must leave the transaction alone.
        begun = std::unexpected(store_message_error("released"));
        // Zero means the transaction is still open, so destroying the moved-from handle sent no
        // ROLLBACK.
        EXPECT_EQ(sqlite3_get_autocommit(store.handle()), 0);
        ASSERT_TRUE(moved.commit().has_value());
    }
    {
        auto begun = begin_store_transaction(store);
        ASSERT_TRUE(begun.has_value());
        // This row belongs to the transaction that is rolled back below, so the final query finds
        // only a.
        ASSERT_EQ(execute_store_statement_no_params(store, "INSERT INTO kv VALUES ('b', '2')"), 1u);
        auto second = begin_store_transaction(store);  // nested BEGIN is an SQLite error
        ASSERT_FALSE(second.has_value());
        EXPECT_EQ(second.error().message, "cannot start a transaction within a transaction");
        // Assigning over an open handle rolls its transaction back at once.
        StoreTransaction open = std::move(*begun);
        // begun was emptied by the line before, so open receives a handle without a transaction,
        // and the one it held has to end here.
        open = std::move(*begun);
        // Checked inside the block to show that the assignment did the rollback, not the end of
        // the scope.
        EXPECT_NE(sqlite3_get_autocommit(store.handle()), 0);
    }
    EXPECT_EQ(query_rows(store.handle(), "SELECT key FROM kv"), Rows{"a"});
    EXPECT_NE(sqlite3_get_autocommit(store.handle()), 0);
}

TEST_F(StoreExecutionTest, FailedCommitRollsBackWhenReleased) {
    StoreConnection store = open_native_store();
    // No waiting for the reader below: the commit fails at once instead of after the timeout.
    sqlite3_busy_timeout(store.handle(), 0);
    auto reader = open_other_connection(database_path());
    // Commits one row so that the SELECT below has a row to stop on. On an empty table it would
    // finish at once and give up its lock.
    exec_sql(reader.get(), "INSERT INTO kv VALUES ('seen', 'v')");
    {
        auto transaction = begin_store_transaction(store);
        ASSERT_TRUE(transaction.has_value());
        ASSERT_EQ(execute_store_statement_no_params(store, "INSERT INTO kv VALUES ('a', '1')"), 1u);
        // Another program in the middle of a read holds a shared lock on the file.
        auto reading = SqliteStatement::prepare(reader.get(), "SELECT key FROM kv");
        ASSERT_TRUE(reading.has_value());
        // Stopping at the first row without finishing the query keeps the shared lock held, and
        // that makes the commit below fail.
        ASSERT_EQ(reading->step(), true);
        auto committed = transaction->commit();
        ASSERT_FALSE(committed.has_value());
        EXPECT_EQ(committed.error().sqlite_code, SQLITE_BUSY);
        EXPECT_EQ(sqlite3_get_autocommit(store.handle()), 0);  // still open, not lost
    }
    // Locals are destroyed in reverse order: the reading statement goes first and frees its lock,
    // then the transaction handle rolls back.
    EXPECT_NE(sqlite3_get_autocommit(store.handle()), 0);
    // Both connections see only the seeded row, so the failed commit left nothing behind in the
    // file or in the store's own view.
    EXPECT_EQ(query_rows(reader.get(), "SELECT key FROM kv"), Rows{"seen"});
    EXPECT_EQ(query_rows(store.handle(), "SELECT key FROM kv"), Rows{"seen"});
}

// The guard's decisions on a legacy-mode connection, before any projection exists: the
// connection is the native file with the side tables the mapping names in legacy mode.
class LegacyGuardTest : public test::StoreFixture {
protected:
    // Builds the store field by field instead of opening it, so no bridge set-up runs and each
    // test chooses bridge_ready and last_data_version itself. Statements in the tests say kv, but
    // the table made here is stowlark_kv, so a write succeeds only if the name mapping is applied.
    LegacyGuardTest() {
        auto other = open_other_connection(database_path());
        exec_sql(other.get(), "CREATE TABLE stowlark_kv (key TEXT PRIMARY KEY, value TEXT)");
        store_.db = std::move(other);
        store_.legacy =
            LegacyBridgePart{folder() / "Image", std::make_shared<std::atomic<bool>>(false)};
    }

    // Reads the version through the store, as the guard does. On failure it records a test failure
    // and returns -1 so the caller can carry on.
    std::int64_t current_version() {
        auto version = read_data_version(store_);
        EXPECT_TRUE(version.has_value());
        return version.value_or(-1);
    }
    // Opens and closes its own connection on each call, which makes the commit foreign to the
    // store. The random key lets it run repeatedly without a duplicate, and the value 'other'
    // keeps its rows out of own_rows().
    void other_program_writes() {
        auto other = open_other_connection(database_path());
        exec_sql(other.get(), "INSERT INTO stowlark_kv VALUES (hex(randomblob(8)), 'other')");
    }
    // Goes through the raw handle, so neither the guard nor the name mapping is involved and the
    // real table name has to be used.
    Rows own_rows() {
        return query_rows(store_.handle(),
                          "SELECT key FROM stowlark_kv WHERE value = 'own' ORDER BY key");
    }

    StoreConnection store_;
};

TEST_F(LegacyGuardTest, LatchedFailureRefusesReadsWritesAndTransactions) {
    // One text stands for a bridge still loading and the other for a failed one. Both are treated
    // alike: the stored text comes back word for word as the error of each operation.
    for (const char* latched :
         {"剪贴板历史尚未加载完成。", "剪贴板历史加载失败：no such table: clip_item"}) {
        SCOPED_TRACE(latched);
        store_.latched_failure = latched;
        StatementLog log(store_.handle());
        const StoreError expected = store_message_error(latched);
        EXPECT_EQ(prepare_store_query(store_, "SELECT * FROM kv").error(), expected);
        EXPECT_EQ(refresh_legacy_cache_if_stale(store_).error(), expected);
        EXPECT_EQ(ensure_store_unchanged(store_).error(), expected);
        EXPECT_EQ(
            execute_store_statement_text_param(store_, "INSERT INTO kv VALUES (?1,'own')", "a")
                .error(),
            expected);
        EXPECT_EQ(begin_store_transaction(store_).error(), expected);
        EXPECT_EQ(log.statements(), Rows{});  // refused without touching the database
    }
}

TEST_F(LegacyGuardTest, WriteAfterAnotherProgramsCommitIsRefused) {
    store_.bridge_ready = true;
    // Records the present version as already seen, as a projection would; without it the first
    // write below would be refused.
    store_.last_data_version = current_version();
    ASSERT_EQ(execute_store_statement_no_params(store_, "INSERT INTO kv VALUES ('a', 'own')"), 1u);

    other_program_writes();
    auto refused = execute_store_statement_no_params(store_, "INSERT INTO kv VALUES ('b', 'own')");
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), store_message_error(std::string(kChangedMessage)));
    // The refused write did not adopt the new version, so asking again gives the same answer.
    // Retrying alone never gets past the guard.
    EXPECT_EQ(ensure_store_unchanged(store_).error(), refused.error());
    EXPECT_EQ(own_rows(), Rows{"a"});

    // Our own writes never move the version: after catching up, writes go ahead again.
    store_.last_data_version = current_version();
    EXPECT_EQ(execute_store_statement_no_params(store_, "INSERT INTO kv VALUES ('b', 'own')"), 1u);
    // Runs without recording the version again, which shows that the store's own commit just
    // before does not trip the guard.
    EXPECT_EQ(execute_store_statement_no_params(store_, "INSERT INTO kv VALUES ('c', 'own')"), 1u);
    EXPECT_EQ(own_rows(), (Rows{"a", "b", "c"}));
}

TEST_F(LegacyGuardTest, WritesInsideAnOpenTransactionAreNotRefused) {
    store_.bridge_ready = true;
    store_.last_data_version = current_version();
    auto transaction = begin_store_transaction(store_);
    ASSERT_TRUE(transaction.has_value());
    ASSERT_EQ(execute_store_statement_no_params(store_, "INSERT INTO kv VALUES ('a', 'own')"), 1u);
    // Inside the transaction the cache is not refreshed and the guard checks nothing more.
    store_.last_data_version = -2;
    // The recorded version is now -2, which the file's version does not match, so a comparison
    // would refuse or refresh. Success here and on the write below shows that none is made.
    EXPECT_TRUE(refresh_legacy_cache_if_stale(store_).has_value());
    EXPECT_EQ(execute_store_statement_no_params(store_, "INSERT INTO kv VALUES ('b', 'own')"), 1u);
    ASSERT_TRUE(transaction->commit().has_value());
    EXPECT_EQ(own_rows(), (Rows{"a", "b"}));
}

TEST_F(LegacyGuardTest, BeforeTheBridgeIsReadyTheVersionIsNotCheckedExceptAtTransactionStart) {
    StatementLog log(store_.handle());
    EXPECT_TRUE(refresh_legacy_cache_if_stale(store_).has_value());
    EXPECT_TRUE(ensure_store_unchanged(store_).has_value());
    // With the bridge not ready both calls succeed without even reading the version, so the log
    // stays empty.
    EXPECT_EQ(log.statements(), Rows{});
    // The transaction start compares with the version of the last projection (none yet).
    auto transaction = begin_store_transaction(store_);
    // Nothing has recorded a version in this test, so the comparison at the start cannot match.
    ASSERT_FALSE(transaction.has_value());
    EXPECT_EQ(transaction.error(), store_message_error(std::string(kConflictMessage)));
    // The refused start must not leave its own BEGIN open, or the next one would fail as nested.
    EXPECT_NE(sqlite3_get_autocommit(store_.handle()), 0);
}

TEST_F(LegacyGuardTest, CommitInTheGapBeforeTheTransactionIsAWriteConflict) {
    store_.bridge_ready = true;
    store_.last_data_version = current_version();
    {
        StatementLog log(store_.handle());
        // Fires after the first version check has passed, as BEGIN DEFERRED starts. A deferred
        // BEGIN takes no lock, so the other program's commit can still get in.
        log.on("BEGIN DEFERRED", [this] { other_program_writes(); });
        auto transaction = begin_store_transaction(store_);
        ASSERT_FALSE(transaction.has_value());
        EXPECT_EQ(transaction.error(), store_message_error(std::string(kConflictMessage)));
        EXPECT_EQ(log.statements(), (Rows{"PRAGMA main.data_version", "BEGIN DEFERRED",
                                          "SELECT count(*) FROM main.sqlite_master",
                                          "PRAGMA main.data_version", "ROLLBACK"}));
    }
    EXPECT_NE(sqlite3_get_autocommit(store_.handle()), 0);

    // Without a change in between, the transaction starts and its writes are kept.
    {
        StatementLog log(store_.handle());
        // Takes in the commit made by the other program in the first half, so the next start finds
        // matching versions.
        store_.last_data_version = current_version();
        log.clear();
        auto transaction = begin_store_transaction(store_);
        ASSERT_TRUE(transaction.has_value());
        ASSERT_EQ(execute_store_statement_no_params(store_, "INSERT INTO kv VALUES ('a', 'own')"),
                  1u);
        ASSERT_TRUE(transaction->commit().has_value());
    }
    EXPECT_EQ(own_rows(), Rows{"a"});
}

// A legacy store on a file of the older edition, opened and set up as the host does it; the
// test's own plain connection plays the older edition writing the same file.
class LegacyStoreTest : public test::StoreFixture {
protected:
    // The older edition's file has to exist before the store is opened, because opening a missing
    // file creates a native one. The bridge is deliberately not set up here, so each test decides
    // when that happens.
    void SetUp() override {
        auto legacy = test::LegacyFile::create(database_path());
        legacy.insert_row("clip_item", "c1", test::legacy_text_clip_document("c1", "one"), "t1");
        legacy_.emplace(std::move(legacy));
        store_ = open_store();
        ASSERT_TRUE(store_.is_legacy());
    }

    // Must run before any read or write is expected to succeed. A failure ends only this helper,
    // with the reason printed.
    void set_up_bridge() {
        auto ready = prepare_legacy_bridge(store_);
        ASSERT_TRUE(ready.has_value()) << ready.error().message;
    }
    // Reads through the store rather than the raw handle, so preparing the query also brings the
    // cache up to date with other programs' commits.
    Rows clip_ids() {
        Rows ids;
        auto query = prepare_store_query(store_, "SELECT id FROM clip_item ORDER BY id");
        EXPECT_TRUE(query.has_value()) << query.error().message;
        while (query && query->step().value_or(false)) {
            ids.push_back(query->column_text(0));
        }
        return ids;
    }
    test::LegacyFile& older_edition() { return *legacy_; }

    // Empty until SetUp has run, so older_edition() may be used only after that.
    std::optional<test::LegacyFile> legacy_;
    StoreConnection store_;
};

TEST_F(LegacyStoreTest, EveryOperationWaitsForTheBridgeSetUp) {
    const StoreError loading = store_message_error("剪贴板历史尚未加载完成。");
    // Nothing has failed yet: a freshly opened legacy store already answers with the loading text
    // until the bridge is set up.
    EXPECT_EQ(prepare_store_query(store_, "SELECT id FROM clip_item").error(), loading);
    EXPECT_EQ(execute_store_statement_no_params(store_, "INSERT INTO kv VALUES ('a', 'b')").error(),
              loading);
    EXPECT_EQ(begin_store_transaction(store_).error(), loading);
    set_up_bridge();
    EXPECT_EQ(clip_ids(), Rows{"c1"});
    EXPECT_EQ(execute_store_statement_no_params(store_, "INSERT INTO kv VALUES ('a', 'b')"), 1u);
    // The temporary handle is destroyed at the end of this statement, so the transaction it opened
    // is rolled back at once.
    EXPECT_TRUE(begin_store_transaction(store_).has_value());
}

TEST_F(LegacyStoreTest, ReadSeesWhatAnotherProgramCommitted) {
    set_up_bridge();
    older_edition().insert_row("clip_item", "c2", test::legacy_text_clip_document("c2", "two"),
                               "t2");
    // Together with the insert above this replaces c1 by c2, so the read must drop vanished rows
    // as well as add new ones.
    older_edition().exec("DELETE FROM clip_item WHERE Id = 'c1'");
    EXPECT_EQ(clip_ids(), Rows{"c2"});
}

TEST_F(LegacyStoreTest, WriteAfterAnotherProgramsCommitIsRefusedUntilTheNextRead) {
    set_up_bridge();
    older_edition().insert_row("clip_item", "c2", test::legacy_text_clip_document("c2", "two"),
                               "t2");
    const char* write = "INSERT INTO kv VALUES ('key', 'value')";
    // No read has happened since the other program's commit, so the cache is behind and the write
    // is refused instead of refreshing by itself.
    auto refused = execute_store_statement_no_params(store_, write);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), store_message_error(std::string(kChangedMessage)));
    EXPECT_EQ(older_edition().count("SELECT count(*) FROM stowlark_kv"), 0);

    // This read is what catches up with the file; the same statement then succeeds below without
    // any other step.
    EXPECT_EQ(clip_ids(), (Rows{"c1", "c2"}));
    EXPECT_EQ(execute_store_statement_no_params(store_, write), 1u);
    // The statement names kv but the value is found in stowlark_kv, seen from the other program's
    // connection.
    EXPECT_EQ(older_edition().value("SELECT value FROM stowlark_kv WHERE key = 'key'"), "value");
}

TEST_F(LegacyStoreTest, TransactionStartCatchesUpWithAnotherProgramsCommit) {
    set_up_bridge();
    older_edition().insert_row("clip_item", "c2", test::legacy_text_clip_document("c2", "two"),
                               "t2");
    // Unlike a single write, which is refused in this state, starting a transaction refreshes the
    // stale cache first and then goes ahead.
    auto transaction = begin_store_transaction(store_);
    ASSERT_TRUE(transaction.has_value()) << transaction.error().message;
    // The cache is not refreshed inside a transaction, so c2 can only be here because the start
    // already projected it.
    EXPECT_EQ(clip_ids(), (Rows{"c1", "c2"}));
    EXPECT_EQ(execute_store_statement_no_params(store_, "INSERT INTO kv VALUES ('k', 'v')"), 1u);
    ASSERT_TRUE(transaction->commit().has_value());
}

TEST_F(LegacyStoreTest, FailedSetUpStaysReportedByEveryLaterOperation) {
    // A damaged favorite document fails the set-up (a damaged clip row is only left out).
    older_edition().insert_row("favor_item", "bad", "{not json", "t9");
    auto failed = prepare_legacy_bridge(store_);
    ASSERT_FALSE(failed.has_value());
    ASSERT_TRUE(store_.latched_failure.has_value());
    // Copied before the repair below, so the later checks compare with the text as it was first
    // latched.
    const std::string latched = *store_.latched_failure;
    EXPECT_EQ(latched, "剪贴板历史加载失败：" + failed.error().message);

    // Repairing the file does not revive this connection.
    older_edition().exec("DELETE FROM favor_item WHERE Id = 'bad'");
    // The bad row is gone by now, yet the operations still return the latched text: they do not
    // look at the file again.
    const StoreError expected = store_message_error(latched);
    EXPECT_EQ(prepare_store_query(store_, "SELECT id FROM clip_item").error(), expected);
    EXPECT_EQ(execute_store_statement_no_params(store_, "INSERT INTO kv VALUES ('a', 'b')").error(),
              expected);
    EXPECT_EQ(begin_store_transaction(store_).error(), expected);
    EXPECT_EQ(older_edition().count("SELECT count(*) FROM stowlark_kv"), 0);
}

}  // namespace
}  // namespace qm
