#pragma once
// The values of the runtime status report that its readers tell apart: the labels of the two
// user-interface runtimes and the hint shown while no launcher is connected. Below the host, so
// that the windows that show the report read them without the host's services.

#include <string_view>

namespace qm {

// The runtime labels: the native UI, and the older web-view shell (every other value).
inline constexpr std::string_view kNativeRuntimeLabel = "native-ui";
inline constexpr std::string_view kWebViewRuntimeLabel = "webview-shell";

// The hint the runtime status shows while no launcher is connected.
inline constexpr std::string_view kRuntimeStatusLauncherHint =
    "Start Galvorine in Ulvoran and wait for the verb-pipe connection.";

}  // namespace qm
