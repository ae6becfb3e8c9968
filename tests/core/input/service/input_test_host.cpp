#include "tests/core/input/service/input_test_host.h"

#include <spdlog/logger.h>
#include <spdlog/sinks/ostream_sink.h>

#include <atomic>
#include <memory>
#include <utility>

#include "core/host/host_core.h"

namespace qm::test {

InputTestHost::InputTestHost(std::shared_ptr<const WindowMoveRegistry> window_moves,
                             std::shared_ptr<const InputClock> clock) {
    host.state = std::make_shared<Guarded<HostState>>();
    host.input_busy = std::make_shared<std::atomic<bool>>(false);
    host.hotkey_thread = std::make_shared<Guarded<std::shared_ptr<HotkeyThreadHandle>>>();
    host.platform = desktop.platform();
    host.process_mode = std::make_shared<ProcessMode>(host.platform->system);
    fakes.install(host);
    host.log = std::make_shared<spdlog::logger>(
        "input-test", std::make_shared<spdlog::sinks::ostream_sink_mt>(log_text));
    hooks = std::make_shared<LowLevelHooks>(std::move(window_moves), std::move(clock));
    host.low_level_hooks = hooks;
}

}  // namespace qm::test
