/*
 * Builds the host the history tests run on: a layout under the temporary folder, the simulated
 * desktop, the fakes, and then a store opened on the layout's database. The order matters, because
 * the root folder must exist before the database in it can be opened.
 */
#include "tests/core/history/service/clip_item_test_host.h"

#include <filesystem>
#include <memory>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "core/host/host_core.h"
#include "tests/support/favorites_test_context.h"

namespace qm::test {

ClipItemTestHost::ClipItemTestHost() {
    core = assemble_host_core(HostState{}, 0);
    core.layout = std::make_shared<const DataLayout>(make_data_layout(folder.path() / "root"));
    core.platform = desktop.platform();
    fakes.install(core);
    std::filesystem::create_directories(core.layout->root);
    auto opened = open_store_connection(core.layout->database);
    if (!opened) {
        // ASSERT macros cannot be used in a constructor, so the failure is recorded and the setup
        // ends here, leaving the store unset.
        ADD_FAILURE() << display_core_error(opened.error());
        return;
    }
    store = std::make_shared<Guarded<StoreConnection>>(std::move(*opened));
    // The test and the host share one guarded connection, so rows a test puts in are seen by the
    // methods under test.
    core.store = store;
    install_favorites_test_context(core);
}

std::vector<HostEvent> ClipItemTestHost::take_events() {
    auto state = core.state->lock();
    return drain_host_events(*state);
}

}  // namespace qm::test
