#include "core/menu/service/super_menu_host_calls.h"

namespace qm {

SuperMenuLockedHost::~SuperMenuLockedHost() = default;
SuperMenuSessionHost::~SuperMenuSessionHost() = default;
SuperMenuOpeningHost::~SuperMenuOpeningHost() = default;
SuperMenuActionHost::~SuperMenuActionHost() = default;
SuperMenuNodeLoader::~SuperMenuNodeLoader() = default;
SuperMenuHostCalls::~SuperMenuHostCalls() = default;

}  // namespace qm
