#pragma once
// A host on the in-memory desktop for the host-command and window-showing tests: the three host
// windows registered, the real request queue, the real window operations, a favorites store,
// and recorded favorites and super-menu services.

#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/commands/service/surface_show.h"
#include "core/host/host_core.h"
#include "core/host/host_events.h"
#include "core/host/process_mode.h"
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
inline constexpr WindowHandle kMainWindow = 0x103;
inline constexpr platform::ProcessId kEditorProcess = 2000;

// A host over the in-memory desktop with the history window, the favorite panel and the main
// window in its state (not yet on the desktop) and its capture settings in place.
inline HostCore host_with_own_windows(platform::SimDesktop& desktop) {
    HostState state;
    state.clipboard_window = kHistoryWindow;
    state.panel_window = kPanelWindow;
    state.main_window = kMainWindow;
    state.capture_settings = make_capture_settings_handles(state.clip_config);
    HostCore host = assemble_host_core(std::move(state), 0);
    host.platform = desktop.platform();
    host.process_mode = std::make_shared<ProcessMode>(desktop.platform()->system);
    return host;
}

class SurfaceCommandsHost : public StoreFixture {
protected:
    platform::SimDesktop desktop;
    std::shared_ptr<FakeFocusDesktop> focus = std::make_shared<FakeFocusDesktop>();
    std::shared_ptr<FakeFavorites> favorites = std::make_shared<FakeFavorites>();
    std::shared_ptr<FakeSuperMenus> super_menus = std::make_shared<FakeSuperMenus>();
    HostCore host;

    void SetUp() override {
        host = host_with_own_windows(desktop);
        host.store = std::make_shared<Guarded<StoreConnection>>(open_native_store());
        DataLayout layout;
        layout.root = folder();
        host.layout = std::make_shared<const DataLayout>(std::move(layout));
        for (const WindowHandle own : {kHistoryWindow, kPanelWindow, kMainWindow}) {
            desktop.add_window({.handle = own,
                                .rect = {0, 0, 100, 100},
                                .process_id = platform::SimDesktop::kOwnProcessId});
        }
        auto services = std::make_shared<HostServices>(*host.services);
        services->favorites = favorites;
        services->super_menus = super_menus;
        services->surface_commands = std::make_shared<const HostSurfaceCommands>(focus);
        services->surfaces = std::make_shared<const QueuedSurfaceRequests>(host, services);
        host.services = services;
    }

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

    template <typename Change>
    void with_state(Change change) {
        auto state = host.state->lock();
        change(*state);
    }
    InputRoutingState routing() const { return host.state->lock()->input_routing; }
    std::vector<SurfaceQueueEntry> queue() const {
        const auto state = host.state->lock();
        const auto& queued = state->surface_bookkeeping.surface_queue;
        return {queued.begin(), queued.end()};
    }
    std::vector<SurfaceRequestKind> queued_kinds() const {
        std::vector<SurfaceRequestKind> kinds;
        for (const SurfaceQueueEntry& entry : queue()) {
            kinds.push_back(static_cast<SurfaceRequestKind>(entry.request.kind));
        }
        return kinds;
    }
    void clear_queue() { host.state->lock()->surface_bookkeeping.surface_queue.clear(); }
    HostStateToken token() const {
        return host.state->lock()->surface_bookkeeping.host_state_token;
    }
    std::vector<HostEvent> take_events() {
        auto state = host.state->lock();
        return drain_host_events(*state);
    }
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
