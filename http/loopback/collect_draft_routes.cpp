#include "http/loopback/collect_draft_routes.h"

#include <string>
#include <utility>

#include "core/favorites/service/collect_drafts.h"
#include "core/host/host_favorites_context.h"
#include "core/util/operation_error.h"
#include "core/util/time.h"

namespace qm::http {
namespace {

HttpResponse empty_reply(int status) {
    HttpResponse reply;
    reply.status = status;
    return reply;
}

Json draft_params(const std::string& draft_id) {
    return Json{{"draftId", draft_id}};
}

}  // namespace

boost::asio::awaitable<HttpResponse> get_collect_draft_reply(RouteContext context,
                                                             HttpRequest request) {
    auto draft_id = path_value(request, "draftId");
    if (!draft_id) {
        co_return std::move(draft_id.error());
    }
    auto work = [id = std::move(*draft_id)](runtime::ApiServerState state) {
        auto outcome = get_collect_draft(favorites_context(state.host), draft_params(id));
        return outcome ? json_reply(200, *outcome) : empty_reply(404);
    };
    auto pending =
        run_blocking_route(std::move(context), std::move(request.client_gone), std::move(work));
    co_return co_await std::move(pending);
}

boost::asio::awaitable<HttpResponse> discard_collect_draft_reply(RouteContext context,
                                                                 HttpRequest request) {
    auto draft_id = path_value(request, "draftId");
    if (!draft_id) {
        co_return std::move(draft_id.error());
    }
    auto work = [id = std::move(*draft_id)](runtime::ApiServerState state) {
        (void)discard_collect_draft(favorites_context(state.host), draft_params(id));
        return empty_reply(204);
    };
    auto pending =
        run_finishing_route(std::move(context), std::move(request.client_gone), std::move(work));
    co_return co_await std::move(pending);
}

boost::asio::awaitable<HttpResponse> commit_collect_draft_reply(RouteContext context,
                                                                HttpRequest request) {
    auto draft_id = path_value(request, "draftId");
    if (!draft_id) {
        co_return std::move(draft_id.error());
    }
    auto body = json_body_or_error_reply(request);
    if (!body) {
        co_return std::move(body.error());
    }
    // Only an object's members pass; the path's draft id wins over one in the body.
    Json params = *body && (*body)->is_object() ? std::move(**body) : Json::object();
    params["draftId"] = *draft_id;
    auto work = [params = std::move(params)](runtime::ApiServerState state) {
        auto outcome = commit_collect_draft(favorites_context(state.host), params);
        if (outcome) {
            runtime::broadcast_host_event(state.events, "event", "favoritesChanged",
                                          Json{{"ts", format_rfc3339_utc(now_utc())}});
            return empty_reply(204);
        }
        if (outcome.error().message == kDraftNotFoundMessage) {
            return empty_reply(404);
        }
        return json_error_reply(400, display_operation_error(outcome.error()));
    };
    auto pending =
        run_finishing_route(std::move(context), std::move(request.client_gone), std::move(work));
    co_return co_await std::move(pending);
}

}  // namespace qm::http
