#pragma once
// Per-user values that the system keeps for programs, read by key and value name (on Windows
// the registry under the current user; on Linux a small key-value store of our own).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace qm::platform {

// A stored value: a 32-bit number or a text.
using RegistryValue = std::variant<std::uint32_t, std::string>;

// Read access to the per-user values.
class Registry {
public:
    virtual ~Registry();

    // The value `name` under `key` ("Software\Microsoft\Accessibility"); none when the key or
    // the value does not exist or cannot be read.
    virtual std::optional<RegistryValue> read_user_value(std::string_view key,
                                                         std::string_view name) const = 0;
};

}  // namespace qm::platform
