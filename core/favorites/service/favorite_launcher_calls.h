#pragma once
// The favorites' calls to the outside launcher's browser methods (the current tab, bookmarks):
// one guarded call over the connected launcher session.

#include <string_view>

#include "core/util/expected.h"
#include "core/util/json.h"

namespace qm {

struct HostCore;

// The message when no launcher session is connected (one text whatever the UI language).
inline constexpr std::string_view kLauncherBrowserUnavailableText =
    "无法获取浏览器标签，请确认 Ulvoran 插件与浏览器扩展已连接";

// Calls `method` without parameters on the connected launcher session and waits at most 4 s:
// its result, or the link's error unchanged; kLauncherBrowserUnavailableText without a session.
Expected<Json, std::string> call_launcher_browser_method(const HostCore& host,
                                                         std::string_view method);

}  // namespace qm
