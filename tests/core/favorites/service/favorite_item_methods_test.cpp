#include "core/favorites/service/favorite_item_methods.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "core/host/host_favorites_context.h"
#include "core/model/favor_item_views.h"
#include "core/store/sqlite_statement.h"
#include "tests/core/favorites/service/favorites_test_host.h"
#include "tests/core/model/tables/tables_test_support.h"

namespace qm {
namespace {

using MethodIds = std::vector<std::string>;
using test::favorite;

MethodIds row_id_list(const Json& rows) {
    MethodIds ids;
    for (const Json& row : rows) {
        ids.push_back(row.at("id").get<std::string>());
    }
    return ids;
}

// The default folder D (the first folder with children) holding d1; the folder F holding f1 and
// the sub-folder S with s1; the top-level item x.
class FavoriteItemMethods : public ::testing::TestWithParam<test::StoreEdition> {
protected:
    test::FavoritesHost fixture{GetParam()};
    HostCore& host = fixture.host;

    void SetUp() override {
        fixture.insert(favorite("D", std::nullopt, true, 1000));
        fixture.insert(favorite("F", std::nullopt, true, 2000));
        fixture.insert(favorite("d1", "D", false, 3000));
        fixture.insert(favorite("f1", "F", false, 4000));
        fixture.insert(favorite("S", "F", true, 5000));
        fixture.insert(favorite("s1", "S", false, 6000));
        fixture.insert(favorite("x", std::nullopt, false, 7000));
        (void)fixture.events();
    }

    MethodIds stored_ids() { return test::ids_of(fixture.all()); }
};

TEST_P(FavoriteItemMethods, GetReadsTheFavoriteNamedByTheFirstNonEmptyIdMember) {
    struct Case {
        Json params;
        OperationResult<std::string> id;
    };
    const Case cases[] = {
        {Json{{"itemId", "f1"}}, "f1"},
        {Json{{"id", ""}, {"endId", "x"}}, "x"},
        {Json{{"id", 3}, {"itemId", "d1"}}, "d1"},
        {Json{{"id", ""}}, std::unexpected(OperationError::invalid_params("endId is required."))},
        {Json("f1"), std::unexpected(OperationError::invalid_params("endId is required."))},
        {Json{{"id", "F1"}}, std::unexpected(OperationError::not_found("Favorite not found."))},
    };
    for (const Case& c : cases) {
        auto detail = get_favor_item(favorites_context(host), c.params);
        if (c.id) {
            ASSERT_TRUE(detail.has_value()) << c.params.dump() << ": " << detail.error().message;
            EXPECT_EQ(*detail, build_favor_item_detail(fixture.read(*c.id)));
        } else {
            ASSERT_FALSE(detail.has_value()) << c.params.dump();
            EXPECT_EQ(detail.error(), c.id.error()) << c.params.dump();
        }
    }
}

TEST_P(FavoriteItemMethods, GetByIdsAnswersRowsInRequestOrderWithRepeatsTogether) {
    auto rows = get_favor_items_by_ids(favorites_context(host),
                                       Json{{"ids", {"F", " x ", "missing", "F", 4, ""}}});
    ASSERT_TRUE(rows.has_value()) << rows.error().message;
    EXPECT_EQ(row_id_list(*rows), (MethodIds{"F", "F", "x"}));
    // The row counts the folder's stored children.
    EXPECT_EQ(rows->at(0), favor_item_dto_to_json(build_favor_item_dto(fixture.read("F"), 2)));

    const std::pair<Json, Json> empty[] = {
        {Json{{"ids", {"nope"}}}, Json::array()},
        {Json::object(), Json::array()},
        {Json{{"ids", "F"}}, Json::array()},
    };
    for (const auto& [params, expected] : empty) {
        auto answer = get_favor_items_by_ids(favorites_context(host), params);
        ASSERT_TRUE(answer.has_value()) << params.dump();
        EXPECT_EQ(*answer, expected) << params.dump();
    }
    auto null_params = get_favor_items_by_ids(favorites_context(host), Json());
    ASSERT_FALSE(null_params.has_value());
    EXPECT_EQ(null_params.error(), OperationError::invalid_params("Request body is required."));
    EXPECT_TRUE(fixture.events().empty());
}

TEST_P(FavoriteItemMethods, BatchDeleteRemovesSubtreesAndAnnouncesEveryRemovedId) {
    auto answer =
        batch_delete_favor_items(favorites_context(host), Json{{"ids", {"F", "s1", "gone", "F"}}});
    ASSERT_TRUE(answer.has_value()) << answer.error().message;
    EXPECT_EQ(answer->dump(), R"({"ok":true,"count":4})");
    EXPECT_EQ(stored_ids(), (MethodIds{"D", "d1", "x"}));

    const std::vector<HostEvent> events = fixture.events();
    ASSERT_EQ(events.size(), 1U);
    EXPECT_EQ(events[0].name, "favoritesChanged");
    EXPECT_EQ(events[0].payload.at("upsertIds"), Json::array());
    const Json& removed = events[0].payload.at("ids");
    EXPECT_EQ(removed.at(0), "F");  // the requested ids first
    const MethodIds listed = removed.get<MethodIds>();
    EXPECT_EQ(std::set<std::string>(listed.begin(), listed.end()),
              (std::set<std::string>{"F", "f1", "S", "s1"}));
    EXPECT_EQ(listed.size(), 4U);
}

TEST_P(FavoriteItemMethods, BatchDeleteOfNothingAnswersZeroWithoutEvent) {
    for (const Json& params : {Json(), Json{{"ids", Json::array()}}, Json{{"ids", {"nope"}}}}) {
        auto answer = batch_delete_favor_items(favorites_context(host), params);
        ASSERT_TRUE(answer.has_value()) << params.dump();
        EXPECT_EQ(answer->dump(), R"({"ok":true,"count":0})") << params.dump();
    }
    EXPECT_EQ(stored_ids().size(), 7U);
    EXPECT_TRUE(fixture.events().empty());
}

TEST_P(FavoriteItemMethods, DeleteRemovesTheSubtreeButAnnouncesOnlyTheRequestedId) {
    auto answer = delete_favor_item(favorites_context(host), Json{{"id", "S"}});
    ASSERT_TRUE(answer.has_value()) << answer.error().message;
    EXPECT_EQ(answer->dump(), R"({"ok":true})");
    EXPECT_EQ(stored_ids(), (MethodIds{"D", "F", "d1", "f1", "x"}));
    EXPECT_EQ(fixture.read("F").children, MethodIds{"f1"});

    const std::vector<HostEvent> events = fixture.events();
    ASSERT_EQ(events.size(), 1U);
    EXPECT_EQ(events[0].payload.at("ids"), Json::array({"S"}));
    EXPECT_EQ(events[0].payload.at("upsertIds"), Json::array());
}

TEST_P(FavoriteItemMethods, TheDefaultFolderIsNeverDeleted) {
    auto single = delete_favor_item(favorites_context(host), Json{{"id", "D"}});
    ASSERT_FALSE(single.has_value());
    EXPECT_EQ(single.error(), OperationError::not_found("Item not found."));

    auto batch = batch_delete_favor_items(favorites_context(host), Json{{"ids", {"D", "x"}}});
    ASSERT_TRUE(batch.has_value());
    EXPECT_EQ(batch->dump(), R"({"ok":true,"count":1})");
    EXPECT_EQ(stored_ids(), (MethodIds{"D", "F", "d1", "f1", "S", "s1"}));

    auto unknown = delete_favor_item(favorites_context(host), Json{{"id", "x"}});
    ASSERT_FALSE(unknown.has_value());
    EXPECT_EQ(unknown.error(), OperationError::not_found("Item not found."));
    auto missing = delete_favor_item(favorites_context(host), Json::object());
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error(), OperationError::invalid_params("endId is required."));
}

// A delete that committed stays a delete when the favorites cannot be read again afterwards:
// the answer and the event come from the subtrees read before it. The trigger spoils the parent
// folder's row as the delete rewrites its children, so that the read after the commit fails.
TEST(FavoriteItemDeleteUnreadableAfter, TheCommittedDeleteIsAnsweredAndAnnounced) {
    struct Case {
        const char* name;
        bool batch;
        const char* answer;
        MethodIds announced;
    };
    const Case cases[] = {
        {"single", false, R"({"ok":true})", {"S"}},
        {"batch", true, R"({"ok":true,"count":2})", {"S", "s1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::FavoritesHost fixture{test::StoreEdition::Native};
        fixture.insert(favorite("D", std::nullopt, true, 1000));
        fixture.insert(favorite("F", std::nullopt, true, 2000));
        fixture.insert(favorite("d1", "D", false, 3000));
        fixture.insert(favorite("S", "F", true, 5000));
        fixture.insert(favorite("s1", "S", false, 6000));
        (void)fixture.events();
        auto created = execute_sql_batch(
            fixture.host.store->lock()->handle(),
            "CREATE TRIGGER spoil AFTER UPDATE OF children ON favor_item "
            "BEGIN UPDATE favor_item SET sub_index=9000000000 WHERE id=NEW.id; END;");
        ASSERT_TRUE(created.has_value());

        const Json params = c.batch ? Json{{"ids", {"S"}}} : Json{{"id", "S"}};
        auto answer = c.batch ? batch_delete_favor_items(favorites_context(fixture.host), params)
                              : delete_favor_item(favorites_context(fixture.host), params);
        ASSERT_TRUE(answer.has_value()) << answer.error().message;
        EXPECT_EQ(answer->dump(), c.answer);
        EXPECT_FALSE(fixture.exists("S"));
        EXPECT_FALSE(fixture.exists("s1"));

        const std::vector<HostEvent> events = fixture.events();
        ASSERT_EQ(events.size(), 1U);
        EXPECT_EQ(events[0].name, "favoritesChanged");
        EXPECT_EQ(events[0].payload.at("ids").get<MethodIds>(), c.announced);
    }
}

INSTANTIATE_TEST_SUITE_P(Editions, FavoriteItemMethods,
                         ::testing::Values(test::StoreEdition::Native, test::StoreEdition::Legacy),
                         test::edition_name);

}  // namespace
}  // namespace qm
