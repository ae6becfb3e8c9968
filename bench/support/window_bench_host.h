#pragma once
// A host for the window benchmarks: a fresh data root under the test root (Configs made, no
// configuration files, so every form shows its defaults), the in-memory desktop, a logger that
// drops its lines and the host-service fakes. The data root goes with the host.

#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <utility>

#include <spdlog/logger.h>
#include <spdlog/sinks/null_sink.h>

#include "core/config/data_layout.h"
#include "core/host/host_handle.h"
#include "core/host/process_mode.h"
#include "core/util/uuid.h"
#include "platform/sim/sim_desktop.h"
#include "tests/support/blank_host.h"
#include "tests/support/host_fakes.h"
#include "tests/support/test_root.h"

namespace qm::bench {

class WindowBenchHost {
public:
    // `name` names the data root ("<name>-<uuid>") and the logger.
    explicit WindowBenchHost(const std::string& name)
        : root_(std::filesystem::path(qm::test::test_root()) / (name + "-" + new_uuid_hex())) {
        core = test::blank_host_core_with_settings_handles();
        core.layout = std::make_shared<const DataLayout>(make_data_layout(root_));
        std::filesystem::create_directories(core.layout->configs);
        core.platform = desktop_.platform();
        core.process_mode = std::make_shared<ProcessMode>(core.platform->system);
        core.log =
            std::make_shared<spdlog::logger>(name, std::make_shared<spdlog::sinks::null_sink_mt>());
        fakes_.install(core);
    }
    ~WindowBenchHost() {
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }
    WindowBenchHost(const WindowBenchHost&) = delete;
    WindowBenchHost& operator=(const WindowBenchHost&) = delete;

    const std::filesystem::path& root() const { return root_; }

    HostCore core;

private:
    std::filesystem::path root_;
    platform::SimDesktop desktop_;
    test::FakeServices fakes_;
};

}  // namespace qm::bench
