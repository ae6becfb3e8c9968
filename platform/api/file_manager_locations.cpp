#include "platform/api/file_manager_locations.h"

namespace qm::platform {

FileManagerLocations::~FileManagerLocations() = default;

Expected<std::optional<PublishedLocations>, std::string>
UnavailableFileManagerLocations::published_locations() const {
    return std::unexpected(
        std::string("Reading the file manager's open folders is not available in this process."));
}

}  // namespace qm::platform
