#pragma once
// The host's handle on the global hotkey thread, the one thread that owns every hotkey
// registration. Other threads hand it the complete set of registrations and wait a bounded
// time for its answer.

#include <chrono>
#include <span>
#include <vector>

#include "core/input/hotkeys/hotkey_bindings.h"

namespace qm {

// How long a caller waits for the hotkey thread's answer.
inline constexpr std::chrono::milliseconds kHotkeyRequestTimeout{2000};

class HotkeyThreadHandle {
public:
    virtual ~HotkeyThreadHandle() = default;

    // Replaces the registered hotkeys with `registrations` and waits at most `timeout` for the
    // answer: one result per registration, in request order (error 0 = registered, else the
    // failure). Empty when the thread cannot be reached or does not answer in time.
    virtual std::vector<HotkeyRegistrationResult> send_hotkey_request(
        std::span<const HotkeyRegistration> registrations, std::chrono::milliseconds timeout) = 0;
};

}  // namespace qm
