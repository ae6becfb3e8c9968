/*
 * The foreground presentation is refused here: posting and presenting fail with "not available",
 * undoing succeeds without touching the window, and none is ever reported.
 */
#include "ui/native/main_window_foreground.h"

namespace qm {

NativeResult post_host_focus_task(uikit::Window&, const HostCore&) {
    return std::unexpected(std::string("not available"));
}
NativeResult present_main_window_foreground(const HostCore&, uikit::Window&) {
    return std::unexpected(std::string("not available"));
}
NativeResult undo_foreground_presentation(uikit::Window&) {
    return {};
}
bool has_foreground_presentation(uikit::Window&) {
    return false;
}

}  // namespace qm
