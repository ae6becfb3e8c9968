#include "ui/app/composition_root.h"

#include <utility>

#include "core/host/process_lifecycle.h"
#include "core/host/service/start/host_start.h"
#include "core/util/expected.h"
#include "platform/api/system_info.h"
#include "platform/sim/sim_desktop.h"
#include "ui/app/native_host_service.h"

namespace qm {

namespace {

// This build's part of the process lifecycle: the final window save flushes the pending window
// placements and runs the exit history retention. The rest is not built yet.
class NativeProcessLifecycle final : public UnavailableProcessLifecycle {
public:
    explicit NativeProcessLifecycle(std::shared_ptr<WindowStateStore> window_states)
        : window_states_(std::move(window_states)) {}

    void save_final_window_state(const HostCore& host) const override {
        qm::save_final_window_state(host, *window_states_);
    }

private:
    std::shared_ptr<WindowStateStore> window_states_;
};

}  // namespace

// There is no desktop backend yet, so every process uses the in-memory desktop.
std::shared_ptr<platform::Platform> process_platform() {
    const platform::SimDesktop desktop;
    auto platform = std::make_shared<platform::Platform>(*desktop.platform());
    platform->system = platform::process_system_info();
    return platform;
}

Expected<HostCore, std::string> build_process_host(ProcessHostParts parts) {
    HostStartOptions start(parts.log);
    start.layout = std::move(parts.layout);
    start.data_location = std::move(parts.data_location);
    start.api_port = parts.api_port;
    start.platform = std::move(parts.platform);
    start.process_mode = std::move(parts.process_mode);
    start.services.lifecycle =
        std::make_shared<const NativeProcessLifecycle>(std::move(parts.window_states));
    return build_host_core(std::move(start));
}

}  // namespace qm
