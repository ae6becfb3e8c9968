#pragma once
// The quick-paste and sequential-paste settings (QuickPasteConfig.json) and their JSON reader and
// writer. Keys are PascalCase; the reader matches them exactly (the compatibility pass of the
// configuration reader repairs letter case and makes the three vocabulary texts canonical first).

#include <cstdint>
#include <string>

#include "core/util/expected.h"
#include "core/util/json.h"

namespace qm {

// Twelve fields in the order of the JSON form. A default-built value is the default record.
struct QuickPasteConfig {
    std::int32_t list_limit = 25;
    std::string mouse_wheel_trigger = "none";  // "none", "x1" or "x2"
    bool remember_selection = true;
    std::int32_t selection_memory_seconds = 10;
    std::string shortcut1_action = "Auto";  // "Auto", "Simulate", "Open" or "None"
    std::string shortcut2_action = "Auto";
    bool enable_delete_shortcut = true;
    bool enable_paste_enter_shortcut = true;
    bool enable_sequential_paste_shortcut = true;
    std::int32_t burst_gap_seconds = 45;
    std::int32_t max_queue_length = 12;
    std::int32_t session_idle_seconds = 60;

    bool operator==(const QuickPasteConfig&) const = default;
};

// The record as an object with its twelve keys in field order (ListLimit .. SessionIdleSeconds).
Json write_quick_paste_config(const QuickPasteConfig& config);

// Reads the record from an object (keys matched exactly, other keys skipped; a missing
// MouseWheelTrigger is "none", any other missing key fails naming the first one) or from an
// array of exactly twelve values in field order (a missing MouseWheelTrigger alone cannot
// shorten it). Null, a fraction, an integer beyond 32 bits or a text where a switch belongs fail;
// the error names the field or "struct QuickPasteConfig".
Expected<QuickPasteConfig, std::string> deserialize_quick_paste_config(const Json& value);

}  // namespace qm
