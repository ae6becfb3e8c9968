#pragma once
// The favorite panel shown in front of an editor the user came from, over the simulated
// desktop: the panel window and the history window belong to this process, the editor and a
// browser to others. The panel is open, visible, holds the keyboard with the fake focus and
// shows "folder-a"; the history window is active.

#include <optional>
#include <string>

#include "core/favorites/panel/service/panel_input_session.h"
#include "core/surface/service/surface_queue_service.h"
#include "tests/core/input/service/input_test_host.h"
#include "tests/core/surface/surface_test_host.h"

namespace qm::test {

inline constexpr WindowHandle kPanelWindow = 0x400;

struct PanelTestHost {
    PanelTestHost() {
        add_editor_browser_and_clipboard_window(t.desktop);
        t.desktop.add_window({.handle = kPanelWindow,
                              .rect = {0, 600, 400, 900},
                              .process_id = platform::SimDesktop::kOwnProcessId});
        t.desktop.set_foreground(kPanelWindow);

        auto state = t.host.state->lock();
        state->clipboard_window = kClipboardWindow;
        state->panel_window = kPanelWindow;
        state->clipboard_window_active = true;
        state->surface_bookkeeping.panel_window_open = true;
        t.host.panel->lock()->folder_id = "folder-a";
        InputRoutingState& r = state->input_routing;
        t.host.panel->lock()->window_visible = true;
        t.host.panel->lock()->page_ready = true;
        t.host.panel->lock()->fake_focus = true;
        r.keyboard_focus_surface = "panel";
        r.clipboard_page_ready = true;
    }

    template <typename F>
    void change(F&& f) {
        auto state = t.host.state->lock();
        f(*state);
    }

    std::uint64_t presentation() {
        return t.host.panel->lock()->presentation_generation;
    }

    PanelInputSession capture(bool require_target) {
        auto session = resolve_panel_paste_target(t.host, std::nullopt, require_target);
        EXPECT_TRUE(session) << session.error();
        return session.value_or(PanelInputSession{});
    }

    // Queues the request and takes it as the UI would.
    SurfaceRequestEnvelope take(SurfaceRequestKind kind, Json payload = Json()) {
        {
            auto state = t.host.state->lock();
            push_surface_request(
                t.host, *state, SurfaceRequest{.kind = kind_byte(kind), .payload = payload}, false);
        }
        return take_next_surface_request(t.host).value_or(SurfaceRequestEnvelope{});
    }

    InputTestHost t;
};

}  // namespace qm::test
