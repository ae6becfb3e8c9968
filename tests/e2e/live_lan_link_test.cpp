// Real programs on a LAN of their own: each instance runs in a private network namespace with
// one end of a veth pair whose other end is on a bridge in a further namespace, so that
// discovery broadcasts and multicasts and every TLS connection cross veth links and nothing
// reaches this machine's own network. The instances are live, non-isolated starts (only those
// open the LAN port) on the test's X server, each with its own home, runtime folder and data
// root, driven through their loopback APIs from inside their namespaces.
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/util/json.h"
#include "tests/e2e/program_process.h"
#include "tests/support/temp_folder.h"
#include "tests/support/x11_witness.h"

namespace qm {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::Child;

constexpr std::uint16_t kApiPort = 28965;
// Discovery announces every 10 s and presence is judged over 35 s: the waits allow for both.
constexpr auto kLanPatience = 90s;

bool run_quietly(const std::vector<std::string>& args) {
    Child child(args);
    (void)child.finished_out();
    const int code = child.exit_code();
    EXPECT_EQ(code, 0) << args[0] << " " << (args.size() > 1 ? args[1] : "") << ": " << child.err();
    return code == 0;
}

std::string net_namespace_of(pid_t pid) {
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

private:
    std::unique_ptr<Child> holder_;
    bool ready_ = false;
};

// One instance: its namespace, wired to the bridge, and the program started in it.
class LanInstance {
public:
    LanInstance(const NetNamespace& bridge, const fs::path& root, int index, std::string name)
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
        if (!wired_) {
            return;
        }
        for (const char* folder : {"home", "data"}) {
            fs::create_directories(root_ / folder);
        }
        // The runtime folder holds sockets, whose paths must stay short.
        char run_template[] = "/tmp/qmlan-XXXXXX";
        if (::mkdtemp(run_template) == nullptr) {
            wired_ = false;
            return;
        }
        run_folder_ = run_template;
        const std::string home = (root_ / "home").string();
        program_ = std::make_unique<Child>(
            net_.inside({test::built_file(QM_BINARY), "--data-root", (root_ / "data").string(),
                         "--api-port", std::to_string(kApiPort)}),
            std::map<std::string, std::string>{{"HOME", home},
                                               {"XDG_RUNTIME_DIR", run_folder_.string()},
                                               {"XDG_CONFIG_HOME", home + "/.config"},
                                               {"XDG_DATA_HOME", home + "/.local/share"},
                                               {"XDG_CACHE_HOME", home + "/.cache"},
                                               {"COMPUTERNAME", name_},
                                               {"SPDLOG_LEVEL", "info"},
                                               {"NO_COLOR", "1"}});
    }

    ~LanInstance() {
        program_.reset();
        if (!run_folder_.empty()) {
            std::error_code ignored;
            fs::remove_all(run_folder_, ignored);
        }
    }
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

private:
    std::string name_;
    fs::path root_;
    std::string address_;
    NetNamespace net_;
    fs::path run_folder_;
    bool wired_ = false;
    std::unique_ptr<Child> program_;
};

class LiveLanLink : public ::testing::Test {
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

    LanInstance& start(std::string name) {
        const int index = static_cast<int>(instances_.size()) + 1;
        instances_.push_back(
            std::make_unique<LanInstance>(*bridge_, folder_.path(), index, std::move(name)));
        return *instances_.back();
    }

    // Switches sharing on and waits until the listener serves.
    static void share(LanInstance& instance) {
        EXPECT_EQ(instance.ok("lan.config.update", {{"enabled", true}}).value("enabled", false),
                  true);
        EXPECT_TRUE(test::poll_until(
            [&] { return instance.ok("lan.status.get").value("running", false); }, 20000ms));
    }

    // `from` hears `to` through discovery, then pairs with it with its current code.
    static void pair(LanInstance& from, LanInstance& to, const std::string& to_id,
                     std::uint16_t port = 29766) {
        ASSERT_TRUE(test::poll_until([&] { return !from.peer(to_id).is_null(); }, kLanPatience))
            << "no discovery datagram arrived";
        EXPECT_EQ(from.peer(to_id).value("baseUrl", ""),
                  "https://" + to.address() + ":" + std::to_string(port));
        const std::string code =
            to.ok("lan.status.get").at("pairingCode").value("code", std::string());
        const Json paired = from.rpc("lan.peer.pair", {{"deviceId", to_id}, {"pairingCode", code}});
        ASSERT_EQ(paired.value("ok", false), true) << paired.dump();
    }

    // The messages of a conversation on `instance` whose text is `text`.
    static std::vector<Json> messages_with_text(LanInstance& instance,
                                                const std::string& conversation,
                                                const std::string& text) {
        std::vector<Json> found;
        const Json messages = instance.ok("lan.messages.list", {{"conversationId", conversation}});
        if (messages.is_array()) {
            for (const Json& message : messages) {
                if (message.value("text", "") == text) {
                    found.push_back(message);
                }
            }
        }
        return found;
    }

    test::TempFolder folder_;
    std::unique_ptr<NetNamespace> bridge_;
    std::vector<std::unique_ptr<LanInstance>> instances_;
};

TEST_F(LiveLanLink, TwoInstancesDiscoverPairSeePresenceAndExchangeTextAndFiles) {
    LanInstance& a = start("Alpha");
    LanInstance& b = start("Bravo");
    ASSERT_TRUE(a.ready());
    ASSERT_TRUE(b.ready());
    // With sharing off nothing but the loopback API listens: no LAN port, no discovery.
    EXPECT_EQ(a.listening().find(":29766"), std::string::npos) << a.listening();
    share(a);
    EXPECT_NE(a.listening().find("0.0.0.0:29766"), std::string::npos) << a.listening();
    share(b);
    const std::string a_id = a.device_id();
    const std::string b_id = b.device_id();

    pair(a, b, b_id);
    if (HasFatalFailure()) {
        return;
    }
    // Both sides now hold the pairing; each sees the other online.
    EXPECT_TRUE(test::poll_until(
        [&] {
            const Json row = a.peer(b_id);
            return row.value("paired", false) && row.value("online", false);
        },
        kLanPatience))
        << a.peer(b_id).dump();
    EXPECT_TRUE(test::poll_until(
        [&] {
            const Json row = b.peer(a_id);
            return row.value("paired", false) && row.value("online", false);
        },
        kLanPatience))
        << b.peer(a_id).dump();

    // A text reaches the other side's conversation with its sender.
    const Json sent = a.ok("lan.message.send",
                           {{"text", "hello over the link"}, {"conversationId", "dm:" + b_id}});
    EXPECT_TRUE(test::poll_until(
        [&] { return messages_with_text(b, "dm:" + a_id, "hello over the link").size() == 1; },
        kLanPatience));
    const std::string sent_id = sent.value("id", "");
    EXPECT_TRUE(test::poll_until(
        [&] {
            const auto mine = messages_with_text(a, "dm:" + b_id, "hello over the link");
            return mine.size() == 1 && mine[0].value("status", "") == "delivered";
        },
        kLanPatience));

    // A file arrives whole, in the receiver's inbox.
    const fs::path file = folder_.path() / "report.bin";
    std::string content;
    for (int i = 0; i < 300000; ++i) {
        content.push_back(static_cast<char>('a' + i % 26));
    }
    std::ofstream(file, std::ios::binary) << content;
    a.ok("lan.message.send", {{"text", "with a file"},
                              {"filePaths", Json::array({file.string()})},
                              {"conversationId", "dm:" + b_id}});
    fs::path received;
    EXPECT_TRUE(test::poll_until(
        [&] {
            const auto arrived = messages_with_text(b, "dm:" + a_id, "with a file");
            if (arrived.size() != 1 || !arrived[0].contains("attachments") ||
                arrived[0].at("attachments").empty()) {
                return false;
            }
            received = arrived[0].at("attachments")[0].value("localPath", "");
            return !received.empty() && fs::exists(received);
        },
        kLanPatience));
    if (!received.empty()) {
        EXPECT_EQ(received.filename(), "report.bin");
        EXPECT_EQ(test::file_content(received), content);
    }

    // Once Bravo stops, Alpha no longer sees it online.
    b.stop();
    EXPECT_TRUE(test::poll_until([&] { return !a.peer(b_id).value("online", true); }, kLanPatience))
        << a.peer(b_id).dump();
}

TEST_F(LiveLanLink, AMessageToAllReachesEveryPairedInstance) {
    LanInstance& a = start("Alpha");
    LanInstance& b = start("Bravo");
    LanInstance& c = start("Charlie");
    for (LanInstance* instance : {&a, &b, &c}) {
        ASSERT_TRUE(instance->ready());
        share(*instance);
    }
    const std::string a_id = a.device_id();
    const std::string b_id = b.device_id();
    const std::string c_id = c.device_id();
    pair(a, b, b_id);
    pair(a, c, c_id);
    if (HasFatalFailure()) {
        return;
    }
    a.ok("lan.message.send", {{"text", "to everyone"}, {"conversationId", "all"}});
    // A message to every device lands in each receiver's "all" conversation.
    for (LanInstance* receiver : {&b, &c}) {
        EXPECT_TRUE(test::poll_until(
            [&] { return messages_with_text(*receiver, "all", "to everyone").size() == 1; },
            kLanPatience))
            << receiver->ok("lan.conversations.list").dump();
    }
    // Bravo and Charlie hear each other but are not paired: nothing passes between them.
    EXPECT_FALSE(b.peer(c_id).value("paired", false));
}

// Holds connections that never finish their TLS hello, then opens and drops 10,000 more, and
// says "flooded" while it keeps holding the slow ones.
constexpr std::string_view kHostileClients = R"(
import signal, socket, sys
host, port = sys.argv[1], int(sys.argv[2])
slow = []
for _ in range(40):
    s = socket.create_connection((host, port), timeout=10)
    s.sendall(b"\x16\x03\x01")
    slow.append(s)
for _ in range(10000):
    socket.create_connection((host, port), timeout=10).close()
print("flooded", flush=True)
signal.pause()
)";

TEST_F(LiveLanLink, ALinkOutlastsSlowAndFloodingClientsAndMovesWithItsPort) {
    LanInstance& a = start("Alpha");
    LanInstance& b = start("Bravo");
    ASSERT_TRUE(a.ready());
    ASSERT_TRUE(b.ready());
    share(a);
    share(b);
    const std::string a_id = a.device_id();
    const std::string b_id = b.device_id();
    // Each hears the other within one discovery period (10 s), with a margin for a busy machine.
    EXPECT_TRUE(test::poll_until([&] { return !b.peer(a_id).is_null(); }, 15s));
    EXPECT_TRUE(test::poll_until([&] { return !a.peer(b_id).is_null(); }, 15s));

    // Slow clients that hold their connections and a flood of short ones leave pairing working.
    Child hostile(b.inside({"python3", "-c", std::string(kHostileClients), a.address(), "29766"}));
    ASSERT_TRUE(hostile.wait_for_out("flooded")) << hostile.err();
    pair(b, a, a_id);
    if (HasFatalFailure()) {
        return;
    }
    hostile.send_signal(SIGKILL);

    // Both move to another port: the listener and discovery follow, the old port is closed, and
    // the pairing carries on over the new one.
    for (LanInstance* instance : {&a, &b}) {
        EXPECT_EQ(instance->ok("lan.config.update", {{"port", 29767}}).value("port", 0), 29767);
    }
    for (LanInstance* instance : {&a, &b}) {
        EXPECT_TRUE(test::poll_until(
            [&] {
                const std::string listening = instance->listening();
                return listening.find(":29767") != std::string::npos &&
                       listening.find(":29766") == std::string::npos;
            },
            20000ms))
            << instance->listening();
    }
    EXPECT_TRUE(test::poll_until(
        [&] {
            (void)b.ok("lan.peers.discover");
            return b.peer(a_id).value("baseUrl", "") == "https://" + a.address() + ":29767";
        },
        kLanPatience))
        << b.peer(a_id).dump();
    b.ok("lan.message.send", {{"text", "on the new port"}, {"conversationId", "dm:" + a_id}});
    EXPECT_TRUE(test::poll_until(
        [&] { return messages_with_text(a, "dm:" + b_id, "on the new port").size() == 1; },
        kLanPatience));
}

}  // namespace
}  // namespace qm
