#include "http/loopback/preset_routes.h"

#include <string>
#include <utility>

#include "core/search/service/process_filter_presets.h"
#include "core/util/operation_error.h"

namespace qm::http {
namespace {

using PresetOperation = OperationResult<Json> (*)(const HostCore&, const Json&);

// A refusal of what the client sent is its own (400, a stale revision 409); a fault of the store
// or of this host is 500.
int presets_failure_status(OperationErrorKind kind) {
    switch (kind) {
        case OperationErrorKind::InvalidParams:
            return 400;
        case OperationErrorKind::NotFound:
            return 404;
        case OperationErrorKind::WriteConflict:
            return 409;
        case OperationErrorKind::NotSupported:
            return 400;
        case OperationErrorKind::Failed:
            break;
    }
    return 500;
}

HttpResponse presets_reply(const OperationResult<Json>& outcome) {
    if (outcome) {
        return json_reply(200, *outcome);
    }
    return json_error_reply(presets_failure_status(outcome.error().kind), outcome.error().message);
}

HttpResponse get_presets_work(runtime::ApiServerState state) {
    return presets_reply(get_process_filter_presets(state.host, Json()));
}

boost::asio::awaitable<HttpResponse> write_presets(RouteContext context, HttpRequest request,
                                                   PresetOperation operation) {
    auto body = read_json_body(request);
    if (!body) {
        co_return std::move(body.error());
    }
    auto work = [operation, body = std::move(*body)](runtime::ApiServerState state) {
        auto outcome = operation(state.host, body);
        runtime::publish_host_events(state);
        return presets_reply(outcome);
    };
    // Saving is a change the host accepted: it runs even when its client has gone meanwhile.
    auto pending =
        run_finishing_route(std::move(context), std::move(request.client_gone), std::move(work));
    co_return co_await std::move(pending);
}

}  // namespace

boost::asio::awaitable<HttpResponse> get_presets_reply(RouteContext context, HttpRequest request) {
    auto pending =
        run_blocking_route(std::move(context), std::move(request.client_gone), &get_presets_work);
    co_return co_await std::move(pending);
}

boost::asio::awaitable<HttpResponse> save_presets_reply(RouteContext context, HttpRequest request) {
    return write_presets(std::move(context), std::move(request), &save_process_filter_presets);
}

boost::asio::awaitable<HttpResponse> import_presets_reply(RouteContext context,
                                                          HttpRequest request) {
    return write_presets(std::move(context), std::move(request),
                         &import_legacy_process_filter_presets);
}

}  // namespace qm::http
