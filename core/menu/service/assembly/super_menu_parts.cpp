#include "core/menu/service/assembly/super_menu_parts.h"

#include <utility>

#include "core/favorites/service/favorite_launcher_calls.h"
#include "core/menu/bookmark_nodes/bookmark_nodes.h"
#include "core/menu/bookmark_nodes/open_tabs_nodes.h"
#include "core/menu/favorite_nodes/favorite_nodes.h"
#include "core/menu/file_nodes/file_menu_root.h"
#include "core/menu/file_nodes/path_nodes.h"
#include "core/menu/file_nodes/reopen_nodes.h"
#include "core/menu/files/recent_files.h"
#include "core/menu/loaders/menu_node_loaders.h"
#include "core/menu/nodes/menu_favorite_target.h"
#include "core/menu/root/super_menu_root.h"
#include "core/menu/context/service/menu_context_gathering.h"
#include "core/menu/text_nodes/text_action_groups.h"
#include "core/menu/window_nodes/window_menu_nodes.h"
#include "core/menu/windows/window_desktop.h"
#include "core/shell/bookmarks/browser_tabs.h"
#include "platform/api/platform.h"

namespace qm {

namespace {

MenuBuildResult items_of(std::vector<MenuNode> nodes) {
    MenuBuildResult result;
    result.items = std::move(nodes);
    return result;
}

MenuRootBuilders root_builders(const WindowDesktop& desktop) {
    MenuRootBuilders builders;
    builders.file = [](const MenuBuildContext& context) { return build_file_menu_root(context); };
    builders.text = &build_text_menu_root;
    builders.window = [desktop](const MenuBuildContext& context) {
        return build_window_menu_root(context, desktop);
    };
    builders.opened_folders = [](const MenuBuildContext& context) {
        if (!context.explorer_folders) {
            return MenuBuildResult{};
        }
        return items_of(
            build_usable_opened_folder_nodes(*context.explorer_folders, read_live_file_facts()));
    };
    builders.closed_folders = [](const MenuBuildContext& context) {
        return items_of(build_reopen_nodes(context.recently_closed_folders));
    };
    builders.bookmarks = &build_bookmarks_menu_root;
    builders.super_root = [desktop](const MenuBuildContext& context) {
        return build_super_menu_root(context, desktop);
    };
    return builders;
}

// The process's recent-files list, from the desktop's recently-used file, watched for changes
// while the process is not headless.
std::shared_ptr<menu_files::RecentFilesIndex> recent_files(const platform::Platform& platform,
                                                           bool headless) {
    const auto variable = [&platform](std::string_view name) {
        return platform.system->environment_variable(name).value_or(std::string());
    };
    menu_files::RecentFilesOptions options;
    options.xbel_path =
        menu_files::recent_files_xbel_path(variable("XDG_DATA_HOME"), variable("HOME"));
    options.headless = headless;
    return menu_files::recent_files_index(options);
}

}  // namespace

HostMenuSessionParts make_super_menu_parts(const std::shared_ptr<platform::Platform>& platform,
                                           bool headless) {
    HostMenuSessionParts parts;
    parts.registry = std::make_shared<MenuSessionRegistry>();
    parts.gather = [](const HostCore& host, const MenuSessionRequest& request) {
        // The bookmark tree is gathered whenever a favorite will show as the bookmarks menu.
        return menu_build_context_for_request(host, request, [](const FavorRecord& favorite) {
            return builtin_menu_of_favorite(favorite) == BuiltinLauncherMenu::Bookmarks;
        });
    };
    // The first page of an open-tabs folder asks the launcher for the browser's tabs anew.
    parts.refresh_open_tabs = [](const HostCore& host, MenuSessionRegistry& registry,
                                 std::string_view session_id, std::string_view node_id,
                                 const MenuNodeLoadFunction& load) {
        OpenTabsSource tabs;
        tabs.fetch_tabs = [&host] {
            return call_launcher_browser_method(host, kAllBrowserTabsMethod);
        };
        tabs.target_folder = &favorite_target_payload;
        return load_node_children(registry, session_id, node_id, MenuNodeRequest::Children,
                                  std::nullopt, tabs, load);
    };
    if (platform) {
        parts.thumbnails = make_host_window_thumbnails(*platform, headless);
        const WindowDesktop desktop = WindowDesktop::of(*platform, headless);
        parts.root_builders = root_builders(desktop);
        MenuLoaderSources sources;
        sources.desktop = desktop;
        sources.recent_files = [platform, headless] { return recent_files(*platform, headless); };
        parts.load = make_menu_node_load_function(std::move(sources));
    }
    return parts;
}

}  // namespace qm
