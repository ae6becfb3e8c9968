#pragma once
// Opening the favorite panel on a folder from a surface's request.

#include <string_view>

namespace qm {

struct HostCore;

// The warning a missing panel page shows, in the host's UI language (that of the toast's title).
std::string_view panel_page_missing_text(const HostCore& host);

// Asks the favorites service's show_favor_panel for {favorId: id, folderId: id}; on success
// queues the host event "hostShow" with {tab: "panel", id}; on failure drops its message and
// shows the warning toast "页面不存在". The caller's request never fails because of it.
void open_favor_panel_page(const HostCore& host, std::string_view folder_id);

}  // namespace qm
