#include "platform/api/environment.h"

#include <unistd.h>

namespace qm::platform {

std::optional<std::string_view> Environment::get(std::string_view name) const {
    const auto found = variables.find(name);
    if (found == variables.end()) {
        return std::nullopt;
    }
    return std::string_view(found->second);
}

Environment process_environment() {
    Environment env;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        const std::string_view text(*entry);
        const std::size_t equals = text.find('=');
        if (equals == std::string_view::npos || equals == 0) {
            continue;
        }
        // The first definition wins, as getenv() finds it.
        env.variables.emplace(std::string(text.substr(0, equals)),
                              std::string(text.substr(equals + 1)));
    }
    return env;
}

}  // namespace qm::platform
