#include "tests/core/surface/actions/actions_test_host.h"

#include <filesystem>
#include <memory>
#include <utility>

#include "core/host/host_core.h"

namespace qm::test {

void ActionsHost::SetUp() {
    HostState state;
    state.capture_settings = make_capture_settings_handles(state.clip_config);
    host = assemble_host_core(std::move(state), 0);
    host.platform = desktop.platform();
    host.process_mode = std::make_shared<ProcessMode>(desktop.platform()->system);
    host.store = std::make_shared<Guarded<StoreConnection>>(open_native_store());
    DataLayout layout = make_data_layout(folder());
    std::filesystem::create_directories(layout.images);
    host.layout = std::make_shared<const DataLayout>(layout);
    desktop.add_window(
        {.handle = kEditorWindow, .rect = {0, 0, 800, 600}, .process_id = kEditorPid});
    desktop.add_window(
        {.handle = kOtherAppWindow, .rect = {0, 0, 800, 600}, .process_id = kEditorPid + 1});
}

}  // namespace qm::test
