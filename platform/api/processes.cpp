#include "platform/api/processes.h"

namespace qm::platform {

Processes::~Processes() = default;

}  // namespace qm::platform
