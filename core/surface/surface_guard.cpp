/*
 * Runs and joins the checks a request repeats between its steps, and decides from the foreground
 * window whether the captured target still holds.
 */
#include "core/surface/surface_guard.h"

#include <utility>

namespace qm {

Expected<void, std::string> run_surface_guard(const SurfaceGuard& guard) {
    if (!guard) {
        return {};
    }
    return guard();
}

SurfaceGuard chain_surface_guards(SurfaceGuard first, SurfaceGuard second) {
    return [first = std::move(first), second = std::move(second)]() -> Expected<void, std::string> {
        // When first fails, its message is the result and second is not run, so put the check
        // whose message matters more in front.
        QM_TRY(run_surface_guard(first));
        return run_surface_guard(second);
    };
}

Expected<void, std::string> check_surface_target(const SurfaceTarget& target,
                                                 platform::WindowId foreground) {
    if (!target.paste_target) {
        return std::unexpected(std::string(kNoPasteTargetText));
    }
    if (foreground == 0 || foreground == target.paste_target->window ||
        (target.own_window != 0 && foreground == target.own_window)) {
        return {};
    }
    return std::unexpected(std::string(kPasteTargetChangedText));
}

}  // namespace qm
