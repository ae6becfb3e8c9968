#include "core/shell/service/reveal_paths.h"
#include "core/config/ui_language/process_ui_language.h"

#include <sys/stat.h>

#include <utility>

#include "core/shell/open_paths/local_paths.h"
#include "core/shell/open_paths/shell_desktop.h"
#include "core/shell/service/open_in_window.h"
#include "core/shell/service/shell_process.h"

namespace qm {

Expected<RevealTarget, std::string> check_reveal_target(std::string_view path) {
    QM_ASSIGN_OR_RETURN(std::string checked, validate_local_path(path));
    struct stat entry {};
    if (::stat(checked.c_str(), &entry) != 0) {
        return std::unexpected(process_ui_string("路径不存在或无法访问：",
                                                 "The path does not exist or cannot be reached: ") +
                               checked);
    }
    const bool folder = S_ISDIR(entry.st_mode);
    if (!folder && !S_ISREG(entry.st_mode)) {
        return std::unexpected(process_ui_string("目标不是文件或文件夹：",
                                                 "The target is neither a file nor a folder: ") +
                               checked);
    }
    return RevealTarget{.path = std::move(checked), .folder = folder};
}

Expected<void, std::string> reveal_in_explorer(const ShellContext& shell, std::string_view path) {
    if (shell_is_headless(shell)) {
        return {};
    }
    auto shown = shell.desktop->reveal_item(path);
    if (!shown) {
        return std::unexpected(process_ui_is_chinese()
                                   ? "无法在文件管理器中定位“" + std::string(path) + "”：" +
                                         shown.error()
                                   : "Could not show \u201c" + std::string(path) +
                                         "\u201d in the file manager: " + shown.error());
    }
    return {};
}

Expected<void, std::string> launch_explorer_select(const ShellContext& shell,
                                                   std::string_view path) {
    if (shell_is_headless(shell)) {
        return {};
    }
    const std::optional<ExplorerShowArgument> argument = explorer_show_argument(path);
    if (!argument) {
        return {};
    }
    if (argument->select_file) {
        return reveal_in_explorer(shell, argument->path);
    }
    return shell.desktop->open_target(argument->path);
}

Expected<void, std::string> open_folder_in_explorer(const ShellContext& shell,
                                                    std::string_view path) {
    QM_ASSIGN_OR_RETURN(const bool in_dialog, locate_path_in_file_dialog(shell, path));
    if (in_dialog) {
        return {};
    }
    return launch_explorer_select(shell, path);
}

Expected<Json, std::string> reveal_path_in_explorer(const ShellContext& shell, const Opener& opener,
                                                    std::string_view path) {
    QM_ASSIGN_OR_RETURN(const RevealTarget target, check_reveal_target(path));
    if (target.folder && opener.hook && *opener.hook) {
        // An action's own opener opens the folder, after its session check.
        QM_ASSIGN_OR_RETURN(const bool in_dialog, locate_path_in_file_dialog(shell, target.path));
        if (!in_dialog) {
            QM_TRY((*opener.hook)(target.path));
        }
    } else {
        QM_TRY(open_folder_in_explorer(shell, target.path));
    }
    return Json{{"ok", true}};
}

Json check_path_existence(std::string_view path) {
    const auto checked = validate_local_path(path);
    if (!checked) {
        return Json{{"ok", false}, {"exists", false}};
    }
    struct stat entry {};
    return Json{{"ok", true}, {"exists", ::stat(checked->c_str(), &entry) == 0}};
}

}  // namespace qm
