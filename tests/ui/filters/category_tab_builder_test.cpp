// The category tabs of the history window's bar built from the configured items.

#include <gtest/gtest.h>

#include "core/host/service/ui_language_service.h"
#include "ui/filters/category_tab_builder.h"

namespace qm {
namespace {

// Makes one configured item with the six keys an item carries. The icon stays empty, so the icons
// expected below come from the type and mask, and star_type defaults to 0, the value of an
// ordinary category.
Json item(std::string_view id, std::string_view name, std::string_view type, int item_type,
          int star_type = 0) {
    return Json{{"id", id},
                {"displayName", name},
                {"type", type},
                {"itemType", item_type},
                {"starType", star_type},
                {"icon", ""}};
}

// Reduces the tabs to their ids in order, so one comparison covers which items became tabs, how
// they were keyed and where the pinned tab landed.
std::vector<std::string> ids(const std::vector<CategoryTab>& tabs) {
    std::vector<std::string> out;
    for (const CategoryTab& tab : tabs)
        out.push_back(tab.id);
    return out;
}

TEST(ResolveBuiltinCategory, KeyFirstThenExactMask) {
    EXPECT_EQ(resolve_builtin_category(" Image ", 1).key, "image");
    // U+3000, the ideographic space, is trimmed like an ASCII blank, and the match ignores case.
    // Mask 2 alone would give text, so this also shows the key beating the mask.
    EXPECT_EQ(resolve_builtin_category("IMAGE\u3000", 2).key, "image");
    EXPECT_EQ(resolve_builtin_category("photos", 4).key, "image");
    // 3 is 1 + 2, yet it equals neither mask, so the lookup ends at the "all" fallback.
    EXPECT_EQ(resolve_builtin_category("photos", 3).key, "all");  // masks compare, not bits
    EXPECT_EQ(resolve_builtin_category("text", 32).key, "text");  // the key wins
    EXPECT_EQ(resolve_builtin_category("", 128).key, "url");
    EXPECT_EQ(resolve_builtin_category("", 0).key, "all");
}

TEST(CategoryIconName, ExactTypeTextThenMask) {
    EXPECT_EQ(category_icon_name("url", 1), "link");
    // Mask 1 alone would give the "all" icon, so the type text decides here.
    EXPECT_EQ(category_icon_name("richtext", 1), "code");
    EXPECT_EQ(category_icon_name("URL", 1), "all");  // exact text only
    // "image" is a built-in key but not one of the texts with an icon of its own. The mask picks
    // the icon: 1 gives "all", and 4 on the next line gives "image".
    EXPECT_EQ(category_icon_name("image", 1), "all");
    EXPECT_EQ(category_icon_name("image", 4), "image");
    EXPECT_EQ(category_icon_name("x", 16), "list");
}

TEST(BuildCategoryTabs, DefaultsWithPinnedSecondInEnglish) {
    // A null configuration stands for the defaults. The pinned tab is added to the six of them,
    // hence seven.
    const auto tabs = build_category_tabs(Json(), true, 2);
    ASSERT_EQ(tabs.size(), 7u);
    EXPECT_EQ(tabs[0].type, "all");
    EXPECT_EQ(tabs[0].label, "Default");
    EXPECT_EQ(tabs[0].icon, "all");
    EXPECT_EQ(tabs[1].id, "top");
    EXPECT_EQ(tabs[1].label, "Pinned");
    EXPECT_EQ(tabs[1].type, "star");
    EXPECT_EQ(tabs[1].icon, "pin-top");
    // The filter item keeps the Chinese name even though the label is English: the language
    // changes what the tab shows, not what it sends.
    EXPECT_EQ(tabs[1].filter_item, (Json{{"id", ""},
                                         {"displayName", "置顶"},
                                         {"type", "star"},
                                         {"itemType", 1},
                                         {"starType", 0},
                                         {"icon", ""}}));
    EXPECT_EQ(tabs[2].label, "Text");
    EXPECT_EQ(tabs[6].icon, "link");
    // With a pinned tab present, the other tabs carry starType 2. Without one they carry 0, as the
    // Chinese case below shows. The pinned tab itself is left out because its starType is 0.
    for (std::size_t i = 0; i < tabs.size(); ++i) {
        if (i != 1) {
            EXPECT_EQ(tabs[i].filter_item->value("starType", -1), 2) << i;
        }
    }
    // Chinese labels, no pinned tab.
    const auto zh = build_category_tabs(Json::array(), false, 1);
    ASSERT_EQ(zh.size(), 6u);
    EXPECT_EQ(zh[0].label, "默认");
    EXPECT_EQ(zh[0].filter_item->value("starType", -1), 0);
}

TEST(BuildCategoryTabs, KeysLabelsAndSkippedItems) {
    const Json items = Json::array({
        item("", "", "text", 2), item("", "  ", "text", 2),  // same key: numbered
        item(" a ", " Mine ", "default", 1),  // "default" is all; id trimmed; label kept
        item("a", "Again", "image", 4),       // same id: dropped
        item("s", "Stars", "all", 1, 1),      // a pinned-state item: never a tab
        item("t", "T", "STAR", 1),            // likewise
        Json{{"id", "f"}, {"type", "image"}, {"itemType", 1.5}},  // a fraction counts as 1
    });
    const auto tabs = build_category_tabs(items, false, 2);
    // An item with an id gets "id:" plus the trimmed id, and one without gets its type, with "#1"
    // added to the second "text". Seven items go in and four tabs come out: the repeated "a" and
    // the two pinned-state items are dropped.
    EXPECT_EQ(ids(tabs), (std::vector<std::string>{"text", "text#1", "id:a", "id:f"}));
    EXPECT_EQ(tabs[0].label, "Text");
    EXPECT_EQ(tabs[1].label, "Text");  // blanks only: the built-in name
    EXPECT_EQ(tabs[2].label, " Mine ");
    EXPECT_EQ(tabs[2].type, "all");
    EXPECT_EQ(tabs[2].filter_item->value("type", ""), "all");
    EXPECT_EQ(tabs[3].icon, "all");  // type "image" with mask 1 shows the all icon
    EXPECT_EQ(tabs[3].label, "Images");
}

// The pinned tab follows the first "all" tab wherever that is, so in the second list it comes
// third. With no "all" tab it takes the second place.
TEST(BuildCategoryTabs, PinnedGoesAfterTheFirstAllTabOrSecond) {
    const Json no_all = Json::array({item("x", "X", "text", 2), item("y", "Y", "file", 8)});
    EXPECT_EQ(ids(build_category_tabs(no_all, true, 2)),
              (std::vector<std::string>{"id:x", "top", "id:y"}));
    const Json all_later = Json::array({item("x", "X", "text", 2), item("z", "", "all", 1)});
    EXPECT_EQ(ids(build_category_tabs(all_later, true, 2)),
              (std::vector<std::string>{"id:x", "id:z", "top"}));
    // Only pinned-state items: the defaults.
    const Json stars = Json::array({item("s", "S", "star", 1)});
    // Skipping the pinned-state item leaves nothing to show, which is treated like an empty
    // configuration: six default tabs.
    EXPECT_EQ(build_category_tabs(stars, false, 2).size(), 6u);
}

TEST(BuildCategoryTabs, LanguageZeroFollowsTheProcess) {
    // Language 0 reads the process language when the tabs are built, so it is set right before
    // each call.
    set_process_resolved_ui_language(UiLanguageCode::Chinese);
    EXPECT_EQ(build_category_tabs(Json(), true, 0)[1].label, "置顶");
    set_process_resolved_ui_language(UiLanguageCode::English);
    EXPECT_EQ(build_category_tabs(Json(), true, 0)[1].label, "Pinned");
}

}  // namespace
}  // namespace qm
