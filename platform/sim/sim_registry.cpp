#include "platform/sim/sim_registry.h"

namespace qm::platform {

void SimRegistry::set_user_value(std::string_view key, std::string_view name, RegistryValue value) {
    const std::lock_guard guard(lock_);
    values_.insert_or_assign({std::string(key), std::string(name)}, std::move(value));
}

void SimRegistry::remove_user_value(std::string_view key, std::string_view name) {
    const std::lock_guard guard(lock_);
    values_.erase({std::string(key), std::string(name)});
}

std::optional<RegistryValue> SimRegistry::read_user_value(std::string_view key,
                                                          std::string_view name) const {
    const std::lock_guard guard(lock_);
    const auto found = values_.find({std::string(key), std::string(name)});
    if (found == values_.end()) {
        return std::nullopt;
    }
    return found->second;
}

}  // namespace qm::platform
