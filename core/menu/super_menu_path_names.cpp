#include "core/menu/super_menu_path_names.h"

#include "core/util/path.h"

namespace qm {

namespace {

bool is_separator(char c) {
    return c == '/' || c == '\\';
}

struct PathParts {
    std::string_view root;
    std::string_view parent;  // below the root, without trailing separators
    std::string_view name;
};

PathParts split_path(std::string_view path) {
    std::size_t root_size = 0;
    if (has_drive_prefix(path)) {
        root_size = path.size() >= 3 && is_separator(path[2]) ? 3 : 2;
    } else if (!path.empty() && is_separator(path[0])) {
        root_size = 1;
    }
    PathParts parts;
    parts.root = path.substr(0, root_size);
    std::string_view rest = path.substr(root_size);
    while (!rest.empty() && is_separator(rest.back())) {
        rest.remove_suffix(1);
    }
    std::size_t last = rest.size();
    while (last > 0 && !is_separator(rest[last - 1])) {
        --last;
    }
    parts.name = rest.substr(last);
    std::string_view parent = rest.substr(0, last);
    while (!parent.empty() && is_separator(parent.back())) {
        parent.remove_suffix(1);
    }
    parts.parent = parent;
    return parts;
}

}  // namespace

std::string menu_path_file_name(std::string_view path) {
    return std::string(split_path(path).name);
}

std::string menu_path_file_stem(std::string_view path) {
    const std::string_view name = split_path(path).name;
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) {
        return std::string(name);
    }
    return std::string(name.substr(0, dot));
}

std::string menu_path_parent(std::string_view path) {
    const PathParts parts = split_path(path);
    if (parts.name.empty()) {
        return {};
    }
    return std::string(parts.root) + std::string(parts.parent);
}

}  // namespace qm
