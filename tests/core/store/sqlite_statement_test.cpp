/*
 * Checks the thin layer over SQLite: preparing exactly one statement, binding and reading typed
 * values, running a batch, and turning failures into StoreError. Each fixture test works on its
 * own in-memory database and looks at the outcome through separate queries, so a refused text must
 * also prove that it changed nothing. A recurring distinction is the origin of an error: failures
 * reported by SQLite carry its code, while refusals made by the wrapper have only a message.
 */
#include "core/store/sqlite_statement.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <array>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "core/store/store_error.h"
#include "tests/core/store/store_fixture.h"

namespace qm {
namespace {

using test::exec_sql;
using test::query_int;
using test::query_rows;

// An in-memory connection per test: the wrapper does not care where the file lives.
class SqliteStatementTest : public ::testing::Test {
protected:
    // A constructor can't use the ASSERT macros, so a failed open is only recorded. SQLite may
    // hand out a connection even when opening fails, which is why raw goes to the wrapper whatever
    // the result.
    SqliteStatementTest() {
        sqlite3* raw = nullptr;
        EXPECT_EQ(
            sqlite3_open_v2(":memory:", &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr),
            SQLITE_OK);
        db_ = SqliteDatabase(raw);
    }
    // A borrowed handle: db_ keeps the connection until the fixture is destroyed, by which time
    // the statements local to a test body are gone.
    sqlite3* db() const { return db_.get(); }

private:
    SqliteDatabase db_;
};

struct PrepareCase {
    const char* name;
    // A string_view carries its length, so a text with an embedded NUL reaches prepare whole; a
    // plain C string would end at the NUL and hide the rest.
    std::string_view sql;
    bool accepted;
};

TEST_F(SqliteStatementTest, PreparesExactlyOneStatement) {
    exec_sql(db(), "CREATE TABLE t(x)");
    using namespace std::string_view_literals;
    // Whatever follows the first statement may only be blanks, comments or empty statements. The
    // last text needs the sv suffix, since without it the view would stop at the NUL and look like
    // a single valid statement.
    const PrepareCase cases[] = {
        {"one statement", "INSERT INTO t VALUES (1)", true},
        {"trailing semicolon", "INSERT INTO t VALUES (1);", true},
        {"trailing comment", "INSERT INTO t VALUES (1); -- done\n", true},
        {"trailing block comment and empty statements", "INSERT INTO t VALUES (1); /* x */ ;;",
         true},
        {"semicolon inside a string", "INSERT INTO t VALUES ('a;b')", true},
        {"second statement", "INSERT INTO t VALUES (1); INSERT INTO t VALUES (2)", false},
        {"second statement that would not prepare", "INSERT INTO t VALUES (1); DROP TABLE nope",
         false},
        {"empty text", "", false},
        {"only a comment", "  -- nothing\n", false},
        {"NUL hides a second statement", "INSERT INTO t VALUES (1)\0; DROP TABLE t"sv, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto statement = SqliteStatement::prepare(db(), c.sql);
        ASSERT_EQ(statement.has_value(), c.accepted);
        if (statement) {
            ASSERT_TRUE(statement->step().has_value());
        } else {
            // No SQLite code means the wrapper refused the text itself. That holds even for the
            // DROP of a table that doesn't exist, which would bring an SQLite error if it were
            // prepared.
            EXPECT_FALSE(statement.error().sqlite_code.has_value()) << statement.error().message;
        }
    }
    // Only the accepted texts ran, and nothing of a refused text.
    EXPECT_EQ(query_int(db(), "SELECT count(*) FROM t"), 5);
    // The table's survival shows that the DROP behind the NUL did not run.
    EXPECT_EQ(query_int(db(), "SELECT count(*) FROM sqlite_master WHERE name='t'"), 1);
}

// The counterpart to the refusals above: here SQLite rejects the text, so its code is present, and
// the displayed error is its message with no prefix.
TEST_F(SqliteStatementTest, SyntaxErrorIsAnSqliteFailureWithItsMessage) {
    auto statement = SqliteStatement::prepare(db(), "SELEKT 1");
    ASSERT_FALSE(statement.has_value());
    EXPECT_EQ(statement.error().sqlite_code, SQLITE_ERROR);
    EXPECT_EQ(display_store_error(statement.error()), "near \"SELEKT\": syntax error");
}

TEST_F(SqliteStatementTest, ValuesRoundTripWithTheirStorageClass) {
    // The column has no declared type, so SQLite applies no conversion and each value keeps the
    // storage class it was bound with.
    exec_sql(db(), "CREATE TABLE t(v)");
    using namespace std::string_literals;
    const std::vector<SqlValue> values{
        std::monostate{},
        std::int64_t{0},
        std::numeric_limits<std::int64_t>::min(),
        std::numeric_limits<std::int64_t>::max(),
        2.5,
        ""s,
        "剪贴板 text"s,
        "a\0b"s,              // an embedded NUL is kept, not cut
        SqlBlob{},            // an empty blob stays a blob, not NULL
        SqlBlob{{'h', 'i'}},  // bytes that would read as text stay a blob
        SqlBlob{{0x00, 0xff, 0x41}},
    };
    // The loop index is stored as the rowid, which lets the later query return the rows in the
    // order of the list.
    auto insert = SqliteStatement::prepare(db(), "INSERT INTO t(rowid, v) VALUES (?1, ?2)");
    ASSERT_TRUE(insert.has_value());
    for (std::size_t i = 0; i < values.size(); ++i) {
        const std::array<SqlValue, 2> row{static_cast<std::int64_t>(i), values[i]};
        ASSERT_TRUE(insert->bind_all(row).has_value());
        // False means the statement finished without a row. An error doesn't compare equal to
        // false either, so this line also catches a failed insert.
        ASSERT_EQ(insert->step(), false);
        // SQLite refuses new bindings on a statement that has been stepped and not reset, so the
        // next round depends on this.
        ASSERT_TRUE(insert->reset().has_value());
    }
    auto select = SqliteStatement::prepare(db(), "SELECT v, typeof(v) FROM t ORDER BY rowid");
    ASSERT_TRUE(select.has_value());
    for (const auto& expected : values) {
        ASSERT_EQ(select->step(), true);
        // Equality covers the type held as well as the bytes: the blob of h and i would not match
        // the text "hi".
        EXPECT_EQ(select->column_value(0), expected);
        // The class name used in messages agrees with SQLite's own view of the value.
        const std::string sqlite_type = select->column_text(1);
        // SQLite's typeof gives "null" in lower case while the class name has it in capitals. A
        // substring search is enough, so the class name may contain further words.
        EXPECT_NE(sql_value_class_name(expected).find(sqlite_type == "null" ? "NULL" : sqlite_type),
                  std::string_view::npos)
            << sqlite_type;
    }
    EXPECT_EQ(select->step(), false);
}

// A NULL read as plain text gives an empty string, so a caller who must tell the two apart needs
// column_is_null or an optional reader. The integer 42 can also be read as text, through SQLite's
// own conversion.
TEST_F(SqliteStatementTest, TypedReadersOfNullAndPresentValues) {
    auto select = SqliteStatement::prepare(db(), "SELECT NULL, 42, 'x', 1.5");
    ASSERT_TRUE(select.has_value());
    ASSERT_EQ(select->step(), true);
    EXPECT_EQ(select->column_count(), 4);
    EXPECT_TRUE(select->column_is_null(0));
    EXPECT_EQ(select->column_text(0), "");
    EXPECT_EQ(select->column_optional_text(0), std::nullopt);
    EXPECT_EQ(select->column_optional_int64(0), std::nullopt);
    EXPECT_FALSE(select->column_is_null(1));
    EXPECT_EQ(select->column_optional_int64(1), 42);
    EXPECT_EQ(select->column_text(1), "42");
    EXPECT_EQ(select->column_optional_text(2), "x");
    EXPECT_EQ(select->column_double(3), 1.5);
}

// Parameters count from 1 and this statement has one, so index 2 is out of range. Passing more
// values than parameters fails as well and is not silently cut short.
TEST_F(SqliteStatementTest, BindingOutsideTheParametersFails) {
    auto statement = SqliteStatement::prepare(db(), "SELECT ?1");
    ASSERT_TRUE(statement.has_value());
    auto bound = statement->bind(2, SqlValue{std::int64_t{1}});
    ASSERT_FALSE(bound.has_value());
    EXPECT_EQ(bound.error().sqlite_code, SQLITE_RANGE);
    const std::array<SqlValue, 2> too_many{std::int64_t{1}, std::int64_t{2}};
    EXPECT_FALSE(statement->bind_all(too_many).has_value());
}

TEST_F(SqliteStatementTest, StepFailureCarriesTheExtendedCodeAndMessage) {
    // The trigger raises its own message when a row is inserted, so the statement prepares without
    // trouble and fails only when stepped.
    exec_sql(db(),
             "CREATE TABLE t(id TEXT PRIMARY KEY);"
             "INSERT INTO t VALUES ('a');"
             "CREATE TABLE guarded(x);"
             "CREATE TRIGGER refuse BEFORE INSERT ON guarded "
             "BEGIN SELECT RAISE(ABORT,'original data changed; refresh and retry'); END;");
    // The expected codes are the extended ones, which separate a primary key clash from a
    // trigger's refusal; the basic code would be SQLITE_CONSTRAINT for both.
    struct Case {
        const char* sql;
        int code;
        const char* message;
    };
    const Case cases[] = {
        {"INSERT INTO t VALUES ('a')", SQLITE_CONSTRAINT_PRIMARYKEY,
         "UNIQUE constraint failed: t.id"},
        {"INSERT INTO guarded VALUES (1)", SQLITE_CONSTRAINT_TRIGGER,
         "original data changed; refresh and retry"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        auto statement = SqliteStatement::prepare(db(), c.sql);
        ASSERT_TRUE(statement.has_value());
        auto step = statement->step();
        ASSERT_FALSE(step.has_value());
        EXPECT_EQ(step.error().sqlite_code, c.code);
        EXPECT_EQ(step.error().message, c.message);
        // The core shows it as the SQLite case with the message alone.
        EXPECT_EQ(display_core_error(to_core_error(step.error())),
                  std::string("sqlite: ") + c.message);
    }
}

// A batch is not undone on failure: the row 1 inserted before the failing statement stays, and the
// insert of 3 after it doesn't run. Callers who need all or nothing have to wrap it in a
// transaction.
TEST_F(SqliteStatementTest, BatchRunsInOrderAndStopsAtTheFirstFailure) {
    auto done = execute_sql_batch(db(),
                                  "CREATE TABLE t(x);\n"
                                  "INSERT INTO t VALUES (1);\n"
                                  "SELECT * FROM t;\n"  // rows of a batch statement are skipped
                                  "INSERT INTO missing VALUES (2);\n"
                                  "INSERT INTO t VALUES (3);");
    ASSERT_FALSE(done.has_value());
    EXPECT_EQ(done.error().message, "no such table: missing");
    EXPECT_EQ(query_rows(db(), "SELECT x FROM t"), std::vector<std::string>{"1"});

    // Unlike prepare, a batch accepts a text that contains no statement.
    EXPECT_TRUE(execute_sql_batch(db(), "").has_value());
    EXPECT_TRUE(execute_sql_batch(db(), " -- nothing\n;").has_value());
    using namespace std::string_view_literals;
    // The text is refused before its first statement runs: the insert of 4 stands ahead of the
    // NUL, yet the table still holds only 1.
    EXPECT_FALSE(execute_sql_batch(db(), "INSERT INTO t VALUES (4);\0DROP TABLE t"sv).has_value());
    EXPECT_EQ(query_rows(db(), "SELECT x FROM t"), std::vector<std::string>{"1"});
}

// Message errors pass through display and back without loss, and their conversion to a core error
// keeps the text unchanged.
TEST(StoreError, MessageErrorsShowTheirTextAlone) {
    const StoreError message = store_message_error("剪贴板历史尚未加载完成。");
    EXPECT_FALSE(message.sqlite_code.has_value());
    EXPECT_EQ(display_store_error(message), "剪贴板历史尚未加载完成。");
    EXPECT_EQ(store_error_from_display("bad json"), store_message_error("bad json"));
    EXPECT_EQ(to_core_error(message), CoreError::sqlite("剪贴板历史尚未加载完成。"));
    // Without a connection the code's generic text is used.
    const StoreError busy = sqlite_failure(nullptr, SQLITE_BUSY);
    EXPECT_EQ(busy.sqlite_code, SQLITE_BUSY);
    EXPECT_EQ(busy.message, "database is locked");
}

}  // namespace
}  // namespace qm
