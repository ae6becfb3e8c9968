#pragma once
// The parts the host's menu service is made of in this program: the root builder of every menu
// action, the loaders of the folder nodes and the context menus, the gathering of a session's
// context, the open-tabs refresh and the window thumbnails, each bound to the platform's desktop
// it reads.

#include <memory>

#include "core/menu/service/host_sessions/host_menu_sessions.h"

namespace qm::platform {
struct Platform;
}  // namespace qm::platform

namespace qm {

// `headless`: the process touches no other program's window, captures no screen and starts no
// desktop watcher.
HostMenuSessionParts make_super_menu_parts(const std::shared_ptr<platform::Platform>& platform,
                                           bool headless);

}  // namespace qm
