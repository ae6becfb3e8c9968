// The favorite panel's two requests against a host with a real store: entered text added as
// favorites of a folder, and favorites deleted one by one up to the first failure.
#include "ui/panel/panel_item_requests.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/host/host_favorites_context.h"
#include "tests/core/favorites/service/favorites_test_host.h"
#include "tests/core/model/tables/tables_test_support.h"

namespace qm {
namespace {

using PanelIds = std::vector<std::string>;

// The folder F holding a, b and c; the folder G holding g1.
class PanelItemRequests : public ::testing::Test {
protected:
    // Six rows in all, the count DeletingNothingAnswersOkWithoutTouchingTheStore relies on. The
    // events of these inserts are taken at the end, so a later fixture.events() reports only what
    // the test itself caused.
    void SetUp() override {
        fixture.insert(test::favorite("F", std::nullopt, true, 1000));
        fixture.insert(test::favorite("a", "F", false, 2000));
        fixture.insert(test::favorite("b", "F", false, 3000));
        fixture.insert(test::favorite("c", "F", false, 4000));
        fixture.insert(test::favorite("G", std::nullopt, true, 5000));
        fixture.insert(test::favorite("g1", "G", false, 6000));
        (void)fixture.events();
    }

    PanelIds stored_ids() { return test::ids_of(fixture.all()); }

    test::FavoritesHost fixture{test::StoreEdition::Native};
    // A reference into fixture, so fixture has to stay declared before it: members are initialized
    // in declaration order.
    HostCore& host = fixture.host;
};

TEST_F(PanelItemRequests, AddingTextLineByLineMakesOneFavoritePerLine) {
    // The text splits into "first", an empty line, "  second  " and "third". The empty line makes
    // no favorite and the spaces around "second" are dropped, which leaves three.
    auto reply =
        add_panel_text_items("G", "first\n\n  second  \nthird", true, favorites_context(host));
    ASSERT_TRUE(reply.has_value()) << reply.error();
    ASSERT_TRUE(reply->contains("createdIds"));
    const Json& created = (*reply)["createdIds"];
    ASSERT_EQ(created.size(), 3U);
    std::vector<std::string> bodies;
    // Each id is read back from the store, so the rows are checked and not just the reply; the ids
    // come in the order of the lines.
    for (const Json& id : created) {
        const FavorRecord record = fixture.read(id.get<std::string>());
        EXPECT_EQ(record.parent_id, "G");
        bodies.push_back(record.body_text.value_or(""));
    }
    EXPECT_EQ(bodies, (PanelIds{"first", "second", "third"}));
    EXPECT_FALSE(fixture.events().empty());
}

TEST_F(PanelItemRequests, AddingTextWholeMakesOneFavorite) {
    auto reply = add_panel_text_items("F", "one\ntwo", false, favorites_context(host));
    ASSERT_TRUE(reply.has_value()) << reply.error();
    ASSERT_EQ((*reply)["createdIds"].size(), 1U);
    EXPECT_EQ(fixture.read((*reply)["createdIds"][0].get<std::string>()).body_text,
              std::optional<std::string>("one\ntwo"));
}

TEST_F(PanelItemRequests, AddingToAFolderThatIsNoneFailsWithTheServiceMessage) {
    const std::size_t before = stored_ids().size();
    // Two ways for a parent to be no folder: "missing" has no row, and "a" has one but is a plain
    // favorite.
    for (const char* parent : {"missing", "a"}) {
        auto reply = add_panel_text_items(parent, "text", true, favorites_context(host));
        ASSERT_FALSE(reply.has_value()) << parent;
        EXPECT_FALSE(reply.error().empty()) << parent;
    }
    EXPECT_EQ(stored_ids().size(), before);
}

TEST_F(PanelItemRequests, DeletingStopsAtTheFirstFailureKeepingEarlierDeletions) {
    auto failed = delete_panel_items({"a", "missing", "c"}, favorites_context(host));
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error(), "Item not found.");
    // a is gone, c was not attempted.
    EXPECT_FALSE(fixture.exists("a"));
    EXPECT_TRUE(fixture.exists("c"));
    // b was not in the request, so it shows that nothing outside the list is removed.
    EXPECT_TRUE(fixture.exists("b"));

    // Starts from what the failed request left (F, b, c, G, g1); removing b and c leaves F, G and
    // g1.
    auto deleted = delete_panel_items({"b", "c"}, favorites_context(host));
    ASSERT_TRUE(deleted.has_value()) << deleted.error();
    EXPECT_EQ(deleted->dump(), R"({"ok":true})");
    EXPECT_EQ(stored_ids(), (PanelIds{"F", "G", "g1"}));
}

TEST_F(PanelItemRequests, DeletingNothingAnswersOkWithoutTouchingTheStore) {
    auto deleted = delete_panel_items({}, favorites_context(host));
    ASSERT_TRUE(deleted.has_value());
    EXPECT_EQ(deleted->dump(), R"({"ok":true})");
    EXPECT_EQ(stored_ids().size(), 6U);
    // Holds only because SetUp took the events of its own inserts.
    EXPECT_TRUE(fixture.events().empty());
}

}  // namespace
}  // namespace qm
