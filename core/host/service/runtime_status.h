#pragma once
// Two read-only status reports: which build and which user-interface runtime is running, and
// whether the outside launcher is connected over its pipe. The management window's home page
// and the loopback API's application-information and launcher routes return them.

#include <optional>
#include <string_view>

#include "core/config/runtime_labels.h"
#include "core/util/json.h"

namespace qm {

struct HostCore;

// The program's version text.
inline constexpr std::string_view kProgramVersion = "0.31.14";
// The host back end's identifier.
inline constexpr std::string_view kHostBackend = "native";

// The variable the start-up sets to the active renderer's short name.
inline constexpr std::string_view kUiRendererVariable = "STOWLARK_UI_RENDERER";
// The short name the start-up writes there for the native (drawn by the program) UI.
inline constexpr std::string_view kNativeRendererName = "native";
// The runtime labels and the runtime status's launcher hint are in core/config/runtime_labels.h.
// The hint the loopback API's launcher route shows while no launcher is connected.
inline constexpr std::string_view kLauncherRouteHint =
    "Start Galvorine in Ulvoran so the Ulvoran-side pipe RPC session can connect.";

// The runtime label for the renderer variable's raw value (none when unset): the native label
// only for exactly kNativeRendererName in valid UTF-8 (no trimming, case-sensitive).
std::string_view ui_runtime_label(std::optional<std::string_view> renderer_variable);

// {"connected", "pipes": [primary, V2], "pipe": the session's pipe name or the primary name,
// "hint": "" when connected, else `hint`}, from the installed launcher-session pick (not
// installed counts as not connected).
Json describe_launcher_pipe_status(const HostCore& host, std::string_view hint);

// {"stowLark": {"fileVersion", "assemblyVersion", "isDebugConfiguration", "buildConfiguration"
// (CMake's name of the build's configuration: "Release", "RelWithDebInfo", ...), "runtime",
// "backend"}, "ulvoran": the launcher pipe status with kRuntimeStatusLauncherHint}.
Json describe_runtime_status(const HostCore& host);

}  // namespace qm
