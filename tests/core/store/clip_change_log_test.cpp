/*
 * Checks the log, kept inside the clip database, that numbers changes to clips and to their usage
 * rows, so that a reader who remembers a generation can ask which clip ids changed after it.
 * Triggers in the file write the entries, so writes through the store and from other connections
 * are logged alike. The generation is the highest number reached and outlives pruned entries; a
 * generation the log cannot account for gets no answer instead of a partial list. Most tests note
 * a generation, write, and compare the ids logged since. The helpers turn a failed call into a
 * test failure, so the tests can compare plain values.
 */
#include "core/store/clip_change_log.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/clip_record.h"
#include "core/model/tables/clip_table.h"
#include "core/model/tables/usage_records.h"
#include "core/store/store_connection.h"
#include "tests/core/store/legacy_fixture.h"
#include "tests/core/store/store_fixture.h"

namespace qm {
namespace {

using test::exec_sql;
using test::exec_sql_as_other_program;
using test::query_int;
using test::query_rows;
using Ids = std::vector<std::string>;
using Changed = std::optional<Ids>;

// The generation; -1 (and a test failure) when it cannot be read.
std::int64_t generation_of(StoreConnection& store) {
    auto generation = read_clip_change_generation(store);
    // The streamed message is evaluated only when the expectation fails, so error() is not called
    // on a good result. The other helpers rely on this too.
    EXPECT_TRUE(generation.has_value()) << display_core_error(generation.error());
    return generation.value_or(-1);
}

// The outer result tells whether the read worked, the inner optional whether the number has an
// entry.
std::optional<std::string> entry_at(StoreConnection& store, std::int64_t seq) {
    auto entry = read_clip_change_entry(store, seq);
    EXPECT_TRUE(entry.has_value()) << display_core_error(entry.error());
    // A failed read yields "(failed)" rather than an empty optional, which would look like a
    // number without an entry.
    return entry.value_or(std::optional<std::string>("(failed)"));
}

// An empty list means that nothing changed since the generation. No value means that the log
// cannot say, and a caller must not take that for "no changes".
Changed changed_since(StoreConnection& store, std::int64_t generation) {
    auto changed = clip_ids_changed_since(store, generation);
    EXPECT_TRUE(changed.has_value()) << display_core_error(changed.error());
    return changed.value_or(std::nullopt);
}

// The bound is inclusive: pruning through 2 removes entries 1 and 2 and keeps entry 3.
void prune_through(StoreConnection& store, std::int64_t through) {
    auto pruned = prune_clip_change_log(store, through);
    EXPECT_TRUE(pruned.has_value()) << display_core_error(pruned.error());
}

// A clip row with only the columns that need a value, in SQL for another program to run.
std::string raw_clip_insert(std::string_view id) {
    // The id is pasted into the SQL as it stands, so it must not hold a single quote. The closing
    // semicolon lets callers append further statements.
    return "INSERT INTO clip_item (id, kind, create_time, update_time, content_hash) VALUES ('" +
           std::string(id) + "', 'Text', 1, 1, 'h');";
}

// Counts the entries still held, which falls below the generation once something has been pruned.
std::int64_t log_entries(StoreConnection& store) {
    return query_int(store.handle(), "SELECT count(*) FROM clip_change_log");
}

// Changed ids come back in sorted order, so an expected list built from generated ids has to be
// sorted before it is compared.
Ids sorted(Ids ids) {
    std::ranges::sort(ids);
    return ids;
}

using ClipChangeLogTest = test::StoreFixture;

// Works in phases. Each notes the generation at its end, and the next one asks for changes from
// that point, so ids from earlier phases must not show up again unless they were written again.
TEST_F(ClipChangeLogTest, WritesThroughTheTablesAndByAnotherProgramAreLoggedDurably) {
    StoreConnection store = open_native_store();
    EXPECT_EQ(generation_of(store), 0);
    EXPECT_EQ(changed_since(store, 0), Ids{});

    ClipRecord first = new_text_clip("first", "editor");
    ClipRecord second = new_text_clip("second", "editor");
    ASSERT_TRUE(insert_clip_item_row(store, first, true).has_value());
    ASSERT_TRUE(insert_clip_item_row(store, second, true).has_value());
    const std::int64_t after_inserts = generation_of(store);
    // The check is for growth and not for an exact number, so it does not depend on how many
    // entries one write makes.
    EXPECT_GT(after_inserts, 0);
    EXPECT_EQ(changed_since(store, 0), sorted({first.id, second.id}));

    first.is_top = true;
    ASSERT_TRUE(update_clip_item_row(store, first).has_value());
    const std::array<std::string, 1> removed{second.id};
    ASSERT_TRUE(delete_clip_items(store, removed).has_value());
    const std::int64_t after_own_writes = generation_of(store);
    EXPECT_GT(after_own_writes, after_inserts);
    // A deleted clip is reported like a changed one, although its row is gone; a reader has to
    // look the id up to tell the two apart.
    EXPECT_EQ(changed_since(store, after_inserts), sorted({first.id, second.id}));

    // Another program writes the file while the store has it open.
    {
        auto other = test::open_other_connection(database_path());
        exec_sql(other.get(), raw_clip_insert("from-other") +
                                  "UPDATE clip_item SET is_top = 0 "
                                  "WHERE id = '" +
                                  first.id + "';");
    }
    const std::int64_t after_other = generation_of(store);
    EXPECT_GT(after_other, after_own_writes);
    EXPECT_EQ(changed_since(store, after_own_writes), sorted({"from-other", first.id}));
    EXPECT_EQ(changed_since(store, after_other), Ids{});

    // The generation and the log are the file's: a new connection finds both as they were.
    store = StoreConnection{};
    // The first connection has been replaced by an empty one, so what is read from here on comes
    // from the file and not from state held in memory.
    StoreConnection reopened = open_native_store();
    EXPECT_EQ(generation_of(reopened), after_other);
    EXPECT_EQ(changed_since(reopened, after_own_writes), sorted({"from-other", first.id}));
    EXPECT_EQ(changed_since(reopened, after_other), Ids{});
}

// Each case prepares rows, then runs one write; the ids logged by that write alone.
TEST_F(ClipChangeLogTest, EachWriteLogsTheClipsWhoseSearchRowsItChanges) {
    struct Case {
        std::string_view name;
        // Rows the write needs; their own log entries fall before the generation that is read, so
        // they do not count.
        std::string setup;
        std::string write;
        // Sorted and without duplicates, as the log answers. An empty list means that the write
        // must leave no entry.
        Ids logged;
    };
    // A usage row belongs to the clip named after the prefix "clip_item_", so "clip_item_u" is
    // logged as "u". When an id changes, the old and the new clip are both affected: "c" renamed
    // to "d" logs both, while a move from "clip_item_u" to "favor_item_u" logs just "u". Deleting
    // all rows without a WHERE must still log each of them. In SQLite, INSERT OR REPLACE fires
    // delete triggers only when recursive triggers are on, so the insert has to log the replaced
    // clip by itself.
    const std::vector<Case> cases{
        {"clip insert", "", raw_clip_insert("c"), {"c"}},
        {"clip update",
         raw_clip_insert("c"),
         "UPDATE clip_item SET is_top = 1 WHERE id = 'c'",
         {"c"}},
        {"clip id change",
         raw_clip_insert("c"),
         "UPDATE clip_item SET id = 'd' WHERE id = 'c'",
         {"c", "d"}},
        {"clip id change of letter case",
         raw_clip_insert("c"),
         "UPDATE clip_item SET id = 'C' WHERE id = 'c'",
         {"C", "c"}},
        {"clip delete", raw_clip_insert("c"), "DELETE FROM clip_item WHERE id = 'c'", {"c"}},
        {"every clip deleted at once",
         raw_clip_insert("c") + raw_clip_insert("d"),
         "DELETE FROM clip_item",
         {"c", "d"}},
        {"clip replaced",
         raw_clip_insert("c"),
         "INSERT OR REPLACE INTO clip_item (id, kind, create_time, update_time, content_hash) "
         "VALUES ('c', 'Text', 2, 2, 'h2')",
         {"c"}},
        {"usage insert",
         "",
         "INSERT INTO usage_info (id, last_use_time, usage_count) VALUES ('clip_item_u', 5, 1)",
         {"u"}},
        {"usage update",
         "INSERT INTO usage_info (id, last_use_time, usage_count) VALUES ('clip_item_u', 5, 1)",
         "UPDATE usage_info SET usage_count = 2 WHERE id = 'clip_item_u'",
         {"u"}},
        {"usage upsert",
         "INSERT INTO usage_info (id, last_use_time, usage_count) VALUES ('clip_item_u', 5, 1)",
         "INSERT INTO usage_info (id, last_use_time, usage_count) VALUES ('clip_item_u', 6, 1) "
         "ON CONFLICT(id) DO UPDATE SET usage_count = usage_count + 1",
         {"u"}},
        {"usage delete",
         "INSERT INTO usage_info (id, last_use_time, usage_count) VALUES ('clip_item_u', 5, 1)",
         "DELETE FROM usage_info WHERE id = 'clip_item_u'",
         {"u"}},
        {"usage key moved to another clip",
         "INSERT INTO usage_info (id, last_use_time, usage_count) VALUES ('clip_item_u', 5, 1)",
         "UPDATE usage_info SET id = 'clip_item_v' WHERE id = 'clip_item_u'",
         {"u", "v"}},
        {"usage key moved off the clips",
         "INSERT INTO usage_info (id, last_use_time, usage_count) VALUES ('clip_item_u', 5, 1)",
         "UPDATE usage_info SET id = 'favor_item_u' WHERE id = 'clip_item_u'",
         {"u"}},
        {"usage key moved onto the clips",
         "INSERT INTO usage_info (id, last_use_time, usage_count) VALUES ('favor_item_u', 5, 1)",
         "UPDATE usage_info SET id = 'clip_item_u' WHERE id = 'favor_item_u'",
         {"u"}},
        {"favorite usage",
         "",
         "INSERT INTO usage_info (id, last_use_time, usage_count) VALUES ('favor_item_f', 5, 1);"
         "UPDATE usage_info SET usage_count = 3 WHERE id = 'favor_item_f';"
         "DELETE FROM usage_info WHERE id = 'favor_item_f'",
         {}},
        // The clip reads join usage rows by the exact key, so these belong to no clip.
        {"keys that only look like clip keys",
         "",
         "INSERT INTO usage_info (id, last_use_time, usage_count) VALUES "
         "('Clip_item_x', 5, 1), ('clip_itemx', 5, 1), ('xclip_item_x', 5, 1)",
         {}},
        {"other tables",
         "",
         "INSERT INTO kv (key, value) VALUES ('clip_item_k', 'v');"
         "INSERT INTO text_action (id, payload) VALUES ('clip_item_t', '{}')",
         {}},
    };
    // One store stays open over all cases while other connections write, so it has to see their
    // entries without being reopened.
    StoreConnection store = open_native_store();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // This clearing is logged as well, and the log itself is not emptied, so numbers run on
        // from case to case.
        exec_sql_as_other_program(database_path(),
                                  "DELETE FROM clip_item; DELETE FROM usage_info; " + c.setup);
        // Must be read after the setup and before the write; any earlier, and the clearing and the
        // setup would appear among the logged ids.
        const std::int64_t before = generation_of(store);
        exec_sql_as_other_program(database_path(), c.write);
        EXPECT_EQ(changed_since(store, before), c.logged);
    }
}

TEST_F(ClipChangeLogTest, UsageRecordedThroughTheStoreIsLoggedUnderTheClipId) {
    StoreConnection store = open_native_store();
    // The key is the prefix plus the clip id, and the log holds the id without the prefix. The
    // favorite recorded next must leave no entry.
    ASSERT_TRUE(record_item_usage(store, std::string(kClipUsageKeyPrefix) + "used").has_value());
    ASSERT_TRUE(record_item_usage(store, std::string(kFavorUsageKeyPrefix) + "fav").has_value());
    EXPECT_EQ(changed_since(store, 0), Ids{"used"});
}

// Follows one log from new through partly pruned and emptied to growing again. A generation g can
// be answered while entries g + 1 up to the newest are all present, or when g is the newest
// itself.
TEST_F(ClipChangeLogTest, AnswersOnlyWhenTheLogStillReachesBack) {
    StoreConnection store = open_native_store();
    // A new log: only its own generation is reachable.
    EXPECT_EQ(changed_since(store, 0), Ids{});
    // The log stands at 0, so 1 lies ahead of it and cannot have come from this file.
    EXPECT_EQ(changed_since(store, 1), std::nullopt);
    EXPECT_EQ(changed_since(store, -1), std::nullopt);

    // Each insert makes exactly one entry, so "a" is number 1 and "e" number 5. All the numbers
    // below rest on that.
    for (const char* id : {"a", "b", "c", "d", "e"}) {
        exec_sql(store.handle(), raw_clip_insert(id));  // entries 1 to 5
    }
    // Reading the log is no write: the connection's change stamp stays.
    const auto before_reads = read_store_change_stamp(store);
    ASSERT_EQ(generation_of(store), 5);
    EXPECT_EQ(changed_since(store, 0), (Ids{"a", "b", "c", "d", "e"}));
    EXPECT_EQ(read_store_change_stamp(store), before_reads);
    EXPECT_EQ(changed_since(store, -1), std::nullopt);
    // Generation 3 has already seen entries 1 to 3, which leaves 4 and 5, "d" and "e".
    EXPECT_EQ(changed_since(store, 3), (Ids{"d", "e"}));
    EXPECT_EQ(changed_since(store, 5), Ids{});
    EXPECT_EQ(changed_since(store, 6), std::nullopt);  // from another database
    // Each number names the id it logged; numbers not given name none.
    EXPECT_EQ(entry_at(store, 3), std::optional<std::string>("c"));
    // Numbering starts at 1 and has reached 5, so 6 is not given yet and 0 never is.
    EXPECT_EQ(entry_at(store, 6), std::optional<std::string>());
    EXPECT_EQ(entry_at(store, 0), std::optional<std::string>());

    // The prune changes no clip row, and the change journal says so.
    const auto before_prune = read_store_change_stamp(store);
    prune_through(store, 2);
    const auto after_prune = read_store_change_stamp(store);
    // Both stamps are dereferenced below, so the test stops if either could not be read.
    ASSERT_TRUE(before_prune.has_value() && after_prune.has_value());
    // Deleting log entries is a write to the database, so the stamp moves even though no clip
    // changed. The journal must then answer with an empty list, which says that the step between
    // the stamps is known and touched no clip.
    EXPECT_NE(*before_prune, *after_prune);
    EXPECT_EQ(store.change_journal.ids_between(*before_prune, *after_prune), Ids{});
    EXPECT_EQ(generation_of(store), 5);
    // Entries 3 to 5 are left. Generation 1 would need entry 2, which is gone, while generation 2
    // needs 3 and later and can still be answered.
    EXPECT_EQ(changed_since(store, 1), std::nullopt);
    EXPECT_EQ(changed_since(store, 2), (Ids{"c", "d", "e"}));
    EXPECT_EQ(changed_since(store, 4), Ids{"e"});
    EXPECT_EQ(entry_at(store, 2), std::optional<std::string>());  // trimmed
    EXPECT_EQ(entry_at(store, 5), std::optional<std::string>("e"));

    // Emptied: the generation stays and is the one point still reachable.
    prune_through(store, 5);
    EXPECT_EQ(log_entries(store), 0);
    // The number cannot be taken from the newest entry, as there is none now. If it fell back to
    // 0, later entries would reuse numbers that readers already hold.
    EXPECT_EQ(generation_of(store), 5);
    EXPECT_EQ(changed_since(store, 4), std::nullopt);
    EXPECT_EQ(changed_since(store, 5), Ids{});
    EXPECT_EQ(changed_since(store, 6), std::nullopt);

    // An emptied log goes on numbering where it stopped.
    exec_sql(store.handle(), "UPDATE clip_item SET is_top = 1 WHERE id = 'a'");
    EXPECT_EQ(generation_of(store), 6);
    // Entry 6 follows directly on generation 5, so 5 can be answered again. Generation 4 would
    // still need entry 5 and stays out of reach.
    EXPECT_EQ(changed_since(store, 5), Ids{"a"});
    EXPECT_EQ(changed_since(store, 4), std::nullopt);

    // An id changed many times is listed once.
    exec_sql(store.handle(),
             "UPDATE clip_item SET is_top = 0 WHERE id = 'a';"
             "UPDATE clip_item SET is_top = 1 WHERE id = 'a'");
    // Entries 6, 7 and 8 all name "a".
    EXPECT_EQ(changed_since(store, 5), Ids{"a"});
}

// Trims run at multiples of the interval, not on every write, so the log may grow past its bound
// by up to one interval. Were the bound 1000 and the interval 200, there would be 1700 writes, the
// last trim at 1600, 1100 entries left and 601 the oldest of them.
TEST_F(ClipChangeLogTest, TheLogBoundsItselfWhileTheGenerationCountsEveryEntry) {
    StoreConnection store = open_native_store();
    // Several trims, ending between two of them.
    constexpr std::int64_t kWrites = kClipChangeLogBound + 3 * kClipChangeLogPruneEvery + 100;
    // The recursive query inserts all rows in one statement, and the triggers run for each row,
    // trims included. Row i is the i-th write, so clip id and entry number are the same here.
    exec_sql(store.handle(),
             "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                 std::to_string(kWrites) +
                 ") INSERT INTO usage_info (id, last_use_time, usage_count) "
                 "SELECT 'clip_item_' || i, i, 1 FROM n");
    EXPECT_EQ(generation_of(store), kWrites);
    // The last trim, at the newest multiple of the interval, kept exactly the bound.
    const std::int64_t last_trim = kWrites / kClipChangeLogPruneEvery * kClipChangeLogPruneEvery;
    EXPECT_EQ(log_entries(store), kClipChangeLogBound + (kWrites - last_trim));
    EXPECT_LE(log_entries(store), kClipChangeLogBound + kClipChangeLogPruneEvery);
    // The last trim kept as many entries as the bound, counted back from last_trim and including
    // it, hence the + 1.
    const std::int64_t oldest_kept = last_trim - kClipChangeLogBound + 1;
    EXPECT_EQ(query_int(store.handle(), "SELECT min(seq) FROM clip_change_log"), oldest_kept);

    // The generation just before the oldest kept entry is the earliest that can be answered. One
    // step further back would need an entry that has been trimmed.
    EXPECT_EQ(changed_since(store, oldest_kept - 2), std::nullopt);
    const Changed reachable = changed_since(store, oldest_kept - 1);
    ASSERT_TRUE(reachable.has_value());
    // Every entry names a different clip here, so the number of ids equals the number of entries.
    EXPECT_EQ(static_cast<std::int64_t>(reachable->size()), log_entries(store));
    EXPECT_EQ(changed_since(store, kWrites - 1), Ids{std::to_string(kWrites)});
}

// Opening a native file adds whatever part of the log it lacks. Clips that are already there get
// no entries; the log starts at 0 and records changes from then on.
TEST_F(ClipChangeLogTest, AFileFromBeforeTheLogGetsItAtOpen) {
    {
        // The inner scope ends this connection before the tables are changed, so the later open
        // works on the file as an old one.
        StoreConnection store = open_native_store();
        exec_sql(store.handle(), raw_clip_insert("old"));
    }
    // A file of an earlier version: the clip tables without the log.
    exec_sql_as_other_program(database_path(),
                              "DROP TRIGGER clip_change_log_clip_insert;"
                              "DROP TRIGGER clip_change_log_clip_update;"
                              "DROP TRIGGER clip_change_log_clip_delete;"
                              "DROP TRIGGER clip_change_log_usage_insert;"
                              "DROP TRIGGER clip_change_log_usage_update;"
                              "DROP TRIGGER clip_change_log_usage_delete;"
                              "DROP TRIGGER clip_change_log_bound;"
                              "DROP TABLE clip_change_log;");
    StoreConnection store = open_native_store();
    // The whole set is compared, so a trigger that is missing, misnamed or set on the wrong table
    // fails the test. GLOB matches letter case and takes the underscore literally, unlike LIKE.
    EXPECT_EQ(query_rows(store.handle(),
                         "SELECT type, name, tbl_name FROM sqlite_master "
                         "WHERE name GLOB 'clip_change_log*' ORDER BY type, name"),
              (std::vector<std::string>{
                  "table|clip_change_log|clip_change_log",
                  "trigger|clip_change_log_bound|clip_change_log",
                  "trigger|clip_change_log_clip_delete|clip_item",
                  "trigger|clip_change_log_clip_insert|clip_item",
                  "trigger|clip_change_log_clip_update|clip_item",
                  "trigger|clip_change_log_usage_delete|usage_info",
                  "trigger|clip_change_log_usage_insert|usage_info",
                  "trigger|clip_change_log_usage_update|usage_info",
              }));
    EXPECT_EQ(generation_of(store), 0);
    // The clip is older than the log, yet its deletion has to be logged like any other.
    exec_sql_as_other_program(database_path(), "DELETE FROM clip_item WHERE id = 'old'");
    EXPECT_EQ(changed_since(store, 0), Ids{"old"});
}

// A change made without its trigger leaves no trace, so no list of ids from before the gap can be
// complete. Opening the file restores the trigger and moves the generation on, which puts the
// earlier generations out of reach.
TEST_F(ClipChangeLogTest, WritesMadeWhileATriggerWasMissingCutOffEveryEarlierGeneration) {
    std::int64_t before_gap = 0;
    {
        StoreConnection store = open_native_store();
        exec_sql(store.handle(), raw_clip_insert("a") + raw_clip_insert("b"));
        // Kept outside the scope, as a reader would keep the generation it last saw while the
        // store was closed.
        before_gap = generation_of(store);
    }
    // Another program drops a trigger and writes; the write leaves no entry.
    exec_sql_as_other_program(database_path(),
                              "DROP TRIGGER clip_change_log_clip_update;"
                              "UPDATE clip_item SET is_top = 1 WHERE id = 'a';");

    StoreConnection store = open_native_store();
    EXPECT_EQ(query_int(store.handle(),
                        "SELECT count(*) FROM sqlite_master WHERE name = "
                        "'clip_change_log_clip_update'"),
              1);
    const std::int64_t reopened = generation_of(store);
    EXPECT_GT(reopened, before_gap);
    // A list here would leave out "a", whose update was not logged. No value tells the reader to
    // start afresh.
    EXPECT_EQ(changed_since(store, before_gap), std::nullopt);
    // The generation after the reopening is a valid new starting point, and logging works again
    // from there.
    EXPECT_EQ(changed_since(store, reopened), Ids{});
    exec_sql(store.handle(), "UPDATE clip_item SET is_top = 0 WHERE id = 'a'");
    EXPECT_EQ(changed_since(store, reopened), Ids{"a"});
}

// The counterpart of the test above: with the log and all triggers in place, opening must not
// advance the generation, renumber entries or cut anything off.
TEST_F(ClipChangeLogTest, ReopeningAFileWithTheWholeLogLeavesItAsItWas) {
    std::int64_t generation = 0;
    std::vector<std::string> entries;
    {
        StoreConnection store = open_native_store();
        exec_sql(store.handle(), raw_clip_insert("a") + raw_clip_insert("b"));
        // Pruning makes the log begin at entry 2, so a log rebuilt or numbered anew at open would
        // show as a difference.
        prune_through(store, 1);
        generation = generation_of(store);
        entries = query_rows(store.handle(), "SELECT seq, id FROM clip_change_log ORDER BY seq");
    }
    StoreConnection store = open_native_store();
    EXPECT_EQ(generation_of(store), generation);
    EXPECT_EQ(query_rows(store.handle(), "SELECT seq, id FROM clip_change_log ORDER BY seq"),
              entries);
    // Entry 2, the insert of "b", is the one left, and generation 1 can still be answered after
    // the reopening.
    EXPECT_EQ(changed_since(store, 1), Ids{"b"});
}

using ClipChangeLogLegacyTest = test::LegacyStoreFixture;

// On the older edition's file each of the four log calls has to report an error. An empty list or
// no value would be wrong, since readers take those for "nothing changed" and "out of reach".
TEST_F(ClipChangeLogLegacyTest, TheOlderEditionsFileHasNoLog) {
    auto legacy = create_legacy_file();
    legacy.insert_row("clip_item", "c1", test::legacy_text_clip_document("c1", "one"), "t1");
    StoreConnection store = open_legacy_store();
    const CoreError expected = CoreError::sqlite(
        "the clip change log is kept only in the native store, not in the older edition's file");

    auto generation = read_clip_change_generation(store);
    ASSERT_FALSE(generation.has_value());
    EXPECT_EQ(generation.error(), expected);
    auto changed = clip_ids_changed_since(store, 0);
    ASSERT_FALSE(changed.has_value());
    EXPECT_EQ(changed.error(), expected);
    // Pruning through 0 would remove nothing even from a real log, but the call is refused all the
    // same.
    auto pruned = prune_clip_change_log(store, 0);
    ASSERT_FALSE(pruned.has_value());
    EXPECT_EQ(pruned.error(), expected);
    auto entry = read_clip_change_entry(store, 1);
    ASSERT_FALSE(entry.has_value());
    EXPECT_EQ(entry.error(), expected);

    // Both schemas of the legacy connection are searched, with a pattern open at both ends, so no
    // log table or trigger may have been created in either under a longer name.
    for (const char* schema : {"main", "mirror"}) {
        EXPECT_EQ(query_int(store.handle(), std::string("SELECT count(*) FROM ") + schema +
                                                ".sqlite_master WHERE name GLOB "
                                                "'*clip_change_log*'"),
                  0)
            << schema;
    }
}

}  // namespace
}  // namespace qm
