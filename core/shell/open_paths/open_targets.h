#pragma once
// The checks a path or link passes before the desktop opens it, shows it in the file manager or
// sends it to a file dialog. Paths are POSIX paths: an open target must be absolute
// (validate_local_path); a dialog or file manager path is taken against the current folder; a path
// that must exist is looked up (links followed).

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/shell/open_paths/shell_desktop.h"
#include "core/util/expected.h"

namespace qm {

// Takes over the opening of a path or URL for one action (which checks its own session first);
// success or the text for the user.
using OpenHook = std::function<Expected<void, std::string>(std::string_view target)>;

// The handle through which a path or URL is opened: the hook an action installed, else (no
// hook) the desktop's default opener.
struct Opener {
    std::shared_ptr<const OpenHook> hook;
};

// Whether the text names a shell location rather than a path: it begins with "shell:" (any
// letter case) or "::".
bool is_shell_namespace_path(std::string_view text);

// The open target of a text, or the message for the user:
// - trimmed; blank or holding a NUL: "打开目标为空或包含无效字符。";
// - a shell location, or a URL whose scheme is longer than one letter and not "file", as it is;
// - else a local path checked by validate_local_path (whose message is the failure); one that
//   does not exist gives "路径不存在或无法访问：" followed by the path.
Expected<std::string, std::string> resolve_open_target(std::string_view text);

// The path a file dialog is sent to, or the (English) reason why there is none: "Path is empty"
// for a blank text; an existing file whose parent is a folder gives (path, names_file); an
// existing folder (path without trailing "/"); else "Parent directory does not exist: " or
// "Directory does not exist: " followed by the absolute path.
Expected<DialogTarget, std::string> resolve_dialog_folder(std::string_view path);

// How the file manager is asked to show a path: a folder opened, or a file shown selected in its
// folder.
struct ExplorerShowArgument {
    std::string path;  // absolute, lexically folded, without trailing "/"
    bool select_file = false;

    bool operator==(const ExplorerShowArgument&) const = default;
};

// The file manager's request for a path: trimmed of white space (blank: none), made absolute
// against the current folder; an existing folder is opened, any other existing entry (links
// followed) is selected in its folder; none for a path that names nothing.
std::optional<ExplorerShowArgument> explorer_show_argument(std::string_view path);

// The folder the file manager is sent to for a path: the text trimmed and stripped of '"' at
// both ends; an existing folder as its absolute path, an existing file as its parent folder;
// none for a blank text or a path that names neither.
std::optional<std::string> explorer_target_folder(std::string_view path);

}  // namespace qm
