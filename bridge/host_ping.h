#pragma once
// Two small operations beside the router: host.ping, by which a local client confirms that it
// talks to this host's bridge and learns the RPC endpoint, and clip.webSession.delete, which
// closes a web session that clip.webSession.create opened.

#include <string>
#include <string_view>

#include "core/host/host_handle.h"
#include "core/util/json.h"
#include "core/util/operation_error.h"

namespace qm {

// The service name clients see: "galvorine-stowlark-" followed by the host backend's label.
inline constexpr std::string_view kHostServiceName = "galvorine-stowlark-native";

// host.ping: {"bridge": true, "backend", "apiPort", "rpcUrl", "service"}, the port read from the
// host now and the URL "http://127.0.0.1:<port>/api/rpc". Takes no lock; cannot fail.
Json ping_host(const HostCore& host);

// clip.webSession.delete: closes the session named by the params' "sessionId" (a non-empty
// string, used as given) and answers {"ok": true}. Fails with "sessionId is required." or, when
// no such session is open, "Unknown session.". (The host core's delete_web_session takes the
// id itself; this is the request form that start-up, editor windows and the router call.)
OperationResult<Json> delete_web_session_request(const HostCore& host, const Json& params);

}  // namespace qm
