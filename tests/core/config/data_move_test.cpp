/*
 * Runs move_data_root on real folders, a live SQLite database and, in one test, a child process
 * that is killed mid-move. The fixture builds a filled "old" root, and request() describes its
 * move to "new". Each test bends that request through its target, progress callback or snapshot
 * callback before starting the move. The results are then read back from disk, so the checks cover
 * what a later start would find. The connection in db_ stays open through every move, as it would
 * in a running program.
 */
#include "core/config/data_move.h"

#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/store/store_snapshot.h"
#include "tests/support/scoped_ui_language.h"
#include "tests/support/temp_folder.h"

namespace qm {
namespace {

namespace fs = std::filesystem;

// A data root with a live database (WAL mode, rows still in the WAL), configuration, images
// and a log, and the data-root file that a move must leave where it is.
class DataMoveTest : public ::testing::Test {
protected:
    // The folder has to exist before sqlite3_open, which creates a file but no directories, so the
    // plain files are written first. A fatal failure in here, or in exec() called from here, makes
    // gtest skip the test body.
    void SetUp() override {
        test::write_test_file(source() / "application-data-root.json", "{}");
        test::write_test_file(source() / "Configs" / "ClipConfig.json", "{\"a\": 1}");
        test::write_test_file(source() / "Image" / "Thumbnails" / "t.png", std::string(5000, 'p'));
        test::write_test_file(source() / "logs" / "stowlark-host.log", "line\n");
        ASSERT_EQ(sqlite3_open((source() / "userdata.db").c_str(), &db_), SQLITE_OK);
        // In WAL mode commits are appended to userdata.db-wal. Three small statements stay far
        // below SQLite's default checkpoint threshold, and the connection is not closed, so the
        // rows are not yet in userdata.db itself.
        exec("PRAGMA journal_mode=WAL");
        exec("CREATE TABLE clip_item(id TEXT PRIMARY KEY, text TEXT)");
        exec("INSERT INTO clip_item VALUES('a', 'first'), ('b', 'second')");
    }
    // gtest calls this even when SetUp failed, and sqlite3_close accepts a null handle. Closing
    // the last connection folds the WAL into the database, so it must not happen before the move
    // under test.
    void TearDown() override { sqlite3_close(db_); }

    // ASSERT returns from this function only; a caller that must stop as well has to check for the
    // failure itself.
    void exec(const std::string& sql) {
        ASSERT_EQ(sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sql;
    }

    fs::path source() const { return folder_.path() / "old"; }
    fs::path target() const { return folder_.path() / "new"; }

    // The snapshot callback captures this and borrows db_, so a request may not outlive the
    // fixture.
    DataMoveRequest request() {
        DataMoveRequest r;
        r.source_root = source();
        r.target_root = target();
        // A skipped name is left alone at both ends: the source's copy is not taken along, and a
        // file of that name in the target is neither replaced nor set aside.
        r.skipped_names = {"application-data-root.json"};
        r.snapshot_database = [this](const fs::path& file) {
            return write_store_snapshot(db_, file);
        };
        return r;
    }

    // A database that is missing or cannot be read gives an empty list, which then fails the
    // caller's comparison.
    static std::vector<std::string> rows(const fs::path& database) {
        sqlite3* db = nullptr;
        std::vector<std::string> out;
        // Opening read-only keeps the check from creating the file it looks for; plain
        // sqlite3_open would leave an empty database behind.
        if (sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
            sqlite3_exec(
                db, "SELECT id || '=' || text FROM clip_item ORDER BY id",
                [](void* sink, int, char** values, char**) {
                    // The query joins id and text into one column, so values[0] is the whole row,
                    // such as "a=first". Returning 0 lets sqlite3_exec go on to the next row.
                    static_cast<std::vector<std::string>*>(sink)->push_back(values[0]);
                    return 0;
                },
                &out, nullptr);
        }
        // SQLite can hand out a handle even when opening fails, so the close is outside the if.
        sqlite3_close(db);
        return out;
    }

    void expect_source_intact() {
        EXPECT_EQ(test::read_test_file(source() / "Configs" / "ClipConfig.json"), "{\"a\": 1}");
        EXPECT_EQ(test::read_test_file(source() / "Image" / "Thumbnails" / "t.png"),
                  std::string(5000, 'p'));
        EXPECT_EQ(rows(source() / "userdata.db"),
                  (std::vector<std::string>{"a=first", "b=second"}));
    }

    test::TempFolder folder_;
    sqlite3* db_ = nullptr;
};

TEST_F(DataMoveTest, CopiesEverythingAndKeepsTheSource) {
    std::vector<DataMoveProgress> seen;
    DataMoveRequest r = request();
    r.progress = [&](const DataMoveProgress& p) { seen.push_back(p); };
    const auto moved = move_data_root(r);
    ASSERT_TRUE(moved) << moved.error();

    EXPECT_EQ(test::read_test_file(target() / "Configs" / "ClipConfig.json"), "{\"a\": 1}");
    EXPECT_EQ(test::read_test_file(target() / "Image" / "Thumbnails" / "t.png"),
              std::string(5000, 'p'));
    EXPECT_EQ(test::read_test_file(target() / "logs" / "stowlark-host.log"), "line\n");
    // The rows still in the WAL are in the snapshot; the WAL itself is not copied.
    EXPECT_FALSE(fs::exists(target() / "userdata.db-wal"));
    // Read after the WAL check above, because opening a database that is in WAL mode can itself
    // create a -wal file.
    EXPECT_EQ(rows(target() / "userdata.db"), (std::vector<std::string>{"a=first", "b=second"}));
    EXPECT_FALSE(fs::exists(target() / "application-data-root.json"));
    EXPECT_FALSE(fs::exists(target() / kDataMoveStagingName));
    // The target did not exist before the move, so there was nothing to set aside.
    EXPECT_FALSE(moved->previous_folder);
    expect_source_intact();

    // back() on an empty vector is undefined, so this one has to stop the test.
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back().files_done, seen.back().files_total);
    EXPECT_EQ(seen.back().bytes_done, seen.back().bytes_total);
    // The four are ClipConfig.json, t.png, the log and the database snapshot; the skipped
    // data-root file and the WAL do not count.
    EXPECT_EQ(moved->files, 4u);
}

TEST_F(DataMoveTest, TargetsOwnDataIsKeptAsideNotOverwritten) {
    // Moving back to a folder that still holds older data: its files, and the stale WAL that
    // would otherwise be applied to the new database, go into the previous folder.
    test::write_test_file(target() / "Configs" / "ClipConfig.json", "old config");
    // SQLite pairs a WAL with a database by file name alone, so a leftover one would sit beside
    // the new userdata.db as if it belonged to it.
    test::write_test_file(target() / "userdata.db-wal", "stale wal");
    test::write_test_file(target() / "application-data-root.json", "pinned");
    const auto moved = move_data_root(request());
    ASSERT_TRUE(moved) << moved.error();
    ASSERT_TRUE(moved->previous_folder);
    EXPECT_EQ(test::read_test_file(*moved->previous_folder / "Configs" / "ClipConfig.json"),
              "old config");
    EXPECT_EQ(test::read_test_file(*moved->previous_folder / "userdata.db-wal"), "stale wal");
    EXPECT_FALSE(fs::exists(target() / "userdata.db-wal"));
    EXPECT_EQ(test::read_test_file(target() / "application-data-root.json"), "pinned");
    EXPECT_EQ(rows(target() / "userdata.db"), (std::vector<std::string>{"a=first", "b=second"}));
}

TEST_F(DataMoveTest, RefusalsLeaveTheTargetWithoutData) {
    // The expected texts are Chinese, so the language is set before any message is made.
    const test::ScopedProcessLanguage chinese(UiLanguageCode::Chinese);
    struct Case {
        const char* name;
        fs::path target;
        bool drop_snapshot;
        // Only the start is compared, since a message may go on with details.
        std::string error_start;
    };
    const Case cases[] = {
        {"inside the source", source() / "sub", false, "新数据文件夹不能位于当前数据文件夹之内"},
        {"around the source", folder_.path(), false, "新数据文件夹不能位于当前数据文件夹之内"},
        {"no snapshot", target(), true, "数据库快照不可用"},
    };
    for (const Case& c : cases) {
        DataMoveRequest r = request();
        r.target_root = c.target;
        if (c.drop_snapshot) {
            // An empty std::function throws when called; the move is expected to notice it first
            // and return an error.
            r.snapshot_database = nullptr;
        }
        const auto moved = move_data_root(r);
        ASSERT_FALSE(moved) << c.name;
        EXPECT_TRUE(moved.error().starts_with(c.error_start)) << c.name << ": " << moved.error();
        // Looks for Configs and not for the target folder itself, because in the "around the
        // source" case that folder exists already.
        EXPECT_FALSE(fs::exists(c.target / "Configs")) << c.name;
    }
    expect_source_intact();
    // The page that started the move shows its messages in the UI language.
    {
        const test::ScopedProcessLanguage english(UiLanguageCode::English);
        DataMoveRequest r = request();
        r.target_root = source() / "sub";
        const auto moved = move_data_root(r);
        ASSERT_FALSE(moved);
        EXPECT_EQ(moved.error(),
                  "The new data folder cannot be inside the current data folder or contain it.");
    }
}

TEST_F(DataMoveTest, FileChangedWhileCopiedFailsTheMove) {
    const test::ScopedProcessLanguage chinese(UiLanguageCode::Chinese);
    // Large enough for a progress report in the middle of the file.
    const fs::path big = source() / "Image" / "big.bin";
    // 9 << 20 is 9437184 bytes, well past the 4194304 bytes at which the callback below acts.
    test::write_test_file(big, std::string(9 << 20, 'b'));
    DataMoveRequest r = request();
    bool touched = false;
    r.progress = [&](const DataMoveProgress& p) {
        // The other files add up to some kilobytes, so 4 MiB can only be reached with bytes of
        // big.bin. The flag limits the rewrite to one time.
        if (!touched && p.files_done < p.files_total && p.bytes_done >= (4u << 20)) {
            touched = true;
            // The new content has the same length, so comparing sizes alone would not reveal the
            // change.
            test::write_test_file(big, std::string(9 << 20, 'c'));
        }
    };
    const auto moved = move_data_root(r);
    // Without a report at the right moment the file would stay unchanged and the rest of the test
    // would prove nothing.
    ASSERT_TRUE(touched);
    ASSERT_FALSE(moved);
    EXPECT_TRUE(moved.error().starts_with("文件在迁移过程中被修改")) << moved.error();
    EXPECT_FALSE(fs::exists(target() / "Image"));
}

TEST_F(DataMoveTest, KilledMoveLosesNothingAndTheNextOneCompletes) {
    // A real process is killed with SIGKILL at several points of the copy and of the snapshot;
    // the source stays complete and the next move starts over from a clean staging folder.
    const int kill_points[] = {1, 2, 3, -1};  // after N progress reports; -1 in the snapshot
    // The target is not cleaned between rounds, so from the second round on each move also meets
    // what the killed one before it left behind.
    for (const int point : kill_points) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            DataMoveRequest r = request();
            int reports = 0;
            r.progress = [&](const DataMoveProgress&) {
                // With point -1 the count never matches, and the kill comes from the snapshot
                // callback instead.
                if (++reports == point) {
                    raise(SIGKILL);
                }
            };
            if (point < 0) {
                r.snapshot_database = [](const fs::path& file) -> Expected<void, std::string> {
                    test::write_test_file(file, "half a database");
                    // SIGKILL cannot be caught, so no destructor or cleanup code runs. The return
                    // after it only satisfies the callback's type.
                    raise(SIGKILL);
                    return {};
                };
            }
            (void)move_data_root(r);
            // Reached only if no kill happened. _exit keeps the child from running the exit
            // handlers and the remaining tests it inherited; the parent then sees a normal exit
            // and fails at WIFSIGNALED.
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << point;
        EXPECT_EQ(WTERMSIG(status), SIGKILL);
        // A half-written database must not appear under its final name, where a start would take
        // it for real data.
        EXPECT_FALSE(fs::exists(target() / "userdata.db")) << point;
        expect_source_intact();
    }
    const auto moved = move_data_root(request());
    ASSERT_TRUE(moved) << moved.error();
    EXPECT_EQ(rows(target() / "userdata.db"), (std::vector<std::string>{"a=first", "b=second"}));
    EXPECT_FALSE(fs::exists(target() / kDataMoveStagingName));
}

}  // namespace
}  // namespace qm
