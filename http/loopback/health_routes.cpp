#include "http/loopback/health_routes.h"

#include <unistd.h>

#include <array>
#include <string>
#include <utility>

#include "bridge/host_ping.h"
#include "core/host/host_core.h"
#include "core/host/service/data_location_report.h"
#include "core/host/service/log_export.h"
#include "core/host/service/restart.h"
#include "core/host/service/runtime_status.h"
#include "core/launcher/cloud/service/launcher_cloud_state.h"
#include "core/util/expected.h"
#include "core/util/text.h"
#include "core/util/time.h"
#include "http/loopback/query_fields.h"

namespace qm::http {
namespace {

// What the snapshot copies out of the host state.
struct HealthFlags {
    bool window_runtime_ready = false;
    bool history_window_ready = false;
    bool panel_window_ready = false;
    bool run_as_administrator = false;
};

// This build has no windows, so none of them reports itself ready.
HealthFlags read_health_flags(const HostState& state) {
    HealthFlags flags;
    flags.run_as_administrator = state.global_config.app.run_as_administrator;
    return flags;
}

// The cloud-sync route reports a failed work as its own failure form, not as 500.
HttpResponse cloud_sync_task_end_reply(const runtime::TaskEnd& end) {
    Json reply = Json::object();
    reply["ok"] = false;
    reply["error"] = end.description;
    return json_reply(200, reply);
}

HttpResponse app_info_work(runtime::ApiServerState state) {
    return json_reply(200, describe_runtime_status(state.host));
}

HttpResponse data_paths_work(runtime::ApiServerState state) {
    return json_reply(200, get_data_location_status(state.host));
}

HttpResponse latest_log_work(runtime::ApiServerState state) {
    auto exported = export_latest_log(state.host);
    return exported ? json_reply(200, *exported) : json_error_reply(404, exported.error());
}

HttpResponse launcher_health_work(runtime::ApiServerState state) {
    return json_reply(200, describe_launcher_pipe_status(state.host, kLauncherRouteHint));
}

// A route whose work needs no input beyond the state.
boost::asio::awaitable<HttpResponse> state_only_route(
    RouteContext context, ClientGone client_gone, HttpResponse (*work)(runtime::ApiServerState)) {
    auto pending = run_blocking_route(std::move(context), std::move(client_gone), work);
    co_return co_await std::move(pending);
}

}  // namespace

bool is_process_elevated() {
    return ::geteuid() == 0;
}

Json build_health_snapshot(const runtime::ApiServerState& state) {
    std::optional<HealthFlags> flags;
    if (auto locked = state.host.state->try_lock()) {
        flags = read_health_flags(**locked);
    }
    Json snapshot = Json::object();
    snapshot["ok"] = flags.has_value();
    snapshot["service"] = std::string(kHostServiceName);
    snapshot["apiPort"] = state.host.api_port;
    snapshot["ts"] = format_rfc3339_offset(now_utc(), 0);
    snapshot["backend"] = std::string(kHostBackend);
    if (!flags) {
        snapshot["stateBusy"] = true;
        snapshot["windowRuntimeReady"] = false;
        snapshot["clipboardWebViewReady"] = false;
        snapshot["panelWebViewReady"] = false;
        return snapshot;
    }
    snapshot["windowRuntimeReady"] = flags->window_runtime_ready;
    snapshot["clipboardWebViewReady"] = flags->history_window_ready;
    snapshot["panelWebViewReady"] = flags->panel_window_ready;
    snapshot["processElevated"] = is_process_elevated();
    snapshot["runAsAdministrator"] = flags->run_as_administrator;
    snapshot["runAsAdministratorEffective"] = flags->run_as_administrator;
    snapshot["coldStartElevationSuppressed"] = false;
    snapshot["isDebugConfiguration"] = false;
    return snapshot;
}

bool restart_prefers_ordinary_rights(const std::optional<Json>& body) {
    if (!body || !body->is_object()) {
        return false;
    }
    auto member = body->find("preferMediumIntegrityReplacement");
    if (member == body->end()) {
        member = body->find("PreferMediumIntegrityReplacement");
    }
    return member != body->end() && member->is_boolean() && member->get<bool>();
}

Expected<bool, HttpResponse> read_cloud_sync_query(std::string_view target) {
    constexpr std::array<std::string_view, 2> kNames{"include_manifest", "includeManifest"};
    QM_ASSIGN_OR_RETURN(const std::optional<std::string> value,
                        read_query_field_of_names(target, kNames));
    return value && (equals_ascii_ci(*value, "true") || *value == "1");
}

boost::asio::awaitable<HttpResponse> health_reply(RouteContext context, HttpRequest /*request*/) {
    co_return json_reply(200, build_health_snapshot(context.state));
}

boost::asio::awaitable<HttpResponse> app_info_reply(RouteContext context, HttpRequest request) {
    return state_only_route(std::move(context), std::move(request.client_gone), &app_info_work);
}

boost::asio::awaitable<HttpResponse> data_paths_reply(RouteContext context, HttpRequest request) {
    return state_only_route(std::move(context), std::move(request.client_gone), &data_paths_work);
}

boost::asio::awaitable<HttpResponse> latest_log_reply(RouteContext context, HttpRequest request) {
    return state_only_route(std::move(context), std::move(request.client_gone), &latest_log_work);
}

boost::asio::awaitable<HttpResponse> restart_reply(RouteContext context, HttpRequest request) {
    auto body = read_optional_json_body(request);
    if (!body) {
        co_return std::move(body.error());
    }
    auto work = [ordinary_rights =
                     restart_prefers_ordinary_rights(*body)](runtime::ApiServerState state) {
        return json_reply(200, restart_host_process(state.host, ordinary_rights));
    };
    // A restart the host accepted happens even when its client has gone meanwhile.
    auto pending =
        run_finishing_route(std::move(context), std::move(request.client_gone), std::move(work));
    co_return co_await std::move(pending);
}

boost::asio::awaitable<HttpResponse> cloud_sync_reply(RouteContext context, HttpRequest request) {
    auto include_manifest = read_cloud_sync_query(request.target);
    if (!include_manifest) {
        co_return std::move(include_manifest.error());
    }
    auto work = [include = *include_manifest](runtime::ApiServerState state) {
        return json_reply(
            200, qm::read_launcher_cloud_state(*state.host.services->launcher_link, include));
    };
    auto pending =
        run_blocking_route(std::move(context), std::move(request.client_gone), std::move(work),
                           {.task_end_reply = &cloud_sync_task_end_reply});
    co_return co_await std::move(pending);
}

boost::asio::awaitable<HttpResponse> launcher_health_reply(RouteContext context,
                                                           HttpRequest request) {
    return state_only_route(std::move(context), std::move(request.client_gone),
                            &launcher_health_work);
}

}  // namespace qm::http
