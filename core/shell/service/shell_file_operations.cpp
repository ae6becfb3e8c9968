#include "core/shell/service/shell_file_operations.h"
#include "core/config/ui_language/process_ui_language.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "core/shell/context/shell_host_calls.h"
#include "core/shell/open_paths/local_paths.h"
#include "core/shell/open_paths/shell_desktop.h"
#include "core/shell/service/open_in_window.h"
#include "core/shell/service/shell_process.h"
#include "core/util/path.h"
#include "core/util/text.h"

namespace qm {
namespace {

Expected<void, std::string> check_session(const ShellContext& shell,
                                          const ClipboardSessionSnapshot& snapshot) {
    return shell.host->check_clipboard_copy_session(snapshot);
}

std::string verb_failure(std::string_view verb, std::string_view path, std::string_view reason) {
    if (process_ui_is_chinese())
        return "无法执行文件操作“" + std::string(verb) + "”（" + std::string(path) + "）：" +
               std::string(reason);
    return "Could not run the file operation \u201c" + std::string(verb) + "\u201d (" +
           std::string(path) + "): " + std::string(reason);
}

}  // namespace

Expected<void, std::string> open_target_after_guard(const ShellContext& shell,
                                                    const SurfaceGuard& guard,
                                                    const Opener& previous, std::string_view text) {
    QM_TRY(run_surface_guard(guard));
    return open_external_target(shell, previous, text);
}

Expected<void, std::string> shell_execute_open_for_clipboard_session(
    const ShellContext& shell, const ClipboardSessionSnapshot& snapshot, const Opener& carried,
    std::string_view text) {
    QM_TRY(check_session(shell, snapshot));
    if (carried.hook && *carried.hook) {
        return (*carried.hook)(text);
    }
    QM_ASSIGN_OR_RETURN(const std::string resolved, resolve_open_target(text));
    QM_TRY(check_session(shell, snapshot));
    return open_resolved_target(shell, resolved, [&] { return check_session(shell, snapshot); });
}

Expected<void, std::string> shell_execute_verb(const ShellContext& shell, std::string_view path,
                                               std::string_view verb) {
    const std::string_view trimmed_verb = trim_unicode(verb);
    if (trim_unicode(path).empty() || trimmed_verb.empty() || shell_is_headless(shell)) {
        return {};
    }
    QM_ASSIGN_OR_RETURN(const std::string checked, validate_local_path(path));
    struct stat entry {};
    if (::stat(checked.c_str(), &entry) != 0) {
        return std::unexpected(verb_failure(verb, checked, std::strerror(errno)));
    }
    const ShellDesktop& desktop = *shell.desktop;
    if (equals_ascii_ci(trimmed_verb, "open")) {
        return desktop.open_target(checked);
    }
    if (equals_ascii_ci(trimmed_verb, "explore")) {
        if (!S_ISDIR(entry.st_mode)) {
            return std::unexpected(verb_failure(verb, checked, std::strerror(ENOTDIR)));
        }
        if (!desktop.show_folder_in_file_manager(checked)) {
            return std::unexpected(
                verb_failure(verb, checked,
                             process_ui_text("没有文件管理器响应。", "No file manager answered.")));
        }
        return {};
    }
    if (equals_ascii_ci(trimmed_verb, "delete")) {
        auto trashed = desktop.move_to_trash(checked);
        if (!trashed) {
            return std::unexpected(verb_failure(verb, checked, trashed.error()));
        }
        return {};
    }
    if (equals_ascii_ci(trimmed_verb, "properties")) {
        auto shown = desktop.show_item_properties(checked);
        if (!shown) {
            return std::unexpected(verb_failure(verb, checked, shown.error()));
        }
        return {};
    }
    if (equals_ascii_ci(trimmed_verb, "openas")) {
        if (S_ISDIR(entry.st_mode)) {
            return std::unexpected(verb_failure(verb, checked, std::strerror(EISDIR)));
        }
        auto chosen = desktop.choose_application(checked);
        if (!chosen) {
            return std::unexpected(verb_failure(verb, checked, chosen.error()));
        }
        return {};
    }
    return std::unexpected(
        verb_failure(verb, checked,
                     process_ui_text("Linux 桌面没有这个文件操作。",
                                     "The Linux desktop has no such file operation.")));
}

Expected<void, std::string> move_file_into_folder(const ShellContext& shell,
                                                  std::string_view source,
                                                  std::string_view folder) {
    QM_ASSIGN_OR_RETURN(const std::string from, validate_local_path(source));
    QM_ASSIGN_OR_RETURN(const std::string into, validate_local_path(folder));
    const std::string name = posix_path_file_name(from);
    if (name.empty()) {
        return std::unexpected(
            process_ui_string("无法解析文件名。", "The file name could not be read."));
    }
    if (shell_is_headless(shell)) {
        return {};
    }
    const std::string destination = (into == "/" ? std::string() : into) + "/" + name;
    // The user's file of the same name in the folder must survive: the rename refuses to
    // replace it instead of overwriting it.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, destination.c_str(), RENAME_NOREPLACE) != 0) {
        return std::unexpected(process_ui_string("移动失败：", "The move failed: ") +
                               std::string(std::strerror(errno)));
    }
    return {};
}

}  // namespace qm
