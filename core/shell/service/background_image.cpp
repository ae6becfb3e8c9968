#include "core/shell/service/background_image.h"

#include <cerrno>
#include <system_error>
#include <utility>

#include "core/config/data_layout.h"
#include "core/config/ui_language/process_ui_language.h"
#include "core/shell/context/shell_context.h"
#include "core/shell/context/shell_host_calls.h"
#include "core/shell/service/pickers.h"
#include "core/util/atomic_file.h"
#include "core/util/expected.h"
#include "core/util/file_modes.h"
#include "core/util/hash.h"
#include "core/util/image/image_mime.h"
#include "core/util/path.h"
#include "core/util/regular_file.h"
#include "core/util/text.h"
#include "core/util/unique_fd.h"
#include "core/util/utf.h"

namespace qm {
namespace {

constexpr std::string_view kUnsupportedImage = "Unsupported image type.";
constexpr std::string_view kCopyFailed = "Failed to copy background image to app data folder.";
constexpr std::string_view kStageFailed = "Failed to stage background image.";

// The extension as staged: ASCII lower case with a leading dot.
std::string dotted_lower_extension(std::string_view extension) {
    std::string result = ascii_lower(extension);
    if (!result.starts_with('.')) {
        result.insert(result.begin(), '.');
    }
    return result;
}

std::string error_text(const std::error_code& error) {
    if (error.category() == std::system_category() || error.category() == std::generic_category()) {
        return os_error_text(error.value());
    }
    return error.message();
}

// The message that ends the staging, when the check gives one.
std::optional<std::string> stop_message(const StagingCheck& check) {
    return check ? check() : std::nullopt;
}

bool names_regular_file(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(path, error) && !error;
}

std::string staging_folder_text(const std::filesystem::path& data_root) {
    return (data_root / kBackgroundImageFolder).string();
}

// The canonical form of a path that exists, else the path as given.
std::string resolved_path_text(std::string_view path) {
    if (const auto system_path = file_system_path(path)) {
        std::error_code error;
        const auto canonical = std::filesystem::canonical(*system_path, error);
        if (!error) {
            return canonical.string();
        }
    }
    return std::string(path);
}

}  // namespace

std::string background_image_too_large_text() {
    return std::string(process_ui_text("背景图片文件超过 50 MiB，无法使用。",
                                       "The background picture file is larger than 50 MiB."));
}

std::string normalize_path_for_compare(std::string_view path) {
    std::string text = to_valid_utf8(path);
    if (is_windows_style_path(text)) {
        text = replace_all(text, "/", "\\");
        while (!text.empty() && text.back() == '\\') {
            text.pop_back();
        }
        return ascii_lower(text);
    }
    while (!text.empty() && text.back() == '/') {
        text.pop_back();
    }
    return text;
}

bool is_in_background_folder(const std::filesystem::path& data_root, std::string_view path) {
    // Both sides resolved, so that a data root reached through a link still holds its files.
    const std::string a = normalize_path_for_compare(resolved_path_text(path));
    const std::string b =
        normalize_path_for_compare(resolved_path_text(staging_folder_text(data_root)));
    if (a == b) {
        return true;
    }
    const char separator = is_windows_style_path(b) ? '\\' : '/';
    return a.size() > b.size() && a.starts_with(b) && a[b.size()] == separator;
}

Expected<std::string, std::string> stage_background_image_bytes(
    const std::filesystem::path& data_root, std::string_view bytes, std::string_view suffix,
    const StagingCheck& check) {
    if (auto stop = stop_message(check)) {
        return std::unexpected(std::move(*stop));
    }
    if (bytes.empty()) {
        return std::unexpected(std::string(kStageFailed));
    }
    const std::string extension = dotted_lower_extension(suffix);
    if (!normalize_image_extension(extension)) {
        return std::unexpected(std::string(kUnsupportedImage));
    }
    const std::filesystem::path folder = data_root / kBackgroundImageFolder;
    const std::filesystem::path target = folder / (sha256_hex(bytes) + extension);
    if (auto stop = stop_message(check)) {
        return std::unexpected(std::move(*stop));
    }
    if (auto made = create_private_folders(folder); !made) {
        return std::unexpected(error_text(made.error()));
    }
    std::error_code error;
    if (auto stop = stop_message(check)) {
        return std::unexpected(std::move(*stop));
    }
    // The name follows the content, so a file already there holds these bytes: keep it.
    const auto status = std::filesystem::status(target, error);
    if (error || status.type() == std::filesystem::file_type::not_found) {
        if (auto stop = stop_message(check)) {
            return std::unexpected(std::move(*stop));
        }
        if (auto written = write_file_atomically(target, bytes); !written) {
            return std::unexpected(std::move(written.error()));
        }
        if (auto stop = stop_message(check)) {
            return std::unexpected(std::move(*stop));
        }
    }
    return target.string();
}

Expected<std::string, std::string> stage_background_image_file(
    const std::filesystem::path& data_root, std::string_view path, const StagingCheck& check) {
    if (auto stop = stop_message(check)) {
        return std::unexpected(std::move(*stop));
    }
    const auto extension = path_extension(path);
    if (!extension || !normalize_image_extension(*extension)) {
        return std::unexpected(std::string(kUnsupportedImage));
    }
    // The kind and size are those of the open descriptor, which the read then uses: a name that
    // stands for a FIFO, a device or a socket (or becomes one after a look at it) is refused
    // without waiting on it.
    const auto system_path = file_system_path(path);
    Expected<UniqueFd, int> file = system_path ? open_regular_file(*system_path)
                                               : Expected<UniqueFd, int>(std::unexpected(ENOENT));
    if (auto stop = stop_message(check)) {
        return std::unexpected(std::move(*stop));
    }
    if (!file) {
        // A regular file that cannot be opened (no permission) reports the system's reason.
        if (file.error() != kNotRegularFileError && file.error() != EISDIR && system_path &&
            names_regular_file(*system_path)) {
            return std::unexpected(os_error_text(file.error()));
        }
        return std::unexpected(std::string(kCopyFailed));
    }
    const bool inside = is_in_background_folder(data_root, path);
    if (auto stop = stop_message(check)) {
        return std::unexpected(std::move(*stop));
    }
    if (inside) {
        return std::string(path);
    }
    auto content = read_open_regular_file(file->get(), kMaxBackgroundImageBytes);
    if (!content) {
        switch (content.error().refusal) {
            case FileReadRefusal::TooLarge:
                return std::unexpected(background_image_too_large_text());
            case FileReadRefusal::Folder:
            case FileReadRefusal::NotRegular:
                return std::unexpected(std::string(kCopyFailed));
            case FileReadRefusal::Missing:
            case FileReadRefusal::Unreadable:
                break;
        }
        return std::unexpected(os_error_text(content.error().error));
    }
    if (auto stop = stop_message(check)) {
        return std::unexpected(std::move(*stop));
    }
    return stage_background_image_bytes(data_root, *content, "." + *extension, check);
}

Expected<Json, std::string> stage_background_image_path(const ShellContext& shell,
                                                        std::string_view path) {
    if (is_blank(path)) {
        return single_path_reply(std::nullopt);
    }
    const std::filesystem::path data_root = shell.layout->root;
    return staged_path_reply(stage_background_image_file(data_root, path));
}

Expected<Json, std::string> stage_uploaded_background_image(const ShellContext& shell,
                                                            std::string_view bytes,
                                                            std::string_view file_name) {
    const std::string extension = path_extension(file_name).value_or("");
    if (bytes.empty()) {
        return single_path_reply(std::nullopt);
    }
    const std::filesystem::path data_root = shell.layout->root;
    return staged_path_reply(stage_background_image_bytes(data_root, bytes, extension));
}

WindowBackgroundSnapshot window_background_snapshot(const ShellContext& shell,
                                                    std::uint64_t max_bytes) {
    WindowBackgroundSnapshot snapshot;
    std::string configured;
    {
        WindowBackgroundSetting setting = shell.host->window_background_setting();
        snapshot.path = std::move(setting.window_image);
        configured = std::move(setting.configured_image);
    }
    snapshot.data_root = shell.layout->root;
    if (!snapshot.path && !configured.empty()) {
        snapshot.path = std::move(configured);
    }
    if (!snapshot.path) {
        return snapshot;
    }
    const auto system_path = file_system_path(*snapshot.path);
    if (!system_path) {
        return snapshot;
    }
    auto bytes = read_regular_file(*system_path, max_bytes);
    if (!bytes) {
        snapshot.too_large = bytes.error().refusal == FileReadRefusal::TooLarge;
        return snapshot;
    }
    snapshot.image = WindowBackgroundImage{std::move(*bytes), image_mime_for_path(*snapshot.path)};
    return snapshot;
}

WindowBackgroundSnapshot read_window_background_image(const ShellContext& shell) {
    return window_background_snapshot(shell, kMaxBackgroundImageBytes);
}

}  // namespace qm
