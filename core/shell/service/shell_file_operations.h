#pragma once
// The file operations the windows ask of the desktop beyond a plain open: an open run behind a
// surface's guard, the history window's open that re-checks its session before it opens
// anything, a shell verb on a file, and moving a file into a folder. Every failure is the text
// for the user.
//
// Verbs on Linux: "open" opens with the desktop's default application, "explore" shows a folder
// in the file manager, "delete" moves the file to the desktop's trash (as the shell's delete
// verb moves it to the recycle bin), "properties" has the file manager show the item's
// properties and "openas" has the desktop portal ask which application opens a file; every
// other verb ("print", "runas", ...) has no Linux meaning and is refused, never reported as
// done. A cut is no verb here: it is a clipboard write (write_cut_files_to_clipboard).

#include <string>
#include <string_view>

#include "core/clipboard/clipboard_sessions.h"
#include "core/shell/context/shell_context.h"
#include "core/shell/open_paths/open_targets.h"
#include "core/surface/surface_guard.h"
#include "core/util/expected.h"
#include "platform/api/handles.h"

namespace qm {

// The open behind a menu action's guard: the guard's message when it fails, else the text goes
// to the previous opener's hook when it had one, else to shell_execute_open.
Expected<void, std::string> open_target_after_guard(const ShellContext& shell,
                                                    const SurfaceGuard& guard,
                                                    const Opener& previous, std::string_view text);

// The history window's row open: the session check (under the host lock) first; then a hook
// carried from the host's opener takes the text and opens it itself; otherwise the target is
// resolved and the check runs again after resolving and right before the desktop opens it. A
// failing check opens nothing.
Expected<void, std::string> shell_execute_open_for_clipboard_session(
    const ShellContext& shell, const ClipboardSessionSnapshot& snapshot, const Opener& carried,
    std::string_view text);

// Runs the shell verb on the path: nothing (and success) for a blank path or verb or in a
// headless process; the path's check message; "无法执行文件操作“VERB”（PATH）：" and the reason
// when the path is gone, the verb has no Linux meaning, "openas" names a folder or the desktop
// failed.
Expected<void, std::string> shell_execute_verb(const ShellContext& shell, std::string_view path,
                                               std::string_view verb);

// Moves the file or folder into the folder under its own name: both paths checked
// (validate_local_path), "无法解析文件名。" for a path without a name (the root); nothing moved
// headless. An entry of that name already in the folder is never replaced, and a move to another
// volume is not copied: both fail with "移动失败：" and the system's text.
Expected<void, std::string> move_file_into_folder(const ShellContext& shell,
                                                  std::string_view source, std::string_view folder);

}  // namespace qm
