#pragma once
// What the verbs ask of the operations that show, toggle and hide the host's windows: showing
// the history window for the application in front, toggling it, opening the main window on a
// route, and the favorites verb. The window operations implement SurfaceCommands; a process
// without them has UnavailableSurfaceCommands.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/launcher/verbs/verb_request.h"
#include "core/util/expected.h"
#include "core/util/json.h"

namespace qm {

struct HostCore;

class SurfaceCommands {
public:
    virtual ~SurfaceCommands();

    // Remembers the application in front (or `target` when `has_target`) as the paste target
    // and shows the history window; without focus when the run is automatic.
    virtual Expected<void, std::string> remember_paste_target(const HostCore& host,
                                                              bool automatic_run, bool has_target,
                                                              std::uint64_t target) const = 0;
    // Shows, folds or hides the history window as its toggle does; true when it showed it.
    virtual Expected<bool, std::string> toggle_history_window(const HostCore& host, bool fold,
                                                                bool automatic_run, bool has_target,
                                                                std::uint64_t target) const = 0;
    // Opens the main window on the route; without focus when the run is automatic.
    virtual Expected<void, std::string> show_management_window(const HostCore& host,
                                                         std::string_view route,
                                                         bool automatic_run) const = 0;
    // Runs a favorites verb on the history window's favorites tab or on a folder's panel; the
    // reply object or the error text.
    virtual Expected<Json, std::string> run_favorites_verb(
        const HostCore& host, const verbs::Favor& request,
        const std::optional<RunContext>& context) const = 0;
};

// No window operations in this process: each answers "… is not available in this process.".
class UnavailableSurfaceCommands final : public SurfaceCommands {
public:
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
};

}  // namespace qm
