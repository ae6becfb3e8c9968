/*
 * Checks the plain functions behind a drag, with records built in memory and no store or host. An
 * index is built from the records and the saved top-level order; the lookups, the copy plan and
 * the prior records are then taken from it, while the list and subtree helpers work on plain lists
 * and maps. A copy goes from the plan to the id map and from there to the new child lists and
 * parents, so those tests follow the same order.
 */
#include "core/favorites/drag/favorite_index.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/core/model/tables/tables_test_support.h"

namespace qm {
namespace {

using Ids = std::vector<std::string>;
using test::favorite;

// Turns success into an empty string, so a table can hold the expected error as plain text and use
// "" for none.
std::string error_of(const auto& result) {
    return result ? std::string() : result.error();
}

TEST(FavoriteIndex, RootsAreOrderedFoldersThenUnlistedParentlessRecords) {
    FavorRecord late_item = favorite("z-item", std::nullopt, false, 1'700'000'000'500);
    FavorRecord early_item = favorite("y-item", std::nullopt, false, 1'700'000'000'100);
    FavorRecord ranked_item = favorite("x-item", std::nullopt, false, 1'700'000'000'900);
    // Ranks x-item ahead of y-item and z-item although its time is the latest; those two then
    // follow by time, 100 before 500 in the last digits.
    ranked_item.sub_index = -1;
    const std::vector<FavorRecord> records = {
        favorite("b", std::nullopt, true, 1'700'000'000'000, {"nested"}),
        favorite("a", std::nullopt, true),
        favorite("nested", std::nullopt, true),  // top level, but listed by b
        late_item,
        early_item,
        ranked_item,
        favorite("listed-item", std::nullopt, false),
        favorite("holder", "a", true, 1'700'000'000'000, {"listed-item"}),
    };
    // Only b of these three ends up at the top. The record nested is listed by b and so counts as
    // its child, and missing has no record. The folder a is not saved and comes after the saved
    // ones, then the loose items. The item listed-item has no parent either, but holder lists it,
    // so it is no root.
    const Ids saved = {"b", "nested", "missing"};
    const FavoriteIndex index = build_favorite_index(records, saved);

    EXPECT_EQ(index.roots, (Ids{"b", "a", "x-item", "y-item", "z-item"}));
    // The record a lists no children; holder is found there through its own parent id.
    EXPECT_EQ(index.children.at("a"), Ids{"holder"});
}

TEST(FavoriteIndex, TheLaterOfTwoRecordsWithOneIdWins) {
    FavorRecord first = favorite("a", std::nullopt, true);
    // Copied before the name is set, so the two records differ in nothing but the name.
    FavorRecord second = first;
    second.name = "second";
    const std::vector<FavorRecord> records = {first, second};
    EXPECT_EQ(build_favorite_index(records, {}).find("a")->name, "second");
}

TEST(FavoriteIndex, FolderChildrenNeedAFolder) {
    const std::vector<FavorRecord> records = {favorite("f", std::nullopt, true, 0, {"i"}),
                                              favorite("i", "f", false)};
    const FavoriteIndex index = build_favorite_index(records, {});
    // No folder means the top level and gives the roots. An item that exists but is no folder gets
    // the same error as an id that does not exist.
    EXPECT_EQ(folder_children(index, std::nullopt).value(), Ids{"f"});
    EXPECT_EQ(folder_children(index, "f").value(), Ids{"i"});
    EXPECT_EQ(error_of(folder_children(index, "i")),
              "The target or source folder no longer exists.");
    EXPECT_EQ(error_of(folder_children(index, "gone")),
              "The target or source folder no longer exists.");
}

TEST(FavoriteIndex, FolderReferences) {
    const std::string refused =
        "The favorites folder's identity is not valid; the top level must use null.";
    // The word root is refused in any of these letter cases, but root2 is an ordinary id. Blanks
    // at either end are refused too, including a tab and the wide space U+3000. A valid reference
    // comes back unchanged, and null stays null for the top level.
    const std::pair<std::optional<std::string>, bool> cases[] = {
        {std::nullopt, true},
        {"folder", true},
        {"root2", true},
        {"root", false},
        {"ROOT", false},
        {"Root", false},
        {"", false},
        {" a", false},
        {"a\t", false},
        {"a\u3000", false},
        {"__oru:detached-orphans", false},
    };
    for (const auto& [folder, valid] : cases) {
        const auto parsed = parse_folder_ref(folder);
        EXPECT_EQ(parsed.has_value(), valid) << folder.value_or("null");
        if (valid) {
            EXPECT_EQ(*parsed, folder);
        } else {
            EXPECT_EQ(parsed.error(), refused);
        }
    }
}

TEST(FavoriteIndex, InsertAtPlacement) {
    // Holds "a" twice to show which occurrence an anchor means.
    const Ids list = {"a", "b", "a", "c"};
    const Ids ids = {"x", "y"};
    struct Case {
        std::optional<std::string> anchor;
        std::string placement;
        Ids expected;
        std::string error;
    };
    // The accepted forms are "before" or "after" with an anchor that is in the list, and "into"
    // without one, which appends. The names are case-sensitive, so "Before" is refused.
    const Case cases[] = {
        {"a", "before", {"x", "y", "a", "b", "a", "c"}, ""},
        {"a", "after", {"a", "x", "y", "b", "a", "c"}, ""},  // the first occurrence counts
        {"c", "after", {"a", "b", "a", "c", "x", "y"}, ""},
        {std::nullopt, "into", {"a", "b", "a", "c", "x", "y"}, ""},
        {"b", "into", {}, "The drop placement is not valid."},
        {std::nullopt, "before", {}, "The drop position is missing."},
        {"gone", "after", {}, "The drop position no longer exists."},
        {"a", "Before", {}, "The drop placement is not valid."},
    };
    for (const Case& c : cases) {
        const auto placed = insert_at_placement(list, ids, c.anchor, c.placement);
        EXPECT_EQ(error_of(placed), c.error) << c.placement << " " << c.anchor.value_or("-");
        if (placed) {
            EXPECT_EQ(*placed, c.expected) << c.placement << " " << c.anchor.value_or("-");
        }
    }
}

TEST(FavoriteIndex, SubtreesAndNestedSelections) {
    // The two loop folders list each other, so a walk that did not remember where it had been
    // would never end.
    const FavoriteChildrenMap children = {
        {"top", {"mid"}},       {"mid", {"leaf"}},      {"leaf", {}},
        {"loop-a", {"loop-b"}}, {"loop-b", {"loop-a"}}, {"other", {}},
    };
    EXPECT_TRUE(is_in_subtree(children, "top", "leaf"));
    // An id counts as part of its own subtree, which is how a drop of a folder onto itself can be
    // recognised.
    EXPECT_TRUE(is_in_subtree(children, "top", "top"));
    EXPECT_FALSE(is_in_subtree(children, "leaf", "top"));
    EXPECT_FALSE(is_in_subtree(children, "loop-a", "other")) << "the cycle ends the walk";

    // An id goes when another selected id lies above it, wherever the two stand in the list: leaf
    // falls to top, which comes later. A repeated id does not displace itself. In a loop each
    // folder lies below the other, so both go and the selection can end up empty.
    const std::pair<Ids, Ids> selections[] = {
        {{"other", "leaf", "top"}, {"other", "top"}},
        {{"mid", "mid"}, {"mid", "mid"}},
        {{"loop-a", "loop-b", "other"}, {"other"}},
        {{"loop-a", "loop-b"}, {}},
    };
    for (const auto& [given, kept] : selections) {
        Ids ids = given;
        drop_nested_selection(ids, children);
        EXPECT_EQ(ids, kept);
    }
}

TEST(FavoriteIndex, CopyPlansListEachFavoriteOnceInPreOrder) {
    const std::vector<FavorRecord> records = {
        favorite("f", std::nullopt, true, 0, {"g", "shared"}),
        favorite("g", "f", true, 0, {"x"}),
        favorite("x", "g", false),
        favorite("h", std::nullopt, true, 0, {"shared"}),
        favorite("shared", "f", false),
    };
    const FavoriteIndex index = build_favorite_index(records, {});
    // Walking f gives f, g, x and shared, each folder ahead of its content. Then h is added alone,
    // because shared, which it lists too, is already in the plan.
    const Ids selected = {"f", "h"};
    const auto plan = plan_subtree_copy(index, selected);
    ASSERT_TRUE(plan.has_value()) << plan.error();
    EXPECT_EQ(*plan, (Ids{"f", "g", "x", "shared", "h"}));

    const CopyIdMap id_map = build_copy_id_map(*plan);
    ASSERT_EQ(id_map.size(), 5U);
    for (const auto& [old_id, new_id] : id_map) {
        EXPECT_EQ(new_id.size(), 32U);
        EXPECT_EQ(new_id.find_first_not_of("0123456789abcdef"), std::string::npos);
    }
    // The new ids follow the order of the list passed in, not the order of the plan.
    EXPECT_EQ(map_copied_ids(Ids{"x", "f"}, id_map), (Ids{id_map.at("x"), id_map.at("f")}));
    // "shared" is homed in f; a copy whose stored parent was not copied takes the first
    // planned folder that lists it.
    EXPECT_EQ(resolve_copy_parent(std::nullopt, *plan, index.children, "shared", id_map),
              id_map.at("f"));
    // A parent that is already known wins over the search through the planned folders.
    EXPECT_EQ(resolve_copy_parent("mapped", *plan, index.children, "shared", id_map), "mapped");
    // No planned folder lists f, so its copy gets no parent here.
    EXPECT_EQ(resolve_copy_parent(std::nullopt, *plan, index.children, "f", id_map), std::nullopt);
}

TEST(FavoriteIndex, CopyPlansRefuseCyclesAndMissingEntries) {
    // Here a lists b and b lists a, so the walk from a comes back to a folder it is still inside.
    // The whole plan is refused, not cut short.
    const std::vector<FavorRecord> cyclic = {favorite("a", std::nullopt, true, 0, {"b"}),
                                             favorite("b", "a", true, 0, {"a"})};
    EXPECT_EQ(error_of(plan_subtree_copy(build_favorite_index(cyclic, {}), Ids{"a"})),
              "The folders form a loop, so they cannot be copied.");
    // An id without a record also stops the whole plan, so a copy never silently leaves something
    // out.
    const std::vector<FavorRecord> missing = {favorite("a", std::nullopt, true, 0, {"gone"})};
    EXPECT_EQ(error_of(plan_subtree_copy(build_favorite_index(missing, {}), Ids{"a"})),
              "The folder holds missing items, so it cannot be copied whole.");
}

TEST(FavoriteIndex, ListHelpers) {
    // Every occurrence is removed, so both "a" entries go.
    EXPECT_EQ(remove_listed_ids(Ids{"a", "b", "a", "c"}, Ids{"a"}), (Ids{"b", "c"}));
    const std::vector<FavorRecord> records = {favorite("b", std::nullopt, true),
                                              favorite("a", std::nullopt, true)};
    const FavoriteIndex index = build_favorite_index(records, {});
    ChangedRecords changed;
    // Filled with b first, to show that the ids are collected in sorted order.
    changed["b"] = favorite("b", std::nullopt, true, 0, {"new"});
    changed["a"] = favorite("a", std::nullopt, true, 0, {"new"});
    EXPECT_EQ(collect_changed_ids(changed), (Ids{"a", "b"}));
    // The prior records come from the index, not from the changed ones, in the same order as the
    // ids. So prior[0] is the old a, and prior[1] is the old b, whose list does not yet hold
    // "new".
    const std::vector<FavorRecord> prior = collect_prior_records(changed, index);
    ASSERT_EQ(prior.size(), 2U);
    EXPECT_EQ(prior[0], *index.find("a"));
    EXPECT_TRUE(prior[1].children.empty());
}

}  // namespace
}  // namespace qm
