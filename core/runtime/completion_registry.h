#pragma once
// Completions that another thread delivers to a suspended coroutine (a blocking-pool job that
// finished, a channel entry that arrived). The coroutine's handler must never be posted to an
// io_context that is gone, and a handler that is never completed must not outlive its
// io_context either (the coroutine frame inside it would leak). So every pending handler is
// registered with a service of the handler's own execution context: when that context shuts
// down, it destroys the handlers still waiting, and later completions find nothing to post.
//
// Internal to the runtime and the broadcast channel.

#include <boost/asio/associated_executor.hpp>
#include <boost/asio/execution/context.hpp>
#include <boost/asio/execution/outstanding_work.hpp>
#include <boost/asio/execution_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/prefer.hpp>
#include <boost/asio/query.hpp>

#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <utility>

namespace qm::runtime::detail {

// One registered handler, seen by the registry only as something to throw away at shut-down.
class PendingOperation {
public:
    virtual ~PendingOperation() = default;

private:
    friend class CompletionRegistry;
    // Moves the handler (and its work guard) out; called with the registry lock held. The
    // result is destroyed after the lock is released.
    virtual std::shared_ptr<void> take_abandoned() = 0;
};

// The pending handlers of one execution context.
class CompletionRegistry {
public:
    // Registers `operation`; false when the context is already shutting down.
    bool add(std::shared_ptr<PendingOperation> operation);

    // Unregisters `operation` and runs `deliver` with the registry lock held, so that the
    // context cannot finish shutting down while the handler is being posted. False (and
    // `deliver` not run) when the operation was completed before or its context shut down.
    template <class Deliver>
    bool finish(PendingOperation* operation, Deliver&& deliver) {
        std::shared_ptr<PendingOperation> keep;
        {
            std::lock_guard lock(mutex_);
            const auto found = operations_.find(operation);
            if (found == operations_.end()) {
                return false;
            }
            keep = std::move(found->second);
            operations_.erase(found);
            std::forward<Deliver>(deliver)();
        }
        return true;
    }

    // Called by the context's shut-down: refuses new operations and destroys the handlers of
    // the waiting ones.
    void shut_down();

private:
    std::mutex mutex_;
    bool closed_ = false;
    std::unordered_map<PendingOperation*, std::shared_ptr<PendingOperation>> operations_;
};

// The registry of the execution context (created on first use).
std::shared_ptr<CompletionRegistry> completion_registry_of(boost::asio::execution_context& context);

// A completion with arguments `Args`, as seen by whoever delivers it.
template <class... Args>
class PendingResult : public PendingOperation {
public:
    // Posts the handler with `args` to its executor; false when it was completed before or its
    // context has shut down (the arguments are then dropped).
    virtual bool complete(Args... args) = 0;
};

template <class Handler, class... Args>
class PendingCompletion final : public PendingResult<Args...> {
public:
    using Executor = boost::asio::associated_executor_t<Handler>;
    using WorkExecutor = std::decay_t<decltype(boost::asio::prefer(
        std::declval<const Executor&>(), boost::asio::execution::outstanding_work.tracked))>;

    PendingCompletion(Handler handler, std::shared_ptr<CompletionRegistry> registry)
        : registry_(std::move(registry)) {
        const Executor executor = boost::asio::get_associated_executor(handler);
        work_.emplace(
            boost::asio::prefer(executor, boost::asio::execution::outstanding_work.tracked));
        handler_.emplace(std::move(handler));
    }

    bool complete(Args... args) override {
        return registry_->finish(this, [&] {
            Handler handler = std::move(*handler_);
            handler_.reset();
            boost::asio::post(
                *work_, [handler = std::move(handler), ... values = std::move(args)]() mutable {
                    std::move(handler)(std::move(values)...);
                });
            work_.reset();
        });
    }

private:
    struct Abandoned {
        std::optional<Handler> handler;
        std::optional<WorkExecutor> work;
    };

    std::shared_ptr<void> take_abandoned() override {
        auto abandoned = std::make_shared<Abandoned>();
        if (handler_) {
            abandoned->handler.emplace(std::move(*handler_));
        }
        if (work_) {
            abandoned->work.emplace(std::move(*work_));
        }
        handler_.reset();
        work_.reset();
        return abandoned;
    }

    std::shared_ptr<CompletionRegistry> registry_;
    // Touched only before registration and under the registry lock.
    std::optional<Handler> handler_;
    std::optional<WorkExecutor> work_;
};

// Registers `handler` with the registry of its executor's context. None when that context is
// shutting down: the handler is then destroyed and never called.
template <class... Args, class Handler>
std::shared_ptr<PendingResult<Args...>> register_completion(Handler handler) {
    const auto executor = boost::asio::get_associated_executor(handler);
    auto registry =
        completion_registry_of(boost::asio::query(executor, boost::asio::execution::context));
    auto pending =
        std::make_shared<PendingCompletion<Handler, Args...>>(std::move(handler), registry);
    if (!registry->add(pending)) {
        return nullptr;
    }
    return pending;
}

}  // namespace qm::runtime::detail
