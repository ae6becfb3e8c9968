#include "core/host/process_lifecycle.h"

#include <spdlog/logger.h>

#include "core/config/ui_language/unavailable.h"
#include "core/host/host_handle.h"
#include "core/util/expected.h"

namespace qm {

ProcessLifecycle::~ProcessLifecycle() = default;

LifecycleSupport UnavailableProcessLifecycle::support() const {
    return {};
}

void UnavailableProcessLifecycle::sync_startup_registration(const HostCore& host, bool) const {
    if (host.log) {
        host.log->warn("{}", operation_unavailable_message("The start-up registration"));
    }
}

Expected<Json, std::string> UnavailableProcessLifecycle::apply_win_v_takeover(bool) const {
    return std::unexpected(operation_unavailable_message("The Win+V takeover"));
}

void UnavailableProcessLifecycle::report_win_v_takeover(const Json&, std::uint64_t) const {}

Expected<int, std::string> UnavailableProcessLifecycle::apply_run_as_admin_change(
    bool, bool, std::uint64_t) const {
    return std::unexpected(operation_unavailable_message("The administrator-mode change"));
}

void UnavailableProcessLifecycle::save_final_window_state(const HostCore& host) const {
    if (host.log) {
        host.log->warn("Final window state save failed; keeping previous files error={}",
                       operation_unavailable_message("Saving the window state"));
    }
}

std::optional<std::string> UnavailableProcessLifecycle::start_restart_handoff(bool) const {
    return operation_unavailable_message("The restart hand-off");
}

}  // namespace qm
