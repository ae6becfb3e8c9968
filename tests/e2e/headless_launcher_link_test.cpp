// The launcher link of the whole program: a headless test instance with its socket server
// switched on (STOWLARK_VEYRO_VERB_PIPE=1) and the stand-in launcher (tests/support/
// launcher_peer.py) on the real socket. The launcher's requests and what the program answers
// are read from the stand-in's record; their effects through the loopback API.

#include <grp.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "core/launcher/link/launcher_session.h"
#include "core/util/json.h"
#include "tests/e2e/program_process.h"
#include "tests/support/json_lines.h"
#include "tests/support/socket_folder.h"
#include "tests/support/temp_folder.h"
#include "tests/support/x11_witness.h"
#include "ui/app/instance_guard.h"
#include "ui/app/launcher_link_start.h"

namespace qm {
namespace {

using namespace std::chrono_literals;

constexpr const char* kPeerScript = "tests/support/launcher_peer.py";

class HeadlessLauncherLink : public ::testing::Test {
protected:
    // The program, headless, with the server on; `env` adds variables.
    void start_program(std::map<std::string, std::string> env = {}) {
        env["STOWLARK_VEYRO_VERB_PIPE"] = "1";
        env_ = env;
        program_ = std::make_unique<test::ProgramHost>(
            data_root(), std::vector<std::string>{"--headless"}, std::vector<std::string>{}, env);
        ASSERT_TRUE(program_->ready());
        ASSERT_TRUE(program_->process().wait_for_err("Launcher link listening on " +
                                                     socket(kLauncherPrimaryPipeName).string()))
            << program_->process().err();
    }
    std::filesystem::path data_root() const { return folder_.path() / "data"; }
    // Where the program listens for `name`: its instance's socket in its runtime folder.
    std::filesystem::path socket(std::string_view name) const {
        RuntimeFolderPlaces places = runtime_folder_places();
        if (const auto runtime = env_.find("XDG_RUNTIME_DIR"); runtime != env_.end()) {
            places.runtime_dir = runtime->second;
        }
        const auto runtime_folder = instance_runtime_folder(places);
        EXPECT_TRUE(runtime_folder.has_value());
        const std::string identifier =
            instance_identifier(std::filesystem::weakly_canonical(data_root()));
        return launcher_instance_socket(runtime_folder.value_or(""), identifier, name);
    }
    std::filesystem::path record() const { return folder_.path() / "launcher.jsonl"; }
    // The stand-in launcher on `socket` with the script `script`.
    std::unique_ptr<test::Child> start_peer(const Json& script,
                                            const std::filesystem::path& on = {},
                                            std::vector<std::string> prefix = {}) {
        const std::filesystem::path script_file = folder_.path() / "script.json";
        std::ofstream(script_file) << dump_json_compact(script);
        // Another user's launcher cannot write the record: it only prints.
        const bool recorded = prefix.empty();
        std::vector<std::string> args = std::move(prefix);
        for (const std::string& arg :
             {std::string("/usr/bin/python3"), test::source_file(kPeerScript),
              std::string("--socket"),
              (on.empty() ? socket(kLauncherPrimaryPipeName) : on).string(),
              std::string("--script"), script_file.string()}) {
            args.push_back(arg);
        }
        if (recorded) {
            args.insert(args.end(), {"--record", record().string()});
        }
        auto peer = std::make_unique<test::Child>(args);
        EXPECT_TRUE(peer->wait_for_out(R"({"event":"connected"})")) << peer->err();
        return peer;
    }
    // What the launcher received that is not a request of the program (its answers to the
    // launcher's own requests), by id.
    std::map<std::int64_t, Json> replies() const {
        std::map<std::int64_t, Json> by_id;
        for (const Json& line : test::read_json_lines<Json>(record())) {
            const auto received = line.find("received");
            if (received != line.end() && (*received)["Type"] != "request") {
                by_id[(*received)["Id"].get<std::int64_t>()] = *received;
            }
        }
        return by_id;
    }
    // The program's requests with `method` the launcher received.
    std::vector<Json> requests_of(std::string_view method) const {
        std::vector<Json> found;
        for (const Json& line : test::read_json_lines<Json>(record())) {
            const auto received = line.find("received");
            if (received != line.end() && (*received)["Type"] == "request" &&
                (*received)["Method"] == method) {
                found.push_back(*received);
            }
        }
        return found;
    }
    // The metadata the program gets from the launcher for one action id, once a launcher is
    // picked for its calls (an empty list before).
    bool metadata_arrives(const Json& expected) {
        return test::poll_until(
            [&] {
                return program_->ok("ulvoran.action.metadata.batch.get", {{"actionIds", {"a1"}}}) ==
                       expected;
            },
            20s);
    }

    test::TempFolder folder_;
    std::map<std::string, std::string> env_;
    std::unique_ptr<test::ProgramHost> program_;
};

Json request(int id, std::string_view method, const Json& payload = nullptr) {
    return {{"id", id}, {"method", method}, {"payload", payload}};
}

TEST_F(HeadlessLauncherLink, TheLauncherCallsEveryMethodAndRunsAVerbLine) {
    start_program();
    ASSERT_EQ(program_->ok("clip.config.get").value("clipMonitorOn", false), true);
    const auto peer = start_peer(
        {{"requests",
          {request(1, "stowlark.getFileVersion"), request(2, "stowlark.getIsDebugConfiguration"),
           request(3, "stowlark.runVerb", {{"line", "  clip stop  "}}),
           request(4, "stowlark.runVerb", {{"Line", "clip bogus"}}),
           request(5, "stowlark.getfileversion"),
           request(6, "stowlark.requestGracefulShutdown")}}});
    // A verb line is answered once it has run, so its answer may come after those of the
    // requests behind it: each answer is waited for.
    for (const char* answer :
         {R"("Type":"response","Id":1,)", R"("Type":"response","Id":2,)",
          R"("Type":"response","Id":3,)", R"("Type":"response","Id":4,)",
          R"("Type":"error","Id":5,)", R"("Type":"response","Id":6})"}) {
        ASSERT_TRUE(peer->wait_for_out(answer)) << answer << "\n" << peer->out();
    }
    const auto answers = replies();
    ASSERT_EQ(answers.size(), 6u) << peer->out();
    EXPECT_EQ(dump_json_compact(answers.at(1)),
              R"({"Version":1,"Type":"response","Id":1,"Payload":"0.31.14"})");
    EXPECT_EQ(answers.at(2)["Payload"], false);
    EXPECT_EQ(answers.at(3)["Payload"], true);
    EXPECT_EQ(answers.at(4)["Payload"], false);
    EXPECT_EQ(
        dump_json_compact(answers.at(5)),
        R"({"Version":1,"Type":"error","Id":5,"ErrorCode":"method_not_found","ErrorMessage":"Unknown pipe RPC method 'stowlark.getfileversion'."})");
    // The shutdown's answer has no Payload.
    EXPECT_EQ(dump_json_compact(answers.at(6)), R"({"Version":1,"Type":"response","Id":6})");
    // The verb line ran in the program.
    EXPECT_EQ(program_->ok("clip.config.get").value("clipMonitorOn", true), false);
}

// The launcher hears false for a line that ran nothing, with the reason in the log, and true for
// the documented lines this instance can run.
TEST_F(HeadlessLauncherLink, AVerbNobodyHandlesIsAnsweredFalseWithTheReasonInTheLog) {
    start_program({{"LC_ALL", "en_US.UTF-8"}});
    const struct {
        const char* line;
        bool ran;
    } cases[] = {
        {"bogusverb xyz", false},       {"setting nosuchpage", false},
        {"settings global", false},     {"clip stop", true},
        {"clip start", true},           {"clip --pin on", true},
        {"paste 2", true},              {"sync", true},
        {"favor sync", true},           {"panel bogus", true},
    };
    Json requests = Json::array();
    int id = 0;
    for (const auto& c : cases) {
        requests.push_back(request(++id, "stowlark.runVerb", {{"Line", c.line}}));
    }
    const auto peer = start_peer({{"requests", requests}});
    for (int i = 1; i <= id; ++i) {
        const std::string answer = R"("Type":"response","Id":)" + std::to_string(i) + ",";
        ASSERT_TRUE(peer->wait_for_out(answer)) << answer << "\n" << peer->out();
    }
    const auto answers = replies();
    id = 0;
    for (const auto& c : cases) {
        EXPECT_EQ(answers.at(++id)["Payload"], c.ran) << c.line;
    }
    for (const char* logged :
         {R"(Launcher verb refused line=bogusverb xyz error=Unknown verb "bogusverb"; nothing )"
          "was run.",
          R"(Launcher verb refused line=setting nosuchpage error=The verb line "setting )"
          R"(nosuchpage" names no known settings page; nothing was opened.)"}) {
        EXPECT_TRUE(program_->process().wait_for_err(logged)) << program_->process().err();
    }
}

TEST_F(HeadlessLauncherLink, TheProgramsCallsReachTheReadyLauncher) {
    start_program();
    const Json metadata = Json::array({{{"Id", "a1"}, {"Title", "Run"}}});
    const auto peer =
        start_peer({{"answers", {{"ulvoran.getActionMetadataBatch", {{"result", metadata}}}}}});
    ASSERT_TRUE(metadata_arrives(Json::array({{{"id", "a1"}, {"title", "Run"}}}))) << peer->out();
    const auto calls = requests_of("ulvoran.getActionMetadataBatch");
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back()["Payload"], (Json{{"Items", {"a1"}}}));
    // Pinged first, answered "pong", so picked.
    ASSERT_FALSE(requests_of("ulvoran.ping").empty());
    EXPECT_EQ(requests_of("ulvoran.ping").front()["Id"], 1);
}

// Sixteen clients that send two of a frame's four length bytes and stop fill every session of
// the socket; each is closed once its frame is overdue, so the launcher that connects after them
// is served.
TEST_F(HeadlessLauncherLink, ClientsStuckInsideAFrameDoNotKeepTheLauncherOut) {
    start_program();
    std::vector<UniqueFd> stuck;
    for (int i = 0; i < 16; ++i) {
        stuck.push_back(test::connect_unix_socket(socket(kLauncherPrimaryPipeName)));
        ASSERT_TRUE(stuck.back()) << i;
        ASSERT_EQ(::send(stuck.back().get(), "\x28\x00", 2, MSG_NOSIGNAL), 2) << i;
    }
    const Json metadata = Json::array({{{"Id", "a1"}, {"Title", "Run"}}});
    const auto peer =
        start_peer({{"answers", {{"ulvoran.getActionMetadataBatch", {{"result", metadata}}}}}});
    ASSERT_TRUE(metadata_arrives(Json::array({{{"id", "a1"}, {"title", "Run"}}}))) << peer->out();
    // The stuck clients were closed: each reads the end of its connection.
    for (const UniqueFd& client : stuck) {
        // Its pings are read and dropped on the way.
        std::array<char, 4096> bytes{};
        ASSERT_TRUE(test::poll_until([&] {
            const ssize_t got = ::recv(client.get(), bytes.data(), bytes.size(), MSG_DONTWAIT);
            return got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
        }));
    }
    EXPECT_TRUE(program_->process().wait_for_err("Pipe RPC frame timed out."))
        << program_->process().err();
}

// Sixteen clients that connect and never say a word fill every session too; the launcher that
// comes after them is served once the oldest of them make room.
TEST_F(HeadlessLauncherLink, SilentClientsDoNotKeepTheLauncherOut) {
    start_program();
    std::vector<UniqueFd> silent;
    for (int i = 0; i < 16; ++i) {
        silent.push_back(test::connect_unix_socket(socket(kLauncherPrimaryPipeName)));
        ASSERT_TRUE(silent.back()) << i;
    }
    const Json metadata = Json::array({{{"Id", "a1"}, {"Title", "Run"}}});
    const auto peer =
        start_peer({{"answers", {{"ulvoran.getActionMetadataBatch", {{"result", metadata}}}}}});
    ASSERT_TRUE(metadata_arrives(Json::array({{{"id", "a1"}, {"title", "Run"}}}))) << peer->out();
}

TEST_F(HeadlessLauncherLink, TheStepMethodsShowTheLaunchersPresentation) {
    start_program();
    const auto peer = start_peer(
        {{"answers",
          {{"ulvoran.getActionStepsSummary", {{"result", {{"Text", "Open the browser"}}}}},
           {"ulvoran.getActionStepsPresentation",
            {{"result", {{"Steps", {{{"Label", "Open"}}}}}}}}}}});
    // Until the launcher is ready the summary is built offline; then it is the launcher's.
    ASSERT_TRUE(test::poll_until(
        [&] {
            return program_->ok("ulvoran.steps.summary.get", {{"json", "[1]"}}) ==
                   Json{{"text", "Open the browser"}};
        },
        20s))
        << peer->out();
    EXPECT_EQ(program_->ok("ulvoran.steps.presentation.get", {{"stepData", "[2]"}}),
              (Json{{"steps", {{{"label", "Open"}}}}}));
    const auto summaries = requests_of("ulvoran.getActionStepsSummary");
    ASSERT_FALSE(summaries.empty());
    EXPECT_EQ(summaries.back()["Payload"], (Json{{"Value", "[1]"}}));
    const auto presentations = requests_of("ulvoran.getActionStepsPresentation");
    ASSERT_EQ(presentations.size(), 1u);
    EXPECT_EQ(presentations.back()["Payload"], (Json{{"Value", "[2]"}}));
}

TEST_F(HeadlessLauncherLink, TheCloudSyncRouteReadsTheLaunchersCloudState) {
    start_program();
    const auto peer =
        start_peer({{"answers",
                     {{"ulvoran.getProtocolVersion", {{"result", 8}}},
                      {"ulvoran.readCloudState", {{"result", R"({"folders":[]})"}}}}}});
    Json state;
    ASSERT_TRUE(test::poll_until(
        [&] {
            state = program_->request("GET", "/api/health/cloud-sync?includeManifest=true").json();
            return state.value("rpcConnected", false);
        },
        20s))
        << peer->out();
    EXPECT_EQ(state["ok"], true) << state.dump();
    EXPECT_EQ(state["protocolVersion"], 8);
    EXPECT_EQ(state["cloudSyncSupported"], true);
    EXPECT_EQ(state["manifestFound"], true);
    EXPECT_EQ(state["manifest"], R"({"folders":[]})");
    const auto reads = requests_of("ulvoran.readCloudState");
    ASSERT_EQ(reads.size(), 1u);
    EXPECT_EQ(reads.front()["Payload"], (Json{{"CloudKey", "oru/states/sync/manifest"}}));
    ASSERT_FALSE(requests_of("ulvoran.getProtocolVersion").empty());
    EXPECT_EQ(requests_of("ulvoran.getProtocolVersion").front()["Payload"], Json::object());
}

TEST_F(HeadlessLauncherLink, ALauncherThatNeverAnswersGetsTheCancel) {
    start_program();
    const Json metadata = Json::array({{{"Id", "a1"}}});
    const auto peer =
        start_peer({{"answers",
                     {{"ulvoran.getActionMetadataBatch",
                       {{"result", metadata}, {"hang", true}, {"answered_before_hang", 1}}}}}});
    ASSERT_TRUE(metadata_arrives(Json::array({{{"id", "a1"}}}))) << peer->out();
    // The next call waits its 2 seconds, falls back to no metadata and withdraws the request.
    EXPECT_EQ(program_->ok("ulvoran.action.metadata.batch.get", {{"actionIds", {"a1"}}}),
              Json::array());
    ASSERT_TRUE(peer->wait_for_out(R"("Type":"cancel")")) << peer->out();
    const auto calls = requests_of("ulvoran.getActionMetadataBatch");
    ASSERT_GE(calls.size(), 2u);
    const Json cancel = {{"Version", 1}, {"Type", "cancel"}, {"Id", calls.back()["Id"]}};
    bool cancelled = false;
    for (const Json& line : test::read_json_lines<Json>(record())) {
        cancelled = cancelled || line.value("received", Json()) == cancel;
    }
    EXPECT_TRUE(cancelled) << peer->out();
}

TEST_F(HeadlessLauncherLink, ABrokenFrameEndsOnlyItsConnectionWithALogLine) {
    start_program();
    // A length of 1 GiB, refused before any body byte is read.
    const auto broken = start_peer({{"raw", {"00000040"}}});
    EXPECT_TRUE(broken->wait_for_out(R"({"event":"closed"})")) << broken->out();
    EXPECT_TRUE(
        program_->process().wait_for_err("ended: Invalid pipe RPC frame length 1073741824."))
        << program_->process().err();
    // The server goes on: the next launcher is served.
    const auto next = start_peer(Json::object());
    EXPECT_TRUE(next->wait_for_out(R"("Method":"ulvoran.ping")")) << next->out();
}

TEST_F(HeadlessLauncherLink, AStoppedProgramEndsTheSession) {
    start_program();
    const auto peer = start_peer(Json::object());
    ASSERT_TRUE(peer->wait_for_out(R"("Method":"ulvoran.ping")"));
    program_->process().send_signal(SIGTERM);
    EXPECT_TRUE(peer->wait_for_out(R"({"event":"closed"})")) << peer->out();
    EXPECT_EQ(program_->process().exit_code(), 0);
    EXPECT_EQ(peer->exit_code(), 0);
    // The next start on the data root takes the name over (the socket file the ended program
    // may have left is nobody's) and serves again.
    start_program();
    const auto again = start_peer(Json::object());
    EXPECT_TRUE(again->wait_for_out(R"("Method":"ulvoran.ping")")) << again->out();
}

// A throwaway account without a home, removed again.
class ThrowawayUser {
public:
    explicit ThrowawayUser(std::string name) : name_(std::move(name)) {
        test::Child add({"useradd", "-M", "-N", "-r", "-s", "/usr/sbin/nologin", name_});
        made_ = add.exit_code() == 0;
        if (const passwd* entry = made_ ? ::getpwnam(name_.c_str()) : nullptr) {
            uid_ = entry->pw_uid;
            gid_ = entry->pw_gid;
        }
    }
    ~ThrowawayUser() {
        if (made_) {
            test::Child remove({"userdel", name_});
            (void)remove.exit_code();
        }
    }
    bool made() const { return made_ && uid_ != 0; }
    // The command prefix that runs a program as this user.
    std::vector<std::string> run_as() const {
        return {"setpriv", "--reuid=" + std::to_string(uid_), "--regid=" + std::to_string(gid_),
                "--clear-groups", "--"};
    }

private:
    std::string name_;
    bool made_ = false;
    uid_t uid_ = 0;
    gid_t gid_ = 0;
};

TEST_F(HeadlessLauncherLink, ALauncherOfAnotherUserIsClosedWithoutASession) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "running the launcher as another user needs root";
    }
    // The program's runtime folder and a folder the other user may enter, holding a link to the
    // program's socket (the runtime folder itself stays private). Both are short folders of /tmp,
    // so that the socket paths fit a socket address wherever the checkout lies.
    const test::SocketFolder runtime("qm-lk-");
    const test::SocketFolder open("qm-lo-");
    ASSERT_TRUE(runtime.made() && open.made()) << std::strerror(errno);
    start_program({{"XDG_RUNTIME_DIR", runtime.path().string()}});
    const ThrowawayUser user("qmlink" + std::to_string(::getpid()));
    ASSERT_TRUE(user.made()) << "useradd failed";
    const std::filesystem::path reachable = open.path() / "l.sock";
    ASSERT_EQ(::link(socket(kLauncherPrimaryPipeName).c_str(), reachable.c_str()), 0)
        << std::strerror(errno);
    ASSERT_EQ(::chmod(reachable.c_str(), 0777), 0);
    ASSERT_EQ(::chmod(open.path().c_str(), 0755), 0);
    // The other user reads the stand-in's script from the test's folder.
    for (std::filesystem::path up = folder_.path(); up != up.parent_path(); up = up.parent_path()) {
        struct stat info {};
        if (::stat(up.c_str(), &info) == 0 && (info.st_mode & S_IXOTH) == 0) {
            ::chmod(up.c_str(), info.st_mode | S_IXOTH);
        }
    }
    const auto peer = start_peer(Json::object(), reachable, user.run_as());
    EXPECT_TRUE(peer->wait_for_out(R"({"event":"closed"})")) << peer->out() << peer->err();
    EXPECT_EQ(peer->out().find("received"), std::string::npos) << peer->out();
    EXPECT_TRUE(program_->process().wait_for_err("refused: its peer runs as user"))
        << program_->process().err();
    // This user's launcher is still served.
    const auto own = start_peer(Json::object());
    EXPECT_TRUE(own->wait_for_out(R"("Method":"ulvoran.ping")")) << own->out();
}

// The clipboard-change action setting written through the settings form as a client sends it,
// with the stand-in launcher knowing the actions of its script.
class HeadlessChangeActionSetting : public HeadlessLauncherLink {
protected:
    Json update(const Json& values, std::string_view form = "clip") {
        return program_->rpc("settings.form.update", {{"configId", form}, {"values", values}});
    }
    Json stored() { return program_->ok("clip.config.get"); }
    // Whether the program's calls reach the launcher: the metadata of `probe` arrives.
    bool launcher_ready(std::string_view probe) {
        return test::poll_until(
            [&] {
                return !program_->ok("ulvoran.action.metadata.batch.get", {{"actionIds", {probe}}})
                            .empty();
            },
            20s);
    }
    // How many times the launcher was asked for the metadata of `id` alone.
    std::size_t asked_about(std::string_view id) const {
        std::size_t asked = 0;
        for (const Json& call : requests_of("ulvoran.getActionMetadataBatch")) {
            asked += call["Payload"] == Json{{"Items", {id}}} ? 1 : 0;
        }
        return asked;
    }
};

// An id the ready launcher has no action of is refused with everything else of its update; an id
// it knows is kept; the stored id and a blank one (no action) are not asked about.
TEST_F(HeadlessChangeActionSetting, TheReadyLauncherDecidesWhetherANewIdIsKept) {
    start_program({{"LC_ALL", "en_US.UTF-8"}});
    const auto peer =
        start_peer({{"actions", {{{"Id", "a1"}, {"Title", "Translate"}}, {{"Id", "probe"}}}}});
    ASSERT_TRUE(launcher_ready("probe")) << peer->out();

    EXPECT_EQ(update({{"ClipChangedActionId", "a1"}}).value("ok", false), true);
    EXPECT_EQ(stored()["clipChangedActionId"], "a1");
    EXPECT_EQ(asked_about("a1"), 1u) << peer->out();

    const bool shows = stored()["showCopyMessage"].get<bool>();
    const struct {
        const char* form;
        const char* key;
        const char* value;
        const char* asked;
    } unknown[] = {
        {"clip", "ClipChangedActionId", "999", "999"},
        {"clip", "clipChangedActionId", "998", "998"},
        {"trigger", "ClipChangedActionId", " 997 ", "997"},
    };
    for (const auto& row : unknown) {
        const Json reply = update({{row.key, row.value}, {"ShowCopyMessage", !shows}}, row.form);
        const Json error = reply.value("error", Json::object());
        EXPECT_EQ(reply.value("ok", true), false) << row.key;
        EXPECT_EQ(error.value("code", ""), "BAD_REQUEST") << error.dump();
        const std::string message = error.value("message", "");
        for (const std::string& named :
             {std::string(row.key), std::string(row.asked), std::string("no Ulvoran action")}) {
            EXPECT_NE(message.find(named), std::string::npos) << named << " in " << message;
        }
        const Json now = stored();
        EXPECT_EQ(now["clipChangedActionId"], "a1") << row.key;
        EXPECT_EQ(now["showCopyMessage"], shows) << row.key;
        EXPECT_EQ(asked_about(row.asked), 1u) << row.asked << "\n" << peer->out();
    }

    const Json same = update({{"ClipChangedActionId", "a1"}, {"ShowCopyMessage", !shows}});
    EXPECT_EQ(same.value("ok", false), true);
    EXPECT_EQ(stored()["showCopyMessage"], !shows);
    EXPECT_EQ(asked_about("a1"), 1u) << peer->out();
    EXPECT_EQ(update({{"ClipChangedActionId", ""}}).value("ok", false), true);
    EXPECT_EQ(stored()["clipChangedActionId"], "");
    EXPECT_EQ(asked_about(""), 0u) << peer->out();
}

// Without a ready launcher the id may still name an action (it runs through the launcher's
// link), so it is kept.
TEST_F(HeadlessChangeActionSetting, WithoutALauncherANewIdIsKept) {
    start_program();
    EXPECT_EQ(update({{"ClipChangedActionId", "999"}}).value("ok", false), true);
    EXPECT_EQ(stored()["clipChangedActionId"], "999");
}

// A launcher that does not answer within the call's time, or whose answer names no id, cannot
// tell: the id is kept.
struct UndecidedAnswer {
    const char* name;
    Json rule;  // the stand-in's answer of the metadata method; the first one reaches the probe
};

void PrintTo(const UndecidedAnswer& answer, std::ostream* out) {
    *out << answer.name;
}

class UndecidingLauncher : public HeadlessChangeActionSetting,
                           public ::testing::WithParamInterface<UndecidedAnswer> {};

TEST_P(UndecidingLauncher, LeavesANewIdKept) {
    start_program();
    const auto peer =
        start_peer({{"answers", {{"ulvoran.getActionMetadataBatch", GetParam().rule}}}});
    ASSERT_TRUE(launcher_ready("probe")) << peer->out();
    EXPECT_EQ(update({{"ClipChangedActionId", "999"}}).value("ok", false), true);
    EXPECT_EQ(stored()["clipChangedActionId"], "999");
    EXPECT_EQ(asked_about("999"), 1u) << peer->out();
}

INSTANTIATE_TEST_SUITE_P(
    Answers, UndecidingLauncher,
    ::testing::Values(
        UndecidedAnswer{
            "NoAnswerInTime",
            {{"result", {{{"Id", "probe"}}}}, {"hang", true}, {"answered_before_hang", 1}}},
        UndecidedAnswer{"MetadataWithoutIds", {{"result", {{{"Title", "Translate"}}}}}}),
    [](const ::testing::TestParamInfo<UndecidedAnswer>& row) { return row.param.name; });

}  // namespace
}  // namespace qm
