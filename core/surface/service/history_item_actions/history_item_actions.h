#pragma once
// The history window's actions on stored clips that reach outside the window: copying clips
// (in their formats, or an image as a GIF file), pinning them on screen with an outside tool,
// pasting one or several into the application the user came from, locating a clip's file and
// opening one path of a file clip. Each is bound to the session the window recorded when the
// user acted, checked before anything is read and again before each step that changes the
// outside world; a session that ended stops the action with its own text and touches nothing.
//
// The operations block and run on the UI framework's background executor, never on the UI
// thread. Each takes the request's JSON object and answers {"ok": true} or the text the window
// shows unchanged.

#include "core/clipboard/clipboard_sessions.h"
#include "core/host/host_core.h"
#include "core/input/service/paste_session/clipboard_paste_session.h"
#include "core/util/expected.h"
#include "core/util/json.h"

namespace qm {

// {"ids": [...]} (a captured list operation also passes "id" and "sourceHandle"): the clips'
// clipboard payload, in the order of the ids.
Expected<Json, std::string> copy_items_in_session(const HostCore& host, const Json& request,
                                                  const ClipboardSessionSnapshot& session);

// {"id": ...} of an image clip: the image written as a GIF file into "ClipboardExports" and that
// file put on the clipboard.
Expected<Json, std::string> copy_item_as_gif(const HostCore& host, const Json& request,
                                             const ClipboardSessionSnapshot& session);

// {"ids": [...], "provider": "snipaste" | "pixpin"}: the clips' images pinned by that tool.
Expected<Json, std::string> pin_items_in_session(const HostCore& host, const Json& request,
                                                 const ClipboardSessionSnapshot& session);

// {"id": ...} (a captured list operation also passes "ids" and "sourceHandle"): the clip pasted
// into the session's target window.
Expected<Json, std::string> paste_item_to_target(const HostCore& host, const Json& request,
                                                 const ClipboardPasteSession& target);

// {"ids": [...], "mode": "selection" | "ascending" | "descending"}: the clips pasted into the
// target one after another in that order, or with `plain` merged into one plain text.
Expected<Json, std::string> paste_items_to_target(const HostCore& host, const Json& request,
                                                  const ClipboardPasteSession& target, bool plain);

// {"id": ..., "target": "file" | "folder"}: the clip's file (or its folder) shown in the file
// dialog the user came from, else in the file manager.
Expected<Json, std::string> reveal_item_in_session(const HostCore& host, const Json& request,
                                                   const SurfacePasteContext& remembered);

// {"id": ..., "path": ...}: one of a file clip's stored paths opened with the desktop.
Expected<Json, std::string> open_item_path_in_session(const HostCore& host, const Json& request,
                                                      const ClipboardSessionSnapshot& session);

}  // namespace qm
