/*
 * Marks the panel as shown both in the host's state and in the view, giving the two the same
 * generation and native window.
 */
#include "tests/ui/panel/panel_drag_fixture.h"

#include <cstdint>

#include "core/host/host_core.h"

namespace qm::panel_drag_fixture {

void PanelDragFixture::present(std::uint64_t generation) {
    {
        // Held only to the end of this block, before the view is written.
        auto state = store_host_.state->lock();
        store_host_.panel->lock()->window_visible = true;
        store_host_.panel->lock()->presentation_generation = generation;
        state->panel_window = kPanelNative;
    }
    panel().presentation.presenting = true;
    panel().presentation.presentation_generation = generation;
    panel().window_handle = static_cast<std::int64_t>(kPanelNative);
}

}  // namespace qm::panel_drag_fixture
