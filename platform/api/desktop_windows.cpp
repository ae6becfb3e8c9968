#include "platform/api/desktop_windows.h"

namespace qm::platform {

DesktopWindows::~DesktopWindows() = default;

}  // namespace qm::platform
