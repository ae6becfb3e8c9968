#pragma once
// The folders a desktop file manager says it shows, where it publishes them: per window (each
// window's id as the file manager names it, with the locations of its tabs) or as one list.

#include <optional>
#include <string>
#include <vector>

#include "core/util/expected.h"
#include "platform/api/handles.h"

namespace qm::platform {

// One window of the file manager as it publishes it. `window_id` is the file manager's own
// name for the window (empty when only a flat list is published); `locations` are URIs,
// "file://" ones for local folders, in the order given.
struct PublishedFolderWindow {
    std::string window_id;
    std::vector<std::string> locations;

    bool operator==(const PublishedFolderWindow&) const = default;
};

struct PublishedLocations {
    // One entry per window when `per_window`; else one entry with every location.
    std::vector<PublishedFolderWindow> windows;
    bool per_window = false;
    // The file manager's process, 0 when not known.
    ProcessId owner_process = 0;

    bool operator==(const PublishedLocations&) const = default;
};

class FileManagerLocations {
public:
    virtual ~FileManagerLocations();

    // What the file manager publishes now. None when no file manager publishes its folders
    // (none runs, or the one that runs does not publish them); the error text when the file
    // manager or the bus did not answer in time or failed.
    virtual Expected<std::optional<PublishedLocations>, std::string> published_locations()
        const = 0;
};

}  // namespace qm::platform
