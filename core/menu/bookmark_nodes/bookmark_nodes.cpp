#include "core/menu/bookmark_nodes/bookmark_nodes.h"

#include <memory>
#include <utility>
#include <vector>

#include "core/config/ui_language/process_ui_language.h"
#include "core/util/text.h"

namespace qm {

std::optional<std::string> extract_url_host(std::string_view url) {
    std::string_view rest = url;
    if (const std::size_t scheme_end = rest.find("://"); scheme_end != std::string_view::npos) {
        rest.remove_prefix(scheme_end + 3);
    }
    if (const std::size_t cut = rest.find_first_of("/?#"); cut != std::string_view::npos) {
        rest = rest.substr(0, cut);
    }
    rest = trim_unicode(rest);
    if (rest.empty()) {
        return std::nullopt;
    }
    return std::string(rest);
}

std::string favicon_icon_spec(std::string_view host) {
    if (const std::size_t user_end = host.rfind('@'); user_end != std::string_view::npos) {
        host.remove_prefix(user_end + 1);
    }
    if (host.empty()) {
        return std::string(kBookmarkIcon);
    }
    return std::string(kFaviconServiceAddress) + percent_encode_component(host);
}

std::string bookmark_icon_spec(const BookmarkNode& bookmark) {
    if (bookmark.url.empty()) {
        return std::string(kBookmarkFolderIcon);
    }
    const std::optional<std::string> host = extract_url_host(bookmark.url);
    if (!host) {
        return std::string(kBookmarkIcon);
    }
    if (equals_ascii_ci(*host, "settings")) {
        return std::string(kBrowserSettingsIcon);
    }
    return favicon_icon_spec(*host);
}

MenuNode build_bookmark_node(const BookmarkNode& bookmark) {
    Json payload = Json::object();
    payload["url"] = bookmark.url;
    payload["id"] = bookmark.id;
    payload["title"] = bookmark.name;
    if (!bookmark.is_folder()) {
        MenuNode link =
            new_command_node_owned_with_icon(std::string(bookmark.name), "bookmark",
                                             std::move(payload), bookmark_icon_spec(bookmark));
        link.description = bookmark.url;
        link.has_context_menu = true;
        return link;
    }
    std::string title =
        bookmark.name.empty() ? std::string(untitled_bookmark_folder_title()) : bookmark.name;
    MenuNode folder = new_folder_node_owned(
        std::move(title), "bookmark-folder", std::move(payload), bookmark_icon_spec(bookmark),
        menu_loaders::BookmarkFolder{
            std::make_shared<const std::vector<BookmarkNode>>(bookmark.children)});
    folder.has_children = !bookmark.children.empty();
    return folder;
}

std::string_view untitled_bookmark_folder_title() {
    return process_ui_text("书签", "Bookmarks");
}

std::string_view bookmark_tree_title() {
    return process_ui_text("浏览器书签", "Browser bookmarks");
}

MenuNode build_bookmarks_root_node(const BookmarkNode* tree) {
    if (tree == nullptr) {
        return new_command_node_with_icon(bookmark_tree_title(), "bookmark", Json::object(),
                                          std::string(kBookmarkIcon));
    }
    MenuNode node = build_bookmark_node(*tree);
    node.role = "bookmark";
    if (tree->name == kBookmarkTreeTitle) {
        node.title = std::string(bookmark_tree_title());
    }
    if (node.icon.empty() || node.icon == kBookmarkFolderIcon) {
        node.icon = std::string(kBookmarkIcon);
    }
    return node;
}

MenuBuildResult build_bookmarks_menu_root(const MenuBuildContext& context) {
    MenuBuildResult result;
    if (context.bookmark_tree) {
        for (const BookmarkNode& child : context.bookmark_tree->children) {
            result.items.push_back(build_bookmark_node(child));
        }
    }
    return result;
}

MenuBuildResult load_bookmark_folder_children(const menu_loaders::BookmarkFolder& loader) {
    MenuBuildResult result;
    if (loader.bookmarks) {
        for (const BookmarkNode& bookmark : *loader.bookmarks) {
            result.items.push_back(build_bookmark_node(bookmark));
        }
    }
    return result;
}

}  // namespace qm
