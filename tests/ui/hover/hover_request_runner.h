#pragma once
// Running one accepted hover request on the runtime, as the popup's owner does, with its end
// handed to the test through a promise.

#include <exception>
#include <future>
#include <memory>
#include <utility>

#include <boost/asio/awaitable.hpp>

#include "ui/hover/hover_execution.h"

namespace qm::test {

// A delay task run on the runtime, its end handed to the test.
inline boost::asio::awaitable<void> run_into(std::shared_ptr<std::promise<HoverRequestEnd>> end,
                                             std::shared_ptr<const HoverExecution> execution,
                                             HoverOwner owner, HoverPendingRequest request) {
    try {
        end->set_value(
            co_await run_hover_request(std::move(execution), std::move(owner), std::move(request)));
    } catch (...) {
        end->set_exception(std::current_exception());
    }
}

// A request the registry accepted, with the owner it was accepted for.
struct Accepted {
    HoverOwner owner;
    HoverPendingRequest request;
};

}  // namespace qm::test
