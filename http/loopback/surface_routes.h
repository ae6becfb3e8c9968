#pragma once
// The routes through which the clients that render the program's surfaces hand their requests
// to the host: the copy toast, the windows' chrome, the history window's host window, dragging
// items out, and one command-line verb. Each runs its host operation on the blocking pool; the
// toast, chrome and verb routes publish the host events the operation queued before replying.

#include <boost/asio/awaitable.hpp>

#include <memory>

#include "core/config/window_state_files.h"
#include "core/util/json.h"
#include "http/loopback/blocking_route.h"
#include "http/server/http_message.h"

namespace qm::http {

// POST /api/clip/toast (JSON body): the copy toast's request service; always 200.
boost::asio::awaitable<HttpResponse> copy_toast_reply(RouteContext context, HttpRequest request);

// POST /api/clip/chrome (JSON body): handle_host_command; always 200.
boost::asio::awaitable<HttpResponse> chrome_reply(RouteContext context, HttpRequest request);

// What the host-window route does for a body: "action" (text, else ""), "value" (a boolean,
// else false), "host" (text, else "clipboard"); "escapeUnhandled" on the clipboard host (ASCII
// case ignored) is the Escape session check with "escapeToken" and "escapeInputToken" (texts,
// else absent), or the clipboard host state alone when "escapeInputToken" is there but not
// text; any other action is a window-state command.
Json run_host_window_request(const HostCore& host, WindowStateStore& window_states,
                             const Json& body);

// POST /api/clip/host-window (JSON body): run_host_window_request; always 200; publishes
// nothing.
boost::asio::awaitable<HttpResponse> host_window_reply(RouteContext context,
                                                       std::shared_ptr<WindowStateStore> states,
                                                       HttpRequest request);

// POST /api/clip/ole-drag (JSON body): the drag service; 200 with its value, 400 {"error"} for
// a refusal, 500 {"error"} for an internal failure; publishes nothing.
boost::asio::awaitable<HttpResponse> outgoing_drag_reply(RouteContext context, HttpRequest request);

// POST /api/host/verb (optional JSON body): "line" (else "Line"), trimmed, required ("line is
// required", 400); the run context from the first of "context", "Context", "runContext",
// "RunContext"; run_verb; 200 {"ok": true} or 400 {"error"}; a body that is not UTF-8 JSON is
// 500 {"error": the reader's message}.
boost::asio::awaitable<HttpResponse> host_verb_reply(RouteContext context, HttpRequest request);

}  // namespace qm::http
