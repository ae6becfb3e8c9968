#include "ui/native/native_tasks.h"

#include <iostream>
#include <utility>

#include "core/host/host_core.h"
#include "core/surface/service/surface_gates.h"
#include "ui/native/callback_guards.h"
#include "ui/native/detail/window_records.h"
#include "uikit/app.h"
#include "uikit/native_window.h"
#include "uikit/window.h"

namespace qm {
namespace {

using detail::NativeLayerState;
using detail::WindowRecord;

std::string not_owned_text() {
    return detail::ui_text("原生窗口不属于当前界面线程。",
                           "Native window is not owned by this UI thread.");
}

// A failed task's text: to standard error, and into the window's error queue while the window
// still has its record (a window the task itself closed keeps no queue nobody could read).
void record_task_error(const std::weak_ptr<NativeLayerState>& weak, uikit::WindowId id,
                       std::string text) {
    std::cerr << "StowLark native window: " << text << '\n' << std::flush;
    if (WindowRecord* record = detail::find_window_record(weak, id))
        record->errors.push_back(std::move(text));
}

// One wake: takes the whole queue (later posts land in a fresh one and post a new wake), then
// runs it in order. Each task's guard is asked right before its turn; the record is looked up
// again after every task, because tasks post tasks and may close the window.
void run_native_window_tasks(uikit::App& app, const std::weak_ptr<NativeLayerState>& weak,
                             uikit::WindowId id) {
    WindowRecord* record = detail::find_window_record(weak, id);
    if (record == nullptr)
        return;
    std::deque<detail::QueuedNativeTask> batch = std::move(record->tasks);
    record->tasks.clear();
    record->wake_posted = false;
    record->running = true;
    while (!batch.empty()) {
        detail::QueuedNativeTask task = std::move(batch.front());
        batch.pop_front();
        if (task.guard && !task.guard->holds())
            continue;
        uikit::Window* window = app.window_registry().find(id);
        if (window == nullptr || window->is_removed() || !window->native().on_owning_thread() ||
            detail::find_window_record(weak, id) == nullptr) {
            continue;
        }
        auto outcome = uikit::AnyWindowHandle(id).update(
            app, [&task](uikit::Window& target, uikit::App&) { return task.run(target); });
        if (outcome && !*outcome)
            record_task_error(weak, id, std::move(outcome->error()));
    }
    if (WindowRecord* current = detail::find_window_record(weak, id))
        current->running = false;
}

NativeTaskGuardRef push_guard(uikit::App& app, NativeTaskGuard::Check check, bool chained) {
    const std::shared_ptr<NativeLayerState> state = detail::native_layer_state(app);
    NativeTaskGuardRef guard =
        NativeTaskGuard::make(std::move(check), chained ? state->current_guard : nullptr);
    return std::exchange(state->current_guard, std::move(guard));
}

}  // namespace

// ----- Guards

std::shared_ptr<const NativeTaskGuard> NativeTaskGuard::make(
    Check check, std::shared_ptr<const NativeTaskGuard> outer) {
    return std::make_shared<const NativeTaskGuard>(Key{}, std::move(check), std::move(outer));
}

NativeTaskGuard::NativeTaskGuard(Key, Check check, std::shared_ptr<const NativeTaskGuard> outer)
    : check_(std::move(check)), outer_(std::move(outer)) {}

bool NativeTaskGuard::holds() const {
    if (outer_ && !outer_->holds())
        return false;
    return !check_ || check_();
}

// ----- Handles

Expected<uikit::NativeWindow*, std::string> owned_window_hwnd(uikit::Window& window) {
    uikit::NativeWindow& native = window.native();
    if (window.is_removed() || !native.on_owning_thread())
        return std::unexpected(not_owned_text());
    return &native;
}

Expected<std::uint32_t, std::string> owned_x11_window(uikit::Window& window) {
    auto native = owned_window_hwnd(window);
    if (!native)
        return std::unexpected(std::move(native.error()));
    if (auto id = (*native)->x11_window_id(); id && *id != 0)
        return *id;
    return std::unexpected(
        detail::ui_text("界面框架没有返回 X11 窗口。", "The UI framework returned no X11 window."));
}

// ----- Posting and the queues

NativeResult post_native_window_task(uikit::Window& window, NativeTaskFn task) {
    if (auto native = owned_window_hwnd(window); !native)
        return std::unexpected(std::move(native.error()));
    auto record = detail::ensure_window_record(window, ToolWindowPolicy::DispatcherOnly);
    if (!record)
        return std::unexpected(std::move(record.error()));
    uikit::App& app = window.app();
    const std::shared_ptr<NativeLayerState> state = detail::native_layer_state(app);
    (*record)->tasks.push_back({std::move(task), state->current_guard});
    if (!(*record)->wake_posted) {
        (*record)->wake_posted = true;
        app.post([weak = std::weak_ptr<NativeLayerState>(state), id = window.id()](
                     uikit::App& owner) { run_native_window_tasks(owner, weak, id); });
    }
    return {};
}

Expected<bool, std::string> native_window_has_pending_tasks(uikit::Window& window) {
    if (auto native = owned_window_hwnd(window); !native)
        return std::unexpected(std::move(native.error()));
    const WindowRecord* record = detail::find_window_record(window);
    return record != nullptr && (record->running || !record->tasks.empty());
}

Expected<std::optional<std::string>, std::string> take_native_task_error(uikit::Window& window) {
    if (auto native = owned_window_hwnd(window); !native)
        return std::unexpected(std::move(native.error()));
    WindowRecord* record = detail::find_window_record(window);
    if (record == nullptr || record->errors.empty())
        return std::optional<std::string>();
    std::string text = std::move(record->errors.front());
    record->errors.pop_front();
    return std::optional<std::string>(std::move(text));
}

// ----- The guard slot

NativeTaskGuardRef current_native_task_guard(uikit::App& app) {
    return detail::native_layer_state(app)->current_guard;
}

NativeTaskGuardRef push_native_task_guard(uikit::App& app, NativeTaskGuardRef guard) {
    return std::exchange(detail::native_layer_state(app)->current_guard, std::move(guard));
}

void restore_native_app_context(uikit::App& app, NativeTaskGuardRef previous) {
    NativeTaskGuardRef released =
        std::exchange(detail::native_layer_state(app)->current_guard, std::move(previous));
    (void)released;
}

NativeTaskGuardScope::NativeTaskGuardScope(uikit::App& app, NativeTaskGuardRef previous)
    : app_(app), previous_(std::move(previous)) {}

NativeTaskGuardScope::~NativeTaskGuardScope() {
    restore_native_app_context(app_, std::move(previous_));
}

// ----- Guard kinds

NativeTaskGuardRef push_native_app_context(uikit::App& app, const HostCore& host,
                                           bool no_activate) {
    return push_native_task_guard(
        app, clipboard_no_focus_guard(host, no_activate, current_native_task_guard(app)));
}

NativeTaskGuardRef push_surface_request_context(uikit::App& app, const HostCore& host,
                                                const SurfaceRequestEnvelope& request) {
    const bool was_current_activation = is_current_activation_request(host, request);
    // The first verdict of should_apply_surface_request is kept: applying it raises the
    // request revision, so asking again would judge the request against its own effect.
    auto verdict = std::make_shared<std::optional<bool>>();
    return push_guard(
        app,
        [host, request, was_current_activation, verdict] {
            if (!verdict->has_value())
                *verdict = should_apply_surface_request(host, request);
            if (!**verdict)
                return false;
            if (!surface_condition_holds(host, request.request.kind))
                return false;
            if (!accept_surface_request(host, request))
                return false;
            return !was_current_activation || is_current_activation_request(host, request);
        },
        false);
}

NativeTaskGuardRef push_panel_presentation_context(uikit::App& app,
                                                   std::function<Json()> read_state,
                                                   std::uint64_t generation, bool no_focus) {
    return push_guard(
        app,
        [read_state = std::move(read_state), generation, no_focus] {
            return read_state && panel_presentation_current(read_state(), generation, no_focus);
        },
        false);
}

NativeTaskGuardRef push_management_window_context(uikit::App& app, const HostCore& host,
                                                  std::uint64_t management_window) {
    return push_guard(
        app,
        [host, management_window] {
            auto state = host.state->lock();
            return state->management_window == management_window && state->input_routing.management_window_visible;
        },
        true);
}

NativeTaskGuardRef push_clipboard_input_context(uikit::App& app, const HostCore& host) {
    return push_guard(
        app,
        [host] {
            auto state = host.state->lock();
            const InputRoutingState& r = state->input_routing;
            return r.history_window_visible && !r.clipboard_no_focus_session &&
                   (!r.keyboard_focus_surface || *r.keyboard_focus_surface == "clipboard");
        },
        true);
}

NativeTaskGuardRef push_context_menu_popup_context(uikit::App& app, const HostCore& host,
                                                   std::uint64_t owner_window) {
    return push_guard(
        app,
        [host, owner_window] {
            auto state = host.state->lock();
            const InputRoutingState& r = state->input_routing;
            return r.route_owner_surface.has_value() && r.route_owner_window == owner_window;
        },
        true);
}

NativeTaskGuardRef push_super_menu_session_context(uikit::App& app, const HostCore& host,
                                                   std::optional<SuperMenuSessionRef> session,
                                                   SuperMenuSessionCheck is_current) {
    return push_guard(
        app,
        [host, session = std::move(session), is_current = std::move(is_current)] {
            return session && is_current &&
                   is_current(host, session->session_id, session->generation);
        },
        false);
}

bool surface_condition_holds(const HostCore& host, std::uint8_t kind) {
    if (kind >= kSurfaceRequestKindCount)
        return true;
    SurfaceRequest request;
    request.kind = kind;
    auto state = host.state->lock();
    return surface_request_applies(host, *state, request);
}

bool panel_presentation_current(const Json& state, std::uint64_t generation, bool no_focus) {
    if (!state.is_object())
        return false;
    const auto visible = state.find("visible");
    const auto current = state.find("presentationGeneration");
    const auto focus = state.find("noFocus");
    if (visible == state.end() || *visible != true || focus == state.end() ||
        !focus->is_boolean() || focus->get<bool>() != no_focus || current == state.end()) {
        return false;
    }
    if (current->is_number_unsigned())
        return current->get<std::uint64_t>() == generation;
    return current->is_number_integer() && current->get<std::int64_t>() >= 0 &&
           std::uint64_t(current->get<std::int64_t>()) == generation;
}

}  // namespace qm
