#include "tests/support/blank_host.h"

#include "core/host/host_core.h"

namespace qm::test {

HostCore blank_host_core(std::uint16_t api_port) {
    return assemble_host_core(HostState{}, api_port);
}

}  // namespace qm::test
