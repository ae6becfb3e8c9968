#pragma once
// The hook thread of a desktop test: started over the X11 platform with the X11 foreground
// events, waited for until it runs, and stopped through its message queue.

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

#include "core/host/host_core.h"
#include "core/input/service/hook_thread.h"
#include "core/input/service/ll_hooks.h"
#include "core/input/service/swallow_scope.h"
#include "platform/sim/sim_desktop.h"
#include "platform/x11/x11_platform.h"
#include "tests/support/x11_witness.h"
#include "ui/app/x11_foreground_events.h"

namespace qm::test {

struct X11HookThread {
    // Starts the host's hook thread (the host has its low-level hooks) and waits for its id.
    void start(HostCore& host, const platform::x11::X11Desktop& desktop) {
        running = start_ll_hooks_thread(
            host, make_hook_thread_body(std::make_shared<X11ForegroundEvents>(desktop.windows)));
        ASSERT_TRUE(
            poll_until([&] { return host.low_level_hooks->hooks_thread_id().load() != 0; }));
        id = host.low_level_hooks->hooks_thread_id().load();
    }

    // Applies the routing's swallow scope and waits until the hook thread has its grabs in place
    // (it is back waiting on its queue).
    void apply_scope(HostCore& host, platform::SimDesktop& sim) const {
        refresh_swallow_scope(host);
        ASSERT_TRUE(sim.wait_until_idle(id));
    }

    // Asks a started thread to end; nothing when none was started.
    void stop(platform::SimDesktop& sim) const {
        if (running) {
            running->store(false);
            sim.platform()->thread_messages->post_thread_message(id, {platform::kQuitMessage});
        }
    }

    std::shared_ptr<std::atomic<bool>> running;
    platform::ThreadId id = 0;
};

}  // namespace qm::test
