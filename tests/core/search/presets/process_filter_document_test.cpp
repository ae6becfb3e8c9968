#include "core/search/presets/process_filter_document.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/store/legacy_cache.h"
#include "core/util/expected.h"
#include "tests/core/search/presets/presets_test_support.h"
#include "tests/core/store/legacy_fixture.h"
#include "tests/support/scoped_ui_language.h"

namespace qm {
namespace {

using test::document_text;
using test::is_v4_revision;
using test::kBadId;
using test::kBadMembers;
using test::kDamagedStore;

constexpr std::string_view kBadVersion =
    "The shared process filter store has an invalid version or revision; nothing was changed.";
constexpr std::string_view kBadMigration =
    "The process filter migration record is damaged; nothing was changed.";

constexpr std::string_view kRevision = "0f1e2d3c-4b5a-4968-8776-655443322110";

Preset preset(std::string id, std::vector<std::string> names, std::string display_name = {}) {
    return Preset{std::move(id), std::move(display_name), std::move(names)};
}

std::string damaged(std::string_view description) {
    return std::string(kDamagedStore) + std::string(description);
}

class ProcessFilterDocument : public test::PresetStoreTest {
protected:
    Expected<Document, std::string> load() {
        auto connection = store_->lock();
        return load_process_filter_document(*connection);
    }
    Expected<PresetsState, std::string> commit(Document document) {
        auto connection = store_->lock();
        return commit_process_filter_document(*connection, std::move(document));
    }
};

TEST_F(ProcessFilterDocument, WithoutARowTheListIsTheUninitializedDefault) {
    auto document = load();
    ASSERT_TRUE(document.has_value()) << document.error();
    EXPECT_EQ(*document, Document{});
    EXPECT_EQ(document->version, 1u);
    EXPECT_EQ(document->revision, "0");
    EXPECT_EQ(presets_state_to_json(build_process_filter_state(*document)).dump(),
              R"({"revision":"0","initialized":false,"presets":[],"importedOrigins":[]})");
    EXPECT_EQ(stored_row(), std::nullopt) << "reading never creates the row";
}

TEST_F(ProcessFilterDocument, LoadsAStoredDocumentAndShowsItsState) {
    put_row(
        document_text(
            kRevision,
            R"([{"id":"a","displayName":"编辑器","includeExeNames":["code.exe","Code.exe","code.exe"]},)"
            R"({"id":"b","includeExeNames":["vim"]}])",
            R"(["gone"])", R"([{"origin":"app://x","sourceJson":"[]"}])") +
        " \r\n\t");
    auto document = load();
    ASSERT_TRUE(document.has_value()) << document.error();
    EXPECT_EQ(document->revision, kRevision);
    EXPECT_EQ(document->presets,
              (std::vector<Preset>{preset("a", {"code.exe", "Code.exe", "code.exe"}, "编辑器"),
                                   preset("b", {"vim"})}));
    EXPECT_EQ(document->deleted_ids, std::vector<std::string>{"gone"});
    EXPECT_EQ(document->imports, (std::vector<LegacyImport>{{"app://x", "[]"}}));

    const Json state = presets_state_to_json(build_process_filter_state(*document));
    EXPECT_EQ(
        state.dump(),
        std::string(R"({"revision":")") + std::string(kRevision) +
            R"(","initialized":true,"presets":[)"
            R"({"id":"a","displayName":"编辑器","includeExeNames":["code.exe","Code.exe","code.exe"]},)"
            R"({"id":"b","displayName":"","includeExeNames":["vim"]}],)"
            R"("importedOrigins":["app://x"]})");
}

TEST_F(ProcessFilterDocument, ADamagedOrInvalidDocumentFailsWithItsText) {
    const std::string good_preset = R"([{"id":"a","includeExeNames":["x"]}])";
    struct Case {
        const char* name;
        std::string stored;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"version 2", R"({"version":2,"revision":"r","presets":[],"deletedIds":[],"imports":[]})",
         std::string(kBadVersion)},
        {"revision 0", document_text("0"), std::string(kBadVersion)},
        {"empty revision", document_text(""), std::string(kBadVersion)},
        {"missing imports", R"({"version":1,"revision":"r","presets":[],"deletedIds":[]})",
         damaged("missing field `imports`")},
        {"missing revision", R"({"version":1,"presets":[],"deletedIds":[],"imports":[]})",
         damaged("missing field `revision`")},
        {"not an object", "[]", damaged("invalid type: an array, expected struct Document")},
        {"preset of the wrong type", document_text(kRevision, R"(["a"])"),
         damaged("invalid type: a string, expected struct Preset at `presets[0]`")},
        {"preset without names", document_text(kRevision, R"([{"id":"a"}])"),
         damaged("missing field `includeExeNames` at `presets[0]`")},
        {"name of the wrong type",
         document_text(kRevision, R"([{"id":"a","includeExeNames":["x",7]}])"),
         damaged("invalid type: an integer, expected a string at `presets[0].includeExeNames[1]`")},
        {"null display name",
         document_text(kRevision, R"([{"id":"a","displayName":null,"includeExeNames":["x"]}])"),
         damaged("invalid type: null, expected a string at `presets[0].displayName`")},
        {"negative version",
         R"({"version":-1,"revision":"r","presets":[],"deletedIds":[],"imports":[]})",
         damaged("invalid value: integer `-1`, expected u32 at `version`")},
        {"version above 32 bits",
         R"({"version":4294967297,"revision":"r","presets":[],"deletedIds":[],"imports":[]})",
         damaged("invalid value: integer `4294967297`, expected u32 at `version`")},
        {"fractional version",
         R"({"version":1.0,"revision":"r","presets":[],"deletedIds":[],"imports":[]})",
         damaged("invalid type: a number, expected u32 at `version`")},
        {"import without source", document_text(kRevision, "[]", "[]", R"([{"origin":"o"}])"),
         damaged("missing field `sourceJson` at `imports[0]`")},
        {"blank id", document_text(kRevision, R"([{"id":"\u3000\u3000","includeExeNames":["x"]}])"),
         std::string(kBadId)},
        {"repeated id",
         document_text(
             kRevision,
             R"([{"id":"a","includeExeNames":["x"]},{"id":"a","includeExeNames":["y"]}])"),
         std::string(kBadId)},
        {"no names", document_text(kRevision, R"([{"id":"a","includeExeNames":[]}])"),
         std::string(kBadMembers)},
        {"blank name",
         document_text(kRevision, R"([{"id":"a","includeExeNames":["x","\u00a0 "]}])"),
         std::string(kBadMembers)},
        {"tombstone of a current preset", document_text(kRevision, good_preset, R"(["a"])"),
         std::string(kBadMigration)},
        {"blank tombstone", document_text(kRevision, good_preset, R"(["\t"])"),
         std::string(kBadMigration)},
        {"repeated tombstone", document_text(kRevision, good_preset, R"(["b","c","b"])"),
         std::string(kBadMigration)},
        {"repeated origin",
         document_text(kRevision, "[]", "[]",
                       R"([{"origin":"o","sourceJson":"[]"},{"origin":"o","sourceJson":"{}"}])"),
         std::string(kBadMigration)},
        {"blank origin",
         document_text(kRevision, "[]", "[]", R"([{"origin":" ","sourceJson":"[]"}])"),
         std::string(kBadMigration)},
        // The checks run in order: reading, version and revision, presets, migration record.
        {"reading before the version",
         R"({"version":2,"revision":"r","presets":[],"deletedIds":[]})",
         damaged("missing field `imports`")},
        {"version before the presets",
         R"({"version":2,"revision":"r","presets":[{"id":"","includeExeNames":[]}],)"
         R"("deletedIds":[],"imports":[]})",
         std::string(kBadVersion)},
        {"presets before the tombstones",
         document_text(kRevision, R"([{"id":"a","includeExeNames":[]}])", R"(["a",""])"),
         std::string(kBadMembers)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        put_row(c.stored);
        auto document = load();
        ASSERT_FALSE(document.has_value());
        EXPECT_EQ(document.error(), c.expected);
        EXPECT_EQ(stored_row(), c.stored) << "a damaged document is never repaired";
    }
}

// JSON faults that the text reader reports with their place; only the prefix and the kind of
// fault are fixed here.
TEST_F(ProcessFilterDocument, MalformedJsonFailsWithTheReadersDescription) {
    struct Case {
        const char* name;
        std::string stored;
        std::string description_start;
    };
    const std::vector<Case> cases = {
        {"trailing character", document_text(kRevision) + " x", "expected end of input"},
        {"repeated key in a preset",
         document_text(kRevision, R"([{"id":"a","id":"b","includeExeNames":["x"]}])"),
         "duplicate field `id`"},
        {"repeated key inside an unknown member",
         document_text(kRevision).insert(1, R"("extra":{"k":1,"k":2},)"), "duplicate field `k`"},
        {"cut off", document_text(kRevision).substr(0, 30), "unexpected end of input"},
        {"empty", "", "expected a JSON value"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        put_row(c.stored);
        auto document = load();
        ASSERT_FALSE(document.has_value());
        const std::string prefix(kDamagedStore);
        ASSERT_TRUE(document.error().starts_with(prefix)) << document.error();
        EXPECT_TRUE(document.error().substr(prefix.size()).starts_with(c.description_start))
            << document.error();
    }
}

TEST_F(ProcessFilterDocument, IdsAreComparedByteForByte) {
    put_row(
        document_text(kRevision,
                      R"([{"id":"a","includeExeNames":["x"]},{"id":"A","includeExeNames":["x"]},)"
                      R"({"id":" a","includeExeNames":["x"]}])",
                      R"(["a "])"));
    auto document = load();
    ASSERT_TRUE(document.has_value()) << document.error();
    EXPECT_EQ(document->presets.size(), 3u);
}

TEST_F(ProcessFilterDocument, UnknownKeysAreAcceptedAndDroppedByTheNextWrite) {
    put_row(R"({"note":"x","version":1,"revision":")" + std::string(kRevision) +
            R"(","presets":[{"id":"a","includeExeNames":["x"],"color":"red"}],)"
            R"("deletedIds":[],"imports":[{"origin":"o","sourceJson":"[]","at":5}],"more":[1]})");
    auto document = load();
    ASSERT_TRUE(document.has_value()) << document.error();
    auto state = commit(std::move(*document));
    ASSERT_TRUE(state.has_value()) << state.error();
    EXPECT_EQ(
        stored_row(),
        document_text(state->revision, R"([{"id":"a","displayName":"","includeExeNames":["x"]}])",
                      "[]", R"([{"origin":"o","sourceJson":"[]"}])"));
}

TEST_F(ProcessFilterDocument, CommitWritesCompactJsonInTheDocumentsKeyOrder) {
    Document document;
    document.revision = "ignored";
    document.presets = {preset("p\"1", {"微信.exe", "a\\b"}, "名\n字"), preset("p2", {"x"})};
    document.deleted_ids = {"old"};
    document.imports = {{" origin", "[{\"id\":\"q\"}]\n"}};
    auto state = commit(document);
    ASSERT_TRUE(state.has_value()) << state.error();
    ASSERT_TRUE(is_v4_revision(state->revision)) << state->revision;
    EXPECT_EQ(stored_row(),
              document_text(
                  state->revision,
                  R"([{"id":"p\"1","displayName":"名\n字","includeExeNames":["微信.exe","a\\b"]},)"
                  R"({"id":"p2","displayName":"","includeExeNames":["x"]}])",
                  R"(["old"])", R"([{"origin":" origin","sourceJson":"[{\"id\":\"q\"}]\n"}])"));

    EXPECT_EQ(*state, (PresetsState{state->revision, true, document.presets, {" origin"}}));
    auto reloaded = load();
    ASSERT_TRUE(reloaded.has_value()) << reloaded.error();
    document.revision = state->revision;
    EXPECT_EQ(*reloaded, document) << "what is written reads back unchanged";
}

TEST_F(ProcessFilterDocument, EveryCommitDrawsANewRandomRevision) {
    auto first = commit(Document{});
    auto second = commit(Document{});
    ASSERT_TRUE(first.has_value()) << first.error();
    ASSERT_TRUE(second.has_value()) << second.error();
    EXPECT_TRUE(is_v4_revision(first->revision)) << first->revision;
    EXPECT_TRUE(is_v4_revision(second->revision)) << second->revision;
    EXPECT_EQ(first->revision.size(), 36u);
    EXPECT_EQ(first->revision[14], '4');
    EXPECT_NE(first->revision, second->revision);
    EXPECT_TRUE(second->initialized);
    EXPECT_EQ(stored_row(), document_text(second->revision));
}

TEST_F(ProcessFilterDocument, StoreFailuresAreShownAndLeaveTheRowAsItWas) {
    put_row(document_text(kRevision));
    run_sql(
        "CREATE TRIGGER refuse_kv BEFORE UPDATE ON kv BEGIN SELECT RAISE(ABORT, 'kv is "
        "read-only'); "
        "END;");
    auto refused = commit(Document{});
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), "sqlite: kv is read-only");
    EXPECT_EQ(stored_row(), document_text(kRevision));

    run_sql("DROP TABLE kv");
    auto unreadable = load();
    ASSERT_FALSE(unreadable.has_value());
    EXPECT_EQ(unreadable.error(), "sqlite: no such table: kv");
}

// With the older edition's file the document lives in that file's side table; the upsert and
// the read both go through the table-name mapping.
TEST(ProcessFilterDocumentLegacy, WritesAndReadsTheOlderEditionsSideTable) {
    test::TempFolder folder;
    test::LegacyFile older = test::LegacyFile::create(folder / "userdata.db");
    auto opened = open_store_connection(folder / "userdata.db");
    ASSERT_TRUE(opened.has_value()) << display_core_error(opened.error());
    ASSERT_TRUE(opened->is_legacy());
    auto ready = prepare_legacy_bridge(*opened);
    ASSERT_TRUE(ready.has_value()) << ready.error().message;

    Document document;
    document.presets = {preset("a", {"x"})};
    auto first = commit_process_filter_document(*opened, document);
    ASSERT_TRUE(first.has_value()) << first.error();
    auto second = commit_process_filter_document(*opened, document);
    ASSERT_TRUE(second.has_value()) << second.error();
    EXPECT_EQ(older.value("SELECT value FROM stowlark_kv WHERE key='clip.processFilterPresets.v1'"),
              document_text(second->revision,
                            R"([{"id":"a","displayName":"","includeExeNames":["x"]}])"));
    auto loaded = load_process_filter_document(*opened);
    ASSERT_TRUE(loaded.has_value()) << loaded.error();
    EXPECT_EQ(loaded->revision, second->revision);
}

TEST(ProcessFilterPresetRules, TheFirstFailingPresetAndItsFirstFailingCheckDecide) {
    struct Case {
        const char* name;
        std::vector<Preset> presets;
        std::optional<std::string_view> expected;  // none: valid
    };
    const std::vector<Case> cases = {
        {"empty list", {}, std::nullopt},
        {"case and space make ids differ",
         {preset("a", {"x"}), preset("A", {"x"}), preset(" a", {"x"})},
         std::nullopt},
        {"repeated names and any display name pass",
         {preset("a", {"x", "x"}, "   ")},
         std::nullopt},
        {"empty id", {preset("", {"x"})}, kBadId},
        {"ideographic spaces only", {preset("\u3000\u3000", {"x"})}, kBadId},
        {"every kind of white space",
         {preset("\t\n\v\f\r \u0085\u00a0\u1680\u2000\u200a\u2028"
                 "\u2029\u202f\u205f\u3000",
                 {"x"})},
         kBadId},
        {"zero-width space is not white space", {preset("\u200b", {"x"})}, std::nullopt},
        {"repeated id", {preset("a", {"x"}), preset("b", {"y"}), preset("a", {"z"})}, kBadId},
        {"no names", {preset("a", {})}, kBadMembers},
        {"blank name", {preset("a", {"x", "\u3000"})}, kBadMembers},
        {"id checked before names", {preset(" ", {})}, kBadId},
        {"earlier preset decides", {preset("a", {}), preset("", {"x"})}, kBadMembers},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto valid = validate_process_filter_presets(c.presets);
        if (c.expected) {
            ASSERT_FALSE(valid.has_value());
            EXPECT_EQ(valid.error(), *c.expected);
        } else {
            EXPECT_TRUE(valid.has_value()) << valid.error();
        }
    }
}

TEST(ProcessFilterPresetReaders, ReadPresetListsFromTextAndValues) {
    auto text = read_presets_from_json_text(
        " [{\"id\":\"a\",\"x\":{\"y\":[]},\"includeExeNames\":[\"n\"],\"displayName\":\"d\"}]\n");
    ASSERT_TRUE(text.has_value()) << text.error();
    EXPECT_EQ(*text, std::vector<Preset>{preset("a", {"n"}, "d")});

    auto value = read_presets_from_json_value(
        Json::array({Json{{"includeExeNames", {"n"}}, {"id", "a"}, {"unknown", 1}}}));
    ASSERT_TRUE(value.has_value()) << value.error();
    EXPECT_EQ(*value, std::vector<Preset>{preset("a", {"n"})});

    struct Case {
        const char* name;
        std::string text;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"an object", "{}", "invalid type: an object, expected a sequence at `presets`"},
        {"missing id", R"([{"includeExeNames":[]}])", "missing field `id` at `presets[0]`"},
        {"names not a list", R"([{"id":"a","includeExeNames":"x"}])",
         "invalid type: a string, expected a sequence at `presets[0].includeExeNames`"},
        {"id not a string", R"([{"id":1,"includeExeNames":[]}])",
         "invalid type: an integer, expected a string at `presets[0].id`"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto from_text = read_presets_from_json_text(c.text);
        ASSERT_FALSE(from_text.has_value());
        EXPECT_EQ(from_text.error(), c.expected);
        auto from_value = read_presets_from_json_value(Json::parse(c.text));
        ASSERT_FALSE(from_value.has_value());
        EXPECT_EQ(from_value.error(), c.expected);
    }

    auto trailing = read_presets_from_json_text("[] []");
    ASSERT_FALSE(trailing.has_value());
    auto repeated = read_presets_from_json_text(R"([{"id":"a","includeExeNames":[],"id":"b"}])");
    ASSERT_FALSE(repeated.has_value());
    EXPECT_TRUE(repeated.error().starts_with("duplicate field `id`")) << repeated.error();
}

TEST(ProcessFilterPresetReaders, ReadLegacyImportLists) {
    auto imports = read_legacy_imports_from_json_text(
        R"([{"sourceJson":"[1]","origin":" o ","extra":true},{"origin":"p","sourceJson":""}])");
    ASSERT_TRUE(imports.has_value()) << imports.error();
    EXPECT_EQ(*imports, (std::vector<LegacyImport>{{" o ", "[1]"}, {"p", ""}}));

    auto missing = read_legacy_imports_from_json_text(R"([{"origin":"o"}])");
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error(), "missing field `sourceJson` at `imports[0]`");
    auto wrong = read_legacy_imports_from_json_text(R"(["o"])");
    ASSERT_FALSE(wrong.has_value());
    EXPECT_EQ(wrong.error(),
              "invalid type: a string, expected struct LegacyImport at `imports[0]`");
}

// The refusals are the Chinese wording in the Chinese UI.
TEST(ProcessFilterPresetRules, TheRefusalsAreInTheUiLanguage) {
    const std::vector<Preset> no_id = {Preset{"", "", {"code"}}};
    const std::vector<Preset> no_members = {Preset{"p1", "", {}}};
    EXPECT_EQ(validate_process_filter_presets(no_id).error(), kBadId);
    EXPECT_EQ(validate_process_filter_presets(no_members).error(), kBadMembers);
    test::ScopedProcessLanguage chinese(UiLanguageCode::Chinese);
    EXPECT_EQ(validate_process_filter_presets(no_id).error(),
              "进程筛选预设 ID 为空或重复；原数据未更改。");
    EXPECT_EQ(validate_process_filter_presets(no_members).error(),
              "进程筛选预设成员为空或损坏；原数据未更改。");
}

}  // namespace

}  // namespace qm
