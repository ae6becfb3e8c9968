/*
 * Adapts the Favorites interface to the free functions that do the work, choosing for each call
 * what they run on. Panel and menu calls get a host handle rebuilt with its services at that
 * moment, while drafts, additions and folder checks get the favorites context taken at
 * construction. Operation errors are turned into plain text on the way out.
 */
#include "core/favorites/service/host_favorites.h"

#include <utility>

#include "core/favorites/panel/service/favorite_panel.h"
#include "core/favorites/service/collect_drafts.h"
#include "core/favorites/service/favorite_adding.h"
#include "core/favorites/service/favorite_clipboard_adding.h"
#include "core/favorites/service/favorite_menu_node_actions.h"
#include "core/host/host_services.h"
#include "core/menu/service/menu_action_guard.h"
#include "core/util/operation_error.h"

namespace qm {

namespace {

// The favorites context the services hold when this object is built (the start builds the
// context first); a context of no host when they are gone already.
std::shared_ptr<const FavoritesContext> context_of(
    const std::weak_ptr<const HostServices>& services) {
    // The bundle can have expired already, and lock() then gives null; the empty context keeps
    // favorites_ non-null in that case, since the methods dereference it without a check.
    if (const auto held = services.lock()) {
        return held->favorites_context;
    }
    return std::make_shared<const FavoritesContext>();
}

}  // namespace

// favorites_ is made from the member services_, as the parameter has been moved from by then; this
// relies on services_ being declared before favorites_ in the class.
HostFavorites::HostFavorites(HostCore host, std::weak_ptr<const HostServices> services)
    : host_(std::move(host)), services_(std::move(services)), favorites_(context_of(services_)) {
    // A strong reference left here would close a cycle from the bundle through this object back to
    // the bundle, and neither would be freed.
    host_.services.reset();
}

// Built per call from the weak reference, so that this object never stores a strong one.
HostCore HostFavorites::host() const {
    return host_with_services(host_, services_);
}

std::string HostFavorites::resolve_panel_folder_for_verb(std::string_view id) const {
    return resolve_verb_favorite_id(*favorites_, id);
}

Expected<Json, std::string> HostFavorites::show_panel_for_verb(std::string_view folder_id) const {
    // The qm:: qualifier picks the free function; unqualified, the name would find this member
    // first.
    return qm::show_panel_for_verb(host(), folder_id);
}

Expected<Json, std::string> HostFavorites::show_favor_panel(const Json& params) const {
    return with_error_text(qm::show_favor_panel(host(), params));
}

// Has no failure to report: the answer is success as soon as the call returns.
Expected<void, std::string> HostFavorites::hide_favor_panel() const {
    qm::hide_favor_panel(host());
    return {};
}

Expected<std::string, std::string> HostFavorites::create_collect_draft(
    const FavorRecord& item) const {
    return qm::create_collect_draft(*favorites_, item);
}

Expected<Json, std::string> HostFavorites::commit_collect_draft(const Json& params) const {
    return with_error_text(qm::commit_collect_draft(*favorites_, params));
}

Expected<Json, std::string> HostFavorites::add_favor_text_items(const Json& params) const {
    return with_error_text(qm::add_favor_text_items(*favorites_, params));
}

Expected<Json, std::string> HostFavorites::add_clip_to_favorites(const Json& params) const {
    return with_error_text(qm::add_clip_to_favorites(*favorites_, params));
}

// Only the verdict passes through; the folder found on success is dropped.
Expected<void, std::string> HostFavorites::require_favor_parent_folder(
    std::string_view parent_id) const {
    auto folder = qm::require_favor_parent_folder(*favorites_, parent_id);
    if (!folder) {
        return std::unexpected(display_operation_error(folder.error()));
    }
    return {};
}

Json HostFavorites::read_insert_index(Json request) const {
    return qm::read_insert_index(*favorites_, std::move(request));
}

Expected<Json, std::string> HostFavorites::add_favor_from_clipboard(
    const Json& request, const ClipboardSnapshot& snapshot) const {
    return with_error_text(qm::add_favor_from_clipboard(*favorites_, request, snapshot));
}

Expected<Json, std::string> HostFavorites::invoke_menu_node(
    const MenuNodeInvocation& invocation) const {
    // The action's own handle: its clipboard writes, input steps and opens check the menu
    // session first.
    const HostCore action = guard_host_for_menu_action(host(), invocation.session);
    // A missing source window is passed on as 0, while the target comes from the menu session's
    // own record.
    const std::uint64_t target =
        action.services->menu_sessions->lookup_menu_node_handle(invocation.session_id);
    return qm::invoke_menu_node(action, invocation.session_id, invocation.node_id, invocation.node,
                                invocation.source_window.value_or(0), target, &invocation.session);
}

// No native session comes with this call, so the plain handle is passed on and no target is looked
// up here.
Expected<Json, std::string> HostFavorites::invoke_menu_node_by_id(std::string_view session_id,
                                                                  std::string_view node_id,
                                                                  const Json& request) const {
    return qm::invoke_menu_node_by_id(host(), session_id, node_id, request);
}

}  // namespace qm
