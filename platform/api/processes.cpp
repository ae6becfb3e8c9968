#include "platform/api/processes.h"

#include "core/util/text.h"

namespace qm::platform {

Processes::~Processes() = default;

namespace {

// The name without its last extension (the whole name when it has none, or only a leading dot).
std::string_view file_stem(std::string_view name) {
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) {
        return name;
    }
    return name.substr(0, dot);
}

}  // namespace

std::optional<std::string> find_process_image_path(const Processes& processes,
                                                   std::string_view name) {
    const std::string_view wanted = file_stem(name);
    for (const RunningProcess& process : processes.running_processes()) {
        if (!equals_ascii_ci(file_stem(process.executable_name), wanted)) {
            continue;
        }
        if (process.id == 0) {
            return std::nullopt;
        }
        return processes.executable_path(process.id);
    }
    return std::nullopt;
}

}  // namespace qm::platform
