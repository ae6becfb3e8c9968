#include "platform/api/desktop_opener.h"

namespace qm::platform {

DesktopOpener::~DesktopOpener() = default;

}  // namespace qm::platform
