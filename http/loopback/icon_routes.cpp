#include "http/loopback/icon_routes.h"

#include <optional>
#include <string>
#include <utility>

#include "core/host/host_services.h"
#include "core/shell/icons/file_icons.h"
#include "core/shell/icons/service/process_icons.h"
#include "core/shell/icons/vector_icons.h"
#include "core/util/text.h"
#include "http/loopback/query_fields.h"

namespace qm::http {
namespace {

HttpResponse empty_not_found() {
    HttpResponse reply;
    reply.status = 404;
    return reply;
}

}  // namespace

boost::asio::awaitable<HttpResponse> file_icon_reply(RouteContext context, HttpRequest request) {
    auto path = read_query_field(request.target, "path");
    if (!path)
        co_return std::move(path.error());
    auto proc = read_query_field(request.target, "proc");
    if (!proc)
        co_return std::move(proc.error());
    auto spec = read_query_field(request.target, "spec");
    if (!spec)
        co_return std::move(spec.error());
    auto work = [path = path->value_or(""), proc = proc->value_or(""),
                 spec = spec->value_or("")](runtime::ApiServerState state) {
        auto icon = resolve_process_icon(*state.host.services->shell, path, proc, spec);
        if (!icon) {
            if (icon.error() == kIconRequestEmptyText || icon.error() == kNotShellIconPathText)
                return json_error_reply(400, icon.error());
            return empty_not_found();
        }
        HttpResponse reply;
        reply.status = 200;
        reply.headers.push_back({"Content-Type", "image/png"});
        reply.headers.push_back({"Cache-Control", std::string(kIconCacheControl)});
        reply.body = std::move(*icon);
        return reply;
    };
    auto pending =
        run_blocking_route(std::move(context), std::move(request.client_gone), std::move(work));
    co_return co_await std::move(pending);
}

boost::asio::awaitable<HttpResponse> fa_vector_reply(RouteContext context, HttpRequest request) {
    auto spec = read_query_field(request.target, "spec");
    if (!spec)
        co_return std::move(spec.error());
    if (!*spec || trim_unicode(**spec).empty())
        co_return json_error_reply(400, "Missing spec");
    // The first drawing reads the icon font's outlines from disk: never on the server's thread.
    auto work = [name = std::move(**spec)](runtime::ApiServerState) {
        const std::optional<Json> drawing = build_fa_vector_svg(name);
        if (!drawing)
            return empty_not_found();
        HttpResponse reply = json_reply(200, *drawing);
        reply.headers.push_back({"Cache-Control", std::string(kIconCacheControl)});
        return reply;
    };
    auto pending =
        run_blocking_route(std::move(context), std::move(request.client_gone), std::move(work));
    co_return co_await std::move(pending);
}

}  // namespace qm::http
