/*
 * Chooses by session type alone whether a warning is due: an unset type or one other than
 * "wayland" gives none, and "Wayland" matches too because the comparison ignores ASCII case.
 */
#include "platform/linux/session_notice.h"

#include "core/util/text.h"

namespace qm::platform {

std::optional<std::string> wayland_session_notice(std::optional<std::string_view> session_type) {
    if (!session_type || !equals_ascii_ci(*session_type, "wayland")) {
        return std::nullopt;
    }
    return "This is a Wayland session: Quillmarsh runs as an X11 client on XWayland. Its global "
           "hotkeys, key and mouse observation and simulated input reach only X11 windows, not "
           "Wayland-native ones, whose windows it does not see as the foreground either; the "
           "clipboard is shared with Wayland-native programs only as far as XWayland bridges "
           "it.";
}

}  // namespace qm::platform
