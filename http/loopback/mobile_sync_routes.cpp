#include "http/loopback/mobile_sync_routes.h"

#include <string>
#include <utility>

#include "core/host/host_services.h"
#include "core/lan/service/mobile_sync_invitation.h"
#include "core/lan/service/mobile_sync_status.h"
#include "core/util/operation_error.h"

namespace qm::http {
namespace {

HttpResponse status_work(runtime::ApiServerState state) {
    return json_reply(200, clipboard_sync_settings_json(get_mobile_sync_status(*state.host.services->lan)));
}

HttpResponse invitation_work(runtime::ApiServerState state) {
    const auto invitation = read_mobile_sync_invitation(*state.host.services->lan);
    return invitation ? json_reply(200, sync_invitation_json(*invitation))
                      : json_error_reply(400, display_operation_error(invitation.error()));
}

}  // namespace

boost::asio::awaitable<HttpResponse> mobile_sync_status_reply(RouteContext context,
                                                              HttpRequest request) {
    auto pending =
        run_blocking_route(std::move(context), std::move(request.client_gone), &status_work);
    co_return co_await std::move(pending);
}

boost::asio::awaitable<HttpResponse> update_mobile_sync_reply(RouteContext context,
                                                              HttpRequest request) {
    auto body = read_json_body(request);
    if (!body) {
        co_return std::move(body.error());
    }
    auto work = [body = std::move(*body)](runtime::ApiServerState state) {
        const auto updated = update_mobile_sync_config(*state.host.services->lan, body);
        runtime::publish_host_events(state);
        return updated ? json_reply(200, clipboard_sync_settings_json(*updated))
                       : json_error_reply(400, display_operation_error(updated.error()));
    };
    // A change the host accepted runs to its end even when its client has gone meanwhile.
    auto pending =
        run_finishing_route(std::move(context), std::move(request.client_gone), std::move(work));
    co_return co_await std::move(pending);
}

boost::asio::awaitable<HttpResponse> mobile_sync_invitation_reply(RouteContext context,
                                                                  HttpRequest request) {
    auto pending =
        run_blocking_route(std::move(context), std::move(request.client_gone), &invitation_work);
    co_return co_await std::move(pending);
}

boost::asio::awaitable<HttpResponse> forget_mobile_sync_client_reply(RouteContext context,
                                                                     HttpRequest request) {
    auto device_id = path_value(request, "deviceId");
    if (!device_id) {
        co_return std::move(device_id.error());
    }
    auto work = [id = std::move(*device_id)](runtime::ApiServerState state) {
        const auto forgotten = forget_mobile_sync_client(*state.host.services->lan, id);
        runtime::publish_host_events(state);
        return forgotten ? json_reply(200, Json{{"ok", true}})
                         : json_error_reply(400, display_operation_error(forgotten.error()));
    };
    auto pending =
        run_finishing_route(std::move(context), std::move(request.client_gone), std::move(work));
    co_return co_await std::move(pending);
}

}  // namespace qm::http
