#pragma once
// The one gate for native work on the program's windows. A window is a uikit Window; its native
// side is its NativeWindow (on X11 an X window). Work that touches it is queued as a native task
// with post_native_window_task and run later on the UI thread, in posting order, by one wake
// posted to the App's UI-thread executor: a wake serves every task queued before it runs.
//
// Every task carries the guard that was current when it was posted; the guard is asked again
// right before the task runs, and a task whose guard no longer holds is dropped unrun. That is
// how work queued for a window state that has since changed (a surface hidden again, a session
// replaced, a newer request) retires. A failing task does not stop the others: its text goes to
// standard error and into the window's error queue (take_native_task_error).
//
// The per-window records and the current-guard slot live in one object per App (a uikit global),
// never in thread-local globals. A window's record goes when the window is destroyed: its queued
// tasks are dropped unrun and its errors discarded. UI thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/host/host_handle.h"
#include "core/menu/service/window_actions/super_menu_window_requests.h"
#include "core/surface/surface_queue.h"
#include "core/util/expected.h"

namespace qm::uikit {
class App;
class NativeWindow;
class Window;
}  // namespace qm::uikit

namespace qm {

// Success, or the error text (chosen by the UI language) of a native operation.
using NativeResult = Expected<void, std::string>;

// One queued unit of work: called once with the window it was posted for, on the UI thread.
// It owns its captures; it is destroyed after it ran or when it is dropped unrun.
using NativeTaskFn = std::move_only_function<NativeResult(uikit::Window&)>;

// A shared predicate that answers whether queued work is still wanted. A chained guard holds
// when its outer guard (the one current when it was pushed, if any) holds and then its own
// check holds; the outer one is asked first and the own check is skipped when it fails.
// Immutable once made (a check may cache its own first verdict).
class NativeTaskGuard {
public:
    using Check = std::function<bool()>;
    // An unchained guard (outer null) or a guard chained to `outer`.
    static std::shared_ptr<const NativeTaskGuard> make(
        Check check, std::shared_ptr<const NativeTaskGuard> outer);
    bool holds() const;

    struct Key {
        explicit Key() = default;
    };
    NativeTaskGuard(Key, Check check, std::shared_ptr<const NativeTaskGuard> outer);

private:
    Check check_;
    std::shared_ptr<const NativeTaskGuard> outer_;
};
using NativeTaskGuardRef = std::shared_ptr<const NativeTaskGuard>;

// The window's native side, when the window belongs to the calling UI thread and is still
// open; else "Native window is not owned by this UI thread." / "原生窗口不属于当前界面线程。".
Expected<uikit::NativeWindow*, std::string> owned_window_hwnd(uikit::Window& window);
// The window's X window id, as owned_window_hwnd checks it; without X the text says the UI
// framework returned no X11 window.
Expected<std::uint32_t, std::string> owned_x11_window(uikit::Window& window);

// Queues `task` for `window` under the current guard and makes sure one wake is on its way.
// On failure the task is dropped unrun and the text returned.
NativeResult post_native_window_task(uikit::Window& window, NativeTaskFn task);
// True while the window has queued tasks or is running a batch of them (also from inside a
// running task); false when it has no record.
Expected<bool, std::string> native_window_has_pending_tasks(uikit::Window& window);
// Removes and returns the window's oldest task error; none when it has none.
Expected<std::optional<std::string>, std::string> take_native_task_error(uikit::Window& window);

// The current guard of the App (null when none).
NativeTaskGuardRef current_native_task_guard(uikit::App& app);
// Makes `guard` current and returns the guard that was current before (the restore value).
NativeTaskGuardRef push_native_task_guard(uikit::App& app, NativeTaskGuardRef guard);
// Puts a guard returned by a push back into the slot, releasing the one that was there.
void restore_native_app_context(uikit::App& app, NativeTaskGuardRef previous);

// Holds what a push returned and puts it back when it goes out of scope, so that the slot is
// restored even when a post fails: `NativeTaskGuardScope scope(app, push_...(app, ...));`.
class NativeTaskGuardScope {
public:
    NativeTaskGuardScope(uikit::App& app, NativeTaskGuardRef previous);
    ~NativeTaskGuardScope();
    NativeTaskGuardScope(const NativeTaskGuardScope&) = delete;
    NativeTaskGuardScope& operator=(const NativeTaskGuardScope&) = delete;

private:
    uikit::App& app_;
    NativeTaskGuardRef previous_;
};

// ----- Guard kinds (each reads the host state under its lock when a task is about to run)

// No-activate policy (chained): holds while (clipboard window shown AND a no-focus keyboard
// session runs on it) equals `no_activate`.
NativeTaskGuardRef push_native_app_context(uikit::App& app, const HostCore& host, bool no_activate);
// Surface request (unchained): should_apply_surface_request (first verdict cached), the kind's
// precondition, accept_surface_request, and, when it was the current activation request at
// push time, still is.
NativeTaskGuardRef push_surface_request_context(uikit::App& app, const HostCore& host,
                                                const SurfaceRequestEnvelope& request);
// Panel presentation (unchained): `read_state` gives the panel's presentation state object;
// holds while panel_presentation_current does for it.
NativeTaskGuardRef push_panel_presentation_context(uikit::App& app,
                                                   std::function<Json()> read_state,
                                                   std::uint64_t generation, bool no_focus);
// Management window (chained): the host's registered "main" window is `management_window` and shown.
NativeTaskGuardRef push_management_window_context(uikit::App& app, const HostCore& host,
                                                  std::uint64_t management_window);
// Clipboard input (chained): clipboard window shown, no no-focus keyboard session on it, and
// the host keyboard focus on no surface or on "clipboard".
NativeTaskGuardRef push_clipboard_input_context(uikit::App& app, const HostCore& host);
// Context-menu popup (chained): the host's input routing has a route owner whose window is
// `owner_window`.
NativeTaskGuardRef push_context_menu_popup_context(uikit::App& app, const HostCore& host,
                                                   std::uint64_t owner_window);
// Whether that session is still the host's visible super-menu session (the window's own check).
using SuperMenuSessionCheck =
    std::function<bool(const HostCore&, std::string_view session_id, std::uint32_t generation)>;
// Super-menu session (unchained): a session was captured and `is_current` holds for it.
NativeTaskGuardRef push_super_menu_session_context(uikit::App& app, const HostCore& host,
                                                   std::optional<SuperMenuSessionRef> session,
                                                   SuperMenuSessionCheck is_current);

// The precondition of a surface request kind, in one read of the host state under its lock
// (kinds without one, and bytes naming no kind, always hold).
bool surface_condition_holds(const HostCore& host, std::uint8_t kind);
// The panel presentation check: "visible" true, "presentationGeneration" equal to `generation`
// and "noFocus" equal to `no_focus`.
bool panel_presentation_current(const Json& state, std::uint64_t generation, bool no_focus);

}  // namespace qm
