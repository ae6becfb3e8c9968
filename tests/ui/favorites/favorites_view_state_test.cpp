// The remembered view state's model: folder contexts (most recent last, at most 32, one per
// key), the sanitiser's bounds (path limits, 256 expanded paths, offsets, the size budget), and
// sibling paths.
#include "ui/favorites/favorites_view_state.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace qm::favorites_view_state_test {
namespace {

using Path = FavoriteIdPath;

TEST(FavoriteFolderContexts, TouchMovesAContextToTheEndAndKeepsThirtyTwo) {
    FavoritesViewState state;
    // The keys run from f0 to f32, so the last touch is one too many and pushes f0 out. The
    // returned reference is used at once, because a later touch may move the contexts.
    for (int i = 0; i < 33; ++i)
        touch_folder_context(state, 0, Path{"f" + std::to_string(i)}).selected = Path{"s"};
    ASSERT_EQ(state.contexts.size(), 32u);
    EXPECT_EQ(state.contexts.front().folder, (Path{"f1"}));  // the oldest went
    EXPECT_EQ(state.contexts.back().folder, (Path{"f32"}));

    // Touching an existing key moves it, keeps what it held, and makes no new one.
    ContextState& again = touch_folder_context(state, 0, Path{"f5"});
    EXPECT_EQ(again.selected, (Path{"s"}));
    EXPECT_EQ(state.contexts.size(), 32u);
    EXPECT_EQ(state.contexts.back().folder, (Path{"f5"}));
    // The layout is part of the key.
    touch_folder_context(state, 1, Path{"f5"});
    // "f5" is now held twice, once for layout 0 and once for layout 1, with the newly touched one
    // last.
    EXPECT_EQ(state.contexts.back().layout, 1);
    EXPECT_EQ(state.contexts[state.contexts.size() - 2].layout, 0);
    // The pointers are compared, so the lookup must return the stored entry itself and not a copy.
    EXPECT_EQ(find_folder_context(state, 1, Path{"f5"}), &state.contexts.back());
    EXPECT_EQ(find_folder_context(state, 2, Path{"f5"}), nullptr);
}

TEST(FavoriteViewStateSanitiser, KeepsTheMostRecentContextPerKeyInOrder) {
    FavoritesViewState state;
    state.version = 7;
    // 40 contexts share 35 keys: f0 to f4 come up again at 35 to 39. Keeping the later ones leaves
    // f5 to f34 followed by f0 to f4, and the last 32 of those 35 begin at f8.
    for (int i = 0; i < 40; ++i) {
        ContextState context;
        context.folder = Path{"f" + std::to_string(i % 35)};
        context.selected = Path{"row" + std::to_string(i)};
        state.contexts.push_back(context);
    }
    sanitize_favorites_view_state(state);
    EXPECT_EQ(state.version, 1u);
    ASSERT_EQ(state.contexts.size(), 32u);
    // The most recent duplicate wins; the order stays oldest first.
    EXPECT_EQ(state.contexts.back().selected, (Path{"row39"}));
    EXPECT_EQ(state.contexts.back().folder, (Path{"f4"}));
    EXPECT_EQ(state.contexts.front().folder, (Path{"f8"}));
}

TEST(FavoriteViewStateSanitiser, BoundsPathsOffsetsAndExpandedSets) {
    struct Case {
        const char* name;
        Path path;
        bool valid;
    };
    // The last two cases isolate the total: 16 x 512 = 8192 is just allowed, while 17 x 482 = 8194
    // is refused although its count and each id are within their own limits.
    const Case cases[] = {
        {"root", {}, true},
        {"64 ids", Path(64, "a"), true},
        {"65 ids", Path(65, "a"), false},
        {"an empty id", {"a", ""}, false},
        {"an id of 512 bytes", {std::string(512, 'x')}, true},
        {"an id of 513 bytes", {std::string(513, 'x')}, false},
        {"8192 bytes in all", Path(16, std::string(512, 'x')), true},
        {"8194 bytes in all", Path(17, std::string(482, 'x')), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(is_valid_favorite_path(c.path), c.valid) << c.name;
    EXPECT_EQ(favorite_path_estimate({}), 2u);
    // The list costs 2, and an id costs six times its length plus 3: "ab" gives 15 and "c" gives
    // 9, together 26.
    EXPECT_EQ(favorite_path_estimate({"ab", "c"}), 2u + 15u + 9u);

    FavoritesViewState state;
    state.active_folder = Path(65, "a");
    ContextState context;
    context.folder = {"F"};
    // Counting from 1000 gives all the names four digits, so sorted order equals numeric order and
    // the kept paths can be predicted.
    for (int i = 0; i < 300; ++i)
        context.expanded.insert(Path{"F", "e" + std::to_string(1000 + i)});
    // The empty path sorts before all others. It has to be removed before the cut to 256, or it
    // would take one of the places.
    context.expanded.insert(Path{});
    context.selected = Path{};
    context.scroll_anchor = ScrollAnchor{{"F", "x"}, 99999.0f};
    ContextState nan_context;
    nan_context.folder = {"G"};
    // NaN compares false with everything, so a plain range check would let it through. It must
    // become 0, unlike 99999, which is cut to 16384.
    nan_context.scroll_anchor = ScrollAnchor{{"G", "y"}, std::numeric_limits<float>::quiet_NaN()};
    ContextState bad_folder;
    // A context with an invalid folder is dropped whole, because the folder is its key. An invalid
    // active folder merely falls back to the root.
    bad_folder.folder = {""};
    state.contexts = {context, nan_context, bad_folder};
    for (int i = 0; i < 600; ++i)
        state.sidebar_expanded.insert(Path{"s" + std::to_string(1000 + i)});
    sanitize_favorites_view_state(state);

    EXPECT_TRUE(state.active_folder.empty());
    ASSERT_EQ(state.contexts.size(), 2u);
    const ContextState& kept = state.contexts[0];
    EXPECT_EQ(kept.expanded.size(), 256u);
    EXPECT_FALSE(kept.expanded.contains(Path{}));
    EXPECT_EQ(*kept.expanded.begin(), (Path{"F", "e1000"}));  // the first in sorted order
    EXPECT_EQ(kept.selected, std::nullopt);
    EXPECT_EQ(kept.scroll_anchor->offset, 16384.0f);
    EXPECT_EQ(state.contexts[1].scroll_anchor->offset, 0.0f);
    EXPECT_EQ(state.sidebar_expanded.size(), 512u);
}

TEST(FavoriteViewStateSanitiser, TheSizeBudgetDropsWhatDoesNotFit) {
    FavoritesViewState state;
    // Each folder path estimates 2 + 16 x (6 x 512 + 3) = 49,202 bytes: five fit in 262,144.
    for (int i = 0; i < 8; ++i) {
        ContextState context;
        // 511 letters and a digit make ids of 512 bytes, 8192 per path, so the path limits pass
        // and the budget alone decides. Five contexts take 246,010 bytes and a sixth would reach
        // 295,212.
        context.folder = Path(16, std::string(511, 'a') + static_cast<char>('0' + i));
        state.contexts.push_back(context);
    }
    sanitize_favorites_view_state(state);
    ASSERT_EQ(state.contexts.size(), 5u);
    EXPECT_EQ(state.contexts.back().folder.back().back(), '7');  // the most recent were kept
}

TEST(FavoriteSelectionPaths, SiblingsShareEverythingButTheirLastId) {
    EXPECT_TRUE(favorite_paths_are_siblings({"F", "a"}, {"F", "b"}));
    EXPECT_TRUE(favorite_paths_are_siblings({"a"}, {"b"}));
    EXPECT_FALSE(favorite_paths_are_siblings({"F", "a"}, {"G", "a"}));
    EXPECT_FALSE(favorite_paths_are_siblings({"F", "a"}, {"F", "a", "b"}));
    // The root has no last id that could differ, so it is not a sibling even of itself.
    EXPECT_FALSE(favorite_paths_are_siblings({}, {}));
    // The two partner functions each change one property of the layout: the first pairs 0 with 3
    // and 1 with 2, the second 0 with 2 and 1 with 3. Applying one twice leads back to the start.
    EXPECT_EQ(favorites_sidebar_partner(0), 3);
    EXPECT_EQ(favorites_sidebar_partner(1), 2);
    EXPECT_EQ(favorites_list_tree_partner(3), 1);
    EXPECT_EQ(favorites_list_tree_partner(0), 2);
    EXPECT_EQ(favorites_list_tree_partner(2), 0);
    EXPECT_EQ(favorites_list_tree_partner(1), 3);
}

}  // namespace
}  // namespace qm::favorites_view_state_test
