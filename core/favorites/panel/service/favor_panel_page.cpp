#include "core/favorites/panel/service/favor_panel_page.h"

#include <string>

#include "core/host/host_core.h"
#include "core/host/host_events.h"
#include "core/host/service/notice_toasts.h"

namespace qm {

void open_favor_panel_page(const HostCore& host, std::string_view folder_id) {
    const std::string id(folder_id);
    auto shown =
        host.services->favorites->show_favor_panel(Json{{"favorId", id}, {"folderId", id}});
    if (!shown) {
        show_warning_toast(host, kPanelPageMissingText);
        return;
    }
    emit_host_event(*host.state, "hostShow", Json{{"tab", "panel"}, {"id", id}});
}

}  // namespace qm
