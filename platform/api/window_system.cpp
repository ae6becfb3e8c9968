#include "platform/api/window_system.h"

namespace qm::platform {

WindowSystem::~WindowSystem() = default;

}  // namespace qm::platform
