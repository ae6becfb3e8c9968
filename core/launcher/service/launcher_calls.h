#pragma once
// The program's two calls to the outside launcher: evaluating an expression and running one of
// its actions. Both go over the launcher's pipe link when a launcher is connected; an action
// also starts without one, through the launcher's URL scheme opened by the desktop.

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include "core/launcher/launcher_actions.h"
#include "core/launcher/launcher_expressions.h"
#include "core/util/expected.h"
#include "core/util/json.h"

namespace qm {

struct LauncherLinkContext;

// The failures of an expression the launcher evaluates, in the UI language: it took too long,
// its answer was not a result, it gave no result.
std::string_view expression_timed_out_text();
std::string_view expression_invalid_result_text();
std::string_view expression_no_result_text();
// How long a launcher action call may take.
inline constexpr std::chrono::milliseconds kLauncherActionLimit{8000};

// The clipboard's plain text for the "[cliptext]" variable (empty headless or without one).
std::string launcher_clip_text(const LauncherLinkContext& link);

// The expression's value: evaluated by the program when it can (evaluate_local_expression),
// else asked of the connected launcher, waiting at most `limit` (zero: the caller's deadline has
// passed). The launcher's answer must be a JSON text holding a value other than null.
Expected<Json, std::string> evaluate_launcher_expression(const LauncherLinkContext& link,
                                                         std::string_view expression,
                                                         const Json& parameters,
                                                         std::chrono::milliseconds limit);

// Runs the launcher action (id trimmed; blank fails with "未设置 Ulvoran 动作 ID。") with the
// input: over the pipe when a launcher is connected (its answer ignored), else by opening its
// URL through the opener's hook or the desktop, remembering the URL in the link's last_url.
Expected<void, std::string> invoke_launcher_action(const LauncherLinkContext& link,
                                                   const Opener& opener, std::string_view action_id,
                                                   std::string_view input);

// The LauncherActions seam over invoke_launcher_action, for host code below this library.
class HostLauncherActions final : public LauncherActions {
public:
    explicit HostLauncherActions(std::shared_ptr<const LauncherLinkContext> link);

    Expected<void, std::string> invoke_launcher_action(const Opener& opener,
                                                       std::string_view action_id,
                                                       std::string_view input) const override;

private:
    std::shared_ptr<const LauncherLinkContext> link_;
};

}  // namespace qm
