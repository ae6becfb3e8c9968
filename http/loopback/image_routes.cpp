#include "http/loopback/image_routes.h"

#include <utility>

#include "core/host/service/item_images.h"

namespace qm::http {
namespace {

using ImageLoader = Expected<ItemImageBytes, std::string> (*)(const HostCore&, std::string_view);

HttpResponse image_not_found() {
    HttpResponse reply;
    reply.status = 404;
    return reply;
}

boost::asio::awaitable<HttpResponse> serve_item_image(RouteContext context, HttpRequest request,
                                                      ImageLoader load) {
    auto id = path_value(request, "id");
    if (!id) {
        co_return std::move(id.error());
    }
    auto work = [load, id = std::move(*id),
                 method = std::move(request.method)](runtime::ApiServerState state) {
        auto image = load(state.host, id);
        if (!image) {
            return image_not_found();  // the loader's text stays in the host
        }
        return build_image_reply(method, image->mime_type, std::move(image->bytes));
    };
    auto pending =
        run_blocking_route(std::move(context), std::move(request.client_gone), std::move(work));
    co_return co_await std::move(pending);
}

}  // namespace

HttpResponse build_image_reply(std::string_view method, std::string_view mime_type,
                               std::string bytes) {
    HttpResponse reply;
    reply.status = 200;
    set_header(reply.headers, "Content-Type", std::string(mime_type));
    if (method == "HEAD") {
        set_header(reply.headers, "Content-Length", std::to_string(bytes.size()));
    } else {
        reply.body = std::move(bytes);
    }
    return reply;
}

boost::asio::awaitable<HttpResponse> item_image_reply(RouteContext context, HttpRequest request) {
    return serve_item_image(std::move(context), std::move(request), &load_clip_image);
}

boost::asio::awaitable<HttpResponse> favorite_image_reply(RouteContext context,
                                                          HttpRequest request) {
    return serve_item_image(std::move(context), std::move(request), &load_favorite_image);
}

}  // namespace qm::http
