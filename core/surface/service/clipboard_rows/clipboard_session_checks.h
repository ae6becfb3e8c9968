#pragma once
// The history window's session as the host keeps it, for the flows the window starts (copies,
// GIF copies, pins, opens, locating a file): the record a flow takes when it starts
// (snapshot_clipboard_session) and the check, run again before each step that reaches the
// clipboard or the shell, that the window is still showing the same session. A window that was
// hidden, shown again, re-routed, folded, tucked away or put behind a dialog of its own in the
// meantime ends the flow with "剪贴板操作会话已失效，已停止复制。".

#include <optional>
#include <string>

#include "core/clipboard/clipboard_sessions.h"

namespace qm {

// The text of a session that is no longer the window's live one.
std::string clipboard_session_expired_text();

class HostClipboardSessions final : public ClipboardSessions {
public:
    // Under the host lock: the window's handle, its input and presentation revisions, its
    // show token and the session generation of its requests, checked at once.
    Expected<ClipboardSessionSnapshot, std::string> snapshot_clipboard_session(
        const HostCore& host, const std::optional<SurfaceRequest>& request) const override;
    // Passes while the snapshot is of this host and of the window registered now, with the
    // same revisions, token and generation, the window live (attached and active), shown, not
    // folded, not tucked, not editing, without a modal dialog of its own and not holding the
    // keyboard or a floating layer; a request the snapshot names must be one the history
    // window answers (its routed keys and routing activations).
    Expected<void, std::string> check_clipboard_copy_session(
        const HostCore& host, const HostState& state,
        const ClipboardSessionSnapshot& snapshot) const override;
};

}  // namespace qm
