/*
 * Opens the favorite panel for another surface's request and tells the user how it went. The id
 * goes to the favorites service as both the favorite and the folder; then either a "hostShow"
 * event is queued or a warning toast appears, never both.
 */
#include "core/favorites/panel/service/favor_panel_page.h"

#include <string>

#include "core/host/host_events.h"
#include "core/host/host_handle.h"
#include "core/host/host_services.h"
#include "core/host/service/notice_toasts.h"
#include "core/host/service/ui_language_service.h"

namespace qm {

void open_favor_panel_page(const HostCore& host, std::string_view folder_id) {
    const std::string id(folder_id);
    auto shown =
        host.services->favorites->show_favor_panel(Json{{"favorId", id}, {"folderId", id}});
    if (!shown) {
        show_warning_toast(host, panel_page_missing_text(host));
        return;
    }
    emit_host_event(*host.state, "hostShow", Json{{"tab", "panel"}, {"id", id}});
}

std::string_view panel_page_missing_text(const HostCore& host) {
    return host_ui_language_is_chinese(host) ? "页面不存在" : "The page does not exist";
}

}  // namespace qm
