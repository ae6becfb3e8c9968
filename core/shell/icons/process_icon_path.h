#pragma once
// The executable of a running program named by its process key ("mousepad.exe"): the key's
// stem finds the first running process whose executable has that stem, and the executable's
// file name, as a key, must equal the key. Process keys carry ".exe" whatever the system (the
// capture adds it), so "mousepad.exe" finds /usr/bin/mousepad and "mousepad" finds nothing.

#include <optional>
#include <string>
#include <string_view>

#include "platform/api/processes.h"

namespace qm {

// The full path of the executable, when it names an existing regular file; none otherwise
// (a blank name, no such process, a process that cannot be examined, a name that differs).
std::optional<std::string> resolve_process_icon_path(const platform::Processes& processes,
                                                     std::string_view name);

}  // namespace qm
