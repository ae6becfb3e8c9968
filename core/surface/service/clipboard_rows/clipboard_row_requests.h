#pragma once
// The history window's row actions that act outside the window: copying a favorite to the
// clipboard, opening a file path and opening a link. The window may be closed, hidden, shown
// again or re-routed between the click and the worker's run; each handler checks the session
// the window recorded for the action (ClipboardSessionSnapshot, clipboard_sessions.h) before it
// reads anything and again before it writes or opens, and a session that ended leaves the
// clipboard and the shell untouched with "剪贴板操作会话已失效，已停止复制。".
//
// The handlers run on any thread; the host lock is held only for a check or to copy settings,
// the store's only while the favorite is read, the clipboard write lock only around the write.

#include "core/clipboard/clipboard_sessions.h"
#include "core/host/host_handle.h"
#include "core/surface/surface_guard.h"
#include "core/util/expected.h"
#include "core/util/json.h"

namespace qm {

// The guard of a view task: takes the host lock and checks the snapshot against the live
// session of the history window. Holds its own handle to the host and copy of the snapshot.
SurfaceGuard clone_host_for_view_task(const HostCore& host, ClipboardSessionSnapshot snapshot);

// The favorites view's copy of a favorite (id under "id", "itemId" or "endId") to the
// clipboard: {"ok": true}. A missing favorite, and one that cannot be copied (a folder), is
// "Item not found."; no use is recorded.
Expected<Json, std::string> copy_favor_item_to_clipboard(const HostCore& host, const Json& request,
                                                         const ClipboardSessionSnapshot& snapshot);

// Opens the target (a checked path or link) within the session: through a one-off opener that
// checks the session again and then hands the target to the host's own open hook when one is
// installed, else resolves it and checks once more right before the desktop opens it. The
// session's text when it ended; the open's text otherwise.
Expected<void, std::string> open_target_in_copy_session(const HostCore& host,
                                                        const ClipboardSessionSnapshot& snapshot,
                                                        std::string_view target);

// Opens the local path of "path" (a path or a file: URL): "path is required." without one,
// the path check's text for one that is refused; {"ok": true}. A hook installed in the host's
// open slot takes the checked path instead of the desktop.
Expected<Json, std::string> open_path_request(const HostCore& host, const Json& request,
                                              const ClipboardSessionSnapshot& snapshot);

// Opens the mail or web link of "uri" the same way ("uri is required.", the link check's text).
Expected<Json, std::string> open_uri_request(const HostCore& host, const Json& request,
                                             const ClipboardSessionSnapshot& snapshot);

}  // namespace qm
