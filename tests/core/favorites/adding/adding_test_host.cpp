#include "tests/core/favorites/adding/adding_test_host.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "core/host/host_handle.h"
#include "tests/support/blank_host.h"
#include "tests/support/favorites_test_context.h"
#include "tests/support/host_state_access.h"

namespace qm::test {

void AddingHost::open_host(bool older_edition) {
    // A new file each time, so that a test may start over within one case.
    legacy.reset();
    host = HostCore{};
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
        std::filesystem::remove(database_path().string() + suffix);
    }
    host = blank_host_core(0);
    host.layout = std::make_shared<const DataLayout>(make_data_layout(folder() / "data"));
    auto services = std::make_shared<HostServices>();
    services->launcher_sessions = launcher;
    host.services = services;
    if (older_edition) {
        legacy.emplace(create_legacy_file());
        legacy->insert_row("favor_item", "f", legacy_favorite_folder_document("f", "F", {"a", "b"}),
                           "t1");
        legacy->insert_row("favor_item", "a",
                           legacy_favorite_text_document("a", "A", "text a", "f"), "t2");
        legacy->insert_row("favor_item", "b",
                           legacy_favorite_text_document("b", "B", "text b", "f"), "t3");
        legacy->insert_row("favor_item", "x", legacy_favorite_text_document("x", "X", "x"), "t4");
        legacy->insert_row("favor_item", "top", legacy_favorite_folder_document("top", "T", {}),
                           "t5");
        host.store = std::make_shared<Guarded<StoreConnection>>(open_legacy_store());
    } else {
        host.store = std::make_shared<Guarded<StoreConnection>>(open_native_store());
        insert(favorite("f", std::nullopt, true, 1'700'000'000'000, {"a", "b"}));
        insert(favorite("a", "f", false, 1'700'000'000'001));
        insert(favorite("b", "f", false, 1'700'000'000'002));
        insert(favorite("x", std::nullopt, false, 1'700'000'000'003));
        insert(favorite("top", std::nullopt, true, 1'700'000'000'004));
    }
    install_favorites_test_context(host);
    (void)events();
}

std::vector<HostEvent> AddingHost::events() {
    return take_host_events(host);
}

}  // namespace qm::test
