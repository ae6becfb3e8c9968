#include "platform/api/window_descriptions.h"

namespace qm::platform {

WindowDescriptions::~WindowDescriptions() = default;

}  // namespace qm::platform
