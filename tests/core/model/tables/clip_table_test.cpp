/*
 * Exercises the clip_item functions of clip_table.h against real SQLite files, in two layouts.
 * ClipTable opens a native store, writes through the table functions, then checks both what they
 * return and the raw rows read with plain SQL, some of which it damages on purpose first.
 * ClipTableLegacy runs the same functions over a file whose rows are JSON documents with a row
 * token, and checks that edits carry a matching revision. Usage counts live in rows apart from the
 * clips, so many tests write such a row and then check how a read merges it. The two soundness
 * tests close the store before the sqlite3 program inspects its file.
 */
#include "core/model/tables/clip_table.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "core/model/tables/favor_table.h"
#include "core/model/tables/usage_records.h"
#include "core/store/legacy_cache.h"
#include "core/store/legacy_documents/legacy_revision.h"
#include "core/store/store_execution.h"
#include "tests/core/model/tables/tables_test_support.h"
#include "tests/core/store/legacy_fixture.h"
#include "tests/core/store/store_fixture.h"

namespace qm {
namespace {

using test::clip_at;
using test::error_text;
using test::exec_sql;
using test::ids_of;
using test::query_int;
using test::query_rows;

// Absolute path, so the soundness tests can check that the program exists and skip themselves when
// it does not, rather than fail on such a machine.
constexpr const char* kSqlite3 = "/usr/bin/sqlite3";

// Runs "PRAGMA integrity_check" with the sqlite3 program on the closed file.
void expect_sqlite3_integrity_ok(const std::filesystem::path& file) {
    // The shell receives the path in single quotes, so it may hold spaces but must not hold a
    // single quote itself.
    const std::string command =
        std::string(kSqlite3) + " '" + file.string() + "' 'PRAGMA integrity_check;'";
    FILE* pipe = popen(command.c_str(), "r");
    // ASSERT in a helper returns from the helper only. The calling test is marked as failed but
    // runs on, which does no harm here because both callers end with this call.
    ASSERT_NE(pipe, nullptr);
    std::string output;
    std::array<char, 256> buffer{};
    // fgets hands over at most 255 characters at a time, so a long report arrives in pieces and is
    // joined before the comparison.
    while (fgets(buffer.data(), static_cast<int>(buffer.size()), pipe) != nullptr) {
        output += buffer.data();
    }
    // pclose waits for the program and gives its exit status, so a program that could not open the
    // file fails here even if it printed nothing. A sound database prints the single line "ok"; a
    // damaged one prints its problems in place of it.
    EXPECT_EQ(pclose(pipe), 0);
    EXPECT_EQ(output, "ok\n");
}

// Tests on the native layout. They share one connection, opened anew before each test, and reach
// past the table functions through its handle to plant or inspect raw rows.
class ClipTable : public test::StoreFixture {
protected:
    void SetUp() override { store_ = open_native_store(); }

    // Goes through the batch insert, which does not compare contents with the newest row, so
    // records with equal texts are all stored. A failure ends only this helper, and the test goes
    // on with its table unfilled.
    void insert_all(const std::vector<ClipRecord>& records) {
        ASSERT_TRUE(insert_clip_item_rows(store_, records).has_value());
    }

    // Writes the usage row directly, so a test can set pairs such as a count without a time. The
    // key is the clip id behind the "clip_item_" prefix, the values follow as time in milliseconds
    // and then count, and a second call for the same clip replaces the first row.
    void set_usage_row(const std::string& clip_id, std::int64_t last_use, std::int64_t count) {
        exec_sql(store_.handle(), "INSERT OR REPLACE INTO usage_info VALUES ('clip_item_" +
                                      clip_id + "'," + std::to_string(last_use) + "," +
                                      std::to_string(count) + ")");
    }

    // Assigning an empty StoreConnection lets go of the file before the fixture ends, which the
    // soundness test needs before it starts another program on it.
    StoreConnection store_;
};

// A clip with every optional field set, at a time with a sub-millisecond part.
ClipRecord full_clip() {
    // The quotes, the line break and the non-ASCII text have to survive both the plain column and
    // the JSON text of the record. The id and content hash are not set below, so they stay as
    // new_text_clip made them.
    ClipRecord record = new_text_clip("body \"quoted\"\n文本", "code.exe");
    record.kind = ClipKind::HtmlClipItem;
    record.title = "A title";
    record.html_data = "<b>bold</b>";
    record.html_source_url = "https://example.org/page";
    record.qq_rich_text = "<QQRichEditFormat/>";
    record.file_paths = {"/home/u/a.txt", "C:\\b \"c\".txt"};
    record.image_path = "/home/u/pic.png";
    record.is_top = true;
    record.sub_index = 7;
    // The nanoseconds show where precision is lost: the column keeps 1714567890123, cut to
    // milliseconds, while the JSON record keeps all of 123456789. The record read back can
    // therefore equal the original only if its time comes from the JSON.
    record.create_time = Instant{1'714'567'890, 123'456'789};
    record.update_time = Instant{1'714'567'899, 1'000'000};
    record.last_access = Instant{1'714'567'900, 500'000'000};
    record.usage_count = 4;
    record.execute_param = "--flag";
    record.description = "described";
    record.perceptual_hash = "ph";
    return record;
}

TEST_F(ClipTable, StoresTheRecordWholeAndItsColumnCopies) {
    const ClipRecord record = full_clip();
    // The result has two layers: the outer one tells whether the insert failed, the inner optional
    // holds the id of the stored row, or nothing when the insert was skipped.
    auto inserted = insert_clip_item_row(store_, record, false);
    ASSERT_TRUE(inserted.has_value()) << error_text(inserted);
    EXPECT_EQ(*inserted, std::optional<std::string>(record.id));

    auto read = select_clip_item_by_id(store_, record.id);
    ASSERT_TRUE(read.has_value()) << error_text(read);
    EXPECT_EQ(*read, record);

    // Two of the selected values are comparisons that must yield 1. The hash is compared inside
    // SQL, so its text need not appear in the expected row. json_extract with '$' gives the
    // document back in SQLite's compact form, so equality shows that extra_json was already stored
    // without extra spaces.
    EXPECT_EQ(
        query_rows(store_.handle(),
                   "SELECT kind, title, body_text, html_data, file_paths, image_path, "
                   "is_top, create_time, update_time, source_process, content_hash = '" +
                       record.content_hash +
                       "', last_access, usage_count, extra_json = json_extract(extra_json, "
                       "'$') FROM clip_item"),
        std::vector<std::string>{"HtmlClipItem|A title|body \"quoted\"\n文本|<b>bold</b>|"
                                 "[\"/home/u/a.txt\",\"C:\\\\b \\\"c\\\".txt\"]|/home/u/pic.png|1|"
                                 "1714567890123|1714567899001|code.exe|1|1714567900500|4|1"});
    // The stored text must also be byte for byte what serialize_clip_record gives, not merely
    // equivalent JSON.
    EXPECT_EQ(query_rows(store_.handle(), "SELECT extra_json FROM clip_item"),
              std::vector<std::string>{*serialize_clip_record(record)});
}

TEST_F(ClipTable, AbsentFieldsAreNullColumns) {
    ClipRecord record = clip_at("plain", 1000);
    // An empty list is the exception among the absent fields: its column holds the text "[]" and
    // not NULL, so SQL that looks for clips without files must not test for NULL.
    record.file_paths.clear();
    ASSERT_TRUE(insert_clip_item_row(store_, record, true).has_value());
    EXPECT_EQ(query_rows(store_.handle(),
                         "SELECT title IS NULL, html_data IS NULL, image_path IS NULL, "
                         "last_access IS NULL, file_paths, is_top FROM clip_item"),
              std::vector<std::string>{"1|1|1|1|[]|0"});
}

// The duplicate check looks at one row only, the newest by time. Pinning does not matter to it,
// although pinned clips come first in the lists: with "a" pinned at 1 and "b" at 5, the newest is
// "b", so a new "a" is stored.
TEST_F(ClipTable, InsertWithoutForceSkipsContentEqualToTheNewestRow) {
    struct Case {
        const char* name;
        std::vector<ClipRecord> existing;
        std::string new_text;
        bool force;
        bool stored;
    };
    const std::vector<Case> cases = {
        {"empty table", {}, "a", false, true},
        {"same as newest", {clip_at("old", 1), clip_at("a", 2)}, "a", false, false},
        {"same as newest, forced", {clip_at("a", 2)}, "a", true, true},
        {"same as an older row only", {clip_at("a", 1), clip_at("b", 2)}, "a", false, true},
        {"same as a pinned newest row",
         {clip_at("b", 1), clip_at("a", 5, true)},
         "a",
         false,
         false},
        {"same as a pinned older row", {clip_at("a", 1, true), clip_at("b", 5)}, "a", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one table, and a row left from an earlier case could be the newest one
        // and change the outcome.
        exec_sql(store_.handle(), "DELETE FROM clip_item");
        insert_all(c.existing);
        // Time 100 is later than that of any existing row in the cases, so the new record is the
        // latest clip whenever it is stored.
        const ClipRecord record = clip_at(c.new_text, 100);
        auto inserted = insert_clip_item_row(store_, record, c.force);
        ASSERT_TRUE(inserted.has_value()) << error_text(inserted);
        // A skipped insert is a success with an empty optional, not an error. Callers must look at
        // both layers before they use the id.
        EXPECT_EQ(inserted->has_value(), c.stored);
        if (c.stored) {
            EXPECT_EQ(**inserted, record.id);
        }
        EXPECT_EQ(query_int(store_.handle(), "SELECT count(*) FROM clip_item"),
                  static_cast<std::int64_t>(c.existing.size() + (c.stored ? 1 : 0)));
    }
}

TEST_F(ClipTable, InsertOfAnExistingIdFailsWithTheConstraintError) {
    const ClipRecord record = clip_at("a", 1);
    ASSERT_TRUE(insert_clip_item_row(store_, record, true).has_value());
    // The text differs and the insert is forced, so the content check cannot be what stops it.
    // Only the repeated id is left as the cause, and the error keeps SQLite's own wording with
    // "UNIQUE" in it.
    ClipRecord again = clip_at("other", 2);
    again.id = record.id;
    auto inserted = insert_clip_item_row(store_, again, true);
    ASSERT_FALSE(inserted.has_value());
    EXPECT_EQ(inserted.error().kind, CoreErrorKind::Sqlite);
    EXPECT_NE(inserted.error().detail.find("UNIQUE"), std::string::npos) << error_text(inserted);
}

TEST_F(ClipTable, BatchInsertStoresAllOrNothing) {
    std::vector<ClipRecord> batch = {clip_at("a", 1), clip_at("b", 2), clip_at("c", 3)};
    // The clash sits in the last record, so two rows have already gone in when the batch fails. A
    // count of 0 afterwards shows that these were rolled back too.
    batch[2].id = batch[0].id;
    auto failed = insert_clip_item_rows(store_, batch);
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error().kind, CoreErrorKind::Sqlite);
    EXPECT_EQ(query_int(store_.handle(), "SELECT count(*) FROM clip_item"), 0);

    // Equal contents in a row are all stored: the batch is forced.
    batch = {clip_at("same", 1), clip_at("same", 2), clip_at("same", 3)};
    ASSERT_TRUE(insert_clip_item_rows(store_, batch).has_value());
    EXPECT_EQ(query_int(store_.handle(), "SELECT count(*) FROM clip_item"), 3);
}

TEST_F(ClipTable, UpdateRewritesEveryColumnAndIgnoresMissingIds) {
    ClipRecord record = clip_at("before", 1000);
    ASSERT_TRUE(insert_clip_item_row(store_, record, true).has_value());

    // Nearly every field differs from the stored record, so a column that the update forgot would
    // keep its old value and show up in the query below. Only the id is carried over, since it
    // selects the row.
    ClipRecord changed = full_clip();
    changed.id = record.id;
    ASSERT_TRUE(update_clip_item_row(store_, changed).has_value());
    EXPECT_EQ(*select_clip_item_by_id(store_, record.id), changed);
    EXPECT_EQ(query_rows(store_.handle(),
                         "SELECT kind, is_top, create_time, last_access, usage_count FROM "
                         "clip_item"),
              std::vector<std::string>{"HtmlClipItem|1|1714567890123|1714567900500|4"});

    // An update of an unknown id reports success, yet adds no row. A caller cannot tell from the
    // result that nothing was written.
    const ClipRecord missing = clip_at("nobody", 5);
    auto updated = update_clip_item_row(store_, missing);
    EXPECT_TRUE(updated.has_value()) << error_text(updated);
    EXPECT_EQ(query_int(store_.handle(), "SELECT count(*) FROM clip_item"), 1);
}

TEST_F(ClipTable, DeleteCountsTheRowsThatExistedAndKeepsUsageRows) {
    const std::vector<ClipRecord> records = {clip_at("a", 1), clip_at("b", 2)};
    insert_all(records);
    set_usage_row(records[0].id, 5, 1);

    // The unknown id comes first, to show that it neither stops the deletion nor counts: two ids
    // are given and one row is reported.
    const std::vector<std::string> ids = {"no-such-id", records[0].id};
    auto deleted = delete_clip_items(store_, ids);
    ASSERT_TRUE(deleted.has_value()) << error_text(deleted);
    EXPECT_EQ(*deleted, 1U);
    EXPECT_EQ(query_rows(store_.handle(), "SELECT id FROM clip_item"),
              std::vector<std::string>{records[1].id});
    // The usage row of the deleted clip remains. Deleting a clip must not be relied on to clear
    // its usage history.
    EXPECT_EQ(query_int(store_.handle(), "SELECT count(*) FROM usage_info"), 1);

    auto none = delete_clip_items(store_, {});
    ASSERT_TRUE(none.has_value());
    EXPECT_EQ(*none, 0U);
}

TEST_F(ClipTable, ReadOfAMissingIdIsNotFound) {
    auto read = select_clip_item_by_id(store_, "0123abc");
    ASSERT_FALSE(read.has_value());
    EXPECT_EQ(error_text(read), "not found: 0123abc");
}

// A usage row replaces both the time and the count of the record as a pair, unless both of its
// values are 0, in which case the record's own values stand. With (0, 3) the time becomes the
// epoch, Instant{0, 0}, and not an absent value; with (5000, 0) the count drops from 9 to 0.
TEST_F(ClipTable, ReadByIdLaysAUsageRowOverTheRecordUnlessItIsEmpty) {
    struct Case {
        const char* name;
        std::optional<std::pair<std::int64_t, std::int64_t>> usage_row;  // (time, count)
        std::optional<Instant> last_access;
        std::int32_t usage_count;
    };
    const Instant own_time = from_unix_millis(1'000);
    const std::vector<Case> cases = {
        {"no usage row", std::nullopt, own_time, 9},
        {"row of zeros", std::pair{0, 0}, own_time, 9},
        {"used", std::pair{1'714'567'890'123, 3}, from_unix_millis(1'714'567'890'123), 3},
        {"count without time", std::pair{0, 3}, Instant{0, 0}, 3},
        {"time without count", std::pair{5'000, 0}, from_unix_millis(5'000), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClipRecord record = clip_at("x", 1);
        record.last_access = own_time;
        record.usage_count = 9;
        // All cases use the text "x" and the table is not emptied between them, so an insert
        // without force would be skipped from the second case on. It also relies on clip_at giving
        // a new id on each call.
        ASSERT_TRUE(insert_clip_item_row(store_, record, true).has_value());
        if (c.usage_row) {
            set_usage_row(record.id, c.usage_row->first, c.usage_row->second);
        }
        auto read = select_clip_item_by_id(store_, record.id);
        ASSERT_TRUE(read.has_value()) << error_text(read);
        EXPECT_EQ(read->last_access, c.last_access);
        EXPECT_EQ(read->usage_count, c.usage_count);
    }
}

TEST_F(ClipTable, ReadAllLaysEveryUsageRowOverItsRecord) {
    ClipRecord zeros = clip_at("zeros", 1);
    zeros.last_access = from_unix_millis(50);
    zeros.usage_count = 9;
    ClipRecord used = clip_at("used", 2);
    ClipRecord unused = clip_at("unused", 3);
    unused.usage_count = 2;
    insert_all({zeros, used, unused});
    // A row of zeros separates the two ways of reading: by id it leaves the record's 9 uses alone,
    // while the read of all turns them into 0 uses and no time.
    set_usage_row(zeros.id, 0, 0);
    set_usage_row(used.id, 7'000, 4);
    // A favorite's usage row never reaches a clip, even under the same id.
    exec_sql(store_.handle(),
             "INSERT INTO usage_info VALUES ('favor_item_" + unused.id + "', 9000, 8)");

    auto all = select_all_clip_items(store_);
    ASSERT_TRUE(all.has_value()) << error_text(all);
    ASSERT_EQ(ids_of(*all), (std::vector<std::string>{unused.id, used.id, zeros.id}));
    EXPECT_EQ((*all)[0].usage_count, 2);
    EXPECT_EQ((*all)[0].last_access, std::nullopt);
    EXPECT_EQ((*all)[1].usage_count, 4);
    EXPECT_EQ((*all)[1].last_access, from_unix_millis(7'000));
    // Unlike the read by id, the read of all clears the record's own values.
    EXPECT_EQ((*all)[2].usage_count, 0);
    EXPECT_EQ((*all)[2].last_access, std::nullopt);
}

// The order has four keys: pinned before unpinned, later time first, smaller sub-index first, and
// finally the order of insertion. So d precedes c, both at time 20, because its sub-index is 0
// against 1, and f precedes g, which ties with it in everything else.
TEST_F(ClipTable, ReadAllPutsPinnedFirstThenNewestThenSubIndex) {
    const ClipRecord a = clip_at("a", 10);
    const ClipRecord b = clip_at("b", 20, true);
    const ClipRecord c = clip_at("c", 20, false, 1);
    const ClipRecord d = clip_at("d", 20, false, 0);
    const ClipRecord e = clip_at("e", 5, true);
    const ClipRecord f = clip_at("f", 1);
    const ClipRecord g = clip_at("g", 1);
    insert_all({a, b, c, d, e, f, g});
    auto all = select_all_clip_items(store_);
    ASSERT_TRUE(all.has_value()) << error_text(all);
    EXPECT_EQ(ids_of(*all), (std::vector<std::string>{b.id, e.id, d.id, c.id, a.id, f.id, g.id}));
}

TEST_F(ClipTable, AnUndecodableRowFailsTheWholeRead) {
    const std::vector<ClipRecord> records = {clip_at("a", 1), clip_at("b", 2)};
    insert_all(records);
    // Cuts the JSON off in the middle while the other columns stay valid. The reads below fail all
    // the same, which shows that they decode extra_json and do not fall back on the column copies.
    exec_sql(store_.handle(),
             "UPDATE clip_item SET extra_json='{\"id\":' WHERE id='" + records[0].id + "'");

    auto by_id = select_clip_item_by_id(store_, records[0].id);
    ASSERT_FALSE(by_id.has_value());
    EXPECT_EQ(by_id.error().kind, CoreErrorKind::Json);
    // One bad record makes the whole list fail. It is not dropped silently, so a caller gets
    // either a complete history or an error.
    auto all = select_all_clip_items(store_);
    ASSERT_FALSE(all.has_value());
    EXPECT_EQ(all.error().kind, CoreErrorKind::Json);
    auto page = select_clip_page_with_pinned(store_, 10);
    ASSERT_FALSE(page.has_value());
    EXPECT_EQ(page.error().kind, CoreErrorKind::Json);
    // The other row is still readable on its own.
    EXPECT_TRUE(select_clip_item_by_id(store_, records[1].id).has_value());
}

TEST_F(ClipTable, ReadAllOfALongHistoryKeepsRowOrderAndAnswersTheFirstFailureInRowOrder) {
    // Long enough for the records to be decoded on several workers.
    std::vector<ClipRecord> records;
    // Times rise with the index, so the newest-first list is the records in reverse: records[289]
    // stands at position 299 - 289 = 10 and records[49] at position 250.
    for (int i = 0; i < 300; ++i) {
        records.push_back(clip_at("r" + std::to_string(i), i));
    }
    insert_all(records);
    auto all = select_all_clip_items(store_);
    ASSERT_TRUE(all.has_value()) << error_text(all);
    std::vector<std::string> newest_first;
    for (auto it = records.rbegin(); it != records.rend(); ++it) {
        newest_first.push_back(it->id);
    }
    EXPECT_EQ(ids_of(*all), newest_first);

    // Row 10 (newest first) undecodable, row 250 not text: the earlier row's failure answers,
    // and the other way round.
    const std::string& early = records[289].id;
    const std::string& late = records[49].id;
    struct Case {
        const char* early_value;
        const char* late_value;
        CoreErrorKind expected;
    };
    // The two kinds of damage swap places between the cases, so the expected error follows the
    // position and not the kind. Both rows are overwritten on each pass, which is why nothing has
    // to be restored in between. A read that reported whichever worker failed first could give
    // either answer.
    for (const Case& c : {Case{"'{\"id\":'", "NULL", CoreErrorKind::Json},
                          Case{"NULL", "'{\"id\":'", CoreErrorKind::Sqlite}}) {
        exec_sql(store_.handle(), "UPDATE clip_item SET extra_json=" + std::string(c.early_value) +
                                      " WHERE id='" + early + "'");
        exec_sql(store_.handle(), "UPDATE clip_item SET extra_json=" + std::string(c.late_value) +
                                      " WHERE id='" + late + "'");
        auto failed = select_all_clip_items(store_);
        ASSERT_FALSE(failed.has_value());
        EXPECT_EQ(failed.error().kind, c.expected);
    }
}

TEST_F(ClipTable, ARecordThatIsNotTextFailsWithTheColumnsTypeError) {
    struct Case {
        const char* name;
        const char* value;  // SQL expression that replaces the stored record
        const char* found;
    };
    // The blob holds the very bytes of a readable record and is refused nonetheless: the type of
    // the stored value is checked, not just whether its content could be decoded.
    const std::vector<Case> cases = {
        {"NULL", "NULL", "holds NULL"},
        // The same readable record, stored as a blob.
        {"blob", "CAST(extra_json AS BLOB)", "holds a blob"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        exec_sql(store_.handle(), "DELETE FROM clip_item");
        const std::vector<ClipRecord> records = {clip_at("a", 1), clip_at("b", 2)};
        insert_all(records);
        exec_sql(store_.handle(), std::string("UPDATE clip_item SET extra_json=") + c.value +
                                      " WHERE id='" + records[0].id + "'");

        // The four reads return different value types. Reducing each result to its optional error
        // lets them share one list, where an empty optional means that the read unexpectedly
        // succeeded.
        const auto failure = [](const auto& result) {
            return result ? std::optional<CoreError>() : std::optional<CoreError>(result.error());
        };
        const std::vector<std::pair<const char*, std::optional<CoreError>>> reads = {
            {"by id", failure(select_clip_item_by_id(store_, records[0].id))},
            {"all", failure(select_all_clip_items(store_))},
            {"page", failure(select_clip_page_with_pinned(store_, 10))},
            {"recent", failure(select_recent_clip_items(store_))},
        };
        for (const auto& [read, error] : reads) {
            ASSERT_TRUE(error.has_value()) << read;
            EXPECT_EQ(error->kind, CoreErrorKind::Sqlite) << read;
            // The message must name the column as well as the type found in it, since the error
            // kind alone does not tell which value was wrong.
            EXPECT_NE(error->detail.find("(extra_json)"), std::string::npos)
                << read << ": " << error->detail;
            EXPECT_NE(error->detail.find(c.found), std::string::npos)
                << read << ": " << error->detail;
        }
        EXPECT_TRUE(select_clip_item_by_id(store_, records[1].id).has_value());
    }
}

// Collects the SQL text of every statement that the store runs.
int trace_statement(unsigned /*type*/, void* context, void* /*statement*/, void* sql) {
    // For SQLITE_TRACE_STMT the last argument is the statement's SQL text with its placeholders
    // unexpanded, so the '?' marks can be counted later. The text is copied into the vector,
    // because the pointer belongs to SQLite.
    static_cast<std::vector<std::string>*>(context)->emplace_back(static_cast<const char*>(sql));
    return 0;
}

// The 1100 stored ids and 100 unknown ones make 1200, which are read in statements of 500, 500 and
// 200 parameters. Unknown ids are absent from the result and cause no error.
TEST_F(ClipTable, ReadByIdsGoesInChunksOf500AndSkipsMissingIds) {
    std::vector<ClipRecord> records;
    for (int i = 0; i < 1100; ++i) {
        records.push_back(clip_at("clip " + std::to_string(i), i));
    }
    insert_all(records);
    set_usage_row(records[1099].id, 0, 3);

    std::vector<std::string> ids = ids_of(records);
    for (int i = 0; i < 100; ++i) {
        ids.push_back("missing" + std::to_string(i));
    }
    std::vector<std::string> statements;
    sqlite3_trace_v2(store_.handle(), SQLITE_TRACE_STMT, trace_statement, &statements);
    auto found = select_clip_items_by_ids(store_, ids);
    // Tracing must stop before this test returns: the callback holds the address of the local
    // vector, while the connection outlives it.
    sqlite3_trace_v2(store_.handle(), 0, nullptr, nullptr);
    ASSERT_TRUE(found.has_value()) << error_text(found);

    std::vector<std::size_t> parameters;
    for (const std::string& sql : statements) {
        // The trace also records other statements that the read may run. Only the chunk queries
        // contain this text, so changing the alias or the spacing in the query makes the list of
        // counts come out empty.
        if (sql.find("WHERE c.id IN (") != std::string::npos) {
            parameters.push_back(static_cast<std::size_t>(std::ranges::count(sql, '?')));
        }
    }
    EXPECT_EQ(parameters, (std::vector<std::size_t>{500, 500, 200}));
    ASSERT_EQ(found->size(), 1100U);
    for (const ClipRecord& record : records) {
        ASSERT_TRUE(found->contains(record.id));
    }
    EXPECT_EQ(found->at(records[1099].id).usage_count, 3);
    // The usage row has a count but no time, so the time reads as the epoch. The first record has
    // no usage row at all, and its time stays absent.
    EXPECT_EQ(found->at(records[1099].id).last_access, Instant{});
    EXPECT_EQ(found->at(records[0].id).last_access, std::nullopt);

    statements.clear();
    sqlite3_trace_v2(store_.handle(), SQLITE_TRACE_STMT, trace_statement, &statements);
    auto none = select_clip_items_by_ids(store_, {});
    sqlite3_trace_v2(store_.handle(), 0, nullptr, nullptr);
    ASSERT_TRUE(none.has_value());
    EXPECT_TRUE(none->empty());
    // An empty id list is answered without running any SQL. A query with an empty IN list would
    // give the same result but fail here.
    EXPECT_TRUE(statements.empty());
}

TEST_F(ClipTable, RecentClipsAreTheNewest20WhateverTheirPinState) {
    std::vector<ClipRecord> records;
    for (int i = 1; i <= 100; ++i) {
        // Every second clip is pinned, so a query that put pinned clips first or left them out
        // would give a different list of 20.
        records.push_back(clip_at("clip " + std::to_string(i), i * 10, i % 2 == 0));
    }
    // Two rows among the newest share a time: the smaller sub-index comes first.
    records[98].create_time = records[99].create_time;
    records[98].sub_index = 1;
    insert_all(records);

    auto recent = select_recent_clip_items(store_);
    ASSERT_TRUE(recent.has_value()) << error_text(recent);
    std::vector<std::string> expected = {records[99].id, records[98].id};
    for (int i = 97; i >= 80; --i) {
        expected.push_back(records[i].id);
    }
    EXPECT_EQ(ids_of(*recent), expected);
}

// The limit is clamped, never rejected: 0, 1 and -7 all give 3 rows and 1000 gives 50. It applies
// to unpinned rows only; the pinned clip comes on top, so a limit of 10 returns 11 rows.
TEST_F(ClipTable, PageLimitIsHeldBetween3And50) {
    std::vector<ClipRecord> records;
    for (int i = 1; i <= 60; ++i) {
        records.push_back(clip_at("clip " + std::to_string(i), i));
    }
    // Time 0 makes the pinned clip the oldest row. It must still appear, and at the end, because
    // the page lists unpinned clips before pinned ones, the reverse of the read of all.
    const ClipRecord pinned = clip_at("pinned", 0, true);
    records.push_back(pinned);
    insert_all(records);

    const std::vector<std::pair<std::int32_t, std::size_t>> cases = {
        {0, 3}, {1, 3}, {-7, 3}, {3, 3}, {10, 10}, {50, 50}, {1000, 50}};
    for (const auto& [limit, unpinned] : cases) {
        SCOPED_TRACE(limit);
        auto page = select_clip_page_with_pinned(store_, limit);
        ASSERT_TRUE(page.has_value()) << error_text(page);
        ASSERT_EQ(page->size(), unpinned + 1);
        for (std::size_t i = 0; i < unpinned; ++i) {
            EXPECT_EQ((*page)[i].id, records[59 - i].id);
        }
        EXPECT_EQ(page->back().id, pinned.id);
    }
}

// Limit 3 leaves two places for five rows that share time 50. They go to sub-indexes 0 and 1,
// although these were inserted last, so neither insertion order nor an arbitrary cut may decide.
// The two pinned clips follow, newest first among themselves.
TEST_F(ClipTable, PageChoosesAmongRowsSharingTheBoundaryTimeBySubIndex) {
    const ClipRecord newest = clip_at("newest", 100);
    std::vector<ClipRecord> records = {newest};
    for (int sub_index = 4; sub_index >= 0; --sub_index) {
        records.push_back(clip_at("tied " + std::to_string(sub_index), 50, false, sub_index));
    }
    records.push_back(clip_at("oldest", 10));
    const ClipRecord old_pin = clip_at("old pin", 5, true);
    const ClipRecord new_pin = clip_at("new pin", 200, true);
    records.push_back(old_pin);
    records.push_back(new_pin);
    insert_all(records);
    // The usage row belongs to a tied row, so the merge is checked on a row that had to be chosen
    // at the boundary.
    set_usage_row(records[5].id, 0, 2);

    auto page = select_clip_page_with_pinned(store_, 3);
    ASSERT_TRUE(page.has_value()) << error_text(page);
    // records[5] is the tied row with sub-index 0, records[4] the one with 1.
    EXPECT_EQ(ids_of(*page), (std::vector<std::string>{newest.id, records[5].id, records[4].id,
                                                       new_pin.id, old_pin.id}));
    EXPECT_EQ((*page)[1].usage_count, 2);
    EXPECT_EQ((*page)[1].last_access, Instant{});
}

TEST_F(ClipTable, PageWithFewerRowsThanTheLimitListsThemAll) {
    const ClipRecord a = clip_at("a", 1);
    const ClipRecord b = clip_at("b", 2, true);
    insert_all({a, b});
    auto page = select_clip_page_with_pinned(store_, 20);
    ASSERT_TRUE(page.has_value()) << error_text(page);
    // The pinned clip is newer and still comes second, since the pinned group follows the unpinned
    // one even on a short page.
    EXPECT_EQ(ids_of(*page), (std::vector<std::string>{a.id, b.id}));
}

// The same clamp to 3 through 50 unpinned rows as for the page, but with the pinned clips in
// front. All of them are returned whatever the limit, so limit 1 gives 2 + 3 = 5 rows.
TEST_F(ClipTable, QuickPasteCandidatesListEveryPinnedClipFirstThenTheNewestUnpinned) {
    std::vector<ClipRecord> records;
    for (int i = 1; i <= 60; ++i) {
        records.push_back(clip_at("clip " + std::to_string(i), i));
    }
    const ClipRecord old_pin = clip_at("old pin", 0, true);
    const ClipRecord new_pin = clip_at("new pin", 1000, true);
    records.push_back(old_pin);
    records.push_back(new_pin);
    insert_all(records);
    // records[59] is the newest unpinned clip, so its merged count is expected at index 2, right
    // behind the two pinned ones.
    set_usage_row(records[59].id, 0, 4);

    const std::vector<std::pair<std::int32_t, std::size_t>> cases = {{-7, 3},  {1, 3},   {3, 3},
                                                                     {25, 25}, {50, 50}, {80, 50}};
    for (const auto& [limit, unpinned] : cases) {
        SCOPED_TRACE(limit);
        auto list = select_quick_paste_candidates(store_, limit);
        ASSERT_TRUE(list.has_value()) << error_text(list);
        ASSERT_EQ(list->size(), unpinned + 2);
        EXPECT_EQ((*list)[0].id, new_pin.id);
        EXPECT_EQ((*list)[1].id, old_pin.id);
        for (std::size_t i = 0; i < unpinned; ++i) {
            EXPECT_EQ((*list)[i + 2].id, records[59 - i].id);
        }
        EXPECT_EQ((*list)[2].usage_count, 4);
    }
}

// Unlike the page, this list may exceed its limit. The third newest row lies at time 50, so all
// five rows of that time are kept and 6 rows come back for limit 3, while "oldest" at time 10
// stays out. Code that uses the list must not size anything by the limit alone.
TEST_F(ClipTable, QuickPasteCandidatesKeepEveryRowTiedAtTheBoundaryInRowOrder) {
    const ClipRecord newest = clip_at("newest", 100);
    std::vector<ClipRecord> records = {newest};
    // Inserted with falling sub-indexes: row order, not sub-index, decides among the tied rows.
    for (int sub_index = 4; sub_index >= 0; --sub_index) {
        records.push_back(clip_at("tied " + std::to_string(sub_index), 50, false, sub_index));
    }
    records.push_back(clip_at("oldest", 10));
    insert_all(records);

    auto list = select_quick_paste_candidates(store_, 3);
    ASSERT_TRUE(list.has_value()) << error_text(list);
    EXPECT_EQ(ids_of(*list),
              (std::vector<std::string>{newest.id, records[1].id, records[2].id, records[3].id,
                                        records[4].id, records[5].id}));
}

TEST_F(ClipTable, QuickPasteCandidatesOfAShortOrEmptyHistory) {
    auto empty = select_quick_paste_candidates(store_, 25);
    ASSERT_TRUE(empty.has_value()) << error_text(empty);
    EXPECT_TRUE(empty->empty());

    const ClipRecord a = clip_at("a", 1);
    const ClipRecord b = clip_at("b", 2, true);
    insert_all({a, b});
    auto list = select_quick_paste_candidates(store_, 25);
    ASSERT_TRUE(list.has_value()) << error_text(list);
    EXPECT_EQ(ids_of(*list), (std::vector<std::string>{b.id, a.id}));

    // Only the unpinned row is damaged, yet the pinned one is not returned in its place: this read
    // too fails as a whole.
    exec_sql(store_.handle(), "UPDATE clip_item SET extra_json='{\"id\":' WHERE id='" + a.id + "'");
    auto broken = select_quick_paste_candidates(store_, 25);
    ASSERT_FALSE(broken.has_value());
    EXPECT_EQ(broken.error().kind, CoreErrorKind::Json);
}

TEST_F(ClipTable, CountsRowsByPinState) {
    auto empty = count_clip_items_by_pin(store_);
    ASSERT_TRUE(empty.has_value());
    // The first count is the unpinned clips and the second the pinned ones. An empty table gives
    // two zeros rather than an error.
    EXPECT_EQ(*empty, (ClipPinCounts{0, 0}));
    insert_all({clip_at("a", 1), clip_at("b", 2, true), clip_at("c", 3), clip_at("d", 4)});
    auto counts = count_clip_items_by_pin(store_);
    ASSERT_TRUE(counts.has_value());
    EXPECT_EQ(*counts, (ClipPinCounts{3, 1}));
}

// What a list-row mapper in the history service reads from each row, for these tests.
struct ListRow {
    std::string id;
    std::string kind;
    bool has_usage_row;
    // Stays empty when the filter's query has no text columns.
    std::string body_text;
};

// Keeps every row but image rows, reading the text column when it is there.
Result<ClipListRowStep<ListRow>> next_test_list_row(SqliteStatement& rows, std::string_view,
                                                    bool has_text_columns) {
    // Advances the cursor by one row per call and answers in one of four ways: an error, the end,
    // a skipped row, or a mapped row. Skipped and end must stay distinct, or the first image would
    // cut the listing short.
    auto stepped = rows.step();
    if (!stepped) {
        return std::unexpected(to_core_error(stepped.error()));
    }
    if (!*stepped) {
        return ClipListRowsEnd{};
    }
    // Columns are read by position: 0 is the id, 1 the kind and 7 is nonzero when the clip has a
    // usage row. A change to the order of the query's columns has to be followed here.
    ListRow row{rows.column_text(0), rows.column_text(1), rows.column_int64(7) != 0, ""};
    if (row.kind == "ImageClipItem") {
        return ClipListRowSkipped{};
    }
    // Without text columns the query has 10 columns, numbered 0 to 9, so column 10 exists only
    // when this flag is set.
    if (has_text_columns) {
        row.body_text = rows.column_text(10);
    }
    return row;
}

TEST_F(ClipTable, ListRowsReadTextColumnsOnlyForUrlFilters) {
    // Which filters ask for links is tested with the filters; here only that the query follows.
    const std::vector<std::pair<std::string, bool>> cases = {
        {"url", true},       {"  URL\t", true},          {"Mask:+130", true},
        {"mask:129", false}, {"mask:2147483648", false}, {"", false},
        {"text", false},
    };
    for (const auto& [filter, text_columns] : cases) {
        SCOPED_TRACE(filter);
        auto cursor = query_clip_list_rows(store_, filter);
        ASSERT_TRUE(cursor.has_value()) << error_text(cursor);
        EXPECT_EQ(cursor->has_text_columns, text_columns);
        // The flag and the real column count have to agree, because a mapper trusts the flag
        // before it reads the two extra columns.
        EXPECT_EQ(cursor->rows.column_count(), text_columns ? 12 : 10);
    }
}

TEST_F(ClipTable, ListRowsKeepTheMapperAcceptedRowsInQueryOrder) {
    // The image is newer than both text clips, so it falls in the middle of the query's order. The
    // rows after it must still be delivered once the mapper has skipped it.
    ClipRecord image = clip_at("image", 30);
    image.kind = ClipKind::ImageClipItem;
    const ClipRecord old_text = clip_at("old text", 10);
    const ClipRecord pinned = clip_at("pinned", 5, true);
    const ClipRecord new_text = clip_at("new text", 20);
    insert_all({image, old_text, pinned, new_text});
    set_usage_row(old_text.id, 1, 1);

    auto rows = select_clip_list_rows<ListRow>(store_, "url", next_test_list_row);
    ASSERT_TRUE(rows.has_value()) << error_text(rows);
    ASSERT_EQ(ids_of(*rows), (std::vector<std::string>{pinned.id, new_text.id, old_text.id}));
    EXPECT_EQ((*rows)[1].body_text, "new text");
    EXPECT_FALSE((*rows)[1].has_usage_row);
    EXPECT_TRUE((*rows)[2].has_usage_row);

    // Fails on its first call, before stepping the cursor. The error has to come out of
    // select_clip_list_rows unchanged, and no partial list may be returned.
    const ClipListRowMapper<ListRow> failing = [](SqliteStatement&, std::string_view,
                                                  bool) -> Result<ClipListRowStep<ListRow>> {
        return std::unexpected(CoreError::sqlite("mapper failed"));
    };
    auto failed = select_clip_list_rows<ListRow>(store_, "", failing);
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(error_text(failed), "sqlite: mapper failed");
}

// The file stays a sound SQLite database for the command-line tool after every kind of write.
TEST_F(ClipTable, FileStaysSoundForTheSqlite3Program) {
    if (!std::filesystem::exists(kSqlite3)) {
        GTEST_SKIP() << kSqlite3 << " is missing; integrity check not run";
    }
    std::vector<ClipRecord> records;
    // Text lengths run from 0 to 299 * 7 = 2093 bytes, so rows of very different sizes are
    // written, and the update below grows one of them from 35 to 5000 bytes.
    for (int i = 0; i < 300; ++i) {
        records.push_back(
            clip_at(std::string(static_cast<std::size_t>(i * 7), 'x'), i, i % 9 == 0));
    }
    insert_all(records);
    ClipRecord changed = records[5];
    changed.body_text = std::string(5000, 'y');
    ASSERT_TRUE(update_clip_item_row(store_, changed).has_value());
    const std::vector<std::string> doomed = {records[1].id, records[2].id, records[200].id};
    ASSERT_TRUE(delete_clip_items(store_, doomed).has_value());
    ASSERT_TRUE(record_item_usage(store_, "clip_item_" + records[3].id).has_value());
    const FavorRecord folder = test::favorite("folder", std::nullopt, true);
    ASSERT_TRUE(insert_favor_item_row(store_, folder, -1).has_value());
    ASSERT_TRUE(
        insert_favor_item_row(store_, test::favorite("item", "folder", false), -1).has_value());
    const std::vector<std::string> subtrees = {"folder"};
    ASSERT_TRUE(delete_favor_subtrees(store_, subtrees).has_value());
    // Lets go of the connection first, so that the other program checks a closed file.
    store_ = StoreConnection{};
    expect_sqlite3_integrity_ok(database_path());
}

}  // namespace
}  // namespace qm

namespace qm {
namespace {

using test::LegacyFile;

// Tests on the legacy layout. They hold a LegacyFile next to the store: it plays the other program
// that writes to the same file, and it also shows what the store really wrote.
class ClipTableLegacy : public test::LegacyStoreFixture {
protected:
    static ClipRecord read_clip(StoreConnection& store, const std::string& id) {
        // ASSERT cannot be used in a function that returns a value, so a failed read is recorded
        // and an empty record returned. The comparisons in the test then fail as well, without
        // reading an absent value.
        auto record = select_clip_item_by_id(store, id);
        EXPECT_TRUE(record.has_value()) << error_text(record);
        return record.value_or(ClipRecord{});
    }

    static std::string revision_of(LegacyFile& legacy, const std::string& id) {
        // Computes the expected revision from the document and token that are in the file now, so
        // the answer changes after every write. The row must exist, since its data is
        // dereferenced.
        return compute_legacy_revision(*legacy.data_of("clip_item", id),
                                       legacy.token_of("clip_item", id));
    }
};

TEST_F(ClipTableLegacy, ReadsTheDocumentsWithTheirRevisions) {
    LegacyFile legacy = create_legacy_file();
    legacy.insert_row("clip_item", "c1",
                      test::legacy_text_clip_document("c1", "one", "2024-01-02T03:04:05+00:00"),
                      "token1");
    legacy.insert_row(
        "clip_item", "c2",
        test::legacy_text_clip_document("c2", "two", "2024-01-03T03:04:05+00:00", true), "token2");
    legacy.insert_row("UsageInfo", "clip_item_c1",
                      test::legacy_usage_document("clip_item_c1", 3, "2024-02-01T00:00:00+00:00"),
                      "token3");
    StoreConnection store = open_legacy_store();

    auto all = select_all_clip_items(store);
    ASSERT_TRUE(all.has_value()) << error_text(all);
    ASSERT_EQ(ids_of(*all), (std::vector<std::string>{"c2", "c1"}));
    EXPECT_EQ((*all)[1].body_text, "one");
    EXPECT_EQ((*all)[1].usage_count, 3);
    // The document writes the time with the offset "+00:00" and the test with "Z". Both name the
    // same instant, so the parsed values are equal.
    EXPECT_EQ((*all)[1].last_access, *parse_rfc3339("2024-02-01T00:00:00Z"));
    EXPECT_EQ((*all)[0].storage_revision, revision_of(legacy, "c2"));
    EXPECT_EQ((*all)[1].storage_revision, revision_of(legacy, "c1"));
    EXPECT_EQ(read_clip(store, "c1").storage_revision, revision_of(legacy, "c1"));
    EXPECT_EQ(*count_clip_items_by_pin(store), (ClipPinCounts{1, 1}));

    auto page = select_clip_page_with_pinned(store, 3);
    ASSERT_TRUE(page.has_value()) << error_text(page);
    // The page turns the order around, as in the native layout: the unpinned c1 comes before the
    // pinned c2.
    EXPECT_EQ(ids_of(*page), (std::vector<std::string>{"c1", "c2"}));
    EXPECT_EQ((*page)[0].usage_count, 3);
}

TEST_F(ClipTableLegacy, NothingWorksBeforeTheBridgeIsReady) {
    create_legacy_file();
    // Opened with open_store and not open_legacy_store, so the history has not been loaded yet and
    // the calls below must answer with the loading message.
    StoreConnection store = open_store();
    const std::string loading = "sqlite: 剪贴板历史尚未加载完成。";
    EXPECT_EQ(error_text(select_all_clip_items(store)), loading);
    EXPECT_EQ(error_text(insert_clip_item_row(store, clip_at("a", 1), true)), loading);
    // Even an empty list of ids is refused here, while a ready store answers it with 0. The check
    // for readiness thus comes before the shortcut for having nothing to do.
    EXPECT_EQ(error_text(delete_clip_items(store, {})), loading);
    EXPECT_EQ(error_text(count_clip_items_by_pin(store)), loading);
}

TEST_F(ClipTableLegacy, WritesReachTheDocumentRows) {
    LegacyFile legacy = create_legacy_file();
    StoreConnection store = open_legacy_store();

    const ClipRecord record = clip_at("first text", 1'704'164'645'000);
    ASSERT_TRUE(insert_clip_item_row(store, record, false).has_value());
    EXPECT_EQ(legacy.value("SELECT json_extract(Data, '$.Item.Text') FROM clip_item WHERE Id=?1",
                           {record.id}),
              "first text");
    const std::optional<std::string> first_token = legacy.token_of("clip_item", record.id);
    ASSERT_TRUE(first_token.has_value());
    EXPECT_EQ(first_token->size(), 32U);

    // The insert without force sees the document row as the newest row.
    auto skipped = insert_clip_item_row(store, clip_at("first text", 1'704'164'646'000), false);
    ASSERT_TRUE(skipped.has_value()) << error_text(skipped);
    EXPECT_EQ(*skipped, std::nullopt);

    ClipRecord read = read_clip(store, record.id);
    EXPECT_EQ(read.storage_revision, revision_of(legacy, record.id));
    read.body_text = "changed text";
    read.is_top = true;
    auto updated = update_clip_item_row(store, read);
    ASSERT_TRUE(updated.has_value()) << error_text(updated);
    // json_extract turns the JSON value true into 1, hence the "|1" at the end.
    EXPECT_EQ(legacy.value("SELECT json_extract(Data, '$.Item.Text') || '|' || "
                           "json_extract(Data, '$.IsTop') FROM clip_item WHERE Id=?1",
                           {record.id}),
              "changed text|1");
    // The update must write a new token, as another program holding the old one could otherwise
    // not notice the change from the token.
    EXPECT_NE(legacy.token_of("clip_item", record.id), first_token);
    // The cache carries the new revision, so the next edit of a fresh read goes through.
    ClipRecord again = read_clip(store, record.id);
    EXPECT_EQ(again.storage_revision, revision_of(legacy, record.id));
    again.title = "titled";
    EXPECT_TRUE(update_clip_item_row(store, again).has_value());

    const std::vector<std::string> ids = {record.id, "missing"};
    auto deleted = delete_clip_items(store, ids);
    ASSERT_TRUE(deleted.has_value()) << error_text(deleted);
    EXPECT_EQ(*deleted, 1U);
    EXPECT_EQ(legacy.count("SELECT count(*) FROM clip_item"), 0);
}

TEST_F(ClipTableLegacy, BatchInsertStoresAllDocumentsOrNone) {
    LegacyFile legacy = create_legacy_file();
    StoreConnection store = open_legacy_store();
    std::vector<ClipRecord> batch = {clip_at("a", 1'000), clip_at("b", 2'000), clip_at("c", 3'000)};
    batch[2].id = batch[0].id;
    EXPECT_FALSE(insert_clip_item_rows(store, batch).has_value());
    EXPECT_EQ(legacy.count("SELECT count(*) FROM clip_item"), 0);
    // The read goes through the store as well as the file, so records of the failed batch must not
    // linger in what the store keeps in memory.
    auto all = select_all_clip_items(store);
    ASSERT_TRUE(all.has_value());
    EXPECT_TRUE(all->empty());

    batch[2] = clip_at("c", 3'000);
    ASSERT_TRUE(insert_clip_item_rows(store, batch).has_value());
    EXPECT_EQ(legacy.count("SELECT count(*) FROM clip_item"), 3);
}

TEST_F(ClipTableLegacy, UpdatesOfChangedOrUnknownRevisionsAreRefused) {
    LegacyFile legacy = create_legacy_file();
    legacy.insert_row("clip_item", "c1", test::legacy_text_clip_document("c1", "mine"), "t1");
    legacy.insert_row("clip_item", "c2", test::legacy_text_clip_document("c2", "other"), "t2");
    StoreConnection store = open_legacy_store();
    ClipRecord mine = read_clip(store, "c1");
    mine.body_text = "edited";

    ClipRecord without_revision = mine;
    // Without a revision the store cannot tell which version the edit is based on, so it refuses
    // even though the row has not changed.
    without_revision.storage_revision.reset();
    EXPECT_EQ(error_text(update_clip_item_row(store, without_revision)),
              "sqlite: 旧库条目缺少原始修订信息，请重新读取后保存。");

    // Another program rewrites the document we read: our copy is stale.
    const std::string theirs = test::legacy_text_clip_document("c1", "theirs");
    // Only Data changes and the token stays "t1". The edit is refused all the same, so comparing
    // tokens alone would not be enough.
    legacy.query("UPDATE clip_item SET Data=?1 WHERE Id='c1'", {theirs});
    EXPECT_EQ(error_text(update_clip_item_row(store, mine)),
              "sqlite: 数据已由其他程序修改，请重新读取后保存。");
    EXPECT_EQ(legacy.data_of("clip_item", "c1"), theirs);

    // Another program changes a different row: the revision holds, but the file moved on, so
    // the write waits for the next read.
    ClipRecord fresh = read_clip(store, "c1");
    fresh.body_text = "edited";
    legacy.query("UPDATE clip_item SET RowToken='t9' WHERE Id='c2'");
    EXPECT_EQ(error_text(update_clip_item_row(store, fresh)),
              "sqlite: 数据已由其他程序修改，请刷新后重试。");
    EXPECT_EQ(legacy.data_of("clip_item", "c1"), theirs);
    // Reading any row, here c2, makes the store catch up with the file. The record refused just
    // above is then accepted as it is, because the revision of c1 has not changed. Without this
    // read the update would be refused again.
    ASSERT_TRUE(select_clip_item_by_id(store, "c2").has_value());
    EXPECT_TRUE(update_clip_item_row(store, fresh).has_value());
    EXPECT_EQ(legacy.value("SELECT json_extract(Data, '$.Item.Text') FROM clip_item WHERE Id='c1'"),
              "edited");
}

TEST_F(ClipTableLegacy, FileStaysSoundForTheSqlite3Program) {
    if (!std::filesystem::exists(kSqlite3)) {
        GTEST_SKIP() << kSqlite3 << " is missing; integrity check not run";
    }
    {
        // The gate is enforced, so the fixture opens it for its own insert and shuts it again
        // afterwards. The store thus starts with a closed gate, and its inserts, updates and
        // deletes must get through by its own handling of it.
        LegacyFile legacy = create_legacy_file({.write_gate = true, .gate_enforced = true});
        legacy.exec("UPDATE __clip_versioned_write_gate SET Permit=1 WHERE TableName='clip_item'");
        legacy.insert_row("clip_item", "c1", test::legacy_text_clip_document("c1", "one"), "t1");
        legacy.exec("UPDATE __clip_versioned_write_gate SET Permit=0 WHERE TableName='clip_item'");
    }
    // Opened only after the block above has ended the fixture's LegacyFile, so the setup is
    // finished before the store reads the file.
    StoreConnection store = open_legacy_store();
    std::vector<ClipRecord> records;
    for (int i = 0; i < 50; ++i) {
        records.push_back(clip_at("clip " + std::to_string(i), 1'704'164'645'000 + i));
    }
    ASSERT_TRUE(insert_clip_item_rows(store, records).has_value());
    ClipRecord first = read_clip(store, "c1");
    first.body_text = "edited";
    ASSERT_TRUE(update_clip_item_row(store, first).has_value());
    const std::vector<std::string> doomed = {records[3].id, records[4].id};
    ASSERT_TRUE(delete_clip_items(store, doomed).has_value());
    ASSERT_TRUE(record_item_usage(store, "clip_item_c1").has_value());
    store = StoreConnection{};
    expect_sqlite3_integrity_ok(database_path());
}

}  // namespace
}  // namespace qm
