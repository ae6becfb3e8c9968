/*
 * Exercises the tables that keep LAN messages, recently closed folders and the executable paths
 * behind process icons, plus the conversion of stored milliseconds to a last-use time. The tests
 * write through the table functions and look at the rows with raw SQL, or the other way round, so
 * that each side is checked without trusting the other. Native-store tests begin with a store
 * opened in SetUp(), and the legacy test opens an older file whose side tables carry a prefix.
 * Times are whole milliseconds since 1970 throughout, and several tests depend on how ties and
 * extreme values of them are handled.
 */
#include "core/model/tables/payload_tables.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "core/store/store_error.h"
#include "tests/core/model/tables/tables_test_support.h"
#include "tests/core/store/legacy_fixture.h"
#include "tests/core/store/store_fixture.h"

namespace qm {
namespace {

using test::error_text;
using test::exec_sql;
using test::query_int;
using test::query_rows;
using Texts = std::vector<std::string>;

class PayloadTables : public test::StoreFixture {
protected:
    void SetUp() override { store_ = open_native_store(); }

    // A new small file in the test folder; returns its path.
    std::string make_file(const std::string& name) {
        // The file has to exist on disk because remembering a path ignores whatever is not a
        // regular file; its content plays no part in the expectations.
        const std::filesystem::path path = folder() / name;
        test::write_test_file(path, "MZ");
        return path.string();
    }

    StoreConnection store_;
};

TEST_F(PayloadTables, LanMessagesAreStoredOnceAndReadBack) {
    auto absent = count_lan_message(store_, "m1");
    ASSERT_TRUE(absent.has_value()) << error_text(absent);
    EXPECT_FALSE(*absent);

    // The clock is read on both sides of the insert and cut to milliseconds like the stored value,
    // so the bounds are inclusive: all three may be equal.
    const std::int64_t before = unix_millis(now_utc());
    ASSERT_TRUE(insert_lan_message_row(store_, "m1", "c1", R"({"text":"hi"})").has_value());
    const std::int64_t after = unix_millis(now_utc());
    auto present = count_lan_message(store_, "m1");
    ASSERT_TRUE(present.has_value());
    EXPECT_TRUE(*present);
    const std::int64_t created = query_int(store_.handle(), "SELECT created_at FROM lan_message");
    EXPECT_GE(created, before);
    EXPECT_LE(created, after);

    auto payload = select_lan_message_payload(store_, "m1");
    ASSERT_TRUE(payload.has_value()) << error_text(payload);
    EXPECT_EQ(*payload, R"({"text":"hi"})");

    // The id alone decides: a second insert fails even with another payload, and the error keeps
    // SQLite's own wording so that a caller can tell a duplicate from other failures.
    auto again = insert_lan_message_row(store_, "m1", "c1", "{}");
    ASSERT_FALSE(again.has_value());
    EXPECT_EQ(again.error().kind, CoreErrorKind::Sqlite);
    EXPECT_NE(again.error().detail.find("UNIQUE"), std::string::npos) << error_text(again);
}

TEST_F(PayloadTables, PayloadOfAMissingMessageFailsInsteadOfBeingEmpty) {
    auto payload = select_lan_message_payload(store_, "nobody");
    ASSERT_FALSE(payload.has_value());
    // The whole error is compared with the converted "no rows" error, not just its text, so its
    // kind has to match as well.
    EXPECT_EQ(payload.error(), to_core_error(store_no_rows_error()));
    EXPECT_EQ(payload.error().detail, "Query returned no rows");
}

TEST_F(PayloadTables, PayloadThatIsNotTextFailsWithTheTypeError) {
    struct Case {
        const char* id;
        const char* value;  // SQL expression stored as the payload
        const char* found;  // what the error says the column holds
    };
    const std::vector<Case> cases = {
        {"blob", "X'7B7D'", "holds a blob"},  // the bytes of {} stored as a blob
        {"invalid", "CAST(X'7BFF7D' AS TEXT)", "holds text that is not valid UTF-8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        // The id is reused as the row key, and the value is pasted in unquoted because it is an
        // SQL expression, not a string.
        exec_sql(store_.handle(), std::string("INSERT INTO lan_message VALUES ('") + c.id +
                                      "', 'c', " + c.value + ", 1)");
        auto payload = select_lan_message_payload(store_, c.id);
        ASSERT_FALSE(payload.has_value()) << *payload;
        EXPECT_EQ(payload.error().kind, CoreErrorKind::Sqlite);
        EXPECT_NE(payload.error().detail.find("(payload)"), std::string::npos)
            << error_text(payload);
        EXPECT_NE(payload.error().detail.find(c.found), std::string::npos) << error_text(payload);
    }
}

TEST_F(PayloadTables, ConversationMessagesComeOldestFirst) {
    // The inserts may fall in the same millisecond. The expected order then holds only if rows
    // with equal creation times come back in the order they were added.
    ASSERT_TRUE(insert_lan_message_row(store_, "m1", "c1", "first").has_value());
    ASSERT_TRUE(insert_lan_message_row(store_, "m2", "c2", "elsewhere").has_value());
    ASSERT_TRUE(insert_lan_message_row(store_, "m3", "c1", "second").has_value());
    auto messages = select_lan_messages_by_conversation(store_, "c1");
    ASSERT_TRUE(messages.has_value()) << error_text(messages);
    EXPECT_EQ(*messages, (Texts{"first", "second"}));

    // The order is that of the creation times, not of the rows.
    exec_sql(store_.handle(),
             "UPDATE lan_message SET created_at = created_at + 60000 WHERE id='m1'");
    // Moving m1 one minute ahead puts it behind m3 although its row is the older one.
    messages = select_lan_messages_by_conversation(store_, "c1");
    ASSERT_TRUE(messages.has_value());
    EXPECT_EQ(*messages, (Texts{"second", "first"}));

    // The read of the whole table takes no conversation and still gives m1 first after its time
    // was raised, so it does not sort by created_at.
    auto all = select_table_payloads(store_, "lan_message");
    ASSERT_TRUE(all.has_value()) << error_text(all);
    EXPECT_EQ(*all, (Texts{"first", "elsewhere", "second"}));
}

TEST_F(PayloadTables, ListReadsLeaveOutValuesThatAreNotText) {
    // Only 'a' and 'c' hold valid text among the messages, and only '/home/u' among the folders. A
    // list read passes over the other rows and still succeeds, unlike the read of a single
    // payload, which fails on such a value. One damaged row therefore cannot hide the rest of a
    // list.
    exec_sql(store_.handle(),
             "INSERT INTO lan_message VALUES ('a', 'c', 'good', 1);"
             "INSERT INTO lan_message VALUES ('b', 'c', X'FFFE41', 2);"
             "INSERT INTO lan_message VALUES ('c', 'c', 'also good', 3);"
             // Bytes that would read as valid text are still a blob, not text.
             "INSERT INTO lan_message VALUES ('d', 'c', X'7B7D', 4);"
             "INSERT INTO lan_message VALUES ('e', 'c', CAST(X'C328' AS TEXT), 5);"
             "INSERT INTO explorer_record VALUES (X'C328', 5);"
             "INSERT INTO explorer_record VALUES (X'2F746D70', 6);"
             "INSERT INTO explorer_record VALUES ('/home/u', 4);");
    auto payloads = select_lan_messages_by_conversation(store_, "c");
    ASSERT_TRUE(payloads.has_value()) << error_text(payloads);
    EXPECT_EQ(*payloads, (Texts{"good", "also good"}));
    auto paths = select_explorer_record_paths(store_);
    ASSERT_TRUE(paths.has_value()) << error_text(paths);
    EXPECT_EQ(*paths, (Texts{"/home/u"}));
}

TEST_F(PayloadTables, ExplorerPathsComeMostRecentFirst) {
    auto empty = select_explorer_record_paths(store_);
    ASSERT_TRUE(empty.has_value()) << error_text(empty);
    EXPECT_TRUE(empty->empty());
    // The times are neither in insertion order nor in the alphabetical order of the paths, so only
    // sorting by update_time gives the expected result.
    exec_sql(store_.handle(),
             "INSERT INTO explorer_record VALUES ('/old', 1), ('/newest', 30), ('/middle', 20)");
    auto paths = select_explorer_record_paths(store_);
    ASSERT_TRUE(paths.has_value());
    EXPECT_EQ(*paths, (Texts{"/newest", "/middle", "/old"}));
}

TEST_F(PayloadTables, ProcessKeysKeepTheNameAndAddExe) {
    const std::string exe = make_file("tool.bin");
    // The key is the trimmed name, with ".exe" added unless it already ends that way in any letter
    // case. Trimming covers the ideographic space U+3000 as well as the tab. Only the end of the
    // name counts, so "archive.exe.bak" still gets the suffix.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"notepad", "notepad.exe"},
        {"notepad.EXE", "notepad.EXE"},
        {"\u3000 Code \t", "Code.exe"},
        {"archive.exe.bak", "archive.exe.bak.exe"},
    };
    for (const auto& [name, key] : cases) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(remember_process_icon_path(store_, name, exe).has_value());
        // The row is looked up by the literal key first, because the read below derives the key in
        // the same way as the write and would not notice a wrong one.
        EXPECT_EQ(query_rows(store_.handle(),
                             "SELECT exe_path FROM process_icon_meta WHERE id='" + key + "'"),
                  Texts{exe});
        auto found = select_process_icon_exe_path(store_, name);
        ASSERT_TRUE(found.has_value()) << error_text(found);
        EXPECT_EQ(*found, std::optional<std::string>(exe));
    }
    // Four rows show that "notepad.exe" and "notepad.EXE" stay separate keys: the suffix test
    // ignores letter case, the key itself does not.
    EXPECT_EQ(query_int(store_.handle(), "SELECT count(*) FROM process_icon_meta"), 4);
}

TEST_F(PayloadTables, RememberingTheSamePathInOtherLetterCaseOnlyRefreshesTheTime) {
    // Both spellings are created as files, so that on a case-sensitive file system the second path
    // is not turned away as missing.
    const std::string exe = make_file("Code.bin");
    const std::string upper = make_file("CODE.BIN");
    ASSERT_TRUE(remember_process_icon_path(store_, "Code", exe).has_value());
    // Setting the time to 0 makes the refresh visible as "greater than 0" without having to wait
    // for the clock to advance.
    exec_sql(store_.handle(), "UPDATE process_icon_meta SET update_time = 0");

    ASSERT_TRUE(remember_process_icon_path(store_, "Code", upper).has_value());
    // The row keeps the spelling that was stored first; only its time has changed.
    EXPECT_EQ(
        query_rows(store_.handle(), "SELECT id, exe_path, update_time > 0 FROM process_icon_meta"),
        Texts{"Code.exe|" + exe + "|1"});

    // A path that differs in more than letter case replaces the stored one under the same key, so
    // there is still one row.
    const std::string other = make_file("Other.bin");
    ASSERT_TRUE(remember_process_icon_path(store_, "Code", other).has_value());
    EXPECT_EQ(query_rows(store_.handle(), "SELECT id, exe_path FROM process_icon_meta"),
              Texts{"Code.exe|" + other});
}

TEST_F(PayloadTables, RememberedPathsAreAbsoluteAndNormal) {
    const std::string exe = make_file("app.bin");
    // The folder must exist for the "sub/.." spelling: the system resolves ".." through a real
    // directory and would report the path as missing otherwise.
    std::filesystem::create_directory(folder() / "sub");
    // Relative to the current working directory of the test process, which is also what a relative
    // path is completed with when it is made absolute.
    const std::filesystem::path relative = std::filesystem::relative(folder() / "app.bin");
    const std::vector<std::string> given = {
        (folder() / "." / "sub" / ".." / "app.bin").string(),
        folder().string() + "//app.bin",
        "  " + relative.string() + "\n",
    };
    for (const std::string& path : given) {
        SCOPED_TRACE(path);
        // Without the delete, a later spelling would meet the row of an earlier one, and the check
        // could pass on what that one had stored.
        exec_sql(store_.handle(), "DELETE FROM process_icon_meta");
        ASSERT_TRUE(remember_process_icon_path(store_, "app", path).has_value());
        EXPECT_EQ(query_rows(store_.handle(), "SELECT exe_path FROM process_icon_meta"),
                  Texts{exe});
    }
}

TEST_F(PayloadTables, RememberingIgnoresBlankNamesAndPathsThatAreNotFiles) {
    const std::string exe = make_file("tool.bin");
    std::filesystem::create_directory(folder() / "dir");
    // The last path has a NUL after the name of an existing file. File system calls take C strings
    // that end there, so a check that relied on them alone would find the real file and let the
    // longer string through.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"  ", exe},
        {"tool", ""},
        {"tool", " \t "},
        {"tool", (folder() / "missing.bin").string()},
        {"tool", (folder() / "dir").string()},
        {"tool", exe + std::string(1, '\0') + "x"},
    };
    for (const auto& [name, path] : cases) {
        SCOPED_TRACE(name + " / " + path);
        auto remembered = remember_process_icon_path(store_, name, path);
        // Input that cannot be remembered is not an error: the call reports success and leaves the
        // table untouched, which the row count at the end confirms.
        EXPECT_TRUE(remembered.has_value()) << error_text(remembered);
    }
    EXPECT_EQ(query_int(store_.handle(), "SELECT count(*) FROM process_icon_meta"), 0);
}

TEST_F(PayloadTables, StoredExecutablesThatAreGoneReadAsAbsent) {
    const std::string exe = make_file("gone.bin");
    ASSERT_TRUE(remember_process_icon_path(store_, "gone", exe).has_value());
    // The row is still in the table. It reads as absent because the file's existence is checked
    // again at the time of the read.
    std::filesystem::remove(exe);
    auto found = select_process_icon_exe_path(store_, "gone");
    ASSERT_TRUE(found.has_value()) << error_text(found);
    EXPECT_EQ(*found, std::nullopt);

    // A blank name has no key and an unknown one has no row; both give an empty optional and not
    // an error.
    auto blank = select_process_icon_exe_path(store_, "  ");
    ASSERT_TRUE(blank.has_value());
    EXPECT_EQ(*blank, std::nullopt);
    auto unknown = select_process_icon_exe_path(store_, "unknown");
    ASSERT_TRUE(unknown.has_value());
    EXPECT_EQ(*unknown, std::nullopt);
}

TEST(LastUseTime, FollowsTheUsageRowRule) {
    struct Case {
        std::int64_t millis;
        std::int32_t count;
        std::optional<Instant> expected;
    };
    // A time of 0 means "never used" only while the count is 0 too; with a count of 3 it is the
    // epoch itself. Negative times round down to whole seconds with a positive remainder, so -1 ms
    // becomes second -1 plus 999 ms. Values one millisecond outside the range of Instant give no
    // time, and the 64-bit extremes must do so without overflowing. The upper limit goes through
    // milliseconds and back because the conversion drops any finer part.
    const std::vector<Case> cases = {
        {0, 0, std::nullopt},
        {0, 3, Instant{0, 0}},
        {-1, 0, Instant{-1, 999'000'000}},
        {1'714'567'890'123, 0, Instant{1'714'567'890, 123'000'000}},
        {unix_millis(max_instant()), 1, from_unix_millis(unix_millis(max_instant()))},
        {unix_millis(max_instant()) + 1, 1, std::nullopt},
        {unix_millis(min_instant()), 1, min_instant()},
        {unix_millis(min_instant()) - 1, 1, std::nullopt},
        {std::numeric_limits<std::int64_t>::min(), 1, std::nullopt},
        {std::numeric_limits<std::int64_t>::max(), 1, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.millis);
        EXPECT_EQ(last_use_time_from_millis(c.millis, c.count), c.expected);
    }
    EXPECT_EQ(format_rfc3339_utc(*last_use_time_from_millis(0, 3)), "1970-01-01T00:00:00Z");
}

}  // namespace
}  // namespace qm

namespace qm {
namespace {

using test::LegacyFile;

// Opens the store on a file laid out by the older edition, where these tables stand next to that
// edition's own.
class PayloadTablesLegacy : public test::LegacyStoreFixture {};

TEST_F(PayloadTablesLegacy, SideTablesLiveInTheFileUnderTheirPrefix) {
    LegacyFile legacy = create_legacy_file();
    StoreConnection store = open_legacy_store();
    // The functions are given the plain table name and the file holds the prefixed one, so this
    // write and the raw read below prove the name mapping.
    ASSERT_TRUE(insert_lan_message_row(store, "m1", "c1", "payload").has_value());
    EXPECT_EQ(legacy.value("SELECT payload FROM stowlark_lan_message WHERE id='m1'"), "payload");
    EXPECT_EQ(*select_lan_messages_by_conversation(store, "c1"), Texts{"payload"});
    EXPECT_EQ(*select_table_payloads(store, "lan_message"), Texts{"payload"});

    // The opposite direction: a row written to the file directly must show up through the mapped
    // read.
    legacy.exec("INSERT INTO stowlark_explorer_record VALUES ('/from/file', 1)");
    auto paths = select_explorer_record_paths(store);
    ASSERT_TRUE(paths.has_value()) << error_text(paths);
    EXPECT_EQ(*paths, Texts{"/from/file"});
}

// Recording trims the path, skips a blank one, and keeps one row for each folder. Recording
// "/home/u/a" again therefore moves its row to the front instead of adding a third row next to
// "/home/u/b".
TEST_F(PayloadTables, ClosedFoldersAreRecordedNewestFirstWithGrowingTimes) {
    const std::int64_t before = unix_millis(now_utc());
    ASSERT_TRUE(record_explorer_folder(store_, " /home/u/a ", 20).has_value());
    ASSERT_TRUE(record_explorer_folder(store_, "/home/u/b", 20).has_value());
    // The same folder twice in one tick: the second time 1 ms later, moved to the front.
    ASSERT_TRUE(record_explorer_folder(store_, "/home/u/a", 20).has_value());
    ASSERT_TRUE(record_explorer_folder(store_, "  ", 20).has_value());
    EXPECT_EQ(
        query_rows(store_.handle(), "SELECT path FROM explorer_record ORDER BY update_time DESC"),
        (Texts{"/home/u/a", "/home/u/b"}));
    const std::int64_t a = query_int(
        store_.handle(), "SELECT update_time FROM explorer_record WHERE path='/home/u/a'");
    const std::int64_t b = query_int(
        store_.handle(), "SELECT update_time FROM explorer_record WHERE path='/home/u/b'");
    // Strictly greater even if all the calls fall in one millisecond: a new time is at least one
    // more than the newest stored one, so the order never rests on a tie.
    EXPECT_GT(a, b);
    EXPECT_GE(b, before);
    auto paths = select_explorer_record_paths(store_);
    ASSERT_TRUE(paths.has_value());
    EXPECT_EQ(*paths, (Texts{"/home/u/a", "/home/u/b"}));
}

TEST_F(PayloadTables, AClockSetBackStillRecordsTheNewestFolderLast) {
    // A row stamped one hour ahead stands for a clock that was set back after the row was written.
    // The new row cannot take the current time, which would sort it behind that row, so it takes
    // the newest time plus 1.
    const std::int64_t later = unix_millis(now_utc()) + 3'600'000;
    exec_sql(store_.handle(),
             "INSERT INTO explorer_record VALUES ('/future', " + std::to_string(later) + ")");
    ASSERT_TRUE(record_explorer_folder(store_, "/now", 20).has_value());
    EXPECT_EQ(
        query_int(store_.handle(), "SELECT update_time FROM explorer_record WHERE path='/now'"),
        later + 1);
    // With the newest time at the 64-bit maximum there is no "plus 1" left. The new time stays at
    // the maximum instead of overflowing to a negative value, which would sort the row last.
    exec_sql(store_.handle(), "UPDATE explorer_record SET update_time=" +
                                  std::to_string(std::numeric_limits<std::int64_t>::max()) +
                                  " WHERE path='/future'");
    ASSERT_TRUE(record_explorer_folder(store_, "/last", 20).has_value());
    EXPECT_EQ(
        query_int(store_.handle(), "SELECT update_time FROM explorer_record WHERE path='/last'"),
        std::numeric_limits<std::int64_t>::max());
}

TEST_F(PayloadTables, TheClosedFolderLimitTrimsOnTheNextRecording) {
    struct Case {
        std::uint32_t limit;
        std::int64_t stored;  // rows there before the recording
        std::int64_t kept;
    };
    // The new row counts towards the limit. Limit 1 leaves only the new row, and limit 0 is
    // treated like 1, so what was just recorded always survives. With limit 5 nothing is trimmed,
    // as 3 + 1 = 4 rows fit. A limit of 5000 is itself capped at 2000, so 2005 + 1 = 2006 rows
    // shrink to 2000.
    const Case cases[] = {{1, 3, 1}, {0, 3, 1}, {5, 3, 4}, {5000, 2005, 2000}};
    for (const Case& c : cases) {
        // The recursive query numbers the rows from 1 to `stored` and uses the number as the time
        // too, so a higher number means a more recent folder and all of them are far older than
        // the new one.
        exec_sql(store_.handle(),
                 "DELETE FROM explorer_record;"
                 "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                     std::to_string(c.stored) +
                     ") INSERT INTO explorer_record SELECT '/old/' || i, i FROM n;");
        ASSERT_TRUE(record_explorer_folder(store_, "/newest", c.limit).has_value());
        EXPECT_EQ(query_int(store_.handle(), "SELECT COUNT(*) FROM explorer_record"), c.kept)
            << c.limit;
        EXPECT_EQ(query_rows(store_.handle(),
                             "SELECT path FROM explorer_record ORDER BY update_time DESC LIMIT 1"),
                  Texts{"/newest"});
    }
    // Looks at the table left by the last case: the most recent old row is still next to the new
    // one, so the trimming did not start at the recent end.
    EXPECT_EQ(query_rows(store_.handle(),
                         "SELECT path FROM explorer_record ORDER BY update_time DESC LIMIT 2"),
              (Texts{"/newest", "/old/2005"}));
}

}  // namespace
}  // namespace qm
