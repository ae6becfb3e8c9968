#include "platform/api/hotkey_registrar.h"

namespace qm::platform {

HotkeyRegistrar::~HotkeyRegistrar() = default;

}  // namespace qm::platform
