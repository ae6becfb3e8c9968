#pragma once
// The requests the launcher sends this program over its connection: the program's version,
// whether it is a debug build, a graceful shutdown, and running one verb line. Every message of
// type "request" gets exactly one reply message; the connection code hands the messages over
// and writes the replies, and this module never touches the connection itself.
//
// Several requests may be handled at once, from one connection or from several: nothing here
// keeps state, and the host's verb runner and shutdown take their own locks on the host state.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/launcher/link/pipe_rpc_message.h"
#include "core/util/expected.h"
#include "core/util/json.h"

namespace qm {

struct LauncherLinkContext;

// The methods the launcher may call, compared whole and case-sensitively.
inline constexpr std::string_view kPipeMethodGetFileVersion = "stowlark.getFileVersion";
inline constexpr std::string_view kPipeMethodGetIsDebugConfiguration =
    "stowlark.getIsDebugConfiguration";
inline constexpr std::string_view kPipeMethodRequestGracefulShutdown =
    "stowlark.requestGracefulShutdown";
inline constexpr std::string_view kPipeMethodRunVerb = "stowlark.runVerb";

// What the error text of an unknown method contains (the reply's code is then
// "method_not_found").
inline constexpr std::string_view kUnknownPipeMethodMarker = "Unknown pipe RPC method";

// The reply to one received message; none for a message whose Type is not exactly "request"
// (responses, errors and cancels are the connection's own business). A result becomes
// {Version 1, "response", the request's Id, Payload: the result, left out when it is null}; an
// error text becomes {Version 1, "error", Id, ErrorCode "method_not_found" when the text
// contains "Unknown pipe RPC method", else "remote_error", ErrorMessage: the text}.
std::optional<PipeRpcMessage> handle_pipe_request(const LauncherLinkContext& link,
                                                  const PipeRpcMessage& message);

// One method with its params (null when the request had none):
// - "stowlark.getFileVersion": the program's version text; "stowlark.getIsDebugConfiguration":
//   false; both ignore the params.
// - "stowlark.requestGracefulShutdown": the host calls' request_shutdown, then null at once
//   (the reply leaves while the program is still shutting down).
// - "stowlark.runVerb": the line under "Line", else (only when "Line" is absent) "line", trimmed
//   of Unicode white space; not a text, no such key or params that are no object give the empty
//   line, which runs nothing. The run context is the first present of "RunContext",
//   "runContext", "Context", "context" (a present null means none), read by parse_run_context.
//   Answers true when the verb ran and false when it failed to parse or to run (an unknown verb
//   or settings page among them); the verb's reply stays here and the host logs the reason.
// Any other name (an empty one, another letter case) is "Unknown pipe RPC method '<name>'.".
Expected<Json, std::string> dispatch_pipe_method(const LauncherLinkContext& link,
                                                 std::string_view method, const Json& params);

// What a connection calls with each message it received: handle_pipe_request on the link.
using PipeRequestHandler = std::function<std::optional<PipeRpcMessage>(const PipeRpcMessage&)>;

// The handler a connection keeps for its lifetime. It holds its own copy of the link's
// context, released when the handler is dropped.
PipeRequestHandler pipe_request_handler(const LauncherLinkContext& link);

}  // namespace qm
