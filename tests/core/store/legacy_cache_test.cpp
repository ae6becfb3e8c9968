#include "core/store/legacy_cache.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "core/model/clip_record.h"
#include "core/store/store_connection.h"
#include "core/store/store_execution.h"
#include "core/util/json.h"
#include "tests/core/store/legacy_fixture.h"
#include "tests/core/store/store_fixture.h"

namespace qm {
namespace {

using test::LegacyFile;
using test::LegacySchemaOptions;
using test::query_rows;
using test::revision_of;

struct MappingCase {
    std::string_view name;
    std::string_view sql;
    std::string_view expected;
};

class LegacyCacheMapping : public ::testing::TestWithParam<MappingCase> {};

TEST_P(LegacyCacheMapping, RewritesNativeNames) {
    EXPECT_EQ(rewrite_sql_for_legacy_cache(GetParam().sql), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Statements, LegacyCacheMapping,
    ::testing::Values(
        MappingCase{"RecordTablesGoToMirror",
                    "SELECT c.extra_json FROM clip_item c LEFT JOIN usage_info u ON u.id=c.id",
                    "SELECT c.extra_json FROM mirror.stowlark_cache_clip_item c LEFT JOIN "
                    "mirror.stowlark_cache_usage_info u ON u.id=c.id"},
        MappingCase{"AnyCaseIsLowered",
                    "DELETE FROM CLIP_ITEM WHERE id IN (SELECT id FROM Favor_Item)",
                    "DELETE FROM mirror.stowlark_cache_clip_item WHERE id IN (SELECT id FROM "
                    "mirror.stowlark_cache_favor_item)"},
        MappingCase{"CreateTableGoesToMirror", "CREATE TABLE IF NOT EXISTS clip_item (\nid TEXT);",
                    "CREATE TABLE IF NOT EXISTS mirror.stowlark_cache_clip_item (\nid TEXT);"},
        MappingCase{"SideTablesTakeThePrefix",
                    "INSERT INTO kv (key, value) SELECT path, 'x' FROM explorer_record, "
                    "lan_peer, text_action, lan_message, collect_draft, lan_conversation, "
                    "process_icon_meta",
                    "INSERT INTO stowlark_kv (key, value) SELECT path, 'x' FROM "
                    "stowlark_explorer_record, stowlark_lan_peer, stowlark_text_action, "
                    "stowlark_lan_message, stowlark_collect_draft, stowlark_lan_conversation, "
                    "stowlark_process_icon_meta"},
        MappingCase{"QuotedTextAndCommentsStay",
                    "SELECT 'clip_item', \"clip_item\", `favor_item`, [usage_info] FROM kv -- "
                    "clip_item\n/* favor_item; kv */ WHERE x='it''s clip_item'",
                    "SELECT 'clip_item', \"clip_item\", `favor_item`, [usage_info] FROM "
                    "stowlark_kv -- clip_item\n/* favor_item; kv */ WHERE x='it''s clip_item'"},
        MappingCase{"LongerNamesStay", "SELECT clip_items, my_kv, kv2, usage_info_x FROM t",
                    "SELECT clip_items, my_kv, kv2, usage_info_x FROM t"},
        MappingCase{"NonAsciiLettersBelongToTheName", "SELECT kvé, ékv FROM t",
                    "SELECT kvé, ékv FROM t"},
        MappingCase{"ClipIndexInIndexForm",
                    "CREATE INDEX IF NOT EXISTS idx_clip_hash ON clip_item(content_hash);",
                    "CREATE INDEX IF NOT EXISTS mirror.stowlark_idx_clip_hash ON "
                    "stowlark_cache_clip_item(content_hash);"},
        MappingCase{"UniqueIndexFormAfterBlanks",
                    "\n  create unique index IDX_CLIP_top ON clip_item(is_top)",
                    "\n  create unique index mirror.stowlark_idx_clip_top ON "
                    "stowlark_cache_clip_item(is_top)"},
        MappingCase{"ExplorerIndexStaysInMain",
                    "CREATE INDEX IF NOT EXISTS idx_explorer_update ON explorer_record(update_time "
                    "DESC);",
                    "CREATE INDEX IF NOT EXISTS stowlark_idx_explorer_update ON "
                    "stowlark_explorer_record(update_time DESC);"},
        MappingCase{"ClipIndexNameOutsideIndexForm", "DROP INDEX idx_clip_hash",
                    "DROP INDEX idx_clip_hash"},
        MappingCase{"PragmaForm", "PRAGMA table_info(favor_item)",
                    "PRAGMA mirror.table_info(stowlark_cache_favor_item)"},
        MappingCase{"PragmaWithBlankBeforeParenthesisIsPlain", "PRAGMA table_info (favor_item)",
                    "PRAGMA table_info (mirror.stowlark_cache_favor_item)"},
        MappingCase{"TableInfoOutsidePragmaForm", "SELECT table_info FROM clip_item",
                    "SELECT table_info FROM mirror.stowlark_cache_clip_item"},
        MappingCase{"FormIsDecidedPerStatement",
                    "CREATE INDEX idx_clip_a ON clip_item(a); SELECT * FROM clip_item;PRAGMA "
                    "table_info(clip_item)",
                    "CREATE INDEX mirror.stowlark_idx_clip_a ON stowlark_cache_clip_item(a); "
                    "SELECT * FROM mirror.stowlark_cache_clip_item;PRAGMA "
                    "mirror.table_info(stowlark_cache_clip_item)"},
        MappingCase{"SemicolonInsideQuotesDoesNotSplit",
                    "INSERT INTO kv VALUES('a;create index', \"b;\"); CREATE INDEX idx_clip_x ON "
                    "clip_item(y)",
                    "INSERT INTO stowlark_kv VALUES('a;create index', \"b;\"); CREATE INDEX "
                    "mirror.stowlark_idx_clip_x ON stowlark_cache_clip_item(y)"},
        MappingCase{"SemicolonInsideCommentDoesNotSplit",
                    "SELECT 1 -- ;\n; create index idx_clip_b ON clip_item(z)",
                    "SELECT 1 -- ;\n; create index mirror.stowlark_idx_clip_b ON "
                    "stowlark_cache_clip_item(z)"},
        MappingCase{"UnclosedQuoteIsCopiedToTheEnd", "SELECT * FROM kv WHERE a='clip_item",
                    "SELECT * FROM stowlark_kv WHERE a='clip_item"},
        MappingCase{"ParametersAndNumbersStay", "SELECT ?1, 12kv FROM clip_item LIMIT 40",
                    "SELECT ?1, 12stowlark_kv FROM mirror.stowlark_cache_clip_item LIMIT 40"}),
    [](const ::testing::TestParamInfo<MappingCase>& param_info) {
        return std::string(param_info.param.name);
    });

TEST(LegacyCacheMappingMode, NativeConnectionKeepsTheText) {
    const StoreConnection native;
    const std::string sql = "SELECT * FROM clip_item; PRAGMA table_info(favor_item)";
    EXPECT_EQ(map_sql_to_cache_tables(native, sql), sql);

    StoreConnection legacy;
    legacy.legacy = LegacyBridgePart{"Image", nullptr};
    EXPECT_EQ(map_sql_to_cache_tables(legacy, sql),
              "SELECT * FROM mirror.stowlark_cache_clip_item; PRAGMA "
              "mirror.table_info(stowlark_cache_favor_item)");
}

// ---------------------------------------------------------------------------------------------
// The bridge set-up and the write-back triggers, on real legacy files.

class LegacyBridge : public test::LegacyStoreFixture {
protected:
    // A text clip made now, as the capture would store it.
    static ClipRecord text_clip(std::string text) { return new_text_clip(text, "editor.exe"); }

    static StoreResult<std::uint64_t> insert_clip(StoreConnection& store, const ClipRecord& clip) {
        const auto values = test::clip_row_values(clip);
        return execute_store_statement(store, test::kClipInsertSql, values);
    }

    static StoreResult<std::uint64_t> update_clip(StoreConnection& store, const ClipRecord& clip) {
        const auto values = test::clip_row_values(clip);
        return execute_store_statement(store, test::kClipUpdateSql, values);
    }

    // The clip as the history reads it back from the cache.
    static ClipRecord read_clip(StoreConnection& store, std::string_view id) {
        auto statement = prepare_store_query(
            store, "SELECT extra_json FROM clip_item WHERE id='" + std::string(id) + "'");
        EXPECT_TRUE(statement.has_value());
        if (!statement || !statement->step().value_or(false)) {
            ADD_FAILURE() << "no clip " << id;
            return {};
        }
        auto clip = deserialize_clip_record(statement->column_text(0));
        EXPECT_TRUE(clip.has_value());
        return clip.value_or(ClipRecord{});
    }

    // The cache row of a clip: legacy_data|legacy_token|legacy_revision|storageRevision.
    static std::vector<std::string> clip_cache_state(StoreConnection& store, std::string_view id) {
        return query_rows(store.handle(),
                          "SELECT legacy_data, legacy_token, legacy_revision, "
                          "json_extract(extra_json,'$.storageRevision') FROM "
                          "mirror.stowlark_cache_clip_item WHERE id='" +
                              std::string(id) + "'");
    }
};

TEST_F(LegacyBridge, SetUpProjectsAndBecomesReady) {
    LegacyFile legacy = create_legacy_file();
    ASSERT_TRUE(legacy.insert_row("clip_item", "a1", test::legacy_text_clip_document("a1", "hello"),
                                  "0123456789abcdef0123456789abcdef"));
    StoreConnection store = open_store();
    ASSERT_EQ(store.latched_failure, std::optional<std::string>("剪贴板历史尚未加载完成。"));

    ASSERT_TRUE(prepare_legacy_bridge(store).has_value());
    EXPECT_TRUE(store.bridge_ready);
    EXPECT_FALSE(store.latched_failure.has_value());
    EXPECT_FALSE(store.legacy->cache_loading->load());
    EXPECT_EQ(
        query_rows(store.handle(), "SELECT id, body_text FROM mirror.stowlark_cache_clip_item"),
        std::vector<std::string>{"a1|hello"});
    EXPECT_EQ(query_rows(store.handle(),
                         "SELECT name FROM sqlite_temp_master WHERE type='trigger' ORDER BY name"),
              (std::vector<std::string>{"stowlark_clip_item_delete", "stowlark_clip_item_insert",
                                        "stowlark_clip_item_update", "stowlark_favor_item_delete",
                                        "stowlark_favor_item_insert", "stowlark_favor_item_update",
                                        "stowlark_usage_info_delete", "stowlark_usage_info_insert",
                                        "stowlark_usage_info_update"}));
    auto stale = prepare_store_query(store, "SELECT count(*) FROM clip_item");
    EXPECT_TRUE(stale.has_value());
}

TEST_F(LegacyBridge, SetUpAgainOnAReadyBridgeDoesNothing) {
    LegacyFile legacy = create_legacy_file();
    ASSERT_TRUE(legacy.insert_row("clip_item", "a1", test::legacy_text_clip_document("a1", "hello"),
                                  "0123456789abcdef0123456789abcdef"));
    StoreConnection store = open_legacy_store();
    ASSERT_TRUE(store.bridge_ready);
    // Another program adds a row: a set-up that ran again would project it into the cache.
    ASSERT_TRUE(legacy.insert_row("clip_item", "a2", test::legacy_text_clip_document("a2", "new"),
                                  "fedcba9876543210fedcba9876543210"));

    auto again = prepare_legacy_bridge(store);
    ASSERT_TRUE(again.has_value()) << again.error().message;
    EXPECT_TRUE(store.bridge_ready);
    EXPECT_FALSE(store.latched_failure.has_value());
    EXPECT_EQ(query_rows(store.handle(), "SELECT id FROM mirror.stowlark_cache_clip_item"),
              std::vector<std::string>{"a1"});

    // The connection keeps working: a read sees the other program's row, a write goes through.
    auto count = prepare_store_query(store, "SELECT count(*) FROM clip_item");
    ASSERT_TRUE(count.has_value()) << count.error().message;
    ASSERT_TRUE(count->step().value_or(false));
    EXPECT_EQ(count->column_int64(0), 2);
    auto inserted = insert_clip(store, text_clip("after"));
    ASSERT_TRUE(inserted.has_value()) << inserted.error().message;
    EXPECT_EQ(legacy.count("SELECT count(*) FROM clip_item"), 3);
}

TEST_F(LegacyBridge, MissingUsageTableIsCreatedBeforeTheProjection) {
    { LegacyFile legacy = create_legacy_file({.row_tokens = true, .usage_table = false}); }
    StoreConnection store = open_legacy_store();
    EXPECT_EQ(query_rows(store.handle(),
                         "SELECT name, type, \"notnull\", pk FROM pragma_table_info('UsageInfo')"),
              (std::vector<std::string>{"Id|TEXT|1|1", "Data|TEXT|0|0", "ObjectType|TEXT|0|0",
                                        "CreatedTime|DATETIME|1|0", "UpdateTime|DATETIME|1|0"}));
}

TEST_F(LegacyBridge, SetUpWithADamagedClipDocumentBecomesReady) {
    LegacyFile legacy = create_legacy_file();
    const std::string damaged = "{\"Id\":\"bad\",\"Item\":{\"ObjType\":1}}";
    ASSERT_TRUE(legacy.insert_row("clip_item", "a1", test::legacy_text_clip_document("a1", "one"),
                                  "tok-a1"));
    ASSERT_TRUE(legacy.insert_row("clip_item", "bad", damaged, "tok-bad"));
    ASSERT_TRUE(legacy.insert_row("clip_item", "a2", test::legacy_text_clip_document("a2", "two"),
                                  "tok-a2"));
    const std::vector<std::string> stored = legacy.stored_rows("clip_item");
    StoreConnection store = open_store();

    auto ready = prepare_legacy_bridge(store);
    ASSERT_TRUE(ready.has_value()) << ready.error().message;
    EXPECT_TRUE(store.bridge_ready);
    EXPECT_FALSE(store.latched_failure.has_value());
    EXPECT_EQ(
        store.unreadable_legacy_rows,
        (std::vector<UnreadableLegacyRow>{{"clip_item", "bad", "C# Data 缺少 CreateTime。"}}));
    EXPECT_EQ(read_clip(store, "a1").body_text, "one");
    EXPECT_EQ(read_clip(store, "a2").body_text, "two");
    auto count = prepare_store_query(store, "SELECT count(*) FROM clip_item");
    ASSERT_TRUE(count.has_value()) << count.error().message;
    ASSERT_TRUE(count->step().value_or(false));
    EXPECT_EQ(count->column_int64(0), 2);

    // Clearing the history through the store removes what it shows and nothing else.
    auto cleared = execute_store_statement_no_params(store, "DELETE FROM clip_item");
    ASSERT_TRUE(cleared.has_value()) << cleared.error().message;
    EXPECT_EQ(legacy.stored_rows("clip_item"), std::vector<std::string>{stored[1]})
        << "the damaged row is kept byte for byte";
    EXPECT_EQ(legacy.data_of("clip_item", "bad"), damaged);
}

TEST_F(LegacyBridge, FailedSetUpIsLatched) {
    // Favorite documents are still read all or nothing.
    LegacyFile legacy = create_legacy_file();
    ASSERT_TRUE(legacy.insert_row("clip_item", "a1", test::legacy_text_clip_document("a1", "one"),
                                  "tok-a1"));
    ASSERT_TRUE(legacy.insert_row("favor_item", "bad", "{\"Id\":\"bad\",\"Title\":\"x\"}"));
    StoreConnection store = open_store();
    auto ready = prepare_legacy_bridge(store);
    ASSERT_FALSE(ready.has_value());
    const std::string latched = "剪贴板历史加载失败：" + ready.error().message;
    EXPECT_EQ(ready.error().message, "C# Data 缺少 Item。");
    EXPECT_EQ(store.latched_failure, std::optional<std::string>(latched));
    EXPECT_FALSE(store.bridge_ready);

    // Every later read, write and transaction start of this connection reports it.
    auto read = prepare_store_query(store, "SELECT count(*) FROM clip_item");
    ASSERT_FALSE(read.has_value());
    EXPECT_EQ(read.error().message, latched);
    auto write = insert_clip(store, text_clip("x"));
    ASSERT_FALSE(write.has_value());
    EXPECT_EQ(write.error().message, latched);
    auto transaction = begin_store_transaction(store);
    ASSERT_FALSE(transaction.has_value());
    EXPECT_EQ(transaction.error().message, latched);
    EXPECT_EQ(legacy.count("SELECT count(*) FROM clip_item"), 1) << "the file is left alone";
    EXPECT_EQ(legacy.count("SELECT count(*) FROM favor_item"), 1);
}

TEST_F(LegacyBridge, InsertWritesANewDocumentRow) {
    LegacyFile legacy = create_legacy_file();
    StoreConnection store = open_legacy_store();
    const ClipRecord clip = text_clip("hello world");
    ASSERT_TRUE(insert_clip(store, clip).has_value());

    auto rows = legacy.query(
        "SELECT Data, ObjectType IS NULL, length(RowToken), RowToken GLOB "
        "'[0-9a-f]*', CreatedTime IS NOT NULL, UpdateTime IS NOT NULL FROM clip_item WHERE Id=?1",
        {clip.id});
    ASSERT_TRUE(rows && rows->size() == 1);
    const test::FixtureRow& row = rows->front();
    EXPECT_EQ(row[1], "1");
    EXPECT_EQ(row[2], "32");
    EXPECT_EQ(row[3], "1");
    EXPECT_EQ(row[4], "1");
    auto document = parse_json_strict(*row[0]);
    ASSERT_TRUE(document.has_value());
    EXPECT_EQ((*document)["Id"], clip.id);
    EXPECT_EQ((*document)["Item"]["ObjType"], 1);
    EXPECT_EQ((*document)["Item"]["Text"], "hello world");
    EXPECT_EQ((*document)["SourceProcessName"], "editor.exe");

    // The cache row now mirrors the new document, and the record carries its revision.
    const std::string data = *row[0];
    const std::optional<std::string> token = legacy.token_of("clip_item", clip.id);
    const std::string revision = revision_of(data, token);
    EXPECT_EQ(clip_cache_state(store, clip.id),
              std::vector<std::string>{data + "|" + *token + "|" + revision + "|" + revision});
}

TEST_F(LegacyBridge, UpdateRewritesTheDocumentAndRenewsTheToken) {
    LegacyFile legacy = create_legacy_file();
    ASSERT_TRUE(legacy.insert_row(
        "clip_item", "a1",
        "{\"Id\":\"a1\",\"Foo\":7,\"CreateTime\":\"2024-01-02T03:04:05+00:00\",\"Item\":{"
        "\"ObjType\":1,\"Text\":\"old\",\"Bar\":true}}",
        "0123456789abcdef0123456789abcdef"));
    StoreConnection store = open_legacy_store();
    ClipRecord clip = read_clip(store, "a1");
    clip.body_text = "new";
    clip.content_hash = text_content_hash("new");

    auto updated = update_clip(store, clip);
    ASSERT_TRUE(updated.has_value()) << updated.error().message;
    EXPECT_EQ(*updated, 1u);
    // Keys the system does not know stay where they were; the record's content is written.
    auto document = parse_json_strict(*legacy.data_of("clip_item", "a1"));
    ASSERT_TRUE(document.has_value());
    std::vector<std::string> keys;
    for (const auto& [key, value] : document->items()) {
        keys.push_back(key);
    }
    ASSERT_GE(keys.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(keys.begin(), keys.begin() + 4),
              (std::vector<std::string>{"Id", "Foo", "CreateTime", "Item"}));
    EXPECT_EQ((*document)["Foo"], 7);
    EXPECT_EQ((*document)["CreateTime"], "2024-01-02T03:04:05+00:00");
    EXPECT_EQ((*document)["Item"], Json::parse(R"({"ObjType":1,"Text":"new","Bar":true})"));
    const auto token = legacy.token_of("clip_item", "a1");
    ASSERT_TRUE(token.has_value());
    EXPECT_NE(*token, "0123456789abcdef0123456789abcdef");
    const std::string data = *legacy.data_of("clip_item", "a1");
    const std::string revision = revision_of(data, token);
    EXPECT_EQ(clip_cache_state(store, "a1"),
              std::vector<std::string>{data + "|" + *token + "|" + revision + "|" + revision});
}

TEST_F(LegacyBridge, DeleteRemovesTheDocumentRow) {
    LegacyFile legacy = create_legacy_file();
    ASSERT_TRUE(legacy.insert_row("clip_item", "a1", test::legacy_text_clip_document("a1", "x"),
                                  "0123456789abcdef0123456789abcdef"));
    ASSERT_TRUE(legacy.insert_row("clip_item", "a2", test::legacy_text_clip_document("a2", "y"),
                                  "fedcba9876543210fedcba9876543210"));
    StoreConnection store = open_legacy_store();
    auto deleted =
        execute_store_statement_text_param(store, "DELETE FROM clip_item WHERE id = ?1", "a1");
    ASSERT_TRUE(deleted.has_value()) << deleted.error().message;
    EXPECT_EQ(*deleted, 1u);
    EXPECT_EQ(legacy.query("SELECT Id FROM clip_item"),
              (std::vector<test::FixtureRow>{{std::string("a2")}}));
}

// A cache row whose legacy row no longer holds the projected Data or token (here changed through
// the store's own connection, which does not move the data version) refuses updates and deletes.
struct StaleRowCase {
    std::string_view name;
    bool row_tokens;
    std::string_view change;  // applied to the legacy row behind the cache's back
    bool delete_row;
};

class LegacyBridgeStaleRow : public LegacyBridge,
                             public ::testing::WithParamInterface<StaleRowCase> {};

TEST_P(LegacyBridgeStaleRow, RefusesTheWriteAndChangesNothing) {
    const StaleRowCase& param = GetParam();
    LegacyFile legacy = create_legacy_file({.row_tokens = param.row_tokens});
    ASSERT_TRUE(
        legacy.insert_row("clip_item", "a1", test::legacy_text_clip_document("a1", "x"),
                          param.row_tokens ? std::optional<std::string>("tok") : std::nullopt));
    StoreConnection store = open_legacy_store();
    test::exec_sql(store.handle(),
                   "UPDATE main.\"clip_item\" SET " + std::string(param.change) + " WHERE Id='a1'");
    const auto data_before = legacy.data_of("clip_item", "a1");
    const auto cache_before = clip_cache_state(store, "a1");

    StoreResult<std::uint64_t> written;
    if (param.delete_row) {
        written =
            execute_store_statement_text_param(store, "DELETE FROM clip_item WHERE id = ?1", "a1");
    } else {
        ClipRecord clip = read_clip(store, "a1");
        clip.body_text = "changed";
        written = update_clip(store, clip);
    }
    ASSERT_FALSE(written.has_value());
    EXPECT_NE(written.error().message.find("original data changed; refresh and retry"),
              std::string::npos)
        << written.error().message;
    EXPECT_EQ(legacy.data_of("clip_item", "a1"), data_before);
    EXPECT_EQ(clip_cache_state(store, "a1"), cache_before);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LegacyBridgeStaleRow,
    ::testing::Values(
        StaleRowCase{"UpdateAfterDataChange", true, "Data=replace(Data,'\"x\"','\"other\"')",
                     false},
        StaleRowCase{"UpdateAfterTokenChange", true, "RowToken='moved'", false},
        StaleRowCase{"DeleteAfterDataChange", true, "Data=replace(Data,'\"x\"','\"other\"')", true},
        StaleRowCase{"DeleteAfterTokenChange", true, "RowToken='moved'", true},
        StaleRowCase{"UpdateWithoutTokens", false, "Data=replace(Data,'\"x\"','\"other\"')", false},
        StaleRowCase{"DeleteWithoutTokens", false, "Data=replace(Data,'\"x\"','\"other\"')", true}),
    [](const ::testing::TestParamInfo<StaleRowCase>& param_info) {
        return std::string(param_info.param.name);
    });

TEST_F(LegacyBridge, FileWithoutRowTokensWritesNone) {
    LegacyFile legacy = create_legacy_file({.row_tokens = false});
    StoreConnection store = open_legacy_store();
    const ClipRecord clip = text_clip("plain");
    ASSERT_TRUE(insert_clip(store, clip).has_value());
    EXPECT_EQ(legacy.count("SELECT count(*) FROM clip_item WHERE Id=?1", {clip.id}), 1);
    const std::string data = *legacy.data_of("clip_item", clip.id);
    const std::string revision = revision_of(data, std::nullopt);
    EXPECT_EQ(query_rows(store.handle(),
                         "SELECT legacy_token IS NULL, legacy_revision FROM "
                         "mirror.stowlark_cache_clip_item"),
              std::vector<std::string>{"1|" + revision});
    EXPECT_EQ(query_rows(store.handle(),
                         "SELECT count(*) FROM sqlite_temp_master WHERE sql LIKE '%RowToken%'"),
              std::vector<std::string>{"0"});
}

TEST_F(LegacyBridge, WriteGateIsOpenedForClipAndFavoriteWritesOnly) {
    LegacyFile legacy = create_legacy_file({.write_gate = true, .gate_enforced = true});
    StoreConnection store = open_legacy_store();
    const ClipRecord clip = text_clip("gated");
    auto inserted = insert_clip(store, clip);
    ASSERT_TRUE(inserted.has_value()) << inserted.error().message;
    auto deleted =
        execute_store_statement_text_param(store, "DELETE FROM clip_item WHERE id = ?1", clip.id);
    ASSERT_TRUE(deleted.has_value()) << deleted.error().message;
    EXPECT_EQ(legacy.count("SELECT count(*) FROM clip_item"), 0);
    EXPECT_EQ(legacy.query("SELECT TableName, Permit FROM __clip_versioned_write_gate ORDER BY 1"),
              (std::vector<test::FixtureRow>{{std::string("clip_item"), std::string("0")},
                                             {std::string("favor_item"), std::string("0")}}));
    EXPECT_EQ(
        query_rows(store.handle(),
                   "SELECT name FROM sqlite_temp_master WHERE sql LIKE "
                   "'%__clip_versioned_write_gate%' ORDER BY name"),
        (std::vector<std::string>{"stowlark_clip_item_delete", "stowlark_clip_item_insert",
                                  "stowlark_clip_item_update", "stowlark_favor_item_delete",
                                  "stowlark_favor_item_insert", "stowlark_favor_item_update"}));
}

TEST_F(LegacyBridge, NoGateTableMeansNoGateStatements) {
    LegacyFile legacy = create_legacy_file();
    StoreConnection store = open_legacy_store();
    EXPECT_EQ(query_rows(store.handle(),
                         "SELECT count(*) FROM sqlite_temp_master WHERE sql LIKE '%Permit%'"),
              std::vector<std::string>{"0"});
}

TEST_F(LegacyBridge, FavoriteAndUsageWritesBecomeDocuments) {
    LegacyFile legacy = create_legacy_file();
    StoreConnection store = open_legacy_store();
    const std::vector<SqlValue> favorite = {SqlValue("f1"),
                                            SqlValue(std::monostate{}),
                                            SqlValue(std::int64_t{0}),
                                            SqlValue("Greeting"),
                                            SqlValue("TextClipItem"),
                                            SqlValue("hi there"),
                                            SqlValue("[]"),
                                            SqlValue(std::monostate{}),
                                            SqlValue("[]"),
                                            SqlValue(std::int64_t{1704164645000}),
                                            SqlValue("c9"),
                                            SqlValue(std::int64_t{1704164645000})};
    auto inserted = execute_store_statement(
        store,
        "INSERT INTO favor_item (id, parent_id, is_folder, name, kind, body_text, file_paths, "
        "image_path, children, create_time, source_clip_id, update_time) VALUES "
        "(?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,?12)",
        favorite);
    ASSERT_TRUE(inserted.has_value()) << inserted.error().message;
    auto document = parse_json_strict(*legacy.data_of("favor_item", "f1"));
    ASSERT_TRUE(document.has_value());
    EXPECT_EQ((*document)["Title"], "Greeting");
    EXPECT_EQ((*document)["SourceClipId"], "c9");
    EXPECT_EQ((*document)["CreateTime"], "2024-01-02T03:04:05+00:00");
    EXPECT_EQ((*document)["Item"]["Text"], "hi there");
    EXPECT_EQ(query_rows(store.handle(),
                         "SELECT legacy_revision IS NOT NULL, legacy_data IS NOT NULL FROM "
                         "mirror.stowlark_cache_favor_item"),
              std::vector<std::string>{"1|1"});

    auto usage = execute_store_statement_no_params(
        store,
        "INSERT INTO usage_info (id, last_use_time, usage_count) VALUES "
        "('clip_item_a1', 1704164645000, 3)");
    ASSERT_TRUE(usage.has_value()) << usage.error().message;
    EXPECT_EQ(legacy.data_of("UsageInfo", "clip_item_a1"),
              "{\"Id\":\"clip_item_a1\",\"LastUseTime\":\"2024-01-02T03:04:05+00:00\","
              "\"UsageCount\":3}");
}

TEST_F(LegacyBridge, RejectedDocumentFailsTheWriteAndKeepsTheFile) {
    LegacyFile legacy = create_legacy_file();
    // A legacy row the cache does not know yet, with a document the system cannot read; an
    // insert with the same id must not overwrite it.
    StoreConnection store = open_legacy_store();
    test::exec_sql(store.handle(),
                   "INSERT INTO main.\"clip_item\" (Id, Data, CreatedTime, UpdateTime) VALUES "
                   "('dup', '{\"Id\":\"dup\",\"Item\":5}', '2024-01-01', '2024-01-01')");
    ClipRecord clip = text_clip("x");
    clip.id = "dup";
    auto inserted = insert_clip(store, clip);
    ASSERT_FALSE(inserted.has_value());
    EXPECT_EQ(inserted.error().message, "C# Item 必须是对象。");
    EXPECT_EQ(legacy.data_of("clip_item", "dup"), "{\"Id\":\"dup\",\"Item\":5}");
    EXPECT_EQ(query_rows(store.handle(), "SELECT count(*) FROM mirror.stowlark_cache_clip_item"),
              std::vector<std::string>{"0"});
}

}  // namespace
}  // namespace qm
