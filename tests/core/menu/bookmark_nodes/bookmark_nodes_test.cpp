// Bookmark nodes: links and folders, their icons and hosts, the bookmarks entry of a root list,
// the "bookmarks" category and the children of a bookmark folder.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/menu/bookmark_nodes/bookmark_nodes.h"
#include "tests/support/scoped_ui_language.h"

namespace qm {
namespace {

BookmarkNode bookmark_link(std::string id, std::string title, std::string url) {
    return BookmarkNode{std::move(id), std::move(title), std::move(url), {}};
}

BookmarkNode bookmark_folder(std::string id, std::string title,
                             std::vector<BookmarkNode> children) {
    return BookmarkNode{std::move(id), std::move(title), "", std::move(children)};
}

const std::string kFaviconPrefix(kFaviconServiceAddress);

TEST(BookmarkHost, HostOfAnAddress) {
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"https://example.com/path?q#f", "example.com"},
        {"https://example.com", "example.com"},
        {"https://example.com?q=1", "example.com"},
        {"https://example.com#top", "example.com"},
        {"chrome://settings/", "settings"},
        {"example.org", "example.org"},  // no "://" and no cut: the whole address
        {"example.org/page", "example.org"},
        {"https:///path", std::nullopt},  // starts with '/' after "://"
        {"https://", std::nullopt},
        {"   ", std::nullopt},
        {"https://  spaced.example  /x", "spaced.example"},
        {"https://user:pw@host.example:8443/x", "user:pw@host.example:8443"},
        {"ftp://a://b/c", "a:"},  // only the first "://" counts
        {"mailto:someone@example.com", "mailto:someone@example.com"},
    };
    for (const auto& [url, host] : cases) {
        EXPECT_EQ(extract_url_host(url), host) << url;
    }
}

TEST(BookmarkIcon, FirstRuleThatApplies) {
    const std::pair<BookmarkNode, std::string> cases[] = {
        {bookmark_folder("1", "F", {}), "fa:Light_Folder"},
        {bookmark_link("2", "No host", "https:///x"), "fa:Light_Bookmark"},
        {bookmark_link("3", "Settings", "chrome://settings/passwords"), "fa:Solid_Cog:#FF1C75E9"},
        {bookmark_link("4", "Settings", "edge://SeTTings"), "fa:Solid_Cog:#FF1C75E9"},
        {bookmark_link("5", "Site", "https://example.com/a"), kFaviconPrefix + "example.com"},
        {bookmark_link("6", "Port", "http://host.example:8080/"),
         kFaviconPrefix + "host.example%3A8080"},
        // Credentials of the address never go to the favicon service; the port stays.
        {bookmark_link("7", "User", "https://user:secret@host.example:8443/"),
         kFaviconPrefix + "host.example%3A8443"},
        {bookmark_link("8", "Only user", "https://user@/x"), "fa:Light_Bookmark"},
        // A host cannot add query members of its own to the service's address.
        {bookmark_link("9", "Odd", "weird&sz=512 host"),
         kFaviconPrefix + "weird%26sz%3D512%20host"},
    };
    for (const auto& [bookmark, icon] : cases) {
        EXPECT_EQ(bookmark_icon_spec(bookmark), icon) << bookmark.id;
    }
}

TEST(BookmarkNode, Link) {
    const MenuNode node =
        build_bookmark_node(bookmark_link("12", "Example", "https://example.com/"));
    EXPECT_EQ(node.kind, MenuNodeKind::Command);
    EXPECT_EQ(node.invoke_mode, MenuInvokeMode::Invoke);
    EXPECT_EQ(node.role, "bookmark");
    EXPECT_EQ(node.title, "Example");
    EXPECT_EQ(node.description, "https://example.com/");
    EXPECT_EQ(node.icon, kFaviconPrefix + "example.com");
    EXPECT_TRUE(node.has_context_menu);
    EXPECT_FALSE(node.has_children);
    EXPECT_FALSE(node.loader.has_value());
    EXPECT_EQ(write_menu_node_json(node)["payload"].dump(),
              R"({"url":"https://example.com/","id":"12","title":"Example"})");

    const MenuNode untitled = build_bookmark_node(bookmark_link("13", "", "https://a.example/"));
    EXPECT_EQ(untitled.title, "");
    EXPECT_EQ(untitled.description, "https://a.example/");
}

TEST(BookmarkNode, Folder) {
    test::ScopedProcessLanguage chinese(UiLanguageCode::Chinese);
    const BookmarkNode source = bookmark_folder(
        "5", "", {bookmark_link("6", "A", "https://a.example/"), bookmark_folder("7", "Sub", {})});
    const MenuNode node = build_bookmark_node(source);
    EXPECT_EQ(node.kind, MenuNodeKind::Folder);
    EXPECT_EQ(node.invoke_mode, MenuInvokeMode::None);
    EXPECT_TRUE(node.keep_open_on_invoke);
    EXPECT_EQ(node.role, "bookmark-folder");
    EXPECT_EQ(node.title, "书签");  // shown so, the payload keeps the empty title
    EXPECT_EQ(node.description, "");
    EXPECT_EQ(node.icon, "fa:Light_Folder");
    EXPECT_FALSE(node.has_context_menu);
    EXPECT_TRUE(node.has_children);
    EXPECT_EQ(write_menu_node_json(node)["payload"].dump(), R"({"url":"","id":"5","title":""})");
    ASSERT_TRUE(node.loader.has_value());
    const auto* loader = std::get_if<menu_loaders::BookmarkFolder>(&*node.loader);
    ASSERT_NE(loader, nullptr);
    ASSERT_TRUE(loader->bookmarks);
    EXPECT_EQ(*loader->bookmarks, source.children);

    // Its children, from the loader's copy.
    const MenuBuildResult children = load_bookmark_folder_children(*loader);
    ASSERT_EQ(children.items.size(), 2u);
    EXPECT_EQ(children.items[0].title, "A");
    EXPECT_EQ(children.items[0].role, "bookmark");
    EXPECT_EQ(children.items[1].title, "Sub");
    EXPECT_FALSE(children.items[1].has_children);  // an empty folder shows no expander
    EXPECT_TRUE(children.extra_nodes.empty());

    EXPECT_TRUE(load_bookmark_folder_children({}).items.empty());
}

TEST(BookmarksRootNode, WithAndWithoutATree) {
    test::ScopedProcessLanguage chinese(UiLanguageCode::Chinese);
    const MenuNode none = build_bookmarks_root_node(nullptr);
    EXPECT_EQ(none.kind, MenuNodeKind::Command);
    EXPECT_EQ(none.title, "浏览器书签");
    EXPECT_EQ(none.role, "bookmark");
    EXPECT_EQ(none.icon, "fa:Light_Bookmark");
    EXPECT_EQ(none.payload, Json::object());
    EXPECT_FALSE(none.loader.has_value());

    const BookmarkNode tree = bookmark_folder("0", "浏览器书签", {bookmark_folder("1", "Bar", {})});
    const MenuNode root = build_bookmarks_root_node(&tree);
    EXPECT_EQ(root.kind, MenuNodeKind::Folder);
    EXPECT_EQ(root.title, "浏览器书签");
    EXPECT_EQ(root.role, "bookmark");           // replaces "bookmark-folder"
    EXPECT_EQ(root.icon, "fa:Light_Bookmark");  // in place of the folder icon
    EXPECT_EQ(root.payload["id"], "0");
    EXPECT_TRUE(root.has_children);
    ASSERT_TRUE(root.loader.has_value());
    EXPECT_EQ(menu_node_loader_kind(*root.loader), MenuNodeLoaderKind::BookmarkFolder);

    // A root that is a link keeps the icon it has.
    const BookmarkNode odd = bookmark_link("0", "Odd", "https://odd.example/");
    EXPECT_EQ(build_bookmarks_root_node(&odd).icon, kFaviconPrefix + "odd.example");
}

TEST(BookmarksMenuRoot, OneNodePerChildOfTheRoot) {
    MenuBuildContext context;
    EXPECT_TRUE(build_bookmarks_menu_root(context).items.empty());

    context.bookmark_tree = std::make_shared<const BookmarkNode>(bookmark_folder(
        "0", "浏览器书签",
        {bookmark_folder("1", "Bookmarks bar", {bookmark_link("3", "A", "https://a.example/")}),
         bookmark_link("2", "Top link", "https://b.example/")}));
    const MenuBuildResult result = build_bookmarks_menu_root(context);
    ASSERT_EQ(result.items.size(), 2u);
    EXPECT_EQ(result.items[0].title, "Bookmarks bar");
    EXPECT_EQ(result.items[0].role, "bookmark-folder");
    EXPECT_EQ(result.items[1].title, "Top link");
    EXPECT_EQ(result.items[1].role, "bookmark");
    EXPECT_EQ(result.message, "");
}

}  // namespace
}  // namespace qm
