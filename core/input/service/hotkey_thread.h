#pragma once
// The global hotkey thread "stowlark-global-hotkey": the one thread that owns the program's
// message queue for hotkeys and every hotkey registration, and runs the host's hotkey callback
// for each press. Other threads hand it a complete set of registrations through the handle and
// wait a bounded time for the answer; dropping the handle stops the thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

#include "core/host/host_handle.h"
#include "core/input/hotkeys/hotkey_thread_handle.h"
#include "platform/api/thread_messages.h"

namespace qm {

// The hotkey thread's name.
inline constexpr std::string_view kGlobalHotkeyThreadName = "stowlark-global-hotkey";

// Wakes the hotkey thread for a queued request or a stop (both parameters 0).
inline constexpr std::uint32_t kHotkeyRequestMessage = platform::kAppMessageBase + 0x35;

// Runs the command of a pressed hotkey (the id it was registered under); on the hotkey thread.
using HotkeyCallback = std::function<void(std::int32_t command)>;

// Starts the hotkey thread over the host's platform (its thread messages and hotkey registrar)
// and returns its handle; null, starting nothing, in headless mode or when the thread cannot
// be started (logged as the warning "Could not start the global hotkey listener").
std::shared_ptr<HotkeyThreadHandle> start_global_hotkey_thread(const HostCore& host,
                                                               HotkeyCallback callback);

}  // namespace qm
