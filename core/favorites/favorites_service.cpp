#include "core/favorites/favorites_service.h"

#include "core/config/ui_language/unavailable.h"
#include "core/util/text.h"

namespace qm {

Favorites::~Favorites() = default;

std::string UnavailableFavorites::resolve_panel_folder_for_verb(std::string_view id) const {
    return std::string(trim_unicode(id));
}

Expected<Json, std::string> UnavailableFavorites::show_panel_for_verb(std::string_view) const {
    return std::unexpected(operation_unavailable_message("Showing the favorite panel"));
}

Expected<Json, std::string> UnavailableFavorites::show_favor_panel(const Json&) const {
    return std::unexpected(operation_unavailable_message("Showing the favorite panel"));
}

Expected<void, std::string> UnavailableFavorites::hide_favor_panel() const {
    return std::unexpected(operation_unavailable_message("Hiding the favorite panel"));
}

Expected<std::string, std::string> UnavailableFavorites::create_collect_draft(
    const FavorRecord&) const {
    return std::unexpected(operation_unavailable_message("Keeping a collect draft"));
}

Expected<Json, std::string> UnavailableFavorites::commit_collect_draft(const Json&) const {
    return std::unexpected(operation_unavailable_message("Saving a collect draft"));
}

Expected<Json, std::string> UnavailableFavorites::add_favor_text_items(const Json&) const {
    return std::unexpected(operation_unavailable_message("Adding favorites from text"));
}

Expected<Json, std::string> UnavailableFavorites::add_clip_to_favorites(const Json&) const {
    return std::unexpected(operation_unavailable_message("Copying a history item to favorites"));
}

Expected<void, std::string> UnavailableFavorites::require_favor_parent_folder(
    std::string_view) const {
    return std::unexpected(operation_unavailable_message("Checking a favorites folder"));
}

// Without the service there is no setting to read; the request stays as it is, and the add
// that follows fails on its own.
Json UnavailableFavorites::read_insert_index(Json request) const {
    return request;
}

Expected<Json, std::string> UnavailableFavorites::add_favor_from_clipboard(
    const Json&, const ClipboardSnapshot&) const {
    return std::unexpected(operation_unavailable_message("Adding favorites from the clipboard"));
}

Expected<Json, std::string> UnavailableFavorites::invoke_menu_node(
    const MenuNodeInvocation&) const {
    return std::unexpected(operation_unavailable_message("Invoking a menu node"));
}

Expected<Json, std::string> UnavailableFavorites::invoke_menu_node_by_id(std::string_view,
                                                                         std::string_view,
                                                                         const Json&) const {
    return std::unexpected(operation_unavailable_message("Invoking a menu node"));
}

}  // namespace qm
