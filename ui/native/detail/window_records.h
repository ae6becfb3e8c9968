#pragma once
// Internal: the native layer's per-App state (one record per window that carries a window
// procedure, and the current-guard slot), shared by the dispatcher and the window procedure.

#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "core/config/ui_language/process_ui_language.h"
#include "ui/native/native_tasks.h"
#include "ui/native/window_procedure.h"
#include "uikit/window.h"

namespace qm::detail {

struct QueuedNativeTask {
    NativeTaskFn run;
    NativeTaskGuardRef guard;
};

using WindowProcedureHook = std::function<void(uikit::Window&, const uikit::NativeWindowEvent&)>;

struct WindowRecord {
    // The dispatcher: tasks waiting for the next wake, texts of failed tasks, and the flags of
    // the wake on its way and of the batch running now.
    std::deque<QueuedNativeTask> tasks;
    std::deque<std::string> errors;
    bool wake_posted = false;
    bool running = false;
    // The tool-window policy and whether a policy check is already posted.
    ToolWindowPolicy policy = ToolWindowPolicy::DispatcherOnly;
    bool policy_check_posted = false;
    // Other modules' per-window state.
    std::unordered_map<std::type_index, std::shared_ptr<void>> slots;
    std::map<std::size_t, WindowProcedureHook> hooks;
    std::size_t next_hook_id = 1;
    std::vector<std::function<void()>> teardown_listeners;
};

struct NativeLayerState {
    std::unordered_map<uikit::WindowId, WindowRecord> windows;
    NativeTaskGuardRef current_guard;
};

// The App's native layer state, made on first use.
std::shared_ptr<NativeLayerState> native_layer_state(uikit::App& app);
// The window's record when it has a procedure.
WindowRecord* find_window_record(uikit::Window& window);
// The same from a weakly held state (none once the state is gone), for posted work and
// listeners that may outlive the window or the App's state.
WindowRecord* find_window_record(const std::weak_ptr<NativeLayerState>& weak, uikit::WindowId id);
// The window's record, installing the procedure with `policy` when it has none.
Expected<WindowRecord*, std::string> ensure_window_record(uikit::Window& window,
                                                          ToolWindowPolicy policy);

// The window's record for per-window state: made without the X watch when that cannot be had.
WindowRecord& record_for_state(uikit::Window& window);

// Texts chosen by the UI language.
inline std::string ui_text(const char* chinese, const char* english) {
    return std::string(process_ui_text(chinese, english));
}

}  // namespace qm::detail
