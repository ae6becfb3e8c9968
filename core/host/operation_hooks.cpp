#include "core/host/operation_hooks.h"

namespace qm {

std::shared_ptr<const OperationHook> current_hook(const std::shared_ptr<OperationHookSlot>& slot) {
    return slot ? *slot->lock() : nullptr;
}

std::shared_ptr<const OpenHook> current_hook(const std::shared_ptr<OpenHookSlot>& slot) {
    return slot ? *slot->lock() : nullptr;
}

Expected<void, std::string> run_through_hook(const std::shared_ptr<OperationHookSlot>& slot,
                                             const OneShotOperation& operation) {
    const std::shared_ptr<const OperationHook> hook = current_hook(slot);
    if (hook && *hook) {
        return (*hook)(operation);
    }
    return operation();
}

}  // namespace qm
