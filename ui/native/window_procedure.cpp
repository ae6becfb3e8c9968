#include "ui/native/window_procedure.h"

#include <utility>

#include "core/config/records/ui_preferences.h"
#include "ui/native/detail/window_records.h"
#include "uikit/app.h"
#include "uikit/window.h"

namespace qm {
namespace {

using detail::NativeLayerState;
using detail::WindowRecord;

// The App global that holds the layer's state; the windows' listeners hold it weakly, so a
// window that outlives it (at shut-down) finds nothing to tear down.
struct NativeLayerGlobal {
    std::shared_ptr<NativeLayerState> state;
};

// Puts the window's tool-window state back as its policy says: a tool window (no taskbar or
// pager entry) and the no-activate state of the policy, on the Qt side and on the X side.
void enforce_tool_window_policy(uikit::Window& window, ToolWindowPolicy policy) {
    if (policy == ToolWindowPolicy::DispatcherOnly)
        return;
    uikit::NativeWindow& native = window.native();
    const bool no_activate = policy == ToolWindowPolicy::NoActivate;
    const uikit::NativeWindowState state = native.state();
    if (!state.tool_window || (native.is_x11() && !state.skip_taskbar))
        (void)native.set_tool_window(true);
    if (state.no_activate != no_activate)
        (void)native.set_no_activate(no_activate);
    if (native.is_x11() && native.x11_input_hint() != std::optional<bool>(!no_activate))
        (void)native.reassert_input_hint();
}

// Someone changed the taskbar state or the input hint: check the policy on the next turn (once,
// however many changes arrive meanwhile), outside Qt's native event dispatch.
void post_policy_check(uikit::App& app, const std::weak_ptr<NativeLayerState>& weak,
                       uikit::WindowId id) {
    WindowRecord* record = detail::find_window_record(weak, id);
    if (record == nullptr || record->policy == ToolWindowPolicy::DispatcherOnly ||
        record->policy_check_posted) {
        return;
    }
    record->policy_check_posted = true;
    app.post([weak, id](uikit::App& owner) {
        WindowRecord* current = detail::find_window_record(weak, id);
        if (current == nullptr)
            return;
        current->policy_check_posted = false;
        if (uikit::Window* window = owner.window_registry().find(id))
            enforce_tool_window_policy(*window, current->policy);
    });
}

void on_window_event(uikit::App& app, const std::weak_ptr<NativeLayerState>& weak,
                     uikit::WindowId id, const uikit::NativeWindowEvent& event) {
    if (event.kind == uikit::NativeWindowEventKind::PropertyChanged &&
        (event.property == "_NET_WM_STATE" || event.property == "WM_HINTS")) {
        post_policy_check(app, weak, id);
    }
    WindowRecord* record = detail::find_window_record(weak, id);
    uikit::Window* window = app.window_registry().find(id);
    if (record == nullptr || window == nullptr || record->hooks.empty())
        return;
    // Hooks may remove themselves (or others): walk a snapshot of the ids.
    std::vector<std::size_t> ids;
    for (const auto& [hook_id, hook] : record->hooks)
        ids.push_back(hook_id);
    for (const std::size_t hook_id : ids) {
        WindowRecord* current = detail::find_window_record(weak, id);
        if (current == nullptr)
            return;
        const auto it = current->hooks.find(hook_id);
        if (it == current->hooks.end())
            continue;
        detail::WindowProcedureHook hook = it->second;
        hook(*window, event);
    }
}

// The window is going: forget it in every registry (its tasks are dropped unrun, its errors and
// slots discarded), then tell the teardown listeners.
void tear_down(const std::weak_ptr<NativeLayerState>& weak, uikit::WindowId id) {
    const std::shared_ptr<NativeLayerState> state = weak.lock();
    if (!state)
        return;
    const auto it = state->windows.find(id);
    if (it == state->windows.end())
        return;
    WindowRecord record = std::move(it->second);
    state->windows.erase(it);
    std::vector<std::function<void()>> listeners = std::move(record.teardown_listeners);
    record = WindowRecord{};
    for (auto& listener : listeners) {
        if (listener)
            listener();
    }
}

}  // namespace

namespace detail {

std::shared_ptr<NativeLayerState> native_layer_state(uikit::App& app) {
    if (!app.has_global<NativeLayerGlobal>())
        app.set_global(NativeLayerGlobal{std::make_shared<NativeLayerState>()});
    return app.global<NativeLayerGlobal>().state;
}

WindowRecord* find_window_record(const std::weak_ptr<NativeLayerState>& weak, uikit::WindowId id) {
    const std::shared_ptr<NativeLayerState> state = weak.lock();
    if (!state)
        return nullptr;
    const auto it = state->windows.find(id);
    return it != state->windows.end() ? &it->second : nullptr;
}

WindowRecord* find_window_record(uikit::Window& window) {
    return find_window_record(native_layer_state(window.app()), window.id());
}

namespace {

// Makes the window's record: the teardown listener always, the X watch when `watch` and on X11.
Expected<WindowRecord*, std::string> make_window_record(uikit::Window& window,
                                                        ToolWindowPolicy policy, bool watch) {
    uikit::App& app = window.app();
    const std::shared_ptr<NativeLayerState> state = native_layer_state(app);
    const uikit::WindowId id = window.id();
    if (const auto it = state->windows.find(id); it != state->windows.end())
        return &it->second;
    const std::weak_ptr<NativeLayerState> weak = state;
    uikit::NativeWindow& native = window.native();
    if (watch && native.is_x11()) {
        auto observer = native.add_window_event_observer(
            [&app, weak, id](const uikit::NativeWindowEvent& event) {
                on_window_event(app, weak, id, event);
            });
        if (!observer) {
            return std::unexpected(
                ui_text("无法注册原生窗口调度器。", "Cannot register native window dispatcher."));
        }
    }
    native.add_teardown_listener([weak, id] { tear_down(weak, id); });
    WindowRecord& record = state->windows[id];
    record.policy = policy;
    return &record;
}

}  // namespace

Expected<WindowRecord*, std::string> ensure_window_record(uikit::Window& window,
                                                          ToolWindowPolicy policy) {
    return make_window_record(window, policy, true);
}

// The record for per-window state: state only needs the teardown, so without the X watch the
// window still gets one.
WindowRecord& record_for_state(uikit::Window& window) {
    auto made = ensure_window_record(window, ToolWindowPolicy::DispatcherOnly);
    if (!made)
        made = make_window_record(window, ToolWindowPolicy::DispatcherOnly, false);
    return **made;
}

std::shared_ptr<void>* window_slot(uikit::Window& window, std::type_index type, bool create) {
    WindowRecord* record = find_window_record(window);
    if (record == nullptr) {
        if (!create)
            return nullptr;
        record = &record_for_state(window);
    }
    if (!create) {
        const auto it = record->slots.find(type);
        return it != record->slots.end() ? &it->second : nullptr;
    }
    return &record->slots[type];
}

void erase_window_slot(uikit::Window& window, std::type_index type) {
    if (WindowRecord* record = find_window_record(window))
        record->slots.erase(type);
}

}  // namespace detail

Expected<void, std::string> install_window_procedure(uikit::Window& window,
                                                     ToolWindowPolicy policy) {
    auto record = detail::ensure_window_record(window, policy);
    if (!record)
        return std::unexpected(std::move(record.error()));
    return {};
}

std::optional<ToolWindowPolicy> native_tool_window_policy(uikit::Window& window) {
    if (WindowRecord* record = detail::find_window_record(window))
        return record->policy;
    return std::nullopt;
}

bool set_native_tool_window_policy(uikit::Window& window, ToolWindowPolicy policy) {
    WindowRecord* record = detail::find_window_record(window);
    if (record == nullptr)
        return false;
    record->policy = policy;
    return true;
}

bool has_window_procedure(uikit::Window& window) {
    return detail::find_window_record(window) != nullptr;
}

Expected<std::size_t, std::string> add_window_procedure_hook(
    uikit::Window& window,
    std::function<void(uikit::Window&, const uikit::NativeWindowEvent&)> hook) {
    if (!window.native().is_x11())
        return std::unexpected(std::string("window procedure hooks need X11"));
    auto record = detail::ensure_window_record(window, ToolWindowPolicy::DispatcherOnly);
    if (!record)
        return std::unexpected(std::move(record.error()));
    const std::size_t id = (*record)->next_hook_id++;
    (*record)->hooks.emplace(id, std::move(hook));
    return id;
}

void remove_window_procedure_hook(uikit::Window& window, std::size_t id) {
    if (WindowRecord* record = detail::find_window_record(window))
        record->hooks.erase(id);
}

void add_window_teardown_listener(uikit::Window& window, std::function<void()> listener) {
    detail::record_for_state(window).teardown_listeners.push_back(std::move(listener));
}

}  // namespace qm
