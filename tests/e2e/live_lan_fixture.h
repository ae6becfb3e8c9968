#pragma once
// Real programs on a LAN of their own, for the live LAN tests: each instance runs in a private
// network namespace with one end of a veth pair whose other end is on a bridge in a further
// namespace, so that discovery broadcasts and multicasts and every TLS connection cross veth
// links and nothing reaches this machine's own network. The instances are live, non-isolated
// starts (only those open the LAN port) on the test's X server, each with its own home, runtime
// folder and data root, driven through their loopback APIs from inside their namespaces.
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "core/util/json.h"
#include "tests/e2e/program_process.h"
#include "tests/support/temp_folder.h"
#include "tests/support/x11_witness.h"

namespace qm::test::lan {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::Child;

inline constexpr std::uint16_t kApiPort = 28965;
// Discovery announces every 10 s and presence is judged over 35 s: the waits allow for both.
inline constexpr auto kLanPatience = 90s;

inline bool run_quietly(const std::vector<std::string>& args) {
    Child child(args);
    (void)child.finished_out();
    const int code = child.exit_code();
    EXPECT_EQ(code, 0) << args[0] << " " << (args.size() > 1 ? args[1] : "") << ": " << child.err();
    return code == 0;
}

inline std::string net_namespace_of(pid_t pid) {
    std::error_code error;
    return fs::read_symlink("/proc/" + std::to_string(pid) + "/ns/net", error).string();
}

// A network namespace held open by a sleeping process of its own.
class NetNamespace {
public:
    NetNamespace()
        : holder_(std::make_unique<Child>(
              std::vector<std::string>{"unshare", "-n", "--", "sleep", "infinity"})) {
        const std::string own = net_namespace_of(::getpid());
        ready_ = test::poll_until(
            [&] {
                const std::string theirs = net_namespace_of(holder_->pid());
                return !theirs.empty() && theirs != own;
            },
            10000ms);
    }
    bool ready() const { return ready_; }
    std::string pid() const { return std::to_string(holder_->pid()); }

    // The command run inside the namespace.
    std::vector<std::string> inside(std::vector<std::string> command) const {
        std::vector<std::string> args = {"nsenter", "-t", pid(), "-n", "--"};
        args.insert(args.end(), command.begin(), command.end());
        return args;
    }
    bool run(std::vector<std::string> command) const { return run_quietly(inside(command)); }
    bool run(std::initializer_list<std::string> command) const {
        return run(std::vector<std::string>(command));
    }

private:
    std::unique_ptr<Child> holder_;
    bool ready_ = false;
};

// How an instance's program starts beyond its data root and API port: further arguments, and
// whether it runs in the test's own session (the test's home, runtime folder and session bus,
// as the window tests set them up) instead of a home and runtime folder of its own.
struct LanProgramStart {
    std::vector<std::string> args;
    bool in_test_session = false;
};

// One instance: its namespace, wired to the bridge, and the program started in it (none for a
// bare device, a namespace on the LAN whose commands the test runs itself).
class LanInstance {
public:
    LanInstance(const NetNamespace& bridge, const fs::path& root, int index, std::string name,
                bool with_program = true, LanProgramStart how = {})
        : name_(std::move(name)),
          root_(root / name_),
          address_("10.77.0." + std::to_string(index)) {
        if (!net_.ready()) {
            return;
        }
        const std::string outer = "qmlan" + std::to_string(index);
        wired_ = bridge.run({"ip", "link", "add", outer, "type", "veth", "peer", "name", "lan0",
                             "netns", net_.pid()}) &&
                 bridge.run({"ip", "link", "set", outer, "master", "qmbr"}) &&
                 bridge.run({"ip", "link", "set", outer, "up"}) &&
                 net_.run({"ip", "link", "set", "lo", "up"}) &&
                 net_.run({"ip", "addr", "add", address_ + "/24", "dev", "lan0"}) &&
                 net_.run({"ip", "link", "set", "lan0", "up"}) &&
                 // Broadcast and multicast leave by the default route.
                 net_.run({"ip", "route", "add", "default", "dev", "lan0"});
        if (!wired_ || !with_program) {
            return;
        }
        for (const char* folder : {"home", "data"}) {
            fs::create_directories(root_ / folder);
        }
        command_ = net_.inside({test::built_file(QM_BINARY), "--data-root",
                                (root_ / "data").string(), "--api-port", std::to_string(kApiPort)});
        command_.insert(command_.end(), how.args.begin(), how.args.end());
        environment_ = {{"COMPUTERNAME", name_}, {"SPDLOG_LEVEL", "info"}, {"NO_COLOR", "1"}};
        if (!how.in_test_session) {
            // The runtime folder holds sockets, whose paths must stay short.
            char run_template[] = "/tmp/qmlan-XXXXXX";
            if (::mkdtemp(run_template) == nullptr) {
                wired_ = false;
                return;
            }
            run_folder_ = run_template;
            const std::string home = (root_ / "home").string();
            environment_.merge(std::map<std::string, std::string>{
                {"HOME", home},
                {"XDG_RUNTIME_DIR", run_folder_.string()},
                {"XDG_CONFIG_HOME", home + "/.config"},
                {"XDG_DATA_HOME", home + "/.local/share"},
                {"XDG_CACHE_HOME", home + "/.cache"},
                // No session bus: a window test's bus is its windowed instance's, whose tray
                // icon the test chooses from, and must not hear this one's icon.
                {"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (run_folder_ / "no-bus").string()}});
        }
        start_program();
    }

    ~LanInstance() {
        program_.reset();
        if (!run_folder_.empty()) {
            std::error_code ignored;
            fs::remove_all(run_folder_, ignored);
        }
    }
    bool wired() const { return wired_; }
    LanInstance(const LanInstance&) = delete;
    LanInstance& operator=(const LanInstance&) = delete;

    ::testing::AssertionResult ready() {
        if (!wired_ || !program_) {
            return ::testing::AssertionFailure() << name_ << ": the namespace was not set up";
        }
        if (!program_->wait_for_err("Loopback API server listening on 127.0.0.1:" +
                                    std::to_string(kApiPort))) {
            return ::testing::AssertionFailure() << name_ << ": " << program_->err();
        }
        return ::testing::AssertionSuccess();
    }

    Json rpc(std::string_view method, const Json& params = Json::object()) {
        const Json request = {{"id", "lan"}, {"method", std::string(method)}, {"params", params}};
        Child curl(net_.inside({"curl", "-s", "-S", "--max-time", "60", "-X", "POST",
                                "http://127.0.0.1:" + std::to_string(kApiPort) + "/api/rpc", "-H",
                                "Content-Type: application/json", "--data-binary",
                                dump_json_compact(request)}));
        const std::string reply = curl.finished_out();
        try {
            return Json::parse(reply);
        } catch (const Json::exception&) {
            ADD_FAILURE() << name_ << " " << method << " answered " << reply << curl.err();
            return Json();
        }
    }
    // The reply of a call given at most `bound` to answer; null when none came.
    Json rpc_within(std::string_view method, const Json& params, std::chrono::seconds bound) {
        Child curl(rpc_command(method, params, bound));
        const std::string reply = curl.finished_out();
        try {
            return Json::parse(reply);
        } catch (const Json::exception&) {
            return Json();
        }
    }
    // The call run as a program of its own, for calls that the test keeps open side by side.
    std::vector<std::string> rpc_command(std::string_view method, const Json& params,
                                         std::chrono::seconds bound) const {
        const Json request = {{"id", "lan"}, {"method", std::string(method)}, {"params", params}};
        return net_.inside({"curl", "-s", "-S", "--max-time", std::to_string(bound.count()), "-X",
                            "POST", "http://127.0.0.1:" + std::to_string(kApiPort) + "/api/rpc",
                            "-H", "Content-Type: application/json", "--data-binary",
                            dump_json_compact(request)});
    }
    Json ok(std::string_view method, const Json& params = Json::object()) {
        const Json reply = rpc(method, params);
        EXPECT_EQ(reply.value("ok", false), true) << name_ << " " << method << ": " << reply.dump();
        return reply.value("result", Json());
    }

    // The peer row of `device_id` in this instance's list; null when it has none.
    Json peer(const std::string& device_id) {
        const Json peers = ok("lan.peers.list");
        if (peers.is_array()) {
            for (const Json& row : peers) {
                if (row.value("deviceId", "") == device_id) {
                    return row;
                }
            }
        }
        return Json();
    }

    // What listens in the instance's namespace (TCP and UDP), as ss prints it.
    std::string listening() const {
        Child ss(net_.inside({"ss", "-ltnuH"}));
        return ss.finished_out();
    }

    // A command run inside this instance's namespace.
    std::vector<std::string> inside(std::vector<std::string> command) const {
        return net_.inside(std::move(command));
    }

    std::string device_id() { return ok("lan.status.get").value("deviceId", ""); }
    const std::string& address() const { return address_; }
    const fs::path& root() const { return root_; }
    Child& program() { return *program_; }
    void stop() {
        program_->send_signal(SIGTERM);
        (void)program_->exit_status(test::kHangGuard);
    }
    // Starts the program again on the same data (after `stop`); ready() waits for it.
    void restart() { start_program(); }

private:
    // Starts the program, named by the instance in a failed test's record of it.
    void start_program() {
        program_ = std::make_unique<Child>(command_, environment_);
        std::string label = "the instance " + name_ + ": quillmarsh";
        fs::path report;
        const auto binary =
            std::find(command_.begin(), command_.end(), test::built_file(QM_BINARY));
        for (auto arg = binary == command_.end() ? binary : binary + 1; arg != command_.end();
             ++arg) {
            label += " " + *arg;
            if (*arg == "--report" && arg + 1 != command_.end()) {
                report = *(arg + 1);
            }
        }
        program_->watch(std::move(label), std::move(report), root_ / "data");
    }

    std::string name_;
    fs::path root_;
    std::string address_;
    NetNamespace net_;
    fs::path run_folder_;
    std::vector<std::string> command_;
    std::map<std::string, std::string> environment_;
    bool wired_ = false;
    std::unique_ptr<Child> program_;
};

class LiveLanFixture : public ::testing::Test {
protected:
    void SetUp() override {
        if (::geteuid() != 0) {
            GTEST_SKIP() << "making network namespaces and veth links needs root";
        }
        bridge_ = std::make_unique<NetNamespace>();
        ASSERT_TRUE(bridge_->ready());
        ASSERT_TRUE(bridge_->run({"ip", "link", "add", "qmbr", "type", "bridge"}));
        ASSERT_TRUE(bridge_->run({"ip", "link", "set", "qmbr", "up"}));
    }

    LanInstance& start(std::string name, bool with_program = true) {
        const int index = static_cast<int>(instances_.size()) + 1;
        instances_.push_back(std::make_unique<LanInstance>(*bridge_, folder_.path(), index,
                                                           std::move(name), with_program));
        return *instances_.back();
    }

    // Switches sharing on and waits until the listener serves.
    static void share(LanInstance& instance) {
        EXPECT_EQ(instance.ok("lan.config.update", {{"enabled", true}}).value("enabled", false),
                  true);
        EXPECT_TRUE(test::poll_until(
            [&] { return instance.ok("lan.status.get").value("running", false); }, 20000ms));
    }

    test::TempFolder folder_;
    std::unique_ptr<NetNamespace> bridge_;
    std::vector<std::unique_ptr<LanInstance>> instances_;
};

// The messages of `conversation` on `instance` whose text is `text`.
inline std::vector<Json> messages_with_text(LanInstance& instance, const std::string& conversation,
                                            const std::string& text) {
    std::vector<Json> found;
    const Json messages = instance.ok("lan.messages.list", {{"conversationId", conversation}});
    if (messages.is_array()) {
        for (const Json& message : messages) {
            if (message.value("text", "") == text)
                found.push_back(message);
        }
    }
    return found;
}

// `from` hears `to` through discovery, then pairs with it with the code `to` shows.
inline ::testing::AssertionResult discover_and_pair(LanInstance& from, LanInstance& to,
                                                    const std::string& to_id) {
    if (!test::poll_until([&] { return !from.peer(to_id).is_null(); }, kLanPatience)) {
        return ::testing::AssertionFailure() << "no discovery datagram arrived";
    }
    const std::string code = to.ok("lan.status.get").at("pairingCode").value("code", std::string());
    const Json paired = from.rpc("lan.peer.pair", {{"deviceId", to_id}, {"pairingCode", code}});
    if (!paired.value("ok", false)) {
        return ::testing::AssertionFailure() << "pairing: " << paired.dump();
    }
    return ::testing::AssertionSuccess();
}

// The message `message_id` of `conversation` on `instance`; null when it has none.
inline Json message_with_id(LanInstance& instance, const std::string& conversation,
                            const std::string& message_id) {
    const Json messages = instance.ok("lan.messages.list", {{"conversationId", conversation}});
    if (messages.is_array()) {
        for (const Json& message : messages) {
            if (message.value("id", "") == message_id)
                return message;
        }
    }
    return Json();
}

// The regular files below `folder` (none when it does not exist), with their sizes.
inline std::map<fs::path, std::uintmax_t> files_below(const fs::path& folder) {
    std::map<fs::path, std::uintmax_t> files;
    std::error_code error;
    for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        std::error_code size_error;
        if (it->is_regular_file(size_error)) {
            const auto size = fs::file_size(it->path(), size_error);
            if (!size_error) {
                files[it->path()] = size;
            }
        }
    }
    return files;
}

}  // namespace qm::test::lan
