#include "ui/native/tool_window.h"

#include "ui/native/detail/window_records.h"
#include "uikit/window.h"

namespace qm {
namespace {

NativeResult not_built() {
    return std::unexpected(std::string("not available"));
}

}  // namespace

NativeResult set_window_noactivate(uikit::Window&, bool) {
    return not_built();
}
NativeResult apply_tool_window_style(uikit::Window&) {
    return not_built();
}
NativeResult strip_overlay_frame(uikit::Window&) {
    return not_built();
}
NativeResult bring_window_to_foreground(uikit::Window&) {
    return not_built();
}
NativeResult post_noactivate_policy(uikit::Window&, bool) {
    return not_built();
}
NativeResult post_topmost_without_activation(uikit::Window&, bool, bool) {
    return not_built();
}
NativeResult post_clipboard_caption_drag(uikit::Window&, const HostCore&) {
    return not_built();
}
NativeResult post_caption_drag_task(uikit::Window&, const HostCore&, std::string_view) {
    return not_built();
}

}  // namespace qm
