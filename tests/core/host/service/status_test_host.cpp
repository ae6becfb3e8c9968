#include "tests/core/host/service/status_test_host.h"

#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "core/host/host_core.h"
#include "tests/support/favorites_test_context.h"

namespace qm::test {

StatusHost::StatusHost() {
    HostState state;
    state.data_location.default_root = folder / "local" / "StowLark";
    state.data_location.documents_folder = folder / "documents";
    host = assemble_host_core(std::move(state), 0);
    host.layout = std::make_shared<const DataLayout>(make_data_layout(folder / "data"));
    host.store = std::make_shared<Guarded<StoreConnection>>();
    host.platform = desktop.platform();
    host.process_mode = std::make_shared<ProcessMode>(desktop.platform()->system);
    host.log = std::make_shared<spdlog::logger>(
        "status-test", std::make_shared<spdlog::sinks::ostream_sink_mt>(*log_text));
    host.log->set_pattern("%l %v");
    fakes.surfaces->on_push_surface_request = [requests = surface_requests](
                                                  HostState&, std::uint8_t kind, Json, bool) {
        requests->push_back(kind);
    };
    fakes.install(host);
    install_favorites_test_context(host);
}

std::vector<HostEvent> StatusHost::events() const {
    return drain_host_events(*host.state->lock());
}

}  // namespace qm::test
