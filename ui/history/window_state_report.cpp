#include "ui/history/window_state_report.h"

namespace qm {
void count_view_render(PreviewRenderStats&) {}
void count_row_built(PreviewRenderStats&, const std::string&) {}
Json build_window_state_report(const ClipboardPreview&, uikit::Window&, uikit::App&) {
    return Json::object();
}
}  // namespace qm
