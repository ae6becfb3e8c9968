#include "tests/core/surface/panel/panel_test_host.h"

#include <cstdint>
#include <functional>

#include "core/host/host_core.h"

namespace qm::test {

PanelTestHost::PanelTestHost() {
    add_editor_browser_and_history_window(t.desktop);
    t.desktop.add_window({.handle = kPanelWindow,
                          .rect = {0, 600, 400, 900},
                          .process_id = platform::SimDesktop::kOwnProcessId});
    t.desktop.set_foreground(kPanelWindow);

    auto state = t.host.state->lock();
    state->history_window = kHistoryWindow;
    state->panel_window = kPanelWindow;
    state->history_window_active = true;
    state->surface_bookkeeping.panel_window_open = true;
    t.host.panel->lock()->folder_id = "folder-a";
    InputRoutingState& r = state->input_routing;
    t.host.panel->lock()->window_visible = true;
    t.host.panel->lock()->page_ready = true;
    t.host.panel->lock()->fake_focus = true;
    r.keyboard_focus_surface = "panel";
    r.clipboard_page_ready = true;
}

void PanelTestHost::change(const std::function<void(HostState&)>& f) {
    auto state = t.host.state->lock();
    f(*state);
}

std::uint64_t PanelTestHost::presentation() {
    return t.host.panel->lock()->presentation_generation;
}

SurfaceRequestEnvelope PanelTestHost::take(SurfaceRequestKind kind, Json payload) {
    {
        auto state = t.host.state->lock();
        push_surface_request(t.host, *state,
                             SurfaceRequest{.kind = kind_byte(kind), .payload = payload}, false);
    }
    return take_next_surface_request(t.host).value_or(SurfaceRequestEnvelope{});
}

}  // namespace qm::test
