#include "bridge/host_ping.h"

#include "bridge/request_readers.h"
#include "core/host/process_mode.h"
#include "core/host/service/runtime_status.h"

namespace qm {

static_assert(kHostServiceName.ends_with(kHostBackend),
              "the service name ends with the backend label");

Json ping_host(const HostCore& host) {
    const std::uint16_t port = host.api_port;
    Json reply = Json::object();
    reply["bridge"] = true;
    reply["backend"] = kHostBackend;
    reply["apiPort"] = port;
    reply["rpcUrl"] = "http://127.0.0.1:" + std::to_string(port) + "/api/rpc";
    reply["service"] = kHostServiceName;
    return reply;
}

OperationResult<Json> delete_web_session_request(const HostCore& host, const Json& params) {
    auto session_id = read_required_string_param(params, "sessionId");
    if (!session_id) {
        return std::unexpected(std::move(session_id.error()));
    }
    if (auto deleted = delete_web_session(host, *session_id); !deleted) {
        return std::unexpected(std::move(deleted.error()));
    }
    return Json{{"ok", true}};
}

}  // namespace qm
