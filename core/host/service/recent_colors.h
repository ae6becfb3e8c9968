#pragma once
// The colours the settings form's colour picker offers as picked last: the host's copy of the
// UI preferences' recent colours, and remembering a newly picked colour in it and in the
// preferences file.

#include <string>
#include <string_view>
#include <vector>

#include "core/util/expected.h"

namespace qm {

struct HostCore;

// The recent colours ("#AARRGGBB", most recent first), copied under the HostState lock.
std::vector<std::string> get_recent_colors(const HostCore& host);

// Puts a picked colour ("#RRGGBB" or "#AARRGGBB", see remember_recent_color) at the front of the
// recent colours. The preferences file is written under settings_write_lock (which serialises
// every writer of that file) without the HostState lock; the host's copy is replaced only once
// the file is written. A text that is no such colour changes and writes nothing and succeeds.
// On failure the writer's error text, and the host's copy stays as it was.
Expected<void, std::string> remember_picked_color(const HostCore& host, std::string_view color);

}  // namespace qm
