#include "core/shell/service/file_menu_directories.h"

#include <filesystem>
#include <mutex>
#include <optional>
#include <system_error>
#include <utility>

#include <spdlog/spdlog.h>

#include "core/commands/service/host_toast.h"
#include "core/config/data_layout.h"
#include "core/config/forms/settings_form_write_back.h"
#include "core/shell/context/shell_context.h"
#include "core/shell/context/shell_host_calls.h"
#include "core/shell/file_menu/explorer_windows.h"
#include "core/shell/file_menu/file_menu_config.h"
#include "core/shell/service/shell_process.h"
#include "core/util/expected.h"
#include "core/util/path.h"
#include "core/util/text.h"

namespace qm {
namespace {

// A kind of toast: its kind name, its titles in Chinese and English, and its duration (none:
// the toast service's default).
struct ToastStyle {
    std::string_view kind;
    std::string_view chinese_title;
    std::string_view english_title;
    std::optional<std::int32_t> duration_ms;
};

constexpr ToastStyle kSuccessToast{"success", "完成", "Done", std::nullopt};
constexpr ToastStyle kInfoToast{"info", "提示", "Information", std::nullopt};
constexpr ToastStyle kWarningToast{"warning", "警告", "Warning", kAlertToastDurationMs};

// Shows the toast in the UI language: its title and its message.
void toast(const ShellContext& shell, std::string_view chinese, std::string_view english,
           const ToastStyle& style) {
    const bool in_chinese = shell_ui_language_is_chinese(shell);
    shell.host->show_toast(in_chinese ? chinese : english, style.kind,
                           in_chinese ? style.chinese_title : style.english_title,
                           style.duration_ms);
}

// Whether the file system can read the metadata of the path (a file or a folder).
bool path_exists(std::string_view path) {
    const auto system_path = file_system_path(path);
    if (!system_path) {
        return false;
    }
    std::error_code error;
    const auto status = std::filesystem::status(*system_path, error);
    return !error && status.type() != std::filesystem::file_type::not_found;
}

// The copies an edit works on.
struct FileMenuCopy {
    FileMenuPaths paths;
    FileMenuSettings settings;
    std::filesystem::path config_path;
};

// Whether the caller of an edit holds settings_write_lock already (the settings form's update
// does) or the edit takes it.
enum class SettingsLock : std::uint8_t { Take, HeldByCaller };

// Runs one read-modify-write of the file menu under settings_write_lock (taken here unless the
// caller holds it) and the edit lock: `change` edits copies of the host's lists, the copies are
// saved, and only a successful save replaces the host's lists and queues the change event.
// `change` returns what the caller answers.
template <typename Change>
auto edit_file_menu(const ShellContext& shell, Change&& change,
                    SettingsLock settings = SettingsLock::Take)
    -> Expected<decltype(change(std::declval<FileMenuCopy&>())), std::string> {
    std::unique_lock<std::mutex> settings_lock;
    if (settings == SettingsLock::Take) {
        settings_lock = std::unique_lock(*shell.settings_write_lock);
    }
    std::lock_guard edit_lock(*shell.file_menu_edit_lock);
    FileMenuCopy copy;
    {
        FileMenuLists lists = shell.host->file_menu_lists();
        copy.paths = std::move(lists.paths);
        copy.settings = std::move(lists.settings);
    }
    copy.config_path = shell.layout->configs / kFileMenuConfigFile;
    auto outcome = change(copy);
    copy.settings.files = join_custom_path_lines(copy.paths.lines);
    copy.settings.opened_folders = copy.paths.opened_folders;
    if (auto saved = save_file_menu_config(copy.paths, copy.settings, copy.config_path); !saved) {
        return std::unexpected(std::move(saved.error()));
    }
    shell.host->file_menu_saved({std::move(copy.paths), std::move(copy.settings)});
    return outcome;
}

Json with_ok(Json reply, bool ok) {
    reply["ok"] = ok;
    return reply;
}

// The first line of the clipboard text (lines end at CR or LF) that is not empty once cleaned.
std::optional<std::string> first_path_line(std::string_view text) {
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        std::string cleaned = clean_custom_path(text.substr(start, end - start));
        if (!cleaned.empty()) {
            return cleaned;
        }
        start = end + 1;
    }
    return std::nullopt;
}

// The path list of the host's lines.
Json current_paths_list(const ShellContext& shell) {
    return list_file_menu_custom_paths(shell.host->file_menu_lists().paths);
}

}  // namespace

Json build_file_menu_paths_reply(const ShellContext& shell, bool ok) {
    return with_ok(current_paths_list(shell), ok);
}

namespace {

// The folders open in the file manager now; none in a headless process (which tracks no file
// manager) and none when they are not known.
std::vector<std::string> opened_explorer_folders(const ShellContext& shell) {
    if (shell_is_headless(shell)) {
        return {};
    }
    auto folders = shell.explorer_windows->collect_explorer_folder_paths();
    if (!folders) {
        if (shell.log) {
            shell.log->warn("file menu: the open folders are not known: {}", folders.error());
        }
        return {};
    }
    return std::move(*folders);
}

}  // namespace

Json get_file_menu_custom_paths(const ShellContext& shell) {
    std::vector<std::string> folders = opened_explorer_folders(shell);
    Json reply = current_paths_list(shell);
    reply["openedFolders"] = std::move(folders);
    return reply;
}

Expected<bool, std::string> add_file_menu_custom_path(const ShellContext& shell,
                                                      std::string_view path, bool show_toast) {
    const std::string cleaned = clean_custom_path(path);
    if (cleaned.empty()) {
        if (show_toast) {
            toast(shell, "路径为空", "The path is empty", kWarningToast);
        }
        return false;
    }
    if (!path_exists(cleaned)) {
        if (show_toast) {
            toast(shell, "路径不存在：" + cleaned, "The path does not exist: " + cleaned,
                  kWarningToast);
        }
        return false;
    }
    auto added = edit_file_menu(
        shell, [&](FileMenuCopy& copy) { return add_custom_path_line(copy.paths, cleaned); });
    if (!added) {
        return added;
    }
    if (show_toast) {
        if (*added) {
            toast(shell, "已添加到文件菜单", "Added to the file menu", kSuccessToast);
        } else {
            toast(shell, "已在文件菜单自定义列表中", "Already in the file menu's own list",
                  kInfoToast);
        }
    }
    return added;
}

Expected<Json, std::string> move_file_menu_custom_path(const ShellContext& shell,
                                                       std::string_view path, std::int32_t delta) {
    return edit_file_menu(shell, [&](FileMenuCopy& copy) {
        const bool moved = move_custom_path_line(copy.paths, path, delta);
        return with_ok(list_file_menu_custom_paths(copy.paths), moved);
    });
}

Expected<Json, std::string> update_file_menu_custom_paths(const ShellContext& shell,
                                                          const Json& values) {
    return edit_file_menu(
        shell,
        [&](FileMenuCopy& copy) {
            copy.settings.files = join_custom_path_lines(copy.paths.lines);
            write_file_menu_fields(copy.settings, values);
            copy.paths.lines = split_custom_path_text(copy.settings.files);
            return list_file_menu_custom_paths(copy.paths);
        },
        SettingsLock::HeldByCaller);
}

Expected<Json, std::string> replace_file_menu_custom_paths(const ShellContext& shell,
                                                           std::span<const std::string> lines) {
    return edit_file_menu(shell, [&](FileMenuCopy& copy) {
        assign_trimmed_lines(copy.paths.lines, lines);
        return list_file_menu_custom_paths(copy.paths);
    });
}

Expected<Json, std::string> add_file_menu_custom_path_action(const ShellContext& shell,
                                                             std::string_view path) {
    const auto added = add_file_menu_custom_path(shell, path, true);
    if (!added) {
        return std::unexpected(added.error());
    }
    return build_file_menu_paths_reply(shell, *added);
}

Expected<Json, std::string> add_file_menu_path_from_clipboard_action(const ShellContext& shell) {
    const auto text = shell.host->read_clipboard_text_or_files();
    if (!text) {
        if (shell.log) {
            shell.log->warn("file-add-clipboard: {}", text.error());
        }
        toast(shell, "无法读取剪贴板", "The clipboard could not be read", kWarningToast);
        return build_file_menu_paths_reply(shell, false);
    }
    const auto line = text->has_value() ? first_path_line(**text) : std::nullopt;
    if (!line) {
        toast(shell, "剪贴板没有路径", "The clipboard holds no path", kWarningToast);
        return build_file_menu_paths_reply(shell, false);
    }
    return add_file_menu_custom_path_action(shell, *line);
}

Expected<Json, std::string> add_file_menu_custom_paths(const ShellContext& shell,
                                                       std::span<const std::string> paths) {
    if (paths.empty()) {
        return current_paths_list(shell);
    }
    std::size_t count = 0;
    for (const auto& path : paths) {
        const auto added = add_file_menu_custom_path(shell, path, false);
        if (!added) {
            return std::unexpected(added.error());
        }
        count += *added ? 1 : 0;
    }
    if (count == 0) {
        toast(shell, "未添加新目录（可能已在列表中）",
              "No folder was added (those chosen may be in the list already)", kInfoToast);
    } else {
        const std::string number = std::to_string(count);
        toast(shell, "已添加 " + number + " 个目录到文件菜单",
              "Added " + number + (count == 1 ? " folder" : " folders") + " to the file menu",
              kSuccessToast);
    }
    return current_paths_list(shell);
}

Expected<Json, std::string> remove_file_menu_custom_path(const ShellContext& shell,
                                                         std::string_view path) {
    if (is_blank(path)) {
        return build_file_menu_paths_reply(shell, false);
    }
    auto reply = edit_file_menu(shell, [&](FileMenuCopy& copy) {
        const bool removed = remove_custom_path_lines(copy.paths, path);
        return with_ok(list_file_menu_custom_paths(copy.paths), removed);
    });
    if (!reply) {
        return reply;
    }
    if (reply->at("ok").get<bool>()) {
        toast(shell, "已从文件菜单移除", "Removed from the file menu", kSuccessToast);
    } else {
        toast(shell, "不在文件菜单自定义列表中", "Not in the file menu's own list", kInfoToast);
    }
    return reply;
}

}  // namespace qm
