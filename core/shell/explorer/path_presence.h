#pragma once
// Bounded questions whether a path exists: the test runs on a short-lived thread of its own and
// the caller waits for its answer at most a given time (50 ms unless told), so a network mount
// that does not answer never stalls a window or the folder history. No answer in time counts
// as present for every caller here.

#include <chrono>
#include <string_view>

namespace qm {

enum class PathPresence { Present, Missing, Unknown };

inline constexpr std::chrono::milliseconds kPathProbeLimit{50};

// Whether the path names an existing file or folder (links followed): Missing for an empty path
// or one holding a NUL; Unknown when the answer did not come within `limit` (the probe thread
// ends on its own and its late answer is dropped) or no thread could be started.
PathPresence probe_path_presence(std::string_view path,
                                 std::chrono::milliseconds limit = kPathProbeLimit);

// The same, answering Present only for an existing folder.
PathPresence probe_folder_presence(std::string_view path,
                                   std::chrono::milliseconds limit = kPathProbeLimit);

}  // namespace qm
