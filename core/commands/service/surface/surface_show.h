#pragma once
// Showing, folding and hiding the history window, and the favorites verb. Every opening of the
// history window goes through remember_paste_target: it remembers the application the user
// works in as the target of later pastes, ends a running sequential paste, starts a new window
// session (a new host-state token), queues the show request, opens the no-focus keyboard
// capture and lets the hide policy settle the fake focus.
//
// Everything here takes the host lock itself for short sections (call it without locks held)
// and asks the desktop only outside the lock. Between two sections another thread may change
// the window; each step acts on what it finds then.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "core/commands/surface_commands.h"
#include "core/launcher/verbs/verb_request.h"
#include "core/util/expected.h"
#include "core/util/json.h"

namespace qm {

struct HostCore;
class FocusDesktop;

// How long after the history window is unfolded or shown a fold of the hide policy waits.
inline constexpr std::int64_t kShowExpandGraceMs = 800;

// Shows the history window for the application in front (or `target` when `has_target` and not
// 0). An automatic run on a hidden window shows nothing: it only unfolds it and starts the
// expand grace. A candidate that is a window of this process or belongs to a host window is
// not remembered; the previous target then stays. The error text when no window layer takes
// the show request (nothing is marked shown then).
Expected<void, std::string> remember_paste_target(const HostCore& host, const FocusDesktop& desktop,
                                                  bool automatic_run, bool has_target,
                                                  std::uint64_t target);

// The history window's toggle: a hidden or folded window is shown, and so is one that is
// visible but not active unless it holds the fake focus; any other is folded (with `fold` or
// the Fold dismiss behaviour) or hidden. True when it showed the window.
Expected<bool, std::string> toggle_history_window(const HostCore& host,
                                                    const FocusDesktop& desktop, bool fold,
                                                    bool automatic_run, bool has_target,
                                                    std::uint64_t target);

// A favorites verb: with "all" and hide or close, hides the favorite panel; with the id of a
// favorites folder, shows, hides or toggles the panel on that folder; with the id of an item
// that is no folder, does nothing ("skipped"); otherwise works on the history window's
// favorites tab. The reply object (ok first), or the error text of the operation it handed to.
Expected<Json, std::string> run_favorites_verb(const HostCore& host, const FocusDesktop& desktop,
                                               const verbs::Favor& request,
                                               const std::optional<RunContext>& context);

// The window operations of every process, asking `desktop` which windows take no activation
// and which belong to the launcher.
class HostSurfaceCommands final : public SurfaceCommands {
public:
    explicit HostSurfaceCommands(std::shared_ptr<const FocusDesktop> desktop);

    Expected<void, std::string> remember_paste_target(const HostCore& host, bool automatic_run,
                                                      bool has_target,
                                                      std::uint64_t target) const override;
    Expected<bool, std::string> toggle_history_window(const HostCore& host, bool fold,
                                                        bool automatic_run, bool has_target,
                                                        std::uint64_t target) const override;
    Expected<void, std::string> show_management_window(const HostCore& host, std::string_view route,
                                                 bool automatic_run) const override;
    Expected<Json, std::string> run_favorites_verb(
        const HostCore& host, const verbs::Favor& request,
        const std::optional<RunContext>& context) const override;

private:
    std::shared_ptr<const FocusDesktop> desktop_;
};

}  // namespace qm
