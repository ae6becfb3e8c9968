#pragma once
// The window procedure of the native layer: one record per window that the program touches
// natively, made on the first post or style call and dropped when the window is destroyed.
// It runs the window's native tasks (native_tasks.h), keeps the tool-window policy in force and
// carries the per-window state other modules of the layer attach (caption regions, the move
// registration, the minimum client height, the host synchronisation): each kind of state is a
// typed slot, dropped with the window.
//
// Policy values (tool-window policy, native_tool_window_policy): 0 = tool window that may
// activate, 1 = tool window that never activates, 2 = no policy (the window only carries the
// dispatcher). Under 0 or 1 the X11 side is watched: when something drops
// _NET_WM_STATE_SKIP_TASKBAR or rewrites the WM_HINTS input field against the policy, the
// window's tool-window and no-activate state is put back. UI thread only.

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <typeindex>

#include "core/util/expected.h"
#include "uikit/native_window.h"

namespace qm::uikit {
class Window;
}

namespace qm {

// The tool-window policy of a window's procedure.
enum class ToolWindowPolicy : std::uint8_t { Activatable = 0, NoActivate = 1, DispatcherOnly = 2 };

// Installs the window's procedure (once; a second call keeps the policy it has) with `policy`
// for a new one. Fails with "无法注册原生窗口调度器。" / "Cannot register native window
// dispatcher." when the X side cannot be watched.
Expected<void, std::string> install_window_procedure(uikit::Window& window,
                                                     ToolWindowPolicy policy);
// The policy of an installed procedure; none when the window has none.
std::optional<ToolWindowPolicy> native_tool_window_policy(uikit::Window& window);
// Changes the policy of an installed procedure (false when there is none).
bool set_native_tool_window_policy(uikit::Window& window, ToolWindowPolicy policy);
// True while the window has a procedure installed.
bool has_window_procedure(uikit::Window& window);

// Per-window state of another module, created on first use (default-constructed) and dropped
// when the window is destroyed (or erased). Creating a slot installs the procedure with the
// dispatcher-only policy when the window has none.
template <class T>
T& native_window_slot(uikit::Window& window);
// The slot when the window has one.
template <class T>
T* find_native_window_slot(uikit::Window& window);
template <class T>
void erase_native_window_slot(uikit::Window& window);

// Runs `hook` for every X event of the window the procedure sees (after the policy step), until
// removed or the window goes. Fails without X.
Expected<std::size_t, std::string> add_window_procedure_hook(
    uikit::Window& window,
    std::function<void(uikit::Window&, const uikit::NativeWindowEvent&)> hook);
void remove_window_procedure_hook(uikit::Window& window, std::size_t id);
// Runs `listener` when the window's procedure is torn down (the window is being destroyed),
// after the window's tasks were dropped and its slots erased.
void add_window_teardown_listener(uikit::Window& window, std::function<void()> listener);

namespace detail {
std::shared_ptr<void>* window_slot(uikit::Window& window, std::type_index type, bool create);
void erase_window_slot(uikit::Window& window, std::type_index type);
}  // namespace detail

template <class T>
T& native_window_slot(uikit::Window& window) {
    std::shared_ptr<void>* slot = detail::window_slot(window, typeid(T), true);
    if (!*slot)
        *slot = std::make_shared<T>();
    return *static_cast<T*>(slot->get());
}

template <class T>
T* find_native_window_slot(uikit::Window& window) {
    std::shared_ptr<void>* slot = detail::window_slot(window, typeid(T), false);
    return slot != nullptr && *slot ? static_cast<T*>(slot->get()) : nullptr;
}

template <class T>
void erase_native_window_slot(uikit::Window& window) {
    detail::erase_window_slot(window, typeid(T));
}

}  // namespace qm
