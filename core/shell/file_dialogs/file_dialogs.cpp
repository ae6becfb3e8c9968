#include "core/shell/file_dialogs/file_dialogs.h"

#include <filesystem>
#include <system_error>

#include "core/config/ui_language/process_ui_language.h"
#include "core/util/expected.h"
#include "core/util/text.h"
#include "core/util/utf.h"

namespace qm {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kImageFilesPattern = "*.png;*.jpg;*.jpeg;*.gif;*.bmp;*.webp";
constexpr std::string_view kAllFilesPattern = "*.*";

// The dialogs' titles and file-type names in the UI language.
std::string folder_title() {
    return std::string(process_ui_text("选择文件夹", "Select folders"));
}
std::string one_folder_title() {
    return std::string(process_ui_text("选择文件夹", "Select a folder"));
}
std::string files_title() {
    return std::string(process_ui_text("选择文件", "Select files"));
}
std::string background_image_title() {
    return std::string(process_ui_text("选择背景图片", "Select a background image"));
}

// The absolute, lexically normal form of a path text (relative to the working folder), without
// a trailing "/"; the text itself when the working folder cannot be read.
std::string absolute_form(std::string_view text) {
    std::error_code error;
    fs::path path = fs::absolute(fs::path(text), error);
    if (error) {
        return std::string(text);
    }
    std::string normal = path.lexically_normal().string();
    while (normal.size() > 1 && normal.back() == '/') {
        normal.pop_back();
    }
    return normal;
}

// The text trimmed of white space and made absolute; none when it is blank.
std::optional<std::string> absolute_trimmed(std::string_view text) {
    const std::string_view trimmed = trim_unicode(text);
    if (trimmed.empty()) {
        return std::nullopt;
    }
    return absolute_form(trimmed);
}

bool is_existing_folder(const std::string& path) {
    std::error_code error;
    return fs::is_directory(path, error);
}

// An existing file system entry that is not a folder.
bool is_existing_file(const std::string& path) {
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    return !error && fs::exists(status) && !fs::is_directory(status);
}

// The path text of one chosen item, trimmed and made absolute; none when the item has no path,
// or one that is not valid UTF-8 or blank.
std::optional<std::string> item_path(const platform::DialogItem& item) {
    if (!item || !is_valid_utf8(*item)) {
        return std::nullopt;
    }
    return absolute_trimmed(*item);
}

// Whether the collection keeps the path: an existing item of the accepted kind.
bool accepted(const std::string& path, DialogAccept accept) {
    return accept == DialogAccept::Folders ? is_existing_folder(path) : is_existing_file(path);
}

// Shows a file-open dialog of the kind and collects the chosen items it accepts; empty when
// dialogs are refused, or the dialog is cancelled or fails.
std::vector<std::string> pick_paths(platform::FileDialogs& dialogs, bool dialogs_enabled,
                                    OpenDialogKind kind, DialogAccept accept,
                                    std::optional<std::string_view> start,
                                    platform::WindowId owner) {
    if (!dialogs_enabled) {
        return {};
    }
    const auto items = dialogs.show_open_dialog(open_dialog_request(kind, start, owner));
    return items ? collect_dialog_results(*items, accept) : std::vector<std::string>{};
}

}  // namespace

std::string file_dialog_failure_text(const platform::FileDialogFailure& failure) {
    if (failure.kind == platform::FileDialogFailure::Kind::NoDialog) {
        return std::string(
            process_ui_text("没有可用的文件选择窗口。请安装 zenity 或 kdialog"
                            "（或带文件选择器的桌面门户）后重试。",
                            "No file dialog is available. Install zenity or kdialog (or a desktop "
                            "portal with a file chooser) and try again."));
    }
    return std::string(process_ui_text("文件选择窗口未能打开，原因已写入日志。",
                                       "The file dialog could not be shown; the log says why."));
}

Expected<std::vector<std::string>, std::string> pick_paths_for_command(
    platform::FileDialogs& dialogs, bool dialogs_enabled, OpenDialogKind kind,
    platform::WindowId owner) {
    if (!dialogs_enabled) {
        return std::vector<std::string>{};
    }
    const platform::OpenDialogOutcome items =
        dialogs.open_dialog(open_dialog_request(kind, std::nullopt, owner));
    if (!items) {
        return std::unexpected(file_dialog_failure_text(items.error()));
    }
    if (!*items) {
        return std::vector<std::string>{};
    }
    return collect_dialog_results(
        **items, kind == OpenDialogKind::Folders ? DialogAccept::Folders : DialogAccept::Files);
}

std::string pick_session_expired_error() {
    return std::string(kPickSessionExpiredMessage);
}

std::optional<DialogStart> create_shell_item_for_path(std::optional<std::string_view> start) {
    const std::optional<std::string> absolute = start ? absolute_trimmed(*start) : std::nullopt;
    if (!absolute) {
        return std::nullopt;
    }
    const std::string& path = *absolute;
    if (is_existing_folder(path)) {
        return DialogStart{path, std::nullopt};
    }
    const fs::path as_path(path);
    const std::string parent = as_path.parent_path().string();
    if (parent.empty() || parent == path || !is_existing_folder(parent)) {
        return std::nullopt;
    }
    DialogStart result{parent, std::nullopt};
    if (is_existing_file(path)) {
        result.file_name = as_path.filename().string();
    }
    return result;
}

platform::OpenDialogRequest open_dialog_request(OpenDialogKind kind,
                                                std::optional<std::string_view> start,
                                                platform::WindowId owner) {
    platform::OpenDialogRequest request;
    switch (kind) {
        case OpenDialogKind::Folders:
            request.title = folder_title();
            request.pick_folders = true;
            request.multiple_selection = true;
            break;
        case OpenDialogKind::Files:
            request.title = files_title();
            request.multiple_selection = true;
            break;
        case OpenDialogKind::BackgroundImage:
            request.title = background_image_title();
            request.file_types = {
                {std::string(process_ui_text("图片文件", "Image files")),
                 std::string(kImageFilesPattern)},
                {std::string(process_ui_text("所有文件", "All files")),
                 std::string(kAllFilesPattern)},
            };
            break;
    }
    if (auto location = create_shell_item_for_path(start)) {
        request.start_folder = std::move(location->folder);
        request.file_name = std::move(location->file_name);
    }
    request.owner = owner;
    return request;
}

std::vector<std::string> collect_dialog_results(std::span<const platform::DialogItem> items,
                                                DialogAccept accept) {
    // Without a check the guarded collection cannot fail.
    return *collect_dialog_results_guarded(items, accept, {});
}

Expected<std::vector<std::string>, std::string> collect_dialog_results_guarded(
    std::span<const platform::DialogItem> items, DialogAccept accept,
    const PickSessionCheck& check) {
    const auto stale = [&check]() -> std::optional<std::string> {
        return check ? check() : std::nullopt;
    };
    // The dialog's result list and its count are both at hand at once here; the session is
    // tested at the start and after each of them all the same.
    for (int step = 0; step < 3; ++step) {
        if (auto message = stale()) {
            return std::unexpected(std::move(*message));
        }
    }
    std::vector<std::string> paths;
    for (const platform::DialogItem& item : items) {
        if (auto message = stale()) {
            return std::unexpected(std::move(*message));
        }
        if (std::optional<std::string> path = item_path(item)) {
            if (auto message = stale()) {
                return std::unexpected(std::move(*message));
            }
            if (accepted(*path, accept)) {
                paths.push_back(std::move(*path));
            }
        }
        if (auto message = stale()) {
            return std::unexpected(std::move(*message));
        }
    }
    return paths;
}

std::vector<std::string> pick_folder_dialog(platform::FileDialogs& dialogs, bool dialogs_enabled,
                                            std::optional<std::string_view> start,
                                            platform::WindowId owner) {
    return pick_paths(dialogs, dialogs_enabled, OpenDialogKind::Folders, DialogAccept::Folders,
                      start, owner);
}

std::vector<std::string> pick_file_dialog(platform::FileDialogs& dialogs, bool dialogs_enabled,
                                          std::optional<std::string_view> start,
                                          platform::WindowId owner) {
    return pick_paths(dialogs, dialogs_enabled, OpenDialogKind::Files, DialogAccept::Files, start,
                      owner);
}

std::optional<std::string> pick_background_image_dialog(platform::FileDialogs& dialogs,
                                                        bool dialogs_enabled,
                                                        std::optional<std::string_view> start,
                                                        platform::WindowId owner) {
    std::vector<std::string> paths =
        pick_paths(dialogs, dialogs_enabled, OpenDialogKind::BackgroundImage, DialogAccept::Files,
                   start, owner);
    if (paths.empty()) {
        return std::nullopt;
    }
    return std::move(paths.front());
}

std::optional<std::string> browse_for_folder_dialog(platform::FileDialogs& dialogs,
                                                    bool dialogs_enabled,
                                                    std::optional<std::string_view> start,
                                                    platform::WindowId owner) {
    if (!dialogs_enabled) {
        return std::nullopt;
    }
    platform::FolderBrowserRequest request;
    request.title = one_folder_title();
    request.owner = owner;
    if (auto folder = start ? absolute_trimmed(*start) : std::nullopt;
        folder && is_existing_folder(*folder)) {
        request.selected_folder = std::move(*folder);
    }
    const std::optional<std::string> chosen = dialogs.browse_for_folder(request);
    if (!chosen || !is_valid_utf8(*chosen)) {
        return std::nullopt;
    }
    return absolute_trimmed(*chosen);
}

std::optional<WindowRootProcess> get_window_root_process(const platform::WindowSystem& windows,
                                                         platform::WindowId window) {
    if (window == 0 || !windows.is_window(window)) {
        return std::nullopt;
    }
    const platform::WindowId root = windows.root_ancestor(window);
    const std::optional<platform::WindowOwner> owner = windows.window_owner(window);
    // The handle may have been destroyed (and even reused) while it was queried.
    if (root == 0 || !owner || !windows.is_window(window)) {
        return std::nullopt;
    }
    return WindowRootProcess{root, owner->process_id, owner->thread_id};
}

}  // namespace qm
