#include "platform/api/input_hooks.h"

#include <utility>

#include "core/util/expected.h"

namespace qm::platform {

HookHandle::HookHandle(Remover remover) : remover_(std::move(remover)) {}

HookHandle::HookHandle(HookHandle&& other) noexcept : remover_(std::exchange(other.remover_, {})) {}

HookHandle& HookHandle::operator=(HookHandle&& other) noexcept {
    if (this != &other) {
        (void)remove();
        remover_ = std::exchange(other.remover_, {});
    }
    return *this;
}

HookHandle::~HookHandle() {
    (void)remove();
}

bool HookHandle::installed() const {
    return static_cast<bool>(remover_);
}

Expected<void, std::string> HookHandle::remove() {
    if (!remover_) {
        return {};
    }
    const Remover remover = std::exchange(remover_, {});
    return remover();
}

InputHooks::~InputHooks() = default;

void InputHooks::set_swallow_scope(const SwallowScope& /*scope*/) {}

}  // namespace qm::platform
