#include "http/loopback/file_menu_routes.h"

#include <cstdint>
#include <limits>
#include <utility>

#include "core/host/host_services.h"
#include "core/shell/service/file_menu_directories.h"
#include "core/shell/service/pickers.h"
#include "core/util/text.h"

namespace qm::http {
namespace {

constexpr std::string_view kMoveRefusal = "path and delta required";

// The reply of an operation that tells whether it changed the list: 200 when "ok" is true,
// else 400, with the whole reply; a failed save is 500 {"error"}.
HttpResponse ok_status_reply(const Expected<Json, std::string>& outcome) {
    if (!outcome) {
        return json_error_reply(500, outcome.error());
    }
    const auto ok = outcome->find("ok");
    const bool changed = ok != outcome->end() && ok->is_boolean() && ok->get<bool>();
    return json_reply(changed ? 200 : 400, *outcome);
}

const Json* object_member(const std::optional<Json>& body, std::string_view key) {
    if (!body || !body->is_object()) {
        return nullptr;
    }
    const auto found = body->find(std::string(key));
    return found == body->end() ? nullptr : &*found;
}

// Reads the body leniently and runs `work(state, body)` as a route that changes host data: a
// change the request was accepted for is made even when its client has gone meanwhile.
template <class Work>
boost::asio::awaitable<HttpResponse> lenient_body_route(RouteContext context, HttpRequest request,
                                                        Work work) {
    auto raw = read_raw_body(request);
    if (!raw) {
        co_return std::move(raw.error());
    }
    auto job = [body = read_lenient_json_body(*raw), work = std::move(work)](
                   runtime::ApiServerState state) { return work(state.host, body); };
    auto pending =
        run_finishing_route(std::move(context), std::move(request.client_gone), std::move(job));
    co_return co_await std::move(pending);
}

}  // namespace

std::optional<Json> read_lenient_json_body(std::string_view body) {
    auto parsed = parse_optional_json_body(body);
    if (!parsed) {
        return std::nullopt;
    }
    return std::move(*parsed);
}

std::optional<std::vector<std::string>> extract_custom_path_lines(const std::optional<Json>& body) {
    const Json* list = object_member(body, "lines");
    if (list == nullptr) {
        list = object_member(body, "paths");
    }
    if (list == nullptr || !list->is_array()) {
        return std::nullopt;
    }
    std::vector<std::string> lines;
    for (const Json& element : *list) {
        if (element.is_string() && !element.get_ref<const std::string&>().empty()) {
            lines.push_back(element.get<std::string>());
        }
    }
    return lines;
}

std::string read_custom_path_field(const std::optional<Json>& body) {
    const Json* path = object_member(body, "path");
    return path != nullptr && path->is_string() ? path->get<std::string>() : std::string();
}

std::int32_t read_custom_path_delta(const std::optional<Json>& body) {
    const Json* delta = object_member(body, "delta");
    if (delta == nullptr || !delta->is_number_integer()) {
        return 0;
    }
    std::uint64_t bits = 0;
    if (delta->is_number_unsigned()) {
        const auto value = delta->get<std::uint64_t>();
        if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            return 0;
        }
        bits = value;
    } else {
        bits = static_cast<std::uint64_t>(delta->get<std::int64_t>());
    }
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(bits));
}

HttpResponse reply_pick_folders_added(const HostCore& host,
                                      const Expected<Json, std::string>& picked) {
    if (!picked) {
        return json_error_reply(500, picked.error());
    }
    std::vector<std::string> folders;
    if (const auto paths = picked->is_object() ? picked->find("paths") : picked->end();
        picked->is_object() && paths != picked->end() && paths->is_array()) {
        for (const Json& path : *paths) {
            if (path.is_string() && !path.get_ref<const std::string&>().empty()) {
                folders.push_back(path.get<std::string>());
            }
        }
    }
    const auto added = add_file_menu_custom_paths(*host.services->shell, folders);
    return added ? json_reply(200, *added) : json_error_reply(500, added.error());
}

boost::asio::awaitable<HttpResponse> get_file_menu_custom_paths_reply(RouteContext context,
                                                                      HttpRequest request) {
    auto work = [](runtime::ApiServerState state) {
        return json_reply(200, get_file_menu_custom_paths(*state.host.services->shell));
    };
    auto pending =
        run_blocking_route(std::move(context), std::move(request.client_gone), std::move(work));
    co_return co_await std::move(pending);
}

boost::asio::awaitable<HttpResponse> replace_file_menu_custom_paths_reply(RouteContext context,
                                                                          HttpRequest request) {
    auto work = [](const HostCore& host, const std::optional<Json>& body) {
        const auto lines = extract_custom_path_lines(body);
        if (!lines) {
            return json_error_reply(
                400,
                "The body must hold the custom path lines as an array under \"lines\" or "
                "\"paths\"; the list was left as it is.");
        }
        const auto replaced = replace_file_menu_custom_paths(*host.services->shell, *lines);
        return replaced ? json_reply(200, *replaced) : json_error_reply(500, replaced.error());
    };
    auto pending = lenient_body_route(std::move(context), std::move(request), std::move(work));
    co_return co_await std::move(pending);
}

boost::asio::awaitable<HttpResponse> add_file_menu_custom_path_reply(RouteContext context,
                                                                     HttpRequest request) {
    auto work = [](const HostCore& host, const std::optional<Json>& body) {
        const auto added =
            add_file_menu_custom_path(*host.services->shell, read_custom_path_field(body), true);
        if (!added) {
            return json_error_reply(500, added.error());
        }
        return ok_status_reply(build_file_menu_paths_reply(*host.services->shell, *added));
    };
    auto pending = lenient_body_route(std::move(context), std::move(request), std::move(work));
    co_return co_await std::move(pending);
}

boost::asio::awaitable<HttpResponse> remove_file_menu_custom_path_reply(RouteContext context,
                                                                        HttpRequest request) {
    auto work = [](const HostCore& host, const std::optional<Json>& body) {
        return ok_status_reply(
            remove_file_menu_custom_path(*host.services->shell, read_custom_path_field(body)));
    };
    auto pending = lenient_body_route(std::move(context), std::move(request), std::move(work));
    co_return co_await std::move(pending);
}

boost::asio::awaitable<HttpResponse> move_file_menu_custom_path_reply(RouteContext context,
                                                                      HttpRequest request) {
    auto raw = read_raw_body(request);
    if (!raw) {
        co_return std::move(raw.error());
    }
    const std::optional<Json> body = read_lenient_json_body(*raw);
    std::string path = read_custom_path_field(body);
    const std::int32_t delta = read_custom_path_delta(body);
    if (delta == 0 || is_blank(path)) {
        co_return json_reply(400, Json{{"message", std::string(kMoveRefusal)}});
    }
    auto work = [path = std::move(path), delta](runtime::ApiServerState state) {
        return ok_status_reply(
            move_file_menu_custom_path(*state.host.services->shell, path, delta));
    };
    auto pending =
        run_finishing_route(std::move(context), std::move(request.client_gone), std::move(work));
    co_return co_await std::move(pending);
}

boost::asio::awaitable<HttpResponse> pick_file_menu_folders_reply(RouteContext context,
                                                                  HttpRequest request) {
    auto work = [](runtime::ApiServerState state) {
        const Expected<Json, std::string> picked =
            pick_directories(*state.host.services->shell, Json::object());
        return reply_pick_folders_added(state.host, picked);
    };
    // A dialog is shown only for a client that still waits for its answer.
    auto pending =
        run_blocking_route(std::move(context), std::move(request.client_gone), std::move(work));
    co_return co_await std::move(pending);
}

}  // namespace qm::http
