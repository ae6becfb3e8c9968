#include "core/menu/files/path_presentation.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>

#include "core/menu/files/bounded_probe.h"
#include "core/util/text.h"
#include "core/util/utf.h"

namespace qm::menu_files {

namespace {

bool is_separator(char c) {
    return c == '/' || c == '\\';
}

// The extension of a last component: the text after its last dot; none for "..", for a name
// whose only dot is its first character, or when the text after the dot is empty or not text.
std::optional<std::string_view> extension_of(std::string_view name) {
    if (name == "..") {
        return std::nullopt;
    }
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) {
        return std::nullopt;
    }
    const std::string_view ext = name.substr(dot + 1);
    if (ext.empty() || !is_valid_utf8(ext)) {
        return std::nullopt;
    }
    return ext;
}

}  // namespace

bool is_network_path(std::string_view path) {
    return path.size() >= 2 &&
           ((path[0] == '\\' && path[1] == '\\') || (path[0] == '/' && path[1] == '/'));
}

std::string path_last_component(std::string_view path) {
    std::size_t end = path.size();
    while (end > 0 && is_separator(path[end - 1])) {
        --end;
    }
    if (end == 0) {
        return std::string(path);
    }
    std::size_t start = end;
    while (start > 0 && !is_separator(path[start - 1])) {
        --start;
    }
    return std::string(path.substr(start, end - start));
}

std::string file_display_name(std::string_view path, bool is_directory, bool show_extension) {
    std::string name = path_last_component(path);
    if (is_directory || show_extension || name == "..") {
        return name;
    }
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) {
        return name;
    }
    std::string stem = name.substr(0, dot);
    if (stem.empty() || !is_valid_utf8(stem)) {
        return name;
    }
    return stem;
}

bool is_network_path(std::string_view path, const FileFacts& facts) {
    if (is_network_path(path)) {
        return true;
    }
    for (const std::string& point : facts.remote_mounts) {
        std::string_view base = point;
        while (base.size() > 1 && base.back() == '/') {
            base.remove_suffix(1);
        }
        if (base == "/" ||
            (path.starts_with(base) && (path.size() == base.size() || path[base.size()] == '/'))) {
            return true;
        }
    }
    return false;
}

std::string path_display_name(std::string_view path, bool show_extension, const FileFacts& facts) {
    if (auto label = drive_label(path, facts.drives)) {
        return *label;
    }
    const bool is_directory = menu_path_is_directory(path, facts);
    return file_display_name(path, is_directory, show_extension);
}

std::string path_icon_spec(std::string_view path, const FileFacts& facts) {
    if (is_blank(path)) {
        return "icon:.";
    }
    const bool is_directory = menu_path_is_directory(path, facts);
    if (is_directory) {
        return "icon:.";
    }
    return quick_path_icon_spec(path);
}

std::string quick_path_icon_spec(std::string_view path) {
    const std::string name = path_last_component(path);
    const auto extension = extension_of(name);
    if (!extension) {
        return "icon:" + std::string(path);
    }
    const std::string ext = "." + ascii_lower(*extension);
    static constexpr std::array<std::string_view, 6> kOwnIcons = {".exe", ".lnk", ".ico",
                                                                  ".dll", ".url", ".msc"};
    if (std::find(kOwnIcons.begin(), kOwnIcons.end(), ext) != kOwnIcons.end()) {
        return "icon:" + std::string(path);
    }
    return "icon:" + ext;
}

bool is_hidden_path(std::string_view path) {
    const std::string copy(path);
    if (copy.empty() || copy.find('\0') != std::string::npos) {
        return true;
    }
    struct stat info {};
    if (::lstat(copy.c_str(), &info) != 0) {
        return true;
    }
    return path_last_component(path).starts_with('.');
}

bool menu_path_is_directory(std::string_view path, const FileFacts& facts) {
    return is_network_path(path, facts) ? probe_is_directory(path, kNetworkProbeBound)
                                        : is_directory_now(std::string(path));
}

bool menu_path_is_hidden(std::string_view path, const FileFacts& facts) {
    if (is_blank(path) || drive_label(path, facts.drives).has_value()) {
        return false;
    }
    // A drive letter, a colon and one separator.
    if (path.size() == 3 && is_ascii_letter(static_cast<unsigned char>(path[0])) &&
        path[1] == ':' && is_separator(path[2])) {
        return false;
    }
    // The root, and a path of at most one component (a bare name, "/x" has two: the root and x).
    std::size_t components = path.front() == '/' || path.front() == '\\' ? 1 : 0;
    bool in_name = false;
    for (char c : path) {
        if (is_separator(c)) {
            in_name = false;
        } else if (!in_name) {
            in_name = true;
            ++components;
        }
    }
    if (components <= 1) {
        return false;
    }
    return is_network_path(path, facts) ? probe_is_hidden(path, kNetworkProbeBound)
                                        : is_hidden_path(path);
}

bool is_shell_namespace_path(std::string_view path) {
    if (path.starts_with("::")) {
        return true;
    }
    return path.size() >= 6 && starts_with_ascii_ci(path, "shell:");
}

bool is_shell_or_present_path(std::string_view path) {
    if (is_blank(path) || is_shell_namespace_path(path)) {
        return false;
    }
    return probe_path_state(path) != PathState::Missing;
}

std::vector<CustomPathEntry> parse_custom_path_entries(const std::vector<std::string>& lines) {
    std::vector<CustomPathEntry> entries;
    for (const std::string& line : lines) {
        const std::string_view trimmed = trim_unicode(line);
        if (trimmed.empty() || trimmed.starts_with('#')) {
            continue;
        }
        if (std::all_of(trimmed.begin(), trimmed.end(), [](char c) { return c == '-'; })) {
            entries.emplace_back(CustomPathSeparator{});
        } else {
            entries.emplace_back(std::string(trimmed));
        }
    }
    return entries;
}

}  // namespace qm::menu_files
