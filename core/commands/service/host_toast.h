#pragma once
// Host toasts: the short notices host operations show the user (results, warnings, errors).
// A toast is one JSON payload queued as the host event "toast" together with the request that
// wakes the copy-toast window.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/util/json.h"

namespace qm {

struct HostCore;

// Toast durations are held to this range (milliseconds).
inline constexpr std::int32_t kMinToastDurationMs = 1200;
inline constexpr std::int32_t kMaxToastDurationMs = 15000;
// How long the warnings and errors of host operations stay (milliseconds).
inline constexpr std::int32_t kAlertToastDurationMs = 4200;

// A placement text as the toast payload names it: "bottom-right", "top-right", else
// "bottom-center". "-" and "_" are ignored and ASCII letter case too ("Bottom_Right").
std::string normalize_toast_placement(std::string_view text);

// The "toast" payload: "kind" (trimmed, ASCII lower case, "info" when blank), "placement" (as
// given), then "message" (trimmed, when not blank), "title" (trimmed, when given and not blank),
// "durationMs" (when given and above 0, held to 1200..15000) and "clipItem" (when given), in
// this order. None when the message is blank and no clip item is given: nothing to show.
std::optional<Json> build_toast_payload(std::string_view message, std::string_view kind,
                                        std::optional<std::string_view> title,
                                        std::optional<std::int32_t> duration_ms,
                                        std::string_view placement,
                                        const std::optional<Json>& clip_item = std::nullopt);

// Queues a toast as it stands: `placement` is used unchanged (already normalised). The payload
// is build_toast_payload's; none, nothing is shown. Otherwise, under the HostState lock, the
// copy-toast window is woken and the "toast" event queued.
void emit_toast_event(const HostCore& host, std::string_view message, std::string_view kind,
                      std::optional<std::string_view> title,
                      std::optional<std::int32_t> duration_ms, std::string_view placement,
                      const std::optional<Json>& clip_item);

// Shows a toast: the given placement when it is not blank, else the configured copy-toast
// placement, normalised; then, under the HostState lock, the copy-toast window is woken and the
// "toast" event queued. A blank message shows nothing. Never fails.
void show_host_toast(const HostCore& host, std::string_view message, std::string_view kind,
                     std::optional<std::string_view> title, std::optional<std::int32_t> duration_ms,
                     std::optional<std::string_view> placement = std::nullopt);

}  // namespace qm
