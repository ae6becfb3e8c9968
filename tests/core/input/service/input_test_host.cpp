#include "tests/core/input/service/input_test_host.h"

#include <spdlog/logger.h>
#include <spdlog/sinks/ostream_sink.h>

#include <unistd.h>

#include <atomic>
#include <fstream>
#include <future>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <utility>

#include "core/host/host_handle.h"
#include "tests/support/host_state_access.h"

namespace qm::test {

namespace {

// Whether the thread with the kernel id `thread` sleeps in the kernel now (state S of its stat
// line, after the parenthesised command name).
bool thread_sleeps(pid_t thread) {
    std::ifstream in("/proc/self/task/" + std::to_string(thread) + "/stat");
    const std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::size_t name_end = stat.rfind(')');
    return name_end != std::string::npos && name_end + 2 < stat.size() && stat[name_end + 2] == 'S';
}

}  // namespace

void act_while_held(const std::function<void(const std::function<void()>&)>& hold,
                    const std::function<void()>& act) {
    std::atomic<bool> release{false};
    std::promise<void> taken;
    std::thread holder([&] {
        hold([&] {
            taken.set_value();
            while (!release.load()) {
                std::this_thread::yield();
            }
        });
    });
    taken.get_future().wait();
    std::atomic<pid_t> actor{0};
    std::atomic<bool> done{false};
    std::thread acting([&] {
        actor.store(gettid());
        act();
        done.store(true);
    });
    while (!done.load() && (actor.load() == 0 || !thread_sleeps(actor.load()))) {
        std::this_thread::yield();
    }
    release.store(true);
    holder.join();
    acting.join();
}

InputTestHost::InputTestHost(std::shared_ptr<const WindowMoveRegistry> window_moves,
                             std::shared_ptr<const InputClock> clock) {
    host.state = fresh_host_state();
    host.input_busy = std::make_shared<std::atomic<bool>>(false);
    host.hotkey_thread = std::make_shared<Guarded<std::shared_ptr<HotkeyThreadHandle>>>();
    host.platform = desktop.platform();
    host.process_mode = std::make_shared<ProcessMode>(host.platform->system);
    fakes.install(host);
    host.log = std::make_shared<spdlog::logger>(
        "input-test", std::make_shared<spdlog::sinks::ostream_sink_mt>(log_text));
    hooks = std::make_shared<LowLevelHooks>(std::move(window_moves), std::move(clock));
    host.low_level_hooks = hooks;
}

}  // namespace qm::test
