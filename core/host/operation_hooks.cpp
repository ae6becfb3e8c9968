#include "core/host/operation_hooks.h"

#include <utility>

namespace qm {
namespace {

Expected<void, std::string> run_through(const std::shared_ptr<const OperationHook>& hook,
                                        const OneShotOperation& operation) {
    if (hook && *hook) {
        return (*hook)(operation);
    }
    return operation();
}

}  // namespace

OperationHooks::OperationHooks(ActionHooks hooks) : hooks_(std::move(hooks)) {}

Expected<void, std::string> OperationHooks::clipboard_write(
    const OneShotOperation& operation) const {
    return run_through(hooks_.clipboard_write, operation);
}

Expected<void, std::string> OperationHooks::input(const OneShotOperation& operation) const {
    return run_through(hooks_.input, operation);
}

}  // namespace qm
