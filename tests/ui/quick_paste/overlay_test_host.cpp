#include "tests/ui/quick_paste/overlay_test_host.h"

#include <cstdint>
#include <string>
#include <utility>

#include "core/host/host_core.h"

namespace qm::test {

void OverlayTestHost::host_session(std::size_t rows, std::size_t active, std::int32_t session,
                                   std::int32_t revision, bool visible) {
    auto state = t.core.state->lock();
    state->overlay_window = kOverlayHwnd;
    auto locked_session = t.core.quick_paste->lock();
    QuickPasteSession& s = *locked_session;
    s.items.clear();
    for (std::size_t i = 0; i < rows; ++i) {
        ClipRecord clip = test_clip("c" + std::to_string(i), ClipKind::TextClipItem);
        clip.body_text = "clip number " + std::to_string(i);
        s.items.push_back(std::move(clip));
    }
    s.active_index = active;
    s.visible = visible;
    s.session_revision = session;
    s.state_revision = revision;
    QuickPastePlacement placement;
    placement.x = 1000;
    placement.y = 200;
    placement.width = 400;
    placement.height = 300;
    s.placement = placement;
}

}  // namespace qm::test
