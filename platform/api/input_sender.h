#pragma once
// Simulated keyboard input: key events handed to the desktop as if the user typed them. A batch
// goes in one call so that no other input lands between its events (a chord always travels in
// one batch). The program's own keyboard hook recognises these events by the marker they carry.

#include <cstdint>
#include <span>
#include <string>

#include "core/util/expected.h"

namespace qm::platform {

// Flags of a simulated key event (the Windows KEYEVENTF_ bits, the program's vocabulary).
inline constexpr std::uint32_t kKeyEventExtendedKey = 0x0001;  // the key of the extended block
inline constexpr std::uint32_t kKeyEventKeyUp = 0x0002;        // a release; else a press
// The event types one UTF-16 unit: `scan_code` holds the unit and `virtual_key` is 0. A
// character outside the Basic Multilingual Plane comes as its two surrogates, high first.
inline constexpr std::uint32_t kKeyEventUnicode = 0x0004;

// The virtual key under which a hook sees a typed Unicode unit (VK_PACKET).
inline constexpr std::uint32_t kVirtualKeyPacket = 0xE7;

// One simulated key event.
struct KeyboardInputEvent {
    std::uint32_t virtual_key = 0;  // Windows virtual-key number; 0 for a Unicode event
    std::uint16_t scan_code = 0;    // the UTF-16 unit of a Unicode event; else 0
    std::uint32_t flags = 0;        // kKeyEvent... bits
    std::uint64_t extra_info = 0;   // the sender's marker, shown to the low-level keyboard hooks

    bool operator==(const KeyboardInputEvent&) const = default;
};

// Sending simulated keyboard input.
class InputSender {
public:
    virtual ~InputSender();

    // Sends the events in order as one batch and answers how many the desktop took: the first
    // `n` of the batch, all of them unless something stopped the send partway (keys pressed by
    // the part sent then stay held until the caller releases them). An error text when nothing
    // was sent because the batch cannot be sent (a key the keyboard does not have, no desktop).
    virtual Expected<std::uint32_t, std::string> send_keyboard_input(
        std::span<const KeyboardInputEvent> events) = 0;
};

}  // namespace qm::platform
