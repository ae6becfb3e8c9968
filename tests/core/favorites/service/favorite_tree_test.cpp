/*
 * Runs the favorites tree and search operations against an opened store of both editions, with the
 * root order taken from a FavorConfig.json that the tests write as needed. SetUp stores the same
 * four favorites for each test, which then calls an operation through favorites_context and checks
 * the returned Json. The expected revision is computed separately from the stored records and the
 * raw configured order. Tests that look for a change update a row or the config file between two
 * calls, so the difference has one known cause.
 */
#include "core/favorites/service/favorite_tree.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "core/favorites/tree/favorites_revision.h"
#include "core/host/host_favorites_context.h"
#include "tests/core/favorites/service/favorites_test_host.h"
#include "tests/core/model/tables/tables_test_support.h"

namespace qm {
namespace {

using test::favorite;
using TreeIds = std::vector<std::string>;

// An entry that is not a string makes get throw, so a wrongly typed id fails the test instead of
// being skipped.
TreeIds id_list(const Json& array) {
    TreeIds texts;
    for (const Json& value : array) {
        texts.push_back(value.get<std::string>());
    }
    return texts;
}

// Folders A ("zeta") and B ("alpha") at the top level, items a1 and a2 ("pineapple") in A.
class FavoriteTreeOnHost : public ::testing::TestWithParam<test::StoreEdition> {
protected:
    // GetParam is usable in this initializer because googletest sets the parameter before it
    // constructs the fixture. The reference below points into this member, so it has to come
    // first.
    test::FavoritesHost fixture{GetParam()};
    HostCore& host = fixture.host;

    void SetUp() override {
        fixture.insert(favorite("A", std::nullopt, true, 1000));
        fixture.insert(favorite("B", std::nullopt, true, 2000));
        fixture.insert(favorite("a1", "A", false, 3000));
        FavorRecord a2 = favorite("a2", "A", false, 4000);
        a2.body_text = "pineapple";
        fixture.insert(a2);
        FavorRecord a = fixture.read("A");
        a.name = "zeta";
        // The guard returned by lock() is a temporary that lives until the assertion's condition
        // has been evaluated, so the store is unlocked again before the next statement needs it.
        ASSERT_TRUE(update_favor_item_row(*host.store->lock(), a).has_value());
        (void)fixture.events();
    }

    // An output stream does not create directories and would fail without a word, hence the
    // explicit create. The stream is a temporary, so the text is flushed and closed before the
    // next operation reads the file.
    void write_favor_config(const std::string& text) {
        std::filesystem::create_directories(host.layout->configs);
        std::ofstream(host.layout->configs / "FavorConfig.json") << text;
    }
};

// The configured list names a1, which lives in A and so cannot appear at the top level, and leaves
// A out. The tree drops a1 and appends A, which turns [B, a1] into [B, A].
TEST_P(FavoriteTreeOnHost, TheSnapshotFollowsTheConfiguredRootOrderAndCarriesItsRevision) {
    write_favor_config(R"({"RootChildren":["B","a1"]})");
    auto tree = get_favor_tree(favorites_context(host));
    ASSERT_TRUE(tree.has_value()) << tree.error().message;

    EXPECT_EQ(id_list(tree->at("orderedRootItems")), (TreeIds{"B", "A"}));
    EXPECT_EQ(id_list(tree->at("childrenById").at("A")), (TreeIds{"a1", "a2"}));
    EXPECT_EQ(tree->at("items").at("A").at("childrenCount"), 2);
    // The revision is computed over the configured list as written, a1 included, and not over the
    // cleaned order the tree shows.
    const TreeIds root_order = {"B", "a1"};
    EXPECT_EQ(tree->at("dragRevision"), compute_favorites_revision(fixture.all(), root_order).value());
    // Building a snapshot is a pure read, so it must not announce a change.
    EXPECT_TRUE(fixture.events().empty());
}

// A missing config file is not an error: the revision equals the one for an empty root order, and
// A, renamed to "zeta", sorts behind B although it was created first.
TEST_P(FavoriteTreeOnHost, WithoutAConfigFileTheFoldersGoByName) {
    auto tree = get_favor_tree(favorites_context(host));
    ASSERT_TRUE(tree.has_value()) << tree.error().message;
    EXPECT_EQ(id_list(tree->at("orderedRootItems")), (TreeIds{"B", "A"}));
    EXPECT_EQ(tree->at("dragRevision"), compute_favorites_revision(fixture.all(), {}).value());

    // Any change of a record gives another revision.
    FavorRecord b = fixture.read("B");
    // "beta" still sorts before "zeta", so the order stays the same and the new revision comes
    // from the record itself.
    b.name = "beta";
    ASSERT_TRUE(update_favor_item_row(*host.store->lock(), b).has_value());
    auto changed = get_favor_tree(favorites_context(host));
    ASSERT_TRUE(changed.has_value());
    EXPECT_NE(changed->at("dragRevision"), tree->at("dragRevision"));
}

// The result has two layers: the outer one tells whether the call worked, the inner one whether
// there is a tree to deliver. This is why the tests dereference it twice.
TEST_P(FavoriteTreeOnHost, AReaderHoldingTheCurrentRevisionGetsNoTreeUntilSomethingChanges) {
    auto tree = get_favor_tree(favorites_context(host));
    ASSERT_TRUE(tree.has_value()) << tree.error().message;
    const std::string revision = tree->at("dragRevision").get<std::string>();

    auto same = get_favor_tree_if_changed(favorites_context(host), revision);
    ASSERT_TRUE(same.has_value()) << same.error().message;
    // Success with an empty inner value means that the caller's tree is still current.
    EXPECT_FALSE(same->has_value());

    // An empty known revision always gets the tree; so does an outdated one.
    auto unknown = get_favor_tree_if_changed(favorites_context(host), "");
    // Both layers are checked before the double dereference below, which needs a value in each.
    ASSERT_TRUE(unknown.has_value() && unknown->has_value());
    EXPECT_EQ(**unknown, *tree);

    FavorRecord a1 = fixture.read("a1");
    a1.name = "renamed";
    ASSERT_TRUE(update_favor_item_row(*host.store->lock(), a1).has_value());
    auto renamed = get_favor_tree_if_changed(favorites_context(host), revision);
    ASSERT_TRUE(renamed.has_value() && renamed->has_value());
    EXPECT_NE((**renamed).at("dragRevision"), revision);

    // A new top-level order alone is a change too.
    const std::string after_rename = (**renamed).at("dragRevision").get<std::string>();
    // Comparing against the revision taken after the rename leaves the config file as the only
    // difference. [A, B] is the reverse of the order by name, so it can come only from this file.
    write_favor_config(R"({"RootChildren":["A","B"]})");
    auto reordered = get_favor_tree_if_changed(favorites_context(host), after_rename);
    ASSERT_TRUE(reordered.has_value() && reordered->has_value());
    EXPECT_EQ(id_list((**reordered).at("orderedRootItems")), (TreeIds{"A", "B"}));
}

// The array is cut off, so the file cannot be parsed. The call must then fail and name the file
// rather than fall back to the order by name, which is kept for an absent file.
TEST_P(FavoriteTreeOnHost, AnUnreadableConfigFileFailsTheWholeSnapshot) {
    write_favor_config("{\"RootChildren\": [");
    auto tree = get_favor_tree(favorites_context(host));
    ASSERT_FALSE(tree.has_value());
    EXPECT_NE(tree.error().message.find("FavorConfig.json"), std::string::npos)
        << tree.error().message;
    // The drag lock is free again.
    EXPECT_TRUE(favorites_context(host).drag_lock->try_lock());
    // Gives back the lock that the check above took, so it is not still held when the host is torn
    // down.
    favorites_context(host).drag_lock->unlock();
}

// The parent id is trimmed before use. Both a1 and a2 match, so total is 2 while take cuts the
// page to one item, which makes hasMore true.
TEST_P(FavoriteTreeOnHost, SearchPagesTheStoredItems) {
    auto page = search_favor_items(favorites_context(host), Json{{"parentId", " A "}, {"take", 1}});
    ASSERT_TRUE(page.has_value()) << page.error().message;
    EXPECT_EQ(page->at("total"), 2);
    EXPECT_EQ(page->at("items").size(), 1U);
    EXPECT_EQ(page->at("hasMore"), true);

    // The word is found in a2's body text, after the blanks around the query are trimmed. The
    // match arrives under items, while hits stays an empty array.
    auto query = search_favor_items(favorites_context(host), Json{{"query", " pineapple "}});
    ASSERT_TRUE(query.has_value());
    EXPECT_EQ(query->at("hits"), Json::array());
    ASSERT_EQ(query->at("items").size(), 1U);
    EXPECT_EQ(query->at("items").at(0).at("id"), "a2");
}

// Each TEST_P above runs twice, once per edition, so both must give the same answers.
INSTANTIATE_TEST_SUITE_P(Editions, FavoriteTreeOnHost,
                         ::testing::Values(test::StoreEdition::Native, test::StoreEdition::Legacy),
                         test::edition_name);

}  // namespace
}  // namespace qm
