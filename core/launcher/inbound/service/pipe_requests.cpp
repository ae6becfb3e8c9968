#include "core/launcher/inbound/service/pipe_requests.h"

#include <utility>

#include "core/commands/service/verb_runner.h"
#include "core/host/host_handle.h"
#include "core/host/service/runtime_status.h"
#include "core/launcher/inbound/service/pipe_shutdown.h"
#include "core/launcher/verbs/verb_request.h"
#include "core/util/json_params.h"
#include "core/util/text.h"

namespace qm {
namespace {

bool run_verb_request(const HostCore& host, const Json& params) {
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
    return run_verb(host, line, context).has_value();
}

}  // namespace

Expected<Json, std::string> dispatch_pipe_method(const HostCore& host, std::string_view method,
                                                 const Json& params) {
    if (method == kPipeMethodGetFileVersion) {
        return Json(std::string(kProgramVersion));
    }
    if (method == kPipeMethodGetIsDebugConfiguration) {
        return Json(false);
    }
    if (method == kPipeMethodRequestGracefulShutdown) {
        shutdown_from_pipe_request(host);
        return Json();
    }
    if (method == kPipeMethodRunVerb) {
        return Json(run_verb_request(host, params));
    }
    return std::unexpected(std::string(kUnknownPipeMethodMarker) + " '" + std::string(method) +
                           "'.");
}

std::optional<PipeRpcMessage> handle_pipe_request(const HostCore& host,
                                                  const PipeRpcMessage& message) {
    if (message.type != kPipeTypeRequest) {
        return std::nullopt;
    }
    const Json params = message.payload.value_or(Json());
    auto result = dispatch_pipe_method(host, message.method.value_or(""), params);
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

PipeRequestHandler pipe_request_handler(const HostCore& host) {
    return [host = clone_host_handle(host)](const PipeRpcMessage& message) {
        return handle_pipe_request(host, message);
    };
}

}  // namespace qm
