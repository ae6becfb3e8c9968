#pragma once
// The environment a replacement process takes over from the one it replaces, when it does not
// simply inherit it: the program's own variables (the carried ones) travel in one command-line
// argument as a compact JSON object, base64url-encoded, and the replacement, first thing at its
// start, makes its carried variables exactly those. Only the relaunch with other rights sends
// one, which this desktop does not have; a start that is handed one still applies it.

#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/util/expected.h"

namespace qm {

inline constexpr std::string_view kRestartEnvironmentPrefix = "--stowlark-restart-environment=";
// The longest encoded environment a replacement accepts.
inline constexpr std::size_t kMaxRestartEnvironmentLength = 32768;

inline constexpr std::string_view kInvalidRestartEnvironmentMarker =
    "Invalid restart environment marker.";
inline constexpr std::string_view kInvalidRestartEnvironmentOverride =
    "Invalid restart environment override.";

// Whether a variable travels with a restart: its ASCII upper-case name begins with
// "STOWLARK_HOST_", "GALVORINE_", "STOWLARK_VEYRO_" or "WEBVIEW2_", or is
// "STOWLARK_DEBUG_ELEVATION".
bool is_carried_environment_name(std::string_view name);

// The carried variables a restart environment argument among `arguments` sets; none when there
// is no such argument; kInvalidRestartEnvironmentMarker or kInvalidRestartEnvironmentOverride
// when it cannot be used.
Expected<std::optional<std::map<std::string, std::string>>, std::string> decode_restart_environment(
    std::span<const std::string_view> arguments);

// Applies the restart environment argument among `arguments` to this process: every carried
// variable removed, then the received ones set. Nothing changes without such an argument or when
// it is refused (its error text). Runs before any other thread exists.
Expected<void, std::string> apply_restart_environment(std::span<const std::string_view> arguments);

}  // namespace qm
