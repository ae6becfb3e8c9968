#include "core/commands/verb_services.h"

#include "core/config/ui_language/unavailable.h"
#include "core/shell/bookmarks/browser_tabs.h"

namespace qm {

SuperMenus::~SuperMenus() = default;
CollectSources::~CollectSources() = default;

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
    return std::unexpected(open_tabs_unavailable_text());
}

}  // namespace qm
