#include "http/loopback/shell_routes.h"

#include <string>
#include <utility>

#include "bridge/shell_methods.h"
#include "http/loopback/query_fields.h"

namespace qm::http {

boost::asio::awaitable<HttpResponse> path_existence_reply(RouteContext context,
                                                          HttpRequest request) {
    auto path = require_query_field(request.target, "path");
    if (!path) {
        co_return std::move(path.error());
    }
    auto work = [path = std::move(*path)](runtime::ApiServerState /*state*/) {
        auto answer = get_path_existence(Json{{"path", path}});
        if (!answer) {
            return json_reply(
                200, Json{{"ok", false}, {"exists", false}, {"error", answer.error().message}});
        }
        return json_reply(200, *answer);
    };
    auto pending =
        run_blocking_route(std::move(context), std::move(request.client_gone), std::move(work));
    co_return co_await std::move(pending);
}

boost::asio::awaitable<HttpResponse> pin_overlay_status_reply(RouteContext context,
                                                              HttpRequest request) {
    auto work = [](runtime::ApiServerState state) {
        return json_reply(200, get_pin_overlay_status(state.host).value_or(Json::object()));
    };
    auto pending =
        run_blocking_route(std::move(context), std::move(request.client_gone), std::move(work));
    co_return co_await std::move(pending);
}

}  // namespace qm::http
