#include "http/loopback/rpc_route.h"

#include <string>
#include <utility>

#include "bridge/router.h"

namespace qm::http {

boost::asio::awaitable<HttpResponse> handle_rpc_request(RouteContext context, HttpRequest request) {
    auto body = read_text_body(request);
    if (!body) {
        co_return std::move(body.error());
    }
    auto work = [text = std::move(*body)](runtime::ApiServerState state) {
        const Json envelope = run_host_request(state.host, text);
        // Published whatever the outcome: a failed call may still have queued events.
        runtime::publish_host_events(state);
        return json_reply(200, envelope);
    };
    auto pending = run_blocking_route(*context.runtime, std::move(context.state), std::move(work));
    co_return co_await std::move(pending);
}

}  // namespace qm::http
