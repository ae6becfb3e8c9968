#pragma once
// What the desktop session takes away from a live process that works as an X11 client.

#include <optional>
#include <string>
#include <string_view>

namespace qm::platform {

// The warning a live process logs once in a Wayland session (XDG_SESSION_TYPE "wayland", in any
// letter case), where it runs on XWayland: what Wayland does not give an X11 client. None in
// any other session.
std::optional<std::string> wayland_session_notice(std::optional<std::string_view> session_type);

}  // namespace qm::platform
