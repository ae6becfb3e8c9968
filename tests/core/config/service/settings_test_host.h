#pragma once
// A small host for the settings-service tests: the state with its shared capture and
// folder-history handles, a data root in a fresh test folder (Configs created, no files), a
// simulated desktop as the platform, a logger that drops its lines, and service fakes the test
// programs through `fakes`.

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <spdlog/logger.h>
#include <spdlog/sinks/null_sink.h>

#include "core/config/data_layout.h"
#include "core/host/host_events.h"
#include "core/host/host_handle.h"
#include "core/host/process_mode.h"
#include "core/util/json.h"
#include "platform/sim/sim_desktop.h"
#include "tests/support/host_fakes.h"
#include "tests/support/temp_folder.h"

namespace qm::test {

class SettingsTestHost {
public:
    SettingsTestHost();

    std::filesystem::path configs() const { return core.layout->configs; }
    std::filesystem::path config_file(std::string_view name) const { return configs() / name; }

    // The events queued so far, taken out of the queue.
    std::vector<HostEvent> take_events();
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
    FakeServices fakes;
    HostCore core;
};

// A JSON file's value (null when it is missing or not JSON).
inline Json read_json_file(const std::filesystem::path& path) {
    Json value = Json::parse(read_test_file(path), nullptr, false);
    return value.is_discarded() ? Json() : value;
}

// Runs `write(true)` and `write(false)` on two threads while a third calls `is_torn` over and
// over (at least once) until both writers are done; the number of calls that saw a torn state.
template <typename Write, typename IsTorn>
int count_torn_reads(const Write& write, const IsTorn& is_torn) {
    std::atomic<bool> writing = true;
    std::atomic<int> torn = 0;
    std::thread reader([&] {
        bool read_once = false;
        while (writing || !read_once) {
            if (is_torn()) {
                ++torn;
            }
            read_once = true;
            std::this_thread::yield();  // lets the writers take the lock between reads
        }
    });
    std::thread on([&] { write(true); });
    std::thread off([&] { write(false); });
    on.join();
    off.join();
    writing = false;
    reader.join();
    return torn;
}

}  // namespace qm::test
