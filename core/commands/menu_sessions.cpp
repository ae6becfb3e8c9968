#include "core/commands/menu_sessions.h"

#include "core/util/unavailable.h"

namespace qm {

MenuSessions::~MenuSessions() = default;

Expected<Json, std::string> UnavailableMenuSessions::create_menu_session(
    const HostCore&, const MenuSessionRequest&) const {
    return std::unexpected(operation_unavailable_message("Building a menu"));
}

bool UnavailableMenuSessions::close_menu_session(std::string_view) const {
    return false;
}

std::uint64_t UnavailableMenuSessions::lookup_menu_node_handle(std::string_view) const {
    return 0;
}

void UnavailableMenuSessions::prune_window_thumbnails(const HostCore&) const {}

}  // namespace qm
