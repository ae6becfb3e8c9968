#include "core/menu/bookmark_nodes/open_tabs_nodes.h"

#include <memory>
#include <utility>
#include <vector>

#include "core/config/ui_language/process_ui_language.h"
#include "core/config/ui_language/unavailable.h"
#include "core/menu/sessions/menu_session_access.h"
#include "core/menu/sessions/menu_session_operations.h"
#include "core/shell/bookmarks/browser_tabs.h"
#include "core/util/text.h"

namespace qm {

namespace {

bool is_open_tabs_loader(const std::optional<MenuNodeLoader>& loader) {
    if (!loader) {
        return false;
    }
    const MenuNodeLoaderKind kind = menu_node_loader_kind(*loader);
    return kind == MenuNodeLoaderKind::OpenTabsPending || kind == MenuNodeLoaderKind::OpenTabs;
}

MenuBuildResult placeholder_result(std::string_view message) {
    MenuBuildResult result;
    result.items.push_back(build_open_tabs_placeholder(message));
    return result;
}

}  // namespace

std::string_view no_open_tabs_title() {
    return process_ui_text("（无可用标签）", "(No open pages)");
}

std::string_view open_tabs_hint_text() {
    return process_ui_text("确认 Ulvoran 插件与浏览器扩展已连接",
                           "Check that the Ulvoran launcher plugin and the browser extension are "
                           "connected");
}

MenuNode build_add_open_tabs_node(Json target) {
    MenuNode node = new_folder_node(process_ui_text("从打开的页面添加…", "Add from open pages…"),
                                    "favor-add-open-tabs", std::move(target), "fa:Light_Globe",
                                    menu_loaders::OpenTabsPending{});
    node.description = process_ui_string("需 Ulvoran 浏览器扩展在线",
                                         "Needs the Ulvoran browser extension online");
    return node;
}

std::string_view add_current_link_title() {
    return process_ui_text("添加当前网址", "Add the current page's address");
}

MenuNode build_open_tabs_placeholder(std::string_view message) {
    MenuNode node = new_command_node(no_open_tabs_title(), "favor-add-open-tabs-empty",
                                     Json{{"message", std::string(message)}});
    node.description = std::string(message);
    return node;
}

MenuBuildResult load_open_tabs_children(const menu_loaders::OpenTabs& loader) {
    if (!loader.tabs || loader.tabs->empty()) {
        return placeholder_result(loader.failure_message ? std::string_view(*loader.failure_message)
                                                         : open_tabs_hint_text());
    }
    MenuBuildResult result;
    result.items.reserve(loader.tabs->size());
    for (const BrowserTab& tab : *loader.tabs) {
        MenuNode node = new_menu_node();
        node.title = tab.title;
        node.description = tab.url;
        node.icon = tab.icon.empty() ? std::string(kOpenTabIcon) : tab.icon;
        node.role = "favor-add-open-tab";
        Json payload = loader.target_folder;
        payload["url"] = tab.url;
        payload["title"] = tab.title;
        payload["icon"] = tab.icon;
        node.payload = std::move(payload);
        result.items.push_back(std::move(node));
    }
    return result;
}

MenuBuildResult load_open_tabs_pending_children() {
    return placeholder_result(open_tabs_hint_text());
}

menu_loaders::OpenTabs open_tabs_loader_from_reply(const Expected<Json, std::string>& reply,
                                                   Json target_folder) {
    OpenBrowserTabs fetched = read_open_tabs_reply(reply);
    menu_loaders::OpenTabs loader;
    loader.tabs = std::make_shared<const std::vector<BrowserTab>>(std::move(fetched.tabs));
    loader.failure_message = std::move(fetched.failure);
    loader.target_folder = std::move(target_folder);
    return loader;
}

bool is_context_menu_request_mode(std::string_view mode) {
    return equals_ascii_ci(mode, "contextmenu") || equals_ascii_ci(mode, "context-menu");
}

Expected<Json, std::string> load_node_children(MenuSessionRegistry& registry,
                                               std::string_view session_id,
                                               std::string_view node_id, MenuNodeRequest request,
                                               std::optional<std::string_view> cursor,
                                               const OpenTabsSource& tabs,
                                               const MenuNodeLoadFunction& load) {
    if (request == MenuNodeRequest::ContextMenu) {
        return expand_menu_node(registry, session_id, node_id, true, cursor, load);
    }
    if (is_menu_root_node_id(node_id) || !is_first_menu_page_request(cursor)) {
        return expand_menu_node(registry, session_id, node_id, false, cursor, load);
    }
    QM_ASSIGN_OR_RETURN(MenuNode node, find_menu_session_node(registry, session_id, node_id));
    if (!is_open_tabs_loader(node.loader)) {
        return expand_menu_node(registry, session_id, node_id, false, cursor, load);
    }
    if (!tabs.target_folder) {
        return std::unexpected(operation_unavailable_message("Adding open browser tabs"));
    }
    Json target_folder = tabs.target_folder(node.payload);

    // The launcher may take seconds: no lock is held while it answers.
    const Expected<Json, std::string> reply =
        tabs.fetch_tabs ? tabs.fetch_tabs()
                        : Expected<Json, std::string>(std::unexpected(
                              operation_unavailable_message("Listing the open browser tabs")));
    menu_loaders::OpenTabs loader = open_tabs_loader_from_reply(reply, std::move(target_folder));

    return with_menu_session(
        registry, session_id, [&](MenuSessionTables& tables) -> Expected<Json, std::string> {
            QM_ASSIGN_OR_RETURN(MenuNode * stored,
                                find_menu_session_state_node(tables, session_id, node_id));
            stored->loader = std::move(loader);
            return load_menu_node_locked(tables, session_id, node_id, false, std::nullopt, load);
        });
}

}  // namespace qm
