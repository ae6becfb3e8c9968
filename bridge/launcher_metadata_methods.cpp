#include "bridge/launcher_metadata_methods.h"

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include <spdlog/spdlog.h>

#include "bridge/request_readers.h"
#include "core/host/host_handle.h"
#include "core/host/host_services.h"
#include "core/launcher/launcher_sessions.h"

namespace qm {

namespace {

constexpr std::chrono::milliseconds kPresentationCallLimit{2000};

// The array under the first of the keys that holds one; an empty array otherwise.
Json requested_action_ids(const Json& params) {
    if (params.is_object()) {
        for (std::string_view key : {std::string_view("actionIds"), std::string_view("ids")}) {
            if (const auto found = params.find(key); found != params.end() && found->is_array()) {
                return *found;
            }
        }
    }
    return Json::array();
}

// A presentation call: the launcher's result with its keys' first letters lower-cased, or none
// when no launcher is connected or the call fails (which is logged; the caller shows its
// offline data instead).
std::optional<Json> call_launcher_for_presentation(const HostCore& host, std::string_view method,
                                                   const Json& payload) {
    const LauncherSessions& sessions = *host.services->launcher_sessions;
    const std::shared_ptr<LauncherSession> session = sessions.pick_launcher_session(host);
    if (!session) {
        return std::nullopt;
    }
    auto result =
        sessions.call_launcher_method(host, *session, method, payload, kPresentationCallLimit);
    if (!result) {
        if (host.log) {
            host.log->warn("Ulvoran presentation unavailable; using offline data: {}",
                           result.error());
        }
        return std::nullopt;
    }
    return camel_case_keys(*result);
}

}  // namespace

OperationResult<Json> get_action_metadata_batch(const HostCore& host, const Json& params) {
    Json payload = Json::object();
    payload["Items"] = requested_action_ids(params);
    std::optional<Json> result =
        call_launcher_for_presentation(host, "ulvoran.getActionMetadataBatch", payload);
    if (result && result->is_array()) {
        return std::move(*result);
    }
    return Json::array();
}

}  // namespace qm
