#include "core/shell/icons/process_icon_path.h"

#include <filesystem>
#include <system_error>

#include "core/shell/process_names/process_names.h"
#include "core/util/text.h"

namespace qm {
namespace {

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
    const std::optional<std::string> exe =
        platform::find_process_image_path(processes, file_name_of(key));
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
