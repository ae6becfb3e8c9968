#pragma once
// The common shape of the loopback API's route handlers: take the request apart into typed
// inputs (a refused input ends the request with the framework's plain-text refusal), run the
// route's host work on the runtime's blocking pool, and answer the reply the work built. A work
// that throws or is cancelled answers 500 {"message": how the task ended}.

#include <boost/asio/awaitable.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/runtime/async_runtime.h"
#include "core/runtime/service/host_event_bridge.h"
#include "core/util/json.h"
#include "http/server/http_message.h"

namespace qm::http {

// The framework's refusal of a body with a Content-Type that is not JSON (status 415).
inline constexpr std::string_view kMissingJsonContentType =
    "Expected request with `Content-Type: application/json`";

// What every route handler works with: the server state (cloned per request) and the runtime
// whose blocking pool runs the host work. The runtime outlives the server.
struct RouteContext {
    runtime::ApiServerState state;
    runtime::AsyncRuntime* runtime = nullptr;
};

// A reply with the compact JSON body and "application/json".
HttpResponse json_reply(int status, const Json& body);
// {"error": message} with the status.
HttpResponse json_error_reply(int status, std::string_view message);
// 500 {"message": the task's end}: a work that threw or was cancelled.
HttpResponse task_end_reply(const runtime::TaskEnd& end);

// Whether a header value is usable as text: tabs and visible ASCII only.
bool is_header_text(std::string_view value);

// Whether a Content-Type names JSON: the type "application" with the subtype "json" or a
// "+json" suffix, in any ASCII case, parameters allowed.
bool is_json_content_type(std::string_view content_type);

// The UTF-8 decoder's account of the first fault: "invalid utf-8 sequence of N bytes from index
// I", or "incomplete utf-8 byte sequence from index I" when the bytes end inside a sequence;
// none for valid UTF-8.
std::optional<std::string> utf8_decode_error(std::string_view bytes);

// One JSON value as the body readers read it (a key given twice keeps its last value), or the
// reader's message, which ends with " at line L column C" when the position is known.
Expected<Json, std::string> parse_json_text(std::string_view text);

// The whole body as bytes: 413 when it was longer than the limit, 400 when the connection
// failed while it was read.
Expected<std::string, HttpResponse> read_raw_body(const HttpRequest& request);
// The body as UTF-8 text (400 "Request body didn't contain valid UTF-8: ..." otherwise).
Expected<std::string, HttpResponse> read_text_body(const HttpRequest& request);
// The body as one JSON value: 415 without a JSON Content-Type, then the raw-body refusals, then
// 400 "Failed to parse the request body as JSON: ..." for text that is not JSON.
Expected<Json, HttpResponse> read_json_body(const HttpRequest& request);
// Absent when the request has no Content-Type header at all; otherwise read_json_body.
Expected<std::optional<Json>, HttpResponse> read_optional_json_body(const HttpRequest& request);

// Optional JSON parameters in a raw body: absent when the text is blank (Unicode white space),
// the value, or the decoder's or reader's error text.
Expected<std::optional<Json>, std::string> parse_optional_json_body(std::string_view body);
// parse_optional_json_body with its error turned into 500 {"error": text}.
Expected<std::optional<Json>, HttpResponse> json_body_or_error_reply(std::string_view body);

// Runs `work(state)` on the blocking pool and answers its reply; a work that threw or was
// cancelled answers `on_task_end(end)` (task_end_reply unless the route says otherwise). The
// state is moved into the work and dropped when it ends; the inputs travel inside `work`.
template <class Work, class OnTaskEnd = HttpResponse (*)(const runtime::TaskEnd&)>
boost::asio::awaitable<HttpResponse> run_blocking_route(runtime::AsyncRuntime& runtime,
                                                        runtime::ApiServerState state, Work work,
                                                        OnTaskEnd on_task_end = &task_end_reply) {
    // Lambdas handed to a coroutine are named locals: GCC 12 destroys a lambda temporary
    // written inside a co_await expression twice.
    auto job = [state = std::move(state), work = std::move(work)]() mutable -> HttpResponse {
        return work(std::move(state));
    };
    auto outcome = co_await runtime.run_blocking(std::move(job));
    if (!outcome) {
        co_return on_task_end(outcome.error());
    }
    co_return std::move(*outcome);
}

}  // namespace qm::http
