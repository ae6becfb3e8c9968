#pragma once
// The paste target as the host knows it (with the host's desktop for the input code,
// host_input_desktop.h): the rules that pick the window a paste goes to from the host's windows and
// the recently focused ones.

#include <cstdint>
#include <functional>
#include <string>

#include "core/clipboard/write/paste_input.h"
#include "core/host/host_input_desktop.h"
#include "core/input/simulated/simulated_input.h"
#include "core/input/target/paste_target.h"
#include "core/util/expected.h"

namespace qm {

struct HostCore;

// The newest recently focused window of another process, skipping the history window; else the
// last external foreground window; captured as a target.
Expected<InputTarget, std::string> resolve_paste_target(const HostCore& host);

// Gives the focus back to the paste target after `own_window` (0: the history window) took it;
// nothing when that window is not in front or no other window is known.
void refocus_paste_target(const HostCore& host, platform::WindowId own_window);

// Lets the history window leave the screen by its dismiss behaviour after a paste it asked for.
using SettleAfterPaste = std::function<void(const HostCore&)>;

// The target of a paste requested from `source_window` (0: unknown), brought to the front. A
// request from the history window, or one made while one of the program's windows is in front,
// goes to the window the user came from (then the history window settles first, for the
// former); any other request goes to the foreground window.
Expected<InputTarget, std::string> resolve_source_paste_target(const HostCore& host,
                                                               std::int64_t source_window,
                                                               const SettleAfterPaste& settle);

}  // namespace qm
