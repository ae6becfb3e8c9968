// The favorites page's sizes and texts as values: the sidebar and list widths, the chip strip's
// fit test, when the up row shows, the footer's tooltips, icons, count and the empty list's text.

#include "ui/favorites/favorites_page_render.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/scoped_ui_language.h"

namespace qm::favorites_page_render_test {
namespace {

using test::ScopedProcessLanguage;

// The functions under test take the layout as a std::uint8_t, so the enum values are cast once
// here and the cases below can pass them as they are.
constexpr auto kSidebarList = static_cast<std::uint8_t>(FavoritesLayout::SidebarList);
constexpr auto kTree = static_cast<std::uint8_t>(FavoritesLayout::Tree);
constexpr auto kSidebarTree = static_cast<std::uint8_t>(FavoritesLayout::SidebarTree);
constexpr auto kList = static_cast<std::uint8_t>(FavoritesLayout::List);

// A quarter of the window, held to the range: 300 / 4 = 75 is raised to 96, 440 / 4 = 110 stays,
// and 1000 / 4 = 250 is cut to 120. Layouts without a sidebar give 0 at whatever width, not the
// minimum of 96.
TEST(FavoritesPageSizes, TheSidebarTakesAQuarterBetween96And120) {
    struct Case {
        std::uint8_t layout;
        float window;
        float sidebar;
    };
    // The failure text casts the layout to int because a std::uint8_t would be streamed as a
    // character.
    for (const Case& c :
         {Case{kSidebarList, 300, 96}, Case{kSidebarList, 440, 110}, Case{kSidebarTree, 1000, 120},
          Case{kSidebarTree, 100, 96}, Case{kList, 440, 0}, Case{kTree, 1000, 0}})
        EXPECT_FLOAT_EQ(favorites_sidebar_width(c.layout, c.window), c.sidebar)
            << int(c.layout) << " at " << c.window;
}

// With 3 as the last argument a layout without a sidebar loses 9 px: 200 gives 191 and 420 gives
// 411. With a sidebar 8 px more go besides its own width: 300 - 96 - 17 = 187.
TEST(FavoritesPageSizes, TheListWidthLeavesSidebarGapPaddingAndGutterAndIsAtLeast80) {
    struct Case {
        std::uint8_t layout;
        float window;
        float list;
    };
    // The minimum wins over the sums: 150 - 96 - 17 = 37 and 50 - 9 = 41 both become 80, so in a
    // very narrow window the parts together can be wider than the window.
    for (const Case& c : {Case{kSidebarList, 300, 187}, Case{kList, 200, 191},
                          Case{kSidebarTree, 150, 80}, Case{kTree, 420, 411}, Case{kList, 50, 80}})
        EXPECT_FLOAT_EQ(favorites_list_width(c.layout, c.window, 3), c.list)
            << int(c.layout) << " at " << c.window;
}

TEST(FavoritesPageSizes, TheChipStripGoesIconOnlyWhenTheLabelsDoNotFit) {
    // The tokens are set here so that the sums hold whatever defaults LayoutTokens has.
    LayoutTokens layout;
    layout.chip_padding_x = 8;
    layout.icon_button_size = 28;
    layout.chip_gap = 2;
    layout.content_padding_x = 3;
    // Labels of 100 px need 100 + 64 + 28 + 8 = 200 px; the bar offers W - 10.
    EXPECT_FALSE(favorites_chips_icon_only(100, 210, layout));
    // An exact fit keeps the labels, as 210 - 10 = 200 above shows; half a pixel less, 199.5,
    // already drops them.
    EXPECT_TRUE(favorites_chips_icon_only(100, 209.5f, layout));
    EXPECT_TRUE(favorites_chips_icon_only(100, 120, layout));
}

// The first line meets all the conditions; each later one breaks a single condition, so a failure
// points at the rule that was lost.
TEST(FavoritesPageTexts, TheUpRowShowsOnlyInTheListLayoutInsideAnUnfilteredFolder) {
    const FavoriteIdPath folder{"a", "b"};
    EXPECT_TRUE(favorites_up_row_shown(kList, folder, "", 0));
    EXPECT_FALSE(favorites_up_row_shown(kSidebarList, folder, "", 0));
    EXPECT_FALSE(favorites_up_row_shown(kTree, folder, "", 0));
    EXPECT_FALSE(favorites_up_row_shown(kList, {}, "", 0));
    // Either filter hides the row by itself: a search text, or a nonzero last argument with an
    // empty text.
    EXPECT_FALSE(favorites_up_row_shown(kList, folder, "pie", 0));
    EXPECT_FALSE(favorites_up_row_shown(kList, folder, "", 2));
}

// The layout matters to the sort label just while name sort is off: the trees then speak of the
// original order and the lists of the update time. With name sort on, lists and trees share one
// text.
TEST(FavoritesPageTexts, TheFooterNamesSortLayoutAndSidebarByLayout) {
    struct Case {
        std::uint8_t layout;
        bool name_sort;
        const char* sort;
        const char* sort_chinese;
    };
    const Case cases[] = {
        {kTree, false, "Sort: original order (click to switch)", "排序：原有顺序（点击切换）"},
        {kSidebarTree, false, "Sort: original order (click to switch)",
         "排序：原有顺序（点击切换）"},
        {kList, false, "Sort: updated (click to switch)", "排序：更新时间（点击切换）"},
        {kSidebarList, false, "Sort: updated (click to switch)", "排序：更新时间（点击切换）"},
        {kList, true, "Sort: name (click to switch)", "排序：名称（点击切换）"},
        {kTree, true, "Sort: name (click to switch)", "排序：名称（点击切换）"},
    };
    for (const Case& c : cases) {
        {
            // The inner block ends the English guard before the Chinese one is made, so the two
            // never overlap on the process-wide language.
            ScopedProcessLanguage english(UiLanguageCode::English);
            EXPECT_EQ(favorites_sort_label(c.layout, c.name_sort), c.sort) << int(c.layout);
        }
        ScopedProcessLanguage chinese(UiLanguageCode::Chinese);
        EXPECT_EQ(favorites_sort_label(c.layout, c.name_sort), c.sort_chinese) << int(c.layout);
    }

    ScopedProcessLanguage english(UiLanguageCode::English);
    EXPECT_EQ(favorites_sidebar_toggle_tooltip(kSidebarList), "Hide folders");
    EXPECT_EQ(favorites_sidebar_toggle_tooltip(kSidebarTree), "Hide folders");
    EXPECT_EQ(favorites_sidebar_toggle_tooltip(kList), "Show folders");
    EXPECT_EQ(favorites_sidebar_toggle_tooltip(kTree), "Show folders");
    // The icon and its tooltip name the layout a click leads to, not the present one: a tree
    // offers "list" and a list offers "tree".
    EXPECT_EQ(favorites_layout_button_icon(kTree), "list");
    EXPECT_EQ(favorites_layout_button_icon(kSidebarTree), "list");
    EXPECT_EQ(favorites_layout_button_icon(kList), "tree");
    EXPECT_EQ(favorites_layout_button_icon(kSidebarList), "tree");
    EXPECT_EQ(favorites_layout_button_tooltip(kTree), "Show as list");
    EXPECT_EQ(favorites_layout_button_tooltip(kList), "Show as tree");
    // The layout partners the two buttons switch to.
    EXPECT_EQ(favorites_sidebar_partner(kSidebarList), kList);
    // Each pair is checked in both directions, so pressing the same button twice leads back to the
    // layout it started from.
    EXPECT_EQ(favorites_sidebar_partner(kList), kSidebarList);
    EXPECT_EQ(favorites_sidebar_partner(kSidebarTree), kTree);
    EXPECT_EQ(favorites_sidebar_partner(kTree), kSidebarTree);
    // Switching between list and tree keeps the sidebar as it is: List pairs with Tree, and
    // SidebarList with SidebarTree.
    EXPECT_EQ(favorites_list_tree_partner(kList), kTree);
    EXPECT_EQ(favorites_list_tree_partner(kTree), kList);
    EXPECT_EQ(favorites_list_tree_partner(kSidebarList), kSidebarTree);
    EXPECT_EQ(favorites_list_tree_partner(kSidebarTree), kSidebarList);
}

// In the lists 3 rows against 10 + 2 give 12, and 30 rows against 12 give 30. In the trees the 2
// folders are left out: 3 against 10 gives 10, and 40 against 10 gives 40.
TEST(FavoritesPageTexts, TheCountTakesTheLargerOfRowsAndTotalPlusFoundFolders) {
    EXPECT_EQ(favorites_footer_count(kList, 3, 10, 2), 12U);
    EXPECT_EQ(favorites_footer_count(kSidebarList, 30, 10, 2), 30U);
    // The trees count no found folders.
    EXPECT_EQ(favorites_footer_count(kTree, 3, 10, 2), 10U);
    EXPECT_EQ(favorites_footer_count(kSidebarTree, 40, 10, 2), 40U);
    {
        ScopedProcessLanguage english(UiLanguageCode::English);
        // The singular is for exactly 1; 0 takes the plural, and larger numbers are written
        // without a thousands separator.
        EXPECT_EQ(favorites_count_text(0), "0 items");
        EXPECT_EQ(favorites_count_text(1), "1 item");
        EXPECT_EQ(favorites_count_text(1234), "1234 items");
        EXPECT_EQ(favorites_empty_text(true, false), "Loading…");
        // Loading, the first flag, wins over the second, so a filtered list that is still loading
        // does not claim that nothing matched.
        EXPECT_EQ(favorites_empty_text(true, true), "Loading…");
        EXPECT_EQ(favorites_empty_text(false, false), "No favorites");
        EXPECT_EQ(favorites_empty_text(false, true), "No matching items");
    }
    ScopedProcessLanguage chinese(UiLanguageCode::Chinese);
    EXPECT_EQ(favorites_count_text(7), "7 项");
    EXPECT_EQ(favorites_empty_text(true, false), "加载中…");
    EXPECT_EQ(favorites_empty_text(false, false), "暂无收藏项");
    EXPECT_EQ(favorites_empty_text(false, true), "没有匹配的项目");
}

}  // namespace
}  // namespace qm::favorites_page_render_test
