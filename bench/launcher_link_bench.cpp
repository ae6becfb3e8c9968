// One call to the launcher over the real link: call_launcher_method on a picked session, the
// request written by the socket server's writer, answered by a launcher thread over the Unix
// socket and delivered back by the server's reader. Goal: a round trip's median (p50_us) at most
// 1 ms. The eight-thread case makes 10,000 calls at once through one session and counts the
// calls that did not get their own answer (failed: the goal is 0).

#include <benchmark/benchmark.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <barrier>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/launcher/link/launcher_link_calls.h"
#include "core/launcher/server/launcher_socket.h"
#include "core/launcher/server/pipe_rpc_server.h"
#include "core/util/json.h"
#include "core/util/unique_fd.h"
#include "tests/support/socket_folder.h"

namespace qm {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int kEightThreadCalls = 10'000;
constexpr int kThreads = 8;

bool read_exact(int fd, char* out, std::size_t count) {
    while (count > 0) {
        const ssize_t got = ::recv(fd, out, count, 0);
        if (got <= 0) {
            return false;
        }
        out += got;
        count -= static_cast<std::size_t>(got);
    }
    return true;
}

// The launcher: answers the ping with "pong" and every other request with its own params.
class EchoLauncher {
public:
    explicit EchoLauncher(const std::filesystem::path& socket)
        : fd_(test::connect_unix_socket(socket)) {
        if (!fd_) {
            return;
        }
        thread_ = std::thread([this] { serve(); });
    }
    ~EchoLauncher() {
        ::shutdown(fd_.get(), SHUT_RDWR);
        if (thread_.joinable()) {
            thread_.join();
        }
    }
    bool connected() const { return static_cast<bool>(fd_); }

private:
    void serve() {
        std::string body;
        for (;;) {
            unsigned char header[4];
            if (!read_exact(fd_.get(), reinterpret_cast<char*>(header), 4)) {
                return;
            }
            body.resize(read_pipe_frame_length(header));
            if (!read_exact(fd_.get(), body.data(), body.size())) {
                return;
            }
            auto message = decode_pipe_message(body);
            if (!message || message->type != kPipeTypeRequest) {
                continue;
            }
            const Json payload = message->method == "ulvoran.ping"
                                     ? Json("pong")
                                     : message->payload.value_or(Json(nullptr));
            const auto frame = encode_pipe_frame(
                PipeRpcMessage{.type = "response", .id = message->id, .payload = payload});
            if (!frame || ::send(fd_.get(), frame->data(), frame->size(), MSG_NOSIGNAL) !=
                              static_cast<ssize_t>(frame->size())) {
                return;
            }
        }
    }

    UniqueFd fd_;
    std::thread thread_;
};

// The server on a folder of the test root with one connected, ready launcher; made once.
struct LinkRig {
    LinkRig() {
        auto started = start_pipe_rpc_server(PipeRpcServerOptions{
            .pipe_names = {std::string(kLauncherPrimaryPipeName)},
            .runtime_folder = folder,
            .link = link,
            .handler = [](const PipeRpcMessage&) { return std::optional<PipeRpcMessage>(); },
        });
        if (!started || started->empty()) {
            return;
        }
        server.emplace(started->front());
        launcher = std::make_unique<EchoLauncher>(
            launcher_socket_path(folder, "", kLauncherPrimaryPipeName));
        const auto deadline = Clock::now() + 10s;
        while (!(session = pick_launcher_session(link->registry)) && Clock::now() < deadline) {
            std::this_thread::yield();
        }
    }
    ~LinkRig() {
        link->verb_rpc_stop.request();
        launcher.reset();
        if (server) {
            (void)server->wait_until_ended(5s);
        }
    }

    test::SocketFolder socket_folder{"qm-bench-"};
    std::filesystem::path folder = socket_folder.path();
    std::shared_ptr<LauncherLink> link = std::make_shared<LauncherLink>();
    std::optional<PipeRpcServerThread> server;
    std::unique_ptr<EchoLauncher> launcher;
    std::shared_ptr<LauncherSession> session;
};

LinkRig& rig() {
    static LinkRig made;
    return made;
}

// One call; its round trip in microseconds, negative when it did not get its own answer.
double timed_call(LauncherSession& session, int index) {
    const Json params = {{"Value", index}};
    const auto start = Clock::now();
    const auto reply = call_launcher_method(session, "ulvoran.getActionStepsSummary", params, 5s);
    const double micros = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
    return reply && *reply == params ? micros : -1.0;
}

double percentile(std::vector<double> values, double share) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    return values[static_cast<std::size_t>(share * static_cast<double>(values.size() - 1))];
}

void set_figures(benchmark::State& state, const std::vector<double>& latencies) {
    std::vector<double> answered;
    for (const double micros : latencies) {
        if (micros >= 0) {
            answered.push_back(micros);
        }
    }
    state.counters["p50_us"] = percentile(answered, 0.50);
    state.counters["p99_us"] = percentile(answered, 0.99);
    state.counters["failed"] = static_cast<double>(latencies.size() - answered.size());
}

void BM_LauncherCallRoundTrip(benchmark::State& state) {
    LinkRig& link = rig();
    if (!link.session) {
        state.SkipWithError("no launcher session");
        return;
    }
    std::vector<double> latencies;
    int index = 0;
    for (auto _ : state) {
        latencies.push_back(timed_call(*link.session, ++index));
    }
    set_figures(state, latencies);
}
BENCHMARK(BM_LauncherCallRoundTrip)
    ->Iterations(10'000)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

std::mutex merged_lock;
std::vector<double> merged;
std::barrier all_done(kThreads);

void BM_LauncherCallsFromEightThreads(benchmark::State& state) {
    LinkRig& link = rig();
    if (!link.session) {
        state.SkipWithError("no launcher session");
        return;
    }
    std::vector<double> latencies;
    int index = static_cast<int>(state.thread_index()) * kEightThreadCalls;
    for (auto _ : state) {
        latencies.push_back(timed_call(*link.session, ++index));
    }
    {
        const std::lock_guard lock(merged_lock);
        merged.insert(merged.end(), latencies.begin(), latencies.end());
    }
    all_done.arrive_and_wait();
    // Counters add up over the threads: only the first reports the figures of all calls.
    if (state.thread_index() == 0) {
        set_figures(state, merged);
        state.counters["calls"] = static_cast<double>(merged.size());
    }
}
BENCHMARK(BM_LauncherCallsFromEightThreads)
    ->Threads(kThreads)
    ->Iterations(kEightThreadCalls / kThreads)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qm
