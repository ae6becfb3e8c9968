// Favorites nodes: a folder's contents built whole with every folder below it, the nodes of one
// favorite by kind (files, links, the menus launcher actions stand for), the context items of a
// favorites folder and the favorites folder an adding entry names.

#include "core/menu/favorite_nodes/favorite_nodes.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/menu/bookmark_nodes/bookmark_nodes.h"
#include "core/menu/favorite_nodes/builtin_launcher_menus.h"
#include "core/menu/nodes/menu_favorite_target.h"
#include "tests/core/menu/favorite_nodes/favorite_records_test_support.h"
#include "tests/support/scoped_ui_language.h"
#include "tests/support/temp_folder.h"

namespace qm {
namespace {

using favorite_nodes_test::folder;
using favorite_nodes_test::item;
using favorite_nodes_test::text;

// Builds a record of the kind for launcher actions, with the action data as its body text. The
// parameter stays empty by default, which matters because an action with a parameter no longer
// stands for a menu.
FavorRecord action(std::string id, std::optional<std::string> parent, std::string data,
                   std::string name = "", std::string execute_param = "") {
    FavorRecord record =
        item(std::move(id), std::move(parent), ClipKind::ActionClipItem, std::move(data));
    record.name = std::move(name);
    record.execute_param = std::move(execute_param);
    return record;
}

// The payload of a plain favorite or a favorites folder: its id as a string and no other key.
Json favor_payload(std::string_view id) {
    return Json::object({{"favorId", std::string(id)}});
}

// A missing role is written as "", so the list keeps one entry per node and positions still match
// the nodes.
std::vector<std::string> roles_of(const std::vector<MenuNode>& nodes) {
    std::vector<std::string> roles;
    for (const MenuNode& node : nodes) {
        roles.push_back(node.role.value_or(""));
    }
    return roles;
}

std::vector<std::string> titles_of(const std::vector<MenuNode>& nodes) {
    std::vector<std::string> titles;
    for (const MenuNode& node : nodes) {
        titles.push_back(node.title);
    }
    return titles;
}

// Finds a child by its id, as nodes hold the ids of their children and not the nodes themselves. A
// missing id is recorded as a failure and answered with a static empty node, which keeps the
// returned reference valid and lets the test go on.
const MenuNode& extra(const MenuBuildResult& result, const std::string& id) {
    const auto found = result.extra_nodes.find(id);
    EXPECT_NE(found, result.extra_nodes.end()) << id;
    static const MenuNode kMissing;
    return found == result.extra_nodes.end() ? kMissing : found->second;
}

// For favorites that must give exactly one node. The count is checked with EXPECT because ASSERT
// can only be used in functions that return void; an empty list then gives a default node instead
// of reading past the end.
MenuNode only_node(const FavorRecord& favorite, const MenuBuildContext& context = {},
                   const FavoriteNodeFacts& facts = {}) {
    std::vector<MenuNode> nodes = build_favorite_item_nodes(favorite, context, facts);
    EXPECT_EQ(nodes.size(), 1u) << favorite.id;
    return nodes.empty() ? MenuNode{} : std::move(nodes.front());
}

TEST(FavoriteFolderContents, SubFoldersAreBuiltWholeAndHandedOutAsExtraNodes) {
    // The records are a flat list tied together by parent ids: root holds a and b, a holds a1, b
    // holds b1 and deep, and deep holds d1. The record "elsewhere" has no parent, so it must not
    // turn up in the result.
    const std::vector<FavorRecord> favorites{
        folder("root", std::nullopt, "Root"),
        folder("a", "root", "A"),
        folder("b", "root", "B"),
        text("a1", "a", "alpha"),
        text("b1", "b", "beta"),
        folder("deep", "b", "Deep"),
        text("d1", "deep", "delta"),
        text("elsewhere", std::nullopt, "top"),
    };
    const MenuBuildResult result =
        build_favorite_folder_contents(favorites, "root", MenuBuildContext{}, {});

    // Only the direct contents of root are items; root itself gets no node.
    ASSERT_EQ(result.items.size(), 2u);
    EXPECT_EQ(roles_of(result.items), (std::vector<std::string>{"favor-folder", "favor-folder"}));
    EXPECT_EQ(titles_of(result.items), (std::vector<std::string>{"A", "B"}));
    EXPECT_TRUE(result.message.empty());

    const MenuNode& a = result.items[0];
    ASSERT_EQ(a.children.size(), 1u);
    EXPECT_EQ(extra(result, a.children[0]).role, "favor");
    EXPECT_EQ(extra(result, a.children[0]).payload, favor_payload("a1"));
    EXPECT_EQ(extra(result, a.children[0]).title, "alpha");

    // Contents keep the stored order; a folder's own folder comes where it is stored.
    const MenuNode& b = result.items[1];
    ASSERT_EQ(b.children.size(), 2u);
    EXPECT_EQ(extra(result, b.children[0]).payload, favor_payload("b1"));
    const MenuNode& deep = extra(result, b.children[1]);
    EXPECT_EQ(deep.role, "favor-folder");
    ASSERT_EQ(deep.children.size(), 1u);
    EXPECT_EQ(extra(result, deep.children[0]).payload, favor_payload("d1"));

    // Every node below the items, and nothing else, is in the extra nodes.
    EXPECT_EQ(result.extra_nodes.size(), 4u);
    for (const auto& [id, node] : result.extra_nodes) {
        // The map key has to equal the id of the node stored under it, or a child id would lead to
        // the wrong node.
        EXPECT_EQ(id, node.id);
    }
}

TEST(FavoriteFolderNode, RecordShapeWithAndWithoutChildren) {
    test::ScopedProcessLanguage chinese(UiLanguageCode::Chinese);
    // "empty" and "full" differ only in that one has a text inside, so differences in their nodes
    // come from the children alone.
    const std::vector<FavorRecord> favorites{
        folder("root", std::nullopt), folder("empty", "root", "Empty"),
        folder("full", "root", "Full"), text("t", "full", "x")};
    const MenuBuildResult result =
        build_favorite_folder_contents(favorites, "root", MenuBuildContext{}, {});
    ASSERT_EQ(result.items.size(), 2u);

    const MenuNode& empty = result.items[0];
    EXPECT_EQ(empty.kind, MenuNodeKind::Folder);
    EXPECT_EQ(empty.title, "Empty");
    EXPECT_EQ(empty.role, "favor-folder");
    EXPECT_EQ(empty.payload, favor_payload("empty"));
    EXPECT_EQ(empty.description, "【收藏夹】");
    EXPECT_EQ(empty.icon, "fa:Light_Folder");  // no configured icon for folders
    // A folder is opened and not run: it has no invoke mode and keeps the menu open when clicked.
    EXPECT_EQ(empty.invoke_mode, MenuInvokeMode::None);
    EXPECT_TRUE(empty.is_enabled);
    EXPECT_TRUE(empty.keep_open_on_invoke);
    EXPECT_TRUE(empty.has_context_menu);
    EXPECT_FALSE(empty.has_children);
    EXPECT_TRUE(empty.children.empty());
    // No loader is set even for an empty folder, because the contents are already complete when
    // the node is built. An empty folder is recognised by has_children being false.
    EXPECT_FALSE(empty.loader.has_value());
    EXPECT_FALSE(empty.is_checked.has_value());
    EXPECT_FALSE(empty.slider.has_value());
    EXPECT_FALSE(empty.visual.has_value());
    EXPECT_EQ(empty.page_offset, 0u);

    EXPECT_TRUE(result.items[1].has_children);
    EXPECT_EQ(result.items[1].children.size(), 1u);

    // The configured folder icon and the favorite's own icon win over the built-in one.
    UserIcon icons;
    // This icon is used only when the favorite has none of its own. The order is own icon,
    // configured icon, built-in folder icon.
    icons.favorites = "fa:Light_Star";
    EXPECT_EQ(build_favorite_folder_node(favorites[1], {}, icons).icon, "fa:Light_Star");
    FavorRecord own = favorites[1];
    // The blanks around the icon are trimmed for a folder. The link nodes tested further down keep
    // their own icon exactly as stored.
    own.icon = "  fa:Light_Heart  ";
    EXPECT_EQ(build_favorite_folder_node(own, {}, icons).icon, "fa:Light_Heart");
}

TEST(FavoriteFolderContents, UnknownOrEmptyFolderGivesNothing) {
    // Covers three ways to get nothing: a folder that exists but holds no records, an id that no
    // record has, and an empty store. The text without a parent must not be taken for content of
    // any of them.
    const std::vector<FavorRecord> favorites{folder("root", std::nullopt),
                                             text("t", std::nullopt, "x")};
    EXPECT_TRUE(build_favorite_folder_contents(favorites, "root", {}, {}).items.empty());
    EXPECT_TRUE(build_favorite_folder_contents(favorites, "nope", {}, {}).items.empty());
    EXPECT_TRUE(build_favorite_folder_contents({}, "root", {}, {}).items.empty());
}

// Parent links that loop (a broken store) must not recurse without end: a folder already on the
// path being built is left out.
TEST(FavoriteFolderContents, LoopingParentLinksStop) {
    {
        // Two folders that are each other's parent.
        const std::vector<FavorRecord> favorites{folder("a", "b", "A"), folder("b", "a", "B"),
                                                 text("t", "b", "in b")};
        // The walk starts at a and finds B. Below B it meets a again, which is already on the path
        // and is dropped, so only the text t is left as an extra node.
        const MenuBuildResult result = build_favorite_folder_contents(favorites, "a", {}, {});
        ASSERT_EQ(result.items.size(), 1u);
        EXPECT_EQ(result.items[0].title, "B");
        ASSERT_EQ(result.items[0].children.size(), 1u);  // "a" is left out, the text stays
        EXPECT_EQ(extra(result, result.items[0].children[0]).payload, favor_payload("t"));
        EXPECT_EQ(result.extra_nodes.size(), 1u);
    }
    {
        // A folder that is its own parent.
        const std::vector<FavorRecord> favorites{folder("self", "self", "Self"),
                                                 text("t", "self", "x")};
        // The folder is found among its own contents but is on the path from the start, so the
        // text alone remains as an item.
        const MenuBuildResult result = build_favorite_folder_contents(favorites, "self", {}, {});
        EXPECT_EQ(roles_of(result.items), std::vector<std::string>{"favor"});
    }
    {
        // Two records with the same id close a loop below the folder being built.
        const std::vector<FavorRecord> favorites{folder("root", std::nullopt),
                                                 folder("x", "root", "X1"), folder("y", "x", "Y"),
                                                 folder("x", "y", "X2")};
        // The path is root, x, y when the second record with the id x comes up. It is dropped
        // although it is a different record, which shows that the loop check goes by id, and so Y
        // ends up without children.
        const MenuBuildResult result = build_favorite_folder_contents(favorites, "root", {}, {});
        ASSERT_EQ(result.items.size(), 1u);
        // at() throws when there is no child, so a failure here ends the test with an exception
        // instead of an invalid read.
        const MenuNode& y = extra(result, result.items[0].children.at(0));
        EXPECT_EQ(y.title, "Y");
        EXPECT_TRUE(y.children.empty());
    }
}

// Creates three real files in a temporary folder for file favorites to point at. The folder member
// comes first because the paths are derived from it, and it lives as long as the fixture, so a
// test has to keep the fixture while it builds nodes.
struct FileFavoriteFixture {
    test::TempFolder dir;
    std::string one = (dir / "one.txt").string();
    std::string two = (dir / "two.md").string();
    std::string three = (dir / "three.csv").string();
    FileFavoriteFixture() {
        for (const std::string& path : {one, two, three}) {
            std::ofstream(path) << "x";
        }
    }
};

TEST(FavoriteItemNodes, FileFavoritesBecomePathNodes) {
    FileFavoriteFixture f;
    MenuBuildContext context;
    // Without this setting the expected titles below could not rely on showing the extension.
    context.file_menu.show_extension = true;

    FavorRecord paths = item("files", "root", ClipKind::FileClipItem);
    // One favorite with several paths gives one node per path, in the stored order, and each node
    // is a file node of its own.
    paths.file_paths = {f.one, f.two, f.three};
    const std::vector<MenuNode> nodes = build_favorite_item_nodes(paths, context, {});
    EXPECT_EQ(roles_of(nodes), (std::vector<std::string>{"file", "file", "file"}));
    EXPECT_EQ(titles_of(nodes), (std::vector<std::string>{"one.txt", "two.md", "three.csv"}));
    EXPECT_EQ(nodes[1].payload, Json::object({{"path", f.two}}));

    // Without paths the body text is the path, trimmed.
    const MenuNode body =
        only_node(item("body", "root", ClipKind::FileClipItem, "  " + f.one + " \t"), context);
    EXPECT_EQ(body.role, "file");
    // The payload carries the trimmed path and no favorId: from here on the node is treated as a
    // file and not as a favorite.
    EXPECT_EQ(body.payload, Json::object({{"path", f.one}}));

    // Neither paths nor a body: the favorite itself.
    for (const std::optional<std::string>& blank :
         {std::optional<std::string>("   "), std::optional<std::string>()}) {
        // A body of blanks only counts as no body. Instead of a file node with an empty path, the
        // favorite gets a plain node that names its own id.
        const MenuNode plain = only_node(item("bare", "root", ClipKind::FileClipItem, blank));
        EXPECT_EQ(plain.role, "favor");
        EXPECT_EQ(plain.payload, favor_payload("bare"));
    }
}

TEST(FavoriteItemNodes, PlainFavoriteNode) {
    UserIcon icons;
    icons.text = "fa:Light_Text";
    MenuBuildContext context;
    // The configured icons reach the item nodes through the context, and the one for texts is used
    // because the favorite is of the text kind.
    context.favorite_icons = icons;
    const MenuNode node = only_node(text("t1", "root", "hello world"), context);
    EXPECT_EQ(node.kind, MenuNodeKind::Command);
    EXPECT_EQ(node.role, "favor");
    EXPECT_EQ(node.title, "hello world");
    // The favorite has no name here, so its text serves as both the title and the description.
    EXPECT_EQ(node.description, "hello world");
    EXPECT_EQ(node.icon, "fa:Light_Text");
    EXPECT_EQ(node.payload, favor_payload("t1"));
    EXPECT_EQ(node.invoke_mode, MenuInvokeMode::Invoke);
    EXPECT_TRUE(node.has_context_menu);
    EXPECT_FALSE(node.has_children);

    // Kinds without a node of their own are plain favorites too.
    EXPECT_EQ(only_node(item("c", "root", ClipKind::CmdClipItem, "ls")).role, "favor");
    EXPECT_EQ(only_node(item("h", "root", ClipKind::HtmlClipItem, "<b>x</b>")).role, "favor");
}

TEST(FavoriteItemNodes, LinkFavorites) {
    // Has a path with a query, so the checks below show that the full address goes into the
    // payload while the icon uses the host alone.
    FavorRecord link = item("l1", "root", ClipKind::LinkClipItem, "https://example.com/a?b", "Ex");
    const MenuNode node = only_node(link);
    EXPECT_EQ(node.kind, MenuNodeKind::Command);
    EXPECT_EQ(node.role, "favor-link");
    EXPECT_EQ(node.title, "Ex");
    EXPECT_EQ(node.description, "https://example.com/a?b");
    // Written out as text to fix the key order favorId, url, title as well as the values.
    EXPECT_EQ(dump_json_compact(node.payload),
              R"({"favorId":"l1","url":"https://example.com/a?b","title":"Ex"})");
    EXPECT_EQ(node.icon, std::string(kFaviconServiceAddress) + "example.com");
    EXPECT_TRUE(node.has_context_menu);

    // The icon, first rule that applies.
    const std::string kLink = "fa:Light_Link";
    struct Case {
        std::optional<std::string> address;
        std::string own_icon;
        std::string icon;
    };
    const Case cases[] = {
        {"example.com/no-scheme", "", kLink},
        {"://example.com", "", kLink},  // nothing before the separator
        {"https://", "", kLink},        // nothing after it
        {"https:///path", "", kLink},   // no host
        {std::nullopt, "", kLink},
        {"http://host.example:8080/x", "",
         std::string(kFaviconServiceAddress) + "host.example%3A8080"},
        // The favorite's own icon, as stored, whatever the address.
        {"example.com", " fa:Light_Heart ", " fa:Light_Heart "},
        {"https://example.com", "fa:Light_Heart", "fa:Light_Heart"},
        {"https://example.com", "   ", std::string(kFaviconServiceAddress) + "example.com"},
    };
    for (const Case& c : cases) {
        FavorRecord record = item("l", "root", ClipKind::LinkClipItem, c.address, "L");
        record.icon = c.own_icon;
        EXPECT_EQ(only_node(record).icon, c.icon) << c.address.value_or("(none)");
    }
    // A link without an address still is a link node, with an empty url.
    const MenuNode no_address = only_node(item("l", "root", ClipKind::LinkClipItem));
    // The url key is still present and holds an empty string, so code that reads the payload of a
    // link node finds a string in either case.
    EXPECT_EQ(no_address.payload["url"], "");
    EXPECT_EQ(no_address.description, "");
}

TEST(BuiltinLauncherMenu, RecognisedIds) {
    // The file menu id in capitals with blanks and a tab around it, to show that both are evened
    // out before the ids are compared.
    const std::string upper_file = "  67002B2C-AA8E-450E-86DA-6BDCA1DC9111\t";
    // Apart from blanks at the ends and letter case, the whole id has to match: one character
    // more, one character less or braces around it give no menu.
    const std::pair<std::string, std::optional<BuiltinLauncherMenu>> cases[] = {
        {std::string(kLauncherWindowMenuActionId), BuiltinLauncherMenu::WindowManagement},
        {std::string(kLauncherBookmarksMenuActionId), BuiltinLauncherMenu::Bookmarks},
        {std::string(kLauncherFileMenuActionId), BuiltinLauncherMenu::FileMenu},
        {std::string(kLauncherReopenMenuActionId), BuiltinLauncherMenu::Reopen},
        {std::string(kLauncherTextMenuActionId), BuiltinLauncherMenu::Text},
        {std::string(kLauncherAddSelectionMenuActionId), BuiltinLauncherMenu::AddSelection},
        {upper_file, BuiltinLauncherMenu::FileMenu},  // trimmed, ASCII letters lowered
        {"", std::nullopt},
        {"   ", std::nullopt},
        {std::string(kLauncherFileMenuActionId) + "0", std::nullopt},
        {std::string(kLauncherFileMenuActionId).substr(1), std::nullopt},
        {"{" + std::string(kLauncherFileMenuActionId) + "}", std::nullopt},
        {"some-other-action", std::nullopt},
    };
    for (const auto& [id, menu] : cases) {
        EXPECT_EQ(builtin_menu_of_launcher_action(id, false), menu) << id;
        // An action run with a parameter never stands for a menu.
        EXPECT_EQ(builtin_menu_of_launcher_action(id, true), std::nullopt) << id;
    }
}

TEST(FavoriteItemNodes, LauncherActionsThatStandForMenus) {
    test::ScopedProcessLanguage chinese(UiLanguageCode::Chinese);
    MenuBuildContext context;
    // The title of the reopen menu is taken from here: of "/srv/projects/alpha" the last part is
    // used, giving "重开：alpha". A name stored with the favorite replaces that title.
    context.recently_closed_folders = {"/srv/projects/alpha"};
    FavoriteNodeFacts facts;
    // Comes back as the windowHandle in the payload of the window menu, so the menu refers to the
    // window that was in front when the facts were gathered.
    facts.foreground_window = 4242;
    const std::string file_id(kLauncherFileMenuActionId);

    struct Case {
        std::string_view id;
        std::string name;
        std::string role;
        std::string title;
    };
    // The window menu and the adding entry ignore the stored name and keep their own titles. The
    // other menus take the name as stored, including the blanks of " Files ", unless it is empty
    // or blank, in which case the built-in title is used.
    const Case cases[] = {
        {kLauncherWindowMenuActionId, "", "window", "窗口管理"},
        {kLauncherWindowMenuActionId, "My windows", "window", "窗口管理"},  // always its own
        {kLauncherBookmarksMenuActionId, "", "bookmark", "浏览器书签"},
        {kLauncherBookmarksMenuActionId, "Marks", "bookmark", "Marks"},
        {kLauncherFileMenuActionId, "", "file", "文件菜单"},
        {kLauncherFileMenuActionId, "   ", "file", "文件菜单"},
        {kLauncherFileMenuActionId, " Files ", "file", " Files "},  // the name as stored
        {kLauncherReopenMenuActionId, "", "reopen-root", "重开：alpha"},
        {kLauncherReopenMenuActionId, "Again", "reopen-root", "Again"},
        {kLauncherTextMenuActionId, "", "text", "文本替换"},
        {kLauncherTextMenuActionId, "Snippets", "text", "Snippets"},
        {kLauncherAddSelectionMenuActionId, "Whatever", "favor-add", "添加选中"},
    };
    for (const Case& c : cases) {
        const MenuNode node =
            only_node(action("act", "parent-folder", std::string(c.id), c.name), context, facts);
        EXPECT_EQ(node.role, c.role) << c.id << " " << c.name;
        EXPECT_EQ(node.title, c.title) << c.id << " " << c.name;
    }

    const MenuNode window =
        only_node(action("w", "p", std::string(kLauncherWindowMenuActionId)), context, facts);
    // The handle and the root flag go together: the context menu of the "window" role reads both
    // and puts its settings entry first when root is true.
    EXPECT_EQ(dump_json_compact(window.payload), R"({"windowHandle":4242,"root":true})");
    EXPECT_EQ(window.loader, MenuNodeLoader(menu_loaders::WindowList{}));
    EXPECT_EQ(window.icon, "fa:Light_WindowRestore");
    EXPECT_TRUE(window.has_context_menu);

    const MenuNode file = only_node(action("f", "p", file_id), context, facts);
    EXPECT_EQ(file.kind, MenuNodeKind::Folder);
    EXPECT_EQ(dump_json_compact(file.payload), R"({"root":true})");
    EXPECT_EQ(file.loader, MenuNodeLoader(menu_loaders::FileRoot{}));
    EXPECT_EQ(file.icon, kFileMenuEntryIcon);
    EXPECT_TRUE(file.has_context_menu);

    const MenuNode text_menu =
        only_node(action("t", "p", std::string(kLauncherTextMenuActionId)), context, facts);
    EXPECT_EQ(dump_json_compact(text_menu.payload), R"({"root":true})");
    EXPECT_EQ(text_menu.loader, MenuNodeLoader(menu_loaders::TextActions{}));
    EXPECT_EQ(text_menu.icon, "fa:Light_Text");
    EXPECT_TRUE(text_menu.has_context_menu);

    const MenuNode adder =
        only_node(action("a", "parent-folder", std::string(kLauncherAddSelectionMenuActionId)),
                  context, facts);
    // Names the folder that holds the action, not the action "a" itself, because that folder is
    // where something will be added.
    EXPECT_EQ(dump_json_compact(adder.payload), R"({"favorId":"parent-folder"})");
    EXPECT_EQ(adder.loader, MenuNodeLoader(menu_loaders::FavorAdd{}));
    EXPECT_EQ(adder.description, "剪贴板或已打开的页面");
    EXPECT_EQ(adder.icon, "fa:Light_PlusCircle");
    EXPECT_TRUE(adder.has_context_menu);

    // The bookmarks menu is the bookmarks entry of the context's tree.
    auto tree = std::make_shared<BookmarkNode>(
        BookmarkNode{"0", "Bar", "", {BookmarkNode{"1", "Site", "https://a.example", {}}}});
    // With a tree in the context the unnamed bookmarks menu takes the title of the tree root,
    // "Bar". In the table above there was no tree, which gave the general title "浏览器书签".
    context.bookmark_tree = tree;
    const MenuNode marks =
        only_node(action("b", "p", std::string(kLauncherBookmarksMenuActionId)), context, facts);
    EXPECT_EQ(marks.title, "Bar");
    EXPECT_EQ(marks.role, "bookmark");
    EXPECT_EQ(marks.kind, MenuNodeKind::Folder);
    EXPECT_EQ(marks.icon, kBookmarkIcon);
}

TEST(FavoriteItemNodes, LauncherActionsThatStayPlainFavorites) {
    const std::string file_id(kLauncherFileMenuActionId);
    struct Case {
        const char* why;
        FavorRecord favorite;
    };
    // Each favorite has the id "a", so a single payload check fits all rows. The two rows about
    // adding a selection fail for want of a target folder, the others because no menu id comes out
    // of the action or because a parameter is set.
    const Case cases[] = {
        {"run with a parameter", action("a", "p", file_id, "", "--arg")},
        {"add selection outside any folder",
         action("a", std::nullopt, std::string(kLauncherAddSelectionMenuActionId))},
        {"add selection with an empty parent",
         action("a", "", std::string(kLauncherAddSelectionMenuActionId))},
        {"data that does not parse", action("a", "p", "{not json")},
        {"an array, not an action", action("a", "p", "[1,2]")},
        {"no action data", item("a", "p", ClipKind::ActionClipItem)},
        {"an id the launcher refuses", action("a", "p", R"({"Id":"bad\u0007id"})")},
        {"an unknown action", action("a", "p", R"({"Id":"something-else"})")},
    };
    for (const Case& c : cases) {
        const MenuNode node = only_node(c.favorite);
        EXPECT_EQ(node.role, "favor") << c.why;
        EXPECT_EQ(node.payload, favor_payload("a")) << c.why;
    }
}

TEST(FavoriteItemNodes, LauncherActionIdLookedUpByTemplateThenSharedThenOwnId) {
    const std::string file_id(kLauncherFileMenuActionId);
    const std::string text_id(kLauncherTextMenuActionId);
    // The first of the three ids that is present decides, even when it stands for no menu. In the
    // last row the template id "other" is unknown, and the shared id is not tried although it
    // would give the text menu, so the result is a plain favorite.
    const std::pair<std::string, std::string> cases[] = {
        {R"({"Id":")" + file_id + R"("})", "file"},
        {"  " + file_id + "  ", "file"},  // a bare id
        {R"({"action":{"Id":")" + file_id + R"("}})", "file"},
        // The template the action was made from decides, then the shared action.
        {R"({"Id":"mine","SourceActionInfo":{"Id":")" + file_id + R"("}})", "file"},
        {R"({"Id":")" + file_id + R"(","SourceActionInfo":{"Id":")" + text_id + R"("}})", "text"},
        {R"({"Id":"mine","SharedActionInfo":{"SharedActionId":")" + text_id + R"("}})", "text"},
        {R"({"Id":"mine","SourceActionInfo":{"Id":"other"},"SharedActionInfo":{"SharedActionId":")" +
             text_id + R"("}})",
         "favor"},
    };
    for (const auto& [data, role] : cases) {
        // The own id of an action counts only when it has neither a template nor a shared action;
        // a bare id as the body text is read as that own id.
        EXPECT_EQ(only_node(action("a", "p", data)).role, role) << data;
    }
}

// The context gathering asks the same question to know whether the bookmark tree is needed.
TEST(FavoriteItemNodes, MenuOfAFavoriteAsTheNodeIsBuilt) {
    const std::string marks(kLauncherBookmarksMenuActionId);
    struct Case {
        FavorRecord favorite;
        std::optional<BuiltinLauncherMenu> menu;
    };
    // Has the id of the bookmarks menu as its text but is of the text kind, so the kind must be
    // checked before the body is read as an action.
    FavorRecord text_kind = text("t", "p", marks);
    // The last row differs from the node on purpose: the action has no parent folder, so its node
    // is a plain favorite, yet the question about the menu still answers AddSelection. The need
    // for a parent is applied only when the node is built.
    const Case cases[] = {
        {action("a", "p", marks), BuiltinLauncherMenu::Bookmarks},
        {action("a", "p", R"({"Id":"x","SourceActionInfo":{"Id":")" + marks + R"("}})"),
         BuiltinLauncherMenu::Bookmarks},
        {action("a", "p", marks, "", "param"), std::nullopt},
        {action("a", "p", "{broken"), std::nullopt},
        {text_kind, std::nullopt},
        {action("a", std::nullopt, std::string(kLauncherAddSelectionMenuActionId)),
         BuiltinLauncherMenu::AddSelection},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(builtin_menu_of_favorite(c.favorite), c.menu)
            << c.favorite.body_text.value_or("");
        const bool bookmarks_node = only_node(c.favorite).role == "bookmark";
        // Checks both directions: a bookmark node appears exactly when the answer is Bookmarks. If
        // the two drifted apart, a menu could be built without the tree it needs, or the tree
        // could be loaded for nothing.
        EXPECT_EQ(bookmarks_node, c.menu == BuiltinLauncherMenu::Bookmarks)
            << c.favorite.body_text.value_or("");
    }
}

TEST(FavoriteFolderMenuItems, AddersThenDeleteThenSettings) {
    test::ScopedProcessLanguage chinese(UiLanguageCode::Chinese);
    // Gives only a favorId, while the entries have to carry the same folder under parentId too.
    const Json payload = Json::object({{"favorId", "folder-7"}});
    const Json target = Json::object({{"parentId", "folder-7"}, {"favorId", "folder-7"}});

    // The first flag adds the delete entry and the second the settings entry. With both false the
    // five adders remain.
    const MenuBuildResult five = build_favorite_folder_menu_items(payload, false, false);
    EXPECT_EQ(titles_of(five.items),
              (std::vector<std::string>{"添加收藏夹", "添加文件夹", "添加文件", "添加当前网址",
                                        "从打开的页面添加…"}));
    EXPECT_EQ(roles_of(five.items),
              (std::vector<std::string>{"favor-add-folder", "favor-add-dirs", "favor-add-files",
                                        "favor-add-link", "favor-add-open-tabs"}));
    // An empty string means that the entry has no icon; the positions follow the order of the
    // titles above.
    const std::vector<std::string> icons{"", "fa:Light_Folder", "fa:Light_File", "",
                                         "fa:Light_Globe"};
    for (std::size_t i = 0; i < five.items.size(); ++i) {
        EXPECT_EQ(five.items[i].icon, icons[i]) << i;
        EXPECT_EQ(five.items[i].payload, target) << i;
    }
    const MenuNode& open_tabs = five.items[4];
    EXPECT_EQ(open_tabs.kind, MenuNodeKind::Folder);
    // This adder is a folder with a loader, as its entries depend on the pages open in the
    // browser, while the first adder is a plain command.
    EXPECT_EQ(open_tabs.loader, MenuNodeLoader(menu_loaders::OpenTabsPending{}));
    EXPECT_EQ(open_tabs.description, "需 Ulvoran 浏览器扩展在线");
    EXPECT_EQ(five.items[0].kind, MenuNodeKind::Command);
    EXPECT_TRUE(five.extra_nodes.empty());
    EXPECT_TRUE(five.message.empty());

    const MenuBuildResult all = build_favorite_folder_menu_items(payload, true, true);
    // Five adders plus one entry for each flag. Delete comes before settings when both are asked
    // for.
    ASSERT_EQ(all.items.size(), 7u);
    EXPECT_EQ(all.items[5].title, "删除");
    EXPECT_EQ(all.items[5].role, "favor-delete");
    EXPECT_EQ(all.items[5].payload, target);
    EXPECT_EQ(all.items[6].title, "全局菜单设置");
    EXPECT_EQ(all.items[6].role, "setting");
    // The settings entry carries a page and not the folder. The page is "menu" here, whereas the
    // entry with the same title in the window menu names "menu_global".
    EXPECT_EQ(all.items[6].payload, Json::object({{"page", "menu"}}));

    // Either flag works without the other, so the last entry shows which of the two was added.
    EXPECT_EQ(roles_of(build_favorite_folder_menu_items(payload, false, true).items).back(),
              "setting");
    EXPECT_EQ(roles_of(build_favorite_folder_menu_items(payload, true, false).items).back(),
              "favor-delete");
}

TEST(FavoriteTargetPayload, NamesOneFolderUnderBothKeys) {
    // Whether parentId is present decides, not whether it holds a value: with {"parentId": null,
    // "favorId": "f"} the result is null under both keys and "f" is not used. Keys are matched by
    // exact case, so "ParentId" is ignored, and an array that merely contains the word is no
    // object and gives nulls.
    const std::pair<Json, std::string> cases[] = {
        {Json::object({{"favorId", "f"}}), R"({"parentId":"f","favorId":"f"})"},
        {Json::object({{"favorId", "f"}, {"parentId", "p"}}), R"({"parentId":"p","favorId":"p"})"},
        {Json::object(), R"({"parentId":null,"favorId":null})"},
        {Json::object({{"parentId", nullptr}, {"favorId", "f"}}),
         R"({"parentId":null,"favorId":null})"},  // a present parentId decides, null or not
        {Json::object({{"favorId", 12}}), R"({"parentId":12,"favorId":12})"},
        {Json::object({{"ParentId", "p"}}), R"({"parentId":null,"favorId":null})"},
        {Json::array({"parentId", "p"}), R"({"parentId":null,"favorId":null})"},
        {Json("p"), R"({"parentId":null,"favorId":null})"},
        {Json(), R"({"parentId":null,"favorId":null})"},
    };
    for (const auto& [payload, written] : cases) {
        // The comparison is made on the written text so that null, the number 12 and the order of
        // the two keys are all checked at once.
        EXPECT_EQ(dump_json_compact(favorite_target_payload(payload)), written)
            << dump_json_compact(payload);
    }
}

// The line under a favorite's title is built in the UI language: the marks of a folder and a
// command, a launcher action's name and parameter, a step list that is no JSON; content as it is.
TEST(FavoriteNodeDescription, FollowsTheUiLanguage) {
    struct Case {
        const char* name;
        FavorRecord record;
        const char* chinese;
        const char* english;
    };
    // The text row has the same result in both languages, since content is shown unchanged. The
    // launcher action mixes the two: the labels follow the language while "Run" and "-v" stay,
    // each line ending in \r\n.
    const Case cases[] = {
        {"folder", folder("f", std::nullopt), "【收藏夹】", "[Folder]"},
        {"command", item("c", std::nullopt, ClipKind::CmdClipItem, "echo"), "【命令】",
         "[Command]"},
        {"steps that are no JSON", item("s", std::nullopt, ClipKind::StepClipItem, "{broken"),
         "Ulvoran 启动器步骤", "Ulvoran launcher steps"},
        {"launcher action", action("a", std::nullopt, R"({"Id":"x","Title":"Run"})", "", "-v"),
         "动作：Run\r\n参数：-v\r\n", "Action: Run\r\nParameter: -v\r\n"},
        {"text", text("t", std::nullopt, "hello"), "hello", "hello"},
    };
    for (const Case& c : cases) {
        for (const UiLanguageCode language : {UiLanguageCode::Chinese, UiLanguageCode::English}) {
            // Has to be in place before the node is built, because the description is a finished
            // string in the node and does not change with a later switch of language.
            test::ScopedProcessLanguage scoped(language);
            // Folders have their own builder, which also takes the children; an empty list is
            // enough here, as only the description is compared.
            const MenuNode node = c.record.is_folder
                                      ? build_favorite_folder_node(c.record, {}, UserIcon{})
                                      : build_favorite_node(c.record, UserIcon{});
            EXPECT_EQ(node.description, language == UiLanguageCode::Chinese ? c.chinese : c.english)
                << c.name;
        }
    }
}

}  // namespace
}  // namespace qm
