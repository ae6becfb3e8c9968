/*
 * Builds the host in dependency order: a blank core, the data layout, the simulated platform, the
 * process mode over that platform's system part, a logger whose null sink drops its lines, and
 * last the fakes, installed into the filled host.
 */
#include "tests/core/shell/service/files_test_host.h"

#include <spdlog/sinks/null_sink.h>
#include <spdlog/spdlog.h>

#include <filesystem>
#include <memory>
#include <vector>

#include "core/host/host_handle.h"
#include "tests/support/blank_host.h"
#include "tests/support/host_state_access.h"

namespace qm::test {

FilesHost::FilesHost() {
    host = blank_host_core(0);
    // canonical resolves links and throws on a missing path, so the test folder must already exist
    // here.
    host.layout = std::make_shared<const DataLayout>(
        make_data_layout(std::filesystem::canonical(folder.path()) / "data"));
    std::filesystem::create_directories(host.layout->configs);
    host.platform = desktop.platform();
    host.process_mode = std::make_shared<ProcessMode>(desktop.platform()->system);
    host.log = std::make_shared<spdlog::logger>("files-test",
                                                std::make_shared<spdlog::sinks::null_sink_mt>());
    fakes.install(host);
}

std::vector<HostEvent> FilesHost::events() const {
    return take_host_events(host);
}

}  // namespace qm::test
