#include "http/loopback/picker_routes.h"

#include <string>
#include <utility>

#include "core/host/host_services.h"
#include "core/shell/service/pickers.h"
#include "core/util/expected.h"
#include "core/util/json.h"

namespace qm::http {
namespace {

// A picker operation: the reply's JSON value, or the message of a failure after the choice.
using PickerOperation = Expected<Json, std::string> (*)(const ShellContext&, const Json&);

template <Json (*Operation)(const ShellContext&, const Json&)>
Expected<Json, std::string> never_failing(const ShellContext& shell, const Json& params) {
    return Operation(shell, params);
}

// The handler of every picker route: the optional parameters read from the raw body, then the
// picker on a blocking worker. A failure of the operation (only the image's staging) is 400.
boost::asio::awaitable<HttpResponse> picker_reply(RouteContext context, HttpRequest request,
                                                  PickerOperation operation) {
    auto body = json_body_or_error_reply(request);
    if (!body) {
        co_return std::move(body.error());
    }
    auto work = [params = body->value_or(Json(nullptr)), operation](runtime::ApiServerState state) {
        const auto picked = operation(*state.host.services->shell, params);
        return picked ? json_reply(200, *picked) : json_error_reply(400, picked.error());
    };
    // A dialog is shown only for a client that still waits for its answer.
    auto pending =
        run_blocking_route(std::move(context), std::move(request.client_gone), std::move(work));
    co_return co_await std::move(pending);
}

}  // namespace

boost::asio::awaitable<HttpResponse> pick_folder_reply(RouteContext context, HttpRequest request) {
    return picker_reply(std::move(context), std::move(request), &never_failing<&pick_folder>);
}

boost::asio::awaitable<HttpResponse> pick_files_reply(RouteContext context, HttpRequest request) {
    return picker_reply(std::move(context), std::move(request), &never_failing<&pick_files>);
}

boost::asio::awaitable<HttpResponse> pick_directories_reply(RouteContext context,
                                                            HttpRequest request) {
    return picker_reply(std::move(context), std::move(request), &never_failing<&pick_directories>);
}

boost::asio::awaitable<HttpResponse> pick_image_file_reply(RouteContext context,
                                                           HttpRequest request) {
    return picker_reply(std::move(context), std::move(request), &pick_background_image);
}

}  // namespace qm::http
