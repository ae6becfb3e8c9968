#pragma once
// A host built by hand over the simulated desktop for the input tests: every shared member the
// hooks and the hotkey application touch, and fakes of the services the test programs.

#include <spdlog/logger.h>
#include <spdlog/sinks/ostream_sink.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>

#include "core/host/host_core.h"
#include "core/host/process_mode.h"
#include "core/input/hotkeys/hotkey_thread_handle.h"
#include "core/input/service/ll_hooks.h"
#include "platform/sim/sim_desktop.h"
#include "tests/support/host_fakes.h"

namespace qm::test {

struct InputTestHost {
    explicit InputTestHost(std::shared_ptr<const WindowMoveRegistry> window_moves = nullptr) {
        host.state = std::make_shared<Guarded<HostState>>();
        host.input_busy = std::make_shared<std::atomic<bool>>(false);
        host.hotkey_thread = std::make_shared<Guarded<std::shared_ptr<HotkeyThreadHandle>>>();
        host.platform = desktop.platform();
        host.process_mode = std::make_shared<ProcessMode>(host.platform->system);
        fakes.install(host);
        host.log = std::make_shared<spdlog::logger>(
            "input-test", std::make_shared<spdlog::sinks::ostream_sink_mt>(log_text));
        hooks = std::make_shared<LowLevelHooks>(std::move(window_moves));
        host.low_level_hooks = hooks;
    }

    std::string log() const {
        host.log->flush();
        return log_text.str();
    }

    platform::SimDesktop desktop;
    FakeServices fakes;
    std::ostringstream log_text;
    HostCore host;
    std::shared_ptr<LowLevelHooks> hooks;
};

}  // namespace qm::test
