#include "platform/api/display.h"

namespace qm::platform {

Display::~Display() = default;

}  // namespace qm::platform
