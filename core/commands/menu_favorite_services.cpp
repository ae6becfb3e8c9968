#include "core/commands/menu_favorite_services.h"

namespace qm {

MenuFavoriteServices::~MenuFavoriteServices() = default;

Expected<Json, std::string> UnavailableMenuFavoriteServices::invoke_menu_node(
    const HostCore&, const MenuNodeInvocation&) const {
    return std::unexpected(std::string("Invoking a menu node is not available in this process."));
}

Expected<void, std::string> UnavailableMenuFavoriteServices::require_favor_parent_folder(
    const HostCore&, std::string_view) const {
    return std::unexpected(
        std::string("Checking a favorites folder is not available in this process."));
}

// Without the service there is no setting to read; the request stays as it is, and the add
// that follows fails on its own.
Json UnavailableMenuFavoriteServices::read_insert_index(const HostCore&, Json request) const {
    return request;
}

Expected<Json, std::string> UnavailableMenuFavoriteServices::add_favor_from_clipboard(
    const HostCore&, const Json&, const ClipboardSnapshot&) const {
    return std::unexpected(
        std::string("Adding favorites from the clipboard is not available in this process."));
}

}  // namespace qm
