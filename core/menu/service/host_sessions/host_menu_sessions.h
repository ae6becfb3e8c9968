#pragma once
// The host's menu service: the one MenuSessions object the composition root builds, over the
// host's session registry and window thumbnails. What a menu shows comes from parts handed in:
// the gatherer of a session's context, the root builders by action, the children and
// context-menu builders behind one load function, and the refresh of the open-tabs node from the
// launcher. A part left empty takes its "not available" form: without a gatherer a session is
// built from the host's menu settings and the request's windows alone, an empty root builder
// answers its not-available root message, an empty load function fails every load with its
// message, and without the refresh an open-tabs node loads like every other node.

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "core/commands/menu_sessions.h"
#include "core/menu/nodes/menu_build_context.h"
#include "core/menu/nodes/menu_node.h"
#include "core/menu/sessions/menu_node_loading.h"
#include "core/menu/sessions/menu_root_builders.h"
#include "core/menu/sessions/menu_session_registry.h"

namespace qm::platform {
struct Platform;
}  // namespace qm::platform

namespace qm {

class WindowThumbnails;

// Gathers the snapshot a new session is built from. Called with no lock held.
using MenuContextGatherer =
    std::function<MenuBuildContext(const HostCore& host, const MenuSessionRequest& request)>;

// The first-page children request of a node whose loader is OpenTabsPending or OpenTabs: asks
// the launcher for the open tabs, puts them into the node's loader and answers the node's first
// page (load_menu_node_locked under the session lock), or "Session not found", "Node not found".
using MenuOpenTabsRefresh = std::function<Expected<Json, std::string>(
    const HostCore& host, MenuSessionRegistry& registry, std::string_view session_id,
    std::string_view node_id, const MenuNodeLoadFunction& load)>;

struct HostMenuSessionParts {
    std::shared_ptr<MenuSessionRegistry> registry;  // null: a registry of the service's own
    std::shared_ptr<WindowThumbnails> thumbnails;   // null: no window has a picture
    MenuRootBuilders root_builders;
    MenuNodeLoadFunction load;
    MenuContextGatherer gather;
    MenuOpenTabsRefresh refresh_open_tabs;
};

// The node's fields as the node actions read them: the role empty when it has none, the slider's
// current value as the value, the kind's text ("Command", "Folder", ...).
MenuNodeFields menu_node_fields(const MenuNode& node);

// The host's one thumbnail cache over the platform's desktop; its warm-up thread is started
// when the process is not headless (a headless cache captures and starts nothing).
std::shared_ptr<WindowThumbnails> make_host_window_thumbnails(const platform::Platform& platform,
                                                              bool headless);

class HostMenuSessions final : public MenuSessions {
public:
    explicit HostMenuSessions(HostMenuSessionParts parts);

    MenuSessionRegistry& registry() const { return *registry_; }

    Expected<Json, std::string> create_menu_session(
        const HostCore& host, const MenuSessionRequest& request) const override;
    bool close_menu_session(std::string_view session_id) const override;
    std::uint64_t lookup_menu_node_handle(std::string_view session_id) const override;
    void prune_window_thumbnails(const HostCore& host) const override;
    Expected<std::optional<std::uint64_t>, std::string> menu_session_source_window(
        std::string_view session_id) const override;
    Expected<MenuNodeFields, std::string> find_menu_session_node(
        std::string_view session_id, std::string_view node_id) const override;
    Expected<Json, std::string> expand_menu_node(std::string_view session_id,
                                                 std::string_view node_id) const override;
    MenuOpenFolders menu_session_open_folders(std::string_view session_id) const override;
    Expected<Json, std::string> set_menu_node_value(std::string_view session_id,
                                                    std::string_view node_id,
                                                    double value) const override;
    Expected<Json, std::string> load_node_children(
        const HostCore& host, std::string_view session_id, std::string_view node_id,
        MenuNodeRequest request, std::optional<std::string_view> cursor) const override;
    void set_menu_session_windows(std::string_view session_id, std::uint64_t source,
                                  std::uint64_t target) const override;
    Expected<Json, std::string> set_menu_node_checked(std::string_view session_id,
                                                      std::string_view node_id,
                                                      bool checked) const override;
    std::optional<std::string> window_thumbnail_jpeg(std::int64_t window,
                                                     std::int32_t width) const override;

private:
    std::shared_ptr<MenuSessionRegistry> registry_;
    std::shared_ptr<WindowThumbnails> thumbnails_;
    MenuRootBuilders root_builders_;
    MenuNodeLoadFunction load_;
    MenuContextGatherer gather_;
    MenuOpenTabsRefresh refresh_open_tabs_;
};

}  // namespace qm
