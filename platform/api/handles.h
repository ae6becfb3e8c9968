#pragma once
// The names the desktop gives to windows, threads and processes.

#include <cstdint>

namespace qm::platform {

// A window of the desktop; 0 is no window. The same type as the host's WindowHandle.
using WindowId = std::uint64_t;

// A thread that owns a message queue (ThreadMessages) or a window; 0 is none.
using ThreadId = std::uint32_t;

// A process of the desktop; 0 is none.
using ProcessId = std::uint32_t;

}  // namespace qm::platform
