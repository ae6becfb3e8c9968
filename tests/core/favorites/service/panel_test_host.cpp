/*
 * Copies the root order out of the host's cached configuration while the state lock is held.
 */
#include "tests/core/favorites/service/panel_test_host.h"

#include <string>
#include <vector>

#include "core/host/host_core.h"

namespace qm::test {

std::vector<std::string> PanelTestHost::cached_root_order() const {
    return host.state->lock()->global_config.favor.root_children;
}

}  // namespace qm::test
