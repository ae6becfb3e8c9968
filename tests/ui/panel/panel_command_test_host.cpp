#include "tests/ui/panel/panel_command_test_host.h"

#include <memory>

#include "core/host/host_core.h"

namespace qm::test {

PanelCommandHost::PanelCommandHost() {
    desktop.add_window(
        {.handle = kPanelEditor, .rect = {0, 0, 800, 600}, .process_id = kPanelEditorProcess});
    desktop.add_window({.handle = kPanelWindowHandle,
                        .rect = {0, 600, 400, 900},
                        .process_id = platform::SimDesktop::kOwnProcessId});
    desktop.set_foreground(kPanelWindowHandle);
    core.process_mode = std::make_shared<ProcessMode>(nullptr);
    core.foreground->remember_foreground_window(kPanelEditor);
    replace_service(core, &HostServices::paste_input,
                    std::shared_ptr<const PasteInput>(std::make_shared<const DesktopPasteInput>(
                        std::make_shared<const FakeWindowFacts>("editor"), nullptr, panel_clock)));
    replace_service(core, &HostServices::clipboard_paste,
                    std::make_shared<const HostClipboardPaste>());

    auto state = core.state->lock();
    state->panel_window = kPanelWindowHandle;
    state->history_window_active = true;
    state->surface_bookkeeping.panel_window_open = true;
    core.panel->lock()->folder_id = "home";
    InputRoutingState& r = state->input_routing;
    core.panel->lock()->window_visible = true;
    core.panel->lock()->page_ready = true;
    core.panel->lock()->fake_focus = true;
    r.keyboard_focus_surface = "panel";
    core.panel->lock()->presentation_generation = 7;
}

void PanelCommandHost::hide_panel() {
    auto state = core.state->lock();
    core.panel->lock()->window_visible = false;
    ++core.panel->lock()->presentation_generation;
}

bool PanelCommandHost::overlay_open() {
    return core.panel->lock()->spa_overlay_open;
}

}  // namespace qm::test
