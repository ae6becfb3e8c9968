#include "core/shell/open_paths/open_targets.h"

#include <filesystem>
#include <system_error>

#include "core/link_finder/url_parser.h"
#include "core/util/path.h"
#include "core/util/text.h"

namespace qm {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kInvalidTargetMessage = "打开目标为空或包含无效字符。";
constexpr std::string_view kBadFileUrlMessage = "file: 链接格式无效或不是本地文件 URL。";
constexpr std::string_view kMissingPathPrefix = "路径不存在或无法访问：";

// The URL scheme the text begins with (a letter, then letters, digits, "+", "-" or ".", up to
// the first ':'), lower-cased; none when the text does not begin with one.
std::optional<std::string> url_scheme(std::string_view text) {
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos || colon == 0 || !is_ascii_letter(text[0])) {
        return std::nullopt;
    }
    const std::string_view scheme = text.substr(0, colon);
    for (const char c : scheme) {
        if (!is_ascii_letter(c) && !is_ascii_digit(c) && c != '+' && c != '-' && c != '.') {
            return std::nullopt;
        }
    }
    return ascii_lower(scheme);
}

// The local path of a "file:" URL: "file:/p", "file:///p" or "file://localhost/p", decoded.
std::optional<std::string> file_url_path(std::string_view url) {
    std::string_view rest = url.substr(5);  // after "file:"
    if (rest.starts_with("//")) {
        rest.remove_prefix(2);
        const std::size_t slash = rest.find('/');
        if (slash == std::string_view::npos) {
            return std::nullopt;
        }
        const std::string_view host = rest.substr(0, slash);
        const bool local_host = host.empty() || equals_ascii_ci(host, "localhost");
        if (!local_host) {
            return std::nullopt;
        }
        rest.remove_prefix(slash);
    }
    if (!rest.starts_with('/')) {
        return std::nullopt;
    }
    std::string decoded = percent_decode(rest);
    if (decoded.find('\0') != std::string::npos) {
        return std::nullopt;
    }
    return decoded;
}

// The text as an absolute, lexically folded path, without trailing separators (the root
// stays "/").
fs::path absolute_path(std::string_view text) {
    std::error_code error;
    fs::path path = fs::absolute(fs::path(std::string(text)), error);
    if (error) {
        path = fs::path(std::string(text));
    }
    path = path.lexically_normal();
    std::string folded = path.string();
    while (folded.size() > 1 && folded.back() == '/') {
        folded.pop_back();
    }
    return fs::path(folded);
}

bool names_folder(const fs::path& path) {
    std::error_code error;
    return fs::is_directory(path, error);
}

bool names_existing(const fs::path& path) {
    std::error_code error;
    return fs::exists(path, error);
}

}  // namespace

bool is_shell_namespace_path(std::string_view text) {
    return starts_with_ascii_ci(text, "shell:") || text.starts_with("::");
}

Expected<std::string, std::string> resolve_open_target(std::string_view text) {
    const std::string_view trimmed = trim_unicode(text);
    if (trimmed.empty() || trimmed.find('\0') != std::string_view::npos) {
        return std::unexpected(std::string(kInvalidTargetMessage));
    }
    if (is_shell_namespace_path(trimmed)) {
        return std::string(trimmed);
    }
    std::string local(trimmed);
    if (const auto scheme = url_scheme(trimmed)) {
        if (*scheme == "file") {
            auto path = file_url_path(trimmed);
            if (!path) {
                return std::unexpected(std::string(kBadFileUrlMessage));
            }
            local = std::move(*path);
        } else if (scheme->size() > 1) {
            return std::string(trimmed);
        }
    }
    const fs::path path = absolute_path(local);
    const std::string shown = path_utf8_text(path);
    if (!names_existing(path)) {
        return std::unexpected(std::string(kMissingPathPrefix) + shown);
    }
    return shown;
}

Expected<DialogTarget, std::string> resolve_dialog_folder(std::string_view text) {
    const std::string_view trimmed = trim_unicode(text);
    if (trimmed.empty() || trimmed.find('\0') != std::string_view::npos) {
        return std::unexpected(std::string("Path is empty"));
    }
    const fs::path path = absolute_path(trimmed);
    const std::string shown = path_utf8_text(path);
    if (names_existing(path) && !names_folder(path)) {
        if (!path.has_parent_path() || !names_folder(path.parent_path())) {
            return std::unexpected("Parent directory does not exist: " + shown);
        }
        return DialogTarget{.path = shown, .names_file = true};
    }
    if (names_folder(path)) {
        return DialogTarget{.path = shown, .names_file = false};
    }
    return std::unexpected("Directory does not exist: " + shown);
}

std::optional<std::string> explorer_target_folder(std::string_view text) {
    std::string_view trimmed = trim_unicode(text);
    while (!trimmed.empty() && trimmed.front() == '"') {
        trimmed.remove_prefix(1);
    }
    while (!trimmed.empty() && trimmed.back() == '"') {
        trimmed.remove_suffix(1);
    }
    if (trimmed.empty() || trimmed.find('\0') != std::string_view::npos) {
        return std::nullopt;
    }
    const fs::path path = absolute_path(trimmed);
    if (names_folder(path)) {
        return path_utf8_text(path);
    }
    if (names_existing(path) && path.has_parent_path() && names_folder(path.parent_path())) {
        return path_utf8_text(path.parent_path());
    }
    return std::nullopt;
}

}  // namespace qm
