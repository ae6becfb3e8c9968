/*
 * Writes the state of a history window shown without focus straight into the host, with no show
 * request run, and gives tests locked access to that state.
 */
#include "tests/core/input/service/history_over_editor.h"

#include <functional>

#include "core/host/host_core.h"

namespace qm::test {

void HistoryOverEditorTest::show_history_without_focus() {
    fixture_.desktop.set_foreground(kEditor);
    with_state([](HostState& state) {
        state.history_window = kHistoryWindow;
        state.panel_window = kPanelWindow;
        state.management_window = kManagementWindow;
        InputRoutingState& routing = state.input_routing;
        routing.history_window_visible = true;
        routing.clipboard_shown_without_focus = true;
        routing.clipboard_no_focus_session = true;
        routing.fake_focus = true;
        routing.clipboard_page_ready = true;
        routing.window_runtime_ready = true;
        // Matches the foreground window set above, so desktop and routing name the same window.
        routing.keyboard_target_window = kEditor;
    });
}

void HistoryOverEditorTest::with_state(const std::function<void(HostState&)>& change) {
    // Held until the callback returns, so all its writes become visible together.
    auto state = fixture_.host.state->lock();
    change(*state);
}

InputRoutingState HistoryOverEditorTest::routing() {
    // Copied under a temporary lock; call again to see later changes.
    return fixture_.host.state->lock()->input_routing;
}

}  // namespace qm::test
