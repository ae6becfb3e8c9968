#include "core/commands/verb_services.h"

#include "core/util/text.h"
#include "core/util/unavailable.h"

namespace qm {

FavoriteServices::~FavoriteServices() = default;
SuperMenus::~SuperMenus() = default;
CollectSources::~CollectSources() = default;

std::string UnavailableFavoriteServices::resolve_panel_folder_for_verb(const HostCore&,
                                                                       std::string_view id) const {
    return std::string(trim_unicode(id));
}

Expected<Json, std::string> UnavailableFavoriteServices::show_panel_for_verb(
    const HostCore&, std::string_view) const {
    return std::unexpected(operation_unavailable_message("Showing the favorite panel"));
}

Expected<Json, std::string> UnavailableFavoriteServices::show_favor_panel(const HostCore&,
                                                                          const Json&) const {
    return std::unexpected(operation_unavailable_message("Showing the favorite panel"));
}

Expected<void, std::string> UnavailableFavoriteServices::hide_favor_panel(const HostCore&) const {
    return std::unexpected(operation_unavailable_message("Hiding the favorite panel"));
}

Expected<std::string, std::string> UnavailableFavoriteServices::create_collect_draft(
    const HostCore&, const FavorRecord&) const {
    return std::unexpected(operation_unavailable_message("Keeping a collect draft"));
}

Expected<Json, std::string> UnavailableFavoriteServices::commit_collect_draft(const HostCore&,
                                                                              const Json&) const {
    return std::unexpected(operation_unavailable_message("Saving a collect draft"));
}

Expected<Json, std::string> UnavailableFavoriteServices::add_favor_text_items(const HostCore&,
                                                                              const Json&) const {
    return std::unexpected(operation_unavailable_message("Adding favorites from text"));
}

Expected<Json, std::string> UnavailableFavoriteServices::add_clip_to_favorites(const HostCore&,
                                                                               const Json&) const {
    return std::unexpected(operation_unavailable_message("Copying a history item to favorites"));
}

Expected<Json, std::string> UnavailableSuperMenus::open_super_menu(const HostCore&,
                                                                   std::string_view,
                                                                   std::string_view, std::uint64_t,
                                                                   std::uint64_t) const {
    return std::unexpected(operation_unavailable_message("Opening the super menu"));
}

Expected<std::optional<ClipRecord>, std::string> UnavailableCollectSources::capture_selection_item(
    const HostCore&) const {
    return std::unexpected(operation_unavailable_message("Copying the selection"));
}

Expected<Json, std::string> UnavailableCollectSources::current_browser_tab(const HostCore&) const {
    return std::unexpected(std::string(kBrowserTabUnavailableText));
}

}  // namespace qm
