#pragma once
// The environment variables a module reads, handed to it as a value so that tests give their
// own instead of the real process environment.

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace qm::platform {

// A snapshot of environment variables: name to raw value (the bytes as the system holds them,
// which need not be valid UTF-8).
struct Environment {
    std::map<std::string, std::string, std::less<>> variables;

    // The raw value of the variable; none when it is not set.
    std::optional<std::string_view> get(std::string_view name) const;
};

// The variables of the running process at the moment of the call.
Environment process_environment();

}  // namespace qm::platform
