#pragma once
// Test helpers for the store: a native store opened in the test's own folder under the test
// root, a second plain SQLite connection that plays "another program" on the same file, and
// small SQL reads for checking results.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/store/sqlite_statement.h"
#include "core/store/store_connection.h"
#include "core/util/core_error.h"
#include "tests/support/temp_folder.h"

namespace qm::test {

// A plain read-write connection on `file`, as another program would open it.
inline SqliteDatabase open_other_connection(const std::filesystem::path& file) {
    sqlite3* db = nullptr;
    const int rc =
        sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    SqliteDatabase owned(db);
    EXPECT_EQ(rc, SQLITE_OK) << (db != nullptr ? sqlite3_errmsg(db) : "out of memory");
    if (db != nullptr) {
        sqlite3_busy_timeout(db, 2000);
    }
    return owned;
}

// Runs several statements on a plain connection; fails the test on an error.
inline void exec_sql(sqlite3* db, std::string_view sql) {
    auto done = execute_sql_batch(db, sql);
    ASSERT_TRUE(done.has_value()) << done.error().message << "\nin: " << sql;
}

// Runs several statements on `file` through a plain connection of its own, as another program
// would, and closes it; fails the test on an error.
inline void exec_sql_as_other_program(const std::filesystem::path& file, std::string_view sql) {
    SqliteDatabase other = open_other_connection(file);
    exec_sql(other.get(), sql);
}

// Every row of a query as texts ("NULL" for NULL), columns joined by "|".
inline std::vector<std::string> query_rows(sqlite3* db, std::string_view sql) {
    std::vector<std::string> rows;
    auto statement = SqliteStatement::prepare(db, sql);
    EXPECT_TRUE(statement.has_value()) << statement.error().message << "\nin: " << sql;
    if (!statement) {
        return rows;
    }
    while (true) {
        auto step = statement->step();
        EXPECT_TRUE(step.has_value()) << step.error().message << "\nin: " << sql;
        if (!step || !*step) {
            break;
        }
        std::string row;
        for (int c = 0; c < statement->column_count(); ++c) {
            if (c > 0) {
                row += '|';
            }
            row += statement->column_is_null(c) ? std::string("NULL") : statement->column_text(c);
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

// The first column of the first row as an integer (the test fails when there is none).
inline std::int64_t query_int(sqlite3* db, std::string_view sql) {
    auto statement = SqliteStatement::prepare(db, sql);
    EXPECT_TRUE(statement.has_value()) << statement.error().message << "\nin: " << sql;
    if (!statement) {
        return -1;
    }
    auto step = statement->step();
    EXPECT_TRUE(step.has_value() && *step) << "no row from: " << sql;
    return step.has_value() && *step ? statement->column_int64(0) : -1;
}

// A test with its own folder; `database_path()` is userdata.db inside it.
class StoreFixture : public ::testing::Test {
protected:
    std::filesystem::path database_path() const { return folder_.path() / "userdata.db"; }
    const std::filesystem::path& folder() const { return folder_.path(); }

    // Opens the store on database_path(); fails the test when the open fails.
    StoreConnection open_store() {
        auto opened = open_store_connection(database_path());
        EXPECT_TRUE(opened.has_value())
            << (opened ? std::string() : display_core_error(opened.error()));
        if (!opened) {
            ADD_FAILURE() << "store did not open";
            return StoreConnection{};
        }
        return std::move(*opened);
    }

    // Opens a native store (a new file gets the native schema).
    StoreConnection open_native_store() {
        StoreConnection store = open_store();
        EXPECT_FALSE(store.is_legacy());
        return store;
    }

private:
    TempFolder folder_;
};

}  // namespace qm::test
