#pragma once
// Implementation of AsyncRuntime::run_blocking.

#include <boost/asio/async_result.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <exception>
#include <optional>
#include <utility>

#include "core/runtime/completion_registry.h"
#include "core/util/expected.h"

namespace qm::runtime {

namespace detail {

// "task N was cancelled".
std::string cancelled_task_text(std::uint64_t number);
// "task N panicked with message \"...\"" for a std::exception, "task N panicked" otherwise.
std::string panicked_task_text(std::uint64_t number, const std::exception_ptr& error);

// One run_blocking job: runs the work once and hands the outcome to the awaiting coroutine. A
// job that is destroyed without having run (the runtime shut down first) hands over
// "task N was cancelled" instead.
template <class F, class Outcome>
class BlockingCall {
public:
    BlockingCall(F work, std::uint64_t number, std::shared_ptr<PendingResult<Outcome>> pending)
        : work_(std::in_place, std::move(work)), number_(number), pending_(std::move(pending)) {}
    BlockingCall(BlockingCall&&) noexcept = default;
    BlockingCall& operator=(BlockingCall&&) = delete;
    ~BlockingCall() {
        if (pending_) {
            pending_->complete(Outcome(std::unexpect, TaskEnd{cancelled_task_text(number_)}));
        }
    }

    void operator()() {
        Outcome outcome = run();
        work_.reset();
        const auto pending = std::move(pending_);
        pending_.reset();
        pending->complete(std::move(outcome));
    }

private:
    Outcome run() {
        try {
            if constexpr (std::is_void_v<typename Outcome::value_type>) {
                (*work_)();
                return Outcome();
            } else {
                return Outcome(std::in_place, (*work_)());
            }
        } catch (...) {
            return Outcome(std::unexpect,
                           TaskEnd{panicked_task_text(number_, std::current_exception())});
        }
    }

    std::optional<F> work_;
    std::uint64_t number_;
    std::shared_ptr<PendingResult<Outcome>> pending_;
};

}  // namespace detail

template <class F>
asio::awaitable<Expected<std::invoke_result_t<F&>, TaskEnd>> AsyncRuntime::run_blocking(F work) {
    using Outcome = Expected<std::invoke_result_t<F&>, TaskEnd>;
    const std::uint64_t number = next_task_number();
    // Named before the co_await: GCC 12 destroys a lambda made inside it twice.
    auto initiation = [this, number, &work](auto handler) {
        auto pending = detail::register_completion<Outcome>(std::move(handler));
        if (!pending) {
            return;  // the caller's context is shutting down
        }
        // Refused once the runtime is shut down: the dropped call reports the cancellation.
        submit_blocking(
            detail::BlockingCall<F, Outcome>(std::move(work), number, std::move(pending)));
    };
    co_return co_await asio::async_initiate<const asio::use_awaitable_t<>&, void(Outcome)>(
        std::move(initiation), asio::use_awaitable);
}

}  // namespace qm::runtime
