/*
 * Exercises opening a store on real files in a temporary folder: new files, native files that need
 * migrating, older document files, and files or paths that must be refused. Most tests prepare the
 * file through a separate connection, close it, open the store and then compare schema, rows or
 * raw bytes with what was there before. Native files end up with one common favor_item shape,
 * whichever shape they started from. Older files open in a loading state that refuses reads
 * through the store until prepare_legacy_bridge has run. The change stamp serves as a probe for
 * whether an open wrote anything.
 */
#include "core/store/store_connection.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <array>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/store/legacy_cache.h"
#include "core/store/store_execution.h"
#include "tests/core/store/legacy_fixture.h"
#include "tests/core/store/store_fixture.h"
#include "tests/support/scoped_umask.h"
#include "tests/support/temp_folder.h"

namespace qm {
namespace {

using test::exec_sql;
using test::exec_sql_as_other_program;
using test::open_other_connection;
using test::query_int;
using test::query_rows;
using test::read_test_file;
using Rows = std::vector<std::string>;

// name|type|notnull|default|pk of each column, in table order.
Rows column_shape(sqlite3* db, std::string_view table) {
    return query_rows(db,
                      "SELECT name, type, \"notnull\", dflt_value, pk FROM pragma_table_info('" +
                          std::string(table) + "')");
}

// Every schema object of the file with its SQL, for before/after comparisons.
Rows schema_dump(sqlite3* db) {
    // The fixed order lets two dumps be compared as plain vectors, whatever order the objects were
    // created in.
    return query_rows(db, "SELECT type, name, tbl_name, sql FROM sqlite_master ORDER BY name");
}

// favor_item as the first edition of the native schema created it, before any migration.
constexpr std::string_view kOriginalFavorItem = R"(CREATE TABLE favor_item (
    id TEXT PRIMARY KEY NOT NULL, parent_id TEXT, is_folder INTEGER NOT NULL DEFAULT 0,
    name TEXT NOT NULL, kind TEXT NOT NULL, body_text TEXT,
    file_paths TEXT NOT NULL DEFAULT '[]', image_path TEXT,
    children TEXT NOT NULL DEFAULT '[]', create_time INTEGER NOT NULL, source_clip_id TEXT);
)";

// The first eleven columns are those of kOriginalFavorItem and the last eight are the ones
// migration adds. ALTER TABLE appends columns, so new and migrated files agree only while this
// order is kept. Defaults appear as SQL text: '' in quotes is an empty string default, NULL is no
// default.
const Rows kMigratedFavorShape{
    "id|TEXT|1|NULL|1",
    "parent_id|TEXT|0|NULL|0",
    "is_folder|INTEGER|1|0|0",
    "name|TEXT|1|NULL|0",
    "kind|TEXT|1|NULL|0",
    "body_text|TEXT|0|NULL|0",
    "file_paths|TEXT|1|'[]'|0",
    "image_path|TEXT|0|NULL|0",
    "children|TEXT|1|'[]'|0",
    "create_time|INTEGER|1|NULL|0",
    "source_clip_id|TEXT|0|NULL|0",
    "html_data|TEXT|0|NULL|0",
    "html_source_url|TEXT|0|NULL|0",
    "qq_rich_text|TEXT|0|NULL|0",
    "update_time|INTEGER|0|NULL|0",
    "source_process|TEXT|1|''|0",
    "sub_index|INTEGER|1|0|0",
    "icon|TEXT|1|''|0",
    "execute_param|TEXT|1|''|0",
};

using StoreConnectionTest = test::StoreFixture;

// Opening must create both missing folders as well as the file, and leave the connection fields at
// their native starting values.
TEST_F(StoreConnectionTest, NewFileInMissingFoldersGetsTheNativeSchema) {
    const auto file = folder() / "a" / "b" / "userdata.db";
    auto store = open_store_connection(file);
    ASSERT_TRUE(store.has_value()) << display_core_error(store.error());
    EXPECT_TRUE(std::filesystem::is_regular_file(file));
    EXPECT_FALSE(store->is_legacy());
    EXPECT_FALSE(store->latched_failure.has_value());
    EXPECT_FALSE(store->bridge_ready);
    EXPECT_EQ(store->last_data_version, -1);

    // The list is exact, so adding or dropping a table, index or trigger in the native schema
    // means changing it here. The filter leaves out objects that SQLite names itself, such as the
    // automatic indexes behind primary keys.
    EXPECT_EQ(query_rows(store->handle(),
                         "SELECT type, name, tbl_name FROM sqlite_master "
                         "WHERE name NOT LIKE 'sqlite_%' ORDER BY type, name"),
              (Rows{
                  "index|idx_clip_create|clip_item",
                  "index|idx_clip_hash|clip_item",
                  "index|idx_clip_list|clip_item",
                  "index|idx_clip_top_create|clip_item",
                  "index|idx_explorer_update|explorer_record",
                  "table|clip_change_log|clip_change_log",
                  "table|clip_item|clip_item",
                  "table|collect_draft|collect_draft",
                  "table|explorer_record|explorer_record",
                  "table|favor_child_tail|favor_child_tail",
                  "table|favor_item|favor_item",
                  "table|kv|kv",
                  "table|lan_conversation|lan_conversation",
                  "table|lan_message|lan_message",
                  "table|lan_peer|lan_peer",
                  "table|process_icon_meta|process_icon_meta",
                  "table|text_action|text_action",
                  "table|usage_info|usage_info",
                  "trigger|clip_change_log_bound|clip_change_log",
                  "trigger|clip_change_log_clip_delete|clip_item",
                  "trigger|clip_change_log_clip_insert|clip_item",
                  "trigger|clip_change_log_clip_update|clip_item",
                  "trigger|clip_change_log_usage_delete|usage_info",
                  "trigger|clip_change_log_usage_insert|usage_info",
                  "trigger|clip_change_log_usage_update|usage_info",
                  "trigger|favor_child_tail_folder_deleted|favor_item",
                  "trigger|favor_child_tail_list_written|favor_item",
              }));
    // A new file has to show the same columns in the same order as a migrated one.
    EXPECT_EQ(column_shape(store->handle(), "favor_item"), kMigratedFavorShape);
    EXPECT_EQ(query_rows(store->handle(), "SELECT name FROM pragma_table_info('clip_item')"),
              (Rows{"id", "kind", "title", "body_text", "html_data", "file_paths", "image_path",
                    "is_top", "create_time", "update_time", "source_process", "content_hash",
                    "last_access", "usage_count", "extra_json"}));
    // The mirror schema and the bridge's SQL functions belong to legacy mode only.
    EXPECT_EQ(query_int(store->handle(), "SELECT count(*) FROM pragma_database_list"), 1);
    // Preparing is enough, since SQLite resolves function names while compiling a statement and
    // fails there for an unregistered one.
    auto call = SqliteStatement::prepare(store->handle(), "SELECT stowlark_cache_loading()");
    ASSERT_FALSE(call.has_value());
    EXPECT_EQ(call.error().message, "no such function: stowlark_cache_loading");
}

// SQLite gives the journal, WAL and shared-memory files the database's own mode, so a database
// made private keeps every file of the store private, whatever the umask of the process.
TEST_F(StoreConnectionTest, EveryFileOfANewStoreIsPrivateWhateverTheUmask) {
    // Under this umask a file created with the usual 0666 would come out as 0644, so the 0600 and
    // 0700 below can only come from modes the store sets itself.
    const test::ScopedUmask scoped(022);
    const auto file = folder() / "data" / "userdata.db";
    auto store = open_store_connection(file);
    ASSERT_TRUE(store.has_value()) << display_core_error(store.error());
    EXPECT_EQ(test::mode_bits(file.parent_path()), 0700u);
    EXPECT_EQ(test::mode_bits(file), 0600u);

    // the rollback journal, while a write transaction holds it
    exec_sql(store->handle(),
             "BEGIN IMMEDIATE; CREATE TABLE probe(x); INSERT INTO probe VALUES (1)");
    // The suffix is appended to the whole file name, giving userdata.db-journal. The file has to
    // be checked before the COMMIT below, which removes it in the default journal mode.
    const std::filesystem::path journal = file.native() + "-journal";
    ASSERT_TRUE(std::filesystem::exists(journal));
    EXPECT_EQ(test::mode_bits(journal), 0600u);
    // SQLite cannot switch to WAL inside a transaction, so this one has to end first.
    exec_sql(store->handle(), "COMMIT");

    // the WAL and shared-memory files, should the journal mode change
    exec_sql(store->handle(), "PRAGMA journal_mode=WAL; INSERT INTO probe VALUES (2)");
    // Both files exist while a WAL connection is open, so they are checked before the switch back
    // to DELETE mode.
    for (const char* suffix : {"-wal", "-shm"}) {
        const std::filesystem::path companion = file.native() + suffix;
        ASSERT_TRUE(std::filesystem::exists(companion)) << suffix;
        EXPECT_EQ(test::mode_bits(companion), 0600u) << suffix;
    }
    exec_sql(store->handle(), "PRAGMA journal_mode=DELETE");
}

TEST_F(StoreConnectionTest, OldFavoriteTableIsMigratedWithDefaultsAndUpdateTimes) {
    {
        // The inner scope closes this connection before the store opens, so the migration runs on
        // a file nobody else holds.
        auto other = open_other_connection(database_path());
        exec_sql(other.get(), kOriginalFavorItem);
        exec_sql(other.get(),
                 "INSERT INTO favor_item (id, name, kind, create_time) VALUES "
                 "('f1', 'one', 'text', 1000), ('f2', 'two', 'folder', 2000);");
    }
    StoreConnection store = open_native_store();
    EXPECT_EQ(column_shape(store.handle(), "favor_item"), kMigratedFavorShape);
    // update_time is filled from create_time, 1000 for f1 and 2000 for f2. The HTML and rich text
    // columns stay NULL, while source_process, icon and execute_param become empty strings, which
    // print as nothing between the bars.
    EXPECT_EQ(query_rows(store.handle(),
                         "SELECT id, html_data, html_source_url, qq_rich_text, update_time, "
                         "source_process, sub_index, icon, execute_param FROM favor_item "
                         "ORDER BY id"),
              (Rows{"f1|NULL|NULL|NULL|1000||0||", "f2|NULL|NULL|NULL|2000||0||"}));
}

// Stands for a file that stopped halfway: four of the eight added columns exist and four are still
// to come. Filling update_time must depend on the value being NULL, not on the column having just
// been added.
TEST_F(StoreConnectionTest, PartlyMigratedFavoriteTableKeepsItsUpdateTimes) {
    {
        auto other = open_other_connection(database_path());
        exec_sql(other.get(), kOriginalFavorItem);
        exec_sql(other.get(),
                 "ALTER TABLE favor_item ADD COLUMN html_data TEXT;"
                 "ALTER TABLE favor_item ADD COLUMN html_source_url TEXT;"
                 "ALTER TABLE favor_item ADD COLUMN qq_rich_text TEXT;"
                 "ALTER TABLE favor_item ADD COLUMN update_time INTEGER;"
                 "INSERT INTO favor_item (id, name, kind, create_time, update_time, html_data) "
                 "VALUES ('kept', 'k', 'html', 1000, 5000, '<b>x</b>'), "
                 "('filled', 'f', 'text', 2000, NULL, NULL);");
    }
    StoreConnection store = open_native_store();
    EXPECT_EQ(column_shape(store.handle(), "favor_item"), kMigratedFavorShape);
    // The row kept holds on to 5000 although its create_time is 1000, and filled takes 2000 from
    // its create_time.
    EXPECT_EQ(
        query_rows(store.handle(),
                   "SELECT id, html_data, update_time, sub_index FROM favor_item ORDER BY id"),
        (Rows{"filled|NULL|2000|0", "kept|<b>x</b>|5000|0"}));
}

// The clips cover the choices one by one: a count without an access time, an access time without a
// count, neither, and both with a usage row already present.
TEST_F(StoreConnectionTest, UsageCopyGivesEveryUsedClipAUsageRowWithoutOverwriting) {
    { open_native_store(); }
    // These rows go in after the first open has made the schema, so the copy can only come from
    // the second open.
    exec_sql_as_other_program(
        database_path(),
        "INSERT INTO clip_item (id, kind, create_time, update_time, content_hash, "
        "last_access, usage_count) VALUES "
        "('counted', 'text', 100, 100, 'h', NULL, 3),"
        "('accessed', 'text', 200, 200, 'h', 250, 0),"
        "('unused', 'text', 300, 300, 'h', NULL, 0),"
        "('known', 'text', 400, 400, 'h', 450, 9);"
        "INSERT INTO usage_info VALUES ('clip_item_known', 7, 1);");
    StoreConnection store = open_native_store();
    // counted has no last_access and falls back to 100, accessed keeps 250 with a count of 0, and
    // unused gets no row. known stays at 7 and 1 rather than taking 450 and 9 from its clip.
    const Rows expected{"clip_item_accessed|250|0", "clip_item_counted|100|3",
                        "clip_item_known|7|1"};
    EXPECT_EQ(query_rows(store.handle(), "SELECT * FROM usage_info ORDER BY id"), expected);
    // The usage rows just copied changed the file (two rows, and the clip change log's entry
    // for each of them); a further open changes nothing.
    auto stamp = read_store_change_stamp(store);
    ASSERT_TRUE(stamp.has_value());
    // The count starts at zero for a new connection, so it shows just what opening changed: two
    // usage rows plus two log entries make 4.
    EXPECT_EQ(stamp->first, 2 * 2);
}

// Takes three opens: the first makes the schema, the second has a usage row to copy and an
// update_time to fill, and the third must find nothing left to do.
TEST_F(StoreConnectionTest, ReopeningChangesNothing) {
    {
        StoreConnection store = open_native_store();
        // The clip has a usage_count but no usage row, and the favorite has no update_time, which
        // gives the next open real work.
        exec_sql(store.handle(),
                 "INSERT INTO clip_item (id, kind, create_time, update_time, content_hash, "
                 "usage_count) VALUES ('c', 'text', 1, 1, 'h', 2);"
                 "INSERT INTO favor_item (id, name, kind, create_time) "
                 "VALUES ('f', 'n', 'text', 5);");
    }
    { open_native_store(); }
    Rows schema_before;
    Rows rows_before;
    {
        auto other = open_other_connection(database_path());
        schema_before = schema_dump(other.get());
        // The NULL pads the favorites to three columns, because UNION ALL needs as many as
        // usage_info has.
        rows_before = query_rows(other.get(),
                                 "SELECT * FROM usage_info UNION ALL "
                                 "SELECT id, update_time, NULL FROM favor_item");
    }
    StoreConnection store = open_native_store();
    EXPECT_EQ(schema_dump(store.handle()), schema_before);
    EXPECT_EQ(query_rows(store.handle(),
                         "SELECT * FROM usage_info UNION ALL "
                         "SELECT id, update_time, NULL FROM favor_item"),
              rows_before);
    auto stamp = read_store_change_stamp(store);
    ASSERT_TRUE(stamp.has_value());
    // Equal rows alone would not rule out rewriting the same values; a count of zero does.
    EXPECT_EQ(stamp->first, 0);
}

// The column named KIND must still mark the table as native, since SQLite column names ignore
// case. favor_item is absent here, so opening has to create it.
TEST_F(StoreConnectionTest, ClipTableWithUpperCaseKindAndNoFavoritesIsNative) {
    exec_sql_as_other_program(
        database_path(),
        "CREATE TABLE clip_item (id TEXT PRIMARY KEY NOT NULL, KIND TEXT NOT NULL, "
        "title TEXT, body_text TEXT, html_data TEXT, file_paths TEXT NOT NULL "
        "DEFAULT '[]', image_path TEXT, is_top INTEGER NOT NULL DEFAULT 0, "
        "create_time INTEGER NOT NULL, update_time INTEGER NOT NULL, "
        "source_process TEXT NOT NULL DEFAULT '', content_hash TEXT NOT NULL, "
        "last_access INTEGER, usage_count INTEGER NOT NULL DEFAULT 0, extra_json TEXT);");
    StoreConnection store = open_native_store();
    EXPECT_EQ(column_shape(store.handle(), "favor_item"), kMigratedFavorShape);
}

// The pointers are borrowed, and some come from c_str() on strings local to the test, so those
// strings must outlive the case array.
struct RefusedFileCase {
    const char* name;
    const char* schema;
    const char* message;
};

// A refusal has to come before the first write: the file is compared byte for byte, and no
// rollback journal may remain beside it.
TEST_F(StoreConnectionTest, RefusesUnsupportedOlderFilesAndLeavesThemAsTheyWere) {
    constexpr const char* kUnsupported = "旧数据库格式不受支持；未转换或替换原数据库。";
    constexpr const char* kDocuments =
        "CREATE TABLE clip_item (Id TEXT PRIMARY KEY NOT NULL, Data TEXT, "
        "CreatedTime DATETIME NOT NULL, UpdateTime DATETIME NOT NULL);"
        "CREATE TABLE favor_item (Id TEXT PRIMARY KEY NOT NULL, Data TEXT);"
        "INSERT INTO clip_item VALUES ('x', '{}', '2024-01-01', '2024-01-01');";
    const std::string documents(kDocuments);
    // Built on the accepted clip and favorite tables, so the usage table is the sole reason for
    // the refusal.
    const std::string usage_with_tag =
        documents + "CREATE TABLE UsageInfo (Id TEXT, Data TEXT, Tag TEXT NOT NULL);";
    const std::string clip_with_tag =
        "CREATE TABLE clip_item (Id TEXT, Data TEXT, Tag TEXT NOT NULL);"
        "CREATE TABLE favor_item (Id TEXT, Data TEXT);";
    // Two columns are required and lack a default, and the expected message names the first. Its
    // space shows that the name is reported as stored, without the quotes.
    const std::string favorite_with_spaced_column =
        "CREATE TABLE clip_item (Id TEXT, Data TEXT);"
        "CREATE TABLE favor_item (Id TEXT, Data TEXT, \"Sort Key\" INTEGER NOT NULL, "
        "RowToken TEXT NOT NULL);";
    const std::string usage_without_data =
        documents + "CREATE TABLE UsageInfo (Id TEXT PRIMARY KEY NOT NULL, Count INTEGER);";
    // Wrong table shapes get the general message or the one for UsageInfo. A NOT NULL column
    // without a default gets a message naming table and column, because inserting a row without a
    // value for it would fail.
    const RefusedFileCase cases[] = {
        {"documents without favorites",
         "CREATE TABLE clip_item (Id TEXT PRIMARY KEY NOT NULL, Data TEXT);", kUnsupported},
        {"favorites without Data",
         "CREATE TABLE clip_item (Id TEXT, Data TEXT); CREATE TABLE favor_item (Id TEXT);",
         kUnsupported},
        {"clips without Data",
         "CREATE TABLE clip_item (Id TEXT, Payload TEXT); "
         "CREATE TABLE favor_item (Id TEXT, Data TEXT);",
         kUnsupported},
        {"native clips beside document favorites",
         "CREATE TABLE clip_item (id TEXT, kind TEXT); "
         "CREATE TABLE favor_item (Id TEXT, Data TEXT);",
         kUnsupported},
        {"usage table without Data", usage_without_data.c_str(), "旧 UsageInfo 表格式不受支持。"},
        {"required clip extension column", clip_with_tag.c_str(),
         "旧表 clip_item 的必填扩展字段 Tag 无默认值。"},
        {"required favorite extension column, name as stored", favorite_with_spaced_column.c_str(),
         "旧表 favor_item 的必填扩展字段 Sort Key 无默认值。"},
        {"required usage extension column", usage_with_tag.c_str(),
         "旧表 UsageInfo 的必填扩展字段 Tag 无默认值。"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A file per case keeps one schema from leaking into the next.
        const auto file = folder() / (std::string(c.name) + ".db");
        exec_sql_as_other_program(file, c.schema);
        // Read after the preparing program is done with the file and before the store opens it, so
        // any difference later is the store's doing.
        const std::string before = read_test_file(file);
        auto store = open_store_connection(file);
        ASSERT_FALSE(store.has_value());
        EXPECT_EQ(store.error(), CoreError::sqlite(c.message));
        EXPECT_EQ(read_test_file(file), before);
        EXPECT_FALSE(std::filesystem::exists(file.string() + "-journal"));
    }
}

// SQLite does not look at the header until the first real access, so the refusal comes from a
// statement run during opening rather than from opening the handle.
TEST_F(StoreConnectionTest, FileThatIsNotADatabaseIsRefusedUntouched) {
    const std::string garbage(4096, 'q');
    test::write_test_file(database_path(), garbage);
    auto store = open_store_connection(database_path());
    ASSERT_FALSE(store.has_value());
    EXPECT_EQ(store.error(), CoreError::sqlite("file is not a database"));
    EXPECT_EQ(read_test_file(database_path()), garbage);
}

TEST_F(StoreConnectionTest, BadPathsFailBeforeAnythingIsCreated) {
    test::write_test_file(folder() / "blocker", "");
    using namespace std::string_literals;
    // must_not_exist is the path that would appear if the bad name were used anyway. For a name
    // with a NUL that is the part before it, such as x for x\0y, since C functions stop reading
    // there.
    struct Case {
        const char* name;
        std::filesystem::path file;
        CoreErrorKind kind;
        std::filesystem::path must_not_exist;
    };
    // The s suffix keeps the NUL inside the string; a plain literal would be cut short when
    // converted to a path. Folder problems are reported as Io, file name problems as Sqlite.
    const Case cases[] = {
        {"a file stands where the folder should be", folder() / "blocker" / "sub" / "userdata.db",
         CoreErrorKind::Io, folder() / "blocker" / "sub"},
        {"NUL in a folder name", folder() / ("x\0y"s) / "userdata.db", CoreErrorKind::Io,
         folder() / "x"},
        {"NUL in the file name", folder() / ("user\0data.db"s), CoreErrorKind::Sqlite,
         folder() / "user"},
        {"file name that is not UTF-8", folder() / "\xff\xfe.db", CoreErrorKind::Sqlite,
         folder() / "\xff\xfe.db"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto store = open_store_connection(c.file);
        ASSERT_FALSE(store.has_value());
        EXPECT_EQ(store.error().kind, c.kind) << store.error().detail;
        EXPECT_FALSE(std::filesystem::exists(c.must_not_exist));
    }
}

TEST_F(StoreConnectionTest, EnsureFavorColumnComparesNamesByteForByte) {
    StoreConnection store = open_native_store();
    // The column exists already, so this call succeeds without adding anything.
    ASSERT_TRUE(ensure_favor_column(store, "html_data", "TEXT").has_value());
    ASSERT_TRUE(ensure_favor_column(store, "pinned_at", "INTEGER NOT NULL DEFAULT 7").has_value());
    // A column that is added lands at the end of the table, hence back().
    EXPECT_EQ(column_shape(store.handle(), "favor_item").back(), "pinned_at|INTEGER|1|7|0");
    // One more column after two calls shows that the first call left the table alone.
    EXPECT_EQ(column_shape(store.handle(), "favor_item").size(), kMigratedFavorShape.size() + 1);
    // Another spelling is another name here; SQLite then refuses the duplicate.
    auto again = ensure_favor_column(store, "HTML_DATA", "TEXT");
    ASSERT_FALSE(again.has_value());
    // SQLite ignores case in column names, so the ALTER TABLE fails although the byte comparison
    // found no match.
    EXPECT_EQ(again.error(), CoreError::sqlite("duplicate column name: HTML_DATA"));
}

TEST_F(StoreConnectionTest, CountsTheFileOwnClipRows) {
    StoreConnection store = open_native_store();
    // Despite its name the function also works on a native store, where it counts clip_item
    // directly.
    EXPECT_EQ(count_legacy_clip_rows(store), 0);
    exec_sql(store.handle(),
             "INSERT INTO clip_item (id, kind, create_time, update_time, content_hash) VALUES "
             "('a', 'text', 1, 1, 'h'), ('b', 'text', 2, 2, 'h'), ('c', 'text', 3, 3, 'h');");
    EXPECT_EQ(count_legacy_clip_rows(store), 3);
}

TEST_F(StoreConnectionTest, ChangeStampCountsOwnRowsAndOtherProgramsCommits) {
    StoreConnection store = open_native_store();
    auto start = read_store_change_stamp(store);
    ASSERT_TRUE(start.has_value());

    const std::array<SqlValue, 2> params{std::string("k1"), std::string("k2")};
    // The returned number of changed rows is the amount by which the first half of the stamp must
    // grow.
    ASSERT_EQ(execute_store_statement(store, "INSERT INTO kv VALUES (?1, 'v'), (?2, 'v')", params),
              2u);
    auto after_own = read_store_change_stamp(store);
    ASSERT_TRUE(after_own.has_value());
    EXPECT_EQ(after_own->first, start->first + 2);
    EXPECT_EQ(after_own->second, start->second);  // our own commits do not move it

    // Commits through a separate connection, which the store's own row count cannot see.
    exec_sql_as_other_program(database_path(), "INSERT INTO kv VALUES ('k3', 'v')");
    auto after_other = read_store_change_stamp(store);
    ASSERT_TRUE(after_other.has_value());
    // The two halves move independently: own writes move the first and foreign commits the second,
    // so a reader has to compare both to notice every change.
    EXPECT_EQ(after_other->first, after_own->first);
    // Tested for being different rather than larger, as nothing here relies on how the value
    // moves.
    EXPECT_NE(after_other->second, after_own->second);
}

// The older edition's own tables, rows and schema text, for checking that nothing of them moved.
Rows legacy_tables_dump(sqlite3* db) {
    // Filtering on tbl_name also takes in indexes and triggers that belong to these tables. The
    // side tables the store adds fall outside the filter, so they do not upset the comparison.
    Rows dump = query_rows(db,
                           "SELECT name, sql FROM main.sqlite_master WHERE tbl_name IN "
                           "('clip_item', 'favor_item', 'UsageInfo') ORDER BY name");
    for (const char* table : {"clip_item", "favor_item", "UsageInfo"}) {
        // The main prefix ties the read to the file itself. An unqualified name could resolve to a
        // temporary object first, and the dump would then not describe the stored documents.
        const Rows rows = query_rows(db, "SELECT * FROM main.\"" + std::string(table) + "\"");
        dump.insert(dump.end(), rows.begin(), rows.end());
    }
    return dump;
}

// Opening an older file may add prefixed side tables, but its own tables, rows and schema text
// must stay the same. The records remain unavailable until the bridge is prepared.
TEST_F(StoreConnectionTest, LegacyFileOpensInTheLoadingStateWithoutTouchingItsDocuments) {
    {
        auto legacy = test::LegacyFile::create(database_path());
        legacy.insert_row("clip_item", "c1", test::legacy_text_clip_document("c1", "one"), "t1");
        legacy.insert_row("clip_item", "c2", test::legacy_text_clip_document("c2", "two"), "t2");
        legacy.insert_row("favor_item", "f1",
                          test::legacy_favorite_text_document("f1", "fav", "text"), "t3");
    }
    Rows before;
    {
        // The dump is taken before the store opens the file and compared again at the very end,
        // after the refused calls as well.
        auto other = open_other_connection(database_path());
        before = legacy_tables_dump(other.get());
    }

    StoreConnection store = open_store();
    ASSERT_TRUE(store.is_legacy());
    // The data folder is derived from where the database lies, as Image beside it.
    EXPECT_EQ(store.legacy->legacy_data_folder, folder() / "Image");
    ASSERT_NE(store.legacy->cache_loading, nullptr);
    EXPECT_TRUE(store.legacy->cache_loading->load());
    // The loading state is held as a latched failure, so calls through the store return this
    // message instead of an empty history.
    EXPECT_EQ(store.latched_failure, "剪贴板历史尚未加载完成。");
    EXPECT_FALSE(store.bridge_ready);
    EXPECT_EQ(store.last_data_version, -1);

    // The two direct reads bypass the loading state; a read through the store does not.
    EXPECT_EQ(count_legacy_clip_rows(store), 2);
    EXPECT_TRUE(read_store_change_stamp(store).has_value());
    auto read = prepare_store_query(store, "SELECT id FROM clip_item");
    ASSERT_FALSE(read.has_value());
    EXPECT_EQ(read.error(), store_message_error("剪贴板历史尚未加载完成。"));
    // The same message comes back as an SQLite error here, whereas the query above wraps it with
    // store_message_error.
    EXPECT_EQ(ensure_favor_column(store, "extra", "TEXT").error(),
              CoreError::sqlite("剪贴板历史尚未加载完成。"));

    // The side tables live in the file under the prefix, the record tables only in the cache.
    EXPECT_EQ(query_rows(store.handle(),
                         "SELECT type, name FROM main.sqlite_master "
                         "WHERE name LIKE 'stowlark%' ORDER BY name"),
              (Rows{"table|stowlark_collect_draft", "table|stowlark_explorer_record",
                    "index|stowlark_idx_explorer_update", "table|stowlark_kv",
                    "table|stowlark_lan_conversation", "table|stowlark_lan_message",
                    "table|stowlark_lan_peer", "table|stowlark_process_icon_meta",
                    "table|stowlark_text_action"}));
    // Without the prefix these names must not appear in the file, where they would sit among the
    // older program's own tables.
    EXPECT_EQ(query_int(store.handle(),
                        "SELECT count(*) FROM main.sqlite_master WHERE name IN ('kv', "
                        "'usage_info', 'text_action', 'explorer_record')"),
              0);
    // The cache tables live in the attached schema mirror, so the clip indexes are made there and
    // not in the user's file.
    EXPECT_EQ(query_rows(store.handle(),
                         "SELECT type, name, tbl_name FROM mirror.sqlite_master "
                         "WHERE name NOT LIKE 'sqlite_%' ORDER BY type, name"),
              (Rows{"index|stowlark_idx_clip_create|stowlark_cache_clip_item",
                    "index|stowlark_idx_clip_hash|stowlark_cache_clip_item",
                    "index|stowlark_idx_clip_list|stowlark_cache_clip_item",
                    "index|stowlark_idx_clip_top_create|stowlark_cache_clip_item",
                    "table|stowlark_cache_clip_item|stowlark_cache_clip_item",
                    "table|stowlark_cache_favor_item|stowlark_cache_favor_item",
                    "table|stowlark_cache_usage_info|stowlark_cache_usage_info"}));
    // The cache has the same columns as a native favor_item.
    EXPECT_EQ(column_shape(store.handle(), "stowlark_cache_favor_item"), kMigratedFavorShape);
    // The function is registered on this connection and reports the loading flag as 1, in step
    // with cache_loading above.
    EXPECT_EQ(query_int(store.handle(), "SELECT stowlark_cache_loading()"), 1);
    EXPECT_EQ(legacy_tables_dump(store.handle()), before);
}

// Counterpart of the refusals: an extra column is acceptable when it has a default, allows NULL or
// belongs to the primary key. The usage table may be absent, and id and data may be in lower case.
TEST_F(StoreConnectionTest, AcceptsOlderFilesWhoseExtraColumnsNeedNoValue) {
    struct Case {
        const char* name;
        std::string schema;
    };
    // Tag in the last case is NOT NULL without a default, and passes because it is part of the
    // key.
    const Case cases[] = {
        {"no usage table", test::legacy_schema_sql({.usage_table = false})},
        {"no row tokens", test::legacy_schema_sql({.row_tokens = false})},
        {"extension column with a default",
         "CREATE TABLE clip_item (Id TEXT, Data TEXT, Tag TEXT NOT NULL DEFAULT '');"
         "CREATE TABLE favor_item (id TEXT, data TEXT, Note TEXT);"},
        {"extension column in the primary key",
         "CREATE TABLE clip_item (Id TEXT, Data TEXT);"
         "CREATE TABLE favor_item (Id TEXT, Data TEXT, Tag TEXT NOT NULL, PRIMARY KEY (Id, Tag));"
         "CREATE TABLE UsageInfo (Id TEXT, Data TEXT, Extra INTEGER NOT NULL DEFAULT 0);"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto file = folder() / (std::string(c.name) + ".db");
        exec_sql_as_other_program(file, c.schema);
        auto store = open_store_connection(file);
        ASSERT_TRUE(store.has_value()) << display_core_error(store.error());
        EXPECT_TRUE(store->is_legacy());
        EXPECT_EQ(store->latched_failure, "剪贴板历史尚未加载完成。");
    }
}

TEST_F(StoreConnectionTest, LegacyStoreServesReadsOnceTheBridgeIsSetUp) {
    {
        auto legacy = test::LegacyFile::create(database_path());
        legacy.insert_row("clip_item", "c1", test::legacy_text_clip_document("c1", "one"), "t1");
    }
    StoreConnection store = open_store();
    ASSERT_TRUE(store.is_legacy());
    // The same query is tried before and after the bridge is set up, so the later success is due
    // to that step alone.
    ASSERT_FALSE(prepare_store_query(store, "SELECT id FROM clip_item").has_value());
    auto ready = prepare_legacy_bridge(store);
    ASSERT_TRUE(ready.has_value()) << ready.error().message;
    auto read = prepare_store_query(store, "SELECT id FROM clip_item");
    ASSERT_TRUE(read.has_value()) << read.error().message;
    // The comparison with true covers both a step that fails and one that finds no row.
    ASSERT_EQ(read->step(), true);
    // The id was inserted as a document in the older table and now arrives as an ordinary column.
    EXPECT_EQ(read->column_text(0), "c1");
    // A second open of the same file finds the side tables in place and is legacy again.
    auto again = open_store_connection(database_path());
    // The first store is still open here, so this also covers two connections on one file. The
    // side tables added by the first open must not make the file look native.
    ASSERT_TRUE(again.has_value()) << display_core_error(again.error());
    EXPECT_TRUE(again->is_legacy());
}

}  // namespace
}  // namespace qm
