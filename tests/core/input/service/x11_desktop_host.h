#pragma once
// The host of a desktop test over the X11 platform, and its hook thread: started with the X11
// foreground events, waited for until it runs, and stopped through its message queue.

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <utility>

#include "core/clipboard/write/service/clipboard_paste.h"
#include "core/host/host_handle.h"
#include "core/host/process_mode.h"
#include "core/input/service/desktop_paste_input.h"
#include "core/input/service/hook_thread.h"
#include "core/input/service/ll_hooks.h"
#include "core/input/service/swallow_scope.h"
#include "core/input/simulated/simulated_input.h"
#include "platform/sim/sim_desktop.h"
#include "platform/x11/x11_platform.h"
#include "tests/support/host_fakes.h"
#include "tests/support/x11_witness.h"
#include "ui/app/x11_foreground_events.h"

namespace qm::test {

// Opens the X11 desktop over `sim` into `desktop` and builds `host` on it. The paste input has
// no window facts, so every application is an unknown one and gets Ctrl+V. As in the program,
// the hooks mark the keys its own sender typed, so that the keyboard hook passes them without
// routing them: routed, a key of the program's own (the Ctrl tap that disarms the target's Alt
// menu) would be taken for the user's, and one that finds the host state locked by the thread
// that typed it resets the input routing, and with it a quick-paste session.
void open_x11_host(platform::SimDesktop& sim, platform::x11::X11Desktop& desktop, HostCore& host);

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

    // Asks a started thread to end and waits until it has let the host go; nothing when none
    // was started.
    void stop(platform::SimDesktop& sim, const HostCore& host) const {
        if (running) {
            running->store(false);
            sim.platform()->thread_messages->post_thread_message(id, {platform::kQuitMessage});
            EXPECT_TRUE(
                poll_until([&] { return !host.low_level_hooks->host_slot().lock()->has_value(); }));
        }
    }

    std::shared_ptr<std::atomic<bool>> running;
    platform::ThreadId id = 0;
};

}  // namespace qm::test
