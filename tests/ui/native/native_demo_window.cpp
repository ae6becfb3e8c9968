#include "tests/ui/native/native_demo_window.h"

#include <memory>

#include "core/host/host_core.h"

namespace qm::test {

NativeTestHost::NativeTestHost() {
    host = assemble_host_core(HostState{}, 0);
    host.process_mode = std::make_shared<ProcessMode>(nullptr);
    fakes.install(host);
}

}  // namespace qm::test
