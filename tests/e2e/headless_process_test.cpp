// The real program, started headless on a data root under the test root and driven from the
// outside with curl, as any local client would.

#include <pwd.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "bridge/method_table.h"
#include "core/util/atomic_file.h"
#include "core/util/json.h"
#include "core/util/text.h"
#include "tests/e2e/program_process.h"
#include "tests/support/temp_folder.h"

namespace qm {
namespace {

using namespace std::chrono_literals;
using test::Child;
using test::Clock;
using test::curl;
using test::kExitBound;
using test::kHangGuard;

// The program started headless.
class HeadlessHost : public test::ProgramHost {
public:
    explicit HeadlessHost(std::filesystem::path data_root, std::vector<std::string> extra_args = {})
        : ProgramHost(std::move(data_root), {"--headless"}, std::move(extra_args)) {}
};

std::vector<std::string> item_ids(const Json& search_result) {
    std::vector<std::string> ids;
    for (const Json& item : search_result.at("items")) {
        ids.push_back(item.at("id").get<std::string>());
    }
    return ids;
}

TEST(HeadlessProcess, ItemRoundTripsThroughTheRpcMethods) {
    test::TempFolder folder;
    HeadlessHost host(folder / "data");
    ASSERT_TRUE(host.ready());

    const Json ping = host.ok("host.ping");
    EXPECT_EQ(ping.value("backend", ""), "native");
    EXPECT_EQ(ping.value("apiPort", 0), host.port());

    const std::string session = host.ok("clip.webSession.create").at("sessionId");
    const Json added = host.ok("clip.items.addText", {{"text", "alpha line\nbeta line"}});
    ASSERT_EQ(added.at("createdIds").size(), 1u);
    const std::string id = added.at("createdIds")[0];

    const Json found =
        host.ok("clip.items.search", {{"webSessionId", session}, {"query", "alpha"}});
    EXPECT_EQ(item_ids(found), std::vector<std::string>{id});
    EXPECT_EQ(host.ok("clip.items.getByIds", {{"ids", {id}}}).at(0).at("id"), id);
    EXPECT_TRUE(host.ok("clip.items.detail.get", {{"id", id}}).is_object());

    host.ok("clip.items.pin.toggle", {{"id", id}});
    EXPECT_TRUE(host.ok("clip.items.getByIds", {{"ids", {id}}}).at(0).at("isTop").get<bool>());
    host.ok("clip.items.pin.toggle", {{"id", id}});

    EXPECT_EQ(host.ok("clip.items.splitLines", {{"id", id}}).value("count", 0), 2);
    const Json all = host.ok("clip.items.search", {{"webSessionId", session}});
    EXPECT_EQ(all.value("total", 0), 3);

    const Json clear = host.ok("clip.items.clear.nonTop");
    const std::string clear_id = clear.at("clearId");
    EXPECT_EQ(clear.value("itemCount", 0), 3);
    EXPECT_EQ(host.ok("clip.items.clear.pending.get").value("clearId", ""), clear_id);
    EXPECT_EQ(host.ok("clip.items.search", {{"webSessionId", session}}).value("total", -1), 0);
    host.ok("clip.items.clear.cancel", {{"clearId", clear_id}});
    EXPECT_TRUE(host.ok("clip.items.clear.pending.get").is_null());
    EXPECT_EQ(host.ok("clip.items.search", {{"webSessionId", session}}).value("total", 0), 3);

    host.ok("clip.items.delete", {{"id", id}});
    EXPECT_TRUE(host.ok("clip.items.getByIds", {{"ids", {id}}}).empty());
    EXPECT_EQ(host.rpc("clip.items.delete", {{"id", id}}).value("ok", true), false);

    EXPECT_TRUE(host.ok("clip.config.get").is_object());
    EXPECT_TRUE(host.ok("clip.filters.get").is_array());
    EXPECT_FALSE(host.ok("settings.catalog.get").is_null());
    EXPECT_FALSE(host.ok("settings.form.get", {{"configId", "clip"}}).is_null());
    host.ok("clip.sourceProcesses.list");
    host.ok("clip.processFilterPresets.get");
    host.ok("clip.fifo.status");

    // A service this process does not have is refused, never faked.
    const Json hide = host.rpc("clip.window.hide");
    EXPECT_EQ(hide.value("ok", true), false);
    EXPECT_EQ(hide.at("error").value("message", ""),
              "hide_clip_window is not available in this process.");

    host.ok("clip.webSession.delete", {{"sessionId", session}});
    EXPECT_EQ(host.rpc("clip.webSession.delete", {{"sessionId", session}})
                  .at("error")
                  .value("message", ""),
              "Unknown session.");
    EXPECT_EQ(host.rpc("no.such.method").value("ok", true), false);
}

TEST(HeadlessProcess, EveryTableMethodAnswersAnEnvelope) {
    test::TempFolder folder;
    HeadlessHost host(folder / "data");
    ASSERT_TRUE(host.ready());
    // Every method of the router's table is served by the process (none answers as unknown);
    // only the withdrawn cloud-sync actions say that they are not carried out.
    const std::set<std::string> withdrawn = {"favor.cloudSync.run", "favor.cloudSync.cleanup",
                                             "favor.cloudSync.purge"};
    for (const HostMethod& entry : host_methods()) {
        const std::string method(entry.name);
        const Json reply = host.rpc(method, Json::object());
        ASSERT_TRUE(reply.is_object()) << method;
        EXPECT_TRUE(reply.contains("id")) << method;
        ASSERT_TRUE(reply.contains("ok") && reply.at("ok").is_boolean()) << method;
        if (!reply.at("ok").get<bool>()) {
            EXPECT_TRUE(reply.at("error").at("message").is_string()) << method;
            EXPECT_EQ(reply.at("error").at("code") == "NOT_SUPPORTED", withdrawn.contains(method))
                << method << ": " << dump_json_compact(reply);
        }
    }
    EXPECT_EQ(host.ok("host.ping").value("backend", ""), "native");  // still serving
}

TEST(HeadlessProcess, TheEventStreamCarriesClipChangedAfterAnAdd) {
    test::TempFolder folder;
    HeadlessHost host(folder / "data");
    ASSERT_TRUE(host.ready());
    Child stream({"curl", "-s", "-N", "--max-time", "60", host.url("/api/events")});
    ASSERT_TRUE(stream.wait_for_out("event: connected")) << stream.err();

    host.ok("clip.items.addText", {{"text", "streamed text"}});

    EXPECT_TRUE(stream.wait_for_out(R"("eventName":"clipChanged")")) << stream.out();
    EXPECT_NE(stream.out().find("data: {\"type\":\"event\""), std::string::npos) << stream.out();
}

TEST(HeadlessProcess, TheToastRouteReachesTheCopyToastsMessages) {
    test::TempFolder folder;
    HeadlessHost host(folder / "data");
    ASSERT_TRUE(host.ready());
    const struct {
        std::string body;
        std::string reply;
    } steps[] = {
        {R"({"action":"Hover"})", R"({"ok":false,"reason":"unknown-action"})"},
        {R"({"action":"hover"})", R"({"ok":true,"hovered":true})"},
        {R"({"action":"idle"})", R"({"ok":true,"deferred":true})"},
        {R"({"action":"unhover"})", R"({"ok":true,"hovered":false})"},
        {R"({"action":"contentBounds","height":120})", R"({"ok":true})"},
        {R"({"action":"openEdit","itemId":"  "})", R"({"ok":false,"reason":"missing-item-id"})"},
        {R"({"action":"simulateText","itemId":"nope"})",
         R"({"ok":false,"reason":"item-not-found"})"},
        {R"({"action":"idle"})", R"({"ok":true,"visible":false,"reason":"idle"})"},
    };
    for (const auto& step : steps) {
        const auto reply = host.request("POST", "/api/clip/toast", step.body);
        EXPECT_EQ(reply.status, 200) << step.body;
        EXPECT_EQ(reply.body, step.reply) << step.body;
    }
}

TEST(HeadlessProcess, HttpTwoWithPriorKnowledgeServesTheRpc) {
    test::TempFolder folder;
    HeadlessHost host(folder / "data");
    ASSERT_TRUE(host.ready());

    const std::string reply =
        curl({"--http2-prior-knowledge", "-X", "POST", host.url("/api/rpc"), "-H",
              "Content-Type: application/json", "--data-binary",
              R"({"id":"h2","method":"host.ping"})", "-w", "\nversion=%{http_version}"});

    EXPECT_NE(reply.find(R"("id":"h2","ok":true)"), std::string::npos) << reply;
    EXPECT_NE(reply.find("\nversion=2"), std::string::npos) << reply;
}

TEST(HeadlessProcess, PreflightGrantsOnlyTheApisOwnOrigins) {
    test::TempFolder folder;
    HeadlessHost host(folder / "data");
    ASSERT_TRUE(host.ready());
    const std::string own_origin = "http://127.0.0.1:" + std::to_string(host.port());
    // The head of the answer in lower case (header names have no fixed case).
    const auto preflight = [&](const std::string& origin) {
        return ascii_lower(
            curl({"-i", "-X", "OPTIONS", host.url("/api/rpc"), "-H", "Origin: " + origin, "-H",
                  "Access-Control-Request-Method: POST"}));
    };

    const std::string granted = preflight(own_origin);
    EXPECT_EQ(granted.rfind("http/1.1 204", 0), 0u) << granted;
    EXPECT_NE(granted.find("access-control-allow-origin: " + own_origin), std::string::npos)
        << granted;

    // A preflight from another origin is refused like the request it announces.
    const std::string foreign = preflight("http://example.invalid");
    EXPECT_EQ(foreign.rfind("http/1.1 403", 0), 0u) << foreign;
    EXPECT_EQ(foreign.find("access-control-allow-origin"), std::string::npos) << foreign;
}

TEST(HeadlessProcess, AnOversizedBodyIsRefusedWith413) {
    test::TempFolder folder;
    HeadlessHost host(folder / "data");
    ASSERT_TRUE(host.ready());
    const std::filesystem::path body = folder / "body.json";
    test::write_test_file(body, std::string(2 * 1024 * 1024 + 1, ' '));

    const std::string status =
        curl({"-o", "/dev/null", "-w", "%{http_code}", "-X", "POST", host.url("/api/rpc"), "-H",
              "Content-Type: application/json", "--data-binary", "@" + body.string()});

    EXPECT_EQ(status, "413");
    EXPECT_EQ(host.ok("host.ping").value("backend", ""), "native");
}

TEST(HeadlessProcess, ASecondInstanceOnTheSameDataRootLeavesWithExitCodeZero) {
    test::TempFolder folder;
    HeadlessHost first(folder / "data");
    ASSERT_TRUE(first.ready());

    HeadlessHost second(folder / "data");

    // Finding the program running is no failure: a plain sentence on the terminal, nothing that
    // reads like an error on either stream.
    EXPECT_EQ(second.process().exit_code(), 0);
    EXPECT_EQ(second.process().finished_out(),
              "Quillmarsh is already running; the request was sent to it.\n");
    EXPECT_EQ(second.process().err().find("EXISTING_INSTANCE"), std::string::npos)
        << second.process().err();
    EXPECT_EQ(first.ok("host.ping").value("backend", ""), "native");
}

// A start refused for a broken settings file speaks the language the user chose in the settings,
// not the desktop's, whichever the two are; so does the report of a settings file that holds no
// record.
TEST(HeadlessProcess, AStartRefusedForABrokenFileSpeaksTheChosenLanguage) {
    // The refusal is the last line of standard error: `begins` ... `ends`.
    const struct {
        const char* chosen;
        const char* locale;
        const char* file;
        const char* bytes;
        const char* begins;
        const char* ends;
    } cases[] = {
        {"en", "zh_CN.UTF-8", "ClipFilterConfig.json", R"({"FilterItems":{}})",
         "Quillmarsh: ClipFilterConfig.FilterItems must be a list.", ""},
        {"zh-CN", "en_US.UTF-8", "ClipFilterConfig.json", R"({"FilterItems":{}})",
         "Quillmarsh：ClipFilterConfig.FilterItems 必须是数组。", ""},
        {"en", "zh_CN.UTF-8", "ClipConfig.json", "[1,2]", "Quillmarsh: The configuration ",
         "/Configs/ClipConfig.json must be a JSON object; its content was left as it was."},
        {"zh-CN", "en_US.UTF-8", "ClipConfig.json", "[1,2]", "Quillmarsh：配置 ",
         "/Configs/ClipConfig.json 必须是对象，原内容未覆盖。"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.chosen) + " " + c.file);
        test::TempFolder folder;
        const std::filesystem::path configs = folder / "data" / "Configs";
        std::filesystem::create_directories(configs);
        test::write_test_file(configs / "GlobalConfig.json",
                              dump_json_compact(Json{{"UiLanguage", c.chosen}}));
        test::write_test_file(configs / c.file, c.bytes);
        test::ProgramHost host(
            folder / "data", {"--headless"}, {},
            {{"LC_ALL", c.locale}, {"LC_MESSAGES", c.locale}, {"LANG", c.locale}});
        EXPECT_EQ(host.process().exit_code(), 1);
        (void)host.process().finished_out();
        std::string err = host.process().err();
        while (!err.empty() && err.back() == '\n') {
            err.pop_back();
        }
        const std::size_t line_end = err.rfind('\n');
        const std::string last = err.substr(line_end == std::string::npos ? 0 : line_end + 1);
        EXPECT_TRUE(last.starts_with(c.begins) && last.ends_with(c.ends)) << err;
        // The file is left as it was.
        EXPECT_EQ(test::read_test_file(configs / c.file), c.bytes);
    }
}

// A later start with a verb hands it to the running instance and leaves; the instance runs it.
TEST(HeadlessProcess, AVerbGivenToALaterStartRunsInTheRunningInstance) {
    test::TempFolder folder;
    HeadlessHost first(folder / "data");
    ASSERT_TRUE(first.ready());
    ASSERT_EQ(first.ok("clip.config.get").value("clipMonitorOn", false), true);

    HeadlessHost second(folder / "data", {"clip", "stop"});
    EXPECT_EQ(second.process().exit_code(), 0);
    EXPECT_EQ(second.process().finished_out(),
              "Quillmarsh is already running; the request was sent to it.\n");

    ASSERT_TRUE(first.process().wait_for_err("Single-instance verb ran line=clip stop"))
        << first.process().err();
    EXPECT_EQ(first.ok("clip.config.get").value("clipMonitorOn", true), false);

    // a verb the parser refuses changes nothing and says why in the log
    HeadlessHost third(folder / "data", {"clip", "bogus"});
    EXPECT_EQ(third.process().exit_code(), 0);
    ASSERT_TRUE(first.process().wait_for_err("clip verb parse errors: bogus"))
        << first.process().err();
}

// The permission bits of a path.
unsigned mode_of(const std::filesystem::path& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// A data folder made by an earlier version under umask 022 is closed at the next start, and the
// log says what was closed; what the start makes itself is private from the beginning.
TEST(HeadlessProcess, AnOpenDataFolderIsMadePrivateAtStart) {
    test::TempFolder folder;
    const std::filesystem::path root = folder / "data";
    for (const std::filesystem::path& made : {root, root / "Configs"}) {
        std::filesystem::create_directories(made);
        std::filesystem::permissions(
            made, std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                      std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                      std::filesystem::perms::others_exec);
    }
    test::write_test_file(root / "userdata.db", "");
    std::filesystem::permissions(root / "userdata.db", std::filesystem::perms::owner_read |
                                                           std::filesystem::perms::owner_write |
                                                           std::filesystem::perms::others_read);

    HeadlessHost host(root);
    ASSERT_TRUE(host.ready());
    host.ok("clip.items.addText", {{"text", "kept private"}});
    ASSERT_TRUE(host.process().wait_for_err(
        "Data folder was open to other users; made private (no rights for group and others): "))
        << host.process().err();
    const std::string err = host.process().err();
    const std::string line = err.substr(err.find("Data folder was open"));
    const std::string logged = line.substr(0, line.find('\n'));
    EXPECT_NE(logged.find("\".\" \"Configs\" \"userdata.db\""), std::string::npos) << logged;

    for (const char* sub : {"", "Configs", "logs", "Image", "Image/Temp", "blobs", "LanShare"}) {
        EXPECT_EQ(mode_of(root / sub), 0700u) << sub;
    }
    EXPECT_EQ(mode_of(root / "userdata.db"), 0600u);
    EXPECT_EQ(mode_of(root / "logs" / "stowlark-host.log"), 0600u);
    for (const auto& entry : std::filesystem::directory_iterator(root / "Configs")) {
        EXPECT_EQ(mode_of(entry.path()), 0600u) << entry.path();
    }
}

// A start makes the whole data layout on a fresh root, the LAN staging folder with it, and a
// later start empties that folder of what an exit left there without taking the folder away.
TEST(HeadlessProcess, AStartLeavesTheLanStagingFolderInPlaceAndEmpty) {
    test::TempFolder folder;
    const std::filesystem::path root = folder / "data";
    const std::filesystem::path staging = root / "LanShare" / "Temp";
    const char* const layout[] = {"blobs",          "Configs",       "logs",
                                  "Image",          "Image/Temp",    "Image/Thumbnails",
                                  "LanShare/Inbox", "LanShare/Temp", "LanShare/Outbox"};
    {
        HeadlessHost host(root);
        ASSERT_TRUE(host.ready());
        for (const char* sub : layout) {
            EXPECT_TRUE(std::filesystem::is_directory(root / sub)) << sub;
            EXPECT_EQ(mode_of(root / sub), 0700u) << sub;
        }
        EXPECT_TRUE(std::filesystem::is_empty(staging));
    }
    test::write_test_file(staging / "peer-1" / "msg-1" / "a1.part", "left by an exit");
    test::write_test_file(staging / "b1.part", "left by an exit");

    HeadlessHost again(root);
    ASSERT_TRUE(again.ready());
    ASSERT_TRUE(std::filesystem::is_directory(std::filesystem::symlink_status(staging)));
    EXPECT_TRUE(std::filesystem::is_empty(staging));
    EXPECT_EQ(mode_of(staging), 0700u);
}

// Another account on the machine reads nothing of the history: not the store (with the
// sqlite3 that showed the fault), not the log, not even the list of the data folder. A file of
// the same test folder that is open to all shows that the account reaches the folder, so only
// the modes the program gave its files stop it.
TEST(HeadlessProcess, AnotherUserCannotReadTheHistory) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "making a second account needs root; run the suite as root to check this";
    }
    test::TempFolder folder;
    std::filesystem::permissions(folder.path(), std::filesystem::perms::owner_all |
                                                    std::filesystem::perms::group_read |
                                                    std::filesystem::perms::group_exec |
                                                    std::filesystem::perms::others_read |
                                                    std::filesystem::perms::others_exec);
    const std::filesystem::path root = folder / "data";
    HeadlessHost host(root);
    ASSERT_TRUE(host.ready());
    host.ok("clip.items.addText", {{"text", "hunter2-stored-password"}});

    const std::string name = "qmprobe" + std::to_string(::getpid());
    Child add({"useradd", "--no-create-home", "--shell", "/usr/sbin/nologin", name});
    ASSERT_EQ(add.exit_code(), 0) << add.err();
    struct RemoveUser {
        std::string name;
        ~RemoveUser() {
            Child removed({"userdel", name});
            EXPECT_EQ(removed.exit_code(), 0) << removed.err();
        }
    } remove_user{name};
    const passwd* account = ::getpwnam(name.c_str());
    ASSERT_NE(account, nullptr);
    const auto as_other = [&](std::vector<std::string> command) {
        std::vector<std::string> args = {"setpriv", "--reuid=" + std::to_string(account->pw_uid),
                                         "--regid=" + std::to_string(account->pw_gid),
                                         "--clear-groups", "--"};
        args.insert(args.end(), command.begin(), command.end());
        auto child = std::make_unique<Child>(args);
        (void)child->finished_out();
        return child;
    };

    test::write_test_file(folder / "open.txt", "anyone may read this");
    std::filesystem::permissions(folder / "open.txt", std::filesystem::perms::owner_read |
                                                          std::filesystem::perms::owner_write |
                                                          std::filesystem::perms::others_read);
    const auto control = as_other({"cat", (folder / "open.txt").string()});
    ASSERT_EQ(control->exit_code(), 0) << control->err();
    EXPECT_EQ(control->out(), "anyone may read this");

    const auto store = as_other({"sqlite3", "-readonly", (root / "userdata.db").string(),
                                 "select body_text from clip_item"});
    EXPECT_NE(store->exit_code(), 0);
    EXPECT_EQ(store->out().find("hunter2"), std::string::npos) << store->out();
    for (const std::vector<std::string>& command :
         {std::vector<std::string>{"cat", (root / "userdata.db").string()},
          std::vector<std::string>{"cat", (root / "logs" / "stowlark-host.log").string()},
          std::vector<std::string>{"ls", root.string()}}) {
        const auto tried = as_other(command);
        EXPECT_NE(tried->exit_code(), 0) << command.back();
        EXPECT_EQ(tried->out(), "") << command.back();
    }
}

TEST(HeadlessProcess, TheTimedExitEndsCleanly) {
    test::TempFolder folder;
    // The exit may fall due while the host is still starting: the start completes, then the
    // normal shut-down runs.
    HeadlessHost host(folder / "data", {"--exit-after-ms", "500"});
    EXPECT_EQ(host.process().exit_code(), 0) << host.process().err();
    host.process().finished_out();
    EXPECT_NE(host.process().err().find("Native host service started"), std::string::npos)
        << host.process().err();
}

TEST(HeadlessProcess, SigtermAndSigintEndCleanlyWithinTheShutdownBound) {
    for (const int signal : {SIGTERM, SIGINT}) {
        test::TempFolder folder;
        HeadlessHost host(folder / "data");
        ASSERT_TRUE(host.ready());
        host.ok("clip.items.addText", {{"text", "kept"}});

        host.process().send_signal(signal);

        const auto status = host.process().exit_status(kExitBound);
        ASSERT_TRUE(status.has_value()) << "no exit after signal " << signal;
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
    }
}

// One processor of the test's own, kept busy by loops of the test at the normal priority, on
// which a program's threads are made to run: a thread of the program that runs below the normal
// priority gets next to no time there, as on a desktop that something else keeps busy.
class BusyProcessor {
public:
    BusyProcessor() {
        cpu_set_t allowed;
        CPU_ZERO(&allowed);
        if (::sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
            for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
                if (CPU_ISSET(cpu, &allowed)) {
                    cpu_ = cpu;
                    break;
                }
            }
        }
        CPU_ZERO(&one_);
        CPU_SET(cpu_, &one_);
        for (int i = 0; i < kLoops; ++i) {
            loops_.emplace_back([this] {
                (void)::sched_setaffinity(0, sizeof one_, &one_);
                while (!stop_.load(std::memory_order_relaxed)) {
                }
            });
        }
    }
    ~BusyProcessor() {
        stop_ = true;
        for (std::thread& loop : loops_) {
            loop.join();
        }
    }
    BusyProcessor(const BusyProcessor&) = delete;
    BusyProcessor& operator=(const BusyProcessor&) = delete;

    // Moves every thread of the process onto the busy processor; the threads they start later
    // inherit it. Taken twice, so that a thread started while the first pass ran is moved too.
    ::testing::AssertionResult take(pid_t pid) const {
        const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
        for (int pass = 0; pass < 2; ++pass) {
            std::error_code error;
            for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
                const pid_t tid = std::stoi(task.path().filename().string());
                if (::sched_setaffinity(tid, sizeof one_, &one_) != 0 && errno != ESRCH) {
                    return ::testing::AssertionFailure()
                           << "cannot move thread " << tid << ": " << std::strerror(errno);
                }
            }
            if (error) {
                return ::testing::AssertionFailure() << tasks << ": " << error.message();
            }
        }
        return ::testing::AssertionSuccess();
    }

private:
    static constexpr int kLoops = 4;
    int cpu_ = 0;
    cpu_set_t one_{};
    std::atomic<bool> stop_{false};
    std::vector<std::thread> loops_;
};

// The first search after a start publishes the rows and leaves the index to be built behind it;
// the build is under way, or waits for its turn, when the signal comes. The build is work the
// next start does again, so the program must not wait for it, however little time the busy
// processor leaves it; what was added is kept.
TEST(HeadlessProcess, SigtermOnABusyProcessorEndsTheProgramWhileItsSearchIndexIsBuilt) {
    test::TempFolder folder;
    const auto found = [](test::ProgramHost& host, const std::string& session) {
        return host.ok("clip.items.search", {{"webSessionId", session}, {"query", "meeting"}})
            .value("total", -1);
    };
    constexpr int kRows = 5000;
    int kept = 0;
    std::filesystem::create_directories(folder / "data" / "Configs");
    test::write_test_file(folder / "data" / "Configs" / "ClipConfig.json",
                          "{\"maxItemSize\": " + std::to_string(2 * kRows) +
                              ", \"splitLinesMaxCount\": " + std::to_string(kRows) + "}");
    {
        HeadlessHost host(folder / "data");
        ASSERT_TRUE(host.ready());
        const std::string session = host.ok("clip.webSession.create").at("sessionId");
        std::string lines;
        for (int line = 0; line < kRows; ++line) {
            lines += "meeting " + std::to_string(line) + "\n";
        }
        const std::string id = host.ok("clip.items.addText", {{"text", lines}}).at("createdIds")[0];
        ASSERT_EQ(host.ok("clip.items.splitLines", {{"id", id}}).value("count", 0), kRows);
        BusyProcessor busy;
        ASSERT_TRUE(busy.take(host.process().pid()));
        kept = found(host, session);
        ASSERT_GE(kept, kRows);

        host.process().send_signal(SIGTERM);

        const auto status = host.process().exit_status(kExitBound);
        ASSERT_TRUE(status.has_value()) << "no exit after SIGTERM";
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
    }
    HeadlessHost restarted(folder / "data");
    ASSERT_TRUE(restarted.ready());
    EXPECT_EQ(found(restarted, restarted.ok("clip.webSession.create").at("sessionId")), kept);
}

TEST(HeadlessProcess, AConfirmedAddSurvivesAKill) {
    test::TempFolder folder;
    std::string id;
    {
        HeadlessHost host(folder / "data");
        ASSERT_TRUE(host.ready());
        const Json added = host.ok("clip.items.addText", {{"text", "survives kill -9"}});
        ASSERT_EQ(added.at("createdIds").size(), 1u);
        id = added.at("createdIds")[0];
        host.process().send_signal(SIGKILL);
        ASSERT_TRUE(host.process().exit_status(kHangGuard).has_value());
    }
    HeadlessHost restarted(folder / "data");
    ASSERT_TRUE(restarted.ready());
    const Json rows = restarted.ok("clip.items.getByIds", {{"ids", {id}}});
    ASSERT_EQ(rows.size(), 1u) << rows.dump();
    EXPECT_EQ(rows.at(0).value("displayText", ""), "survives kill -9");
}

// The status code and body of one curl exchange ("-w" puts the code after the body).
struct Exchange {
    std::string status;
    std::string body;
};
Exchange exchange(std::vector<std::string> args) {
    args.insert(args.end(), {"-w", "\n%{http_code}"});
    const std::string out = curl(args);
    const std::size_t cut = out.rfind('\n');
    if (cut == std::string::npos) {
        return {out, ""};
    }
    return {out.substr(cut + 1), out.substr(0, cut)};
}

// What a page elsewhere can make a browser send without asking first: a form posted as
// text/plain (its one field spells the JSON request), url-encoded or multipart, from another
// origin, from an opaque ("null") one, or marked cross-site. None reaches a route: the history
// keeps its items and the settings keep their values.
TEST(HeadlessProcess, FormsFromOtherPagesAreRefusedAndChangeNothing) {
    test::TempFolder folder;
    HeadlessHost host(folder / "data");
    ASSERT_TRUE(host.ready());
    const std::string session = host.ok("clip.webSession.create").at("sessionId");
    host.ok("clip.items.addText", {{"text", "kept through the forgeries"}});
    const Json config_before = host.ok("clip.config.get");
    const Json update = {
        {"id", "forged"},
        {"method", "clip.config.update"},
        {"params", {{"showCopyMessage", !config_before.value("showCopyMessage", false)}}}};

    struct Form {
        std::string name;
        std::vector<std::string> args;
    };
    const std::string clear_all = R"({"id":"forged","method":"clip.items.clear.all","x":"="})";
    const std::vector<Form> forms = {
        {"text/plain clear", {"-H", "Content-Type: text/plain", "--data-binary", clear_all}},
        {"text/plain update",
         {"-H", "Content-Type: text/plain", "--data-binary", dump_json_compact(update)}},
        {"url-encoded", {"--data-urlencode", clear_all}},
        {"multipart", {"-F", "request=" + clear_all}},
    };
    const std::vector<std::vector<std::string>> senders = {
        {"-H", "Origin: http://evil.example"},
        {"-H", "Origin: null"},
        {"-H", "Sec-Fetch-Site: cross-site"},
    };
    for (const Form& form : forms) {
        for (const auto& sender : senders) {
            std::vector<std::string> args = {"-X", "POST", host.url("/api/rpc")};
            args.insert(args.end(), form.args.begin(), form.args.end());
            args.insert(args.end(), sender.begin(), sender.end());
            const Exchange reply = exchange(args);
            EXPECT_EQ(reply.status, "403") << form.name << " " << sender[1];
            EXPECT_TRUE(Json::parse(reply.body).at("error").is_string()) << reply.body;
        }
    }

    EXPECT_TRUE(host.ok("clip.items.clear.pending.get").is_null());
    EXPECT_EQ(host.ok("clip.items.search", {{"webSessionId", session}}).value("total", 0), 1);
    EXPECT_EQ(host.ok("clip.config.get"), config_before);
    // The same update from the API's own client does change the setting.
    host.ok("clip.config.update", update.at("params"));
    EXPECT_NE(host.ok("clip.config.get"), config_before);
}

// A page on another port of 127.0.0.1 embeds the API's GET routes as images: the browser marks
// the fetch same-site, names the page in Referer and sends no Origin. None is served: the phone
// invitation switches no sharing on and no picture or log of this machine reaches the page. The
// program's own client is told that phone sync is off instead of having it switched on.
TEST(HeadlessProcess, ImagesOnAPageOfAnotherLoopbackPortGetNothingAndSwitchNothing) {
    test::TempFolder folder;
    HeadlessHost host(folder / "data");
    ASSERT_TRUE(host.ready());
    const std::filesystem::path picture = folder / "picture.png";
    ASSERT_TRUE(write_file_atomically(picture, "not really a picture").has_value());
    const std::string local_image =
        "/api/clip/local-image?path=" + percent_encode_component(picture.string());
    const std::string invitation = "/api/clip/mobile-sync/invitation";
    const std::vector<std::string> image_fetch = {
        "-H", "Sec-Fetch-Site: same-site", "-H", "Sec-Fetch-Mode: no-cors",
        "-H", "Sec-Fetch-Dest: image",     "-H", "Referer: http://127.0.0.1:8000/page.html"};
    const auto sharing = [&] {
        return std::pair(host.ok("lan.status.get").value("enabled", true),
                         host.ok("mobileSync.status.get").value("enabled", true));
    };
    ASSERT_EQ(sharing(), std::pair(false, false));

    for (const std::string& path :
         {invitation, local_image, std::string("/api/health/latest-log"),
          "/api/clip/path-existence?path=" + percent_encode_component(picture.string())}) {
        std::vector<std::string> args = image_fetch;
        args.push_back(host.url(path));
        const Exchange reply = exchange(args);
        EXPECT_EQ(reply.status, "403") << path << ": " << reply.body;
        EXPECT_EQ(reply.body.find("not really"), std::string::npos) << path;
    }
    EXPECT_EQ(sharing(), std::pair(false, false));

    const Exchange own = exchange({host.url(invitation)});
    EXPECT_EQ(own.status, "400") << own.body;
    EXPECT_NE(own.body.find("Phone sync is off"), std::string::npos) << own.body;
    EXPECT_EQ(sharing(), std::pair(false, false));
    EXPECT_EQ(exchange({host.url(local_image)}).body, "not really a picture");
}

TEST(HeadlessProcess, AForeignHostIsRefusedAndTheOwnNamesAreServed) {
    test::TempFolder folder;
    HeadlessHost host(folder / "data");
    ASSERT_TRUE(host.ready());
    const std::string port = std::to_string(host.port());
    const std::string ping = R"({"id":"h","method":"host.ping"})";
    const auto with_host = [&](const std::string& name, std::vector<std::string> extra = {}) {
        std::vector<std::string> args = {"-X", "POST", host.url("/api/rpc"), "--data-binary",
                                         ping, "-H",   "Host: " + name};
        args.insert(args.end(), extra.begin(), extra.end());
        return exchange(args);
    };

    for (const std::string& name :
         std::vector<std::string>{"evil.example:" + port, "127.0.0.1", "localhost:1"}) {
        const Exchange refused = with_host(name);
        EXPECT_EQ(refused.status, "421") << name;
        EXPECT_TRUE(Json::parse(refused.body).at("error").is_string()) << refused.body;
    }
    // Over HTTP/2 the name travels as :authority; curl reports the 421 there as a failed
    // exchange, so only "not served" is asserted.
    {
        Child h2({"curl", "-s", "--max-time", "60", "--http2-prior-knowledge", "-X", "POST",
                  host.url("/api/rpc"), "--data-binary", ping, "-H", "Host: evil.example:" + port});
        EXPECT_EQ(h2.finished_out().find(R"("ok":true)"), std::string::npos) << h2.out();
    }
    // HTTP/1.0 without a Host header.
    EXPECT_EQ(exchange({"--http1.0", "-H", "Host:", "-X", "POST", host.url("/api/rpc"),
                        "--data-binary", ping})
                  .status,
              "421");

    for (const std::string& name : {"localhost:" + port, "LOCALHOST:" + port, "[::1]:" + port}) {
        const Exchange served = with_host(name);
        EXPECT_EQ(served.status, "200") << name;
        EXPECT_NE(served.body.find(R"("ok":true)"), std::string::npos) << served.body;
    }
    EXPECT_EQ(with_host("localhost:" + port, {"--http2-prior-knowledge"}).status, "200");
}

TEST(HeadlessProcess, TheApisOwnOriginsKeepTheirCrossOriginGrant) {
    test::TempFolder folder;
    HeadlessHost host(folder / "data");
    ASSERT_TRUE(host.ready());
    const std::string port = std::to_string(host.port());
    for (const std::string& origin : {"http://127.0.0.1:" + port, "http://localhost:" + port}) {
        const std::string head = ascii_lower(
            curl({"-i", "-X", "POST", host.url("/api/rpc"), "-H", "Origin: " + origin, "-H",
                  "Sec-Fetch-Site: same-origin", "-H", "Content-Type: application/json",
                  "--data-binary", R"({"id":"o","method":"host.ping"})"}));
        EXPECT_EQ(head.rfind("http/1.1 200", 0), 0u) << head;
        EXPECT_NE(head.find("access-control-allow-origin: " + origin), std::string::npos) << head;
        EXPECT_NE(head.find("access-control-allow-private-network: true"), std::string::npos);
        EXPECT_NE(head.find(R"("ok":true)"), std::string::npos) << head;
    }
}

// Many concurrent searches, more than the host works the API lets wait: the excess is refused at
// once with the envelope's BUSY error, and a fresh client still gets its answer during the flood
// and a pong after it.
TEST(HeadlessProcess, AFloodGets503sWhileAFreshClientIsAnswered) {
    test::TempFolder folder;
    HeadlessHost host(folder / "data");
    ASSERT_TRUE(host.ready());
    std::string lines;
    for (int i = 0; i < 200; ++i) {
        lines += "flood item " + std::to_string(i) + " " + std::string(200, 'x') + "\n";
    }
    host.ok("clip.items.addText", {{"text", lines}, {"lineByLine", true}});
    const std::string session = host.ok("clip.webSession.create").at("sessionId");
    const std::string search = dump_json_compact(
        {{"id", "f"},
         {"method", "clip.items.search"},
         {"params", {{"webSessionId", session}, {"query", "item"}, {"take", 200}}}});

    // One round: 300 searches at once, each on a connection of its own; each reply's status on
    // a line.
    std::vector<std::string> flood_args = {"-Z",
                                           "--parallel-immediate",
                                           "--parallel-max",
                                           "300",
                                           "-w",
                                           "%{http_code}\n",
                                           "-X",
                                           "POST",
                                           "--data-binary",
                                           search};
    for (int i = 0; i < 200; ++i) {
        flood_args.insert(flood_args.end(), {"-o", "/dev/null", host.url("/api/rpc")});
    }
    const auto flood_round = [&] { return curl(flood_args); };
    // Rounds until one is refused in part: how fast the host drains the works is not ours to
    // fix, so the test waits for the event instead of assuming it.
    const auto deadline = Clock::now() + kHangGuard;
    bool refused = false;
    while (!refused && Clock::now() < deadline) {
        refused = flood_round().find("503") != std::string::npos;
    }
    ASSERT_TRUE(refused) << "no flood round reached the limit";

    // A fresh client during a flood: answered (a pong, or BUSY when every place is taken).
    std::vector<std::string> flood_command = {"curl", "-s", "--max-time", "60"};
    flood_command.insert(flood_command.end(), flood_args.begin(), flood_args.end());
    Child flood(flood_command);
    const Exchange during = exchange({"-X", "POST", host.url("/api/rpc"), "--data-binary",
                                      R"({"id":"fresh","method":"host.ping"})"});
    const Json envelope = Json::parse(during.body);
    EXPECT_EQ(envelope.value("id", ""), "fresh") << during.body;
    if (during.status == "503") {
        EXPECT_EQ(envelope.at("error").value("code", ""), "BUSY") << during.body;
    } else {
        EXPECT_EQ(during.status, "200");
        EXPECT_EQ(envelope.value("ok", false), true) << during.body;
    }
    EXPECT_EQ(flood.exit_code(), 0);

    EXPECT_EQ(host.ok("host.ping").value("backend", ""), "native");
}

// The benchmarks' history maker reads its options before it makes anything: --help is its usage,
// an unknown option is refused, and neither leaves a folder or a store behind.
TEST(BenchHistoryMaker, OptionsAreReadBeforeAnythingIsMade) {
#ifndef QM_BENCH_HISTORY_MAKER
    GTEST_SKIP() << "the benchmarks are not built";
#else
    test::TempFolder folder;
    const std::filesystem::path root = folder / "history";
    struct Case {
        std::vector<std::string> args;
        int exit_code;
        bool usage_on_output;
    };
    const std::vector<Case> cases = {
        {{"--help"}, 0, true},
        {{"-h"}, 0, true},
        {{root.string(), "--help"}, 0, true},
        {{"--bogus"}, 1, false},
        {{root.string(), "10", "--bogus"}, 1, false},
    };
    for (const Case& c : cases) {
        std::vector<std::string> command = {test::built_file(QM_BENCH_HISTORY_MAKER)};
        command.insert(command.end(), c.args.begin(), c.args.end());
        Child maker(command);
        const std::string out = maker.finished_out();
        const std::string what = c.args.back();
        EXPECT_EQ(maker.exit_code(), c.exit_code) << what << ": " << maker.err();
        EXPECT_EQ(out.starts_with("usage: qm_make_bench_history"), c.usage_on_output)
            << what << ": " << out;
        if (c.exit_code != 0) {
            EXPECT_NE(maker.err().find("unknown option " + what), std::string::npos) << maker.err();
        }
        EXPECT_FALSE(std::filesystem::exists(root)) << what;
        EXPECT_FALSE(std::filesystem::exists(what)) << what;
    }

    Child made({test::built_file(QM_BENCH_HISTORY_MAKER), root.string(), "10"});
    EXPECT_EQ(made.exit_code(), 0) << made.err();
    EXPECT_TRUE(std::filesystem::exists(root / "userdata.db"));
#endif
}

}  // namespace
}  // namespace qm

namespace qm {
namespace {

// The program's own icon wiring: the headless process draws file icons from the installed
// icon theme and vector icons from the installed icon font, with no GUI application.
TEST(HeadlessProcess, IconRoutesDrawFromTheInstalledThemeAndFont) {
    test::TempFolder folder;
    HeadlessHost host(folder / "data");
    ASSERT_TRUE(host.ready());

    const std::string png = (folder / "icon.png").string();
    const Exchange icon = exchange(
        {"-G", "--data-urlencode", "path=.pdf", "-o", png, host.url("/api/clip/file-icon")});
    EXPECT_EQ(icon.status, "200");
    const auto bytes = read_file_if_exists(png);
    ASSERT_TRUE(bytes && *bytes);
    EXPECT_TRUE((*bytes)->starts_with("\x89PNG\r\n\x1a\n"));

    const Exchange drawing = exchange({"-G", "--data-urlencode", "spec=fa:Light_Folder:warning",
                                       host.url("/api/icons/fa-vector")});
    ASSERT_EQ(drawing.status, "200") << drawing.body;
    const Json parsed = Json::parse(drawing.body);
    EXPECT_EQ(parsed.at("icon"), "Light_Folder");
    EXPECT_EQ(parsed.at("fill"), "#eab308");
    EXPECT_EQ(parsed.at("height"), 512);
    EXPECT_EQ(exchange({"-G", "--data-urlencode", "spec=fa:Light_NoSuchIcon",
                        host.url("/api/icons/fa-vector")})
                  .status,
              "404");
}

}  // namespace
}  // namespace qm
