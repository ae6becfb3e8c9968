#include "bridge/launcher_steps_methods.h"

#include <memory>
#include <utility>

#include <spdlog/spdlog.h>

#include "bridge/request_readers.h"
#include "core/launcher/context/launcher_link_context.h"
#include "core/launcher/launcher_sessions.h"
#include "core/launcher/steps/action_steps_summary.h"
#include "core/util/text.h"

namespace qm {
namespace {

Json steps_payload(const Json& params) {
    Json payload = Json::object();
    payload["Value"] = read_step_data_text(params);
    return payload;
}

template <Json (*Offline)(std::string_view)>
OperationResult<Json> launcher_steps_answer(const LauncherLinkContext& link,
                                            std::string_view method, const Json& params) {
    if (std::optional<Json> answer =
            call_launcher_steps_method(link, method, steps_payload(params))) {
        return std::move(*answer);
    }
    return Offline(read_step_data_text(params));
}

}  // namespace

std::optional<Json> call_launcher_steps_method(const LauncherLinkContext& link,
                                               std::string_view method, Json payload,
                                               spdlog::level::level_enum failure_level) {
    const LauncherSessions& sessions = *link.sessions;
    const std::shared_ptr<LauncherSession> session = sessions.pick_launcher_session();
    if (!session) {
        return std::nullopt;
    }
    auto answer = sessions.call_launcher_method(*session, method, std::move(payload),
                                                kLauncherPresentationTimeout);
    if (!answer) {
        if (link.log) {
            link.log->log(failure_level, "{} method={} error={}", kLauncherPresentationUnavailable,
                          method, capped_for_log(answer.error()));
        }
        return std::nullopt;
    }
    if (answer->is_null()) {
        return std::nullopt;
    }
    return camel_case_keys(*answer);
}

std::string read_step_data_text(const Json& params) {
    if (!params.is_object()) {
        return {};
    }
    auto found = params.find("json");
    if (found == params.end()) {
        found = params.find("stepData");
    }
    if (found == params.end() || found->is_null()) {
        return {};
    }
    if (found->is_string()) {
        return found->get<std::string>();
    }
    return dump_json_compact(*found);
}

OperationResult<Json> get_launcher_steps_summary(const LauncherLinkContext& link,
                                                 const Json& params) {
    return launcher_steps_answer<&steps_summary_result>(link, kLauncherStepsSummaryMethod, params);
}

OperationResult<Json> get_launcher_steps_presentation(const LauncherLinkContext& link,
                                                      const Json& params) {
    return launcher_steps_answer<&steps_presentation_result>(link, kLauncherStepsPresentationMethod,
                                                             params);
}

}  // namespace qm
