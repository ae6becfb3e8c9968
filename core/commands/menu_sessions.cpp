#include "core/commands/menu_sessions.h"

#include "core/config/ui_language/unavailable.h"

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

Expected<std::optional<std::uint64_t>, std::string>
UnavailableMenuSessions::menu_session_source_window(std::string_view) const {
    return std::unexpected(std::string(kMenuSessionNotFoundText));
}

Expected<MenuNodeFields, std::string> UnavailableMenuSessions::find_menu_session_node(
    std::string_view, std::string_view) const {
    return std::unexpected(std::string(kMenuSessionNotFoundText));
}

Expected<Json, std::string> UnavailableMenuSessions::expand_menu_node(std::string_view,
                                                                      std::string_view) const {
    return std::unexpected(operation_unavailable_message("Loading a menu's nodes"));
}

MenuOpenFolders UnavailableMenuSessions::menu_session_open_folders(std::string_view) const {
    return {};
}

Expected<Json, std::string> UnavailableMenuSessions::set_menu_node_value(std::string_view,
                                                                         std::string_view,
                                                                         double) const {
    return std::unexpected(operation_unavailable_message("Setting a menu node's value"));
}

Expected<Json, std::string> UnavailableMenuSessions::load_node_children(
    const HostCore&, std::string_view, std::string_view, MenuNodeRequest,
    std::optional<std::string_view>) const {
    return std::unexpected(operation_unavailable_message("Loading a menu's nodes"));
}

void UnavailableMenuSessions::set_menu_session_windows(std::string_view, std::uint64_t,
                                                       std::uint64_t) const {}

Expected<Json, std::string> UnavailableMenuSessions::set_menu_node_checked(std::string_view,
                                                                           std::string_view,
                                                                           bool) const {
    return std::unexpected(operation_unavailable_message("Checking a menu node"));
}

std::optional<std::string> UnavailableMenuSessions::window_thumbnail_jpeg(std::int64_t,
                                                                          std::int32_t) const {
    return std::nullopt;
}

}  // namespace qm
