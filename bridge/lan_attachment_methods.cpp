#include "bridge/lan_attachment_methods.h"

#include <string>

#include "bridge/shell_methods.h"
#include "core/host/host_handle.h"
#include "core/host/host_services.h"
#include "core/lan/service/lan_message_methods.h"

namespace qm {

OperationResult<Json> open_lan_attachment(const HostCore& host, const Json& params) {
    QM_ASSIGN_OR_RETURN(const std::string path,
                        resolve_lan_attachment_path(*host.services->lan, params));
    // A file another device sent is never run: what the opener would launch is shown instead.
    if (lan_file_runs_when_opened(path)) {
        QM_ASSIGN_OR_RETURN(Json reply, reveal_shell_path(*host.services->shell, host_opener(host),
                                                          Json{{"path", path}}));
        reply["revealed"] = true;
        return reply;
    }
    return open_shell_path(*host.services->shell, host_opener(host), Json{{"path", path}});
}

OperationResult<Json> reveal_lan_attachment(const HostCore& host, const Json& params) {
    QM_ASSIGN_OR_RETURN(const std::string path,
                        resolve_lan_attachment_path(*host.services->lan, params));
    return reveal_shell_path(*host.services->shell, host_opener(host), Json{{"path", path}});
}

}  // namespace qm
