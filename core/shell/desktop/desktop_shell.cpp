#include "core/shell/desktop/desktop_shell.h"

#include <array>
#include <filesystem>
#include <system_error>
#include <utility>

#include "core/input/simulated/simulated_input.h"
#include "core/input/target/paste_target.h"
#include "core/util/text.h"

namespace qm {
namespace {

constexpr std::uint32_t kVirtualKeyA = 0x41;
constexpr std::uint32_t kVirtualKeyL = 0x4C;

// The roles and classes that only file dialogs have.
constexpr std::string_view kFileChooserRole = "GtkFileChooserDialog";
constexpr std::array<std::string_view, 3> kPortalClasses = {
    "xdg-desktop-portal-gtk", "xdg-desktop-portal-gnome", "xdg-desktop-portal-kde"};
// The titles GTK, Qt and KDE give their file dialogs unless the application names them.
constexpr std::array<std::string_view, 19> kFileDialogTitles = {
    "open file",      "open files",    "save file",     "save as",
    "select file",    "select a file", "select folder", "select directory",
    "find directory", "open folder",   "open",          "save",
    "打开文件",       "保存文件",      "另存为",        "选择文件",
    "选择文件夹",     "打开",          "保存"};

template <std::size_t N>
bool contains(const std::array<std::string_view, N>& list, std::string_view text) {
    for (const std::string_view entry : list) {
        if (entry == text) {
            return true;
        }
    }
    return false;
}

bool names_folder(std::string_view target) {
    std::error_code error;
    return std::filesystem::is_directory(std::filesystem::path(std::string(target)), error);
}

}  // namespace

bool is_file_dialog_description(const platform::WindowDescription& description) {
    if (description.role == kFileChooserRole) {
        return true;
    }
    if (contains(kPortalClasses, ascii_lower(description.class_name))) {
        return true;
    }
    return description.dialog &&
           contains(kFileDialogTitles, ascii_lower(trim_unicode(description.title)));
}

std::string dialog_field_text(const DialogTarget& target) {
    if (target.names_file) {
        return target.path;
    }
    std::string text = target.path;
    while (!text.empty() && text.back() == '/') {
        text.pop_back();
    }
    return text + "/";
}

DesktopShell::DesktopShell(DesktopShellParts parts) : parts_(std::move(parts)) {}

bool DesktopShell::is_file_dialog_window(std::uint64_t window) const {
    if (window == 0 || !parts_.windows || !parts_.descriptions ||
        !parts_.windows->is_window_visible(window)) {
        return false;
    }
    const auto owner = parts_.windows->window_owner(window);
    if (owner && parts_.own_process != 0 && owner->process_id == parts_.own_process) {
        return false;
    }
    const auto description = parts_.descriptions->describe_window(window);
    return description && is_file_dialog_description(*description);
}

std::optional<std::uint64_t> DesktopShell::find_file_dialog() const {
    if (!parts_.windows) {
        return std::nullopt;
    }
    const platform::WindowId foreground = parts_.windows->foreground_window();
    if (is_file_dialog_window(foreground)) {
        return foreground;
    }
    if (!parts_.descriptions) {
        return std::nullopt;
    }
    for (const platform::WindowId window : parts_.descriptions->top_level_windows()) {
        if (is_file_dialog_window(window)) {
            return window;
        }
    }
    return std::nullopt;
}

Expected<bool, DialogStop> DesktopShell::send_path_to_dialog(std::uint64_t dialog,
                                                             const DialogTarget& target) const {
    if (!parts_.windows || !parts_.input) {
        return false;
    }
    const InputDesktop input{
        .target = TargetDesktop{.windows = parts_.windows, .own_process = parts_.own_process},
        .sender = parts_.input,
        .keys = nullptr,
        .clipboard = nullptr,
    };
    const auto captured = capture_input_target(input.target, dialog);
    if (!captured) {
        return std::unexpected(DialogStop::Busy);
    }
    if (!activate_input_target(input.target, *captured)) {
        return std::unexpected(DialogStop::Busy);
    }
    const auto focused = [&] { return ensure_target_focused(input.target, *captured); };
    if (!focused() || !send_key_chord(input, kVirtualKeyL, true, false)) {
        return std::unexpected(DialogStop::Busy);
    }
    if (!focused() || !send_key_chord(input, kVirtualKeyA, true, false)) {
        return std::unexpected(DialogStop::Busy);
    }
    if (!type_text_into_target(input, dialog_field_text(target), 0, *captured)) {
        return std::unexpected(DialogStop::Busy);
    }
    if (!target.names_file && (!focused() || !send_key_chord(input, vk::kReturn, false, false))) {
        return std::unexpected(DialogStop::Busy);
    }
    if (!ensure_target_alive(input.target, *captured)) {
        return std::unexpected(DialogStop::Busy);
    }
    return true;
}

bool DesktopShell::is_file_manager_window(std::uint64_t window) const {
    if (window == 0 || !parts_.windows || !parts_.opener) {
        return false;
    }
    const auto owner = parts_.windows->window_owner(window);
    if (!owner || owner->process_id == 0) {
        return false;
    }
    const auto file_manager = parts_.opener->file_manager_process();
    return file_manager && *file_manager == owner->process_id;
}

bool DesktopShell::show_folder_in_file_manager(std::string_view folder) const {
    if (!parts_.opener) {
        return false;
    }
    const std::array<std::string, 1> folders{std::string(folder)};
    return parts_.opener->show_folders(folders).has_value();
}

Expected<void, std::string> DesktopShell::open_target(std::string_view target) const {
    if (!parts_.opener) {
        return UnavailableShellDesktop().open_target(target);
    }
    if (names_folder(target) && show_folder_in_file_manager(target)) {
        return {};
    }
    return parts_.opener->open_default(target);
}

Expected<void, std::string> DesktopShell::reveal_item(std::string_view path) const {
    if (!parts_.opener) {
        return UnavailableShellDesktop().reveal_item(path);
    }
    const std::array<std::string, 1> items{std::string(path)};
    return parts_.opener->show_items(items);
}

Expected<void, std::string> DesktopShell::move_to_trash(std::string_view path) const {
    if (!parts_.opener) {
        return UnavailableShellDesktop().move_to_trash(path);
    }
    return parts_.opener->move_to_trash(path);
}

}  // namespace qm
