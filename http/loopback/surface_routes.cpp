#include "http/loopback/surface_routes.h"

#include <optional>
#include <string>
#include <utility>

#include "core/commands/service/surface/host_commands.h"
#include "core/commands/service/verbs/verb_runner.h"
#include "core/commands/service/window_state/window_state_commands.h"
#include "core/host/host_handle.h"
#include "core/host/host_services.h"
#include "core/launcher/verbs/verb_request.h"
#include "core/util/json_params.h"
#include "core/util/text.h"

namespace qm::http {
namespace {

constexpr std::string_view kLineRequired = "line is required";

// A POST whose JSON body goes whole to `answer` (state, body -> response) on the blocking
// pool. An accepted request changes the host, so it runs even when its client has gone.
template <class Answer>
boost::asio::awaitable<HttpResponse> json_body_route(RouteContext context, HttpRequest request,
                                                     Answer answer) {
    auto body = read_json_body(request);
    if (!body) {
        co_return std::move(body.error());
    }
    auto work = [body = std::move(*body), answer](runtime::ApiServerState state) {
        return answer(state, body);
    };
    auto pending =
        run_finishing_route(std::move(context), std::move(request.client_gone), std::move(work));
    co_return co_await std::move(pending);
}

// The same for one host operation, answered 200 with its JSON; the queued host events go out
// first.
template <class Operation>
boost::asio::awaitable<HttpResponse> publishing_json_route(RouteContext context,
                                                           HttpRequest request,
                                                           Operation operation) {
    return json_body_route(std::move(context), std::move(request),
                           [operation](runtime::ApiServerState& state, const Json& body) {
                               const Json reply = operation(state.host, body);
                               runtime::publish_host_events(state);
                               return json_reply(200, reply);
                           });
}

}  // namespace

boost::asio::awaitable<HttpResponse> copy_toast_reply(RouteContext context, HttpRequest request) {
    return publishing_json_route(
        std::move(context), std::move(request), [](const HostCore& host, const Json& body) {
            return host.services->copy_toast_requests->handle_copy_toast_request(host, body);
        });
}

boost::asio::awaitable<HttpResponse> chrome_reply(RouteContext context, HttpRequest request) {
    return publishing_json_route(
        std::move(context), std::move(request),
        [](const HostCore& host, const Json& body) { return handle_host_command(host, body); });
}

Json run_host_window_request(const HostCore& host, WindowStateStore& window_states,
                             const Json& body) {
    const std::string action = string_member(body, "action").value_or("");
    const bool value = bool_member(body, "value").value_or(false);
    const std::string surface = string_member(body, "host").value_or("clipboard");
    if (action == "escapeUnhandled" && equals_ascii_ci(surface, "clipboard")) {
        const Json* input_token = json_member(body, "escapeInputToken");
        if (input_token != nullptr && !input_token->is_string()) {
            return clipboard_host_state_json(host);
        }
        return confirm_history_window_session(host, string_member(body, "escapeToken"),
                                                string_member(body, "escapeInputToken"));
    }
    return handle_window_state_command(host, window_states, action, value, surface);
}

boost::asio::awaitable<HttpResponse> host_window_reply(RouteContext context,
                                                       std::shared_ptr<WindowStateStore> states,
                                                       HttpRequest request) {
    return json_body_route(std::move(context), std::move(request),
                           [states](runtime::ApiServerState& state, const Json& body) {
                               return json_reply(
                                   200, run_host_window_request(state.host, *states, body));
                           });
}

boost::asio::awaitable<HttpResponse> outgoing_drag_reply(RouteContext context, HttpRequest request) {
    return json_body_route(std::move(context), std::move(request),
                           [](runtime::ApiServerState& state, const Json& body) {
                               auto started =
                                   state.host.services->clipboard_drags->start_clipboard_outgoing_drag(
                                       state.host, body);
                               if (!started) {
                                   return json_error_reply(started.error().internal ? 500 : 400,
                                                           started.error().message);
                               }
                               return json_reply(200, *started);
                           });
}

boost::asio::awaitable<HttpResponse> host_verb_reply(RouteContext context, HttpRequest request) {
    auto body = json_body_or_error_reply(request);
    if (!body) {
        co_return std::move(body.error());
    }
    // "line" when present (even when it is no text), else "Line".
    std::optional<std::string> line;
    std::optional<RunContext> run_context;
    if (*body && (*body)->is_object()) {
        const Json& object = **body;
        if (const Json* member = first_json_member(object, {"line", "Line"});
            member != nullptr && member->is_string()) {
            line = std::string(trim_unicode(member->get_ref<const std::string&>()));
        }
        run_context = parse_run_context(
            first_json_member(object, {"context", "Context", "runContext", "RunContext"}));
    }
    if (!line || line->empty()) {
        co_return json_error_reply(400, kLineRequired);
    }
    auto work = [line = std::move(*line), run_context](runtime::ApiServerState state) {
        auto ran = run_verb(state.host, line, run_context);
        runtime::publish_host_events(state);
        if (!ran) {
            // A parse error repeats the argument it could not read, which may be megabytes.
            return json_error_reply(400, capped_for_log(ran.error()));
        }
        return json_reply(200, Json{{"ok", true}});
    };
    auto pending =
        run_finishing_route(std::move(context), std::move(request.client_gone), std::move(work));
    co_return co_await std::move(pending);
}

}  // namespace qm::http
