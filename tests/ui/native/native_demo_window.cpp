/*
 * Builds the native tests' host from a blank core, then installs the service fakes into it.
 */
#include "tests/ui/native/native_demo_window.h"

#include <memory>

#include "core/host/host_handle.h"
#include "tests/support/blank_host.h"

namespace qm::test {

NativeTestHost::NativeTestHost() {
    host = blank_host_core(0);
    host.process_mode = std::make_shared<ProcessMode>(nullptr);
    fakes.install(host);
}

}  // namespace qm::test
