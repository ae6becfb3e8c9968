#include "core/commands/copy_toast_requests.h"

#include "core/config/ui_language/unavailable.h"

namespace qm {
namespace {

std::string showing_unavailable() {
    return operation_unavailable_message("Showing the copy toast");
}

}  // namespace

CopyToastRequests::~CopyToastRequests() = default;

Json UnavailableCopyToastRequests::handle_copy_toast_request(const HostCore&, const Json&) const {
    return Json{{"ok", false},
                {"reason", "unavailable"},
                {"message", operation_unavailable_message("Handling copy toast requests")}};
}

std::optional<std::string> UnavailableCopyToastRequests::register_copy_toast_presentation(
    const HostCore&, std::uint64_t, const CopyToastFlag&) const {
    return showing_unavailable();
}

void UnavailableCopyToastRequests::store_copy_toast_deadline(const HostCore&, std::uint64_t, bool,
                                                             std::uint64_t) const {}

Expected<std::shared_ptr<const CopyToastActionContext>, std::string>
UnavailableCopyToastRequests::begin_copy_toast_action(const HostCore&, std::uint64_t,
                                                      const CopyToastFlag&, bool) const {
    return std::unexpected(showing_unavailable());
}

Expected<Json, std::string> UnavailableCopyToastRequests::run_toast_action_task(
    const HostCore&, const Json&, const std::shared_ptr<const CopyToastActionContext>&) const {
    return std::unexpected(showing_unavailable());
}

}  // namespace qm
