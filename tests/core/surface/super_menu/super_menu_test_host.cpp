#include "tests/core/surface/super_menu/super_menu_test_host.h"

#include <filesystem>
#include <memory>
#include <utility>

#include <gtest/gtest.h>

#include "core/host/host_handle.h"
#include "core/menu/super_menu_state_record.h"
#include "tests/support/blank_host.h"

namespace qm::test {

SuperMenuTestHost::SuperMenuTestHost() {
    host = blank_host_core(0);
    host.layout = std::make_shared<const DataLayout>(make_data_layout(folder.path() / "root"));
    host.platform = desktop.platform();
    host.process_mode = std::make_shared<ProcessMode>(nullptr);
    fakes.install(host);
    std::filesystem::create_directories(host.layout->root);
    auto opened = open_store_connection(host.layout->database);
    if (!opened) {
        ADD_FAILURE() << display_core_error(opened.error());
    } else {
        host.store = std::make_shared<Guarded<StoreConnection>>(std::move(*opened));
    }
    add_menu_windows(desktop);
    bring_to_front(kMenuEditor);
    replace_service(host, &HostServices::menu_sessions,
                    std::shared_ptr<const MenuSessions>(sessions));
    record_menu_favorites(*fakes.favorites, favorites);
    replace_service(host, &HostServices::paste_input,
                    std::shared_ptr<const PasteInput>(std::make_shared<const DesktopPasteInput>(
                        std::make_shared<const FakeWindowFacts>("editor"), nullptr, clock)));
    replace_service(host, &HostServices::clipboard_paste,
                    std::make_shared<const HostClipboardPaste>());
    sessions->open_session("s1", {.source_window = kMenuEditor});
    show_menu("s1", kMenuGeneration);
}

void SuperMenuTestHost::hide_menu() {
    const SuperMenuAccess menu_state = host.services->super_menu->lock();
    menu_state->super_menu_open = false;
    menu_state->super_menu_session_id.reset();
}

}  // namespace qm::test
