#include "core/commands/copy_toast_requests.h"

#include "core/util/unavailable.h"

namespace qm {

CopyToastRequests::~CopyToastRequests() = default;

Json UnavailableCopyToastRequests::handle_copy_toast_request(const HostCore&, const Json&) const {
    return Json{{"ok", false},
                {"reason", "unavailable"},
                {"message", operation_unavailable_message("Handling copy toast requests")}};
}

}  // namespace qm
