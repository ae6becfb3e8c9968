/*
 * Calls the store's custom SQL functions from real SQL on an in-memory database and checks the
 * values or errors that come back. The fixture opens a new database for each test and registers
 * the functions with a shared loading flag and a fixed image folder. The query helper runs one
 * statement and yields either its first value or the SQLite failure, which the small checkers then
 * unwrap or compare. Expected values are mostly complete JSON texts, so key order and time format
 * count as well as content.
 */
#include "core/store/store_sql_functions.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/store/legacy_documents/legacy_revision.h"
#include "core/util/expected.h"
#include "core/util/json.h"

namespace qm {
namespace {

// One SQL value as the tests see it.
using Cell = std::variant<std::monostate, std::int64_t, double, std::string>;

// Code and message are copied when the failure happens, because the next call on the connection
// overwrites both.
struct SqlFailure {
    int extended_code;
    std::string message;
};

struct CloseDatabase {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using Database = std::unique_ptr<sqlite3, CloseDatabase>;

// Each call gives a separate, empty database, so tables created in one test are never seen by
// another.
Database open_memory_database() {
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr),
              SQLITE_OK);
    sqlite3_extended_result_codes(db, 1);
    return Database(db);
}

// Runs one statement with the given parameters and returns the first column of its first row
// (NULL when there is no row), or the failure.
Expected<Cell, SqlFailure> query(sqlite3* db, const std::string& sql,
                                 const std::vector<Cell>& params = {}) {
    sqlite3_stmt* raw = nullptr;
    // Errors found while compiling, such as a function not allowed in an index expression, are
    // returned here in the same form as errors raised while running.
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &raw, nullptr) != SQLITE_OK) {
        return std::unexpected(SqlFailure{sqlite3_extended_errcode(db), sqlite3_errmsg(db)});
    }
    // Finalizes the statement on every return path. The failure below is still read in time, since
    // the return value is built before this guard is destroyed.
    const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> statement(raw, sqlite3_finalize);
    for (std::size_t i = 0; i < params.size(); ++i) {
        // SQLite numbers parameters from 1, so params[0] goes to ?1.
        const int index = static_cast<int>(i) + 1;
        if (const auto* text = std::get_if<std::string>(&params[i])) {
            sqlite3_bind_text(raw, index, text->data(), static_cast<int>(text->size()),
                              SQLITE_TRANSIENT);
        } else if (const auto* integer = std::get_if<std::int64_t>(&params[i])) {
            sqlite3_bind_int64(raw, index, *integer);
        } else if (const auto* real = std::get_if<double>(&params[i])) {
            sqlite3_bind_double(raw, index, *real);
        } else {
            sqlite3_bind_null(raw, index);
        }
    }
    const int step = sqlite3_step(raw);
    // Statements without rows, such as CREATE or INSERT, end here, so a NULL cell can mean either
    // no row or a NULL value.
    if (step == SQLITE_DONE) {
        return Cell{};
    }
    if (step != SQLITE_ROW) {
        return std::unexpected(SqlFailure{sqlite3_extended_errcode(db), sqlite3_errmsg(db)});
    }
    switch (sqlite3_column_type(raw, 0)) {
        case SQLITE_INTEGER:
            return Cell{static_cast<std::int64_t>(sqlite3_column_int64(raw, 0))};
        case SQLITE_FLOAT:
            return Cell{sqlite3_column_double(raw, 0)};
        case SQLITE_NULL:
            return Cell{};
        default:
            // Taking the length from SQLite keeps a text with embedded zero bytes whole. Blobs
            // also end up here and are returned as strings.
            return Cell{std::string(reinterpret_cast<const char*>(sqlite3_column_text(raw, 0)),
                                    static_cast<std::size_t>(sqlite3_column_bytes(raw, 0)))};
    }
}

// Reports a problem without stopping the test and returns an empty string, so the caller's own
// comparison usually fails as well and shows the expected text.
std::string text_of(const Expected<Cell, SqlFailure>& result) {
    if (!result) {
        ADD_FAILURE() << "statement failed: " << result.error().message;
        return {};
    }
    // The stored type must match; an integer result is not turned into text here.
    const auto* text = std::get_if<std::string>(&*result);
    if (text == nullptr) {
        ADD_FAILURE() << "not a text value";
        return {};
    }
    return *text;
}

// Works like text_of for integers: a real such as 1.0 is reported as a failure instead of being
// converted.
std::int64_t integer_of(const Expected<Cell, SqlFailure>& result) {
    if (!result) {
        ADD_FAILURE() << "statement failed: " << result.error().message;
        return 0;
    }
    const auto* integer = std::get_if<std::int64_t>(&*result);
    if (integer == nullptr) {
        ADD_FAILURE() << "not an integer value";
        return 0;
    }
    return *integer;
}

// A failure that the functions report: result code 1043 and the given message.
void expect_function_failure(const Expected<Cell, SqlFailure>& result, const std::string& message) {
    // Leaves the helper before error() is read on a result that holds a value.
    ASSERT_FALSE(result) << "the statement succeeded";
    EXPECT_EQ(result.error().extended_code, SQLITE_CONSTRAINT_FUNCTION);
    // Pins the number itself: 19 for a constraint failure plus 4 * 256 for the function variant
    // gives 1043.
    EXPECT_EQ(result.error().extended_code, 1043);
    // Compares the complete message, so a prefix or suffix added on the way through SQLite would
    // fail the test.
    EXPECT_EQ(result.error().message, message);
}

class StoreSqlFunctions : public ::testing::Test {
protected:
    void SetUp() override {
        db_ = open_memory_database();
        ASSERT_TRUE(register_store_sql_functions(db_.get(), loading_, kFolder));
    }

    sqlite3* db() { return db_.get(); }

    // Only used to build and compare path texts. No test here creates the folder.
    static inline const std::filesystem::path kFolder = "/data/Quillmarsh/Image";
    // Starts as true, and the connection shares this same flag, so a test can change it after
    // registration.
    std::shared_ptr<std::atomic<bool>> loading_ = std::make_shared<std::atomic<bool>>(true);
    Database db_;
};

TEST_F(StoreSqlFunctions, CacheLoadingReadsTheSharedFlagAtEveryCall) {
    EXPECT_EQ(integer_of(query(db(), "SELECT stowlark_cache_loading()")), 1);
    // The flag is changed without registering again, so a value captured at registration would
    // give the wrong answer below.
    loading_->store(false);
    EXPECT_EQ(integer_of(query(db(), "SELECT stowlark_cache_loading()")), 0);
    loading_->store(true);
    EXPECT_EQ(integer_of(query(db(), "SELECT stowlark_cache_loading()")), 1);
}

TEST_F(StoreSqlFunctions, RegisteredStateLivesAsLongAsTheConnection) {
    // The registered functions keep their own reference, so the flag stays valid for SQL calls
    // whatever the caller does with its pointer.
    EXPECT_GT(loading_.use_count(), 1);
    db_.reset();
    // Closing the connection gives that reference back. A count above 1 would mean registered
    // state had outlived the database.
    EXPECT_EQ(loading_.use_count(), 1);
}

TEST_F(StoreSqlFunctions, TimestampMsReadsRfc3339WithAnOffset) {
    const auto ms = [&](const char* text) {
        return integer_of(query(db(), "SELECT stowlark_timestamp_ms(?1)", {std::string(text)}));
    };
    const std::int64_t utc = ms("2024-05-01T12:34:56.789Z");
    // 2024-05-01 begins at second 1,714,521,600; 12:34:56 adds 45,296 seconds, and the fraction
    // supplies the last 789 milliseconds.
    EXPECT_EQ(utc, 1'714'566'896'789);
    EXPECT_EQ(ms("2024-05-01T12:34:56.789+08:00"), ms("2024-05-01T04:34:56.789Z"));
    // A positive offset means local time is ahead of UTC, so the instant is 8 * 3,600,000 =
    // 28,800,000 ms earlier.
    EXPECT_EQ(ms("2024-05-01T12:34:56.789+08:00"), utc - 8 * 3'600'000);
    EXPECT_EQ(ms("2024-05-01T12:34:56.7899Z"), utc);  // dropped, not rounded
    // A space in place of T and a lower-case z are accepted as well.
    EXPECT_EQ(ms("2024-05-01 12:34:56.789z"), utc);
    // Times before 1970 count backwards, so one millisecond before the epoch is -1.
    EXPECT_EQ(ms("1969-12-31T23:59:59.999Z"), -1);
    // A leap second is accepted and gives the same value as the following midnight.
    EXPECT_EQ(ms("2016-12-31T23:59:60Z"), ms("2017-01-01T00:00:00Z"));

    // NULL passes through as NULL, so a row without a time does not make the whole statement fail.
    const auto null = query(db(), "SELECT stowlark_timestamp_ms(NULL)");
    ASSERT_TRUE(null);
    EXPECT_TRUE(std::holds_alternative<std::monostate>(*null));

    // Without an offset the text does not name one instant, so it is refused instead of being read
    // as UTC or local time.
    const auto no_offset =
        query(db(), "SELECT stowlark_timestamp_ms(?1)", {std::string("2024-05-01 12:34:56")});
    ASSERT_FALSE(no_offset);
    EXPECT_EQ(no_offset.error().extended_code, SQLITE_CONSTRAINT_FUNCTION);
    // Only the quoted input is required in the message, which leaves the rest of the wording free.
    EXPECT_NE(no_offset.error().message.find("2024-05-01 12:34:56"), std::string::npos);

    // A number is refused, not converted to text first.
    const auto number = query(db(), "SELECT stowlark_timestamp_ms(5)");
    ASSERT_FALSE(number);
    EXPECT_EQ(number.error().extended_code, SQLITE_CONSTRAINT_FUNCTION);
}

TEST_F(StoreSqlFunctions, DocumentRevisionMatchesTheProjectionsRevision) {
    const std::string data = R"({"Id":"a"})";
    // A missing token and an empty one must give the same revision, or rows differing only in that
    // would look changed.
    EXPECT_EQ(text_of(query(db(), "SELECT stowlark_document_revision(?1, NULL)", {data})),
              text_of(query(db(), "SELECT stowlark_document_revision(?1, '')", {data})));
    // The SQL function and the C++ function must agree for the same data and token, as revisions
    // from both sides are meant to be comparable.
    EXPECT_EQ(text_of(query(db(), "SELECT stowlark_document_revision(?1, ?2)",
                            {data, std::string("tok")})),
              compute_legacy_revision(data, "tok"));
    // Only the second argument may be NULL; a revision without document text is an error.
    expect_function_failure(query(db(), "SELECT stowlark_document_revision(NULL, NULL)"),
                            "stowlark_document_revision: argument 1 must be text, found NULL");
    expect_function_failure(query(db(), "SELECT stowlark_document_revision('d', 5)"),
                            "stowlark_document_revision: argument 2 must be text, found an "
                            "integer");
}

TEST_F(StoreSqlFunctions, ReadDocumentDecodesRowsWithTheImageFolder) {
    // The picture is stored as a name relative to the image folder, so reading it has to add the
    // registered folder: pic.png becomes /data/Quillmarsh/Image/pic.png.
    const std::string image =
        R"({"Id":"c1","CreateTime":"2024-01-02T03:04:05Z","Item":{"ObjType":3,)"
        R"("RSource":{"IsInImageDir":true,"RPath":"pic.png"}}})";
    const std::string record = text_of(query(
        db(), "SELECT json_extract(stowlark_read_document('clip_item', 'c1', ?1), '$.imagePath')",
        {image}));
    EXPECT_EQ(record, "/data/Quillmarsh/Image/pic.png");

    // The record leaves out Id, renames the members and writes the +00:00 offset as Z.
    EXPECT_EQ(text_of(query(db(), "SELECT stowlark_read_document('usage_info', 'k', ?1)",
                            {std::string(R"({"Id":"k","UsageCount":1,)"
                                         R"("LastUseTime":"2024-01-02T03:04:05+00:00"})")})),
              R"({"lastUseTime":"2024-01-02T03:04:05Z","usageCount":1})");

    // The same document is read under another row id. The message gives the row's id first and the
    // document's second, hence c2 / c1.
    expect_function_failure(
        query(db(), "SELECT stowlark_read_document('clip_item', 'c2', ?1)", {image}),
        "C# 条目 ID 与数据库行不一致：c2 / c1。");
    // Only the code is checked for broken JSON, because the message comes from the parser.
    const auto not_json = query(db(), "SELECT stowlark_read_document('clip_item', 'c1', '{')");
    ASSERT_FALSE(not_json);
    EXPECT_EQ(not_json.error().extended_code, SQLITE_CONSTRAINT_FUNCTION);
    expect_function_failure(query(db(), "SELECT stowlark_read_document('clip_item', 'c1', NULL)"),
                            "stowlark_read_document: argument 3 must be text, found NULL");
}

TEST_F(StoreSqlFunctions, UsageDocumentChecksItsArguments) {
    // Never used: a NULL time with count 0 is written as the year 0001 without an offset.
    EXPECT_EQ(text_of(query(db(), "SELECT stowlark_usage_document('k', NULL, 0, NULL)")),
              R"({"Id":"k","LastUseTime":"0001-01-01T00:00:00","UsageCount":0})");
    // Time 0 is a real time, the epoch, and not the same as NULL. The member Keep, which the
    // function does not know, is carried over from the old document.
    EXPECT_EQ(text_of(query(db(), "SELECT stowlark_usage_document('k', 0, 1, ?1)",
                            {std::string(R"({"Id":"k","Keep":true})")})),
              R"({"Id":"k","Keep":true,"LastUseTime":"1970-01-01T00:00:00+00:00","UsageCount":1})");
    // Count 2 without a time is refused, while count 0 without one was accepted above: a use must
    // have a time.
    expect_function_failure(query(db(), "SELECT stowlark_usage_document('k', NULL, 2, NULL)"),
                            "使用统计 ID、次数或时间无效。");
    // 2147483648 is 2^31, one above the largest signed 32-bit value, so it must be reported and
    // not wrapped to a negative count.
    expect_function_failure(
        query(db(), "SELECT stowlark_usage_document('k', NULL, 2147483648, NULL)"),
        "stowlark_usage_document: argument 3 must be a 32-bit integer, found 2147483648");
    // The quoted 1 is text and is not converted, so a caller binding the wrong type finds out at
    // once.
    expect_function_failure(query(db(), "SELECT stowlark_usage_document('k', NULL, '1', NULL)"),
                            "stowlark_usage_document: argument 3 must be an integer, found text");
    expect_function_failure(query(db(), "SELECT stowlark_usage_document('k', 1.5, 1, NULL)"),
                            "stowlark_usage_document: argument 2 must be an integer or NULL, "
                            "found a real");
}

// The legacy table and a row, as the older edition keeps them.
void create_legacy_row(sqlite3* db, const std::string& data) {
    ASSERT_TRUE(query(db, "CREATE TABLE clip_item (Id TEXT PRIMARY KEY NOT NULL, Data TEXT)"));
    // The id c1 matches the Id inside the documents used here.
    ASSERT_TRUE(query(db, "INSERT INTO clip_item VALUES ('c1', ?1)", {data}));
}

// Quoting the path as JSON escapes its backslashes, which the mixed-separator case below depends
// on.
std::string image_record(const std::string& path) {
    return R"({"id":"c1","kind":"ImageClipItem","imagePath":)" + json_quote(path) +
           R"(,"createTime":"2024-01-02T03:04:05Z"})";
}

TEST_F(StoreSqlFunctions, DocumentWritesAnUnchangedImageBackInItsRelativeForm) {
    // Once parsed, the old path is a\b.png, relative to the image folder and with a backslash.
    const std::string old = R"({"Id":"c1","CreateTime":"2024-01-02T03:04:05Z","Item":{"ObjType":3,)"
                            R"("ImagePath":"a\\b.png","ImageHash":"h"}})";
    struct Case {
        std::string record_path;
        std::string written_path;
    };
    // The first three paths name the same file as the old document despite mixed or doubled
    // separators, so the old relative text is written back unchanged. The fourth names another
    // file and the fifth lacks the leading slash, so both are written exactly as given.
    const Case cases[] = {
        {"/data/Quillmarsh/Image/a/b.png", "a\\b.png"},
        {"/data/Quillmarsh/Image\\a\\b.png", "a\\b.png"},
        {"//data/Quillmarsh//Image/a/b.png", "a\\b.png"},
        {"/data/Quillmarsh/Image/a/c.png", "/data/Quillmarsh/Image/a/c.png"},
        {"data/Quillmarsh/Image/a/b.png", "data/Quillmarsh/Image/a/b.png"},
    };
    for (const Case& c : cases) {
        const std::string document =
            text_of(query(db(), "SELECT stowlark_document('clip_item', ?1, ?2)",
                          {image_record(c.record_path), old}));
        EXPECT_EQ(Json::parse(document)["Item"]["ImagePath"], c.written_path) << c.record_path;
    }
    // Both record spellings are rewritten.
    const std::string both = R"({"id":"c1","kind":"ImageClipItem",)"
                             R"("imagePath":"/data/Quillmarsh/Image/a/b.png",)"
                             R"("image_path":"/data/Quillmarsh/Image/a/b.png"})";
    // Here the record carries the path under both imagePath and image_path; leaving either in its
    // absolute form could put that form into the document.
    const std::string document =
        text_of(query(db(), "SELECT stowlark_document('clip_item', ?1, ?2)", {both, old}));
    EXPECT_EQ(Json::parse(document)["Item"]["ImagePath"], "a\\b.png");
    // The hash is not part of the record, so it can only come from the old document.
    EXPECT_EQ(Json::parse(document)["Item"]["ImageHash"], "h");
}

TEST_F(StoreSqlFunctions, DocumentBuildsNewDocumentsAndRefusesUnreadableOnes) {
    // With no old document there is no relative form to restore, so the path stays as given.
    // UpdateTime takes the creation time, since the record has none.
    EXPECT_EQ(text_of(query(db(), "SELECT stowlark_document('clip_item', ?1, NULL)",
                            {image_record("/home/u/p.png")})),
              R"({"Id":"c1","CreateTime":"2024-01-02T03:04:05+00:00",)"
              R"("UpdateTime":"2024-01-02T03:04:05+00:00","Item":{"ObjType":3,)"
              R"("ImagePath":"/home/u/p.png"}})");

    // An existing document that cannot be read as a clip is never overwritten.
    const std::string unreadable = R"({"Id":"c1","CreateTime":"2024-01-02T03:04:05Z"})";
    // The document has no Item, so merging a record into it is not possible.
    create_legacy_row(db(), unreadable);
    expect_function_failure(
        query(db(), "UPDATE clip_item SET Data=stowlark_document('clip_item', ?1, Data)",
              {image_record("/home/u/p.png")}),
        "C# Data 缺少 Item。");
    // The function's error aborts the UPDATE, so the row keeps its old text byte for byte.
    EXPECT_EQ(text_of(query(db(), "SELECT Data FROM clip_item WHERE Id='c1'")), unreadable);

    const auto not_json = query(db(), "SELECT stowlark_document('clip_item', '{', NULL)");
    ASSERT_FALSE(not_json);
    EXPECT_EQ(not_json.error().extended_code, SQLITE_CONSTRAINT_FUNCTION);
    EXPECT_FALSE(not_json.error().message.empty());
    // stowlark_read_document accepts usage_info, but this function does not; usage rows are
    // written through stowlark_usage_document.
    expect_function_failure(query(db(), "SELECT stowlark_document('usage_info', ?1, NULL)",
                                  {image_record("/home/u/p.png")}),
                            "不支持的 C# 文档表：usage_info。");
}

TEST_F(StoreSqlFunctions, DocumentTakesTheFavoriteObjectOfTheCacheRow) {
    // The argument is built from cache columns: times are integer milliseconds and children is a
    // JSON text. The result holds a real array, 0 becomes the 1970 time, and name becomes Title.
    EXPECT_EQ(text_of(query(db(),
                            "SELECT stowlark_document('favor_item', json_object("
                            "'parent_id',NULL,'is_folder',1,'name','F','kind','TextClipItem',"
                            "'children','[\"a\"]','sub_index',0,'create_time',0,"
                            "'update_time',0,'id','f1'), NULL)")),
              R"({"Id":"f1","CreateTime":"1970-01-01T00:00:00+00:00",)"
              R"("UpdateTime":"1970-01-01T00:00:00+00:00","SubIndex":0,"Title":"F",)"
              R"("ParentId":null,"Children":["a"],"Item":{"ObjType":100}})");
}

TEST_F(StoreSqlFunctions, OnlyTheLoadingFlagIsNotDeterministic) {
    // SQLite accepts only deterministic functions in index expressions.
    ASSERT_TRUE(query(db(), "CREATE TABLE t (x TEXT)"));
    // The table is empty, so no function is actually called; creating the index only tests whether
    // SQLite accepts each one as deterministic.
    for (const char* expression :
         {"stowlark_timestamp_ms(x)", "stowlark_document_revision(x, NULL)",
          "stowlark_read_document('usage_info', x, x)", "stowlark_usage_document(x, NULL, 0, NULL)",
          "stowlark_document('clip_item', x, x)"}) {
        EXPECT_TRUE(
            query(db(), std::string("CREATE INDEX IF NOT EXISTS i ON t(") + expression + ")"))
            << expression;
        // Every round reuses the name i. Without the drop, IF NOT EXISTS would skip the next
        // CREATE INDEX and that expression would pass untested.
        ASSERT_TRUE(query(db(), "DROP INDEX IF EXISTS i"));
    }
    // The loading flag can change between calls with the same arguments, so SQLite must not be
    // allowed to store or reuse its value.
    EXPECT_FALSE(query(db(), "CREATE INDEX i ON t(x, stowlark_cache_loading())"));
}

}  // namespace
}  // namespace qm
