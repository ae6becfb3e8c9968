#pragma once
// One key event as the low-level keyboard procedure hands it to the key routers: when it
// happened, which key, pressed or released, and the modifiers held at that moment.

#include <cstdint>
#include <string>

namespace qm {

struct LowLevelKeyEvent {
    std::uint64_t time_ms = 0;      // monotonic event time in milliseconds
    std::uint32_t virtual_key = 0;  // Windows virtual-key number
    bool down = true;               // pressed (true) or released
    bool alt = false;
    bool ctrl = false;
    bool shift = false;
    bool win = false;
    std::string text;  // what a press types with those modifiers (UTF-8); empty when nothing

    bool operator==(const LowLevelKeyEvent&) const = default;
};

}  // namespace qm
