#include "core/host/service/restart.h"

#include <cstdint>
#include <optional>
#include <string>

#include <spdlog/spdlog.h>

#include "core/commands/service/host_toast.h"
#include "core/host/host_handle.h"
#include "core/host/host_services.h"
#include "core/host/process_mode.h"

namespace qm {
namespace {

// The surface request that makes the user interface run its quit gate and close.
constexpr std::uint8_t kQuitUiRequest = 24;

Json headless_answer() {
    Json answer = Json::object();
    answer["ok"] = true;
    answer["restart"] = false;
    answer["message"] = std::string(kHeadlessRestartMessage);
    return answer;
}

Json failure_answer(const HostCore& host, const std::string& error) {
    if (host.log) {
        host.log->warn("StowLark restart failed; retaining current process error={}", error);
    }
    show_host_toast(host, kRestartFailedToast, "error", kRestartToastTitle, kAlertToastDurationMs);
    Json answer = Json::object();
    answer["ok"] = false;
    answer["restart"] = false;
    answer["error"] = error;
    return answer;
}

}  // namespace

Json restart_host_process(const HostCore& host, bool ordinary_permissions) {
    if (host.process_mode->is_headless_mode()) {
        return headless_answer();
    }
    host.services->lifecycle->save_final_window_state(host);

    // Without a way to ask the user interface to quit, a launched successor would wait for this
    // process forever; so it is launched only when the quit request can be queued after it.
    const auto hand_off = [&host, ordinary_permissions] {
        return host.services->lifecycle->start_restart_handoff(ordinary_permissions);
    };
    const auto quit = host.services->surfaces->push_surface_request_after(
        host, {.kind = kQuitUiRequest, .name = "The quit request"}, hand_off);
    if (!quit) {
        return failure_answer(host, quit.error());
    }
    Json answer = Json::object();
    answer["ok"] = true;
    return answer;
}

}  // namespace qm
