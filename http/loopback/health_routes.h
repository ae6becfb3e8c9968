#pragma once
// The health snapshot (GET /api/health, the cheap liveness probe that never waits for the host
// state lock) and the diagnostics routes under /api/health/: the program's versions and UI
// runtime, the data-location report, the tail of the newest log, a restart of the process,
// the outside launcher's cloud-sync state and the state of the launcher link. All of them but
// the restart only read, and none publishes host events.

#include <boost/asio/awaitable.hpp>

#include <optional>
#include <string_view>

#include "core/runtime/service/host_event_bridge.h"
#include "core/util/json.h"
#include "http/loopback/blocking_route.h"
#include "http/server/http_message.h"

namespace qm::http {

// Whether this process runs with elevated rights (as the superuser).
bool is_process_elevated();

// The health snapshot. Only tries the HostState lock: when another thread holds it, the busy
// form ("ok" false, "stateBusy" true, the readiness flags false) without touching the state.
Json build_health_snapshot(const runtime::ApiServerState& state);

// The restart body's preference for an ordinary-rights successor: the boolean
// "preferMediumIntegrityReplacement", or "PreferMediumIntegrityReplacement" when the first is
// absent; false for any other value, a body that is not an object, and no body.
bool restart_prefers_ordinary_rights(const std::optional<Json>& body);

// The cloud-sync query's include_manifest (also spelled includeManifest): on for "true" in any
// ASCII case or exactly "1". Given twice is the framework's query refusal (400).
Expected<bool, HttpResponse> read_cloud_sync_query(std::string_view target);

// GET /api/health: the snapshot, computed on the request's task.
boost::asio::awaitable<HttpResponse> health_reply(RouteContext context, HttpRequest request);
// GET /api/health/app-info.
boost::asio::awaitable<HttpResponse> app_info_reply(RouteContext context, HttpRequest request);
// GET /api/health/data-paths.
boost::asio::awaitable<HttpResponse> data_paths_reply(RouteContext context, HttpRequest request);
// GET /api/health/latest-log: 200 {"path", "text", "truncated"}, or 404 {"error"}.
boost::asio::awaitable<HttpResponse> latest_log_reply(RouteContext context, HttpRequest request);
// POST /api/health/restart (optional JSON body).
boost::asio::awaitable<HttpResponse> restart_reply(RouteContext context, HttpRequest request);
// GET /api/health/cloud-sync: read_launcher_cloud_state (core/launcher/cloud/service) with the
// query's include_manifest; a work that throws answers 200 {"ok": false, "error"}.
boost::asio::awaitable<HttpResponse> cloud_sync_reply(RouteContext context, HttpRequest request);
// GET /api/health/ulvoran: the launcher link status with the route's hint.
boost::asio::awaitable<HttpResponse> launcher_health_reply(RouteContext context,
                                                           HttpRequest request);

}  // namespace qm::http
