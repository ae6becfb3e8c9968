#include "http/loopback/menu_routes.h"

#include <array>
#include <utility>

#include "core/commands/menu_sessions.h"
#include "core/favorites/favorites_service.h"
#include "core/host/host_services.h"
#include "core/menu/service/host_super_menu_calls.h"
#include "core/menu/service/window_actions/menu_api.h"
#include "core/menu/service/super_menu_state.h"
#include "core/util/numeric.h"
#include "http/loopback/query_fields.h"

namespace qm::http {
namespace {

constexpr std::array<std::string_view, 8> kMenuActions = {
    "text", "file", "favor", "super", "window", "reopen", "bookmarks", "clipboard"};

constexpr std::int32_t kDefaultThumbnailWidth = 360;

HttpResponse menu_empty_reply(int status) {
    HttpResponse reply;
    reply.status = status;
    return reply;
}

HttpResponse menu_message_reply(int status, std::string_view message) {
    return json_reply(status, Json{{"message", message}});
}

// The two window handles every node request may carry.
struct MenuRequestWindows {
    std::int64_t source = 0;
    std::int64_t target = 0;
};

MenuRequestWindows read_request_windows(const Json& body) {
    return {.source = read_window_handle_field(body, {"sourceWindowHandle", "SourceWindowHandle"}),
            .target = read_window_handle_field(body, {"targetWindowHandle", "TargetWindowHandle"})};
}

// Records the handles that are not 0 on the session; an unknown session is ignored.
void record_request_windows(const HostCore& host, std::string_view session_id,
                            const MenuRequestWindows& windows) {
    if (windows.source != 0 || windows.target != 0) {
        host.services->menu_sessions->set_menu_session_windows(
            session_id, static_cast<std::uint64_t>(windows.source),
            static_cast<std::uint64_t>(windows.target));
    }
}

HttpResponse menu_reply_or_not_found(const Expected<Json, std::string>& outcome) {
    return outcome ? json_reply(200, *outcome) : menu_message_reply(404, outcome.error());
}

// The two path values of a node route.
struct MenuNodePath {
    std::string session_id;
    std::string node_id;
};

Expected<MenuNodePath, HttpResponse> read_node_path(const HttpRequest& request) {
    auto session_id = path_value(request, "session_id");
    if (!session_id) {
        return std::unexpected(std::move(session_id.error()));
    }
    auto node_id = path_value(request, "node_id");
    if (!node_id) {
        return std::unexpected(std::move(node_id.error()));
    }
    return MenuNodePath{std::move(*session_id), std::move(*node_id)};
}

// A decimal query number of type T with an optional sign, refused as the query reader refuses.
template <typename T>
Expected<T, HttpResponse> menu_query_number(std::string_view name, std::string_view text) {
    if (const std::optional<T> value = parse_decimal<T>(text)) {
        return *value;
    }
    return std::unexpected(
        query_refusal(std::string(name) + ": invalid digit found in string or number too large"));
}

// The shared body of the children and context-menu routes.
boost::asio::awaitable<HttpResponse> run_menu_node_request(RouteContext context,
                                                           HttpRequest request,
                                                           std::string_view kind) {
    auto path = read_node_path(request);
    if (!path) {
        co_return std::move(path.error());
    }
    auto body = read_optional_json_body(request);
    if (!body) {
        co_return std::move(body.error());
    }
    const Json fields = body->value_or(Json());
    const MenuRequestWindows windows = read_request_windows(fields);
    std::optional<std::string> cursor = read_menu_text_field(fields, {"cursor", "Cursor"});
    auto work = [path = std::move(*path), windows, cursor = std::move(cursor),
                 kind = std::string(kind)](runtime::ApiServerState state) {
        record_request_windows(state.host, path.session_id, windows);
        const std::optional<std::string_view> page =
            cursor ? std::optional<std::string_view>(*cursor) : std::nullopt;
        return menu_reply_or_not_found(load_browser_tabs_node(
            HostSuperMenuCalls(state.host), path.session_id, path.node_id, kind, page));
    };
    // The handles the request names are recorded on the session even when its client has gone.
    auto pending =
        run_finishing_route(std::move(context), std::move(request.client_gone), std::move(work));
    co_return co_await std::move(pending);
}

}  // namespace

bool is_known_menu_action(std::string_view text) {
    std::string lowered(text);
    for (char& c : lowered) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    for (const std::string_view known : kMenuActions) {
        if (lowered == known) {
            return true;
        }
    }
    return false;
}

std::int64_t read_window_handle_field(const Json& body,
                                      std::initializer_list<std::string_view> keys) {
    if (!body.is_object()) {
        return 0;
    }
    for (const std::string_view key : keys) {
        const auto found = body.find(key);
        if (found == body.end()) {
            continue;
        }
        if (found->is_number_unsigned()) {
            return static_cast<std::int64_t>(found->get<std::uint64_t>());
        }
        if (found->is_number_integer()) {
            return found->get<std::int64_t>();
        }
        if (found->is_string()) {
            if (const auto value = parse_decimal<std::int64_t>(found->get<std::string>())) {
                return *value;
            }
        }
    }
    return 0;
}

std::optional<std::string> read_menu_text_field(const Json& body,
                                                std::initializer_list<std::string_view> keys) {
    if (!body.is_object()) {
        return std::nullopt;
    }
    for (const std::string_view key : keys) {
        const auto found = body.find(key);
        if (found == body.end()) {
            continue;
        }
        if (found->is_string()) {
            return found->get<std::string>();
        }
        return std::nullopt;
    }
    return std::nullopt;
}

boost::asio::awaitable<HttpResponse> open_menu_session_reply(RouteContext context,
                                                             HttpRequest request) {
    auto body = json_body_or_error_reply(request);
    if (!body) {
        co_return std::move(body.error());
    }
    const Json fields = body->value_or(Json());
    std::string action = read_menu_text_field(fields, {"action", "Action"}).value_or("super");
    if (!is_known_menu_action(action)) {
        co_return menu_message_reply(400, "Unknown action: " + action);
    }
    std::string files = read_menu_text_field(fields, {"files", "Files"}).value_or("");
    const MenuRequestWindows windows = read_request_windows(fields);
    auto work = [action = std::move(action), files = std::move(files),
                 windows](runtime::ApiServerState state) {
        auto session = open_super_menu_session(HostSuperMenuCalls(state.host), action, files,
                                               static_cast<WindowHandle>(windows.source),
                                               static_cast<WindowHandle>(windows.target));
        return session ? json_reply(200, *session) : menu_message_reply(500, session.error());
    };
    // An open shows the menu: it runs even when its client has gone meanwhile.
    auto pending =
        run_finishing_route(std::move(context), std::move(request.client_gone), std::move(work));
    co_return co_await std::move(pending);
}

boost::asio::awaitable<HttpResponse> close_menu_session_reply(RouteContext context,
                                                              HttpRequest request) {
    auto session_id = path_value(request, "session_id");
    if (!session_id) {
        co_return std::move(session_id.error());
    }
    auto work = [id = std::move(*session_id)](runtime::ApiServerState state) {
        (void)end_super_menu_session(HostSuperMenuCalls(state.host), id);
        return menu_empty_reply(204);
    };
    auto pending =
        run_finishing_route(std::move(context), std::move(request.client_gone), std::move(work));
    co_return co_await std::move(pending);
}

boost::asio::awaitable<HttpResponse> menu_node_children_reply(RouteContext context,
                                                              HttpRequest request) {
    auto pending = run_menu_node_request(std::move(context), std::move(request), "children");
    co_return co_await std::move(pending);
}

boost::asio::awaitable<HttpResponse> menu_node_context_menu_reply(RouteContext context,
                                                                  HttpRequest request) {
    auto pending = run_menu_node_request(std::move(context), std::move(request), "context-menu");
    co_return co_await std::move(pending);
}

boost::asio::awaitable<HttpResponse> menu_node_invoke_reply(RouteContext context,
                                                            HttpRequest request) {
    auto path = read_node_path(request);
    if (!path) {
        co_return std::move(path.error());
    }
    auto body = read_optional_json_body(request);
    if (!body) {
        co_return std::move(body.error());
    }
    auto work = [path = std::move(*path),
                 fields = body->value_or(Json())](runtime::ApiServerState state) {
        return menu_reply_or_not_found(state.host.services->favorites->invoke_menu_node_by_id(
            path.session_id, path.node_id, fields));
    };
    auto pending =
        run_finishing_route(std::move(context), std::move(request.client_gone), std::move(work));
    co_return co_await std::move(pending);
}

boost::asio::awaitable<HttpResponse> menu_node_value_reply(RouteContext context,
                                                           HttpRequest request) {
    auto path = read_node_path(request);
    if (!path) {
        co_return std::move(path.error());
    }
    auto raw = read_raw_body(request);
    if (!raw) {
        co_return std::move(raw.error());
    }
    auto body = parse_optional_json_body(*raw);
    if (!body) {
        co_return json_error_reply(500, body.error());
    }
    if (!*body) {
        co_return menu_message_reply(400, "value is required");
    }
    const Json& fields = **body;
    const MenuRequestWindows windows = read_request_windows(fields);
    // The first of the keys present decides; one that holds no number leaves the value absent,
    // so the node keeps the value it has instead of taking a made-up one.
    std::optional<double> value;
    if (fields.is_object()) {
        for (const std::string_view key : {"value", "Value"}) {
            const auto found = fields.find(key);
            if (found == fields.end()) {
                continue;
            }
            if (found->is_number()) {
                value = found->get<double>();
            }
            break;
        }
    }
    auto work = [path = std::move(*path), windows, value](runtime::ApiServerState state) {
        record_request_windows(state.host, path.session_id, windows);
        return menu_reply_or_not_found(set_menu_node_value(HostSuperMenuCalls(state.host),
                                                           path.session_id, path.node_id, value));
    };
    auto pending =
        run_finishing_route(std::move(context), std::move(request.client_gone), std::move(work));
    co_return co_await std::move(pending);
}

boost::asio::awaitable<HttpResponse> window_thumbnail_reply(RouteContext context,
                                                            HttpRequest request) {
    auto hwnd_text = require_query_field(request.target, "hwnd");
    if (!hwnd_text) {
        co_return std::move(hwnd_text.error());
    }
    auto width_text = read_query_field(request.target, "w");
    if (!width_text) {
        co_return std::move(width_text.error());
    }
    auto hwnd = menu_query_number<std::int64_t>("hwnd", *hwnd_text);
    if (!hwnd) {
        co_return std::move(hwnd.error());
    }
    std::int32_t width = kDefaultThumbnailWidth;
    if (*width_text) {
        auto given = menu_query_number<std::int32_t>("w", **width_text);
        if (!given) {
            co_return std::move(given.error());
        }
        width = *given;
    }
    if (*hwnd == 0) {
        co_return menu_message_reply(400, "hwnd is required");
    }
    auto work = [window = *hwnd, width](runtime::ApiServerState state) {
        std::optional<std::string> jpeg =
            state.host.services->menu_sessions->window_thumbnail_jpeg(window, width);
        if (!jpeg) {
            return menu_empty_reply(404);
        }
        HttpResponse reply;
        reply.status = 200;
        reply.headers.push_back({"Content-Type", "image/jpeg"});
        reply.body = std::move(*jpeg);
        return reply;
    };
    auto pending =
        run_blocking_route(std::move(context), std::move(request.client_gone), std::move(work));
    co_return co_await std::move(pending);
}

boost::asio::awaitable<HttpResponse> super_menu_report_reply(RouteContext context,
                                                             HttpRequest request) {
    auto body = read_json_body(request);
    if (!body) {
        co_return std::move(body.error());
    }
    auto work = [body = std::move(*body)](runtime::ApiServerState state) {
        const Json reply = apply_super_menu_action(HostSuperMenuCalls(state.host), body);
        runtime::publish_host_events(state);
        return json_reply(200, reply);
    };
    auto pending =
        run_finishing_route(std::move(context), std::move(request.client_gone), std::move(work));
    co_return co_await std::move(pending);
}

}  // namespace qm::http
