#pragma once
// The host's ends of the global hotkey thread: applying the hotkey settings (bindings, the
// registrations handed to the thread, the quick-paste keyboard chord and side button that the
// low-level hooks watch) and running the command of a hotkey that fired.

#include <cstdint>

#include "core/host/host_handle.h"
#include "core/input/hotkeys/hotkey_thread_handle.h"

namespace qm {

// Rebuilds the hotkey bindings from the settings, registers them through the hotkey thread
// (when one runs; at most kHotkeyRequestTimeout of waiting, never under the HostState lock),
// and installs the quick-paste trigger in the input-routing state. A running quick-paste
// session ends only when the trigger changed. Never fails: problems end as binding notices.
void apply_global_hotkeys(const HostCore& host);

// Runs the command of a fired hotkey: 1 and 3 the verb "clip toggle", 2 "panel show_or_hide"
// (the favorite panel on the default folder, or its hiding), 4 the super menu; other numbers nothing. Failures are logged as warnings.
void handle_global_hotkey(const HostCore& host, std::int32_t command);

}  // namespace qm
