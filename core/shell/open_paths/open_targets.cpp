/*
 * Turns a text into what the desktop is asked to open, show or send a file dialog to. Opening is
 * the strict route: shell locations and URLs go through unchanged, and what remains must be an
 * absolute path that exists. The dialog and file manager routes make the path absolute against the
 * current folder, then ask the file system whether it is a folder or something else. Those answers
 * describe the moment of the call, since nothing is held open afterwards.
 */
#include "core/shell/open_paths/open_targets.h"
#include "core/config/ui_language/ui_text_pair.h"

#include <filesystem>
#include <system_error>

#include "core/shell/open_paths/local_paths.h"
#include "core/util/path.h"
#include "core/util/text.h"

namespace qm {
namespace {

namespace fs = std::filesystem;

constexpr UiTextPair kInvalidTargetMessage{
    "打开目标为空或包含无效字符。",
    "The target to open is empty or holds characters that are not allowed."};
constexpr UiTextPair kMissingPathPrefix{"路径不存在或无法访问：",
                                        "The path does not exist or cannot be reached: "};

// The URL scheme the text begins with (a letter, then letters, digits, "+", "-" or ".", up to
// the first ':'), lower-cased; none when the text does not begin with one.
std::optional<std::string> url_scheme(std::string_view text) {
    const std::size_t colon = text.find(':');
    // The first two tests guard text[0]: a colon at index 1 or later proves that the text is not
    // empty.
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

// The text as an absolute, lexically folded path, without trailing separators (the root
// stays "/").
fs::path absolute_path(std::string_view text) {
    std::error_code error;
    // Fails when the current folder cannot be determined, for instance because it was deleted; the
    // text is then folded as it stands.
    fs::path path = fs::absolute(fs::path(std::string(text)), error);
    if (error) {
        path = fs::path(std::string(text));
    }
    path = path.lexically_normal();
    std::string folded = path.string();
    // lexically_normal keeps a trailing "/" and can even leave one, as "/a/b/.." becomes "/a/".
    // The size test keeps the root from being emptied.
    while (folded.size() > 1 && folded.back() == '/') {
        folded.pop_back();
    }
    return fs::path(folded);
}

// The error_code form answers false when the lookup fails, instead of throwing.
bool names_folder(const fs::path& path) {
    std::error_code error;
    return fs::is_directory(path, error);
}

// A link whose target is gone counts as not existing, because the link is followed.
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
    // Shell locations and URLs return before validate_local_path, so the NUL test has to be made
    // here for them.
    if (trimmed.empty() || trimmed.find('\0') != std::string_view::npos) {
        return std::unexpected(std::string(kInvalidTargetMessage));
    }
    // A "::" text has nothing before its first colon, so it has no scheme and would be refused
    // further down as a relative path.
    if (is_shell_namespace_path(trimmed)) {
        return std::string(trimmed);
    }
    // The length test sends "C:\x" on as a path, where it is refused for not beginning with "/". A
    // "file" URL also goes on, to be converted into a path.
    if (const auto scheme = url_scheme(trimmed);
        scheme && *scheme != "file" && scheme->size() > 1) {
        return std::string(trimmed);
    }
    QM_ASSIGN_OR_RETURN(std::string path, validate_local_path(trimmed));
    if (!names_existing(fs::path(path))) {
        return std::unexpected(std::string(kMissingPathPrefix) + path);
    }
    return path;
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
    // A name that does not exist yet ends here even when its parent folder does: "/home/u/new.txt"
    // is refused, not taken as a file to create.
    return std::unexpected("Directory does not exist: " + shown);
}

std::optional<ExplorerShowArgument> explorer_show_argument(std::string_view text) {
    const std::string_view trimmed = trim_unicode(text);
    if (trimmed.empty() || trimmed.find('\0') != std::string_view::npos) {
        return std::nullopt;
    }
    const fs::path path = absolute_path(trimmed);
    // Folders are asked about first because they also pass the existence test below, which would
    // select them instead of opening them.
    if (names_folder(path)) {
        return ExplorerShowArgument{.path = path_utf8_text(path), .select_file = false};
    }
    if (names_existing(path)) {
        return ExplorerShowArgument{.path = path_utf8_text(path), .select_file = true};
    }
    return std::nullopt;
}

std::optional<std::string> explorer_target_folder(std::string_view text) {
    std::string_view trimmed = trim_unicode(text);
    while (!trimmed.empty() && trimmed.front() == '"') {
        trimmed.remove_prefix(1);
    }
    while (!trimmed.empty() && trimmed.back() == '"') {
        trimmed.remove_suffix(1);
    }
    // Tested after the quotes are gone, since a text of nothing but quotes is empty only now.
    if (trimmed.empty() || trimmed.find('\0') != std::string_view::npos) {
        return std::nullopt;
    }
    const fs::path path = absolute_path(trimmed);
    if (names_folder(path)) {
        return path_utf8_text(path);
    }
    // With an existing file, "/home/u/a.txt" in quotes gives "/home/u".
    if (names_existing(path) && path.has_parent_path() && names_folder(path.parent_path())) {
        return path_utf8_text(path.parent_path());
    }
    return std::nullopt;
}

}  // namespace qm
