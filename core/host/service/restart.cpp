#include "core/host/service/restart.h"

#include <cstdint>
#include <optional>
#include <string>

#include <spdlog/spdlog.h>

#include "core/commands/service/host_toast.h"
#include "core/host/host_core.h"
#include "core/host/host_operations.h"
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
    show_host_toast(host, kRestartFailedToast, "error", "restart", kAlertToastDurationMs);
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
    const HostOperations* operations = host.operations.get();

    if (operations && operations->save_final_window_state) {
        operations->save_final_window_state(host);
    } else if (host.log) {
        host.log->warn("Final window state save failed; keeping previous files error={}",
                       operation_unavailable_message("Saving the window state"));
    }

    // Without a way to ask the user interface to quit, a launched successor would wait for
    // this process forever; so that counts as a failed hand-off before anything is launched.
    if (!operations || !operations->push_surface_request) {
        return failure_answer(host, operation_unavailable_message("The quit request"));
    }
    if (!operations->start_restart_handoff) {
        return failure_answer(host, operation_unavailable_message("The restart hand-off"));
    }
    if (const std::optional<std::string> error =
            operations->start_restart_handoff(ordinary_permissions)) {
        return failure_answer(host, *error);
    }

    {
        auto state = host.state->lock();
        operations->push_surface_request(*state, kQuitUiRequest, Json(), false);
    }
    Json answer = Json::object();
    answer["ok"] = true;
    return answer;
}

}  // namespace qm
