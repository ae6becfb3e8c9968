#pragma once
// Router operations that hand a LAN message's attachment to the desktop: open it with its
// default application or show it in the file manager. The file is found by
// resolve_lan_attachment_path (core/lan/service/lan_message_methods.h); the desktop step is the
// one of clip.shell.openPath and clip.shell.revealPath, whose reply or failure is handed on
// unchanged.

#include "core/util/json.h"
#include "core/util/operation_error.h"

namespace qm {

struct HostCore;

// lan.attachment.open: the attachment's path, then open_shell_path with {"path": path}; a file
// the opener could run (lan_file_runs_when_opened) goes to reveal_shell_path instead, and its
// reply also says "revealed": true.
OperationResult<Json> open_lan_attachment(const HostCore& host, const Json& params);

// lan.attachment.reveal: the attachment's path, then reveal_shell_path with {"path": path}.
OperationResult<Json> reveal_lan_attachment(const HostCore& host, const Json& params);

}  // namespace qm
