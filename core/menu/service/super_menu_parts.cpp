#include "core/menu/service/super_menu_parts.h"

#include <utility>

#include "core/menu/bookmark_nodes/bookmark_nodes.h"
#include "core/menu/file_nodes/file_menu_root.h"
#include "core/menu/file_nodes/path_nodes.h"
#include "core/menu/file_nodes/reopen_nodes.h"
#include "core/menu/service/menu_context_gathering.h"
#include "core/menu/text_nodes/text_action_groups.h"
#include "core/menu/window_nodes/window_menu_nodes.h"
#include "core/menu/windows/window_desktop.h"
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
    return builders;
}

}  // namespace

HostMenuSessionParts make_super_menu_parts(const std::shared_ptr<platform::Platform>& platform,
                                           bool headless) {
    HostMenuSessionParts parts;
    parts.registry = std::make_shared<MenuSessionRegistry>();
    parts.gather = [](const HostCore& host, const MenuSessionRequest& request) {
        return menu_build_context_for_request(host, request, {});
    };
    if (platform) {
        parts.thumbnails = make_host_window_thumbnails(*platform, headless);
        parts.root_builders = root_builders(WindowDesktop::of(*platform, headless));
    }
    return parts;
}

}  // namespace qm
