// The main super menu's root: the dialog and normal layouts, the settings that show or hide its
// entries, the favorites folder chosen for the target window and the favorites section for one
// or several matched favorites-menu rules.

#include "core/menu/root/super_menu_root.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/menu/bookmark_nodes/bookmark_nodes.h"
#include "tests/core/menu/favorite_nodes/favorite_records_test_support.h"
#include "tests/core/menu/window_nodes/window_nodes_test_support.h"
#include "tests/support/scoped_ui_language.h"

namespace qm {
namespace {

using window_nodes_test::node_roles;
using window_nodes_test::node_titles;

using favorite_nodes_test::folder;
using favorite_nodes_test::text;

FavorMenuConfigItem rule_for(std::string favorite_id, bool always_expand = false) {
    FavorMenuConfigItem rule;
    rule.favorite_id1 = std::move(favorite_id);
    rule.always_expand = always_expand;
    return rule;
}

const std::string kAdd = "添加选中";
const std::string kWindows = "窗口管理";
const std::string kBookmarks = "浏览器书签";
const std::string kSettings = "全局菜单设置";
const std::string kOpened = "打开的文件夹";
const std::string kRecent = "最近使用的文件";

// Two folders: "work" (first, with two texts and a sub-folder) and "home" (one text).
class SuperMenuRootTest : public ::testing::Test {
protected:
    SuperMenuRootTest() {
        windows_.add_process(41, "/usr/bin/editor");
        windows_.add(1, 41, "draft.txt");
        windows_.add(2, 41, "notes.txt");
        windows_.sim().set_foreground(2);
        context_.favorites = {
            folder("work", std::nullopt, "Work"), text("w1", "work", "report"),
            folder("sub", "work", "Sub"),         text("s1", "sub", "deep"),
            text("w2", "work", "memo"),           folder("home", std::nullopt, "Home"),
            text("h1", "home", "groceries"),
        };
        context_.menu.show_book_marks_menu = true;
    }

    MenuBuildResult root(const std::vector<FavorMenuConfigItem>& rules = {}) const {
        return build_super_menu_root_for_rules(context_, rules, windows_.desktop(), {});
    }
    void target_class(std::string class_name) {
        context_.target_identity =
            std::make_shared<WindowIdentity>(WindowIdentity{"app", std::move(class_name), "t", {}});
    }

    window_nodes_test::SimWindows windows_;
    MenuBuildContext context_;
};

TEST_F(SuperMenuRootTest, NormalLayoutInOrder) {
    test::ScopedProcessLanguage chinese(UiLanguageCode::Chinese);
    context_.menu.expand_window_menu = false;
    const MenuBuildResult result = root();
    EXPECT_EQ(node_titles(result.items),
              (std::vector<std::string>{kAdd, kWindows, kBookmarks, "report", "Sub", "memo", "",
                                        kSettings}));
    EXPECT_EQ(result.items[6].kind, MenuNodeKind::Separator);
    EXPECT_TRUE(result.message.empty());

    // The adder adds to the folder shown; window management carries the window in front.
    const MenuNode& add = result.items[0];
    EXPECT_EQ(add.role, "favor-add");
    EXPECT_EQ(dump_json_compact(add.payload), R"({"parentId":"work"})");
    EXPECT_EQ(add.loader, MenuNodeLoader(menu_loaders::FavorAdd{}));
    EXPECT_EQ(add.description, "剪贴板或已打开的页面");
    EXPECT_EQ(add.icon, "fa:Light_PlusCircle");
    EXPECT_TRUE(add.has_context_menu);
    const MenuNode& windows = result.items[1];
    EXPECT_EQ(windows.role, "window");
    EXPECT_EQ(dump_json_compact(windows.payload), R"({"windowHandle":2,"root":true})");
    EXPECT_EQ(windows.loader, MenuNodeLoader(menu_loaders::WindowList{}));
    EXPECT_TRUE(windows.description.empty());
    EXPECT_TRUE(windows.has_context_menu);

    // The sub-folder's contents were built with it.
    const MenuNode& sub = result.items[4];
    ASSERT_EQ(sub.children.size(), 1u);
    EXPECT_EQ(result.extra_nodes.at(sub.children[0]).title, "deep");
    EXPECT_EQ(result.extra_nodes.size(), 1u);

    EXPECT_EQ(dump_json_compact(result.items.back().payload), R"({"page":"menu_global"})");
}

TEST_F(SuperMenuRootTest, DialogLayoutOverAFileDialog) {
    test::ScopedProcessLanguage chinese(UiLanguageCode::Chinese);
    target_class("Gtk-file-chooser");
    context_.target_is_file_dialog = true;
    context_.menu.expand_window_menu = false;
    context_.explorer_folders = std::make_shared<std::vector<ExplorerWindowEntry>>(
        std::vector<ExplorerWindowEntry>{{"/srv/share/docs", "docs", 77}, {"/tmp", "tmp", 78}});
    context_.recently_closed_folders = {"/home/user/old"};
    const MenuBuildResult result = root();
    EXPECT_EQ(node_titles(result.items),
              (std::vector<std::string>{kOpened, kRecent, kBookmarks, "report", "Sub", "memo", "",
                                        kSettings}));
    const MenuNode& opened = result.items[0];
    EXPECT_EQ(opened.role, "opened-folder");
    EXPECT_EQ(opened.kind, MenuNodeKind::Folder);
    EXPECT_EQ(opened.loader, MenuNodeLoader(menu_loaders::OpenedFolders{}));
    EXPECT_EQ(opened.icon, "fa:Light_FolderOpen");
    EXPECT_EQ(dump_json_compact(opened.payload), "{}");
    EXPECT_EQ(opened.description, "/srv/share/docs");
    EXPECT_FALSE(opened.has_context_menu);
    EXPECT_EQ(result.items[1].role, "recent-files");

    // Described by the first closed folder when no folder is open, by nothing without either.
    context_.explorer_folders = std::make_shared<std::vector<ExplorerWindowEntry>>();
    EXPECT_EQ(root().items[0].description, "/home/user/old");
    context_.explorer_folders = nullptr;
    EXPECT_EQ(root().items[0].description, "/home/user/old");
    context_.recently_closed_folders.clear();
    EXPECT_EQ(root().items[0].description, "");

    // The adder and the windows stay away whatever the settings; expanded windows too.
    context_.menu.expand_window_menu = true;
    EXPECT_EQ(node_titles(root().items).at(2), kBookmarks);
}

// The layout follows what the desktop shell says of the window, never its class name: a
// Windows dialog class on X11 is an ordinary window.
TEST_F(SuperMenuRootTest, OnlyAFileDialogGivesTheDialogLayout) {
    test::ScopedProcessLanguage chinese(UiLanguageCode::Chinese);
    context_.menu.expand_window_menu = false;
    for (const char* class_name : {"#32770", "Gtk-file-chooser", "", "App"}) {
        target_class(class_name);
        EXPECT_EQ(root().items.at(0).title, kAdd) << class_name;
    }
    context_.target_identity = nullptr;
    EXPECT_EQ(root().items.at(0).title, kAdd);
}

TEST_F(SuperMenuRootTest, WindowMenuSettings) {
    test::ScopedProcessLanguage chinese(UiLanguageCode::Chinese);
    struct Case {
        bool show;
        bool expand;
        std::vector<std::string> head;  // the titles before the bookmarks entry
    };
    const Case cases[] = {
        {true, false, {kAdd, kWindows}},
        {true, true, {kAdd, "notes.txt", "draft.txt"}},  // the windows themselves, no folder
        {false, true, {kAdd}},
        {false, false, {kAdd}},
    };
    for (const Case& c : cases) {
        context_.menu.show_window_menu_item = c.show;
        context_.menu.expand_window_menu = c.expand;
        std::vector<std::string> titles = node_titles(root().items);
        const auto bookmarks = std::find(titles.begin(), titles.end(), kBookmarks);
        ASSERT_NE(bookmarks, titles.end());
        titles.erase(bookmarks, titles.end());
        for (std::string& title : titles) {
            // Window titles carry state marks ahead of the title.
            if (const auto pos = title.rfind("】"); pos != std::string::npos) {
                title.erase(0, pos + std::string("】").size());
            }
        }
        EXPECT_EQ(titles, c.head) << c.show << c.expand;
    }
}

TEST_F(SuperMenuRootTest, SettingsThatHideEntries) {
    test::ScopedProcessLanguage chinese(UiLanguageCode::Chinese);
    context_.menu.expand_window_menu = false;
    context_.menu.show_adder_menu_item = false;
    context_.menu.show_book_marks_menu = false;
    context_.menu.show_setting_item = false;
    const MenuBuildResult result = root();
    EXPECT_EQ(node_titles(result.items),
              (std::vector<std::string>{kWindows, "report", "Sub", "memo"}));
    EXPECT_NE(result.items.back().kind, MenuNodeKind::Separator);
}

TEST_F(SuperMenuRootTest, BookmarksEntryOfTheTree) {
    context_.menu.show_window_menu_item = false;
    context_.bookmark_tree = std::make_shared<BookmarkNode>(BookmarkNode{
        "0", "Bookmarks bar", "", {BookmarkNode{"1", "Site", "https://a.example", {}}}});
    const MenuBuildResult result = root();
    const MenuNode& bookmarks = result.items.at(1);
    EXPECT_EQ(bookmarks.title, "Bookmarks bar");
    EXPECT_EQ(bookmarks.role, "bookmark");
    EXPECT_EQ(bookmarks.icon, kBookmarkIcon);
    EXPECT_TRUE(bookmarks.has_children);
}

TEST_F(SuperMenuRootTest, NoFavorites) {
    test::ScopedProcessLanguage chinese(UiLanguageCode::Chinese);
    context_.favorites.clear();
    context_.menu.expand_window_menu = false;
    const MenuBuildResult result = root({rule_for("work")});
    EXPECT_EQ(node_titles(result.items),
              (std::vector<std::string>{kAdd, kWindows, kBookmarks, "", kSettings}));
    EXPECT_EQ(dump_json_compact(result.items[0].payload), R"({"parentId":null})");
    EXPECT_TRUE(result.extra_nodes.empty());
}

TEST(SuperMenuRootFolder, ChoiceByRulesThenDefaultThenAutomatic) {
    const std::vector<FavorRecord> favorites{
        folder("empty", std::nullopt, "Empty"),
        folder("full", std::nullopt, "Full"),
        text("t", "full", "x"),
        folder("other", std::nullopt, "Other"),
        text("loose", std::nullopt, "an item"),
    };
    struct Case {
        const char* why;
        std::string default_favorite;
        std::vector<FavorMenuConfigItem> rules;
        std::optional<std::string> folder;
    };
    const Case cases[] = {
        {"no rule, no default: the first folder with contents", "", {}, "full"},
        {"the default folder", "other", {}, "other"},
        {"a blank default is unset", " \t ", {}, "full"},
        {"a default that names nothing", "gone", {}, "full"},
        {"ids compare exactly", "Other", {}, "full"},
        {"ids are not trimmed", " other", {}, "full"},
        {"the first rule wins over the default",
         "other",
         {rule_for("empty"), rule_for("other")},
         "empty"},
        {"a rule without a folder id: automatic", "other", {rule_for("  ")}, "full"},
        {"a rule naming nothing: automatic", "other", {rule_for("gone")}, "full"},
        {"a rule may name an item", "", {rule_for("loose")}, "loose"},
    };
    for (const Case& c : cases) {
        const FavorRecord* chosen =
            pick_root_favorite_folder(favorites, c.default_favorite, c.rules);
        EXPECT_EQ(chosen ? std::optional<std::string>(chosen->id) : std::nullopt, c.folder)
            << c.why;
    }
    // Without folders only a named favorite can be chosen.
    const std::vector<FavorRecord> items_only{text("a", std::nullopt, "a")};
    EXPECT_EQ(pick_root_favorite_folder(items_only, "", {}), nullptr);
    EXPECT_EQ(pick_root_favorite_folder(items_only, "a", {}), &items_only[0]);
    EXPECT_EQ(pick_root_favorite_folder({}, "a", {}), nullptr);
}

TEST_F(SuperMenuRootTest, OneMatchedRuleShowsItsFolderInPlace) {
    context_.menu = {};
    context_.menu.show_adder_menu_item = false;
    context_.menu.show_window_menu_item = false;
    context_.menu.show_setting_item = false;
    context_.favor_menu.default_favorite1 = "work";
    // AlwaysExpand plays no part with one rule.
    for (const bool always_expand : {false, true}) {
        EXPECT_EQ(node_titles(root({rule_for("home", always_expand)}).items),
                  std::vector<std::string>{"groceries"})
            << always_expand;
    }
    // A whitespace default counts as unset: the automatic folder is the first with contents.
    context_.favor_menu.default_favorite1 = "   ";
    EXPECT_EQ(node_titles(root().items), (std::vector<std::string>{"report", "Sub", "memo"}));
}

TEST_F(SuperMenuRootTest, SeveralMatchedRules) {
    context_.menu = {};
    context_.menu.show_adder_menu_item = false;
    context_.menu.show_window_menu_item = false;
    context_.menu.show_setting_item = false;

    // The first rule's folder in place, the second as one folder built at once.
    MenuBuildResult result = root({rule_for("home", true), rule_for("work", false)});
    ASSERT_EQ(node_titles(result.items), (std::vector<std::string>{"groceries", "Work"}));
    const MenuNode& work = result.items[1];
    EXPECT_EQ(work.role, "favor-folder");
    EXPECT_EQ(dump_json_compact(work.payload), R"({"favorId":"work"})");
    ASSERT_EQ(work.children.size(), 3u);
    std::vector<std::string> child_titles;
    for (const std::string& id : work.children) {
        child_titles.push_back(result.extra_nodes.at(id).title);
    }
    EXPECT_EQ(child_titles, (std::vector<std::string>{"report", "Sub", "memo"}));
    const MenuNode& sub = result.extra_nodes.at(work.children[1]);
    ASSERT_EQ(sub.children.size(), 1u);
    EXPECT_EQ(result.extra_nodes.at(sub.children[0]).title, "deep");
    EXPECT_EQ(result.extra_nodes.size(), 4u);

    // The same folder twice; a rule naming an item shows that item; a rule naming nothing
    // shows the automatic folder.
    result = root({rule_for("home"), rule_for("home"), rule_for("w1"), rule_for("gone", true)});
    EXPECT_EQ(node_titles(result.items),
              (std::vector<std::string>{"Home", "Home", "report", "report", "Sub", "memo"}));
    EXPECT_EQ(node_roles(result.items),
              (std::vector<std::string>{"favor-folder", "favor-folder", "favor", "favor",
                                        "favor-folder", "favor"}));
    EXPECT_NE(result.items[0].id, result.items[1].id);
    EXPECT_NE(result.items[0].children, result.items[1].children);
    for (const MenuNode& item : result.items) {
        for (const std::string& child : item.children) {
            EXPECT_TRUE(result.extra_nodes.contains(child)) << item.title;
        }
    }
}

// The root applies the context's favorites-menu rules to its target window itself.
TEST_F(SuperMenuRootTest, RulesOfTheContextMatchTheTargetWindow) {
    context_.menu = {};
    context_.menu.show_adder_menu_item = false;
    context_.menu.show_window_menu_item = false;
    context_.menu.show_setting_item = false;
    context_.target_identity =
        std::make_shared<WindowIdentity>(WindowIdentity{"editor", "Editor", "draft.txt", {}});
    const auto rule = [](std::string process, std::string folder, bool enabled = true) {
        FavorMenuConfigItem item = rule_for(std::move(folder));
        item.proc_names = std::move(process);
        item.is_enable = enabled;
        return item;
    };
    const auto titles = [&] {
        return node_titles(build_super_menu_root(context_, windows_.desktop()).items);
    };

    // No rule fits: the automatic folder.
    context_.favor_menu.config_items = {rule("viewer", "home"), rule("editor", "home", false)};
    EXPECT_EQ(titles(), (std::vector<std::string>{"report", "Sub", "memo"}));
    // One fits: its folder in place.
    context_.favor_menu.config_items.push_back(rule("Editor", "home"));
    EXPECT_EQ(titles(), std::vector<std::string>{"groceries"});
    // Two fit: one folder node each.
    context_.favor_menu.config_items.push_back(rule("", "work"));
    EXPECT_EQ(titles(), (std::vector<std::string>{"Home", "Work"}));
}

}  // namespace
}  // namespace qm
