#include "http/loopback/quick_paste_route.h"

#include <utility>

#include "core/commands/service/quick_paste/overlay_requests/quick_paste_overlay_requests.h"

namespace qm::http {

boost::asio::awaitable<HttpResponse> quick_paste_reply(RouteContext context, HttpRequest request) {
    auto body = read_json_body(request);
    if (!body) {
        co_return std::move(body.error());
    }
    auto work = [body = std::move(*body)](runtime::ApiServerState state) {
        const Json reply = handle_quick_paste_overlay_request(state.host, body);
        runtime::publish_host_events(state);
        return json_reply(200, reply);
    };
    // An accepted request changes the session (an armed action, a revealed overlay, typed
    // text): it runs even when its client has gone meanwhile.
    auto pending =
        run_finishing_route(std::move(context), std::move(request.client_gone), std::move(work));
    co_return co_await std::move(pending);
}

}  // namespace qm::http
