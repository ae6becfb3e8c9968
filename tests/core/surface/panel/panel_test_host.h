#pragma once
// The favorite panel shown in front of an editor the user came from, over the simulated
// desktop: the panel window and the history window belong to this process, the editor and a
// browser to others. The panel is open, visible, holds the keyboard with the fake focus and
// shows "folder-a"; the history window is active.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "core/favorites/panel/service/panel_input_session.h"
#include "core/surface/service/surface_queue_service.h"
#include "tests/core/input/service/input_test_host.h"
#include "tests/core/surface/surface_test_host.h"

namespace qm::test {

inline constexpr WindowHandle kPanelWindow = 0x400;

struct PanelTestHost {
    PanelTestHost();

    void change(const std::function<void(HostState&)>& f);

    std::uint64_t presentation();

    PanelInputSession capture(bool require_target) {
        auto session = resolve_panel_paste_target(t.host, std::nullopt, require_target);
        EXPECT_TRUE(session) << session.error();
        return session.value_or(PanelInputSession{});
    }

    // Queues the request and takes it as the UI would.
    SurfaceRequestEnvelope take(SurfaceRequestKind kind, Json payload = Json());

    InputTestHost t;
};

}  // namespace qm::test
