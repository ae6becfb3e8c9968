#pragma once
// Replacing the running process by a fresh one: the final window placement is saved, the
// successor is launched with the restart hand-off, and the user interface is asked to quit.
// A headless process never replaces itself.

#include <string_view>

#include "core/config/ui_language/ui_text_pair.h"
#include "core/util/json.h"

namespace qm {

struct HostCore;

// What a headless process answers instead of restarting.
inline constexpr std::string_view kHeadlessRestartMessage =
    "Headless host skips the process replacement so that the older edition's host keeps "
    "running.";
// The toast shown (in both UI languages) when the successor could not be launched.
inline constexpr UiTextPair kRestartFailedToast{"重启失败，当前程序继续运行。",
                                                "The restart failed; the program keeps running."};

// The title of that toast.
inline constexpr UiTextPair kRestartToastTitle{"重启", "Restart"};

// Restarts the process; `ordinary_permissions` asks the successor to run without elevation.
// Answers {"ok": true} once the successor is on its way and the quit request is queued;
// {"ok": true, "restart": false, "message": kHeadlessRestartMessage} in a headless process
// (nothing else happens); {"ok": false, "restart": false, "error": text} when the hand-off
// failed (logged, error toast shown, the process keeps running). The window placement is saved
// before the hand-off and stays saved when it fails.
Json restart_host_process(const HostCore& host, bool ordinary_permissions);

}  // namespace qm
