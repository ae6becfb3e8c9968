/*
 * Checks that clip, favorite and usage rows of a legacy database file end up correctly in the
 * mirror cache tables, and that the caches follow later changes to that file. Most fixture tests
 * write rows through a LegacyFile, open a store on it, which fills the caches, and then inspect
 * the caches by SQL. Later edits go through the same LegacyFile and reach the caches at the next
 * read or refresh. Three pieces of store state matter throughout: the list of unreadable rows, the
 * last projected data version, and the cache_loading flag that silences the cache triggers. The
 * global allocation operators are replaced so that one test can make a projection run out of
 * memory at a chosen point.
 */
#include "core/store/legacy_projection.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/model/clip_record.h"
#include "core/store/store_connection.h"
#include "core/store/store_execution.h"
#include "core/util/json.h"
#include "tests/core/store/legacy_fixture.h"
#include "tests/core/store/store_fixture.h"

// Allocation failure on demand, for the test of a projection that ends by an exception: while
// the calling thread is armed with n, its allocation n + 1 from then on throws std::bad_alloc,
// once. Other threads (the decoding workers) and unarmed threads (every other test of this
// program) allocate as usual.
namespace {

// Negative means unarmed. Being thread-local, the counter starts unarmed in each new thread, so
// arming the test thread cannot make a worker's allocation fail.
thread_local std::int64_t allocations_before_failure = -1;

bool allocation_fails_now() {
    if (allocations_before_failure < 0) {
        return false;
    }
    // The old value is compared and then lowered. Armed with 2, three calls see 2, 1 and 0; the
    // third fails and leaves -1. The counter thus disarms itself, and a negative value afterwards
    // tells the test that the failure was met.
    return allocations_before_failure-- == 0;
}

void* allocate(std::size_t size) {
    if (allocation_fails_now()) {
        throw std::bad_alloc();
    }
    // malloc(0) may return null, which would look like exhausted memory here, while operator new
    // has to return a non-null pointer even for size zero. One byte is requested instead.
    if (void* memory = std::malloc(size == 0 ? 1 : size)) {
        return memory;
    }
    throw std::bad_alloc();
}

}  // namespace

// Replaces the global operator for the whole test program, so its cost when unarmed must stay at
// one counter check.
void* operator new(std::size_t size) {
    return allocate(size);
}
void* operator new[](std::size_t size) {
    return allocate(size);
}
// Memory from the operators above comes from malloc, so the delete forms have to end in free. A
// null pointer needs no check, since free ignores it.
void operator delete(void* memory) noexcept {
    std::free(memory);
}
void operator delete[](void* memory) noexcept {
    std::free(memory);
}
// The compiler may pick the sized forms when it knows the object's size. The size is ignored
// because free does not need it.
void operator delete(void* memory, std::size_t) noexcept {
    std::free(memory);
}
void operator delete[](void* memory, std::size_t) noexcept {
    std::free(memory);
}

namespace qm {
namespace {

using test::LegacyFile;
using test::query_rows;
using test::revision_of;

// What the JSON reader says about a text that is not a document.
std::string json_reader_message(std::string_view text) {
    // Taking the wording from the reader itself keeps the tests independent of its exact text. If
    // the text parses after all, the expectation fails and an empty string is returned, because
    // there is then no error to read.
    auto parsed = parse_json(text, DuplicateKeys::KeepLast);
    EXPECT_FALSE(parsed.has_value());
    return parsed ? std::string() : parsed.error().detail;
}

// The expected chunks are row counts in file order, and their sum equals rows.
struct ChunkCase {
    std::size_t rows;
    std::size_t processors;
    std::vector<std::size_t> chunks;
};

TEST(LegacyProjectionChunks, OneWorkerPerStartedBlockUpToTheProcessors) {
    // The figures follow from blocks of 256 rows. 257 rows start a second block and so get two
    // workers; 1000 rows start four, capped at three processors. Each chunk takes the rounded-up
    // share and the last one the rest: 1000 / 3 rounds up to 334, giving 334, 334 and 332. Zero
    // rows give no chunk at all.
    const std::vector<ChunkCase> cases = {
        {0, 8, {}},
        {1, 8, {1}},
        {256, 8, {256}},
        {257, 8, {129, 128}},
        {257, 1, {257}},
        {513, 8, {171, 171, 171}},
        {1000, 3, {334, 334, 332}},
        {10000, 4, {2500, 2500, 2500, 2500}},
        {600, 0, {600}},  // an unknown processor count still gives one worker
    };
    for (const ChunkCase& c : cases) {
        EXPECT_EQ(plan_clip_decode_chunks(c.rows, c.processors), c.chunks)
            << c.rows << " rows on " << c.processors << " processors";
    }
}

TEST(LegacyProjectionNative, DoesNothing) {
    StoreConnection native;  // no database at all: any statement would fail
    // Both values of the flag are tried, since each has to return success before it reaches the
    // absent database.
    EXPECT_TRUE(refresh_legacy_cache(native, false).has_value());
    EXPECT_TRUE(refresh_legacy_cache(native, true).has_value());
}

// The helpers differ in whether they bring the cache up to date. cache_ids looks at the cache
// table as it stands, while read_ids and refresh first take in the file's changes, so a test about
// a stale or rolled-back cache has to use cache_ids.
class LegacyProjection : public test::LegacyStoreFixture {
protected:
    // Goes through the raw handle and not prepare_store_query, so no refresh is triggered and the
    // result is what the last committed projection left.
    static std::vector<std::string> cache_ids(StoreConnection& store) {
        return query_rows(store.handle(),
                          "SELECT id FROM mirror.stowlark_cache_clip_item ORDER BY id");
    }

    // The clip ids as the history reads them (the read first catches up with the file).
    static std::vector<std::string> read_ids(StoreConnection& store) {
        std::vector<std::string> ids;
        auto statement = prepare_store_query(store, "SELECT id FROM clip_item ORDER BY id");
        EXPECT_TRUE(statement.has_value()) << statement.error().message;
        // A failed step ends the loop just as the last row does, so an error here shows up as
        // missing ids in the caller's comparison.
        while (statement && statement->step().value_or(false)) {
            ids.push_back(statement->column_text(0));
        }
        return ids;
    }

    // Makes the store see the other program's commits, as a read does.
    static void refresh(StoreConnection& store) {
        auto done = refresh_legacy_cache_if_stale(store);
        // ASSERT leaves only this helper, not the calling test. The test goes on and its own
        // checks then run against the old cache.
        ASSERT_TRUE(done.has_value()) << done.error().message;
    }
};

TEST_F(LegacyProjection, ClipRowsCarryTheRecordColumnsAndRevision) {
    LegacyFile legacy = create_legacy_file();
    const std::string text_data =
        test::legacy_text_clip_document("t1", "hello", "2024-01-02T03:04:05+08:00", true);
    const std::string image_data = test::legacy_image_clip_document("i1", "pic.png", "abc");
    ASSERT_TRUE(legacy.insert_row("clip_item", "t1", text_data, "tok1"));
    ASSERT_TRUE(legacy.insert_row("clip_item", "i1", image_data, std::nullopt));
    StoreConnection store = open_legacy_store();

    // The revision covers Data and the token together, so it is computed from exactly the strings
    // inserted above. In the expected row, columns are joined by bars and SQL NULL is spelled out,
    // so the empty source_process shows as two adjacent bars. Times are milliseconds since 1970:
    // 1704067200 s for the start of 2024 plus 68645 s for 19:04:05 gives 1704135845000.
    const std::string text_revision = revision_of(text_data, "tok1");
    // 2024-01-02T03:04:05+08:00 is 2024-01-01T19:04:05Z: the offset is applied.
    EXPECT_EQ(
        query_rows(store.handle(),
                   "SELECT kind, title, body_text, html_data, file_paths, image_path, is_top, "
                   "source_process, content_hash, usage_count, create_time, update_time, "
                   "last_access, legacy_data, legacy_token, legacy_revision FROM "
                   "mirror.stowlark_cache_clip_item WHERE id='t1'"),
        std::vector<std::string>{
            "TextClipItem|NULL|hello|NULL|[]|NULL|1||" + text_content_hash("hello") +
            "|0|1704135845000|1704135845000|NULL|" + text_data + "|tok1|" + text_revision});
    // The JSON column is read separately and parsed back into a record, so the check does not
    // depend on how the whole text is laid out.
    auto extra = query_rows(store.handle(),
                            "SELECT extra_json FROM mirror.stowlark_cache_clip_item WHERE id='t1'");
    ASSERT_EQ(extra.size(), 1u);
    auto record = deserialize_clip_record(extra.front());
    ASSERT_TRUE(record.has_value());
    // The revision is kept twice, in the legacy_revision column and inside the record's JSON, and
    // the two have to agree.
    EXPECT_EQ(record->storage_revision, text_revision);
    EXPECT_EQ(record->body_text, "hello");
    auto object = parse_json_strict(extra.front());
    ASSERT_TRUE(object.has_value());
    EXPECT_EQ(std::prev(object->end()).key(), "storageRevision") << "appended after the record";

    // A relative image path is resolved against the image folder.
    const std::string image_path = (image_folder() / "pic.png").string();
    // The resolved path must appear both in the column and in the JSON. Unlike the text clip,
    // whose hash is computed from its body, the image clip keeps the hash "abc" given in its
    // document. Its missing token stays NULL and enters the revision as nullopt.
    EXPECT_EQ(query_rows(store.handle(),
                         "SELECT kind, image_path, content_hash, legacy_token IS NULL, "
                         "json_extract(extra_json,'$.imagePath'), legacy_revision FROM "
                         "mirror.stowlark_cache_clip_item WHERE id='i1'"),
              std::vector<std::string>{"ImageClipItem|" + image_path + "|abc|1|" + image_path +
                                       "|" + revision_of(image_data, std::nullopt)});
}

TEST_F(LegacyProjection, FavoriteAndUsageRowsAreProjected) {
    LegacyFile legacy = create_legacy_file();
    // Folder and item refer to each other: d1 lists f1 as a child and f1 names d1 as its parent.
    // Both directions are checked in the cache below.
    const std::string folder = test::legacy_favorite_folder_document("d1", "Work", {"f1"});
    const std::string item = test::legacy_favorite_text_document("f1", "Hi", "hi there", "d1");
    const std::string usage =
        test::legacy_usage_document("clip_item_t1", 4, "2024-01-02T03:04:05+00:00");
    // Year 1 is the .NET default date and stands for "no time". It has to become 0 in
    // last_use_time, not the large negative number that a plain conversion to milliseconds since
    // 1970 would give.
    const std::string unused =
        test::legacy_usage_document("favor_item_f1", 0, "0001-01-01T00:00:00");
    ASSERT_TRUE(legacy.insert_row("favor_item", "d1", folder, "tokd"));
    ASSERT_TRUE(legacy.insert_row("favor_item", "f1", item, "tokf"));
    // The file's table is called UsageInfo, while its cache is stowlark_cache_usage_info.
    ASSERT_TRUE(legacy.insert_row("UsageInfo", "clip_item_t1", usage, "toku"));
    ASSERT_TRUE(legacy.insert_row("UsageInfo", "favor_item_f1", unused, std::nullopt));
    StoreConnection store = open_legacy_store();

    EXPECT_EQ(query_rows(store.handle(),
                         "SELECT id, parent_id, is_folder, name, kind, body_text, children, "
                         "create_time, update_time, legacy_token, legacy_revision FROM "
                         "mirror.stowlark_cache_favor_item ORDER BY id"),
              (std::vector<std::string>{
                  "d1|NULL|1|Work|FavoriteClipItem||[\"f1\"]|1704164645000|1704164645000|tokd|" +
                      revision_of(folder, "tokd"),
                  "f1|d1|0|Hi|TextClipItem|hi there|[]|1704164645000|1704164645000|tokf|" +
                      revision_of(item, "tokf")}));
    // legacy_data must hold the document text unchanged. The last column is 0 for the row with a
    // token and 1 for the row without one.
    EXPECT_EQ(query_rows(store.handle(),
                         "SELECT id, last_use_time, usage_count, legacy_data, legacy_token IS NULL "
                         "FROM mirror.stowlark_cache_usage_info ORDER BY id"),
              (std::vector<std::string>{"clip_item_t1|1704164645000|4|" + usage + "|0",
                                        "favor_item_f1|0|0|" + unused + "|1"}));
}

TEST_F(LegacyProjection, EmptyLegacyTablesGiveEmptyCaches) {
    LegacyFile legacy = create_legacy_file();
    StoreConnection store = open_legacy_store();
    for (const char* table : {"clip_item", "favor_item", "usage_info"}) {
        EXPECT_EQ(query_rows(store.handle(),
                             std::string("SELECT count(*) FROM mirror.stowlark_cache_") + table),
                  std::vector<std::string>{"0"});
    }
    // The version has to be recorded even when there was nothing to project. A recorded version
    // that lags behind the file's would make the next read project again.
    auto version = read_data_version(store);
    ASSERT_TRUE(version.has_value());
    EXPECT_EQ(store.last_data_version, *version);
}

TEST_F(LegacyProjection, ManyRowsAreAllDecodedInOrder) {
    LegacyFile legacy = create_legacy_file();
    // One transaction around the inserts makes them a single commit in place of 700.
    ASSERT_TRUE(legacy.exec("BEGIN"));
    for (int i = 0; i < 700; ++i) {
        // Starting at 1000 keeps all ids at four digits, so text order equals numeric order and
        // min, max and ORDER BY give the expected ids.
        const std::string id = test::numbered_id("c", 1000 + static_cast<std::size_t>(i));
        ASSERT_TRUE(legacy.insert_row("clip_item", id,
                                      test::legacy_text_clip_document(id, "text " + id), id));
    }
    ASSERT_TRUE(legacy.exec("COMMIT"));
    StoreConnection store = open_legacy_store();
    // Body and token are both derived from the id, so the two sums reach 700 only if no row
    // received another row's document or token. 700 rows start three blocks, so with three or more
    // processors the decoded chunks also have to be joined again correctly.
    EXPECT_EQ(query_rows(store.handle(),
                         "SELECT count(*), min(id), max(id), sum(body_text = 'text ' || id), "
                         "sum(legacy_token = id) FROM mirror.stowlark_cache_clip_item"),
              std::vector<std::string>{"700|c1000|c1699|700|700"});
    // The upsert runs in query order, so the cache's row order follows the file's.
    EXPECT_EQ(query_rows(store.handle(),
                         "SELECT id FROM mirror.stowlark_cache_clip_item ORDER BY rowid LIMIT 1 "
                         "OFFSET 400"),
              std::vector<std::string>{"c1400"});
}

TEST_F(LegacyProjection, UnreadableClipRowsAreLeftOutAndListedInFileOrder) {
    // Damaged rows first, in the middle and last, so that they fall into different decoding
    // chunks wherever the machine has the processors for several.
    const std::vector<std::pair<int, std::string>> damaged = {
        {0, "{\"Id\":\"c1000\",\"CreateTime\":5,\"Item\":{\"ObjType\":1}}"},
        {300, "{\"Id\":\"c1300\"}"},
        {599, "not json"},
    };
    // With three or more processors, 600 rows split into chunks of 200, which puts positions 0,
    // 300 and 599 into the first, second and third chunk. The list must still come out in file
    // order, whichever worker finishes first.
    LegacyFile legacy = create_legacy_file();
    ASSERT_TRUE(legacy.exec("BEGIN"));
    for (int i = 0; i < 600; ++i) {
        const std::string id = test::numbered_id("c", 1000 + static_cast<std::size_t>(i));
        std::string data = test::legacy_text_clip_document(id, "text " + id);
        // Only the document is swapped; the id and token columns stay valid, so the row is refused
        // for its Data alone.
        for (const auto& [position, document] : damaged) {
            data = position == i ? document : data;
        }
        ASSERT_TRUE(legacy.insert_row("clip_item", id, data, "t-" + id));
    }
    ASSERT_TRUE(legacy.exec("COMMIT"));
    // Taken before the store is opened, so that the comparison further down would reveal any write
    // the projection makes to the file.
    const std::vector<std::string> stored = legacy.stored_rows("clip_item");
    StoreConnection store = open_legacy_store();

    ASSERT_EQ(store.unreadable_legacy_rows.size(), 3u);
    EXPECT_EQ(store.unreadable_legacy_rows[0],
              (UnreadableLegacyRow{"clip_item", "c1000", "C# 日期必须是 ISO 字符串。"}));
    EXPECT_EQ(store.unreadable_legacy_rows[1],
              (UnreadableLegacyRow{"clip_item", "c1300", "C# Data 缺少 Item。"}));
    EXPECT_EQ(store.unreadable_legacy_rows[2],
              (UnreadableLegacyRow{"clip_item", "c1599", json_reader_message("not json")}));
    // 600 rows less the three damaged ones leave 597. Since the first and last rows are among the
    // damaged, min and max move inwards to c1001 and c1598.
    EXPECT_EQ(query_rows(store.handle(),
                         "SELECT count(*), min(id), max(id), sum(body_text = 'text ' || id), "
                         "sum(id IN ('c1000','c1300','c1599')) FROM "
                         "mirror.stowlark_cache_clip_item"),
              std::vector<std::string>{"597|c1001|c1598|597|0"});
    EXPECT_EQ(legacy.stored_rows("clip_item"), stored) << "the file is left as it was";
    // Unreadable rows do not hold the version back: the projection counts as complete, and those
    // rows are examined again only when the file changes.
    auto version = read_data_version(store);
    ASSERT_TRUE(version.has_value());
    EXPECT_EQ(store.last_data_version, *version);
}

TEST_F(LegacyProjection, IncrementalRefreshFollowsTheOtherProgram) {
    // Each clip row stands for one kind of change: keep stays as it is, edit gets new Data under
    // its old token, gone is deleted, retok gets only a new token, and new is added later.
    LegacyFile legacy = create_legacy_file();
    ASSERT_TRUE(legacy.insert_row("clip_item", "keep", test::legacy_text_clip_document("keep", "k"),
                                  "t-keep"));
    ASSERT_TRUE(legacy.insert_row("clip_item", "edit", test::legacy_text_clip_document("edit", "e"),
                                  "t-edit"));
    ASSERT_TRUE(legacy.insert_row("clip_item", "gone", test::legacy_text_clip_document("gone", "g"),
                                  "t-gone"));
    ASSERT_TRUE(legacy.insert_row("clip_item", "retok",
                                  test::legacy_text_clip_document("retok", "r"), "t-old"));
    ASSERT_TRUE(legacy.insert_row("favor_item", "f1",
                                  test::legacy_favorite_text_document("f1", "F", "f"), "t-f1"));
    StoreConnection store = open_legacy_store();

    // Mark the unchanged row in the cache (silently, as a projection would write) to see that
    // the incremental projection does not decode it again.
    store.legacy->cache_loading->store(true);
    // While cache_loading is set the triggers stay silent, so the marker lands in the cache only.
    // Otherwise the update would be carried into the file and keep would no longer be an unchanged
    // row.
    test::exec_sql(store.handle(),
                   "UPDATE mirror.stowlark_cache_clip_item SET title='marker' WHERE id='keep'");
    // Has to be cleared again, or later writes through the cache would not reach the file.
    store.legacy->cache_loading->store(false);

    // The quotes in the search text make replace hit only the JSON string that is exactly "e", not
    // the id "edit". The token of that row stays t-edit, so a refresh that compared tokens alone
    // would miss the change.
    ASSERT_TRUE(
        legacy.exec("UPDATE clip_item SET Data=replace(Data,'\"e\"','\"edited\"') WHERE Id='edit';"
                    "DELETE FROM clip_item WHERE Id='gone';"
                    "UPDATE clip_item SET RowToken='t-new' WHERE Id='retok';"
                    "DELETE FROM favor_item WHERE Id='f1';"));
    ASSERT_TRUE(legacy.insert_row("clip_item", "new", test::legacy_text_clip_document("new", "n"),
                                  "t-new-row"));
    ASSERT_TRUE(legacy.insert_row(
        "UsageInfo", "clip_item_new",
        test::legacy_usage_document("clip_item_new", 1, "2024-01-02T03:04:05+00:00"), "t-u"));
    refresh(store);

    // The marker survives only if the row keep was not written again. The rows edit and retok show
    // that a change of Data or of the token is enough by itself to renew a row.
    EXPECT_EQ(query_rows(store.handle(),
                         "SELECT id, title, body_text, legacy_token FROM "
                         "mirror.stowlark_cache_clip_item ORDER BY id"),
              (std::vector<std::string>{"edit|NULL|edited|t-edit", "keep|marker|k|t-keep",
                                        "new|NULL|n|t-new-row", "retok|NULL|r|t-new"}));
    EXPECT_EQ(query_rows(store.handle(), "SELECT count(*) FROM mirror.stowlark_cache_favor_item"),
              std::vector<std::string>{"0"});
    EXPECT_EQ(
        query_rows(store.handle(), "SELECT id, usage_count FROM mirror.stowlark_cache_usage_info"),
        std::vector<std::string>{"clip_item_new|1"});
    auto version = read_data_version(store);
    ASSERT_TRUE(version.has_value());
    EXPECT_EQ(store.last_data_version, *version);
    EXPECT_FALSE(store.legacy->cache_loading->load());
}

// How the other program damages the clip row "b" after the set-up: a statement on the file and
// what the store then reports about the row.
struct DamageCase {
    const char* name;
    std::string damage;
    // Usually the plain id. An Id that is not text is reported as an SQL blob literal, so "b",
    // byte 0x62, becomes X'62'.
    std::string reported_id;
    std::string message;
};

TEST_F(LegacyProjection, ClipRowDamagedLaterLeavesTheCacheUntilRepaired) {
    LegacyFile legacy = create_legacy_file();
    const std::string good_b = test::legacy_text_clip_document("b", "two");
    ASSERT_TRUE(
        legacy.insert_row("clip_item", "a", test::legacy_text_clip_document("a", "one"), "t-a"));
    ASSERT_TRUE(legacy.insert_row("clip_item", "b", good_b, "t-b"));
    StoreConnection store = open_legacy_store();
    // Establishes the state that each case starts from; the repair at the end of the loop body
    // restores it for the next one.
    ASSERT_EQ(read_ids(store), (std::vector<std::string>{"a", "b"}));

    // The first four cases damage the content of Data: broken JSON, a missing part, a time turned
    // into a number, and a time with month 13 and day 45. The other four leave a value of the
    // wrong SQLite type in a column, which is reported without looking at the document.
    const std::vector<DamageCase> cases = {
        {"not JSON", "UPDATE clip_item SET Data='{\"Id\":\"b\",' WHERE Id='b'", "b",
         json_reader_message("{\"Id\":\"b\",")},
        {"refused by the conversion", "UPDATE clip_item SET Data='{\"Id\":\"b\"}' WHERE Id='b'",
         "b", "C# Data 缺少 Item。"},
        {"time not a string",
         "UPDATE clip_item SET Data=replace(Data,'\"2024-01-02T03:04:05+00:00\"','7') WHERE Id='b'",
         "b", "C# 日期必须是 ISO 字符串。"},
        {"time unparsable",
         "UPDATE clip_item SET Data=replace(Data,'2024-01-02T03','2024-13-45T03') WHERE Id='b'",
         "b", "C# 日期无效：2024-13-45T03:04:05+00:00。"},
        {"blob Data", "UPDATE clip_item SET Data=CAST(Data AS BLOB) WHERE Id='b'", "b",
         "Data must be text, found a blob"},
        {"NULL Data", "UPDATE clip_item SET Data=NULL WHERE Id='b'", "b",
         "Data must be text, found NULL"},
        {"blob token", "UPDATE clip_item SET RowToken=CAST(RowToken AS BLOB) WHERE Id='b'", "b",
         "RowToken must be text or NULL, found a blob"},
        {"blob Id", "UPDATE clip_item SET Id=CAST(Id AS BLOB) WHERE Id='b'", "X'62'",
         "Id must be text, found a blob"},
    };
    for (const DamageCase& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(legacy.exec(c.damage));
        // Taken after the damage and before row c is added, so c has to be deleted again before
        // the comparison below.
        const std::vector<std::string> stored = legacy.stored_rows("clip_item");

        // The next read no longer shows the row, and the row is listed.
        EXPECT_EQ(read_ids(store), std::vector<std::string>{"a"});
        ASSERT_EQ(store.unreadable_legacy_rows.size(), 1u);
        EXPECT_EQ(store.unreadable_legacy_rows[0],
                  (UnreadableLegacyRow{"clip_item", c.reported_id, c.message}));

        // A later projection for another change examines the row again: the list stays whole.
        ASSERT_TRUE(
            legacy.insert_row("clip_item", "c", test::legacy_text_clip_document("c", "3"), "t-c"));
        EXPECT_EQ(read_ids(store), (std::vector<std::string>{"a", "c"}));
        ASSERT_EQ(store.unreadable_legacy_rows.size(), 1u);
        EXPECT_EQ(store.unreadable_legacy_rows[0].id, c.reported_id);
        ASSERT_TRUE(legacy.exec("DELETE FROM clip_item WHERE Id='c'"));
        EXPECT_EQ(legacy.stored_rows("clip_item"), stored) << "the damaged row is left as it is";

        // Repaired, the row comes back and leaves the list.
        ASSERT_TRUE(legacy.exec("DELETE FROM clip_item WHERE Id IS NOT 'a'"));
        // Inserting the row afresh restores the text type of its columns as well as their values,
        // so one repair serves all the cases.
        ASSERT_TRUE(legacy.insert_row("clip_item", "b", good_b, "t-b"));
        EXPECT_EQ(read_ids(store), (std::vector<std::string>{"a", "b"}));
        EXPECT_TRUE(store.unreadable_legacy_rows.empty());
        EXPECT_EQ(query_rows(store.handle(),
                             "SELECT body_text FROM mirror.stowlark_cache_clip_item WHERE id='b'"),
                  std::vector<std::string>{"two"});
    }
}

TEST_F(LegacyProjection, FailedRefreshKeepsTheCacheAndTheListAndRetriesOnTheNextRead) {
    LegacyFile legacy = create_legacy_file();
    ASSERT_TRUE(
        legacy.insert_row("clip_item", "a", test::legacy_text_clip_document("a", "one"), "t-a"));
    // Gives the list an entry before the failure; with an empty list one could not tell "kept"
    // from "cleared".
    ASSERT_TRUE(legacy.insert_row("clip_item", "x", "not json", "t-x"));
    StoreConnection store = open_legacy_store();
    ASSERT_EQ(store.unreadable_legacy_rows.size(), 1u);
    const std::vector<UnreadableLegacyRow> listed = store.unreadable_legacy_rows;
    const std::int64_t version_before = store.last_data_version;

    // A favorite document that cannot be read still fails the whole projection.
    ASSERT_TRUE(legacy.exec("DELETE FROM clip_item"));
    ASSERT_TRUE(legacy.insert_row("favor_item", "f", "{\"Id\":\"f\"}", "t-f"));
    auto read = prepare_store_query(store, "SELECT id FROM clip_item");
    ASSERT_FALSE(read.has_value());
    EXPECT_EQ(read.error().message, "C# Data 缺少 Item。");
    // cache_ids is needed here, since read_ids would attempt the failing refresh again.
    EXPECT_EQ(cache_ids(store), std::vector<std::string>{"a"}) << "rolled back";
    EXPECT_EQ(store.unreadable_legacy_rows, listed) << "kept from the last committed projection";
    // The unchanged version is what makes the next read try again; had it advanced, the store
    // would take its old cache for current.
    EXPECT_EQ(store.last_data_version, version_before);
    EXPECT_FALSE(store.legacy->cache_loading->load());
    EXPECT_TRUE(store.bridge_ready);
    EXPECT_FALSE(store.latched_failure.has_value()) << "a refresh failure is not latched";

    // The document is pasted into a quoted SQL string, so it must not contain a single quote.
    ASSERT_TRUE(legacy.exec("UPDATE favor_item SET Data='" +
                            test::legacy_favorite_text_document("f", "F", "f") + "' WHERE Id='f'"));
    // The retry now applies both changes: the clip rows disappear, the entry for x with them, and
    // the favorite arrives.
    EXPECT_EQ(read_ids(store), std::vector<std::string>{});
    EXPECT_TRUE(store.unreadable_legacy_rows.empty());
    EXPECT_EQ(query_rows(store.handle(), "SELECT id FROM mirror.stowlark_cache_favor_item"),
              std::vector<std::string>{"f"});
}

TEST_F(LegacyProjection, AProjectionEndedByAnExceptionLeavesNoTransactionOrSilentTriggers) {
    // Clip rows only: they are decoded on worker threads, while the favorite and usage documents
    // would be decoded by SQL functions on this thread, whose JSON values cannot even be
    // destroyed without memory.
    LegacyFile legacy = create_legacy_file();
    ASSERT_TRUE(
        legacy.insert_row("clip_item", "a", test::legacy_text_clip_document("a", "one"), "t-a"));
    ASSERT_TRUE(
        legacy.insert_row("clip_item", "b", test::legacy_text_clip_document("b", "two"), "t-b"));
    StoreConnection store = open_legacy_store();

    // Each allocation of the projection on this thread fails in turn, until one projection runs
    // without meeting the failure.
    bool thrown = false;
    // If the projection makes five allocations on this thread, passes 0 to 4 each hit a different
    // one and pass 5 ends with the counter at 0, unfired, which ends the loop.
    for (std::int64_t allocations = 0;; ++allocations) {
        SCOPED_TRACE(allocations);
        bool threw = false;
        // Stays empty when the call throws, which keeps "no result" apart from a returned error.
        std::optional<StoreResult<void>> done;
        // Armed directly before the call and disarmed directly after it, so that the test
        // framework's own allocations are neither counted nor made to fail.
        allocations_before_failure = allocations;
        try {
            done = refresh_legacy_cache(store, false);
        } catch (const std::bad_alloc&) {
            threw = true;
        }
        // Must be read before the reset below, which would make the counter negative in either
        // case.
        const bool failure_met = allocations_before_failure < 0;
        allocations_before_failure = -1;
        // A single pass need not throw, as a failure may also come back as an error result. At
        // least one pass has to, or the exception path was not exercised.
        thrown = thrown || threw;
        ASSERT_FALSE(store.legacy->cache_loading->load());
        // SQLite returns nonzero here when no transaction is open.
        ASSERT_NE(sqlite3_get_autocommit(store.handle()), 0) << "a transaction was left open";
        // Only the pass without a failure has to succeed; the earlier ones are checked just for
        // what they leave behind.
        if (!failure_met) {
            ASSERT_TRUE(done.has_value() && done->has_value());
            break;
        }
    }
    EXPECT_TRUE(thrown) << "no allocation failure reached the caller as an exception";
    EXPECT_EQ(cache_ids(store), (std::vector<std::string>{"a", "b"}));

    // Writes through the cache reach the file again.
    ASSERT_TRUE(
        execute_store_statement_no_params(store, "DELETE FROM clip_item WHERE id='a'").has_value());
    EXPECT_EQ(legacy.count("SELECT count(*) FROM clip_item"), 1);
}

TEST_F(LegacyProjection, RefreshInsideACallersTransactionLeavesItAlone) {
    LegacyFile legacy = create_legacy_file();
    StoreConnection store = open_legacy_store();
    // The uncommitted row serves as a probe: a rollback by the projection would remove it along
    // with the transaction.
    test::exec_sql(store.handle(), "BEGIN; INSERT INTO stowlark_kv (key, value) VALUES ('k','v');");
    auto done = refresh_legacy_cache(store, true);
    EXPECT_FALSE(done.has_value()) << "a projection cannot nest in another transaction";
    EXPECT_FALSE(store.legacy->cache_loading->load());
    // COMMIT is an error in SQLite when no transaction is open, so this step also needs the
    // caller's transaction to have survived.
    test::exec_sql(store.handle(), "COMMIT;");
    EXPECT_EQ(legacy.count("SELECT count(*) FROM stowlark_kv"), 1)
        << "the caller's transaction was not rolled back";
}

}  // namespace
}  // namespace qm
