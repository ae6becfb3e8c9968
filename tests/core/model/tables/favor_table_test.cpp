#include "core/model/tables/favor_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "core/model/tables/table_support.h"
#include "core/store/legacy_documents/legacy_revision.h"
#include "core/store/sqlite_statement.h"
#include "core/store/store_connection.h"
#include "tests/core/model/tables/tables_test_support.h"
#include "tests/core/store/legacy_fixture.h"
#include "tests/core/store/store_fixture.h"

namespace qm {
namespace {

using test::error_text;
using test::exec_sql;
using test::favorite;
using test::ids_of;
using test::query_int;
using test::query_rows;
using Ids = std::vector<std::string>;

class FavorTable : public test::StoreFixture {
protected:
    void SetUp() override { store_ = open_native_store(); }

    void insert(const FavorRecord& record, std::int32_t position = -1) {
        auto inserted = insert_favor_item_row(store_, record, position);
        ASSERT_TRUE(inserted.has_value()) << error_text(inserted);
    }

    Ids children_of(const std::string& id) {
        auto record = select_favor_item_by_id(store_, id);
        EXPECT_TRUE(record.has_value()) << error_text(record);
        return record ? record->children : Ids{};
    }

    // Logs the id of every row that an update touches from now on.
    void log_updates() {
        exec_sql(store_.handle(),
                 "CREATE TEMP TABLE updated_ids(id TEXT);"
                 "CREATE TEMP TRIGGER log_update AFTER UPDATE ON favor_item "
                 "BEGIN INSERT INTO updated_ids VALUES (NEW.id); END;");
    }
    Ids updated_ids() {
        return query_rows(store_.handle(), "SELECT id FROM updated_ids ORDER BY rowid");
    }

    std::int64_t row_count() {
        return query_int(store_.handle(), "SELECT count(*) FROM favor_item");
    }

    StoreConnection store_;
};

// A favorite with every field set, at a whole millisecond (the table keeps milliseconds).
FavorRecord full_favorite() {
    FavorRecord record = favorite("item1", "folder1", false, 1'714'567'890'123);
    record.kind = ClipKind::HtmlClipItem;
    record.file_paths = {"/a", "C:\\b \"c\""};
    record.image_path = "/pic.png";
    record.update_time = from_unix_millis(1'714'567'899'001);
    record.source_clip_id = "clip9";
    record.html_data = "<i>x</i>";
    record.html_source_url = "https://example.org/";
    record.qq_rich_text = "<QQRichEditFormat/>";
    record.source_process_name = "browser.exe";
    record.sub_index = -4;
    record.icon = "icon.png";
    record.execute_param = "--go";
    return record;
}

TEST_F(FavorTable, StoresEveryFieldInItsColumn) {
    const FavorRecord record = full_favorite();
    insert(record);
    auto read = select_favor_item_by_id(store_, record.id);
    ASSERT_TRUE(read.has_value()) << error_text(read);
    EXPECT_EQ(*read, record);
    EXPECT_EQ(read->storage_revision, std::nullopt);
    EXPECT_EQ(query_rows(store_.handle(),
                         "SELECT parent_id, is_folder, kind, file_paths, children, create_time, "
                         "update_time, sub_index FROM favor_item"),
              Ids{"folder1|0|HtmlClipItem|[\"/a\",\"C:\\\\b \\\"c\\\"\"]|[]|1714567890123|"
                  "1714567899001|-4"});
}

TEST_F(FavorTable, InsertPutsTheIdIntoTheParentsChildrenAtThePosition) {
    struct Case {
        std::int32_t position;
        Ids children;
    };
    const std::vector<Case> cases = {
        {0, {"new", "a", "b", "c"}},
        {1, {"a", "new", "b", "c"}},
        {3, {"a", "b", "c", "new"}},
        {10, {"a", "b", "c", "new"}},
        {-1, {"a", "b", "c", "new"}},
        {std::numeric_limits<std::int32_t>::min(), {"a", "b", "c", "new"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position);
        exec_sql(store_.handle(), "DELETE FROM favor_item");
        insert(favorite("folder", std::nullopt, true, 1, {"a", "b", "c"}));
        insert(favorite("new", "folder", false), c.position);
        EXPECT_EQ(children_of("folder"), c.children);
    }
}

TEST_F(FavorTable, InsertOfAnIdAlreadyListedStillRewritesTheParent) {
    insert(favorite("folder", std::nullopt, true, 1, {"a", "new"}));
    log_updates();
    insert(favorite("new", "folder", false), 0);
    EXPECT_EQ(children_of("folder"), (Ids{"a", "new"}));
    EXPECT_EQ(updated_ids(), Ids{"folder"});
}

TEST_F(FavorTable, SingleInsertUnderAMissingParentLeavesNoTrace) {
    insert(favorite("other", std::nullopt, true, 1, {"x"}));
    insert(favorite("orphan", "nobody", false));
    EXPECT_EQ(row_count(), 2);
    EXPECT_EQ(children_of("other"), Ids{"x"});
    EXPECT_EQ(select_favor_item_by_id(store_, "orphan")->parent_id, "nobody");
}

TEST_F(FavorTable, SingleInsertDoesNotRequireAFolderParent) {
    insert(favorite("item", std::nullopt, false));
    insert(favorite("child", "item", false));
    EXPECT_EQ(children_of("item"), Ids{"child"});
}

TEST_F(FavorTable, BatchInsertPlacesRecordsInBatchOrder) {
    const std::vector<std::pair<std::int32_t, Ids>> cases = {
        {0, {"n1", "n2", "n3", "a", "b"}},
        {1, {"a", "n1", "n2", "n3", "b"}},
        {-1, {"a", "b", "n1", "n2", "n3"}},
    };
    for (const auto& [position, children] : cases) {
        SCOPED_TRACE(position);
        exec_sql(store_.handle(), "DELETE FROM favor_item");
        insert(favorite("folder", std::nullopt, true, 1, {"a", "b"}));
        const std::vector<FavorRecord> batch = {favorite("n1", "folder", false),
                                                favorite("n2", "folder", false),
                                                favorite("n3", "folder", false)};
        auto inserted = insert_favor_items(store_, batch, position);
        ASSERT_TRUE(inserted.has_value()) << error_text(inserted);
        EXPECT_EQ(children_of("folder"), children);
    }
}

TEST_F(FavorTable, BatchMayCreateAFolderAndFillIt) {
    const std::vector<FavorRecord> batch = {favorite("top", std::nullopt, true),
                                            favorite("inner", "top", false)};
    auto inserted = insert_favor_items(store_, batch, -1);
    ASSERT_TRUE(inserted.has_value()) << error_text(inserted);
    EXPECT_EQ(children_of("top"), Ids{"inner"});
}

TEST_F(FavorTable, BatchWithABadParentStoresNothing) {
    insert(favorite("folder", std::nullopt, true));
    insert(favorite("item", std::nullopt, false));
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"item", "not found: item"},
        {"nobody", "not found: nobody"},
    };
    for (const auto& [parent, message] : cases) {
        SCOPED_TRACE(parent);
        const std::vector<FavorRecord> batch = {favorite("n1", "folder", false),
                                                favorite("n2", parent, false),
                                                favorite("n3", "folder", false)};
        auto inserted = insert_favor_items(store_, batch, 0);
        ASSERT_FALSE(inserted.has_value());
        EXPECT_EQ(error_text(inserted), message);
        EXPECT_EQ(row_count(), 2);
        EXPECT_TRUE(children_of("folder").empty());
    }
}

// Children added at the end of a native store's folder are rows of their own after the stored
// list, which stays as it was until the list itself is written.
class FavorTableAppend : public FavorTable {
protected:
    void append(const std::vector<std::string>& ids, const std::string& parent = "folder") {
        std::vector<FavorRecord> batch;
        for (const std::string& id : ids) {
            batch.push_back(favorite(id, parent, false));
        }
        auto inserted = insert_favor_items(store_, batch, -1);
        ASSERT_TRUE(inserted.has_value()) << error_text(inserted);
    }
    Ids stored_list(const std::string& id) {
        return query_rows(store_.handle(), "SELECT children FROM favor_item WHERE id='" + id + "'");
    }
    std::int64_t appended_rows() {
        return query_int(store_.handle(), "SELECT count(*) FROM favor_child_tail");
    }
    Ids children_in_full_read(const std::string& id) {
        auto records = select_all_favor_items(store_);
        EXPECT_TRUE(records.has_value()) << error_text(records);
        for (const FavorRecord& record : records.value_or(std::vector<FavorRecord>{})) {
            if (record.id == id) {
                return record.children;
            }
        }
        return {};
    }
};

TEST_F(FavorTableAppend, AppendedChildrenFollowTheListWithoutWritingTheFolder) {
    // "gone" is listed without a row, as an older store may have it.
    insert(favorite("folder", std::nullopt, true, 1, {"a", "gone"}));
    insert(favorite("other", std::nullopt, true, 1, {"z"}));
    log_updates();
    append({"n1", "gone", "n2"});
    append({"n3"});
    append({"o1"}, "other");
    const Ids expected{"a", "gone", "n1", "n2", "n3"};
    EXPECT_EQ(children_of("folder"), expected);
    EXPECT_EQ(children_in_full_read("folder"), expected);
    EXPECT_EQ(children_in_full_read("other"), (Ids{"z", "o1"}));
    EXPECT_TRUE(updated_ids().empty());
    EXPECT_EQ(stored_list("folder"), Ids{R"(["a","gone"])"});
    EXPECT_EQ(appended_rows(), 4);
}

TEST_F(FavorTableAppend, WritingTheListTakesTheAppendedChildrenIntoIt) {
    insert(favorite("folder", std::nullopt, true, 1, {"a"}));
    append({"n1", "n2"});
    // An insert at a position, an update of the folder and a delete each write the whole list.
    auto placed = insert_favor_items(store_, std::vector{favorite("p", "folder", false)}, 1);
    ASSERT_TRUE(placed.has_value()) << error_text(placed);
    EXPECT_EQ(children_of("folder"), (Ids{"a", "p", "n1", "n2"}));
    EXPECT_EQ(stored_list("folder"), Ids{R"(["a","p","n1","n2"])"});
    EXPECT_EQ(appended_rows(), 0);

    append({"n3"});
    FavorRecord folder = select_favor_item_by_id(store_, "folder").value();
    folder.name = "renamed";
    ASSERT_TRUE(update_favor_item_row(store_, folder).has_value());
    EXPECT_EQ(children_of("folder"), (Ids{"a", "p", "n1", "n2", "n3"}));
    EXPECT_EQ(appended_rows(), 0);

    append({"n4", "n5"});
    const std::vector<std::string> gone = {"n1", "n4"};
    ASSERT_TRUE(delete_favor_subtrees(store_, gone).has_value());
    EXPECT_EQ(children_of("folder"), (Ids{"a", "p", "n2", "n3", "n5"}));

    append({"n6"});
    const std::vector<std::string> all = {"folder"};
    ASSERT_TRUE(delete_favor_subtrees(store_, all).has_value());
    EXPECT_EQ(appended_rows(), 0);
    EXPECT_EQ(row_count(), 0);
}

TEST_F(FavorTableAppend, AnAppendUnderABadParentStoresNothing) {
    insert(favorite("folder", std::nullopt, true));
    insert(favorite("item", std::nullopt, false));
    for (const std::string parent : {"item", "nobody"}) {
        SCOPED_TRACE(parent);
        const std::vector<FavorRecord> batch = {favorite("n1", "folder", false),
                                                favorite("n2", parent, false)};
        auto inserted = insert_favor_items(store_, batch, -1);
        ASSERT_FALSE(inserted.has_value());
        EXPECT_EQ(error_text(inserted), "not found: " + parent);
        EXPECT_EQ(row_count(), 2);
        EXPECT_EQ(appended_rows(), 0);
    }
}

TEST_F(FavorTableAppend, AListInAnotherFormIsReadAsJsonForTheAlreadyListedTest) {
    for (const std::string list : {R"([ "a" , "n1" ])", R"(["a","n\u0031"])", R"(["n1",)"}) {
        SCOPED_TRACE(list);
        exec_sql(store_.handle(), "DELETE FROM favor_item");
        insert(favorite("folder", std::nullopt, true));
        exec_sql(store_.handle(), "UPDATE favor_item SET children='" + list + "'");
        append({"n1"});
        const Ids read = tables::parse_json_string_list(list);
        Ids expected = read;
        if (std::ranges::find(read, "n1") == read.end()) {
            expected.push_back("n1");
        }
        EXPECT_EQ(children_of("folder"), expected);
    }
}

// A store as the edition before the appended rows wrote it: its lists alone hold the order.
TEST_F(FavorTableAppend, AStoreWithoutTheAppendedRowsIsUpgradedWithItsListsAsTheyWere) {
    insert(favorite("folder", std::nullopt, true, 1, {"b", "a"}));
    insert(favorite("a", "folder", false, 2));
    insert(favorite("b", "folder", false, 3));
    store_ = StoreConnection{};
    test::exec_sql_as_other_program(database_path(),
                                    "DROP TRIGGER favor_child_tail_list_written;"
                                    "DROP TRIGGER favor_child_tail_folder_deleted;"
                                    "DROP TABLE favor_child_tail;");
    store_ = open_native_store();
    EXPECT_EQ(children_of("folder"), (Ids{"b", "a"}));
    append({"c"});
    EXPECT_EQ(children_of("folder"), (Ids{"b", "a", "c"}));
    store_ = StoreConnection{};
    store_ = open_native_store();
    EXPECT_EQ(children_in_full_read("folder"), (Ids{"b", "a", "c"}));
    EXPECT_EQ(appended_rows(), 1);
}

TEST_F(FavorTable, UpdateRewritesTheRowButNotItsCreationTime) {
    FavorRecord record = favorite("f", std::nullopt, false, 1'000);
    insert(record);
    FavorRecord changed = full_favorite();
    changed.id = "f";
    changed.create_time = from_unix_millis(99'000);
    ASSERT_TRUE(update_favor_item_row(store_, changed).has_value());
    auto read = select_favor_item_by_id(store_, "f");
    ASSERT_TRUE(read.has_value());
    changed.create_time = record.create_time;
    EXPECT_EQ(*read, changed);
}

TEST_F(FavorTable, UpdateOfAMissingIdIsNotFound) {
    auto updated = update_favor_item_row(store_, favorite("ghost", std::nullopt, false));
    ASSERT_FALSE(updated.has_value());
    EXPECT_EQ(error_text(updated), "not found: ghost");
}

TEST_F(FavorTable, BatchUpdateChangesAllOrNothing) {
    insert(favorite("a", std::nullopt, false));
    FavorRecord a = favorite("a", std::nullopt, false);
    a.name = "renamed";
    const std::vector<FavorRecord> batch = {a, favorite("ghost", std::nullopt, false)};
    auto updated = update_favor_items(store_, batch);
    ASSERT_FALSE(updated.has_value());
    EXPECT_EQ(error_text(updated), "not found: ghost");
    EXPECT_EQ(select_favor_item_by_id(store_, "a")->name, "name of a");

    const std::vector<FavorRecord> good = {a};
    ASSERT_TRUE(update_favor_items(store_, good).has_value());
    EXPECT_EQ(select_favor_item_by_id(store_, "a")->name, "renamed");
}

TEST_F(FavorTable, ReadAllListsOldestFirst) {
    insert(favorite("c", std::nullopt, false, 30));
    insert(favorite("a", std::nullopt, false, 10));
    insert(favorite("b", std::nullopt, false, 20));
    auto all = select_all_favor_items(store_);
    ASSERT_TRUE(all.has_value()) << error_text(all);
    EXPECT_EQ(ids_of(*all), (Ids{"a", "b", "c"}));
}

TEST_F(FavorTable, AMissingIdIsNotFound) {
    auto read = select_favor_item_by_id(store_, "nothing");
    ASSERT_FALSE(read.has_value());
    EXPECT_EQ(error_text(read), "not found: nothing");
}

TEST_F(FavorTable, ARowOfTheWrongShapeFailsTheWholeRead) {
    insert(favorite("a", std::nullopt, false, 10));
    insert(favorite("b", std::nullopt, false, 20));
    exec_sql(store_.handle(), "UPDATE favor_item SET create_time='yesterday' WHERE id='b'");
    auto all = select_all_favor_items(store_);
    ASSERT_FALSE(all.has_value());
    EXPECT_EQ(all.error().kind, CoreErrorKind::Sqlite);
    EXPECT_NE(all.error().detail.find("create_time"), std::string::npos) << error_text(all);
    EXPECT_TRUE(select_favor_item_by_id(store_, "a").has_value());
}

TEST_F(FavorTable, DeletesSubtreesDeepestFirstAndCleansChildrenLists) {
    insert(favorite("root", std::nullopt, true, 1));
    insert(favorite("folder", "root", true, 2));
    insert(favorite("sub", "folder", true, 3));
    insert(favorite("leaf", "sub", false, 4));
    insert(favorite("item", "folder", false, 5));
    insert(favorite("keep", "root", false, 6));
    // Another list naming a deleted id loses it too; unrelated lists are not rewritten.
    insert(favorite("other", std::nullopt, true, 7, {"leaf", "x"}));
    insert(favorite("untouched", std::nullopt, true, 8, {"y"}));
    log_updates();
    exec_sql(store_.handle(),
             "CREATE TEMP TABLE deleted_ids(id TEXT);"
             "CREATE TEMP TRIGGER log_delete AFTER DELETE ON favor_item "
             "BEGIN INSERT INTO deleted_ids VALUES (OLD.id); END;");

    const Ids ids = {"folder"};
    auto deleted = delete_favor_subtrees(store_, ids);
    ASSERT_TRUE(deleted.has_value()) << error_text(deleted);
    EXPECT_EQ(*deleted, Ids{"folder"});
    const Ids order = query_rows(store_.handle(), "SELECT id FROM deleted_ids ORDER BY rowid");
    ASSERT_EQ(order.size(), 4U);
    EXPECT_EQ(order.back(), "folder");
    EXPECT_EQ(order[0], "leaf");  // the deepest level first
    EXPECT_EQ(query_rows(store_.handle(), "SELECT id FROM favor_item ORDER BY create_time"),
              (Ids{"root", "keep", "other", "untouched"}));
    EXPECT_EQ(children_of("root"), Ids{"keep"});
    EXPECT_EQ(children_of("other"), Ids{"x"});
    EXPECT_EQ(updated_ids(), (Ids{"root", "other"}));
}

TEST_F(FavorTable, DeleteReturnsTheRequestedIdsThatExisted) {
    struct Case {
        const char* name;
        Ids request;
        Ids deleted;
    };
    const std::vector<Case> cases = {
        {"one missing", {"x", "missing"}, {"x"}},
        {"child before parent", {"child", "x"}, {"child", "x"}},
        {"parent before child", {"x", "child"}, {"x"}},
        {"twice", {"x", "x"}, {"x"}},
        {"nothing", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        exec_sql(store_.handle(), "DELETE FROM favor_item");
        insert(favorite("x", std::nullopt, true, 1));
        insert(favorite("child", "x", false, 2));
        auto deleted = delete_favor_subtrees(store_, c.request);
        ASSERT_TRUE(deleted.has_value()) << error_text(deleted);
        EXPECT_EQ(*deleted, c.deleted);
        EXPECT_EQ(row_count(), c.deleted.empty() ? 2 : 0);
    }
}

TEST_F(FavorTable, DeleteEndsOnAParentCycle) {
    insert(favorite("a", "b", true, 1));
    insert(favorite("b", "a", true, 2));
    insert(favorite("c", "b", false, 3));
    const Ids ids = {"a"};
    auto deleted = delete_favor_subtrees(store_, ids);
    ASSERT_TRUE(deleted.has_value()) << error_text(deleted);
    EXPECT_EQ(*deleted, Ids{"a"});
    EXPECT_EQ(row_count(), 0);
}

TEST_F(FavorTable, AFailedDeleteChangesNoRow) {
    insert(favorite("first", std::nullopt, true, 1));
    insert(favorite("second", std::nullopt, true, 2));
    insert(favorite("inner", "second", false, 3));
    insert(favorite("list", std::nullopt, true, 4, {"first"}));
    exec_sql(store_.handle(),
             "CREATE TEMP TRIGGER refuse AFTER DELETE ON favor_item WHEN OLD.id='inner' "
             "BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    const Ids ids = {"first", "second"};
    auto deleted = delete_favor_subtrees(store_, ids);
    ASSERT_FALSE(deleted.has_value());
    EXPECT_NE(error_text(deleted).find("refused"), std::string::npos) << error_text(deleted);
    EXPECT_EQ(row_count(), 4);
    EXPECT_EQ(children_of("list"), Ids{"first"});
}

// The row mapping, on rows written as SQL literals: 20 columns in the reads' order.
struct MappedRow {
    const char* name;
    std::string columns;
    bool ok;
    std::string failing_column;  // when not ok
};

std::string row_sql(const std::string& overrides_19_columns) {
    return "SELECT " + overrides_19_columns;
}

// id, parent, folder, name, kind, body, files, image, children, create, source clip, html, url,
// qq, update, process, sub index, icon, execute param, revision.
constexpr const char* kDefaultRow =
    "'id', NULL, 0, 'n', 'TextClipItem', NULL, '[]', NULL, '[]', 1000, NULL, NULL, NULL, NULL, "
    "NULL, NULL, NULL, NULL, NULL, NULL";

Result<FavorRecord> map_row(sqlite3* db, const std::string& columns) {
    auto statement = SqliteStatement::prepare(db, row_sql(columns));
    EXPECT_TRUE(statement.has_value());
    if (!statement) {
        return std::unexpected(CoreError::sqlite("prepare"));
    }
    EXPECT_TRUE(statement->step().value_or(false));
    return read_favor_item_row(*statement);
}

class FavorRowMapping : public test::StoreFixture {
protected:
    void SetUp() override { store_ = open_native_store(); }
    StoreConnection store_;
};

TEST_F(FavorRowMapping, FillsDefaultsForNullOptionalColumns) {
    auto record = map_row(store_.handle(), kDefaultRow);
    ASSERT_TRUE(record.has_value()) << error_text(record);
    EXPECT_EQ(record->create_time, from_unix_millis(1000));
    EXPECT_EQ(record->update_time, record->create_time);
    EXPECT_EQ(record->sub_index, 0);
    EXPECT_EQ(record->icon, "");
    EXPECT_EQ(record->execute_param, "");
    EXPECT_EQ(record->source_process_name, "");
    EXPECT_EQ(record->parent_id, std::nullopt);
    EXPECT_EQ(record->storage_revision, std::nullopt);
}

TEST_F(FavorRowMapping, ReadsKindsAndListsLeniently) {
    struct Case {
        std::string kind;
        std::string files;
        ClipKind expected_kind;
        Ids expected_files;
    };
    const std::vector<Case> cases = {
        {"HtmlClipItem", R"(["a","b"])", ClipKind::HtmlClipItem, {"a", "b"}},
        {"foo", "not json", ClipKind::TextClipItem, {}},
        {"html", R"(["a",1])", ClipKind::HtmlClipItem, {}},
        {"richtext", "{}", ClipKind::HtmlClipItem, {}},
        {"image", "[]", ClipKind::ImageClipItem, {}},
        {"file", R"([ "x" ] )", ClipKind::FileClipItem, {"x"}},
        {"other", "", ClipKind::StepClipItem, {}},
        {"FavoriteClipItem", "[", ClipKind::FavoriteClipItem, {}},
        {"HTMLCLIPITEM", "[]", ClipKind::TextClipItem, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        const std::string columns = "'id', NULL, 1, 'n', '" + c.kind + "', NULL, '" + c.files +
                                    "', NULL, '" + c.files +
                                    "', 1000, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, "
                                    "NULL, 'rev'";
        auto record = map_row(store_.handle(), columns);
        ASSERT_TRUE(record.has_value()) << error_text(record);
        EXPECT_EQ(record->kind, c.expected_kind);
        EXPECT_EQ(record->file_paths, c.expected_files);
        EXPECT_EQ(record->children, c.expected_files);
        EXPECT_TRUE(record->is_folder);
        EXPECT_EQ(record->storage_revision, "rev");
    }
}

TEST_F(FavorRowMapping, TimesOutsideTheCalendarFallBack) {
    const std::string huge = std::to_string(std::numeric_limits<std::int64_t>::max());
    auto update = map_row(store_.handle(),
                          "'id', NULL, 0, 'n', 'x', NULL, '[]', NULL, '[]', -1, NULL, NULL, NULL, "
                          "NULL, " +
                              huge + ", NULL, NULL, NULL, NULL, NULL");
    ASSERT_TRUE(update.has_value()) << error_text(update);
    EXPECT_EQ(update->create_time, (Instant{-1, 999'000'000}));
    EXPECT_EQ(update->update_time, update->create_time);

    const Instant before = now_utc();
    auto create = map_row(store_.handle(),
                          "'id', NULL, 0, 'n', 'x', NULL, '[]', NULL, '[]', " + huge +
                              ", NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL");
    const Instant after = now_utc();
    ASSERT_TRUE(create.has_value()) << error_text(create);
    EXPECT_GE(create->create_time, before);
    EXPECT_LE(create->create_time, after);
    EXPECT_EQ(create->update_time, create->create_time);
}

TEST_F(FavorRowMapping, RejectsValuesOfTheWrongType) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"NULL, NULL, 0, 'n', 'k', NULL, '[]', NULL, '[]', 1, NULL, NULL, NULL, NULL, NULL, "
         "NULL, NULL, NULL, NULL, NULL",
         "id"},
        {"7, NULL, 0, 'n', 'k', NULL, '[]', NULL, '[]', 1, NULL, NULL, NULL, NULL, NULL, NULL, "
         "NULL, NULL, NULL, NULL",
         "id"},
        {"'id', NULL, 0, NULL, 'k', NULL, '[]', NULL, '[]', 1, NULL, NULL, NULL, NULL, NULL, "
         "NULL, NULL, NULL, NULL, NULL",
         "name"},
        {"'id', NULL, 0, X'6E', 'k', NULL, '[]', NULL, '[]', 1, NULL, NULL, NULL, NULL, NULL, "
         "NULL, NULL, NULL, NULL, NULL",
         "name"},
        {"CAST(X'69FF' AS TEXT), NULL, 0, 'n', 'k', NULL, '[]', NULL, '[]', 1, NULL, NULL, NULL, "
         "NULL, NULL, NULL, NULL, NULL, NULL, NULL",
         "id"},
        {"'id', NULL, 0, 'n', 'k', NULL, '[]', NULL, '[]', 1, NULL, NULL, NULL, NULL, NULL, "
         "NULL, NULL, NULL, NULL, X'72'",
         "legacy_revision"},
        {"'id', NULL, 0, 'n', 'k', NULL, '[]', NULL, '[]', 'soon', NULL, NULL, NULL, NULL, "
         "NULL, NULL, NULL, NULL, NULL, NULL",
         "create_time"},
        {"'id', NULL, NULL, 'n', 'k', NULL, '[]', NULL, '[]', 1, NULL, NULL, NULL, NULL, NULL, "
         "NULL, NULL, NULL, NULL, NULL",
         "is_folder"},
        {"'id', NULL, 0, 'n', 'k', NULL, NULL, NULL, '[]', 1, NULL, NULL, NULL, NULL, NULL, "
         "NULL, NULL, NULL, NULL, NULL",
         "file_paths"},
        {"'id', 5, 0, 'n', 'k', NULL, '[]', NULL, '[]', 1, NULL, NULL, NULL, NULL, NULL, NULL, "
         "NULL, NULL, NULL, NULL",
         "parent_id"},
        {"'id', NULL, 0, 'n', 'k', NULL, '[]', NULL, '[]', 1, NULL, NULL, NULL, NULL, 2.5, NULL, "
         "NULL, NULL, NULL, NULL",
         "update_time"},
        {"'id', NULL, 0, 'n', 'k', NULL, '[]', NULL, '[]', 1, NULL, NULL, NULL, NULL, NULL, "
         "NULL, 4294967296, NULL, NULL, NULL",
         "sub_index"},
    };
    for (const auto& [columns, failing] : cases) {
        SCOPED_TRACE(columns);
        auto record = map_row(store_.handle(), columns);
        ASSERT_FALSE(record.has_value());
        EXPECT_EQ(record.error().kind, CoreErrorKind::Sqlite);
        EXPECT_NE(record.error().detail.find("(" + failing + ")"), std::string::npos)
            << error_text(record);
    }
}

}  // namespace
}  // namespace qm

namespace qm {
namespace {

using test::LegacyFile;

class FavorTableLegacy : public test::LegacyStoreFixture {
protected:
    static Ids children_in_document(LegacyFile& legacy, const std::string& id) {
        auto rows = legacy.query(
            "SELECT j.value FROM favor_item f, json_each(json_extract(f.Data, '$.Children')) j "
            "WHERE f.Id=?1 ORDER BY j.key",
            {id});
        Ids children;
        for (const auto& row : rows.value_or(std::vector<test::FixtureRow>{})) {
            children.push_back(row.front().value_or("NULL"));
        }
        return children;
    }
};

TEST_F(FavorTableLegacy, InsertsUpdatesAndDeletesReachTheDocuments) {
    LegacyFile legacy = create_legacy_file();
    legacy.insert_row("favor_item", "folder",
                      test::legacy_favorite_folder_document("folder", "Folder", {"a"}), "t1");
    legacy.insert_row("favor_item", "a",
                      test::legacy_favorite_text_document("a", "A", "text a", "folder"), "t2");
    StoreConnection store = open_legacy_store();

    auto folder = select_favor_item_by_id(store, "folder");
    ASSERT_TRUE(folder.has_value()) << error_text(folder);
    EXPECT_TRUE(folder->is_folder);
    EXPECT_EQ(folder->children, Ids{"a"});
    EXPECT_EQ(folder->storage_revision,
              compute_legacy_revision(*legacy.data_of("favor_item", "folder"), "t1"));

    const std::vector<FavorRecord> batch = {favorite("b", "folder", false, 1'704'164'645'000),
                                            favorite("sub", "folder", true, 1'704'164'646'000),
                                            favorite("c", "sub", false, 1'704'164'647'000)};
    auto inserted = insert_favor_items(store, batch, 0);
    ASSERT_TRUE(inserted.has_value()) << error_text(inserted);
    EXPECT_EQ(children_in_document(legacy, "folder"), (Ids{"b", "sub", "a"}));
    EXPECT_EQ(children_in_document(legacy, "sub"), Ids{"c"});
    EXPECT_EQ(legacy.value("SELECT json_extract(Data, '$.Title') FROM favor_item WHERE Id='b'"),
              "name of b");

    auto b = select_favor_item_by_id(store, "b");
    ASSERT_TRUE(b.has_value());
    b->name = "renamed";
    ASSERT_TRUE(update_favor_item_row(store, *b).has_value());
    EXPECT_EQ(legacy.value("SELECT json_extract(Data, '$.Title') FROM favor_item WHERE Id='b'"),
              "renamed");

    const Ids ids = {"sub"};
    auto deleted = delete_favor_subtrees(store, ids);
    ASSERT_TRUE(deleted.has_value()) << error_text(deleted);
    EXPECT_EQ(*deleted, Ids{"sub"});
    EXPECT_EQ(legacy.count("SELECT count(*) FROM favor_item WHERE Id IN ('sub', 'c')"), 0);
    EXPECT_EQ(children_in_document(legacy, "folder"), (Ids{"b", "a"}));
}

TEST_F(FavorTableLegacy, UpdateOfADocumentChangedByAnotherProgramIsRefused) {
    LegacyFile legacy = create_legacy_file();
    legacy.insert_row("favor_item", "a", test::legacy_favorite_text_document("a", "A", "text"),
                      "t1");
    StoreConnection store = open_legacy_store();
    auto a = select_favor_item_by_id(store, "a");
    ASSERT_TRUE(a.has_value()) << error_text(a);
    a->name = "mine";

    legacy.query("UPDATE favor_item SET RowToken='t2' WHERE Id='a'");
    EXPECT_EQ(error_text(update_favor_item_row(store, *a)),
              "sqlite: 数据已由其他程序修改，请重新读取后保存。");
    EXPECT_EQ(legacy.value("SELECT json_extract(Data, '$.Title') FROM favor_item WHERE Id='a'"),
              "A");

    a->storage_revision.reset();
    EXPECT_EQ(error_text(update_favor_item_row(store, *a)),
              "sqlite: 旧库条目缺少原始修订信息，请重新读取后保存。");
}

}  // namespace
}  // namespace qm
