#include "platform/api/file_manager_locations.h"

namespace qm::platform {

FileManagerLocations::~FileManagerLocations() = default;

}  // namespace qm::platform
