#include "core/launcher/cloud/service/launcher_cloud_state.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "core/host/service/cloud_sync.h"
#include "core/launcher/context/launcher_link_context.h"
#include "core/launcher/launcher_sessions.h"
#include "core/util/expected.h"
#include "core/util/text.h"
#include "core/util/utf.h"

namespace qm {
namespace {

Json not_connected() {
    Json state = Json::object();
    state["ok"] = false;
    state["rpcConnected"] = false;
    state["hint"] = std::string(kCloudStateNotConnectedHint);
    return state;
}

Json version_failure(std::string error) {
    Json state = Json::object();
    state["ok"] = false;
    state["rpcConnected"] = true;
    state["error"] = std::move(error);
    return state;
}

// What the manifest read gave: the manifest text when there is one, or the failure text.
struct ManifestOutcome {
    std::optional<std::string> manifest;
    std::optional<std::string> error;
    std::optional<std::string_view> hint;
};

ManifestOutcome read_manifest_outcome(Expected<Json, std::string> answer) {
    if (!answer) {
        return {.error = std::move(answer.error()), .hint = kCloudStateUnreachableHint};
    }
    if (answer->is_null()) {
        return {.hint = kCloudStateManifestEmptyHint};
    }
    if (answer->is_string()) {
        return {.manifest = answer->get<std::string>()};
    }
    return {.error = std::string(kCloudStateInvalidResponseError),
            .hint = kCloudStateUnreachableHint};
}

Json full_state(std::int64_t version, const ManifestOutcome& outcome, bool include_manifest) {
    const auto optional_text = [](const auto& text) {
        return text ? Json(std::string(*text)) : Json();
    };
    Json state = Json::object();
    state["ok"] = !outcome.error.has_value();
    state["rpcConnected"] = true;
    state["protocolVersion"] = version;
    state["cloudSyncSupported"] = version > kLastProtocolVersionWithoutCloudSync;
    state["cloudSyncHostEnabled"] = false;
    state["cloudSyncDisabledReason"] = std::string(kCloudSyncWithdrawnNotice);
    state["manifestKey"] = std::string(kCloudManifestKey);
    state["manifestFound"] = outcome.manifest.has_value() && !is_blank(*outcome.manifest);
    state["manifestLength"] = outcome.manifest ? utf16_length(*outcome.manifest) : 0;
    state["manifest"] = include_manifest ? optional_text(outcome.manifest) : Json();
    state["cloudError"] = optional_text(outcome.error);
    state["hint"] = optional_text(outcome.hint);
    return state;
}

}  // namespace

Json read_launcher_cloud_state(const LauncherLinkContext& link, bool include_manifest) {
    const LauncherSessions& sessions = *link.sessions;
    const std::shared_ptr<LauncherSession> session = sessions.pick_launcher_session();
    if (!session) {
        return not_connected();
    }
    auto version = sessions.call_launcher_method(*session, kLauncherProtocolVersionMethod,
                                                 Json::object(), kLauncherProtocolVersionTimeout);
    if (!version) {
        return version_failure(std::move(version.error()));
    }
    const std::optional<std::int64_t> protocol = integer_in_range<std::int64_t>(*version);
    if (!protocol) {
        return version_failure(std::string(kCloudStateInvalidVersionError));
    }
    auto manifest = sessions.call_launcher_method(
        *session, kLauncherReadCloudStateMethod, Json{{"CloudKey", std::string(kCloudManifestKey)}},
        kLauncherReadCloudStateTimeout);
    return full_state(*protocol, read_manifest_outcome(std::move(manifest)), include_manifest);
}

Json get_cloud_sync_status(const LauncherLinkContext& link) {
    const bool connected = link.sessions->pick_launcher_session() != nullptr;
    Json status = Json::object();
    status["rpcConnected"] = connected;
    status["cloudSyncHostEnabled"] = false;
    status["cloudSyncDisabledReason"] = std::string(kCloudSyncWithdrawnNotice);
    status["hint"] = std::string(kCloudSyncWithdrawnNotice);
    status["autoSyncEnabled"] = false;
    status["lastAutoSyncUtc"] = nullptr;
    status["status"] = nullptr;
    status["error"] = nullptr;
    return status;
}

}  // namespace qm
