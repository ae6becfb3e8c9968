#pragma once
// The quick-paste and sequential-paste settings (QuickPasteConfig.json).

#include <cstdint>
#include <string>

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
    bool enable_fifo_shortcut = true;
    std::int32_t burst_gap_seconds = 45;
    std::int32_t max_queue_length = 12;
    std::int32_t session_idle_seconds = 60;

    bool operator==(const QuickPasteConfig&) const = default;
};

}  // namespace qm
