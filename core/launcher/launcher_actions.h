#pragma once
// What host code below the launcher calls (the clipboard-change action) asks of them to run one
// of the launcher's actions. HostLauncherActions (core/launcher/service/launcher_calls.h)
// implements it; a process without it has UnavailableLauncherActions, which fails every call.

#include <string>
#include <string_view>

#include "core/shell/open_paths/open_targets.h"
#include "core/util/expected.h"

namespace qm {

class LauncherActions {
public:
    virtual ~LauncherActions();

    // Runs the launcher action `action_id` (trimmed; a blank id fails) with `input` as its
    // input; without a launcher its URL goes to `opener` (the calling action's). The error is
    // a text for the user.
    virtual Expected<void, std::string> invoke_launcher_action(const Opener& opener,
                                                               std::string_view action_id,
                                                               std::string_view input) const = 0;
};

// No launcher service in this process: every call fails with
// "invoke_launcher_action is not available in this process."
class UnavailableLauncherActions final : public LauncherActions {
public:
    Expected<void, std::string> invoke_launcher_action(const Opener& opener,
                                                       std::string_view action_id,
                                                       std::string_view input) const override;
};

}  // namespace qm
