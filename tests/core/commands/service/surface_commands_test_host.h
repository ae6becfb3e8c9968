#pragma once
// A host on the in-memory desktop for the host-command and window-showing tests: the three host
// windows registered, the real request queue, the real window operations, a favorites store,
// and recorded favorites and super-menu services.

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/commands/service/surface/surface_show.h"
#include "core/host/host_events.h"
#include "core/host/host_handle.h"
#include "core/host/process_mode.h"
#include "core/input/routing/input_routing_state.h"
#include "core/input/service/focus_loss.h"
#include "core/model/tables/favor_table.h"
#include "core/surface/service/queued_surface_requests.h"
#include "core/surface/surface_queue.h"
#include "platform/sim/sim_desktop.h"
#include "tests/core/store/store_fixture.h"
#include "tests/support/fake_focus_desktop.h"
#include "tests/support/host_fakes.h"

namespace qm::test {

inline constexpr WindowHandle kHistoryWindow = 0x101;
inline constexpr WindowHandle kPanelWindow = 0x102;
inline constexpr WindowHandle kManagementWindow = 0x103;
inline constexpr platform::ProcessId kEditorProcess = 2000;

// A host over the in-memory desktop with the history window, the favorite panel and the main
// window in its state (not yet on the desktop) and its capture settings in place.
HostCore host_with_own_windows(platform::SimDesktop& desktop);

class SurfaceCommandsHost : public StoreFixture {
protected:
    platform::SimDesktop desktop;
    std::shared_ptr<FakeFocusDesktop> focus = std::make_shared<FakeFocusDesktop>();
    std::shared_ptr<FakeFavorites> favorites = std::make_shared<FakeFavorites>();
    std::shared_ptr<FakeSuperMenus> super_menus = std::make_shared<FakeSuperMenus>();
    HostCore host;

    void SetUp() override;

    // An application window of another process, on top.
    void add_app_window(WindowHandle handle, WindowHandle parent = 0,
                        platform::ProcessId process = kEditorProcess) {
        desktop.add_window({.handle = handle,
                            .parent = parent,
                            .rect = {200, 200, 400, 400},
                            .process_id = process});
    }
    void add_favorite(const std::string& id, bool folder) {
        FavorRecord record;
        record.id = id;
        record.is_folder = folder;
        record.name = id;
        record.kind = folder ? ClipKind::FavoriteClipItem : ClipKind::TextClipItem;
        if (!folder) {
            record.body_text = "text";
        }
        auto store = host.store->lock();
        ASSERT_TRUE(insert_favor_item_row(*store, record, -1).has_value());
    }

    void with_state(const std::function<void(HostState&)>& change);
    InputRoutingState routing() const;
    std::vector<SurfaceQueueEntry> queue() const;
    std::vector<SurfaceRequestKind> queued_kinds() const {
        std::vector<SurfaceRequestKind> kinds;
        for (const SurfaceQueueEntry& entry : queue()) {
            kinds.push_back(static_cast<SurfaceRequestKind>(entry.request.kind));
        }
        return kinds;
    }
    void clear_queue();
    HostStateToken token() const;
    std::vector<HostEvent> take_events();
    std::vector<HostEvent> events_named(std::string_view name) {
        std::vector<HostEvent> named;
        for (HostEvent& event : take_events()) {
            if (event.name == name) {
                named.push_back(std::move(event));
            }
        }
        return named;
    }
};

}  // namespace qm::test
