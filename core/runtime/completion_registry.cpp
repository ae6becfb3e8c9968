#include "core/runtime/completion_registry.h"

#include <vector>

namespace qm::runtime::detail {

namespace {

// Ties a registry to the life of its execution context: the context shuts its services down
// before it destroys anything, and this one then throws away the handlers still waiting, while
// the executors they hold are still valid.
class CompletionRegistryService : public boost::asio::execution_context::service {
public:
    static inline boost::asio::execution_context::id id;

    explicit CompletionRegistryService(boost::asio::execution_context& context)
        : boost::asio::execution_context::service(context),
          registry_(std::make_shared<CompletionRegistry>()) {}

    const std::shared_ptr<CompletionRegistry>& registry() const { return registry_; }

private:
    void shutdown() override { registry_->shut_down(); }

    std::shared_ptr<CompletionRegistry> registry_;
};

}  // namespace

bool CompletionRegistry::add(std::shared_ptr<PendingOperation> operation) {
    std::lock_guard lock(mutex_);
    if (closed_) {
        return false;
    }
    PendingOperation* key = operation.get();
    operations_.emplace(key, std::move(operation));
    return true;
}

void CompletionRegistry::shut_down() {
    std::vector<std::shared_ptr<void>> abandoned;
    std::vector<std::shared_ptr<PendingOperation>> operations;
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
        abandoned.reserve(operations_.size());
        operations.reserve(operations_.size());
        for (auto& [key, operation] : operations_) {
            abandoned.push_back(operation->take_abandoned());
            operations.push_back(std::move(operation));
        }
        operations_.clear();
    }
    // Destroying a handler destroys the coroutine waiting in it, whose destructors may send on
    // a channel or complete other operations: never under the lock.
    abandoned.clear();
}

std::shared_ptr<CompletionRegistry> completion_registry_of(
    boost::asio::execution_context& context) {
    return boost::asio::use_service<CompletionRegistryService>(context).registry();
}

}  // namespace qm::runtime::detail
