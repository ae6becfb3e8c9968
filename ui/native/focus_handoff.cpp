#include "ui/native/focus_handoff.h"

#include <utility>

#include "core/commands/service/surface/host_commands.h"
#include "core/host/host_core.h"
#include "ui/native/callback_guards.h"
#include "ui/native/detail/window_records.h"
#include "ui/native/tool_window.h"
#include "uikit/window.h"

namespace qm {
namespace {

using detail::ui_text;

// The input surface is the one the host gave the keyboard focus (what the host command asked
// for), not the route owner, which is a surface reading its own keys.
bool clipboard_owns_input(const HostState& state) {
    const InputRoutingState& r = state.input_routing;
    return r.history_window_visible && !r.clipboard_no_focus_session &&
           (!r.keyboard_focus_surface || *r.keyboard_focus_surface == "clipboard");
}

// The HostState and panel locks held.
bool panel_owns_input(const HostState& state, const PanelState& panel) {
    const InputRoutingState& r = state.input_routing;
    return r.keyboard_focus_surface == std::optional<std::string>("panel") &&
           panel.window_visible && !panel.shown_without_focus;
}

// The two tasks of a hand-off under the guard current now: lift no-activate, then bring the
// window forward with a focus confirmation. The second is posted only when the first was.
NativeResult post_handoff_tasks(uikit::Window& window) {
    if (auto posted = post_noactivate_policy(window, false); !posted)
        return posted;
    return post_native_window_task(
        window, [](uikit::Window& target) { return bring_window_to_foreground(target); });
}

}  // namespace

std::string current_clipboard_route(const HostCore& host) {
    std::string route = host.state->lock()->clipboard_route;
    return route.empty() ? std::string("/clipboard") : route;
}

bool clipboard_input_session_active(const HostCore& host) {
    return clipboard_owns_input(*host.state->lock());
}

bool panel_input_session_active(const HostCore& host) {
    const auto state = host.state->lock();
    return panel_owns_input(*state, *host.panel->lock());
}

NativeResult request_clipboard_host_focus(uikit::Window& history_window, const HostCore& host) {
    Json request = Json::object();
    request["kind"] = "clipboardHostChrome";
    request["route"] = current_clipboard_route(host);
    request["sourceHostWindow"] = "clipboard";
    request["isClipboardEditing"] = false;
    request["requestHostKeyboardFocus"] = true;
    (void)handle_host_command(host, request);
    if (!clipboard_input_session_active(host)) {
        return std::unexpected(
            ui_text("剪贴板输入会话已结束，已取消焦点交接。",
                    "Clipboard input ownership has ended; focus handoff was cancelled."));
    }
    uikit::App& app = history_window.app();
    const NativeTaskGuardRef previous = push_clipboard_input_context(app, host);
    NativeResult posted = post_handoff_tasks(history_window);
    restore_native_app_context(app, previous);
    return posted;
}

NativeResult request_panel_host_focus(uikit::Window& panel_window, const HostCore& host) {
    Json request = Json::object();
    request["kind"] = "clipboardHostChrome";
    request["sourceHostWindow"] = "panel";
    request["requestHostKeyboardFocus"] = true;
    (void)handle_host_command(host, request);
    if (!panel_input_session_active(host))
        return std::unexpected(ui_text("面板输入会话已结束", "Panel input session has ended"));
    uikit::App& app = panel_window.app();
    const NativeTaskGuardRef previous = push_native_task_guard(app, panel_focus_guard(host));
    NativeResult posted = post_handoff_tasks(panel_window);
    restore_native_app_context(app, previous);
    return posted;
}

}  // namespace qm
