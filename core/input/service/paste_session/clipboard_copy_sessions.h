#pragma once
// The history window's copy session: what a copy, GIF copy, pin, open or locate started from
// the window records of the window's showing on the UI thread, and the check, run again before
// every step that touches the clipboard or the shell, that the showing is still the live one.
// Between the click and such a step the user may hide the window and show it again, fold it,
// tuck it at an edge, open a dialog or an editor in it or move on to another application; the
// action then stops with one text and leaves the clipboard and the shell alone.
//
// A snapshot holds the window's handle, its show token (renewed at every showing), its input
// and presentation revisions and the counter of its routed keys (raised whenever the keys
// queued for it are dropped: a dialog or editor opening, a route change), and the request that
// started the action when there was one. The counter of all the window's requests is left out:
// an input reset raises it too, and the hooks ask for one whenever they meet the host lock busy,
// so a pointer moved while a copy runs would end it; hiding and showing renew the token anyway.

#include <optional>
#include <string>
#include <string_view>

#include "core/clipboard/clipboard_sessions.h"
#include "core/config/ui_language/ui_text_pair.h"
#include "core/host/host_handle.h"
#include "core/surface/surface_queue.h"
#include "core/util/expected.h"

namespace qm {

// The text of an ended copy session (shown as it stands).
inline constexpr UiTextPair kCopySessionStaleText{
    "剪贴板操作会话已失效，已停止复制。",
    "The clipboard window's session has ended; nothing was copied."};

// Whether the request a snapshot carries still counts for the history window (lock held): a
// request made for the window (addressed_to_history_window) that the routing gate still
// admits. Any other kind does not count.
bool history_surface_request_live(const HostCore& host, const HostState& state,
                                    const SurfaceRequest& request);

// The copy sessions of the history window over the host state, for every process (a process
// without the window never has a live session).
class HostClipboardSessions final : public ClipboardSessions {
public:
    // Copies the window's session under one hold of the host lock and checks it there.
    Expected<ClipboardSessionSnapshot, std::string> snapshot_clipboard_session(
        const HostCore& host, const std::optional<SurfaceRequest>& request) const override;
    // Live when the snapshot is this host's, names the registered window with its current show
    // token, revisions and routed-key counter, the window's view is attached, the user is at the
    // window (history_window_at_hand), it holds no keyboard step of its own, and its request,
    // when it has one, still counts. kCopySessionStaleText otherwise.
    Expected<void, std::string> check_clipboard_copy_session(
        const HostCore& host, const HostState& state,
        const ClipboardSessionSnapshot& snapshot) const override;
};

}  // namespace qm
