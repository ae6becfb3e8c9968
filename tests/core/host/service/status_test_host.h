#pragma once
// A host for the status tests, built by hand: a data root and a built-in default root under the
// test's own folder, the in-memory desktop, a native store, surface requests recorded by kind,
// and the log written into a string.

#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/config/data_layout.h"
#include "core/config/data_root.h"
#include "core/host/host_events.h"
#include "core/host/host_handle.h"
#include "core/host/process_mode.h"
#include "core/store/store_connection.h"
#include "platform/sim/sim_desktop.h"
#include "tests/support/host_fakes.h"
#include "tests/support/temp_folder.h"

namespace qm::test {

struct StatusHost {
    TempFolder folder;
    platform::SimDesktop desktop;
    FakeServices fakes;
    std::shared_ptr<std::vector<std::uint8_t>> surface_requests =
        std::make_shared<std::vector<std::uint8_t>>();
    std::shared_ptr<std::ostringstream> log_text = std::make_shared<std::ostringstream>();
    HostCore host;

    StatusHost();

    std::vector<HostEvent> events() const;
    std::string log() const {
        host.log->flush();
        return log_text->str();
    }
};

// The UI preferences file the services write under the host's data root.
inline std::filesystem::path preferences_file(const StatusHost& fixture) {
    return fixture.folder / "data" / "stow-lark-ui-preferences.json";
}

}  // namespace qm::test
