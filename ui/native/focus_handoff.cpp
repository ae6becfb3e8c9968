#include "ui/native/focus_handoff.h"

namespace qm {

NativeResult request_clipboard_host_focus(uikit::Window&, const HostCore&) {
    return std::unexpected(std::string("not available"));
}
NativeResult request_panel_host_focus(uikit::Window&, const HostCore&) {
    return std::unexpected(std::string("not available"));
}
std::string current_clipboard_route(const HostCore&) {
    return "/clipboard";
}
bool clipboard_input_session_active(const HostCore&) {
    return false;
}
bool panel_input_session_active(const HostCore&) {
    return false;
}

}  // namespace qm
