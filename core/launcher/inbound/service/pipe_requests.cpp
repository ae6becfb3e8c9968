#include "core/launcher/inbound/service/pipe_requests.h"

#include <utility>

#include "core/host/service/runtime_status.h"
#include "core/launcher/context/launcher_host_calls.h"
#include "core/launcher/context/launcher_link_context.h"
#include "core/launcher/verbs/verb_request.h"
#include "core/util/json_params.h"
#include "core/util/text.h"

namespace qm {
namespace {

bool run_verb_request(const LauncherLinkContext& link, const Json& params) {
    std::string line;
    if (const Json* value = first_json_member(params, {"Line", "line"});
        value != nullptr && value->is_string()) {
        line = std::string(trim_unicode(value->get_ref<const std::string&>()));
    }
    if (line.empty()) {
        return false;
    }
    const std::optional<RunContext> context = parse_run_context(
        first_json_member(params, {"RunContext", "runContext", "Context", "context"}));
    return link.host->run_verb_line(line, context);
}

}  // namespace

Expected<Json, std::string> dispatch_pipe_method(const LauncherLinkContext& link,
                                                 std::string_view method, const Json& params) {
    if (method == kPipeMethodGetFileVersion) {
        return Json(std::string(kProgramVersion));
    }
    if (method == kPipeMethodGetIsDebugConfiguration) {
        return Json(false);
    }
    if (method == kPipeMethodRequestGracefulShutdown) {
        link.host->request_shutdown();
        return Json();
    }
    if (method == kPipeMethodRunVerb) {
        return Json(run_verb_request(link, params));
    }
    return std::unexpected(std::string(kUnknownPipeMethodMarker) + " '" + std::string(method) +
                           "'.");
}

std::optional<PipeRpcMessage> handle_pipe_request(const LauncherLinkContext& link,
                                                  const PipeRpcMessage& message) {
    if (message.type != kPipeTypeRequest) {
        return std::nullopt;
    }
    const Json params = message.payload.value_or(Json());
    auto result = dispatch_pipe_method(link, message.method.value_or(""), params);
    if (!result) {
        const std::string_view code =
            result.error().find(kUnknownPipeMethodMarker) != std::string::npos
                ? kPipeErrorMethodNotFound
                : kPipeErrorRemote;
        return pipe_error_message(message.id, code, result.error());
    }
    PipeRpcMessage reply;
    reply.version = kPipeRpcVersion;
    reply.type = std::string(kPipeTypeResponse);
    reply.id = message.id;
    if (!result->is_null()) {
        reply.payload = std::move(*result);
    }
    return reply;
}

PipeRequestHandler pipe_request_handler(const LauncherLinkContext& link) {
    return [link](const PipeRpcMessage& message) { return handle_pipe_request(link, message); };
}

}  // namespace qm
