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
#include "core/host/host_handle.h"
#include "core/input/service/paste_session/clipboard_paste_session.h"
#include "core/util/expected.h"
#include "core/util/json.h"

namespace qm {

// {"ids": [...]} (a captured list operation also passes "id" and "sourceHandle"): the clips'
// clipboard payload (one: its own formats; several: their texts and files merged), in the order
// of the ids; deleted ids are left out. The session is checked before the store is read, after
// it, around the payload and by the write itself. The session's text whenever it ended;
// "Request body is required.", "ids is empty."; "Operation failed." when no clip is left or the
// payload or the write failed.
Expected<Json, std::string> copy_items_in_session(const HostCore& host, const Json& request,
                                                  const ClipboardSessionSnapshot& session);

// {"id": ...} ("itemId", "endId") of an image clip: the image written as a GIF file into
// "ClipboardExports" (the host's GifExport) and that file put on the clipboard, the session
// checked before each step (copy_item_image_as_gif). Every failure keeps its own text: the
// session's, "endId is required.", "Item not found.", "Not an image.", the image's, the
// export's (kGifExportModifiedText, in the UI language), "GIF file not found." or the write's.
Expected<Json, std::string> copy_item_as_gif(const HostCore& host, const Json& request,
                                             const ClipboardSessionSnapshot& session);

// {"ids": [...], "provider": "snipaste" | "pixpin"}: the clips' images pinned by that tool
// (pin_items_with_provider, with the session as its guard); the session's text, "ids is
// empty." or "Operation failed.".
Expected<Json, std::string> pin_items_in_session(const HostCore& host, const Json& request,
                                                 const ClipboardSessionSnapshot& session);

// {"id": ...} (a captured list operation also passes "ids" and "sourceHandle"): the clip pasted
// into the session's target window with the clipboard settings (a wait of at least 50 ms before
// the chord). The paste session is checked against the window in front (none headless) before
// the store is read and again after it. Its texts ("剪贴板输入会话已失效，已停止粘贴。",
// "粘贴目标已变化，已停止输入。"), "id is required.", "Item not found." (or the store's text), or
// the paste's.
Expected<Json, std::string> paste_item_to_target(const HostCore& host, const Json& request,
                                                 const ClipboardPasteSession& target);

// {"id": ...} ("itemId", "endId") of a favorite: the favorite pasted into the session's target
// window the way paste_item_to_target pastes a clip, with the same two session checks; a
// pasted favorite records no use. The paste session's texts, "endId is required.", "Item not
// found." for a missing favorite or one that cannot be pasted (a folder), or the paste's text.
Expected<Json, std::string> paste_favor_item_to_target(const HostCore& host, const Json& request,
                                                       const ClipboardPasteSession& target);

// {"ids": [...], "mode": "selection" | "ascending" | "descending"}: the clips pasted into the
// target one after another in that order, or with `plain` merged into one plain text
// (paste_history_items). The paste session's texts, "Request body is required.", "ids is
// empty.", "Operation failed." when nothing is left to paste, or the paste's text.
Expected<Json, std::string> paste_items_to_target(const HostCore& host, const Json& request,
                                                  const ClipboardPasteSession& target, bool plain);

// {"id": ..., "target": "file" | "folder"}: the clip's file (or its folder) shown to the user,
// the session and its remembered target window checked before and between the steps. When the
// remembered window is another application's file dialog (not headless), the dialog is sent to
// the folder of the path, keeping the name typed in it ("The file dialog could not navigate to
// the folder. Please retry." / "文件窗口未能完成目录跳转，请重试。" when it did not move);
// otherwise a folder is opened and a file is shown selected by the file manager. The texts of
// resolve_locate_path and check_reveal_target, the dialog's and the desktop's.
Expected<Json, std::string> reveal_item_in_session(const HostCore& host, const Json& request,
                                                   const SurfacePasteContext& remembered);

// {"id": ..., "path": ...}: one of a file clip's stored paths opened with the desktop (or the
// host's open hook), the session checked before the request is read, after the store read,
// after the path check and inside the open. "path is required.", "剪贴项不存在。", the texts of
// resolve_item_file_path, the session's or the open's.
Expected<Json, std::string> open_item_path_in_session(const HostCore& host, const Json& request,
                                                      const ClipboardSessionSnapshot& session);

}  // namespace qm
