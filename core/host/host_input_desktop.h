#pragma once
// The host's desktop as the input code sees it, for the code that checks a target window or
// sends simulated input on the host's behalf.

#include "core/input/simulated/simulated_input.h"

namespace qm {

struct HostCore;

// The host's desktop for target checks and simulated input: its platform's windows, sender,
// key state and clipboard, its own process, its headless flag (read now) and its log.
InputDesktop host_input_desktop(const HostCore& host);

}  // namespace qm
