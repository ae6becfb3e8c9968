#pragma once
// One folder open in a file-manager window, as the file menu and the super menu list them.

#include <cstdint>
#include <string>

namespace qm {

struct ExplorerWindowEntry {
    // The folder shown; may be empty when nothing could be resolved.
    std::string path;
    // The window's location name, or a fallback.
    std::string title;
    // The top-level file-manager window that shows the folder.
    std::uint64_t handle = 0;

    bool operator==(const ExplorerWindowEntry&) const = default;
};

}  // namespace qm
