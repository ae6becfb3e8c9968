#pragma once
// The launcher's step lists as the router's clients see them: a summary or a richer
// presentation of the steps a clip or favorite of the step kind holds. The connected launcher
// is asked first; without one, or when it cannot answer within 2 seconds, the description is
// built here from the step data, so a client always gets an answer.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include <spdlog/common.h>

#include "core/util/json.h"
#include "core/util/operation_error.h"

namespace qm {

struct LauncherLinkContext;

inline constexpr std::string_view kLauncherStepsSummaryMethod = "ulvoran.getActionStepsSummary";
inline constexpr std::string_view kLauncherStepsPresentationMethod =
    "ulvoran.getActionStepsPresentation";
inline constexpr std::chrono::milliseconds kLauncherPresentationTimeout{2000};
// The log line of a launcher round trip that failed, after which the caller answers offline.
inline constexpr std::string_view kLauncherPresentationUnavailable =
    "Ulvoran presentation unavailable; using offline data";

// One presentation round trip: `method` with `payload` to the launcher session a call over the
// link would use,
// waiting at most 2 s. Its answer with every object key's first letter lower-cased at every
// depth; none when no launcher is connected or it answered null; none after a failure (time-out,
// disconnection, full queue, the launcher's error), which is logged at `failure_level` as
// "Ulvoran presentation unavailable; using offline data method=<method> error=<text>" (the
// launcher's text cut to the logged-value bound).
std::optional<Json> call_launcher_steps_method(
    const LauncherLinkContext& link, std::string_view method, Json payload,
    spdlog::level::level_enum failure_level = spdlog::level::debug);

// The step data of a request: its member "json" when present (even null), else "stepData"; a
// text as it is, null as the empty text, any other value as its compact JSON. Params that are
// not an object give the empty text.
std::string read_step_data_text(const Json& params);

// ulvoran.steps.summary.get: the launcher's "ulvoran.getActionStepsSummary" of
// {"Value": step data}, else steps_summary_result of the step data. Never fails.
OperationResult<Json> get_launcher_steps_summary(const LauncherLinkContext& link,
                                                 const Json& params);
// ulvoran.steps.presentation.get: the same with "ulvoran.getActionStepsPresentation" and
// steps_presentation_result.
OperationResult<Json> get_launcher_steps_presentation(const LauncherLinkContext& link,
                                                      const Json& params);

}  // namespace qm
