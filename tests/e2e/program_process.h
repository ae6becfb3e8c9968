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
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_set>
#include <utility>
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

// What a failed test prints of each program under test it ran (a Child marked with `watch`): at
// the test's end, once, the program's window report as it last wrote it and the last lines it
// wrote to standard error (and to its log file, when a replacement it handed on to wrote there),
// so that a failure in CI can be read without a rerun. The last kRecordLines lines, each cut at
// kRecordLineBytes, keep a CI log readable.
inline constexpr std::size_t kRecordLines = 100;
inline constexpr std::size_t kRecordLineBytes = 1000;

// Calls `visit` with each line of `text`, without its line end.
template <typename Visit>
void for_each_line(std::string_view text, Visit&& visit) {
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        visit(text.substr(start, end - start));
        start = end + 1;
    }
}

// The last `count` lines of `text`, each cut at kRecordLineBytes (on a character's first byte),
// after a line that says how many of how many they are.
inline std::string last_lines(std::string_view text, std::size_t count) {
    std::vector<std::string_view> lines;
    for_each_line(text, [&](std::string_view line) { lines.push_back(line); });
    const std::size_t first = lines.size() > count ? lines.size() - count : 0;
    std::string out = "(the last " + std::to_string(lines.size() - first) + " of " +
                      std::to_string(lines.size()) + " lines)\n";
    for (std::size_t i = first; i < lines.size(); ++i) {
        std::string_view line = lines[i];
        if (line.size() > kRecordLineBytes) {
            std::size_t cut = kRecordLineBytes;
            while (cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) {
                --cut;
            }
            out.append(line.substr(0, cut)).append(" [cut]\n");
        } else {
            out.append(line).append("\n");
        }
    }
    return out;
}

// The records of the programs under test in the running test: each program's record is taken when
// its Child goes (the program has ended then, or is killed), the record of one still running when
// the test ends; ProgramRecordPrinter prints them when the test failed.
class ProgramRecords {
public:
    static ProgramRecords& instance() {
        static ProgramRecords records;
        return records;
    }
    void running(const void* child, std::function<std::string()> record) {
        std::lock_guard lock(mutex_);
        running_[child] = std::move(record);
    }
    void ended(const void* child, std::string record) {
        std::lock_guard lock(mutex_);
        running_.erase(child);
        ended_.push_back(std::move(record));
    }
    // Forgets the records of the programs that ended.
    void forget() {
        std::lock_guard lock(mutex_);
        ended_.clear();
    }
    // The records so far, those of the programs still running taken now; the ended ones are
    // forgotten.
    std::vector<std::string> take() {
        std::lock_guard lock(mutex_);
        std::vector<std::string> records = std::exchange(ended_, {});
        for (const auto& [child, record] : running_) {
            records.push_back(record());
        }
        return records;
    }

private:
    std::mutex mutex_;
    std::map<const void*, std::function<std::string()>> running_;
    std::vector<std::string> ended_;
};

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
        const bool running = pid_ > 0 && !exit_status(0ms);
        if (running) {
            ::kill(pid_, SIGKILL);
        }
        if (waiter_.joinable()) {
            waiter_.join();
        }
        for (std::thread& reader : readers_) {
            reader.join();
        }
        if (watch_) {
            ProgramRecords::instance().ended(this, record(running));
        }
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    // Marks the child as a program under test, named `label` in the record a failed test prints
    // of it: what it wrote to standard error, the window report it writes (`report`, if any) and
    // the log file in its data root (`data_root`, if any).
    void watch(std::string label, std::filesystem::path report, std::filesystem::path data_root) {
        if (pid_ <= 0) {
            return;
        }
        watch_ = Watch{std::move(label), std::move(report), std::move(data_root)};
        ProgramRecords::instance().running(this, [this] { return record(false); });
    }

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
    struct Watch {
        std::string label;
        std::filesystem::path report;
        std::filesystem::path data_root;
    };

    // The program's record: whether it ran to the test's end (or was `killed` there) or how it
    // ended, its report as last written, the end of its standard error and, when a replacement it
    // handed on to logged past it, the end of its log file (a replacement has no pipe of ours).
    std::string record(bool killed) {
        std::string text = "---- " + watch_->label + " (pid " + std::to_string(pid_) + "): ";
        const auto status = killed ? std::nullopt : exit_status(0ms);
        if (!status) {
            text += "running at the test's end";
        } else if (WIFEXITED(*status)) {
            text += "ended with exit code " + std::to_string(WEXITSTATUS(*status));
        } else if (WIFSIGNALED(*status)) {
            text += "ended by signal " + std::to_string(WTERMSIG(*status)) + " (" +
                    ::strsignal(WTERMSIG(*status)) + ")";
        }
        text += "\n";
        if (!watch_->report.empty()) {
            std::error_code error;
            const bool written = std::filesystem::is_regular_file(watch_->report, error);
            text += "---- its window report " + watch_->report.string() + ", as last written:\n";
            text +=
                written ? report_lines(file_text(watch_->report)) : std::string("(none written)");
            if (!text.ends_with('\n')) {
                text += "\n";
            }
        }
        const std::string standard_error = err();
        text += "---- its standard error " + last_lines(standard_error, kRecordLines);
        if (!watch_->data_root.empty()) {
            // The host's log (ui/app/process_logging.h) holds what its standard error does; what
            // else it holds a replacement wrote.
            const auto log = watch_->data_root / "logs" / "stowlark-host.log";
            const std::string logged = file_text(log);
            std::unordered_set<std::string_view> on_standard_error;
            for_each_line(standard_error,
                          [&](std::string_view line) { on_standard_error.insert(line); });
            std::string others;
            for_each_line(logged, [&](std::string_view line) {
                if (!on_standard_error.contains(line)) {
                    others.append(line).append("\n");
                }
            });
            if (!others.empty()) {
                text += "---- the lines of its log file " + log.string() +
                        " that its standard error lacks " + last_lines(others, kRecordLines);
            }
        }
        return text;
    }
    // The report with each of its members on a line of its own: whole, and short enough to read
    // in a CI log (as the program wrote it when it is no JSON object).
    static std::string report_lines(const std::string& text) {
        try {
            const Json report = Json::parse(text);
            if (report.is_object()) {
                std::string lines;
                for (const auto& [name, value] : report.items()) {
                    lines += dump_json_compact(Json(name)) + ": " + dump_json_compact(value) + "\n";
                }
                return lines;
            }
        } catch (const Json::exception&) {
        }
        return text;
    }
    static std::string file_text(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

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
    std::optional<Watch> watch_;
};

// Prints the records of the programs under test of a test that failed, at its end (before
// GoogleTest's line that names the failed test), and forgets those of one that passed.
class ProgramRecordPrinter : public ::testing::EmptyTestEventListener {
public:
    void OnTestStart(const ::testing::TestInfo&) override { ProgramRecords::instance().forget(); }
    void OnTestEnd(const ::testing::TestInfo& info) override {
        if (!info.result()->Failed()) {
            ProgramRecords::instance().forget();
            return;
        }
        for (const std::string& record : ProgramRecords::instance().take()) {
            std::fwrite(record.data(), 1, record.size(), stdout);
        }
        std::fflush(stdout);
    }
};
// Every test program that starts programs under test prints their records.
inline const bool kProgramRecordsPrinted = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new ProgramRecordPrinter);
    return true;
}();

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
// for it, started with the mode's options (headless, or a live test instance), any further
// arguments and environment variables.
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
        std::string label = "quillmarsh";
        std::filesystem::path report;
        for (std::size_t i = 1; i < args.size(); ++i) {
            label += " " + args[i];
            if (args[i] == "--report" && i + 1 < args.size()) {
                report = args[i + 1];
            }
        }
        process_->watch(std::move(label), std::move(report), data_root_);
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
