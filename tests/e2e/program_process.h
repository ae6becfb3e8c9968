#pragma once
// The real program as the whole-process tests drive it: started on a data root under the test
// root with its output read by threads, and reached from the outside with curl, as any local
// client would.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/util/json.h"
#include "core/util/text.h"
#include "tests/support/test_root.h"

extern char** environ;

namespace qm::test {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Only a hung program reaches it.
constexpr auto kHangGuard = 60s;
// The runtime's own shut-down bound, and what a clean exit may take beyond it.
constexpr auto kExitBound = 2s + 3s;

// A started program with its standard output and error read into buffers by two threads.
class Child {
public:
    // Starts `args[0]` (looked up in PATH) with the process environment plus `env`.
    Child(const std::vector<std::string>& args,
          const std::map<std::string, std::string>& env = {}) {
        int out[2];
        int err[2];
        if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) {
            ADD_FAILURE() << "pipe";
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_adddup2(&actions, err[1], 2);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);

        std::map<std::string, std::string> variables;
        for (char** entry = environ; *entry != nullptr; ++entry) {
            const std::string text(*entry);
            const auto equals = text.find('=');
            if (equals != std::string::npos) {
                variables[text.substr(0, equals)] = text.substr(equals + 1);
            }
        }
        for (const auto& [name, value] : env) {
            variables[name] = value;
        }
        std::vector<std::string> env_texts;
        for (const auto& [name, value] : variables) {
            env_texts.push_back(name + "=" + value);
        }
        std::vector<char*> argv;
        for (const std::string& arg : args) {
            argv.push_back(const_cast<char*>(arg.c_str()));
        }
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (std::string& text : env_texts) {
            envp.push_back(text.data());
        }
        envp.push_back(nullptr);

        const int spawned =
            ::posix_spawnp(&pid_, args[0].c_str(), &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        ::close(err[1]);
        if (spawned != 0) {
            ADD_FAILURE() << "cannot start " << args[0];
            ::close(out[0]);
            ::close(err[0]);
            pid_ = -1;
            return;
        }
        shared_ = std::make_shared<Shared>();
        readers_.emplace_back(read_into, out[0], shared_, &Shared::out);
        readers_.emplace_back(read_into, err[0], shared_, &Shared::err);
        waiter_ = std::thread([pid = pid_, shared = shared_] {
            int status = 0;
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            std::lock_guard lock(shared->mutex);
            shared->status = status;
            shared->changed.notify_all();
        });
    }

    ~Child() {
        if (pid_ > 0 && !exit_status(0ms)) {
            ::kill(pid_, SIGKILL);
        }
        if (waiter_.joinable()) {
            waiter_.join();
        }
        for (std::thread& reader : readers_) {
            reader.join();
        }
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    void send_signal(int signal) { ::kill(pid_, signal); }
    pid_t pid() const { return pid_; }

    // Waits until the standard output (or error) holds `text`; false after the guard or when the
    // program ended without writing it.
    bool wait_for_out(const std::string& text) { return wait_for(&Shared::out, text); }
    bool wait_for_err(const std::string& text) { return wait_for(&Shared::err, text); }

    // The wait status once the program ended within `limit`; none before.
    std::optional<int> exit_status(Clock::duration limit) {
        std::unique_lock lock(shared_->mutex);
        shared_->changed.wait_for(lock, limit, [&] { return shared_->status.has_value(); });
        return shared_->status;
    }
    // The exit code once the program ended normally within the guard; -1 otherwise.
    int exit_code() {
        const auto status = exit_status(kHangGuard);
        return status && WIFEXITED(*status) ? WEXITSTATUS(*status) : -1;
    }

    // Everything read so far; complete once the program ended and the readers are done.
    std::string out() {
        std::lock_guard lock(shared_->mutex);
        return shared_->out;
    }
    std::string err() {
        std::lock_guard lock(shared_->mutex);
        return shared_->err;
    }
    // The standard output after the program ended and its pipes were drained.
    std::string finished_out() {
        (void)exit_code();
        std::unique_lock lock(shared_->mutex);
        shared_->changed.wait_for(lock, kHangGuard, [&] { return shared_->closed == 2; });
        return shared_->out;
    }

private:
    struct Shared {
        std::mutex mutex;
        std::condition_variable changed;
        std::string out;
        std::string err;
        int closed = 0;
        std::optional<int> status;
    };

    static void read_into(int fd, std::shared_ptr<Shared> shared, std::string Shared::*buffer) {
        char chunk[4096];
        for (;;) {
            const ssize_t got = ::read(fd, chunk, sizeof chunk);
            if (got < 0 && errno == EINTR) {
                continue;
            }
            std::lock_guard lock(shared->mutex);
            if (got <= 0) {
                ++shared->closed;
                shared->changed.notify_all();
                break;
            }
            ((*shared).*buffer).append(chunk, static_cast<std::size_t>(got));
            shared->changed.notify_all();
        }
        ::close(fd);
    }

    // False also once the program closed its output without writing the text.
    bool wait_for(std::string Shared::*buffer, const std::string& text) {
        std::unique_lock lock(shared_->mutex);
        const auto found = [&] { return ((*shared_).*buffer).find(text) != std::string::npos; };
        shared_->changed.wait_for(lock, kHangGuard,
                                  [&] { return found() || shared_->closed == 2; });
        return found();
    }

    pid_t pid_ = -1;
    std::shared_ptr<Shared> shared_;
    std::vector<std::thread> readers_;
    std::thread waiter_;
};

// A port on 127.0.0.1 that was free a moment ago.
inline std::uint16_t free_port() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

// Runs curl with the arguments and returns what it printed (the test fails when it fails).
inline std::string curl(const std::vector<std::string>& args) {
    std::vector<std::string> command = {"curl", "-s", "-S", "--max-time", "60"};
    command.insert(command.end(), args.begin(), args.end());
    Child child(command);
    std::string out = child.finished_out();
    EXPECT_EQ(child.exit_code(), 0) << child.err();
    return out;
}

// What the sqlite3 shell prints for a statement on a store, or none when it fails (the test
// fails). The program writes to its store at any time: the shell waits for a write in progress to
// end (a busy time-out) instead of failing with "database is locked".
inline std::optional<std::string> sqlite_output(const std::filesystem::path& database,
                                                const std::string& sql) {
    Child child({"sqlite3", "-cmd", ".timeout 30000", database.string(), sql});
    std::string out = child.finished_out();
    if (child.exit_code() != 0) {
        ADD_FAILURE() << sql << ": " << child.err();
        return std::nullopt;
    }
    return out;
}

// Watches for the file without pausing (a store's write transaction, whose rollback journal it
// may be, lasts milliseconds) until it exists; false once `stop` is set or the hang guard passed.
inline bool wait_for_path(const std::filesystem::path& path,
                          const std::atomic<bool>* stop = nullptr) {
    const auto deadline = Clock::now() + kHangGuard;
    std::error_code error;
    while (!std::filesystem::exists(path, error)) {
        if (Clock::now() > deadline || (stop != nullptr && stop->load())) {
            return false;
        }
    }
    return true;
}

// One route's reply: its HTTP status and its body.
struct RouteReply {
    int status = 0;
    std::string body;

    // The body as JSON; a failure of the test when it is none.
    Json json() const {
        try {
            return Json::parse(body);
        } catch (const Json::exception&) {
            ADD_FAILURE() << status << " " << body;
            return Json();
        }
    }
};

// The program on its own data root (none: the one a user's start finds), serving on a port picked
// for it, started with the mode's options (headless, or a live test instance), any further arguments and environment variables.
class ProgramHost {
public:
    ProgramHost(std::filesystem::path data_root, std::vector<std::string> mode_args,
                std::vector<std::string> extra_args = {},
                std::map<std::string, std::string> extra_env = {})
        : data_root_(std::move(data_root)), port_(free_port()) {
        std::vector<std::string> args = {built_file(QM_BINARY)};
        args.insert(args.end(), mode_args.begin(), mode_args.end());
        if (!data_root_.empty()) {
            args.insert(args.end(), {"--data-root", data_root_.string()});
        }
        args.insert(args.end(), {"--api-port", std::to_string(port_)});
        args.insert(args.end(), extra_args.begin(), extra_args.end());
        std::map<std::string, std::string> env = {
            {"SPDLOG_LEVEL", "info"}, {"NO_COLOR", "1"}, {"STOWLARK_TEST_ROOT", test::test_root()}};
        env.merge(extra_env);
        process_ = std::make_unique<Child>(args, env);
    }

    // Waits until the API listens; false (with the program's output) when it never does.
    ::testing::AssertionResult ready() {
        const std::string line =
            "Loopback API server listening on 127.0.0.1:" + std::to_string(port_);
        if (process_->wait_for_err(line)) {
            return ::testing::AssertionSuccess();
        }
        return ::testing::AssertionFailure() << process_->err();
    }

    // Whether a process accepts connections on the port now (no failure when none does: a
    // restarted program's replacement starts listening a moment after the old one ended).
    bool accepts_connections() const {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            return false;
        }
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<std::uint16_t>(port_));
        const bool connected =
            ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
        ::close(fd);
        return connected;
    }

    std::string url(std::string_view path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
    }

    // One RPC call; the reply envelope.
    Json rpc(std::string_view method, const Json& params = nullptr) {
        Json request = {{"id", "e2e-" + std::to_string(++calls_)}, {"method", std::string(method)}};
        if (!params.is_null()) {
            request["params"] = params;
        }
        const std::string reply =
            curl({"-X", "POST", url("/api/rpc"), "-H", "Content-Type: application/json",
                  "--data-binary", dump_json_compact(request)});
        try {
            return Json::parse(reply);
        } catch (const Json::exception&) {
            ADD_FAILURE() << method << " answered " << reply;
            return Json();
        }
    }
    // The result of a call that must succeed.
    Json ok(std::string_view method, const Json& params = nullptr) {
        const Json reply = rpc(method, params);
        EXPECT_EQ(reply.value("ok", false), true) << method << ": " << reply.dump();
        return reply.value("result", Json());
    }

    // The route's reply to `method` with a JSON `body` (none when empty).
    RouteReply request(const std::string& method, std::string_view path,
                       const std::string& body = {}) {
        std::vector<std::string> args = {"-X", method, url(path), "-w", "\n%{http_code}"};
        if (!body.empty()) {
            args.insert(args.end(),
                        {"-H", "Content-Type: application/json", "--data-binary", body});
        }
        const std::string out = curl(args);
        const std::size_t end = out.rfind('\n');
        return {std::stoi(out.substr(end + 1)), out.substr(0, end)};
    }

    std::uint16_t port() const { return port_; }
    Child& process() { return *process_; }

private:
    std::filesystem::path data_root_;
    std::uint16_t port_;
    std::unique_ptr<Child> process_;
    int calls_ = 0;
};

}  // namespace qm::test
