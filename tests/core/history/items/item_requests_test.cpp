/*
 * Checks the helpers between a raw JSON request and the item store: error texts, the revision
 * check, reading ids and loading clips by id. The error tests compare whole OperationError values,
 * so kind and text both count. The revision tests serialize a sample record, compute its revision
 * and send that back as expectedRevision, first with the same record and then with a changed copy.
 * The member tests run tables of requests through each reader, including requests that are not
 * JSON objects. Only the last tests need a store, which their fixture fills with three clips.
 */
#include "core/history/items/item_requests.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/model/item_revision.h"
#include "core/model/tables/clip_table.h"
#include "core/util/text.h"
#include "tests/core/store/store_fixture.h"
#include "tests/support/scoped_ui_language.h"

namespace qm {
namespace {

TEST(ItemErrors, NotFoundGivesTheKindsFixedTextAndDropsTheDetail) {
    using Describe = OperationError (*)(const CoreError&);
    // The four functions share one signature, so a table of function pointers puts each through
    // the same checks. Only the not-found text differs between them.
    const std::pair<Describe, std::string> describers[] = {
        {&describe_item_error, "Item not found."},
        {&describe_favorite_error, "Favorite not found."},
        {&describe_panel_item_error, "Panel item not found."},
        {&describe_panel_folder_error, "Panel folder not found."},
    };
    for (const auto& [describe, not_found_text] : describers) {
        EXPECT_EQ(describe(CoreError::not_found("clip_item abc")),
                  OperationError::not_found(not_found_text));
        // Every other case gives the core error's own text, as a plain failure.
        EXPECT_EQ(describe(CoreError::sqlite("database is locked")),
                  OperationError::failed("sqlite: database is locked"));
        EXPECT_EQ(describe(CoreError::io("No such file")),
                  OperationError::failed("io: No such file"));
        EXPECT_EQ(describe(CoreError::json("bad value")),
                  OperationError::failed("json: bad value"));
    }
}

TEST(ItemErrors, TheWriteConflictReadsAsOneTextWithItsMarker) {
    // The marker is added by display_operation_error: the error values compared in the revision
    // tests below hold the bare sentence without it.
    EXPECT_EQ(
        display_operation_error(OperationError::write_conflict(write_conflict_message())),
        "WRITE_CONFLICT:The item was changed in another window; nothing was saved. Reload and try "
        "again.");
    // The language stays switched until the end of the test, so the same calls now give the
    // Chinese sentence. The marker before it is not translated, which lets a reader of the text
    // recognise the conflict in either language.
    test::ScopedProcessLanguage lang(UiLanguageCode::Chinese);
    EXPECT_EQ(display_operation_error(OperationError::write_conflict(write_conflict_message())),
              "WRITE_CONFLICT:条目已在另一窗口中更改，本次操作未保存。请刷新数据后再试。");
}

ClipRecord sample_clip() {
    ClipRecord record = new_text_clip("hello", "editor.exe");
    // A fixed time keeps the record's time fields, and so the revisions computed from it,
    // independent of when the test runs.
    record.create_time = Instant{1'700'000'000, 0};
    record.update_time = record.create_time;
    return record;
}

FavorRecord sample_favorite() {
    FavorRecord record;
    record.id = "fav-1";
    record.name = "A favorite";
    record.body_text = "text";
    record.create_time = Instant{1'700'000'000, 0};
    record.update_time = record.create_time;
    return record;
}

// Record is deduced from both arguments, so pairing a clip with the favorite writer does not
// compile.
template <typename Record>
std::string revision_of(const Record& record, Result<std::string> (*serialize)(const Record&)) {
    return compute_item_revision(serialize(record).value());
}

TEST(RevisionCheck, PassesWithoutAStringExpectedRevision) {
    const ClipRecord clip = sample_clip();
    const FavorRecord favorite = sample_favorite();
    // A request that has no string under this exact key states no expectation, so the check lets
    // it pass. The number and the null count as absent, and an array that merely contains the
    // key's name has no such member.
    const Json requests[] = {
        Json::object(),
        Json{{"expectedRevision", 5}},
        Json{{"expectedRevision", nullptr}},
        Json{{"ExpectedRevision", "sha256:00"}},  // only the exact spelling counts
        Json::array({"expectedRevision"}),
        Json("sha256:00"),
    };
    for (const Json& request : requests) {
        EXPECT_TRUE(check_clip_revision(request, clip).has_value()) << request.dump();
        EXPECT_TRUE(check_favor_revision(request, favorite).has_value()) << request.dump();
    }
}

TEST(RevisionCheck, ComparesTheRevisionByteForByte) {
    const ClipRecord clip = sample_clip();
    const std::string current = revision_of(clip, &serialize_clip_record);
    ASSERT_TRUE(current.starts_with("sha256:"));
    EXPECT_TRUE(check_clip_revision(Json{{"expectedRevision", current}}, clip).has_value());

    // The first seven characters are the "sha256:" prefix, so only the digest is lowered. The
    // digest must contain a capital letter for this case to mean anything; the ASSERT_NE stops the
    // test if lowering changed nothing.
    const std::string lowered = "sha256:" + ascii_lower(current.substr(7));
    ASSERT_NE(lowered, current);
    // The empty string is still a string, so unlike null or 5 it is compared, and it conflicts.
    // The added space shows that the value is not trimmed first.
    for (const std::string& stale : {lowered, current + " ", std::string("")}) {
        const auto checked = check_clip_revision(Json{{"expectedRevision", stale}}, clip);
        ASSERT_FALSE(checked.has_value()) << stale;
        EXPECT_EQ(checked.error(),
                  OperationError::write_conflict("The item was changed in another window; nothing "
                                                 "was saved. Reload and try again."));
    }

    // Any change of the record makes an earlier revision stale.
    ClipRecord edited = clip;
    // One changed field is enough: the revision covers the sub-index too, not just the visible
    // text.
    edited.sub_index = 1;
    EXPECT_FALSE(check_clip_revision(Json{{"expectedRevision", current}}, edited).has_value());
}

TEST(RevisionCheck, UsesTheFavoriteWriterForFavorites) {
    const FavorRecord favorite = sample_favorite();
    const std::string current = revision_of(favorite, &serialize_favor_record);
    EXPECT_TRUE(check_favor_revision(Json{{"expectedRevision", current}}, favorite).has_value());
    // The copy keeps its id and times, so the conflict below comes from the name alone.
    FavorRecord renamed = favorite;
    renamed.name = "Renamed";
    const auto checked = check_favor_revision(Json{{"expectedRevision", current}}, renamed);
    ASSERT_FALSE(checked.has_value());
    EXPECT_EQ(checked.error(), OperationError::write_conflict(write_conflict_message()));
}

TEST(RequestMembers, RequireAStringMember) {
    struct Case {
        Json request;
        OperationResult<std::string> result;
    };
    // Required means that a string is present, not that it has content: the empty path comes back
    // as it is. A number, another spelling and a request that is no object all give the same
    // error, which names the member.
    const Case cases[] = {
        {Json{{"path", "a/b"}}, "a/b"},
        {Json{{"path", ""}}, ""},
        {Json{{"path", 3}}, std::unexpected(OperationError::invalid_params("path is required."))},
        {Json{{"Path", "x"}}, std::unexpected(OperationError::invalid_params("path is required."))},
        {Json::object(), std::unexpected(OperationError::invalid_params("path is required."))},
        {Json::array({"path"}),
         std::unexpected(OperationError::invalid_params("path is required."))},
        {Json(nullptr), std::unexpected(OperationError::invalid_params("path is required."))},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(require_string_member(c.request, "path"), c.result) << c.request.dump();
    }
}

TEST(RequestMembers, ItemIdTakesIdThenItemIdThenEndId) {
    struct Case {
        Json request;
        OperationResult<std::string> result;
    };
    // A member that is not a string is passed over as if it were absent. With id 5 and endId "e"
    // the result is "e"; with id 5 alone the search runs on to endId, the last name tried, and so
    // the error names endId even though the request had an id.
    const Case cases[] = {
        {Json{{"id", "x"}, {"itemId", "y"}, {"endId", "z"}}, "x"},
        {Json{{"itemId", "a"}, {"endId", "b"}}, "a"},
        {Json{{"endId", "e"}}, "e"},
        {Json{{"id", 5}, {"endId", "e"}}, "e"},
        {Json{{"id", 5}}, std::unexpected(OperationError::invalid_params("endId is required."))},
        {Json::object(), std::unexpected(OperationError::invalid_params("endId is required."))},
        {Json("x"), std::unexpected(OperationError::invalid_params("endId is required."))},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(require_item_id(c.request), c.result) << c.request.dump();
    }
}

TEST(RequestMembers, ItemIdsAreTheTrimmedNonBlankStringsInOrder) {
    struct Case {
        Json request;
        std::vector<std::string> ids;
    };
    // A request without an ids array yields an empty list, not an error as in the two readers
    // above. In the first case ten entries shrink to four: " a " and "\te\n" lose their white
    // space, and the trimmed "a" counts as a repeat of the later "a" but both remain.
    const Case cases[] = {
        // Repeats stay; numbers, nulls, nested values and blank texts are left out.
        {Json::parse(R"({"ids": [" a ", "b", "a", "", "  ", 3, null, ["c"], {"d": 1}, "\te\n"]})"),
         {"a", "b", "a", "e"}},
        // Unicode white space is trimmed too (U+3000 ideographic space, U+00A0).
        {Json{{"ids", Json::array({"\u3000x\u00a0", "\u3000"})}}, {"x"}},
        {Json{{"ids", Json::array()}}, {}},
        {Json{{"ids", "a"}}, {}},
        {Json{{"Ids", Json::array({"a"})}}, {}},
        {Json::object(), {}},
        {Json::array({"a"}), {}},
        {Json(nullptr), {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(read_item_ids(c.request), c.ids) << c.request.dump();
    }
}

// Gives each test a fresh store holding the clips "x", "y" and "z".
class RecordsByIds : public test::StoreFixture {
protected:
    void SetUp() override {
        store_ = open_native_store();
        for (const char* text : {"x", "y", "z"}) {
            ClipRecord record = new_text_clip(text, "editor.exe");
            // The id is set to the clip's own text, so a test can tell from the body whether the
            // right row was loaded.
            record.id = text;
            records_.push_back(record);
        }
        ASSERT_TRUE(insert_clip_item_rows(store_, records_).has_value());
    }

    // Reduces the loaded records to their ids in the order returned, so order, repeats and gaps
    // can be compared in one step.
    std::vector<std::string> loaded_ids(const std::vector<std::string>& ids) {
        std::vector<std::string> result;
        for (const ClipRecord& record : load_clip_records_by_ids(store_, ids)) {
            result.push_back(record.id);
        }
        return result;
    }

    StoreConnection store_;
    std::vector<ClipRecord> records_;
};

TEST_F(RecordsByIds, KeepsRequestOrderAndRepeatsAtTheFirstPlace) {
    EXPECT_EQ(loaded_ids({"z", "x", "y"}), (std::vector<std::string>{"z", "x", "y"}));
    // Repeats are grouped where the id first appears: x, y, x loads as x, x, y. The number of
    // records still matches the number of ids asked for.
    EXPECT_EQ(loaded_ids({"x", "y", "x"}), (std::vector<std::string>{"x", "x", "y"}));
    EXPECT_EQ(loaded_ids({"y", "x", "y", "z", "x"}),
              (std::vector<std::string>{"y", "y", "x", "x", "z"}));
}

TEST_F(RecordsByIds, LeavesOutIdsThatCannotBeLoaded) {
    // Unknown and empty ids leave no gap and no error, so the result can be shorter than the
    // request. A caller must match records by id, not by index.
    EXPECT_EQ(loaded_ids({"gone", "y", "", "x", "gone"}), (std::vector<std::string>{"y", "x"}));
    EXPECT_TRUE(loaded_ids({}).empty());
    const std::vector<std::string> one{"y"};
    const std::vector<ClipRecord> loaded = load_clip_records_by_ids(store_, one);
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_EQ(loaded[0].body_text, "y");
}

}  // namespace
}  // namespace qm
