#pragma once
// An in-memory store of per-user values for tests and headless runs.

#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "platform/api/registry.h"

namespace qm::platform {

// Per-user values kept in memory. Keys compare exactly.
class SimRegistry final : public Registry {
public:
    // Stores (or replaces) a value.
    void set_user_value(std::string_view key, std::string_view name, RegistryValue value);
    // Removes a value; the key stays.
    void remove_user_value(std::string_view key, std::string_view name);

    std::optional<RegistryValue> read_user_value(std::string_view key,
                                                 std::string_view name) const override;

private:
    mutable std::mutex lock_;
    std::map<std::pair<std::string, std::string>, RegistryValue> values_;
};

}  // namespace qm::platform
