// The clipboard on a real X server (run it under scripts/with-xvfb; without DISPLAY every case
// is skipped): how soon an owner change reaches the change callback, and how fast 10 MiB go
// through INCR when another program owns the content and when we do.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "platform/x11/x11_clipboard.h"

// Passed unchanged to posix_spawnp, so xclip inherits DISPLAY and connects to the same server as
// the clipboard being measured.
extern char** environ;

namespace {

using qm::platform::Clipboard;
using Clock = std::chrono::steady_clock;

// Sets the payload, the size check after each read and the throughput figure alike, so the three
// change together.
constexpr std::size_t kLargeBytes = 10 * 1024 * 1024;
// Serves as xclip's -t target, as the format written and as the format read; a read finds the
// bytes only while these agree.
constexpr std::string_view kBenchFormat = "StowLark.Bench.Large";

// A null result means the state already carries its skip reason, so the caller just returns.
// Otherwise the caller owns the clipboard.
std::unique_ptr<Clipboard> open_or_skip(benchmark::State& state) {
    if (std::getenv("DISPLAY") == nullptr) {
        state.SkipWithError("needs an X display (run under scripts/with-xvfb)");
        return nullptr;
    }
    auto clipboard =
        qm::platform::open_x11_clipboard("", static_cast<qm::platform::ProcessId>(getpid()));
    if (!clipboard) {
        state.SkipWithError(clipboard.error().message.c_str());
        return nullptr;
    }
    return std::move(*clipboard);
}

// Repeats the alphabet: index 25 gives 'z', index 26 starts again at 'a', and the last index,
// 10485759, gives 'l' (remainder 11).
std::string large_bytes() {
    std::string bytes(kLargeBytes, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<char>('a' + i % 26);
    }
    return bytes;
}

// Waits for the change callback after each owner change.
class ChangeWaiter {
public:
    explicit ChangeWaiter(Clipboard& clipboard)
        : subscription_(clipboard.subscribe([this](std::uint32_t) {
              std::lock_guard guard(lock_);
              // A running count rather than a flag: a change that lands between changes() and
              // wait_beyond() still shows as a higher number and is not lost.
              ++changes_;
              changed_.notify_all();
          })) {}
    std::uint64_t changes() {
        std::lock_guard guard(lock_);
        return changes_;
    }
    // Take `seen` from changes() before causing the change. The predicate is tested before
    // sleeping, so a callback that has already run returns true at once; false means 30 seconds
    // passed without one.
    bool wait_beyond(std::uint64_t seen) {
        std::unique_lock guard(lock_);
        return changed_.wait_for(guard, std::chrono::seconds(30), [&] { return changes_ > seen; });
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    std::uint64_t changes_ = 0;
    // Declared last on purpose: the mutex, condition variable and counter exist before the
    // callback can first run, and the subscription is destroyed before them.
    std::unique_ptr<qm::platform::ClipboardSubscription> subscription_;
};

double percentile(std::vector<double> samples, double p) {
    if (samples.empty()) {
        return 0;
    }
    std::sort(samples.begin(), samples.end());
    const auto at = static_cast<std::size_t>(p * static_cast<double>(samples.size() - 1));
    return samples[at];
}

// Another client takes CLIPBOARD; timed from its request to our callback. Counters: p50 and p99
// in microseconds.
void BM_OwnerChangeToCallback(benchmark::State& state) {
    const auto clipboard = open_or_skip(state);
    if (!clipboard) {
        return;
    }
    // A connection of its own makes this a separate client to the server, as another program would
    // be.
    xcb_connection_t* other = xcb_connect(nullptr, nullptr);
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(other)).data;
    const xcb_window_t window = xcb_generate_id(other);
    // The window is never mapped; it exists because a selection owner has to be a window.
    xcb_create_window(other, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, screen->root_visual, 0, nullptr);
    // 9 is the length of "CLIPBOARD", and the 0 before it lets the server create the atom if it
    // does not exist yet. The reply is heap memory that belongs to the caller, hence the free once
    // the atom is copied out.
    xcb_intern_atom_reply_t* atom =
        xcb_intern_atom_reply(other, xcb_intern_atom(other, 0, 9, "CLIPBOARD"), nullptr);
    const xcb_atom_t selection = atom->atom;
    std::free(atom);
    ChangeWaiter waiter(*clipboard);
    std::vector<double> samples;
    for (auto _ : state) {
        // Read before the request goes out; read afterwards, the count could already include this
        // change and the wait would run to its timeout.
        const std::uint64_t seen = waiter.changes();
        const auto start = Clock::now();
        xcb_set_selection_owner(other, window, selection, XCB_CURRENT_TIME);
        // xcb only buffers the request; without the flush it could stay in this process while the
        // wait runs out.
        xcb_flush(other);
        if (!waiter.wait_beyond(seen)) {
            state.SkipWithError("no change callback");
            break;
        }
        const std::chrono::duration<double> took = Clock::now() - start;
        state.SetIterationTime(took.count());
        samples.push_back(took.count() * 1e6);
    }
    state.counters["p50_us"] = percentile(samples, 0.50);
    state.counters["p99_us"] = percentile(samples, 0.99);
    xcb_disconnect(other);
}
// Manual time takes the figure given to SetIterationTime, which leaves the bookkeeping around it
// out. The fixed 2000 iterations leave 20 samples above the p99 index.
BENCHMARK(BM_OwnerChangeToCallback)->UseManualTime()->Iterations(2000);

// xclip owns 10 MiB under a private target; each iteration reads them (TARGETS, then INCR).
void BM_Read10MiBFromAnotherProgram(benchmark::State& state) {
    const auto clipboard = open_or_skip(state);
    if (!clipboard) {
        return;
    }
    // The process id keeps the files of benchmark processes running side by side apart.
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("qm-x11clip-bench-" + std::to_string(getpid()));
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before xclip is started to read it.
    std::ofstream(file, std::ios::binary) << large_bytes();
    ChangeWaiter waiter(*clipboard);
    const std::uint64_t seen = waiter.changes();
    const std::string target(kBenchFormat);
    const std::string path = file.string();
    // -quiet keeps xclip in the foreground, so the spawned pid remains the selection owner and the
    // later kill and waitpid reach it. The null entry ends the list.
    const char* argv[] = {"xclip",        "-selection", "clipboard",  "-quiet", "-t",
                          target.c_str(), "-i",         path.c_str(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t xclip = 0;
    // A failed start does not return early, because the file actions and the temporary file still
    // have to be released below.
    if (posix_spawnp(&xclip, "xclip", &actions, nullptr, const_cast<char**>(argv), environ) != 0) {
        state.SkipWithError("xclip cannot be started");
    }
    posix_spawn_file_actions_destroy(&actions);
    // Reading starts only after an ownership change is seen, since xclip takes the selection some
    // time after the spawn returns.
    if (xclip != 0 && waiter.wait_beyond(seen)) {
        for (auto _ : state) {
            const auto read = clipboard->read_format(kBenchFormat);
            // Three outcomes are told apart in order: the read failed, it gave no content, or the
            // content has the wrong length. Only the length is compared, not the bytes.
            if (!read || !read->has_value() || (*read)->size() != kLargeBytes) {
                state.SkipWithError("the read did not give the 10 MiB");
                break;
            }
        }
        state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kLargeBytes));
    }
    if (xclip != 0) {
        kill(xclip, SIGTERM);
        // Collects the exit status, so no zombie process is left behind.
        waitpid(xclip, nullptr, 0);
    }
    std::filesystem::remove(file);
}
// Real time, because much of the transfer is spent waiting for another process, which this
// process's CPU time would not show.
BENCHMARK(BM_Read10MiBFromAnotherProgram)->Unit(benchmark::kMillisecond)->UseRealTime();

// Each iteration writes 10 MiB (taking the selection) and a second clipboard of ours, as another
// client, reads them back through INCR.
void BM_Write10MiBAndServeIt(benchmark::State& state) {
    const auto writer = open_or_skip(state);
    // The reader is opened only if the writer was, so the one null test below covers both.
    const auto reader = writer ? open_or_skip(state) : nullptr;
    if (!reader) {
        return;
    }
    // Built once outside the loop, so generating the 10 MiB is not part of the measured time.
    const std::vector<qm::platform::ClipboardEntry> entries = {
        {std::string(kBenchFormat), large_bytes()}};
    for (auto _ : state) {
        // Rewriting in each iteration puts the write and the read back into one measured time,
        // while the throughput counts the 10 MiB once.
        if (!writer->write(entries, {})) {
            state.SkipWithError("the write failed");
            break;
        }
        const auto read = reader->read_format(kBenchFormat);
        if (!read || !read->has_value() || (*read)->size() != kLargeBytes) {
            state.SkipWithError("the served content did not arrive whole");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kLargeBytes));
}
BENCHMARK(BM_Write10MiBAndServeIt)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
