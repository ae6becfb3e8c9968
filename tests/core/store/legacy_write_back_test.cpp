/*
 * Exercises the two functions that guard and perform writes into a legacy store file:
 * check_legacy_revision compares a revision read earlier with the row as it stands, and
 * write_back_favor_document rebuilds a copied favorite's document from its source row. A typical
 * test fills the file through LegacyFile, opens the store on it, inserts a favorite through the
 * cache so that triggers create the legacy row, and then calls the write-back. Results are read
 * back through LegacyFile for the file itself and through store.handle() for the mirrored cache
 * row. Order matters: a write made through LegacyFile after the store is opened counts as a
 * foreign change and makes the write-back fail.
 */
#include "core/store/legacy_write_back.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/model/favor_record.h"
#include "core/store/store_connection.h"
#include "core/store/store_error.h"
#include "core/store/store_execution.h"
#include "core/util/json.h"
#include "tests/core/store/legacy_fixture.h"
#include "tests/core/store/store_fixture.h"

namespace qm {
namespace {

using test::LegacyFile;
using test::query_rows;
using test::revision_of;

// The arguments used here include an unknown table and a missing revision, both of which are
// refused on a legacy store. Their success shows that the connection is examined before the
// arguments are.
TEST(LegacyWriteBackNative, BothOperationsSucceedWithoutTouchingTheStore) {
    StoreConnection native;  // no database at all: any statement would fail
    EXPECT_TRUE(check_legacy_revision(native, "clip_item", "a", std::nullopt).has_value());
    EXPECT_TRUE(check_legacy_revision(native, "elsewhere", "a", "rev").has_value());
    FavorRecord favorite;
    favorite.id = "f";
    EXPECT_TRUE(write_back_favor_document(native, "elsewhere", "a", favorite).has_value());
}

class LegacyWriteBack : public test::LegacyStoreFixture {
protected:
    // A favorite item copied into the root, as the favorites transactions make it.
    static FavorRecord copied_favorite(std::string id, std::string name, std::string text) {
        FavorRecord favorite;
        favorite.id = std::move(id);
        favorite.name = std::move(name);
        favorite.kind = ClipKind::TextClipItem;
        favorite.body_text = std::move(text);
        // Taken as Unix seconds this is 2024-01-02 03:04:05 UTC, the same moment as the CreateTime
        // in the source documents written out below.
        favorite.create_time = Instant{1704164645, 0};
        favorite.update_time = Instant{1704164645, 0};
        return favorite;
    }

    // Stores the favorite through the cache, so that the triggers create its legacy row.
    static void insert_favorite(StoreConnection& store, const FavorRecord& favorite) {
        // An absent optional becomes monostate and is stored as NULL, while an empty string stays
        // empty text, so the two remain distinct in the row.
        const auto optional_text = [](const std::optional<std::string>& text) {
            return text ? SqlValue(*text) : SqlValue(std::monostate{});
        };
        // The position in this list is the parameter number in the statement: the id is ?1 and the
        // image path, in seventh place, is ?7. The folder flag, file paths and children are
        // literals in the SQL and take no slot, so adding a value here means renumbering there.
        const std::vector<SqlValue> values = {SqlValue(favorite.id),
                                              SqlValue(favorite.name),
                                              SqlValue(std::string(clip_kind_name(favorite.kind))),
                                              optional_text(favorite.body_text),
                                              SqlValue(unix_millis(favorite.create_time)),
                                              SqlValue(unix_millis(favorite.update_time)),
                                              optional_text(favorite.image_path)};
        auto inserted = execute_store_statement(
            store,
            "INSERT INTO favor_item (id, is_folder, name, kind, body_text, file_paths, children, "
            "create_time, update_time, image_path) VALUES (?1, 0, ?2, ?3, ?4, '[]', '[]', ?5, ?6, "
            "?7)",
            values);
        // A fatal assertion only returns from this helper, not from the test that called it. The
        // test therefore runs on after a failed insert, and its later failures may only be
        // consequences of this one.
        ASSERT_TRUE(inserted.has_value()) << inserted.error().message;
    }

    // Returns a value, so it can't use the ASSERT macros, which need a void function. A missing
    // row is recorded as a failure and replaced by the text "null", which leaves the parser
    // something to read; a parse failure yields a default Json.
    static Json document_of(LegacyFile& legacy, std::string_view table, std::string_view id) {
        auto data = legacy.data_of(table, id);
        EXPECT_TRUE(data.has_value()) << "no row " << id;
        auto parsed = parse_json_strict(data.value_or("null"));
        EXPECT_TRUE(parsed.has_value());
        return parsed.value_or(Json());
    }

    // Lists the keys in iteration order. The order checks below expect sequences such as Id, Foo,
    // CreateTime, which is not alphabetical, so they depend on Json keeping the order of the
    // parsed text.
    static std::vector<std::string> keys_of(const Json& object) {
        std::vector<std::string> keys;
        for (const auto& [key, value] : object.items()) {
            keys.push_back(key);
        }
        return keys;
    }
};

// Covers the one accepted combination and the distinct refusals of the check: no revision given, a
// table that is not allowed, a revision that differs, and a row that doesn't exist.
TEST_F(LegacyWriteBack, RevisionCheckComparesWithTheLegacyRow) {
    LegacyFile legacy = create_legacy_file();
    const std::string data = test::legacy_text_clip_document("a1", "x");
    ASSERT_TRUE(legacy.insert_row("clip_item", "a1", data, "tok"));
    StoreConnection store = open_legacy_store();
    // The revision depends on the row token as well as on the data: the case below that combines
    // the same data with the token "older" must be refused.
    const std::string current = revision_of(data, "tok");

    struct Case {
        const char* table;
        const char* id;
        std::optional<std::string> expected;
        std::optional<std::string> message;  // none: the check passes
    };
    // The UsageInfo case passes the correct revision, so only the table name can be the cause of
    // its refusal. The last case passes just the first 63 characters of the right revision, which
    // shows that a matching prefix is not enough.
    const std::vector<Case> cases = {
        {"clip_item", "a1", current, std::nullopt},
        {"clip_item", "a1", std::nullopt, "旧库条目缺少原始修订信息，请重新读取后保存。"},
        {"UsageInfo", "a1", current, "Invalid document table"},
        {"clip_item", "a1", revision_of(data, "older"), "数据已由其他程序修改，请重新读取后保存。"},
        {"clip_item", "a1", current.substr(0, 63), "数据已由其他程序修改，请重新读取后保存。"},
    };
    for (const Case& c : cases) {
        auto checked = check_legacy_revision(store, c.table, c.id, c.expected);
        if (!c.message) {
            // The streamed message is evaluated only when the expectation fails, so error() is not
            // called on a result that holds a value.
            EXPECT_TRUE(checked.has_value()) << checked.error().message;
        } else {
            ASSERT_FALSE(checked.has_value()) << c.table;
            EXPECT_EQ(checked.error().message, *c.message);
            // These refusals are decisions of the check and not SQLite failures, hence no SQLite
            // code.
            EXPECT_FALSE(checked.error().sqlite_code.has_value());
        }
    }

    // The revision belongs to a1, but the row asked for is absent. That is reported as the no-rows
    // error and not as a foreign modification.
    auto missing = check_legacy_revision(store, "clip_item", "nope", current);
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error(), store_no_rows_error());
    EXPECT_EQ(missing.error().message, "Query returned no rows");
}

TEST_F(LegacyWriteBack, ClipUpdateAfterAnotherWriteIsRefusedBeforeAnythingIsWritten) {
    // Without row tokens the revision can only change through the data, so this test shows that a
    // rewritten document is noticed even in a file that has no token column to renew.
    LegacyFile legacy = create_legacy_file({.row_tokens = false});
    ASSERT_TRUE(legacy.insert_row("clip_item", "a1", test::legacy_text_clip_document("a1", "x")));
    StoreConnection store = open_legacy_store();
    auto read =
        query_rows(store.handle(), "SELECT legacy_revision FROM mirror.stowlark_cache_clip_item");
    ASSERT_EQ(read.size(), 1u);
    const std::string read_revision = read.front();
    ASSERT_TRUE(check_legacy_revision(store, "clip_item", "a1", read_revision).has_value());

    // Another program rewrites the document (then the store refreshes, as any read does).
    ASSERT_TRUE(legacy.exec("UPDATE clip_item SET Data=replace(Data,'\"x\"','\"y\"')"));
    const auto data_after = legacy.data_of("clip_item", "a1");
    // The refresh brings the cache up to the changed file. What remains to be detected is that the
    // caller still holds the revision from before the change.
    ASSERT_TRUE(refresh_legacy_cache_if_stale(store).has_value());
    auto checked = check_legacy_revision(store, "clip_item", "a1", read_revision);
    ASSERT_FALSE(checked.has_value());
    EXPECT_EQ(checked.error().message, "数据已由其他程序修改，请重新读取后保存。");
    EXPECT_EQ(legacy.data_of("clip_item", "a1"), data_after);
}

TEST_F(LegacyWriteBack, CopiedFavoriteKeepsTheSourceDocument) {
    LegacyFile legacy = create_legacy_file();
    // Foo, Bar and Tail are not fields of the favorite, and they sit between and after the known
    // keys. They can reach the copy only if the write-back edits the source document and doesn't
    // build a new one from the record.
    const std::string source =
        "{\"Id\":\"c1\",\"Foo\":{\"Keep\":1},\"CreateTime\":\"2024-01-02T03:04:05+00:00\","
        "\"Item\":{\"ObjType\":1,\"Text\":\"source text\",\"Bar\":\"kept\"},\"Tail\":true}";
    ASSERT_TRUE(legacy.insert_row("clip_item", "c1", source, "tok-c1"));
    StoreConnection store = open_legacy_store();
    const FavorRecord favorite = copied_favorite("f1", "Copy", "source text");
    insert_favorite(store, favorite);
    // The insert above has already created the legacy row by trigger, so this is the token from
    // before the write-back, against which the renewal is checked.
    const auto token_before = legacy.token_of("favor_item", "f1");

    auto done = write_back_favor_document(store, "clip_item", "c1", favorite);
    ASSERT_TRUE(done.has_value()) << done.error().message;

    const Json document = document_of(legacy, "favor_item", "f1");
    const std::vector<std::string> keys = keys_of(document);
    // Guards the iterator arithmetic on the next lines, which would run past the end if fewer than
    // five keys came back. More keys are allowed: Title is not in the source and has to come after
    // these five.
    ASSERT_GE(keys.size(), 5u);
    EXPECT_EQ(std::vector<std::string>(keys.begin(), keys.begin() + 5),
              (std::vector<std::string>{"Id", "Foo", "CreateTime", "Item", "Tail"}));
    EXPECT_EQ(document["Id"], "f1");
    EXPECT_EQ(document["Foo"], Json::parse(R"({"Keep":1})"));
    EXPECT_EQ(document["Item"]["Bar"], "kept");
    EXPECT_EQ(document["Title"], "Copy");
    EXPECT_EQ(legacy.data_of("clip_item", "c1"), source) << "the source stays as it was";

    // The token is renewed and the cache row mirrors the new document.
    const auto token_after = legacy.token_of("favor_item", "f1");
    ASSERT_TRUE(token_after.has_value());
    EXPECT_NE(token_after, token_before);
    const std::string data = *legacy.data_of("favor_item", "f1");
    // query_rows joins the columns of a row with "|", so the expected string is data, token and
    // revision in that order. No refresh is called in between: the write-back itself must have
    // updated the cache row.
    EXPECT_EQ(
        query_rows(store.handle(),
                   "SELECT legacy_data, legacy_token, legacy_revision FROM "
                   "mirror.stowlark_cache_favor_item WHERE id='f1'"),
        std::vector<std::string>{data + "|" + *token_after + "|" + revision_of(data, token_after)});
}

// The write-back decides whether the favorite still shows the source's image by its path. If it
// does, the stored image reference and hashes are kept; if not, they would describe the wrong
// picture.
TEST_F(LegacyWriteBack, CopiedImageKeepsTheSourcesImageSourceAndHashes) {
    LegacyFile legacy = create_legacy_file();
    const std::string source =
        "{\"Id\":\"c1\",\"CreateTime\":\"2024-01-02T03:04:05+00:00\",\"Item\":{\"ObjType\":3,"
        "\"RSource\":{\"IsInImageDir\":true,\"APath\":null,\"RPath\":\"pic.png\"},"
        "\"ImageHash\":\"abc\",\"ImageMD5\":\"md5\",\"PerceptualHash\":\"p1\"}}";
    ASSERT_TRUE(legacy.insert_row("clip_item", "c1", source, "tok-c1"));
    StoreConnection store = open_legacy_store();
    // Reading made the stored relative path absolute; the copy carries that form.
    auto projected =
        query_rows(store.handle(), "SELECT image_path FROM mirror.stowlark_cache_clip_item");
    ASSERT_EQ(projected.size(), 1u);
    const std::string read_path = projected.front();
    // Makes sure the first case is meaningful: the favorite carries the resolved path, yet the
    // document must end up with the stored "pic.png", so a plain comparison with the stored text
    // would not recognise it.
    ASSERT_NE(read_path, "pic.png");

    struct Case {
        const char* name;
        std::string image_path;  // of the copied favorite
        Json rsource;            // expected in the written document
        std::string image_path_written;
        std::string hash;
        std::string md5;
        std::string perceptual_hash;
    };
    // In the first case the path equals the one read, so RSource, "pic.png" and the three hashes
    // survive. In the second, IsInImageDir turns false, APath and ImagePath take the new path and
    // the hashes become empty, while the old RPath is left in place.
    const std::vector<Case> cases = {
        {"the source's image", read_path,
         Json::parse(R"({"IsInImageDir":true,"APath":null,"RPath":"pic.png"})"), "pic.png", "abc",
         "md5", "p1"},
        {"another image", "/elsewhere/other.png",
         Json::parse(R"({"IsInImageDir":false,"APath":"/elsewhere/other.png","RPath":"pic.png"})"),
         "/elsewhere/other.png", "", "", ""},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        // Both cases share one store, so each needs an id of its own. The helper always sets a
        // body text, which is reset below to make the column NULL for an image.
        FavorRecord favorite = copied_favorite(test::numbered_id("f", i), "Picture", "");
        favorite.kind = ClipKind::ImageClipItem;
        favorite.body_text.reset();
        favorite.image_path = c.image_path;
        insert_favorite(store, favorite);

        auto done = write_back_favor_document(store, "clip_item", "c1", favorite);
        ASSERT_TRUE(done.has_value()) << done.error().message;
        const Json item = document_of(legacy, "favor_item", favorite.id)["Item"];
        EXPECT_EQ(item["ObjType"], 3);
        EXPECT_EQ(item["RSource"], c.rsource);
        EXPECT_EQ(item["ImagePath"], c.image_path_written);
        EXPECT_EQ(item["ImageHash"], c.hash);
        EXPECT_EQ(item["ImageMD5"], c.md5);
        EXPECT_EQ(item["PerceptualHash"], c.perceptual_hash);
    }
    EXPECT_EQ(legacy.data_of("clip_item", "c1"), source);
}

// One source document with a given spelling of its id key, and what the copy must look like. The
// text "c1" in the source is a placeholder that the test swaps for a separate id per case.
struct IdKeyCase {
    const char* name;
    std::string source;
    std::vector<std::string> leading_keys;  // of the written document
    const char* id_key;
};

// An existing id key keeps its spelling and place and only its value changes; when there is none,
// Id is appended behind the source's keys.
TEST_F(LegacyWriteBack, TheIdKeyKeepsItsSpellingOrIsAdded) {
    const std::vector<IdKeyCase> cases = {
        {"upper",
         "{\"ID\":\"c1\",\"CreateTime\":\"2024-01-02T03:04:05+00:00\",\"Item\":{\"ObjType\":1}}",
         {"ID", "CreateTime", "Item"},
         "ID"},
        {"lower",
         "{\"CreateTime\":\"2024-01-02T03:04:05+00:00\",\"id\":\"c1\",\"Item\":{\"ObjType\":1}}",
         {"CreateTime", "id", "Item"},
         "id"},
        {"absent",
         "{\"CreateTime\":\"2024-01-02T03:04:05+00:00\",\"Item\":{\"ObjType\":1}}",
         {"CreateTime", "Item", "Id"},
         "Id"},
    };
    LegacyFile legacy = create_legacy_file();
    StoreConnection store = open_legacy_store();
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const std::string source_id = test::numbered_id("s", i);
        std::string source = cases[i].source;
        // The length 4 covers c1 and its two quotes, which json_quote puts back around the new id.
        // The source without an id key has no match and is stored unchanged.
        if (const auto at = source.find("\"c1\""); at != std::string::npos) {
            source.replace(at, 4, json_quote(source_id));
        }
        // Written through the store's own connection, which the cache does not see: a source
        // without any id key would not be projected.
        test::exec_sql(store.handle(),
                       "INSERT INTO main.favor_item (Id, Data, CreatedTime, "
                       "UpdateTime) VALUES ('" +
                           source_id + "', '" + source + "', '2024-01-01', '2024-01-01')");
    }

    for (std::size_t i = 0; i < cases.size(); ++i) {
        const std::string id = test::numbered_id("copy", i);
        const FavorRecord favorite = copied_favorite(id, "Copy", "");
        insert_favorite(store, favorite);
        // The source row lies in favor_item here, so a favorite can be the source of a copy as
        // well as a clip.
        auto done =
            write_back_favor_document(store, "favor_item", test::numbered_id("s", i), favorite);
        ASSERT_TRUE(done.has_value()) << cases[i].name << ": " << done.error().message;
        const Json document = document_of(legacy, "favor_item", id);
        const std::vector<std::string> keys = keys_of(document);
        ASSERT_GE(keys.size(), cases[i].leading_keys.size()) << cases[i].name;
        EXPECT_EQ(
            std::vector<std::string>(keys.begin(), keys.begin() + cases[i].leading_keys.size()),
            cases[i].leading_keys)
            << cases[i].name;
        EXPECT_EQ(document[cases[i].id_key], id) << cases[i].name;
    }
}

// With no token column the write-back has only the data to update. The query turns the token into
// an IS NULL flag, expected as 1, and the revision is the one computed from the data without a
// token.
TEST_F(LegacyWriteBack, FileWithoutRowTokensUpdatesDataOnly) {
    LegacyFile legacy = create_legacy_file({.row_tokens = false});
    ASSERT_TRUE(legacy.insert_row("clip_item", "c1", test::legacy_text_clip_document("c1", "x")));
    StoreConnection store = open_legacy_store();
    const FavorRecord favorite = copied_favorite("f1", "Copy", "x");
    insert_favorite(store, favorite);
    ASSERT_TRUE(write_back_favor_document(store, "clip_item", "c1", favorite).has_value());
    const std::string data = *legacy.data_of("favor_item", "f1");
    EXPECT_EQ(query_rows(store.handle(),
                         "SELECT legacy_data, legacy_token IS NULL, legacy_revision FROM "
                         "mirror.stowlark_cache_favor_item WHERE id='f1'"),
              std::vector<std::string>{data + "|1|" + revision_of(data, std::nullopt)});
}

TEST_F(LegacyWriteBack, RefusedInputsLeaveTheFileAlone) {
    LegacyFile legacy = create_legacy_file({.write_gate = true, .gate_enforced = true});
    // The gate is enforced, so even the fixture's own insert needs Permit=1 around it. It is
    // closed again before the store opens, which lets the later counts expect zero open gates.
    ASSERT_TRUE(legacy.exec("UPDATE __clip_versioned_write_gate SET Permit=1"));
    ASSERT_TRUE(legacy.insert_row("clip_item", "c1", test::legacy_text_clip_document("c1", "x")));
    ASSERT_TRUE(legacy.exec("UPDATE __clip_versioned_write_gate SET Permit=0"));
    StoreConnection store = open_legacy_store();
    // Adds two sources that can't be used, opening and closing the gate for this table only: arr
    // is valid JSON but an array instead of an object, and bad is JSON that breaks off.
    test::exec_sql(store.handle(),
                   "UPDATE main.\"__clip_versioned_write_gate\" SET Permit=1 WHERE "
                   "TableName='favor_item';"
                   "INSERT INTO main.favor_item (Id, Data, CreatedTime, UpdateTime) VALUES "
                   "('arr', '[1]', '2024-01-01', '2024-01-01'), "
                   "('bad', '{\"Id\":', '2024-01-01', '2024-01-01');"
                   "UPDATE main.\"__clip_versioned_write_gate\" SET Permit=0 WHERE "
                   "TableName='favor_item';");
    const FavorRecord favorite = copied_favorite("f1", "Copy", "x");
    insert_favorite(store, favorite);
    // This favorite is never inserted, so it has no legacy row to update even though its source c1
    // is fine.
    const FavorRecord missing = copied_favorite("nobody", "Copy", "x");
    // Taken after the favorite was inserted, so the snapshot includes f1 as the trigger wrote it.
    // Comparing RowToken too would reveal a rewrite that left the data equal.
    const auto before = legacy.query("SELECT Id, Data, RowToken FROM favor_item ORDER BY Id");

    struct Case {
        const char* table;
        const char* source;
        const FavorRecord* favorite;
        std::optional<std::string> message;  // none: only a failure is expected
    };
    const std::vector<Case> cases = {
        {"UsageInfo", "c1", &favorite, "Invalid drag document source"},
        {"favor_item", "arr", &favorite, "Invalid drag source document"},
        {"favor_item", "bad", &favorite, std::nullopt},
        {"clip_item", "none", &favorite, "Query returned no rows"},
        {"clip_item", "c1", &missing, "Copied favorite is missing"},
    };
    for (const Case& c : cases) {
        auto done = write_back_favor_document(store, c.table, c.source, *c.favorite);
        ASSERT_FALSE(done.has_value()) << c.table << " " << c.source;
        if (c.message) {
            EXPECT_EQ(done.error().message, *c.message);
        }
    }
    EXPECT_EQ(legacy.query("SELECT Id, Data, RowToken FROM favor_item ORDER BY Id"), before);
    EXPECT_EQ(legacy.count("SELECT count(*) FROM __clip_versioned_write_gate WHERE Permit<>0"), 0)
        << "the gate is closed again after a failed update";

    // The same store and favorite now succeed, so the five refusals left nothing behind that
    // blocks a later write-back.
    auto done = write_back_favor_document(store, "clip_item", "c1", favorite);
    ASSERT_TRUE(done.has_value()) << done.error().message;
    EXPECT_EQ(document_of(legacy, "favor_item", "f1")["Item"]["Text"], "x");
    EXPECT_EQ(legacy.count("SELECT count(*) FROM __clip_versioned_write_gate WHERE Permit<>0"), 0);
}

TEST_F(LegacyWriteBack, ChangedFileIsReportedByTheGuard) {
    LegacyFile legacy = create_legacy_file();
    ASSERT_TRUE(legacy.insert_row("clip_item", "c1", test::legacy_text_clip_document("c1", "x")));
    StoreConnection store = open_legacy_store();
    const FavorRecord favorite = copied_favorite("f1", "Copy", "x");
    insert_favorite(store, favorite);
    const auto before = legacy.data_of("favor_item", "f1");
    // The new row c2 has nothing to do with the source c1 or the favorite f1. The write-back is
    // refused all the same, because the guard reacts to a change of the file and not of the rows
    // involved; its message also differs from that of the revision check.
    ASSERT_TRUE(legacy.insert_row("clip_item", "c2", test::legacy_text_clip_document("c2", "y")));

    auto done = write_back_favor_document(store, "clip_item", "c1", favorite);
    ASSERT_FALSE(done.has_value());
    EXPECT_EQ(done.error().message, "数据已由其他程序修改，请刷新后重试。");
    EXPECT_EQ(legacy.data_of("favor_item", "f1"), before);
}

}  // namespace
}  // namespace qm
