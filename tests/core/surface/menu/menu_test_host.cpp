#include "tests/core/surface/menu/menu_test_host.h"

#include <cstdint>
#include <string>

#include "core/host/host_core.h"
#include "core/menu/super_menu_state_record.h"

namespace qm::test {

void show_menu_of(const HostCore& host, const std::string& session_id, std::uint32_t generation) {
    auto state = host.state->lock();
    state->overlay_window = kMenuWindow;
    state->history_window_active = true;
    const SuperMenuAccess menu_state = host.services->super_menu->lock();
    menu_state->super_menu_open = true;
    menu_state->super_menu_session_id = session_id;
    menu_state->super_menu.generation = static_cast<std::int32_t>(generation);
}

}  // namespace qm::test
