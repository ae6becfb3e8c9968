#include "ui/history/window_routes.h"

namespace qm {
std::optional<std::string> normalize_main_route(std::string_view) { return std::nullopt; }
void apply_pending_route_request(ClipboardPreview&, uikit::Window&,
                                 uikit::Context<ClipboardPreview>&) {}
void open_main_route_or_notice(ClipboardPreview&, std::string_view, uikit::Window&,
                               uikit::Context<ClipboardPreview>&) {}
void spawn_open_log_task(ClipboardPreview&, uikit::Window&, uikit::Context<ClipboardPreview>&) {}
}  // namespace qm
