/*
 * Checks, without any window system, the small decisions taken before a context menu is built. A
 * category name selects which sources to gather, and for the favorites categories the bookmark
 * tree is gathered only when favorites show it, a question the later test answers from a setting
 * or from the favorites themselves. The path and limit tests cover the lists that such gathering
 * cuts down.
 */
#include "core/menu/context/menu_context_sources.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qm {
namespace {

TEST(MenuContextSources, WhatEachCategoryGathers) {
    using enum MenuBookmarkTreeNeed;
    struct Case {
        const char* category;
        MenuContextSources sources;
    };
    const std::vector<Case> cases = {
        {"super", {true, true, true, WhenFavoritesShow}},
        {"favor", {true, true, true, WhenFavoritesShow}},
        {"file", {false, true, true, Never}},
        {"reopen", {false, true, false, Never}},
        {"bookmarks", {false, false, false, Always}},
        {"text", {false, false, false, Never}},
        {"window", {false, false, false, Never}},
        {"clipboard", {false, false, false, Never}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(menu_context_sources(c.category), c.sources) << c.category;
    }
}

TEST(SplitExtraPaths, TrimsAndDropsEmptyParts) {
    EXPECT_EQ(split_extra_paths("a; ;b;"), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(split_extra_paths(" /home/u/x ;/tmp"),
              (std::vector<std::string>{"/home/u/x", "/tmp"}));
    EXPECT_TRUE(split_extra_paths("").empty());
    EXPECT_TRUE(split_extra_paths(" ; ;").empty());
}

TEST(CollectUnlistedPaths, LeavesOutOpenAndEmptyRecordsWithoutCountingThem) {
    // With a limit of 3, "" and "/open" are skipped without using up the limit, so "/a", "/b" and
    // "/c" fill it and "/d" stays out. Had skipped records counted, only "/a" would be left.
    const std::vector<std::string> records = {"/a", "", "/open", "/b", "/c", "/d"};
    const std::vector<std::string> open = {"/open", "/x"};
    EXPECT_EQ(collect_unlisted_paths(records, open, 3),
              (std::vector<std::string>{"/a", "/b", "/c"}));
    // Compared as text: another letter case is another path.
    EXPECT_EQ(collect_unlisted_paths(std::vector<std::string>{"/Open"}, open, 5),
              (std::vector<std::string>{"/Open"}));
    EXPECT_TRUE(collect_unlisted_paths(records, open, 0).empty());
}

TEST(FavoritesShowBookmarkTree, BySettingOrByABookmarksFavorite) {
    FavorRecord action;
    action.kind = ClipKind::ActionClipItem;
    action.body_text = "bookmarks";
    FavorRecord with_param = action;
    with_param.execute_param = "x";
    FavorRecord link = action;
    link.kind = ClipKind::LinkClipItem;
    const BookmarksMenuFavoriteTest is_bookmarks = [](const FavorRecord& favorite) {
        return favorite.body_text == "bookmarks";
    };
    MenuGlobalSettings menu;
    EXPECT_TRUE(favorites_show_bookmark_tree(menu, std::vector{action}, is_bookmarks));
    // Neither favorite counts although both pass the predicate: one is run with a parameter, the
    // other is a link instead of an action.
    EXPECT_FALSE(favorites_show_bookmark_tree(menu, std::vector{with_param, link}, is_bookmarks));
    // An empty predicate means no favorite can count, so only the setting can still answer true.
    EXPECT_FALSE(favorites_show_bookmark_tree(menu, std::vector{action}, nullptr));
    menu.show_book_marks_menu = true;
    EXPECT_TRUE(favorites_show_bookmark_tree(menu, {}, nullptr));
}

TEST(ReopenMenuLimit, WithinOneToHundredAndTheHistoryLimit) {
    EXPECT_EQ(reopen_menu_limit({.re_open_history_limit = 200, .re_open_menu_limit = 10}), 10u);
    EXPECT_EQ(reopen_menu_limit({.re_open_history_limit = 5, .re_open_menu_limit = 10}), 5u);
    // 500 is cut to 100 even though the history limit of 200 would allow more.
    EXPECT_EQ(reopen_menu_limit({.re_open_history_limit = 200, .re_open_menu_limit = 500}), 100u);
    EXPECT_EQ(reopen_menu_limit({.re_open_history_limit = 200, .re_open_menu_limit = 0}), 1u);
}

}  // namespace
}  // namespace qm
