#include "http/loopback/image_routes.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <functional>
#include <utility>
#include <variant>
#include <vector>

#include "core/host/host_services.h"
#include "core/host/service/item_images.h"
#include "core/shell/open_paths/local_image_file.h"
#include "core/shell/service/background_image.h"
#include "core/util/text.h"
#include "http/loopback/query_fields.h"

namespace qm::http {
namespace {

using ImageLoader = Expected<ItemImageBytes, std::string> (*)(const HostCore&, std::string_view);

// The bytes a ranged route serves, as its host operation read them, and their MIME type.
struct RangedImage {
    std::variant<std::string, std::vector<std::uint8_t>> bytes;
    std::string mime_type;

    std::string_view view() const {
        if (const auto* text = std::get_if<std::string>(&bytes)) {
            return *text;
        }
        const auto& raw = std::get<std::vector<std::uint8_t>>(bytes);
        return {reinterpret_cast<const char*>(raw.data()), raw.size()};
    }
};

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

// The first Range header of a request, as sent.
std::optional<std::string> first_range_header(const HttpRequest& request) {
    const auto value = find_header(request.headers, "Range");
    return value ? std::optional<std::string>(std::string(*value)) : std::nullopt;
}

// A range number: an optional single "+" and one or more decimal digits, nothing else, not
// above the largest unsigned 64-bit value.
std::optional<std::uint64_t> range_number(std::string_view text) {
    if (text.starts_with('+')) {
        text.remove_prefix(1);
    }
    if (text.empty() || !std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;  // past the largest value
    }
    return value;
}

struct ByteRange {
    std::uint64_t start = 0;
    std::uint64_t end = 0;  // inclusive
};

// The bytes the first range of a "bytes=" value asks for in a body of `total` bytes; none when
// it cannot be satisfied.
std::optional<ByteRange> first_byte_range(std::string_view ranges, std::uint64_t total) {
    const std::string_view first = trim_unicode(ranges.substr(0, ranges.find(',')));
    if (first.empty()) {
        return std::nullopt;
    }
    if (first.starts_with('-')) {
        const auto suffix = range_number(first.substr(1));
        if (!suffix || *suffix == 0 || total == 0) {
            return std::nullopt;
        }
        return ByteRange{*suffix < total ? total - *suffix : 0, total - 1};
    }
    const std::size_t dash = first.find('-');
    const auto start = range_number(first.substr(0, dash));
    if (!start || *start >= total) {
        return std::nullopt;
    }
    const std::string_view end_text =
        dash == std::string_view::npos ? std::string_view() : first.substr(dash + 1);
    if (end_text.empty()) {
        return ByteRange{*start, total - 1};
    }
    const auto end = range_number(end_text);
    if (!end || *end < *start) {
        return std::nullopt;
    }
    return ByteRange{*start, std::min(*end, total - 1)};
}

boost::asio::awaitable<HttpResponse> serve_ranged_image(
    RouteContext context, HttpRequest request,
    std::function<std::optional<RangedImage>(const runtime::ApiServerState&)> load) {
    auto work = [load = std::move(load), method = std::move(request.method),
                 range = first_range_header(request)](runtime::ApiServerState state) {
        const std::optional<RangedImage> image = load(state);
        if (!image) {
            return image_not_found();
        }
        return build_ranged_image_reply(method, image->mime_type, image->view(), range);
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

HttpResponse build_ranged_image_reply(std::string_view method, std::string_view mime_type,
                                      std::string_view bytes,
                                      std::optional<std::string_view> range) {
    const std::uint64_t total = bytes.size();
    const bool head = method == "HEAD";
    HttpResponse reply;
    std::optional<std::string_view> ranges;
    if (range && is_header_text(*range)) {
        if (const std::string_view value = trim_unicode(*range); value.starts_with("bytes=")) {
            ranges = value.substr(6);
        }
    }
    if (!ranges) {
        reply.status = 200;
        set_header(reply.headers, "Content-Type", std::string(mime_type));
        set_header(reply.headers, "Accept-Ranges", "bytes");
        set_header(reply.headers, "Content-Length", std::to_string(total));
        if (!head) {
            reply.body = std::string(bytes);
        }
        return reply;
    }
    const std::optional<ByteRange> slice = first_byte_range(*ranges, total);
    if (!slice) {
        reply.status = 416;
        set_header(reply.headers, "Accept-Ranges", "bytes");
        set_header(reply.headers, "Content-Range", "bytes */" + std::to_string(total));
        return reply;
    }
    const std::uint64_t length = slice->end - slice->start + 1;
    reply.status = 206;
    set_header(reply.headers, "Content-Type", std::string(mime_type));
    set_header(reply.headers, "Accept-Ranges", "bytes");
    set_header(reply.headers, "Content-Range",
               "bytes " + std::to_string(slice->start) + "-" + std::to_string(slice->end) + "/" +
                   std::to_string(total));
    set_header(reply.headers, "Content-Length", std::to_string(length));
    if (!head) {
        reply.body = std::string(bytes.substr(slice->start, length));
    }
    return reply;
}

boost::asio::awaitable<HttpResponse> local_image_reply(RouteContext context, HttpRequest request) {
    auto path = require_query_field(request.target, "path");
    if (!path) {
        co_return std::move(path.error());
    }
    auto load = [path = std::move(*path)](const runtime::ApiServerState&) {
        std::optional<LoadedBytes> loaded = load_local_image_bytes(path);
        if (!loaded) {
            return std::optional<RangedImage>();
        }
        return std::optional<RangedImage>(
            RangedImage{std::move(loaded->bytes), std::move(loaded->mime_type)});
    };
    auto pending = serve_ranged_image(std::move(context), std::move(request), std::move(load));
    co_return co_await std::move(pending);
}

boost::asio::awaitable<HttpResponse> window_background_image_reply(RouteContext context,
                                                                   HttpRequest request) {
    auto load = [](const runtime::ApiServerState& state) {
        WindowBackgroundSnapshot snapshot =
            read_window_background_image(*state.host.services->shell);
        if (!snapshot.image) {
            return std::optional<RangedImage>();
        }
        return std::optional<RangedImage>(
            RangedImage{std::move(snapshot.image->bytes), std::move(snapshot.image->mime_type)});
    };
    auto pending = serve_ranged_image(std::move(context), std::move(request), std::move(load));
    co_return co_await std::move(pending);
}

}  // namespace qm::http
