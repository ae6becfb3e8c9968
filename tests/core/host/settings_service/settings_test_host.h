#pragma once
// A small host for the settings-service tests: the state with its shared capture and
// folder-history handles, a data root in a fresh test folder (Configs created, no files), a
// simulated desktop as the platform, a logger that drops its lines, and operation doubles the
// test installs in `ops`.

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <spdlog/logger.h>
#include <spdlog/sinks/null_sink.h>

#include "core/config/data_layout.h"
#include "core/host/state/host_core.h"
#include "core/host/state/host_events.h"
#include "core/host/state/host_operations.h"
#include "core/host/state/process_mode.h"
#include "core/util/json.h"
#include "platform/sim/sim_desktop.h"
#include "tests/support/temp_folder.h"

namespace qm::test {

class SettingsTestHost {
public:
    SettingsTestHost() {
        HostState state;
        state.layout = make_data_layout(folder.path() / "root");
        std::filesystem::create_directories(state.layout.configs);
        state.capture_settings = CaptureSettingsHandles{
            std::make_shared<std::atomic<bool>>(state.clip_config.allow_duplicate_copy),
            std::make_shared<std::atomic<bool>>(state.clip_config.clip_monitor_on),
            std::make_shared<std::atomic<bool>>(state.clip_config.collect_ulvoran_steps),
            std::make_shared<std::atomic<bool>>(state.clip_config.ignore_white_space),
            std::make_shared<Guarded<std::string>>(state.clip_config.black_list),
            std::make_shared<Guarded<std::string>>(state.clip_config.text_process_expression),
        };
        state.reopen_history = ReopenHistoryHandles{
            std::make_shared<std::atomic<bool>>(state.global_config.user.save_re_open_history),
            std::make_shared<std::atomic<std::uint32_t>>(
                static_cast<std::uint32_t>(state.global_config.user.re_open_history_limit)),
        };
        core = assemble_host_core(std::move(state), 0);
        core.platform = desktop.platform();
        core.process_mode = std::make_shared<ProcessMode>(core.platform->system);
        core.log = std::make_shared<spdlog::logger>(
            "settings-test", std::make_shared<spdlog::sinks::null_sink_mt>());
        core.operations = ops;
    }

    std::filesystem::path configs() const { return core.state->lock()->layout.configs; }
    std::filesystem::path config_file(std::string_view name) const { return configs() / name; }

    // The events queued so far, taken out of the queue.
    std::vector<HostEvent> take_events() {
        auto state = core.state->lock();
        return drain_host_events(*state);
    }
    // The names of the events queued so far, taken out of the queue.
    std::vector<std::string> take_event_names() {
        std::vector<std::string> names;
        for (const HostEvent& event : take_events()) {
            names.push_back(event.name);
        }
        return names;
    }

    TempFolder folder;
    platform::SimDesktop desktop;
    std::shared_ptr<HostOperations> ops = std::make_shared<HostOperations>();
    HostCore core;
};

// A JSON file's value (null when it is missing or not JSON).
inline Json read_json_file(const std::filesystem::path& path) {
    const std::string text = read_test_file(path);
    return Json::parse(text, nullptr, false).is_discarded() ? Json() : Json::parse(text);
}

}  // namespace qm::test
