/*
 * Changes how native X11 windows take focus, stack and move, with most work queued as tasks that
 * look at the window again when they run. The post functions capture by value what their task
 * needs, and each caption drag task checks once more that the host still knows the window, since
 * it may be replaced between posting and running. Both drag routes meet in begin_caption_drag and
 * differ only in who follows the move afterwards. Foreground requests go through
 * bring_window_to_foreground, which blocks its thread while it polls the X server for the outcome.
 */
#include "ui/native/tool_window.h"

#include <chrono>
#include <thread>
#include <utility>

#include "core/commands/service/window_state/window_state_commands.h"
#include "core/host/host_handle.h"
#include "core/host/process_mode.h"
#include "ui/native/clipboard_move.h"
#include "ui/native/detail/window_records.h"
#include "ui/native/window_moves.h"
#include "ui/native/window_procedure.h"
#include "uikit/native_window.h"
#include "uikit/platform_queries.h"
#include "uikit/window.h"

namespace qm {
namespace {

using detail::ui_text;

std::string grant_failed_text() {
    return ui_text("桌面未将前台焦点交给 Quillmarsh。",
                   "The desktop did not give the focus to Quillmarsh.");
}

std::string focus_unconfirmed_text() {
    return ui_text("未能确认 Quillmarsh 已获得输入焦点。",
                   "Quillmarsh could not confirm that it has the input focus.");
}

// The window manager answers an activation request asynchronously: look at the server's state
// (not Qt's, which only moves when the event loop runs again) until the window is the active
// window and holds the input focus, or the time is up.
bool wait_for_foreground(uikit::NativeWindow& native, std::uint32_t xid) {
    // Without a window manager nobody maintains the active-window property, so only the input
    // focus is tested then.
    const bool wm = native.window_manager_running();
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(kForegroundConfirmMs);
    // The state is tested before the clock, so at least one test happens even if the time is
    // already up, and a window already in front returns without sleeping.
    for (;;) {
        const bool active = !wm || native.x11_active_window() == std::optional<std::uint32_t>(xid);
        if (active && native.x11_focus_within())
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        // This sleeps on the calling thread, so a failed confirmation holds it for about
        // kForegroundConfirmMs: 500 ms in steps of 2 ms, at most some 250 tests. Raising that
        // constant lengthens the stall by as much.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

// The caption drag of a window under the pointer: the window manager's move at the cursor while
// the left button is down and the pointer is over the window. False (the press stays a press)
// headless, while the window is already being moved, when the button was released before the
// press was handled or the pointer is elsewhere; "Caption drag window is no longer visible" for a
// window that went away or is hidden. True when a drag started.
Expected<bool, std::string> begin_caption_drag(const HostCore& host, uikit::Window& window) {
    // Tested before the native window is touched, so a headless run gets a plain false and not the
    // error about visibility.
    if (host_is_headless(host))
        return false;
    uikit::NativeWindow& native = window.native();
    if (window.is_removed() || !native.state().visible)
        return std::unexpected(std::string("Caption drag window is no longer visible"));
    // The button is read live and not taken from the press event, because the task runs later than
    // the press and the user may have let go meanwhile.
    if (native.is_manual_drag_active() || !uikit::mouse_buttons().left)
        return false;
    const uikit::Bounds bounds = window.bounds();
    const uikit::Point cursor = uikit::cursor_position();
    if (!bounds.contains(cursor))
        return false;
    // A refused move is passed on as an error, unlike the quiet false results above, so a caller
    // can tell a failed drag from a simple click.
    auto started = native.start_system_move();
    if (!started)
        return std::unexpected(std::move(started.error()));
    return true;
}

// Zero stands for no registered window. X11 gives no window the id 0, so comparing the result with
// a real id fails as it should.
std::uint64_t registered_history_window(const HostCore& host) {
    return history_window_handle(host).value_or(0);
}

// A window that lost its registration after posting ends the task as a success without moving,
// because a late drag is not worth an error.
NativeResult clipboard_caption_drag_task(const HostCore& host, uikit::Window& window) {
    const auto xid = window.native().x11_window_id();
    if (!xid || registered_history_window(host) != *xid)
        return {};
    auto dragged = begin_caption_drag(host, window);
    if (!dragged)
        return std::unexpected(std::move(dragged.error()));
    // The watch starts only for a real drag; a press that stayed a press must not be followed as a
    // move.
    if (*dragged)
        start_clipboard_move_watch(host, false);
    return {};
}

}  // namespace

// Works in two steps: first the policy stored with the window's procedure, then the window's own
// flag and X11 hint. If the policy cannot be stored, the style is left untouched, so a failure
// there does not leave the two disagreeing.
NativeResult set_window_noactivate(uikit::Window& window, bool no_activate) {
    if (auto policy = native_tool_window_policy(window);
        policy && *policy != ToolWindowPolicy::DispatcherOnly) {
        const ToolWindowPolicy wanted =
            no_activate ? ToolWindowPolicy::NoActivate : ToolWindowPolicy::Activatable;
        if (*policy != wanted && !set_native_tool_window_policy(window, wanted)) {
            return std::unexpected(
                ui_text("无法更新原生工具窗口策略。", "Cannot update native tool window policy."));
        }
    }
    uikit::NativeWindow& native = window.native();
    // The hint is the inverse of the flag: no_activate true wants input false. A hint that cannot
    // be read compares unequal to either value and counts as a mismatch. Off X11 or while the
    // window is hidden the hint is not consulted.
    const bool hint_matches = !native.is_x11() || !native.state().visible ||
                              native.x11_input_hint() == std::optional<bool>(!no_activate);
    // Both must agree before the write is skipped. The flag alone is not enough, because the hint
    // on the server can differ from what the window object records.
    if (native.state().no_activate == no_activate && hint_matches)
        return {};
    auto applied = native.set_no_activate(no_activate);
    // The hint is read again after the change, and written once more if it still has the old
    // value. Reusing applied lets the one error branch below report a failure of either step.
    if (applied && native.is_x11() && native.state().visible &&
        native.x11_input_hint() != std::optional<bool>(!no_activate)) {
        applied = native.reassert_input_hint();
    }
    if (!applied) {
        return std::unexpected(
            ui_text("设置原生窗口样式失败：", "Setting the native window style failed: ") +
            applied.error());
    }
    return {};
}

NativeResult apply_tool_window_style(uikit::Window& window) {
    uikit::NativeWindow& native = window.native();
    // The policy is derived from the current flag, so call set_window_noactivate first if the
    // window is to start as no-activate; otherwise the procedure is installed as Activatable.
    const ToolWindowPolicy policy =
        native.state().no_activate ? ToolWindowPolicy::NoActivate : ToolWindowPolicy::Activatable;
    // The order matters: the policy is stored only once the procedure is installed, and a failure
    // of either skips the tool window flag below.
    if (!install_window_procedure(window, policy) ||
        !set_native_tool_window_policy(window, policy)) {
        return std::unexpected(
            ui_text("无法保留原生工具窗口样式。", "Cannot retain native tool window style."));
    }
    (void)native.set_tool_window(true);
    return {};
}

NativeResult strip_overlay_frame(uikit::Window& window) {
    if (!window.native().set_frameless(true)) {
        return std::unexpected(
            ui_text("无法移除原生浮层边框。", "Cannot remove the native overlay frame."));
    }
    return {};
}

NativeResult restore_and_show_without_activation(uikit::Window& window) {
    uikit::NativeWindow& native = window.native();
    if (native.is_minimized()) {
        if (auto restored = native.restore_without_activation(); !restored)
            return restored;
    }
    // Visibility is read after the restore, so a window the restore already made visible is not
    // shown a second time.
    if (!native.state().visible) {
        if (auto shown = native.show_without_activation(); !shown)
            return shown;
    }
    return {};
}

NativeResult bring_window_to_foreground(uikit::Window& window) {
    auto xid = owned_x11_window(window);
    if (!xid)
        return std::unexpected(std::move(xid.error()));
    uikit::NativeWindow& native = window.native();
    // A request is made if either condition is missing. A window that is active while the focus
    // lies elsewhere is therefore still requested.
    if (native.x11_active_window() != std::optional<std::uint32_t>(*xid) ||
        !native.x11_focus_within()) {
        if (!native.request_x11_activation())
            return std::unexpected(grant_failed_text());
    }
    // Also runs when no request was needed; the first test then normally succeeds at once.
    if (!wait_for_foreground(native, *xid))
        return std::unexpected(focus_unconfirmed_text());
    return {};
}

NativeTaskFn apply_noactivate_task(bool no_activate) {
    return
        [no_activate](uikit::Window& window) { return set_window_noactivate(window, no_activate); };
}

NativeResult post_noactivate_policy(uikit::Window& window, bool no_activate) {
    return post_native_window_task(window, apply_noactivate_task(no_activate));
}

NativeResult post_clipboard_frame_policy(uikit::Window& window, std::optional<ScreenPoint> position,
                                         bool collapsed, double width, double height) {
    // The values are packed into a struct that the task copies, since the arguments are gone by
    // the time it runs.
    const ClipboardFramePolicy policy{width, height, position, collapsed};
    return post_native_window_task(window, [policy](uikit::Window& target) {
        return apply_clipboard_frame_policy(policy, target);
    });
}

NativeResult post_topmost_without_activation(uikit::Window& window, bool activation, bool focus) {
    return post_native_window_task(
        window, [activation, focus](uikit::Window& target) -> NativeResult {
            uikit::NativeWindow& native = target.native();
            if (native.is_minimized()) {
                if (auto restored = native.restore_without_activation(); !restored)
                    return restored;
            }
            // Taken after the restore but before set_topmost, because the raise below needs to
            // know whether the window was on top beforehand. Read later, before.topmost would no
            // longer tell that.
            const uikit::NativeWindowState before = native.state();
            if (!before.visible) {
                if (auto shown = native.show_without_activation(); !shown)
                    return shown;
            }
            if (auto topmost = native.set_topmost(true); !topmost)
                return topmost;
            // A window already on top is shown where it is unless this is an activation: raising it
            // again would reorder the topmost band.
            if ((activation || !before.topmost) && native.is_x11()) {
                if (auto raised = native.raise_without_activation(); !raised)
                    return raised;
            }
            // Focus is taken only with both flags: activation alone raises the window, and focus
            // alone changes nothing.
            if (activation && focus)
                return bring_window_to_foreground(target);
            return {};
        });
}

// Checks the registration here so that the caller hears of a stale window at once; the task
// repeats the check when it runs.
NativeResult post_clipboard_caption_drag(uikit::Window& window, const HostCore& host) {
    const auto xid = window.native().x11_window_id();
    if (!xid || registered_history_window(host) != *xid) {
        return std::unexpected(ui_text("标题栏拖动属于已失效的原生窗口。",
                                       "Caption drag belongs to a retired native window."));
    }
    return post_native_window_task(window, [host](uikit::Window& target) {
        return clipboard_caption_drag_task(host, target);
    });
}

NativeResult post_caption_drag_task(uikit::Window& window, const HostCore& host,
                                    std::string_view surface) {
    // This route has no check at posting time, so a stale clipboard window ends as a quiet success
    // inside the task and not as an error to the caller.
    if (surface == "clipboard") {
        return post_native_window_task(window, [host](uikit::Window& target) {
            return clipboard_caption_drag_task(host, target);
        });
    }
    // The surface name is copied into a string because the characters behind the view may be gone
    // when the task runs.
    return post_native_window_task(
        window, [host, surface = std::string(surface)](uikit::Window& target) -> NativeResult {
            const auto xid = target.native().x11_window_id();
            if (!xid || !is_surface_window_visible(host, surface, *xid))
                return {};
            // Tracking is set up before the drag so that it is in place when the first move
            // arrives; the drag itself is marked below only if one started.
            track_window_moves(target);
            auto dragged = begin_caption_drag(host, target);
            if (!dragged)
                return std::unexpected(std::move(dragged.error()));
            if (*dragged)
                begin_tracked_window_drag(target);
            return {};
        });
}

}  // namespace qm
