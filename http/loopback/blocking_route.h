#pragma once
// The common shape of the loopback API's route handlers: take the request apart into typed
// inputs (a refused input ends the request with the framework's plain-text refusal), run the
// route's host work on the runtime's blocking pool, and answer the reply the work built. A work
// that throws or is cancelled answers 500 {"message": how the task ended}.

#include <boost/asio/awaitable.hpp>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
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

// How many host works of one server may wait for or run on the blocking pool at once; a request
// past it is refused with 503 instead of queued, so a flood can grow neither the pool nor the
// memory the waiting requests hold.
inline constexpr std::size_t kMaxPendingHostWorks = 64;

// How many of one server's calls that wait on another device (the LAN methods that talk to a
// peer) may be pending at once. They have this limit of their own instead of the one above, so
// that a peer that never answers can make only them busy, never the other methods.
inline constexpr std::size_t kMaxPendingPeerWorks = 8;

// The refusal text of a request that finds the host-work limit reached.
inline constexpr std::string_view kHostBusyMessage = "The host is busy; try again later.";

// A held place under the host-work limit; given back when destroyed.
class HostWorkPermit {
public:
    HostWorkPermit(HostWorkPermit&& other) noexcept = default;
    HostWorkPermit& operator=(HostWorkPermit&& other) = delete;  // a permit is only handed on
    ~HostWorkPermit();

private:
    friend class HostWorkLimit;
    explicit HostWorkPermit(std::shared_ptr<std::atomic<std::size_t>> pending)
        : pending_(std::move(pending)) {}
    std::shared_ptr<std::atomic<std::size_t>> pending_;
};

// The count of one server's host works that wait for or run on the blocking pool. Copies share
// the count.
class HostWorkLimit {
public:
    HostWorkLimit() : HostWorkLimit(kMaxPendingHostWorks) {}
    explicit HostWorkLimit(std::size_t capacity);
    // A place, or none when `capacity` works are pending already (counted as refused).
    std::optional<HostWorkPermit> try_acquire() const;
    std::size_t pending() const;
    // How many requests found no place so far.
    std::uint64_t refused() const;

private:
    std::size_t capacity_;
    std::shared_ptr<std::atomic<std::size_t>> pending_;
    std::shared_ptr<std::atomic<std::uint64_t>> refused_;
};

// What every route handler works with: the server state (cloned per request), the runtime
// whose blocking pool runs the host work, the server's host-work limit and the limit of its
// calls that wait on a peer (copies of the context share both counts). The runtime outlives the
// server.
struct RouteContext {
    runtime::ApiServerState state;
    runtime::AsyncRuntime* runtime = nullptr;
    HostWorkLimit work_limit;
    HostWorkLimit peer_work_limit{kMaxPendingPeerWorks};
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

// The path segment the route captured under `name`, percent-decoded ("%" without two hexadecimal
// digits stays as it is): 400 "Invalid URL: ..." when the bytes are not UTF-8, 500 when the
// matched route captured no such name.
Expected<std::string, HttpResponse> path_value(const HttpRequest& request, std::string_view name);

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
// The request's raw body (read_raw_body's refusals) read by the string form above.
Expected<std::optional<Json>, HttpResponse> json_body_or_error_reply(const HttpRequest& request);

// The flag of a request's client having gone (HttpRequest::client_gone).
using ClientGone = std::shared_ptr<const std::atomic<bool>>;

// 503 {"error": kHostBusyMessage}: the host-work limit was reached.
HttpResponse host_busy_reply();

// How run_blocking_route treats one route's work beyond running it.
struct BlockingRouteOptions {
    // Asked only when the client has gone before the work began: true when the work must run
    // anyway because it changes host data the request was accepted for; a work that only reads
    // is left undone (null: it only reads).
    std::function<bool()> finish_without_client;
    // The reply when the host-work limit is reached (null: host_busy_reply).
    std::function<HttpResponse()> busy_reply;
    // The reply to a work that threw or was cancelled (null: task_end_reply).
    std::function<HttpResponse(const runtime::TaskEnd&)> task_end_reply;
};

// For BlockingRouteOptions::finish_without_client of a route that changes host data.
inline bool always_finish() {
    return true;
}

// Runs `work(state)` on the blocking pool and answers its reply, if the server's host-work limit
// has room (else the busy reply, at once). A work that threw or was cancelled answers the
// task-end reply. A work whose client has gone when its turn comes is not started unless it must
// finish; a started work always runs to its end. The state is moved into the work and dropped
// when it ends; the inputs travel inside `work`.
template <class Work>
boost::asio::awaitable<HttpResponse> run_blocking_route(RouteContext context,
                                                        ClientGone client_gone, Work work,
                                                        BlockingRouteOptions options = {}) {
    auto permit = context.work_limit.try_acquire();
    if (!permit) {
        co_return options.busy_reply ? options.busy_reply() : host_busy_reply();
    }
    // Lambdas handed to a coroutine are named locals: GCC 12 destroys a lambda temporary
    // written inside a co_await expression twice.
    auto job = [state = std::move(context.state), work = std::move(work),
                permit = std::move(*permit), client_gone = std::move(client_gone),
                finish = std::move(
                    options.finish_without_client)]() mutable -> std::optional<HttpResponse> {
        const HostWorkPermit held = std::move(permit);
        if (client_gone && client_gone->load() && !(finish && finish())) {
            return std::nullopt;
        }
        return work(std::move(state));
    };
    auto outcome = co_await context.runtime->run_blocking(std::move(job));
    if (!outcome) {
        co_return options.task_end_reply ? options.task_end_reply(outcome.error())
                                         : task_end_reply(outcome.error());
    }
    if (!*outcome) {
        co_return host_busy_reply();  // nobody reads the reply of a request whose client has gone
    }
    co_return std::move(**outcome);
}

// run_blocking_route for a route that changes host data: its work runs even when its client has
// gone before the work began.
template <class Work>
boost::asio::awaitable<HttpResponse> run_finishing_route(RouteContext context,
                                                         ClientGone client_gone, Work work) {
    return run_blocking_route(std::move(context), std::move(client_gone), std::move(work),
                              {.finish_without_client = &always_finish});
}

}  // namespace qm::http
