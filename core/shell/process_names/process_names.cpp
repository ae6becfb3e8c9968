#include "core/shell/process_names/process_names.h"

#include "core/util/text.h"

namespace qm {

std::string normalize_process_exe_name(std::string_view name) {
    const std::string_view trimmed = trim_unicode(name);
    if (trimmed.empty()) {
        return {};
    }
    std::string key(trimmed);
    if (!ends_with_ascii_ci(key, ".exe")) {
        key += ".exe";
    }
    return key;
}

std::string normalize_lowercase(std::string_view name) {
    return ascii_lower(trim_unicode(name));
}

}  // namespace qm
