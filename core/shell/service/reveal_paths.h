#pragma once
// Showing a path to the user: a file dialog in front is steered to it, a folder is opened, a
// file is shown selected in its folder by the file manager. Also the existence check behind the
// windows' "does this path exist here" questions.

#include <string>
#include <string_view>

#include "core/shell/context/shell_context.h"
#include "core/shell/open_paths/open_targets.h"
#include "core/util/expected.h"
#include "core/util/json.h"
#include "platform/api/handles.h"

namespace qm {

// A path ready to be revealed: checked by validate_local_path (a file: URL has become its local
// path), naming an existing file or folder.
struct RevealTarget {
    std::string path;
    bool folder = false;

    bool operator==(const RevealTarget&) const = default;
};

// The path's check message (validate_local_path); "路径不存在或无法访问：" + path when it cannot be
// read (links followed); "目标不是文件或文件夹：" + path for a device, socket or pipe.
Expected<RevealTarget, std::string> check_reveal_target(std::string_view path);

// Has the file manager show the file (absolute) selected in its folder; nothing headless;
// "无法在文件管理器中定位“PATH”：" ("Cannot show “PATH” in the file manager: ") and the reason when it cannot.
Expected<void, std::string> reveal_in_explorer(const ShellContext& shell, std::string_view path);

// Shows a path in the file manager (explorer_show_argument): a folder opened (the file
// manager's ShowFolders, else the default opener), a file selected in its folder
// (reveal_in_explorer). Nothing in a headless process or for a path that names nothing, which
// is not reported here; otherwise the desktop's failure text.
Expected<void, std::string> launch_explorer_select(const ShellContext& shell,
                                                   std::string_view path);

// Shows a path to the user: the file dialog the user works in takes it when there is one (its
// message passes on); otherwise launch_explorer_select.
Expected<void, std::string> open_folder_in_explorer(const ShellContext& shell,
                                                    std::string_view path);

// Reveals a path and replies {"ok": true}: check_reveal_target's message; then
// open_folder_in_explorer, except that a folder goes to the opener's hook when it has one (after
// a file dialog in front was offered it).
Expected<Json, std::string> reveal_path_in_explorer(const ShellContext& shell, const Opener& opener,
                                                    std::string_view path);

// {"ok", "exists"}: ok false (and exists false) when validate_local_path refuses the text;
// else exists tells whether the checked path's metadata can be read (links followed). Never
// fails.
Json check_path_existence(std::string_view path);

}  // namespace qm
