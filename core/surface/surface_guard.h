#pragma once
// What every window request that acts on another application shares: the guard it runs before
// each step, the two stop messages that end a request whose target is missing or has changed,
// and the rule that chooses between them.
//
// A request first checks its surface's session, then the target rule, and only then touches
// the clipboard, the keyboard, another window or the shell; before every further step it runs
// its guard again, so a session that ends or a user who switches applications stops it at the
// next step. What earlier steps did stays done.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/clipboard/write/paste_input.h"
#include "core/input/target/paste_target.h"
#include "core/util/expected.h"
#include "platform/api/handles.h"

namespace qm {

// A surface's check that its request may still go on: success, or the stop message that ends
// it. Each surface builds its guards over its own session record; the callable may be copied
// into other threads and called any number of times, so whatever it captures must be shared
// and thread-safe (it takes the host lock only for the moment of a comparison). An empty guard
// always passes. The same type as the input code's SessionGuard and the clipboard write's
// ClipboardWriteCheck, so a guard is handed to either as it is.
using SurfaceGuard = std::function<Expected<void, std::string>()>;

// Runs the guard; success for an empty one.
Expected<void, std::string> run_surface_guard(const SurfaceGuard& guard);

// The guard that runs `first`, then `second` (either may be empty).
SurfaceGuard chain_surface_guards(SurfaceGuard first, SurfaceGuard second);

// The stop messages shared by all surfaces, in either language (chosen when a guard stops).
// The session has no paste target:
inline constexpr UiTextPair kNoPasteTargetText = kNoInputTargetText;
// The foreground window is neither the target, nor none, nor the surface's own window:
inline constexpr UiTextPair kPasteTargetChangedText{"粘贴目标已变化，已停止输入。",
                                                    "Input stopped: the paste target changed."};

// The target part of a surface's session: the paste target captured when the surface opened
// (none when no other application was in front) and the surface's own window.
struct SurfaceTarget {
    std::optional<InputTarget> paste_target;
    platform::WindowId own_window = 0;
};

// The target rule: kNoPasteTargetText without a paste target; success when the foreground
// window is the target's window, none (0), or the surface's own window (the surface may hold
// the front while the user picks an entry); else kPasteTargetChangedText. The caller reads the
// foreground window at the moment of the check and passes 0 in headless mode.
Expected<void, std::string> check_surface_target(const SurfaceTarget& target,
                                                 platform::WindowId foreground);

}  // namespace qm
