#include "core/menu/service/super_menu_host_calls.h"

namespace qm {

SuperMenuLockedHost::~SuperMenuLockedHost() = default;
SuperMenuHostCalls::~SuperMenuHostCalls() = default;

}  // namespace qm
