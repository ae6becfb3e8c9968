/*
 * Checks the ordering rules behind the favorites tree by giving small hand-made record lists to
 * the ordering functions and comparing the ids that come back. Stored child lists come before
 * parent links, canonical order places the children that no list names, and root folders go by the
 * root order first and by name after it. Ids without a record and parents that are not folders are
 * mixed in to show how they are treated.
 */
#include "core/favorites/tree/favorite_tree_order.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/core/model/tables/tables_test_support.h"

namespace qm {
namespace {

using Ids = std::vector<std::string>;
using test::favorite;

TEST(FavoriteTreeOrder, CanonicalOrderIsSubIndexThenCreationThenIdBytes) {
    FavorRecord late = favorite("a", std::nullopt, false, 2'000);
    FavorRecord early_b = favorite("b", std::nullopt, false, 1'000);
    FavorRecord early_upper = favorite("B", std::nullopt, false, 1'000);
    FavorRecord first_index = favorite("z", std::nullopt, false, 9'000);
    // -1 puts z ahead of the others although it was created last, at 9'000: creation times are
    // compared only between equal sub-indexes.
    first_index.sub_index = -1;
    const std::vector records{late, early_b, early_upper, first_index};
    Ids ids;
    for (const FavorRecord* record : in_canonical_order(records)) {
        ids.push_back(record->id);
    }
    // Upper-case B sorts before b: bytes, no case folding.
    EXPECT_EQ(ids, (Ids{"z", "B", "b", "a"}));
}

TEST(FavoriteTreeOrder, ChildrenMapKeepsStoredListsThenAddsUnlistedChildrenInCanonicalOrder) {
    const std::vector records{
        favorite("folder", std::nullopt, true, 1'000, {"x", "x", "listed"}),
        favorite("late", "folder", false, 5'000),
        favorite("listed", "folder", false, 4'000),
        favorite("early", "folder", false, 3'000),
        favorite("item", std::nullopt, false, 2'000, {"kept"}),
        favorite("under-item", "item", false, 2'500),
        favorite("orphan", "nobody", false, 2'600),
    };
    // The folder stores x, x, listed; early (3'000) and late (5'000) only name it as their parent,
    // so they follow, oldest first. x and nobody have no record and so get no key.
    const FavoriteChildrenMap children = build_favorite_children_map(records);
    // Every record is a key, in byte order; repeats of a stored list stay, a listed child stays
    // where the list has it, a parent that is not a folder gains nothing.
    Ids keys;
    for (const auto& [id, list] : children) {
        keys.push_back(id);
    }
    EXPECT_EQ(keys, (Ids{"early", "folder", "item", "late", "listed", "orphan", "under-item"}));
    EXPECT_EQ(children.at("folder"), (Ids{"x", "x", "listed", "early", "late"}));
    EXPECT_EQ(children.at("item"), (Ids{"kept"}));
    EXPECT_EQ(children.at("late"), Ids{});
}

TEST(FavoriteTreeOrder, ChildrenMapTakesTheLastListOfRecordsSharingAnId) {
    const std::vector records{favorite("f", std::nullopt, true, 1'000, {"first"}),
                              favorite("f", std::nullopt, true, 2'000, {"second"})};
    EXPECT_EQ(build_favorite_children_map(records).at("f"), (Ids{"second"}));
}

TEST(FavoriteTreeOrder, RootFoldersFollowTheRootOrderThenTheirNames) {
    auto named = [](const std::string& id, const std::string& name,
                    std::optional<std::string> parent = std::nullopt, bool folder = true) {
        FavorRecord record = favorite(id, std::move(parent), folder);
        record.name = name;
        return record;
    };
    const std::vector records{
        named("p", "beta"),
        named("q", "Alpha"),
        named("r", "alpha"),  // equal lower-cased names keep store order
        named("s", "Ölfolder"),
        named("t", "zeta"),
        named("nested", "nested", "p"),
        named("empty-parent", "e", ""),  // an empty parentId is not top level
        named("item", "item", std::nullopt, false),
    };
    // Only t counts here, and once: item is no folder, nested and empty-parent have a parentId,
    // gone has no record. The other folders go by lower-cased name: alpha (q, then r), beta (p),
    // and Ölfolder last, as its first byte lies above ASCII.
    const Ids root_order{"t", "item", "nested", "gone", "t", "empty-parent"};
    EXPECT_EQ(ordered_root_folders(records, root_order), (Ids{"t", "q", "r", "p", "s"}));
    EXPECT_EQ(list_top_level_folders(records).size(), 5u);
}

}  // namespace
}  // namespace qm
