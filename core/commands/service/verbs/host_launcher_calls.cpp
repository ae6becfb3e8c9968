/*
 * Carries out the launcher's calls on the host. Each call first joins the stored host with the
 * weakly held services into a full HostCore, then hands over to the shell, the verb runner or the
 * surface queue. Failures of a verb or of the quit request are logged when the host has a log.
 */
#include "core/commands/service/verbs/host_launcher_calls.h"

#include <utility>

#include <spdlog/spdlog.h>

#include "core/commands/service/verbs/verb_runner.h"
#include "core/host/host_core.h"
#include "core/host/host_events.h"
#include "core/shell/service/open_in_window.h"
#include "core/surface/surface_queue.h"
#include "core/surface/surface_requests.h"
#include "core/util/text.h"

namespace qm {

HostLauncherCalls::HostLauncherCalls(const HostCore& host,
                                     std::weak_ptr<const HostServices> services)
    : host_(host_with_services(host, {})), services_(std::move(services)) {}

Expected<void, std::string> HostLauncherCalls::open_target(std::string_view target) const {
    // Joined anew for each call, so the object itself keeps no strong hold on the services between
    // calls.
    const HostCore host = host_with_services(host_, services_);
    return shell_execute_open(*host.services->shell, target);
}

bool HostLauncherCalls::run_verb_line(std::string_view line,
                                      const std::optional<RunContext>& context) const {
    const HostCore host = host_with_services(host_, services_);
    const auto ran = run_verb(host, line, context);
    // The launcher hears only false: the reason goes to the log.
    if (!ran && host.log) {
        host.log->warn("Launcher verb refused line={} error={}", capped_for_log(line),
                       capped_for_log(ran.error()));
    }
    return ran.has_value();
}

void HostLauncherCalls::request_shutdown() const {
    const HostCore host = host_with_services(host_, services_);
    // The window state is saved before the quit request is queued, while the windows have not yet
    // been asked to close.
    host.services->lifecycle->save_final_window_state(host);
    emit_host_event(*host.state, "hostShutdown", Json{{"source", "verb-rpc"}});
    // Declared outside the block so that the result can be logged after the lock is released.
    Expected<void, std::string> queued;
    {
        auto state = host.state->lock();
        queued = host.services->surfaces->push_surface_request(
            *state, {.kind = kind_byte(SurfaceRequestKind::QuitUi), .name = "The quit request"});
    }
    if (!queued && host.log) {
        host.log->warn("Launcher shutdown request: {}", queued.error());
    }
}

}  // namespace qm
