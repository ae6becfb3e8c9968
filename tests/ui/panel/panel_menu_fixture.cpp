/*
 * Keeps the host's record of the panel and the view's own copy in step, or parts them on purpose.
 * present() writes the same showing and window to both; show_again() then raises the host's number
 * alone, from 7 to 8, which leaves the view out of date.
 */
#include "tests/ui/panel/panel_menu_fixture.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "core/host/host_core.h"

namespace qm::panel_menu_test {

void PanelMenuFixture::present() {
    {
        // The block releases the state lock before the view is updated below.
        auto state = host_.host.state->lock();
        host_.host.panel->lock()->window_visible = true;
        host_.host.panel->lock()->presentation_generation = kShowing;
        state->panel_window = static_cast<WindowHandle>(panel_window_);
    }
    with_panel([this](PanelWindow& p, uikit::Window&, uikit::Context<PanelWindow>&) {
        p.presentation.presenting = true;
        p.presentation.presentation_generation = kShowing;
        p.window_handle = panel_window_;
    });
}

void PanelMenuFixture::show_again() {
    auto state = host_.host.state->lock();
    ++host_.host.panel->lock()->presentation_generation;
}

std::pair<std::optional<std::string>, std::uint64_t> PanelMenuFixture::route_owner() {
    // Surface and token are read under one lock, so they belong together.
    auto state = host_.host.state->lock();
    return {state->input_routing.route_owner_surface, state->input_routing.route_owner_token};
}

}  // namespace qm::panel_menu_test
