#include "http/loopback/api_router.h"

#include <algorithm>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

#include "core/util/text.h"
#include "core/util/utf.h"
#include "http/loopback/background_image_route.h"
#include "http/loopback/collect_draft_routes.h"
#include "http/loopback/event_stream_route.h"
#include "http/loopback/file_menu_routes.h"
#include "http/loopback/health_routes.h"
#include "http/loopback/icon_routes.h"
#include "http/loopback/image_routes.h"
#include "http/loopback/menu_routes.h"
#include "http/loopback/mobile_sync_routes.h"
#include "http/loopback/picker_routes.h"
#include "http/loopback/preset_routes.h"
#include "http/loopback/quick_paste_route.h"
#include "http/loopback/rpc_route.h"
#include "http/loopback/shell_routes.h"
#include "http/loopback/surface_routes.h"

namespace qm::http {
namespace {

namespace asio = boost::asio;

// The longest refusal body the middleware reads; one byte more and the text counts as unread.
constexpr std::size_t kRejectionBodyLimit = 65536;

constexpr std::string_view kJsonContentType = "application/json";

constexpr std::string_view kForeignHostMessage =
    "Misdirected request: the Host header must name this server on the loopback interface.";
constexpr std::string_view kForeignOriginMessage =
    "Forbidden: requests from other web origins are refused.";

// The routes of one path, by method.
using MethodTable = std::vector<std::pair<std::string, HttpHandler>>;

const HttpHandler* find_method(const MethodTable& methods, std::string_view method) {
    for (const auto& [name, handler] : methods) {
        if (name == method) {
            return &handler;
        }
    }
    return nullptr;
}

HttpResponse method_not_allowed() {
    HttpResponse reply;
    reply.status = 405;
    return reply;
}

// A path pattern cut at its slashes; a braced segment captures one segment of the path.
struct PatternRoute {
    std::vector<std::string> segments;
    MethodTable methods;
};

// Literal paths by their text; patterns with captures in the order they were registered.
struct RouteTable {
    std::unordered_map<std::string, MethodTable> literal;
    std::vector<PatternRoute> patterns;
};

std::vector<std::string_view> split_segments(std::string_view path) {
    std::vector<std::string_view> segments;
    std::size_t start = 0;
    while (true) {
        const std::size_t slash = path.find('/', start);
        segments.push_back(path.substr(start, slash - start));
        if (slash == std::string_view::npos) {
            return segments;
        }
        start = slash + 1;
    }
}

bool is_capture(std::string_view segment) {
    return segment.size() > 2 && segment.front() == '{' && segment.back() == '}';
}

// The captures of the pattern when the path matches it: the same number of segments, literal
// ones equal byte for byte, captured ones not empty.
std::optional<std::vector<HttpHeader>> match_pattern(const std::vector<std::string>& pattern,
                                                     const std::vector<std::string_view>& path) {
    if (pattern.size() != path.size()) {
        return std::nullopt;
    }
    std::vector<HttpHeader> values;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (is_capture(pattern[i])) {
            if (path[i].empty()) {
                return std::nullopt;
            }
            values.push_back({pattern[i].substr(1, pattern[i].size() - 2), std::string(path[i])});
        } else if (pattern[i] != path[i]) {
            return std::nullopt;
        }
    }
    return values;
}

// The methods of the path: a literal route first, then the first pattern that matches (its
// captures go into the request).
const MethodTable* find_route(const RouteTable& table, const std::string& path,
                              HttpRequest& request) {
    if (const auto entry = table.literal.find(path); entry != table.literal.end()) {
        return &entry->second;
    }
    const std::vector<std::string_view> segments = split_segments(path);
    for (const PatternRoute& route : table.patterns) {
        if (auto values = match_pattern(route.segments, segments)) {
            request.path_values = std::move(*values);
            return &route.methods;
        }
    }
    return nullptr;
}

// A coroutine of its own (not a capturing lambda) so that its frame owns what it uses.
asio::awaitable<HttpResponse> dispatch_route(std::shared_ptr<const RouteTable> table,
                                             HttpRequest request) {
    const std::string path(request_path(request.target));
    const MethodTable* methods = find_route(*table, path, request);
    if (methods == nullptr) {
        co_return not_found_reply(path);
    }
    const HttpHandler* handler = find_method(*methods, request.method);
    if (handler == nullptr && request.method == "HEAD") {
        handler = find_method(*methods, "GET");
    }
    if (handler == nullptr) {
        co_return method_not_allowed();
    }
    auto pending = (*handler)(std::move(request));
    co_return co_await std::move(pending);
}

asio::awaitable<HttpResponse> run_middleware(HttpHandler router,
                                             std::shared_ptr<const LoopbackApiOptions> options,
                                             HttpRequest request) {
    auto pending = api_middleware(std::move(request), router, *options);
    co_return co_await std::move(pending);
}

// The origin of a URL: its scheme, "://" and authority (up to the first "/", "?" or "#"); empty
// when the text has no scheme.
std::string_view url_origin(std::string_view url) {
    const std::size_t scheme = url.find("://");
    if (scheme == std::string_view::npos || scheme == 0) {
        return {};
    }
    return url.substr(0, url.find_first_of("/?#", scheme + 3));
}

// Whether an origin is one of the allowed ones, byte for byte.
bool is_allowed(const LoopbackApiOptions& options, std::string_view origin) {
    return std::ranges::find(options.allowed_origins, origin) != options.allowed_origins.end();
}

// A route handler bound to its own copy of the context; each request gets a further copy.
template <class Handler>
HttpHandler bind_route(const RouteContext& context, Handler handler) {
    return [context, handler](HttpRequest request) { return handler(context, std::move(request)); };
}

}  // namespace

std::vector<std::string> default_allowed_origins(std::uint16_t port) {
    const std::string suffix = ":" + std::to_string(port);
    return {"http://127.0.0.1" + suffix, "http://localhost" + suffix};
}

std::string_view request_path(std::string_view target) {
    std::string_view path = target;
    // An absolute-form target ("http://host:port/path?query") keeps only its path.
    if (const std::size_t scheme = path.find("://");
        !path.starts_with('/') && scheme != std::string_view::npos) {
        // The authority ends at the first "/", "?" or "#"; a "/" inside the query is no path.
        const std::size_t end = path.find_first_of("/?#", scheme + 3);
        path = end == std::string_view::npos || path[end] != '/' ? std::string_view()
                                                                 : path.substr(end);
    }
    path = path.substr(0, path.find_first_of("?#"));
    return path.empty() ? std::string_view("/") : path;
}

HttpResponse not_found_reply(std::string_view path) {
    if (path.size() >= 10 && equals_ascii_ci(path.substr(0, 10), "/api/menu/")) {
        HttpResponse reply;
        reply.status = 404;
        return reply;
    }
    return json_response(404, R"({"error":"Not found"})");
}

bool is_plain_rejection(const HttpResponse& reply) {
    if (reply.status != 400 && reply.status != 422) {
        return false;
    }
    const auto content_type = find_header(reply.headers, "Content-Type");
    return !content_type || !is_header_text(*content_type) ||
           !starts_with_ascii_ci(*content_type, kJsonContentType);
}

HttpResponse plain_rejection_to_json(const HttpResponse& reply) {
    std::string message;
    if (!reply.stream && reply.body.size() <= kRejectionBodyLimit) {
        message = std::string(trim_unicode(to_valid_utf8(reply.body)));
    }
    if (message.empty()) {
        message = "Invalid JSON.";
    }
    return json_error_reply(500, message);
}

void add_json_charset(HttpResponse& reply) {
    const auto content_type = find_header(reply.headers, "Content-Type");
    if (content_type && *content_type == kJsonContentType) {
        set_header(reply.headers, "Content-Type", "application/json; charset=utf-8");
    }
}

void set_cors_headers(HttpResponse& reply, std::optional<std::string_view> origin,
                      std::span<const std::string> allowed_origins) {
    if (!origin || std::ranges::find(allowed_origins, *origin) == allowed_origins.end()) {
        return;
    }
    set_header(reply.headers, "Access-Control-Allow-Origin", std::string(*origin));
    set_header(reply.headers, "Access-Control-Allow-Methods", "GET, POST, DELETE, HEAD, OPTIONS");
    set_header(reply.headers, "Access-Control-Allow-Headers", "Content-Type, X-Clip-Web-Session");
    set_header(reply.headers, "Access-Control-Allow-Private-Network", "true");
}

bool is_loopback_host(std::string_view host, std::uint16_t port) {
    const std::size_t colon = host.rfind(':');
    if (colon == std::string_view::npos || host.substr(colon + 1) != std::to_string(port)) {
        return false;
    }
    const std::string_view name = host.substr(0, colon);
    return name == "127.0.0.1" || name == "[::1]" || equals_ascii_ci(name, "localhost");
}

std::optional<HttpResponse> refuse_foreign_request(const HttpRequest& request,
                                                   const LoopbackApiOptions& options) {
    // Exactly one Host naming this server: a page on another name that resolves to the loopback
    // address (DNS rebinding) carries its own name here.
    std::optional<std::string_view> host;
    std::size_t hosts = 0;
    for (const HttpHeader& header : request.headers) {
        if (equals_ascii_ci(header.name, "Host")) {
            host = header.value;
            ++hosts;
        }
    }
    if (hosts != 1 || !is_loopback_host(*host, options.port)) {
        return json_error_reply(421, kForeignHostMessage);
    }
    // Browsers name the page that sends a request in Origin (a form's POST included, "null" for
    // sandboxed and file pages), mark in Sec-Fetch-Site where the page is ("same-site" for
    // another port of this address, "none" for a typed address or a bookmark) and name the page
    // in Referer (all a browser without fetch metadata tells of an <img> or an <iframe>). None of
    // them is sent by the API's own clients outside a browser. A GET counts as much as a POST
    // here: no preflight stops a page's image or frame from asking, and its reply (a picture's
    // size, a file's existence, a stream of events) is what the page is after.
    for (const HttpHeader& header : request.headers) {
        if (equals_ascii_ci(header.name, "Origin") && !is_allowed(options, header.value)) {
            return json_error_reply(403, kForeignOriginMessage);
        }
        if (equals_ascii_ci(header.name, "Sec-Fetch-Site") &&
            !equals_ascii_ci(header.value, "none") &&
            !equals_ascii_ci(header.value, "same-origin")) {
            return json_error_reply(403, kForeignOriginMessage);
        }
        if (equals_ascii_ci(header.name, "Referer") &&
            !is_allowed(options, url_origin(header.value))) {
            return json_error_reply(403, kForeignOriginMessage);
        }
    }
    return std::nullopt;
}

HttpHandler route_table_handler(std::vector<ApiRoute> routes) {
    auto table = std::make_shared<RouteTable>();
    for (ApiRoute& route : routes) {
        if (route.path.find('{') == std::string::npos) {
            table->literal[route.path].emplace_back(std::move(route.method),
                                                    std::move(route.handler));
            continue;
        }
        std::vector<std::string> segments;
        for (const std::string_view segment : split_segments(route.path)) {
            segments.emplace_back(segment);
        }
        auto same = std::ranges::find(table->patterns, segments, &PatternRoute::segments);
        if (same == table->patterns.end()) {
            table->patterns.push_back({std::move(segments), {}});
            same = std::prev(table->patterns.end());
        }
        same->methods.emplace_back(std::move(route.method), std::move(route.handler));
    }
    return [table](HttpRequest request) { return dispatch_route(table, std::move(request)); };
}

asio::awaitable<HttpResponse> api_middleware(HttpRequest request, const HttpHandler& next,
                                             const LoopbackApiOptions& options) {
    if (auto refusal = refuse_foreign_request(request, options)) {
        add_json_charset(*refusal);
        co_return std::move(*refusal);
    }
    std::optional<std::string> origin;
    if (const auto value = find_header(request.headers, "Origin")) {
        origin = std::string(*value);
    }
    if (request.method == "OPTIONS") {
        HttpResponse reply;
        reply.status = 204;
        set_cors_headers(reply, origin, options.allowed_origins);
        co_return reply;
    }
    const std::string path(request_path(request.target));
    auto pending = next(std::move(request));
    HttpResponse reply = co_await std::move(pending);
    if (reply.status == 405) {
        reply = not_found_reply(path);
    } else if (is_plain_rejection(reply)) {
        reply = plain_rejection_to_json(reply);
    }
    add_json_charset(reply);
    set_cors_headers(reply, origin, options.allowed_origins);
    co_return reply;
}

HttpHandler build_api_router(const RouteContext& context, LoopbackApiOptions options) {
    return build_api_router(context, std::move(options), RouteWrapper());
}

HttpHandler build_api_router(const RouteContext& context, LoopbackApiOptions options,
                             const RouteWrapper& wrap) {
    auto shared_options = std::make_shared<const LoopbackApiOptions>(std::move(options));
    std::vector<ApiRoute> routes;
    const auto add = [&](std::string method, std::string path, auto handler) {
        HttpHandler bound = bind_route(context, handler);
        if (wrap) {
            bound = wrap(method, path, std::move(bound));
        }
        routes.push_back({std::move(method), std::move(path), std::move(bound)});
    };
    add("POST", "/api/rpc", &handle_rpc_request);
    add("GET", "/api/events", &stream_host_events);
    add("GET", "/api/health", &health_reply);
    add("GET", "/api/health/app-info", &app_info_reply);
    add("GET", "/api/health/data-paths", &data_paths_reply);
    add("GET", "/api/health/latest-log", &latest_log_reply);
    add("POST", "/api/health/restart", &restart_reply);
    add("GET", "/api/health/cloud-sync", &cloud_sync_reply);
    add("GET", "/api/health/ulvoran", &launcher_health_reply);
    add("GET", "/api/clip/process-filter-presets", &get_presets_reply);
    add("POST", "/api/clip/process-filter-presets", &save_presets_reply);
    add("POST", "/api/clip/process-filter-presets/import", &import_presets_reply);
    add("GET", "/api/clip/collect/drafts/{draftId}", &get_collect_draft_reply);
    add("DELETE", "/api/clip/collect/drafts/{draftId}", &discard_collect_draft_reply);
    add("POST", "/api/clip/collect/drafts/{draftId}/commit", &commit_collect_draft_reply);
    add("GET", "/api/clip/items/{id}/image", &item_image_reply);
    add("HEAD", "/api/clip/items/{id}/image", &item_image_reply);
    add("GET", "/api/clip/favorites/{id}/image", &favorite_image_reply);
    add("HEAD", "/api/clip/favorites/{id}/image", &favorite_image_reply);
    add("GET", "/api/clip/local-image", &local_image_reply);
    add("HEAD", "/api/clip/local-image", &local_image_reply);
    add("GET", "/api/clip/ui/window-background-image", &window_background_image_reply);
    add("POST", "/api/clip/quick-paste", &quick_paste_reply);

    // Phone sync: its status, switches, the invitation a phone pairs from and forgetting a phone.
    add("GET", "/api/clip/mobile-sync", &mobile_sync_status_reply);
    add("POST", "/api/clip/mobile-sync", &update_mobile_sync_reply);
    add("GET", "/api/clip/mobile-sync/invitation", &mobile_sync_invitation_reply);
    add("DELETE", "/api/clip/mobile-sync/clients/{deviceId}", &forget_mobile_sync_client_reply);

    // The super menu's sessions, its window thumbnails and its drawing client's reports.
    add("POST", "/api/menu/sessions", &open_menu_session_reply);
    add("DELETE", "/api/menu/sessions/{session_id}", &close_menu_session_reply);
    add("POST", "/api/menu/sessions/{session_id}/nodes/{node_id}/children",
        &menu_node_children_reply);
    add("POST", "/api/menu/sessions/{session_id}/nodes/{node_id}/context-menu",
        &menu_node_context_menu_reply);
    add("POST", "/api/menu/sessions/{session_id}/nodes/{node_id}/invoke", &menu_node_invoke_reply);
    add("POST", "/api/menu/sessions/{session_id}/nodes/{node_id}/value", &menu_node_value_reply);
    add("GET", "/api/menu/window-thumbnail", &window_thumbnail_reply);
    add("POST", "/api/clip/super-menu", &super_menu_report_reply);

    // Surface requests, the host verb and the path questions.
    add("POST", "/api/clip/toast", &copy_toast_reply);
    add("POST", "/api/clip/chrome", &chrome_reply);
    add("POST", "/api/clip/host-window",
        [states = shared_options->window_states](RouteContext route, HttpRequest request) {
            return host_window_reply(std::move(route), states, std::move(request));
        });
    add("POST", "/api/clip/ole-drag", &outgoing_drag_reply);
    add("POST", "/api/host/verb", &host_verb_reply);
    add("GET", "/api/clip/path-existence", &path_existence_reply);
    add("GET", "/api/clip/pin-overlay/status", &pin_overlay_status_reply);

    // The pickers, shown on this desktop, and the file menu's custom paths.
    add("POST", "/api/clip/ui/pick-folder", &pick_folder_reply);
    add("POST", "/api/clip/ui/pick-files", &pick_files_reply);
    add("POST", "/api/clip/ui/pick-directories", &pick_directories_reply);
    add("GET", "/api/file-menu/custom-paths", &get_file_menu_custom_paths_reply);
    add("PUT", "/api/file-menu/custom-paths", &replace_file_menu_custom_paths_reply);
    add("POST", "/api/file-menu/custom-paths/add", &add_file_menu_custom_path_reply);
    add("POST", "/api/file-menu/custom-paths/remove", &remove_file_menu_custom_path_reply);
    add("POST", "/api/file-menu/custom-paths/move", &move_file_menu_custom_path_reply);
    add("POST", "/api/file-menu/custom-paths/pick-folders", &pick_file_menu_folders_reply);
    add("POST", "/api/clip/ui/pick-image-file", &pick_image_file_reply);

    // The windows' background picture, handed over by a client.
    add("POST", "/api/clip/ui/stage-window-background-image", &stage_window_background_image_reply);

    // File, folder, process and vector icons.
    add("GET", "/api/clip/file-icon", &file_icon_reply);
    add("GET", "/api/icons/fa-vector", &fa_vector_reply);

    auto router = route_table_handler(std::move(routes));
    return [router = std::move(router), shared_options](HttpRequest request) {
        return run_middleware(router, shared_options, std::move(request));
    };
}

}  // namespace qm::http
