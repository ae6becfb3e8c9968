#include "core/input/service/hook_thread.h"

#include <spdlog/logger.h>

#include <optional>
#include <utility>
#include <vector>

#include "core/host/host_core.h"
#include "core/input/service/swallow_scope.h"
#include "core/surface/surface_queue.h"
#include "platform/api/platform.h"

namespace qm {

namespace {

using platform::HookHandle;

void warn(const HostCore& host, std::string_view text, const std::string& error) {
    if (host.log) {
        host.log->warn("{}: {}", text, error);
    }
}

// The hook thread's own record of its mouse hook; only the hook thread touches it.
struct MouseHookCell {
    HookHandle hook;
};

// The procedure leaves pointer moves alone, so the hook is installed without them.
platform::MouseHookCallback mouse_callback(const std::shared_ptr<LowLevelHooks>& hooks) {
    return [hooks](const platform::MouseEvent& event) { return mouse_hook_proc(*hooks, event); };
}

// Puts a new mouse hook at the front of the chain, then removes the old one; a failed install
// keeps the old hook, a hook never installed is not re-installed.
void reinstall_mouse_hook(const HostCore& host, platform::InputHooks& input,
                          const std::shared_ptr<LowLevelHooks>& hooks, MouseHookCell& cell) {
    if (!cell.hook.installed()) {
        return;
    }
    auto fresh = input.install_mouse_hook(mouse_callback(hooks), platform::MouseMoves::Ignored);
    if (!fresh) {
        warn(host, "Could not prioritize the quick-paste mouse hook; keeping the existing hook",
             fresh.error());
        return;
    }
    HookHandle old = std::exchange(cell.hook, std::move(*fresh));
    if (auto removed = old.remove(); !removed) {
        warn(host, "Could not remove the previous mouse hook", removed.error());
    }
}

// Hands the scope the routing last asked for to the hooks when it differs from the applied one.
void apply_requested_scope(const HostCore& host, platform::InputHooks& input,
                           platform::SwallowScope& applied) {
    platform::SwallowScope wanted = host.state->lock()->input_routing.requested_swallow_scope;
    if (wanted != applied) {
        input.set_swallow_scope(wanted);
        if (host.low_level_hooks) {
            host.low_level_hooks->hold_keys_back(wanted);
        }
        applied = std::move(wanted);
    }
}

void run_low_level_hooks(const std::shared_ptr<LowLevelHooks>& hooks,
                         const std::shared_ptr<std::atomic<bool>>& running,
                         const std::shared_ptr<ForegroundEvents>& foreground_events) {
    const std::optional<HostCore> slot = *hooks->host_slot().lock();
    if (!slot) {
        return;
    }
    const HostCore& host = *slot;
    // The queue exists before the id is published, so nothing posted to the id is lost.
    std::unique_ptr<platform::MessageQueue> queue =
        host.platform->thread_messages->create_message_queue();
    if (!queue) {
        return;
    }
    hooks->hooks_thread_id().store(queue->thread_id());

    const std::shared_ptr<platform::InputHooks> input = host.platform->input_hooks;
    HookHandle keyboard;
    MouseHookCell mouse;
    if (input) {
        if (auto installed = input->install_keyboard_hook([hooks](const platform::KeyEvent& event) {
                return low_level_keyboard_hook(*hooks, event);
            })) {
            keyboard = std::move(*installed);
        }
        if (auto installed =
                input->install_mouse_hook(mouse_callback(hooks), platform::MouseMoves::Ignored)) {
            mouse.hook = std::move(*installed);
        } else {
            warn(host, "Could not install the low-level mouse hook", installed.error());
        }
    }

    const std::shared_ptr<ForegroundTracker> tracker = host.foreground;
    std::vector<HookHandle> foreground_hooks;
    if (foreground_events && tracker) {
        if (auto installed = foreground_events->install_foreground_hook(
                [tracker](platform::WindowId window, bool foreground) {
                    tracker->handle_foreground_event(window, foreground);
                })) {
            foreground_hooks.push_back(std::move(*installed));
        }
    }
    if (tracker) {
        // The windows follow the foreground in their pass, and a hidden window with nothing in
        // hand waits for a wake before its next pass: each change wakes them to see it.
        const std::shared_ptr<UiWaker> windows_waker =
            host.state->lock()->surface_bookkeeping.ui_waker;
        tracker->set_callbacks(
            [hooks, windows_waker](platform::WindowId window) {
                on_foreground_changed(*hooks, window);
                windows_waker->wake();
            },
            [tracker] { tracker->mark_foreground_changed(); });
    }

    platform::SwallowScope applied;
    if (input) {
        refresh_swallow_scope(host);
        apply_requested_scope(host, *input, applied);
    }

    while (running->load()) {
        const std::optional<platform::ThreadMessage> message = queue->wait_message();
        if (!message) {
            break;
        }
        if (!input) {
            continue;
        }
        if (message->message == kReinstallMouseHookMessage) {
            reinstall_mouse_hook(host, *input, hooks, mouse);
        } else if (message->message == kApplySwallowScopeMessage) {
            apply_requested_scope(host, *input, applied);
        }
    }

    hooks->hooks_thread_id().store(0);
    if (tracker) {
        tracker->clear_callbacks();
    }
    foreground_hooks.clear();
    (void)keyboard.remove();
    (void)mouse.hook.remove();
    // No hook is left to decide a withheld event.
    if (input && applied != platform::SwallowScope{}) {
        input->set_swallow_scope({});
    }
    host.state->lock()->input_routing.requested_swallow_scope = {};
    // The slot's host holds these hooks: emptied, the two can go, and a later start may run.
    hooks->host_slot().lock()->reset();
}

}  // namespace

ForegroundEvents::~ForegroundEvents() = default;

LowLevelHooks::ThreadBody make_hook_thread_body(std::shared_ptr<ForegroundEvents> foreground) {
    return [foreground = std::move(foreground)](std::shared_ptr<LowLevelHooks> hooks,
                                                std::shared_ptr<std::atomic<bool>> running) {
        run_low_level_hooks(hooks, running, foreground);
    };
}

}  // namespace qm
