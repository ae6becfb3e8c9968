#pragma once
// A host built by hand over the simulated desktop for the input tests: every shared member the
// hooks and the hotkey application touch, and fakes of the services the test programs.

#include <spdlog/logger.h>
#include <spdlog/sinks/ostream_sink.h>

#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <utility>

#include "core/host/host_handle.h"
#include "core/host/process_mode.h"
#include "core/input/hotkeys/hotkey_thread_handle.h"
#include "core/input/service/ll_hooks.h"
#include "platform/sim/sim_desktop.h"
#include "tests/support/host_fakes.h"

namespace qm::test {

// Holds a lock on another thread from construction to destruction, so that the code under test
// meets a lock that is really taken (and must not wait for it).
class LockHeldElsewhere {
public:
    // `hold` takes the lock, calls `wait` while it holds it, and releases it on return.
    explicit LockHeldElsewhere(std::function<void(const std::function<void()>&)> hold) {
        std::promise<void> taken;
        std::future<void> taken_future = taken.get_future();
        thread_ = std::thread([this, hold = std::move(hold), taken = std::move(taken)]() mutable {
            hold([&] {
                taken.set_value();
                release_future_.wait();
            });
        });
        taken_future.wait();
    }
    ~LockHeldElsewhere() {
        release_.set_value();
        thread_.join();
    }
    LockHeldElsewhere(const LockHeldElsewhere&) = delete;
    LockHeldElsewhere& operator=(const LockHeldElsewhere&) = delete;

private:
    std::promise<void> release_;
    std::shared_future<void> release_future_ = release_.get_future().share();
    std::thread thread_;
};

// Runs `act` on a thread of its own while `hold` keeps a lock on another (as LockHeldElsewhere
// does), and lets the lock go once `act` has returned or its thread sleeps, as a thread that
// waits for the lock does. For code that must wait for a busy lock rather than give up: code
// that gives up returns while the lock is still held.
void act_while_held(const std::function<void(const std::function<void()>&)>& hold,
                    const std::function<void()>& act);

struct InputTestHost {
    explicit InputTestHost(std::shared_ptr<const WindowMoveRegistry> window_moves = nullptr,
                           std::shared_ptr<const InputClock> clock = nullptr);

    // The hooks keep a copy of the host they serve, and the host holds the hooks: the slot is
    // emptied so that the two go with the test.
    ~InputTestHost() { hooks->host_slot().lock()->reset(); }
    InputTestHost(const InputTestHost&) = delete;
    InputTestHost& operator=(const InputTestHost&) = delete;

    std::string log() const {
        host.log->flush();
        return log_text.str();
    }

    platform::SimDesktop desktop;
    FakeServices fakes;
    std::ostringstream log_text;
    HostCore host;
    std::shared_ptr<LowLevelHooks> hooks;
};

}  // namespace qm::test
