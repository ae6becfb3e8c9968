#include "core/menu/service/host_sessions/host_menu_sessions.h"

#include <utility>

#include "core/host/host_core.h"
#include "core/menu/nodes/menu_display_settings.h"
#include "core/menu/sessions/menu_session_access.h"
#include "core/menu/sessions/menu_session_operations.h"
#include "core/menu/windows/window_thumbnails.h"
#include "core/util/text.h"

namespace qm {
namespace {

// The host's menu settings as they are now.
MenuGlobalSettings host_menu_settings(const HostCore& host) {
    if (!host.state) {
        return {};
    }
    return host.state->lock()->global_config.menu;
}

// The context of a session when no gatherer was handed in: the host's menu settings and the
// request's windows, nothing gathered from the desktop or the launcher.
MenuBuildContext ungathered_context(const MenuGlobalSettings& settings,
                                    const MenuSessionRequest& request) {
    MenuBuildContext context = default_menu_source_snapshot();
    context.menu = settings;
    context.source_window = request.source_window;
    context.target_window = request.target_window;
    return context;
}

bool is_open_tabs_loader(const std::optional<MenuNodeLoader>& loader) {
    if (!loader) {
        return false;
    }
    const MenuNodeLoaderKind kind = menu_node_loader_kind(*loader);
    return kind == MenuNodeLoaderKind::OpenTabsPending || kind == MenuNodeLoaderKind::OpenTabs;
}

}  // namespace

std::shared_ptr<WindowThumbnails> make_host_window_thumbnails(const platform::Platform& platform,
                                                              bool headless) {
    auto thumbnails = std::make_shared<WindowThumbnails>(WindowDesktop::of(platform, headless));
    if (!headless) {
        thumbnails->ensure_thumbnail_warmup_started();
    }
    return thumbnails;
}

MenuNodeFields menu_node_fields(const MenuNode& node) {
    MenuNodeFields fields;
    fields.title = node.title;
    fields.role = node.role.value_or(std::string());
    fields.has_children = node.has_children;
    fields.payload = node.payload;
    if (node.slider) {
        fields.value = node.slider->current;
    }
    fields.kind = std::string(menu_node_kind_text(node.kind));
    fields.is_enabled = node.is_enabled;
    fields.is_checked = node.is_checked.value_or(false);
    return fields;
}

HostMenuSessions::HostMenuSessions(HostMenuSessionParts parts)
    : registry_(parts.registry ? std::move(parts.registry)
                               : std::make_shared<MenuSessionRegistry>()),
      thumbnails_(std::move(parts.thumbnails)),
      root_builders_(std::move(parts.root_builders)),
      load_(std::move(parts.load)),
      gather_(std::move(parts.gather)),
      refresh_open_tabs_(std::move(parts.refresh_open_tabs)) {}

Expected<Json, std::string> HostMenuSessions::create_menu_session(
    const HostCore& host, const MenuSessionRequest& request) const {
    const MenuGlobalSettings settings = host_menu_settings(host);
    MenuBuildContext context =
        gather_ ? gather_(host, request) : ungathered_context(settings, request);
    return qm::create_menu_session(*registry_, request.kind, menu_display_settings_json(settings),
                                   std::move(context), root_builders_);
}

bool HostMenuSessions::close_menu_session(std::string_view session_id) const {
    return qm::close_menu_session(*registry_, session_id);
}

std::uint64_t HostMenuSessions::lookup_menu_node_handle(std::string_view session_id) const {
    return get_menu_session_target_window(*registry_, session_id);
}

void HostMenuSessions::prune_window_thumbnails(const HostCore&) const {
    if (thumbnails_) {
        thumbnails_->prune_window_thumbnails();
    }
}

Expected<std::optional<std::uint64_t>, std::string> HostMenuSessions::menu_session_source_window(
    std::string_view session_id) const {
    return with_menu_session(*registry_, session_id,
                             [session_id](MenuSessionTables& tables)
                                 -> Expected<std::optional<std::uint64_t>, std::string> {
                                 QM_ASSIGN_OR_RETURN(MenuSessionState * state,
                                                     find_menu_session_state(tables, session_id));
                                 if (state->source_window == 0) {
                                     return std::optional<std::uint64_t>();
                                 }
                                 return std::optional<std::uint64_t>(state->source_window);
                             });
}

Expected<MenuNodeFields, std::string> HostMenuSessions::find_menu_session_node(
    std::string_view session_id, std::string_view node_id) const {
    QM_ASSIGN_OR_RETURN(const MenuNode node,
                        qm::find_menu_session_node(*registry_, session_id, node_id));
    return menu_node_fields(node);
}

Expected<Json, std::string> HostMenuSessions::expand_menu_node(std::string_view session_id,
                                                               std::string_view node_id) const {
    return qm::expand_menu_node(*registry_, session_id, node_id, false, std::nullopt, load_);
}

MenuOpenFolders HostMenuSessions::menu_session_open_folders(std::string_view session_id) const {
    const MenuSessionFolders folders = get_menu_session_folders(*registry_, session_id);
    MenuOpenFolders open;
    if (folders.open_folders) {
        for (const ExplorerWindowEntry& entry : *folders.open_folders) {
            open.entries.push_back({.path = entry.path,
                                    .label = entry.title,
                                    .window = entry.handle == 0
                                                  ? std::nullopt
                                                  : std::optional<std::uint64_t>(entry.handle)});
        }
    }
    open.folder_paths = folders.closed_folders;
    return open;
}

Expected<Json, std::string> HostMenuSessions::set_menu_node_value(std::string_view session_id,
                                                                  std::string_view node_id,
                                                                  double value) const {
    return set_menu_node_current(*registry_, session_id, node_id, value);
}

Expected<Json, std::string> HostMenuSessions::load_node_children(
    const HostCore& host, std::string_view session_id, std::string_view node_id,
    MenuNodeRequest request, std::optional<std::string_view> cursor) const {
    if (request == MenuNodeRequest::ContextMenu) {
        return qm::expand_menu_node(*registry_, session_id, node_id, true, cursor, load_);
    }
    // The first page of a named open-tabs node is fetched anew from the launcher; every other
    // request pages through what the session holds.
    if (refresh_open_tabs_ && !is_menu_root_node_id(node_id) &&
        is_first_menu_page_request(cursor)) {
        QM_ASSIGN_OR_RETURN(const MenuNode node,
                            qm::find_menu_session_node(*registry_, session_id, node_id));
        if (is_open_tabs_loader(node.loader)) {
            return refresh_open_tabs_(host, *registry_, session_id, node_id, load_);
        }
    }
    return qm::expand_menu_node(*registry_, session_id, node_id, false, cursor, load_);
}

void HostMenuSessions::set_menu_session_windows(std::string_view session_id, std::uint64_t source,
                                                std::uint64_t target) const {
    qm::set_menu_session_windows(*registry_, session_id, source, target);
}

Expected<Json, std::string> HostMenuSessions::set_menu_node_checked(std::string_view session_id,
                                                                    std::string_view node_id,
                                                                    bool checked) const {
    return qm::set_menu_node_checked(*registry_, session_id, node_id, checked);
}

std::optional<std::string> HostMenuSessions::window_thumbnail_jpeg(std::int64_t window,
                                                                   std::int32_t width) const {
    if (!thumbnails_ || window == 0) {
        return std::nullopt;
    }
    return thumbnails_->window_thumbnail_jpeg(static_cast<platform::WindowId>(window), width);
}

}  // namespace qm
