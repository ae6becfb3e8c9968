#include "core/shell/icons/process_icon_path.h"

#include <filesystem>
#include <system_error>

#include "core/shell/process_names/process_names.h"
#include "core/util/text.h"

namespace qm {
namespace {

// The text before the last "." of the last path component (the whole component when it has no
// "." or nothing precedes it).
std::string_view file_stem_of(std::string_view name) {
    const std::size_t slash = name.find_last_of("/\\");
    const std::string_view component =
        slash == std::string_view::npos ? name : name.substr(slash + 1);
    if (component.empty())
        return name;
    const std::size_t dot = component.rfind('.');
    if (dot == std::string_view::npos || dot == 0)
        return component;
    return component.substr(0, dot);
}

std::string_view file_name_of(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::optional<std::string> resolve_process_icon_path(const platform::Processes& processes,
                                                     std::string_view name) {
    const std::string key = normalize_lowercase(name);
    if (key.empty())
        return std::nullopt;
    const std::string_view stem = file_stem_of(key);
    std::optional<std::string> exe;
    for (const platform::RunningProcess& process : processes.running_processes()) {
        if (!equals_ascii_ci(file_stem_of(process.executable_name), stem))
            continue;
        // The first match decides, also when it cannot be examined.
        if (process.id != 0)
            exe = processes.executable_path(process.id);
        break;
    }
    if (!exe)
        return std::nullopt;
    std::error_code error;
    if (!std::filesystem::is_regular_file(std::filesystem::path(*exe), error))
        return std::nullopt;
    if (normalize_lowercase(normalize_process_exe_name(file_name_of(*exe))) != key)
        return std::nullopt;
    return exe;
}

}  // namespace qm
