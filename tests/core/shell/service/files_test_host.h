#pragma once
// A host for the file tests, built by hand: a data root with its Configs folder under the
// test's own folder, the in-memory desktop (its dialogs answer what a test queued), the
// operations a test installs, and the queued host events read back.

#include <spdlog/sinks/null_sink.h>
#include <spdlog/spdlog.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/config/data_layout.h"
#include "core/host/host_events.h"
#include "core/host/host_handle.h"
#include "core/host/process_mode.h"
#include "platform/sim/sim_desktop.h"
#include "tests/support/host_fakes.h"
#include "tests/support/temp_folder.h"

namespace qm::test {

struct FilesHost {
    TempFolder folder;
    platform::SimDesktop desktop;
    FakeServices fakes;
    HostCore host;

    FilesHost();

    void allow_dialogs() { desktop.set_environment_variable(kAllowDialogsVariable, "1"); }

    std::filesystem::path data_root() const { return host.layout->root; }
    std::filesystem::path config_path() const {
        return host.layout->configs / "FileMenuConfig.json";
    }

    std::vector<HostEvent> events() const;

    // The payloads of the queued "toast" events, in order; the other events are dropped.
    std::vector<Json> toasts() const {
        std::vector<Json> found;
        for (auto& event : events()) {
            if (event.name == "toast") {
                found.push_back(std::move(event.payload));
            }
        }
        return found;
    }
};

// A folder "work" under the test's folder (its canonical path), holding the file "report.txt".
struct WorkFolder {
    std::filesystem::path root;
    std::filesystem::path folder;
    std::filesystem::path file;
};

inline WorkFolder make_work_folder(const TempFolder& temp) {
    WorkFolder work;
    work.root = std::filesystem::canonical(temp.path());
    work.folder = work.root / "work";
    std::filesystem::create_directories(work.folder);
    work.file = work.folder / "report.txt";
    std::ofstream(work.file) << "x";
    return work;
}

}  // namespace qm::test
