#pragma once
// The favorites service of this process: every Favorites method carried out on the host's store,
// configuration files, collect drafts and window request queue. The composition root builds it
// once the host exists and installs it in the host's services.

#include <memory>
#include <string>
#include <string_view>

#include "core/favorites/context/favorites_context.h"
#include "core/favorites/favorites_service.h"
#include "core/host/host_handle.h"

namespace qm {

class HostFavorites final : public Favorites {
public:
    // `host`: the host whose favorites these are; `services`: the services bundle that will hold
    // this object, kept weakly so that the bundle and this object do not own each other.
    HostFavorites(HostCore host, std::weak_ptr<const HostServices> services);

    std::string resolve_panel_folder_for_verb(std::string_view id) const override;
    Expected<Json, std::string> show_panel_for_verb(std::string_view folder_id) const override;
    Expected<Json, std::string> show_favor_panel(const Json& params) const override;
    Expected<void, std::string> hide_favor_panel() const override;
    Expected<std::string, std::string> create_collect_draft(const FavorRecord& item) const override;
    Expected<Json, std::string> commit_collect_draft(const Json& params) const override;
    Expected<Json, std::string> add_favor_text_items(const Json& params) const override;
    Expected<Json, std::string> add_clip_to_favorites(const Json& params) const override;
    Expected<void, std::string> require_favor_parent_folder(
        std::string_view parent_id) const override;
    Json read_insert_index(Json request) const override;
    Expected<Json, std::string> add_favor_from_clipboard(
        const Json& request, const ClipboardSnapshot& snapshot) const override;
    // The node's action (favorite_menu_node_actions.h) with the invocation's native session,
    // on a handle whose clipboard writes, input steps and opens check that session first.
    Expected<Json, std::string> invoke_menu_node(
        const MenuNodeInvocation& invocation) const override;
    // The same for the loopback route, without a native session.
    Expected<Json, std::string> invoke_menu_node_by_id(std::string_view session_id,
                                                       std::string_view node_id,
                                                       const Json& request) const override;

private:
    // The host with its services (while the bundle lives; else the unavailable ones).
    HostCore host() const;

    HostCore host_;
    std::weak_ptr<const HostServices> services_;
    // The favorites' own context, which holds nothing of the services.
    std::shared_ptr<const FavoritesContext> favorites_;
};

}  // namespace qm
