/*
 * Brings the management window to the front with the focus, and takes back the topmost state it
 * lent the window once that is no longer wanted. A posted task runs the presentation steps, which
 * mark a per-window slot and attach two observers before the window is raised. The observers post
 * an undo on the app's queue when another application's window becomes active or this one is
 * unmapped. The slot is the shared state: undo acts only when it is marked installed, so a window
 * that was topmost for another reason keeps its layer.
 */
#include "ui/native/management_window_foreground.h"

#include <spdlog/spdlog.h>

#include <optional>
#include <utility>

#include "core/commands/service/surface/host_commands.h"
#include "core/commands/service/window_state/window_state_commands.h"
#include "ui/native/detail/window_records.h"
#include "ui/native/tool_window.h"
#include "ui/native/window_procedure.h"
#include "uikit/app.h"
#include "uikit/native_window.h"
#include "uikit/window.h"

namespace qm {
namespace {

using detail::ui_text;

// A temporary presentation: the window was made topmost for it, and these observers watch for
// the moment it loses the foreground to a window it does not own, or is hidden.
struct ForegroundPresentation {
    // Set before the window is made topmost. Undo and has_foreground_presentation ignore a slot
    // without it.
    bool installed = false;
    std::optional<std::size_t> active_observer;
    std::optional<std::size_t> window_observer;
};

// A status without the entry counts as not pinned.
bool host_says_pinned(const HostCore& host) {
    const Json status = build_host_status_json(host);
    const auto it = status.find("isPinned");
    return it != status.end() && *it == true;
}

// Clearing the ids keeps a second call from removing an observer twice, and lets start_tracking
// add new ones.
void stop_tracking(uikit::Window& window, ForegroundPresentation& presentation) {
    uikit::NativeWindow& native = window.native();
    if (presentation.active_observer)
        native.remove_observer(*presentation.active_observer);
    if (presentation.window_observer)
        native.remove_observer(*presentation.window_observer);
    presentation.active_observer.reset();
    presentation.window_observer.reset();
}

// The presentation ends on the next turn, outside Qt's native event dispatch; a failed undo is
// logged and stays in place, so the next change tries again.
void end_presentation_soon(uikit::App& app, uikit::WindowId id) {
    app.post([id](uikit::App& owner) {
        // The window is looked up again by id because it may have closed before this turn came.
        uikit::Window* window = owner.window_registry().find(id);
        if (window == nullptr)
            return;
        if (auto undone = undo_foreground_presentation(*window); !undone)
            spdlog::warn("Cannot restore main window layer: {}", undone.error());
    });
}

// Adds only the observers that are missing, so presenting again does not double them. If the
// second one fails, the first stays recorded in the slot, where the undo finds and removes it.
NativeResult start_tracking(uikit::Window& window, ForegroundPresentation& presentation) {
    uikit::NativeWindow& native = window.native();
    uikit::App& app = window.app();
    const uikit::WindowId id = window.id();
    const std::uint32_t self = native.x11_window_id().value_or(0);
    const std::string failed =
        ui_text("无法跟踪设置窗口的前台状态。", "Cannot track main window foreground state.");
    if (!presentation.active_observer) {
        auto observer = native.add_active_window_observer(
            [&app, id, self](std::optional<std::uint32_t> active) {
                // No active window at all is a step of the focus moving, not another
                // application in front.
                if (!active || *active == self)
                    return;
                uikit::Window* presented = app.window_registry().find(id);
                // A window owned by this one, such as its dialog, may take the foreground without
                // ending the presentation.
                if (presented == nullptr || presented->native().x11_owns_window(*active))
                    return;
                end_presentation_soon(app, id);
            });
        if (!observer)
            return std::unexpected(failed);
        presentation.active_observer = *observer;
    }
    if (!presentation.window_observer) {
        auto observer =
            native.add_window_event_observer([&app, id](const uikit::NativeWindowEvent& event) {
                if (event.kind == uikit::NativeWindowEventKind::Unmapped)
                    end_presentation_soon(app, id);
            });
        if (!observer)
            return std::unexpected(failed);
        presentation.window_observer = *observer;
    }
    return {};
}

// Each failure returns at once and leaves the steps done so far to the caller, which undoes them.
NativeResult present_steps(const HostCore& host, uikit::Window& window) {
    const bool pinned = host_says_pinned(host);
    if (auto lifted = set_window_noactivate(window, false); !lifted)
        return lifted;
    uikit::NativeWindow& native = window.native();
    if (pinned) {
        // A pinned window must stay topmost. Dropping the slot here, observers first, keeps a
        // later undo from taking that layer away.
        if (auto* presentation = find_native_window_slot<ForegroundPresentation>(window)) {
            stop_tracking(window, *presentation);
            erase_native_window_slot<ForegroundPresentation>(window);
        }
    } else if (!native.state().topmost) {
        // A window that is already topmost skips this branch: either an earlier presentation left
        // its slot, or the layer belongs to something else and is not tracked.
        if (!install_window_procedure(window, ToolWindowPolicy::DispatcherOnly)) {
            return std::unexpected(ui_text("无法注册设置窗口的前台显示策略。",
                                           "Cannot register main window foreground presentation."));
        }
        // Marked before set_topmost runs, so that a failure in a later step still has a slot for
        // the undo to act on.
        native_window_slot<ForegroundPresentation>(window).installed = true;
    }
    // Looked up afresh, since the branches above may have erased or created the slot.
    if (auto* presentation = find_native_window_slot<ForegroundPresentation>(window);
        presentation != nullptr && presentation->installed) {
        if (auto tracking = start_tracking(window, *presentation); !tracking)
            return tracking;
    }
    // The window is shown and lifted without activation first; the focus is asked for last, when
    // the window is already on top.
    if (auto unhidden = restore_and_show_without_activation(window); !unhidden)
        return unhidden;
    if (auto topmost = native.set_topmost(true); !topmost)
        return topmost;
    if (auto raised = native.raise_without_activation(); !raised)
        return raised;
    return bring_window_to_foreground(window);
}

}  // namespace

NativeResult post_host_focus_task(uikit::Window& window, const HostCore& host) {
    auto xid = owned_x11_window(window);
    if (!xid)
        return std::unexpected(std::move(xid.error()));
    uikit::App& app = window.app();
    // The context is current only while the task is posted, and the previous one is put back
    // whether or not posting worked.
    const NativeTaskGuardRef previous = push_management_window_context(app, host, *xid);
    NativeResult posted = post_native_window_task(window, [host](uikit::Window& target) {
        return present_management_window_foreground(host, target);
    });
    restore_native_app_context(app, previous);
    return posted;
}

NativeResult present_management_window_foreground(const HostCore& host, uikit::Window& window) {
    if (auto presented = present_steps(host, window); !presented) {
        // A failed undo is only logged; the caller gets the error of the presentation itself.
        if (auto undone = undo_foreground_presentation(window); !undone)
            spdlog::warn("Cannot undo main window foreground presentation: {}", undone.error());
        return presented;
    }
    // The host hears of the focus only after every window step succeeded. Its answer is ignored
    // and does not undo the presentation.
    Json request = Json::object();
    request["kind"] = "clipboardHostChrome";
    request["sourceHostWindow"] = "main";
    request["requestHostKeyboardFocus"] = true;
    (void)handle_host_command(host, request);
    return {};
}

NativeResult undo_foreground_presentation(uikit::Window& window) {
    auto* presentation = find_native_window_slot<ForegroundPresentation>(window);
    if (presentation == nullptr || !presentation->installed)
        return {};
    // The layer is dropped before the tracking. If that fails, the slot and observers remain, so a
    // later event can try again.
    if (auto dropped = window.native().set_topmost(false); !dropped)
        return dropped;
    // The observer ids live in the slot, so they must be used before it is erased.
    stop_tracking(window, *presentation);
    erase_native_window_slot<ForegroundPresentation>(window);
    return {};
}

bool has_foreground_presentation(uikit::Window& window) {
    const auto* presentation = find_native_window_slot<ForegroundPresentation>(window);
    return presentation != nullptr && presentation->installed;
}

}  // namespace qm
