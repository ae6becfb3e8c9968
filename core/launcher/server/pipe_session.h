#pragma once
// One accepted launcher connection, served to its end by run_pipe_session: it registers the
// connection's LauncherSession and runs four activities side by side on the connection's task
// until the reader, the writer or the stop watch finishes:
// - the reader takes frames off the socket: requests start an inbound task (at most 16 at a
//   time; more are answered "busy" at once), responses and errors complete this program's
//   waiting calls, cancels withdraw the answer of a running request;
// - the writer writes the session's queued messages, each before its deadline, whole and in
//   queue order, and drops a queued request whose call has already given up;
// - the readiness probe pings the launcher (up to 40 times, 50 ms apart) until it answers
//   "pong", which makes the session one that calls may pick; it never ends the connection;
// - the stop watch ends the connection within 50 ms of the server's stop or the session's
//   close, and when a frame begun is not whole within kPipeFrameLimit: a client that sends part
//   of a frame and stops would otherwise hold one of the endpoint's sessions for good, and
//   enough of them would keep every launcher out.
// Then the session is closed (every call still waiting fails at once) and leaves the registry.
// Everything that may block (the ping, the request handler) runs on the runtime's blocking
// pool; the runtime's one worker only moves bytes and timers.

#include <boost/asio/awaitable.hpp>
#include <boost/asio/local/stream_protocol.hpp>

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/launcher/link/launcher_link.h"
#include "core/launcher/link/pipe_rpc_message.h"
#include "core/runtime/async_runtime.h"
#include "core/util/expected.h"

namespace qm {

// Turns one inbound request into its reply ("response" or "error"), or none to send nothing.
// Runs on a blocking worker, possibly on several at once; an exception is a failed handler.
using PipeRequestHandler = std::function<std::optional<PipeRpcMessage>(const PipeRpcMessage&)>;

// How many inbound requests of one connection run at once.
inline constexpr std::size_t kInboundRequestLimit = 16;
// The readiness probe: at most this many pings, each waiting this long for its answer.
inline constexpr int kReadinessProbeAttempts = 40;
inline constexpr std::chrono::seconds kReadinessPingLimit{2};
// How long a frame may take from its first byte to its last.
inline constexpr std::chrono::seconds kPipeFrameLimit{2};
// The pause between readiness pings, and the accept loop's look for an overdue silent session
// while every session of its endpoint is taken.
inline constexpr std::chrono::milliseconds kPipePollInterval{50};
// One wait of kPipePollInterval on the calling task's executor: the readiness probe's pause.
boost::asio::awaitable<void> pipe_poll_pause();

inline constexpr std::string_view kReadinessPingMethod = "ulvoran.ping";

// The texts a connection ends with (English only, never translated).
inline constexpr std::string_view kPipeEarlyEofText = "early eof";
inline constexpr std::string_view kPipeInvalidTypeText = "Invalid pipe RPC message type.";
inline constexpr std::string_view kPipeDuplicateRequestText =
    "Duplicate inbound pipe RPC request ID.";
inline constexpr std::string_view kPipeWriteTimedOutText = "Pipe RPC write timed out.";
inline constexpr std::string_view kPipeWriteZeroText = "failed to write whole buffer";
inline constexpr std::string_view kPipeFrameTimedOutText = "Pipe RPC frame timed out.";
// The error replies that do not end the connection.
inline constexpr std::string_view kPipeBusyText = "StowLark RPC is busy.";
inline constexpr std::string_view kPipeHandlerFailedText = "StowLark RPC handler failed.";

// Told the connection's session once it is registered, on the connection's task.
using PipeSessionStarted = std::function<void(const std::shared_ptr<LauncherSession>&)>;

// Serves one connection to its end on `runtime` (the task must run on it): success when the
// launcher closed between frames or the server stopped or the session was closed, else the
// text that ended the connection. `handler` answers the launcher's requests; `started` (when
// given) learns the session, so that the server can tell a launcher from a silent client.
boost::asio::awaitable<Expected<void, std::string>> run_pipe_session(
    runtime::AsyncRuntime& runtime, boost::asio::local::stream_protocol::socket connection,
    std::string pipe_name, std::shared_ptr<LauncherLink> link, PipeRequestHandler handler,
    PipeSessionStarted started = {});

}  // namespace qm
