#pragma once
// Guards and the no-activate task that neighbouring windows hand to the native task queue
// (native_tasks.h). Each guard captures what was current when it was made and, when a task
// queued under it is about to run, reads the host state under its lock for one short check.
// A chained guard asks its outer guard (the one current when it was made) first and, when that
// says no, answers no without touching the host state. UI thread only.

#include <cstdint>

#include "core/host/host_handle.h"
#include "ui/native/native_tasks.h"

namespace qm {

// The context-menu popup's guard (chained to `outer`): holds while an input-route owner is set
// and its id is `route_id`, so the popup's queued tasks go once another window takes routing
// over or routing is cleared.
NativeTaskGuardRef context_menu_route_guard(const HostCore& host, std::uint64_t route_id,
                                            NativeTaskGuardRef outer);

// The panel's focus request guard (unchained): holds while the host keyboard focus is on
// "panel", the panel is shown and not in no-focus mode.
NativeTaskGuardRef panel_focus_guard(const HostCore& host);

// The clipboard window's no-focus change guard (chained to `outer`): holds while the window's
// no-focus mode (no while it is hidden) still equals `no_focus`, so a change overtaken by a
// later one is dropped instead of applied late.
NativeTaskGuardRef clipboard_no_focus_guard(const HostCore& host, bool no_focus,
                                            NativeTaskGuardRef outer);

// The hide tasks' guard (unchained): holds while the host's super-menu state shows no session
// (not visible, or no session id); the host lock is let go before the state is read.
NativeTaskGuardRef super_menu_closed_guard(const HostCore& host);

}  // namespace qm
