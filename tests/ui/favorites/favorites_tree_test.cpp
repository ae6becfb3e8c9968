// The favorites tree's flattening: the child index and root order of a tree whose parts
// disagree (repeats, orphans, cycles, missing references), the bounded walk (row, visit and
// depth limits), filtered walks that keep the ancestors of matches, scopes, the name order with
// its add marker, and the longest valid prefix of a remembered path.
#include "ui/favorites/favorites_tree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qm::favorites_tree_test {
namespace {

using Ids = std::vector<std::string>;
using Path = FavoriteIdPath;

FavorItemDto item(std::string id, std::string parent = {}, bool folder = false,
                  std::string title = {}) {
    FavorItemDto dto;
    dto.id = std::move(id);
    dto.parent_id = std::move(parent);
    dto.is_folder = folder;
    dto.title = title.empty() ? dto.id : std::move(title);
    dto.kind = folder ? "Favorites" : "Text";
    return dto;
}

FavoriteTree tree_of(std::vector<FavorItemDto> items, FavoriteChildrenById children = {},
                     Ids roots = {}) {
    FavoriteTree tree;
    for (FavorItemDto& dto : items) {
        std::string id = dto.id;
        tree.items.emplace(std::move(id), std::move(dto));
    }
    tree.children_by_id = std::move(children);
    tree.root_items = std::move(roots);
    return tree;
}

Ids ids_of(const std::vector<TreeRow>& rows) {
    Ids ids;
    for (const TreeRow& row : rows)
        ids.push_back(row.item_id);
    return ids;
}

TreeWalkOptions open_all(const FavoriteTree& tree) {
    TreeWalkOptions options;
    options.default_expanded = [](const FavorItemDto&) { return true; };
    (void)tree;
    return options;
}

// A chain of `depth` folders, each holding the next; the last holds the item "leaf".
FavoriteTree chain(std::size_t depth) {
    std::vector<FavorItemDto> items;
    FavoriteChildrenById children;
    for (std::size_t i = 0; i < depth; ++i) {
        const std::string id = "f" + std::to_string(1000 + i);
        items.push_back(item(id, i == 0 ? "" : "f" + std::to_string(999 + i), true));
        children[id] = {i + 1 < depth ? "f" + std::to_string(1001 + i) : "leaf"};
    }
    items.push_back(item("leaf", "f" + std::to_string(999 + depth)));
    return tree_of(std::move(items), std::move(children), {"f1000"});
}

TEST(FavoriteTreeFlattening, TheChildIndexAndRootOrderReachEveryFavorite) {
    struct Case {
        const char* name;
        FavoriteTree tree;
        Ids rows;  // everything open
    };
    const Case cases[] = {
        {"a repeated child is shown once",
         tree_of({item("F", "", true), item("a", "F"), item("b", "F")}, {{"F", {"a", "b", "a"}}},
                 {"F"}),
         {"F", "a", "b"}},
        {"a parent without a child list shows who names it; an unlisted favorite rises",
         tree_of({item("F", "", true), item("G", "", true), item("x", "F"), item("y", "G"),
                  item("z", "G")},
                 {{"G", {"y"}}}, {"G", "F"}),
         {"G", "y", "F", "x", "z"}},
        {"a root naming a deleted favorite stays as a missing row",
         tree_of({item("a")}, {}, {"gone", "a"}),
         {"gone", "a"}},
        {"a cycle no root reaches is entered at its smallest id",
         tree_of({item("r"), item("p", "q", true), item("q", "p", true)},
                 {{"p", {"q"}}, {"q", {"p"}}}, {"r"}),
         {"r", "p", "q", "p"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FlattenedFavoriteTree flat = flatten_favorite_tree(c.tree, open_all(c.tree));
        EXPECT_EQ(ids_of(flat.rows), c.rows);
        EXPECT_FALSE(flat.truncated);
    }
}

TEST(FavoriteTreeFlattening, AFoldersWalkGivesTheRowsOfTheWholeWalkFromItsRowOn) {
    // Cycles, a missing reference, a depth limit and the name order: for every row of the whole
    // walk, the walk from that row gives that row and the rows below it, each with its favorite.
    FavoriteTree tree = tree_of(
        {item("p", "", true, "zeta"), item("q", "p", true, "beta"), item("a", "p", false, "alpha"),
         item("b", "q"), item("c"), item("r", "", true, "eta")},
        {{"p", {"q", "ghost", "a"}}, {"q", {"p", "b"}}, {"r", {}}}, {"p", "c", "r"});
    FavoriteTree deep = chain(6);
    struct Case {
        const char* name;
        const FavoriteTree* tree;
        bool name_order;
        std::uint64_t max_depth;
    };
    const Case cases[] = {{"cycles and a missing reference", &tree, false, 128},
                          {"in the name order", &tree, true, 128},
                          {"cut by the depth limit", &deep, false, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FavoriteTreeIndex index = build_favorite_tree_index(*c.tree);
        TreeWalkOptions options = open_all(*c.tree);
        options.max_depth = c.max_depth;
        if (c.name_order)
            options.order = [](const FavorItemDto& a, const FavorItemDto& b) {
                return compare_favorite_titles(a, b) < 0;
            };
        const FlattenedFavoriteTree whole = flatten_favorite_tree(*c.tree, index, options);
        ASSERT_EQ(whole.items.size(), whole.rows.size());
        for (std::size_t i = 0; i < whole.rows.size(); ++i) {
            const TreeRow& row = whole.rows[i];
            const auto item = c.tree->items.find(row.item_id);
            EXPECT_EQ(whole.items[i], item == c.tree->items.end() ? nullptr : &item->second);
            std::size_t end = i + 1;
            while (end < whole.rows.size() && whole.rows[end].path.size() > row.path.size() &&
                   std::equal(row.path.begin(), row.path.end(), whole.rows[end].path.begin()))
                ++end;
            const FlattenedFavoriteTree below =
                flatten_favorite_tree_folder(*c.tree, index, options, row);
            EXPECT_EQ(below.rows,
                      std::vector<TreeRow>(whole.rows.begin() + i, whole.rows.begin() + end))
                << row.item_id;
            EXPECT_EQ(below.items, std::vector<const FavorItemDto*>(whole.items.begin() + i,
                                                                    whole.items.begin() + end));
            EXPECT_EQ(below.truncated, std::ranges::any_of(below.rows, &TreeRow::depth_limited));
        }
    }
}

TEST(FavoriteTreeFlattening, CyclesAndMissingReferencesAreMarkedAndNeverOpened) {
    const FavoriteTree tree = tree_of({item("p", "q", true), item("q", "p", true)},
                                      {{"p", {"q", "ghost"}}, {"q", {"p"}}}, {});
    const FlattenedFavoriteTree flat = flatten_favorite_tree(tree, open_all(tree));
    ASSERT_EQ(ids_of(flat.rows), (Ids{"p", "q", "p", "ghost"}));
    EXPECT_EQ(flat.rows[0].path, (Path{"p"}));
    EXPECT_EQ(flat.rows[0].parent_path, std::nullopt);
    EXPECT_TRUE(flat.rows[0].has_children && flat.rows[0].expanded);
    EXPECT_EQ(flat.rows[1].parent_path, (Path{"p"}));
    // p under q is the cycle row: no children, not open.
    EXPECT_TRUE(flat.rows[2].is_cycle);
    EXPECT_FALSE(flat.rows[2].has_children || flat.rows[2].expanded);
    EXPECT_EQ(flat.rows[2].path, (Path{"p", "q", "p"}));
    EXPECT_EQ(flat.rows[2].depth, 2u);
    EXPECT_TRUE(flat.rows[3].is_missing);
    EXPECT_FALSE(flat.rows[3].has_children);
}

TEST(FavoriteTreeFlattening, OnlyOpenPathsAreWalkedUnlessTheDefaultOpensThem) {
    const FavoriteTree tree = tree_of(
        {item("F", "", true), item("G", "F", true), item("a", "G"), item("b", "F")}, {}, {"F"});
    TreeWalkOptions options;
    EXPECT_EQ(ids_of(flatten_favorite_tree(tree, options).rows), (Ids{"F"}));
    options.expanded_paths = {{"F"}};
    EXPECT_EQ(ids_of(flatten_favorite_tree(tree, options).rows), (Ids{"F", "G", "b"}));
    // The sidebar opens what is not a folder (nothing here) by default: folders stay closed.
    options.expanded_paths.clear();
    options.default_expanded = [](const FavorItemDto& dto) { return !dto.is_folder; };
    EXPECT_EQ(ids_of(flatten_favorite_tree(tree, options).rows), (Ids{"F"}));
}

TEST(FavoriteTreeFlattening, TheDepthLimitCutsTheTreeAndSaysSo) {
    const FavoriteTree tree = chain(131);
    TreeWalkOptions options = open_all(tree);
    options.max_depth = 128;
    const FlattenedFavoriteTree flat = flatten_favorite_tree(tree, options);
    ASSERT_EQ(flat.rows.size(), 129u);  // depths 0 to 128
    EXPECT_TRUE(flat.truncated);
    const TreeRow& last = flat.rows.back();
    EXPECT_EQ(last.depth, 128u);
    EXPECT_TRUE(last.depth_limited);
    EXPECT_FALSE(last.has_children || last.expanded);
    EXPECT_FALSE(flat.rows[127].depth_limited);
    // Any depth above 512 counts as 512.
    options.max_depth = 100000;
    EXPECT_EQ(flatten_favorite_tree(chain(600), options).rows.size(), 513u);
}

TEST(FavoriteTreeFlattening, TheRowLimitCutsAtTwentyThousand) {
    for (const std::size_t count : {std::size_t{20000}, std::size_t{20001}}) {
        SCOPED_TRACE(count);
        std::vector<FavorItemDto> items;
        items.push_back(item("F", "", true));
        for (std::size_t i = 0; i + 1 < count; ++i)
            items.push_back(item("i" + std::to_string(100000 + i), "F"));
        const FavoriteTree tree = tree_of(std::move(items), {}, {"F"});
        TreeWalkOptions options = open_all(tree);
        options.max_rows = 20000;
        const FlattenedFavoriteTree flat = flatten_favorite_tree(tree, options);
        EXPECT_EQ(flat.rows.size(), 20000u);
        EXPECT_EQ(flat.truncated, count > 20000);
    }
}

TEST(FavoriteTreeFlattening, AWideDeepTreeStaysWithinItsBounds) {
    // 10,000 folders in 200 chains of 50.
    std::vector<FavorItemDto> items;
    FavoriteChildrenById children;
    Ids roots;
    for (int c = 0; c < 200; ++c) {
        for (int d = 0; d < 50; ++d) {
            const std::string id = "c" + std::to_string(c) + "d" + std::to_string(d);
            const std::string parent =
                d == 0 ? "" : "c" + std::to_string(c) + "d" + std::to_string(d - 1);
            items.push_back(item(id, parent, true, d == 49 ? "needle" : "hay"));
            if (d == 0)
                roots.push_back(id);
        }
    }
    const FavoriteTree tree = tree_of(std::move(items), std::move(children), roots);
    TreeWalkOptions options = open_all(tree);
    const FlattenedFavoriteTree all = flatten_favorite_tree(tree, options);
    EXPECT_EQ(all.rows.size(), 10000u);
    EXPECT_FALSE(all.truncated);
    for (const TreeRow& row : all.rows)
        ASSERT_LT(row.depth, 50u);

    // A filtered walk with few visits allowed stops there and shows only what it reached.
    options.filter = [](const FavorItemDto& dto) { return dto.title == "needle"; };
    options.max_visits = 2600;
    const FlattenedFavoriteTree cut = flatten_favorite_tree(tree, options);
    EXPECT_TRUE(cut.truncated);
    EXPECT_EQ(cut.rows.size(), 52u * 50u);  // 52 whole chains reached their needle
    options.max_rows = 120;
    const FlattenedFavoriteTree few = flatten_favorite_tree(tree, options);
    EXPECT_EQ(few.rows.size(), 120u);
    EXPECT_TRUE(few.truncated);
}

TEST(FavoriteTreeFlattening, AFilteredWalkKeepsTheAncestorsOfEveryMatch) {
    const FavoriteTree tree =
        tree_of({item("A", "", true), item("B", "A", true), item("C", "B", true),
                 item("hit", "C", false, "apple pie"), item("miss", "C", false, "banana"),
                 item("D", "", true, "apple folder"), item("e", "D")},
                {{"A", {"B"}}, {"B", {"C"}}, {"C", {"hit", "miss", "gone"}}}, {"A", "D"});
    const PreparedFavoriteTreeQuery query = prepare_favorite_tree_query("apple");
    TreeWalkOptions options;
    options.filter = [&](const FavorItemDto& dto) {
        return matches_favorite_tree_filter(0, query, dto);
    };
    const FlattenedFavoriteTree flat = flatten_favorite_tree(tree, options);
    ASSERT_EQ(ids_of(flat.rows), (Ids{"A", "B", "C", "hit", "D"}));
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_TRUE(flat.rows[i].context_only) << i;
        EXPECT_TRUE(flat.rows[i].expanded && flat.rows[i].has_children) << i;
    }
    EXPECT_FALSE(flat.rows[3].context_only);
    EXPECT_EQ(flat.rows[3].depth, 3u);
    // A matching folder without matching descendants is shown closed.
    EXPECT_FALSE(flat.rows[4].context_only);
    EXPECT_FALSE(flat.rows[4].expanded || flat.rows[4].has_children);

    // Spaces only: every existing favorite matches, folders open, missing references vanish.
    const PreparedFavoriteTreeQuery blank = prepare_favorite_tree_query("   ");
    options.filter = [&](const FavorItemDto& dto) {
        return matches_favorite_tree_filter(0, blank, dto);
    };
    const FlattenedFavoriteTree all = flatten_favorite_tree(tree, options);
    EXPECT_EQ(ids_of(all.rows), (Ids{"A", "B", "C", "hit", "miss", "D", "e"}));
    EXPECT_TRUE(all.rows[0].expanded);
    EXPECT_TRUE(all.rows[5].expanded);
    // A category keeps only its favorites (and their ancestors).
    options.filter = [&](const FavorItemDto& dto) {
        return matches_favorite_tree_filter(5, blank, dto);
    };
    EXPECT_EQ(ids_of(flatten_favorite_tree(tree, options).rows), (Ids{"A", "B", "C", "D"}));
}

TEST(FavoriteTreeFlattening, TheNameOrderIgnoresTheAddMarkerAndPutsMissingIdsLast) {
    const FavoriteTree tree = tree_of({item("1", "", false, "[favorites-add:123]Beta"),
                                       item("2", "", false, "Alpha"), item("3", "", false, "Alp")},
                                      {}, {"gone", "1", "2", "3"});
    TreeWalkOptions options;
    options.order = [](const FavorItemDto& a, const FavorItemDto& b) {
        return compare_favorite_titles(a, b) < 0;
    };
    EXPECT_EQ(ids_of(flatten_favorite_tree(tree, options).rows), (Ids{"3", "2", "1", "gone"}));

    struct Case {
        const char* a;
        const char* b;
        std::strong_ordering order;
    };
    for (const Case& c : {Case{"Alpha", "Beta", std::strong_ordering::less},
                          Case{"[favorites-add:9]Beta", "Alpha", std::strong_ordering::greater},
                          Case{"ab", "abc", std::strong_ordering::less},
                          Case{"\xc3\xa9", "z", std::strong_ordering::greater},  // bytes, unsigned
                          Case{"same", "same", std::strong_ordering::equal}}) {
        EXPECT_EQ(compare_favorite_titles(item("x", "", false, c.a), item("y", "", false, c.b)),
                  c.order)
            << c.a << " / " << c.b;
    }
}

TEST(FavoriteTreeFlattening, AScopeMustBeAChainOfExistingFolders) {
    const FavoriteTree tree = tree_of(
        {item("F", "", true), item("G", "F", true), item("a", "G"), item("b", "F")}, {}, {"F"});
    TreeWalkOptions options = open_all(tree);
    options.scope = Path{"F", "G"};
    const FlattenedFavoriteTree flat = flatten_favorite_tree(tree, options);
    ASSERT_EQ(ids_of(flat.rows), (Ids{"a"}));
    EXPECT_EQ(flat.rows[0].path, (Path{"F", "G", "a"}));
    EXPECT_EQ(flat.rows[0].parent_path, (Path{"F", "G"}));
    EXPECT_EQ(flat.rows[0].depth, 0u);

    const Path long_scope(513, "F");
    for (const Path& invalid : {Path{"G", "F"}, Path{"F", "nothing"}, Path{"F", "F"}, long_scope}) {
        options.scope = invalid;
        const FlattenedFavoriteTree none = flatten_favorite_tree(tree, options);
        EXPECT_TRUE(none.rows.empty());
        EXPECT_FALSE(none.truncated);
    }
}

TEST(FavoriteTreeFlattening, TheLongestValidPrefixOfAPath) {
    const FavoriteIdPathSet valid{{"a"}, {"a", "b"}, {"x"}};
    EXPECT_EQ(longest_valid_path_prefix({"a", "b", "c"}, valid), (Path{"a", "b"}));
    EXPECT_EQ(longest_valid_path_prefix({"a", "b"}, valid), (Path{"a", "b"}));
    EXPECT_EQ(longest_valid_path_prefix({"b", "a"}, valid), Path{});
    EXPECT_EQ(longest_valid_path_prefix({}, valid), Path{});
}

TEST(FavoriteTreeFlattening, TheMissingReferencePlaceholder) {
    const FavorItemDto placeholder = missing_favorite_placeholder("gone");
    EXPECT_EQ(placeholder.id, "gone");
    EXPECT_EQ(placeholder.kind, "MissingFavoriteReference");
    EXPECT_FALSE(placeholder.is_folder);
    EXPECT_EQ(placeholder.create_time, Instant{});
    EXPECT_TRUE(placeholder.summary.empty() && placeholder.file_paths.empty());
}

}  // namespace
}  // namespace qm::favorites_tree_test
