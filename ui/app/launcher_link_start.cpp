/*
 * Ties the host's launcher link to the socket server and takes it down again at exit. Start and
 * stop meet in the shared LauncherLink: the start hands it to the server together with the request
 * handler, and the stop works through its flags and session registry, because no thread handle is
 * kept. The tag that keeps instances apart goes both to the server and into the socket path that
 * is logged.
 */
#include "ui/app/launcher_link_start.h"

#include <spdlog/spdlog.h>

#include <string_view>
#include <vector>

#include "core/host/host_handle.h"
#include "core/host/host_services.h"
#include "core/host/process_mode.h"
#include "core/launcher/inbound/service/pipe_requests.h"
#include "core/launcher/server/launcher_socket.h"
#include "core/launcher/server/pipe_rpc_server.h"
#include "platform/api/platform.h"
#include "ui/app/instance_guard.h"

namespace qm {

std::string launcher_instance_tag(std::string_view instance_identifier) {
    if (instance_identifier == kApplicationIdentifier) {
        return {};
    }
    // For example, "com.galvorine.stowlark.isolated.0123456789abcdef" gives "0123456789abcdef"; an
    // identifier without a dot becomes its own tag.
    const std::size_t dot = instance_identifier.rfind('.');
    return std::string(dot == std::string_view::npos ? instance_identifier
                                                     : instance_identifier.substr(dot + 1));
}

std::filesystem::path launcher_instance_socket(const std::filesystem::path& runtime_folder,
                                               std::string_view instance_identifier,
                                               std::string_view pipe_name) {
    return launcher_socket_path(runtime_folder, launcher_instance_tag(instance_identifier),
                                pipe_name);
}

namespace {

// Gives no value when the host has no platform or system interface, which leaves the server with
// only the headless setting to go by.
std::optional<std::string> verb_pipe_variable(const HostCore& host) {
    if (!host.platform || !host.platform->system) {
        return std::nullopt;
    }
    return host.platform->system->environment_variable(kVerbPipeVariable);
}

}  // namespace

Expected<void, std::string> start_host_pipe_rpc(const HostCore& host,
                                                const std::shared_ptr<LauncherLink>& link,
                                                const std::filesystem::path& runtime_folder,
                                                std::string_view instance_identifier,
                                                bool pipe_link_enabled) {
    // Must come before the server starts: a stop requested earlier on this same link would
    // otherwise still stand.
    link->verb_rpc_stop.reset();
    std::vector<std::string> names;
    for (const std::string_view name : kLauncherPipeNames) {
        names.emplace_back(name);
    }
    auto started = start_pipe_rpc_server(PipeRpcServerOptions{
        .pipe_names = std::move(names),
        .runtime_folder = runtime_folder,
        .instance_tag = launcher_instance_tag(instance_identifier),
        .verb_pipe = verb_pipe_variable(host),
        .headless =
            !pipe_link_enabled || (host.process_mode && host.process_mode->is_headless_mode()),
        .link = link,
        .handler = pipe_request_handler(*host.services->launcher_link),
    });
    if (!started) {
        return std::unexpected(std::move(started.error()));
    }
    // An empty result is still a success: the server is not listening, so there is no socket to
    // log.
    if (!started->empty()) {
        spdlog::info(
            "Launcher link listening on {}",
            launcher_instance_socket(runtime_folder, instance_identifier, kLauncherPrimaryPipeName)
                .string());
    }
    // The thread handles are released at once: the server runs on, detached.
    return {};
}

void stop_host_pipe_rpc(LauncherLink& link) {
    // The stop is requested before the sessions are closed, so whatever reacts to a closing
    // session can already see it.
    link.verb_rpc_stop.request();
    link.verb_rpc_listener_ready.store(false);
    close_all_launcher_sessions(link.registry);
}

}  // namespace qm
