#pragma once
// Global hotkeys: a key chord registered for the whole desktop under an id. A press of the chord
// is posted as kHotkeyMessage (wparam = the id) to the message queue of the thread that
// registered it (ThreadMessages), so one thread owns every registration and sees every press.

#include <cstdint>

#include "platform/api/handles.h"

namespace qm::platform {

// Modifier bits of a chord (the Windows MOD_ values, the program's hotkey vocabulary).
inline constexpr std::uint32_t kModAlt = 0x0001;
inline constexpr std::uint32_t kModControl = 0x0002;
inline constexpr std::uint32_t kModShift = 0x0004;
inline constexpr std::uint32_t kModWin = 0x0008;
// Holding the chord does not repeat the press.
inline constexpr std::uint32_t kModNoRepeat = 0x4000;

// The system error of a chord that is already registered (by this or another program).
inline constexpr std::uint32_t kHotkeyAlreadyRegistered = 1409;
// The system error of a registration whose owner thread has no open message queue.
inline constexpr std::uint32_t kHotkeyInvalidOwner = 1400;

// A key (Windows virtual-key number) with modifier bits.
struct HotkeyChord {
    std::uint32_t modifiers = 0;
    std::uint32_t key = 0;

    bool operator==(const HotkeyChord&) const = default;
};

// Registering and unregistering global hotkeys.
class HotkeyRegistrar {
public:
    virtual ~HotkeyRegistrar();

    // Registers the chord under `id` for the queue of thread `owner`; 0 on success, else the
    // system error code (kHotkeyAlreadyRegistered when the chord is taken or `owner` already
    // has `id`; kHotkeyInvalidOwner when `owner` has no open queue). The kModNoRepeat bit does
    // not make a chord different. Closing the owner's queue unregisters its hotkeys.
    virtual std::uint32_t register_hotkey(ThreadId owner, std::uint32_t id, HotkeyChord chord) = 0;
    // Unregisters `id` of `owner`; false when it was not registered.
    virtual bool unregister_hotkey(ThreadId owner, std::uint32_t id) = 0;
};

}  // namespace qm::platform
