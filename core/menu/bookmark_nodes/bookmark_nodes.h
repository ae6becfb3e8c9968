#pragma once
// The user's browser bookmarks in the super menu: the node of one bookmark or folder, the
// bookmarks entry of a root list, the list of the "bookmarks" category, the children of a
// bookmark folder and the icon of a link. A link's icon names the site's icon on a favicon web
// service by its host; nothing is fetched here.

#include <optional>
#include <string>
#include <string_view>

#include "core/menu/nodes/menu_build_context.h"
#include "core/menu/nodes/menu_build_result.h"
#include "core/menu/nodes/menu_node.h"
#include "core/menu/nodes/menu_node_loader.h"
#include "core/shell/bookmarks/browser_bookmarks.h"

namespace qm {

// The favicon web service: the site's icon of a host appended to this address.
inline constexpr std::string_view kFaviconServiceAddress =
    "https://www.google.com/s2/favicons?sz=64&domain=";

inline constexpr std::string_view kBookmarkFolderIcon = "fa:Light_Folder";
// A link without a host, and the bookmarks entry of a root list.
inline constexpr std::string_view kBookmarkIcon = "fa:Light_Bookmark";
// The settings pages of Chromium-family browsers (host "settings").
inline constexpr std::string_view kBrowserSettingsIcon = "fa:Solid_Cog:#FF1C75E9";
// The title of a bookmark folder without one (UI language).
std::string_view untitled_bookmark_folder_title();
// The title the tree's root shows (UI language); the tree itself keeps kBookmarkTreeTitle.
std::string_view bookmark_tree_title();

// The host of an address: the text after the first "://" (the whole text without one), cut
// before the first '/', '?' or '#', white space trimmed. A user part and a port stay in it.
// None when nothing is left.
std::optional<std::string> extract_url_host(std::string_view url);

// The favicon-service icon of a host: kFaviconServiceAddress followed by the host as one
// percent-encoded query value. A user part ("name:password@") is left out, so that credentials
// written into a bookmark's address never reach the service; a host that is nothing but a user
// part gives kBookmarkIcon.
std::string favicon_icon_spec(std::string_view host);

// The icon of a bookmark node: kBookmarkFolderIcon for a folder (empty url); kBookmarkIcon when
// the url has no host; kBrowserSettingsIcon when the host is "settings" in any ASCII case; else
// favicon_icon_spec of the host.
std::string bookmark_icon_spec(const BookmarkNode& bookmark);

// The node of a bookmark.
// - A link (non-empty url): command, role "bookmark", the title as it is (possibly empty), the
//   url as description, payload {"url", "id", "title"}, a context menu.
// - A folder: kind Folder, kept open, role "bookmark-folder", its title or
//   untitled_bookmark_folder_title(), payload {"url": "", "id", "title": its own title}, loader
//   BookmarkFolder with a copy of its children, children flagged only when it has some.
MenuNode build_bookmark_node(const BookmarkNode& bookmark);

// The bookmarks entry of a root list. With a tree: the node of its root with role "bookmark",
// titled bookmark_tree_title() when the root keeps its own title, kBookmarkIcon in place of a
// folder icon or an empty one. Without (null): a command bookmark_tree_title() with role
// "bookmark", payload {} and kBookmarkIcon.
MenuNode build_bookmarks_root_node(const BookmarkNode* tree);

// The root builder of the "bookmarks" category: one bookmark node per child of the context's
// tree root, in order; nothing without a tree.
MenuBuildResult build_bookmarks_menu_root(const MenuBuildContext& context);

// The children of a bookmark folder: one bookmark node per carried bookmark, in order.
MenuBuildResult load_bookmark_folder_children(const menu_loaders::BookmarkFolder& loader);

}  // namespace qm
