/*
 * Checks how a folder's children list is cleared of an id that no stored favorite has. SetUp
 * writes such a list straight into the table, and each test calls the operation with Json
 * parameters and then looks at three things: the answer, the stored list and the queued events. A
 * refusal or a request with nothing to remove must leave both the list and the events untouched.
 */
#include "core/favorites/service/missing_favorite_reference.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "core/host/host_favorites_context.h"
#include "core/model/tables/favor_table.h"
#include "core/store/store_connection.h"
#include "tests/core/host/service/status_test_host.h"
#include "tests/core/model/tables/tables_test_support.h"
#include "tests/support/favorites_test_context.h"

namespace qm {
namespace {

using Ids = std::vector<std::string>;

// A host with an opened store holding the folder "folder" whose children list names the
// favorites "a" and "b" and, twice, the id "gone" that has no favorite.
class MissingFavoriteReference : public ::testing::Test {
protected:
    test::StatusHost status;
    HostCore& host = status.host;

    // The context is installed only after the store is in place. ASSERT is allowed here because
    // SetUp returns void, and a fatal failure in it keeps the test body from running.
    void SetUp() override {
        std::filesystem::create_directories(host.layout->root);
        auto opened = open_store_connection(host.layout->database);
        ASSERT_TRUE(opened.has_value()) << display_core_error(opened.error());
        host.store = std::make_shared<Guarded<StoreConnection>>(std::move(*opened));
        test::install_favorites_test_context(host);
        // The table stores the children list as given, without checking that "gone" exists or is
        // unique, which is what makes the broken state possible here.
        insert(test::favorite("folder", std::nullopt, true, 1'700'000'000'000,
                              {"a", "gone", "b", "gone"}));
        insert(test::favorite("a", "folder", false));
        insert(test::favorite("b", "folder", false));
        (void)status.events();
    }

    void insert(const FavorRecord& record) {
        auto inserted = insert_favor_item_row(*host.store->lock(), record, -1);
        ASSERT_TRUE(inserted.has_value()) << display_core_error(inserted.error());
    }

    // An unknown folder gives an empty list, but also a recorded failure, so it cannot pass for a
    // folder without children.
    Ids children_of(const std::string& id) {
        auto record = select_favor_item_by_id(*host.store->lock(), id);
        EXPECT_TRUE(record.has_value());
        return record ? record->children : Ids{};
    }
};

// Both ids are trimmed, the tab after "gone" included. One call turns [a, gone, b, gone] into [a,
// b], keeping the order of the remaining children.
TEST_F(MissingFavoriteReference, EveryEntryOfTheMissingIdGoesWithOneEvent) {
    auto answer = remove_missing_favorite_reference(
        favorites_context(host), Json{{"parentId", " folder "}, {"childId", "gone\t"}});

    ASSERT_TRUE(answer.has_value()) << answer.error().message;
    // Comparing the whole dumped text also shows that the answer has no further fields.
    EXPECT_EQ(answer->dump(), R"({"ok":true,"removedMissing":true})");
    EXPECT_EQ(children_of("folder"), (Ids{"a", "b"}));
    const std::vector<HostEvent> events = status.events();
    ASSERT_EQ(events.size(), 1U);
    EXPECT_EQ(events[0].name, "favoritesChanged");
    // The event names the folder, whose record changed, and not the id that was removed.
    EXPECT_EQ(events[0].payload["upsertIds"], Json::array({"folder"}));
}

// Nothing to remove is a success with removedMissing false. The list keeps both "gone" entries,
// because only the id asked for is looked at.
TEST_F(MissingFavoriteReference, AFolderThatDoesNotListTheIdIsLeftAloneWithoutEvent) {
    auto answer = remove_missing_favorite_reference(
        favorites_context(host), Json{{"parentId", "folder"}, {"childId", "other"}});

    ASSERT_TRUE(answer.has_value()) << answer.error().message;
    EXPECT_EQ(answer->dump(), R"({"ok":true,"removedMissing":false})");
    EXPECT_EQ(children_of("folder"), (Ids{"a", "gone", "b", "gone"}));
    EXPECT_TRUE(status.events().empty());
}

// "a" is listed in the folder and also has a record. Removing it here would cut a live favorite
// out of its folder's list, so the call fails instead.
TEST_F(MissingFavoriteReference, AnExistingChildIsNotAMissingReference) {
    auto answer = remove_missing_favorite_reference(favorites_context(host),
                                                    Json{{"parentId", "folder"}, {"childId", "a"}});

    ASSERT_FALSE(answer.has_value());
    EXPECT_EQ(answer.error().message, "The favorite still exists; it is not a missing reference.");
    EXPECT_EQ(children_of("folder"), (Ids{"a", "gone", "b", "gone"}));
    EXPECT_TRUE(status.events().empty());
}

// The expected value is built with not_found, whereas the parameter failures further down are
// built with failed.
TEST_F(MissingFavoriteReference, AMissingFolderFailsWithTheFavoriteText) {
    auto answer = remove_missing_favorite_reference(
        favorites_context(host), Json{{"parentId", "nowhere"}, {"childId", "gone"}});

    ASSERT_FALSE(answer.has_value());
    EXPECT_EQ(answer.error(), OperationError::not_found("Favorite not found."));
    EXPECT_TRUE(status.events().empty());
}

TEST_F(MissingFavoriteReference, ParametersMustBeNonBlankTexts) {
    // parentId is checked before childId, so an empty object reports only parentId. Blank includes
    // the ideographic space U+3000, a number is not converted to text, null counts as missing, and
    // an array fails like an object without parentId.
    const std::pair<Json, const char*> cases[] = {
        {Json::object(), "Missing parentId."},
        {Json{{"parentId", " \u3000 "}, {"childId", "gone"}}, "Missing parentId."},
        {Json{{"parentId", 7}, {"childId", "gone"}}, "Missing parentId."},
        {Json{{"parentId", "folder"}}, "Missing childId."},
        {Json{{"parentId", "folder"}, {"childId", ""}}, "Missing childId."},
        {Json{{"parentId", "folder"}, {"childId", nullptr}}, "Missing childId."},
        {Json::array({"folder", "gone"}), "Missing parentId."},
    };
    for (const auto& [params, message] : cases) {
        auto answer = remove_missing_favorite_reference(favorites_context(host), params);
        // The parameters are printed with a failure, since the loop otherwise gives no hint which
        // case it was.
        ASSERT_FALSE(answer.has_value()) << params.dump();
        EXPECT_EQ(answer.error(), OperationError::failed(message)) << params.dump();
    }
    // Checked once after the loop: if one of the refused calls had written to the folder, it would
    // show here.
    EXPECT_EQ(children_of("folder"), (Ids{"a", "gone", "b", "gone"}));
}

}  // namespace
}  // namespace qm
