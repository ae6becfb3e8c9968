#include "ui/app/native_host_service.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "core/host/host_core.h"
#include "core/host/host_services.h"
#include "core/host/process_mode.h"
#include "core/util/json.h"
#include "core/util/text.h"
#include "platform/sim/sim_clipboard.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_root.h"
#include "ui/app/history_pages.h"
#include "ui/app/process_logging.h"

namespace qm {
namespace {

std::filesystem::path canonical_test_root() {
    return std::filesystem::canonical(test::test_root());
}

std::string child_directory_error() {
    return "Isolated data must be in a child directory of " + canonical_test_root().string() + ".";
}

NativeHostOptions isolated_options(std::optional<std::filesystem::path> data_root,
                                   bool headless = true) {
    NativeHostOptions options;
    options.data_root = std::move(data_root);
    options.api_port = 0;
    options.headless = headless;
    options.isolated = !headless;
    options.pipe_link_enabled = false;
    return options;
}

// One HTTP/1.1 request to 127.0.0.1:port; the whole answer (the connection is closed after it).
std::string http_exchange(std::uint16_t port, const std::string& request) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    EXPECT_GE(fd, 0);
    timeval guard{60, 0};  // only a hung server reaches it
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &guard, sizeof guard);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string answer;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::send(fd, request.data(), request.size(), 0) == static_cast<ssize_t>(request.size())) {
        char buffer[4096];
        for (;;) {
            const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
            if (got <= 0) {
                break;
            }
            answer.append(buffer, static_cast<std::size_t>(got));
        }
    }
    ::close(fd);
    return answer;
}

std::string rpc_request(std::uint16_t port, const std::string& body) {
    return "POST /api/rpc HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
           "\r\nContent-Type: application/json\r\nConnection: close\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\n\r\n" + body;
}

TEST(NativeHostService, IsolatedStartServesTheApiAndStopsOnce) {
    test::TempFolder folder;
    auto started = start_native_host(isolated_options(folder / "root"));
    ASSERT_TRUE(started.has_value()) << started.error();
    NativeHostHandle service = *started;

    EXPECT_TRUE(service->isolated);
    EXPECT_NE(service->host.api_port, 0);
    EXPECT_TRUE(service->host.process_mode->is_headless_mode());
    EXPECT_TRUE(std::filesystem::is_directory(folder / "root" / "Configs"));
    EXPECT_TRUE(service->host.state->lock()->web_sessions.contains(service->web_session_id));
    EXPECT_EQ(service->tasks.lock()->size(), 5u);  // bridge, API server, tick, publish, maintenance

    const std::string answer =
        http_exchange(service->host.api_port,
                      rpc_request(service->host.api_port, R"({"id":"p1","method":"host.ping"})"));
    EXPECT_EQ(answer.rfind("HTTP/1.1 200", 0), 0u) << answer;
    EXPECT_NE(answer.find(R"("id":"p1","ok":true)"), std::string::npos) << answer;

    const auto* clipboard =
        dynamic_cast<const platform::SimClipboard*>(service->host.platform->clipboard.get());
    ASSERT_NE(clipboard, nullptr);
    shutdown_native_host(*service);
    EXPECT_TRUE(service->stopped.load());
    // The clipboard is offered to the desktop's clipboard manager once, as the process ends.
    EXPECT_EQ(clipboard->hand_over_count(), 1u);
    EXPECT_FALSE(*service->runtime.lock());
    EXPECT_TRUE(service->tasks.lock()->empty());
    EXPECT_FALSE(service->host.state->lock()->web_sessions.contains(service->web_session_id));
    service->host.state->lock()->web_sessions.insert(service->web_session_id);
    shutdown_native_host(*service);  // the second call does nothing
    EXPECT_EQ(clipboard->hand_over_count(), 1u);
    EXPECT_TRUE(service->host.state->lock()->web_sessions.contains(service->web_session_id));
    EXPECT_EQ(load_history_page(*service, HistoryQuery{}, "", 0, 0).error(),
              "Native host is shutting down.");
}

std::string verb_request(std::uint16_t port, const std::string& line) {
    const std::string body = Json{{"line", line}}.dump();
    return "POST /api/host/verb HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
           "\r\nContent-Type: application/json\r\nConnection: close\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\n\r\n" + body;
}

TEST(NativeHostService, HugeVerbLinesLeaveTheLogWithinItsBound) {
    test::TempFolder folder;
    auto started = start_native_host(isolated_options(folder / "root"));
    ASSERT_TRUE(started.has_value()) << started.error();
    NativeHostHandle service = *started;
    const std::uint16_t port = service->host.api_port;
    const std::filesystem::path logs = folder / "root" / "logs";

    // An unknown verb is refused and logged with its line; each of these lines is 1.9 MB.
    const std::string huge(1900000, 'q');
    for (int i = 0; i < 100; ++i) {
        const std::string answer = http_exchange(port, verb_request(port, huge));
        ASSERT_EQ(answer.rfind("HTTP/1.1 400", 0), 0u) << answer.substr(0, 200);
        EXPECT_LT(answer.size(), 4096u);
    }
    // A line that does not parse is refused with its argument; the error text is cut as the
    // log's values are.
    const std::string refused = http_exchange(port, verb_request(port, "clip " + huge));
    EXPECT_EQ(refused.rfind("HTTP/1.1 400", 0), 0u) << refused.substr(0, 200);
    const std::size_t body_start = refused.find("\r\n\r\n");
    ASSERT_NE(body_start, std::string::npos);
    EXPECT_EQ(Json::parse(refused.substr(body_start + 4), nullptr, false),
              (Json{{"error", capped_for_log("clip verb parse errors: " + huge)}}));
    shutdown_native_host(*service);

    std::uintmax_t total = 0;
    std::string text;
    for (const auto& entry : std::filesystem::directory_iterator(logs)) {
        EXPECT_LE(entry.file_size(), kHostLogMaxFileBytes) << entry.path();
        total += entry.file_size();
        text += test::read_test_file(entry.path());
    }
    // Each request adds one line with its verb and its line cut to the bound.
    EXPECT_LE(total, 100 * (2 * kMaxLoggedValueBytes + 1024)) << total;
    std::size_t marked = 0;
    for (std::size_t at = text.find(" more bytes)"); at != std::string::npos;
         at = text.find(" more bytes)", at + 1)) {
        ++marked;
    }
    EXPECT_EQ(marked, 200U);  // the verb and the line of each of the 100 requests
}

TEST(NativeHostService, ASecondStartOnTheSameDataRootFindsTheRunningInstance) {
    test::TempFolder folder;
    auto first = start_native_host(isolated_options(folder / "root"));
    ASSERT_TRUE(first.has_value()) << first.error();

    auto second = start_native_host(isolated_options(folder / "root"));

    ASSERT_FALSE(second.has_value());
    EXPECT_EQ(second.error().rfind("EXISTING_INSTANCE:", 0), 0u) << second.error();
    first->reset();
    auto third = start_native_host(isolated_options(folder / "root"));
    EXPECT_TRUE(third.has_value()) << third.error();
}

TEST(NativeHostService, IsolatedDataRootsOutsideTheTestRootAreRefused) {
    test::TempFolder folder;
    const std::filesystem::path outside = canonical_test_root().parent_path() / "qm-outside";
    struct Case {
        std::string name;
        std::optional<std::filesystem::path> data_root;
        std::string error;
    };
    const Case cases[] = {
        {"none", std::nullopt, "An isolated/headless native host requires an explicit data root."},
        {"the test root", std::filesystem::path(test::test_root()), child_directory_error()},
        {"the test root with a slash", std::filesystem::path(test::test_root()) / "",
         child_directory_error()},
        {"outside", outside / "root", child_directory_error()},
        {"parent traversal", folder / ".." / "escape",
         "An isolated test path cannot contain parent traversal."},
        {"traversal in the missing tail", folder / "missing" / ".." / "x",
         "An isolated test path cannot contain parent traversal."},
    };
    for (const Case& c : cases) {
        for (const bool headless : {true, false}) {
            auto started = start_native_host(isolated_options(c.data_root, headless));
            ASSERT_FALSE(started.has_value()) << c.name;
            EXPECT_EQ(started.error(), c.error) << c.name;
        }
    }
    EXPECT_FALSE(std::filesystem::exists(outside));
}

TEST(NativeHostService, ARelativeIsolatedDataRootIsResolvedAgainstTheWorkingFolder) {
    test::TempFolder folder;
    std::filesystem::create_directories(folder / "work");
    const auto resolved =
        resolve_isolated_data_root("data/root", test::test_root(), folder.path() / "work");
    ASSERT_TRUE(resolved.has_value()) << resolved.error();
    EXPECT_EQ(*resolved, std::filesystem::canonical(folder.path()) / "work" / "data" / "root");

    // The test process runs in the build tree, outside the test root.
    auto started = start_native_host(isolated_options(std::filesystem::path("relative-root")));
    ASSERT_FALSE(started.has_value());
    EXPECT_EQ(started.error(), child_directory_error());
}

TEST(NativeHostService, IsolatedDataRootsResolveLinksAndKeepTheMissingTail) {
    test::TempFolder folder;
    std::filesystem::create_directories(folder / "real");
    std::filesystem::create_directory_symlink(folder / "real", folder / "link");

    const auto resolved =
        resolve_isolated_data_root(folder / "link" / "a" / "b", test::test_root(), {});

    ASSERT_TRUE(resolved.has_value()) << resolved.error();
    EXPECT_EQ(*resolved, std::filesystem::canonical(folder.path()) / "real" / "a" / "b");
    EXPECT_FALSE(std::filesystem::exists(folder / "real" / "a"));
}

TEST(NativeHostService, AnIsolatedStartNeedsAnExistingTestRoot) {
    test::TempFolder folder;
    test::ScopedEnv test_root(std::string(kTestRootVariable), (folder / "absent").string());
    auto started = start_native_host(isolated_options(folder / "absent" / "root"));
    ASSERT_FALSE(started.has_value());
    EXPECT_EQ(started.error(), "The isolated test parent directory must already exist.");
}

TEST(NativeHostService, AHeadlessEnvironmentWithoutIsolatedOptionsIsRefused) {
    test::TempFolder folder;
    test::ScopedEnv headless(std::string(kHeadlessVariable), "1");
    NativeHostOptions options;
    options.data_root = folder / "root";

    auto started = start_native_host(options);

    ASSERT_FALSE(started.has_value());
    EXPECT_EQ(started.error(),
              "A headless process must use explicit isolated native-host options.");
    EXPECT_FALSE(std::filesystem::exists(folder / "root"));
}

TEST(NativeHostService, PortRulesAreCheckedBeforeAnythingIsTouched) {
    test::TempFolder folder;
    NativeHostOptions normal;
    normal.data_root = folder / "root";
    normal.api_port = 0;
    EXPECT_EQ(start_native_host(normal).error(),
              "An ephemeral API port is only allowed in isolated tests.");
    NativeHostOptions reserved = isolated_options(folder / "root");
    reserved.api_port = 18765;
    EXPECT_EQ(start_native_host(reserved).error(), "Native host cannot use reserved port 18765.");
    EXPECT_FALSE(std::filesystem::exists(folder / "root"));
}

TEST(NativeHostService, AnIsolatedStartSetsItsMarkersAndOnlyHeadlessSetsTheHeadlessFlag) {
    test::TempFolder folder;
    test::ScopedEnv marker(std::string(kIsolatedMarkerVariable), std::nullopt);
    test::ScopedEnv renderer(std::string(kRendererVariable), std::nullopt);
    test::ScopedEnv dialogs(std::string(kAllowDialogsVariable), std::nullopt);

    auto windowed = start_native_host(isolated_options(folder / "windowed", false));
    ASSERT_TRUE(windowed.has_value()) << windowed.error();
    EXPECT_FALSE((*windowed)->host.process_mode->is_headless_mode());
    EXPECT_STREQ(::getenv(std::string(kIsolatedMarkerVariable).c_str()), "1");
    EXPECT_STREQ(::getenv(std::string(kRendererVariable).c_str()), "native");
    // Native dialogs are switched on only outside isolated runs.
    EXPECT_EQ(::getenv(std::string(kAllowDialogsVariable).c_str()), nullptr);

    auto headless = start_native_host(isolated_options(folder / "headless", true));
    ASSERT_TRUE(headless.has_value()) << headless.error();
    EXPECT_TRUE((*headless)->host.process_mode->is_headless_mode());
    EXPECT_TRUE((*headless)->isolated);
}

TEST(NativeHostService, OnlyALiveStartReadsTheDataRootsValueFile) {
    test::TempFolder folder;
    test::ScopedEnv display("DISPLAY", std::nullopt);
    for (const bool headless : {false, true}) {
        SCOPED_TRACE(headless ? "headless" : "live");
        const std::filesystem::path root = folder / (headless ? "headless" : "live");
        test::write_test_file(
            root / "user-values.json",
            R"({"Software\\Microsoft\\Accessibility": {"TextScaleFactor": 150}})");
        auto started = start_native_host(isolated_options(root, headless));
        ASSERT_TRUE(started.has_value()) << started.error();
        const auto value = (*started)->host.platform->registry->read_user_value(
            R"(Software\Microsoft\Accessibility)", "TextScaleFactor");
        EXPECT_EQ(value, headless ? std::nullopt : std::optional<platform::RegistryValue>(150U));
    }
}

TEST(NativeHostService, AStartThatFailsAfterTheGuardReleasesIt) {
    test::TempFolder folder;
    // A regular file where the data root's parent folder must go: creating the folders fails.
    test::write_test_file(folder / "blocked", "not a folder");
    const std::filesystem::path root = folder / "blocked" / "root";

    auto failed = start_native_host(isolated_options(root));
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error().rfind("io: ", 0), 0u) << failed.error();

    std::filesystem::remove(folder / "blocked");
    auto started = start_native_host(isolated_options(root));
    EXPECT_TRUE(started.has_value()) << started.error();  // not EXISTING_INSTANCE
}

TEST(NativeHostService, ReleasingTheLastHandleShutsTheServiceDown) {
    test::TempFolder folder;
    auto started = start_native_host(isolated_options(folder / "root", false));
    ASSERT_TRUE(started.has_value()) << started.error();
    const HostCore host = (*started)->host;
    const std::string session = (*started)->web_session_id;

    started->reset();

    EXPECT_FALSE(host.state->lock()->web_sessions.contains(session));
}

TEST(NativeHostService, TheVerbPipeVariableStartsTheLauncherServerAndTheExitStopsIt) {
    const test::ScopedEnv pipe("STOWLARK_VEYRO_VERB_PIPE", "1");
    test::TempFolder folder;
    auto started = start_native_host(isolated_options(folder / "root"));
    ASSERT_TRUE(started.has_value()) << started.error();
    const HostCore host = (*started)->host;
    const std::shared_ptr<LauncherLink> link = (*started)->launcher_link;
    ASSERT_NE(link, nullptr);
    // The host's launcher sessions read the server's link.
    EXPECT_TRUE(host.services->launcher_sessions->link_state().listener_ready);

    started->reset();

    EXPECT_TRUE(link->verb_rpc_stop.requested());
    EXPECT_FALSE(link->verb_rpc_listener_ready);
    EXPECT_FALSE(host.services->launcher_sessions->link_state().listener_ready);
}

TEST(NativeHostService, AHeadlessStartWithoutTheVariableStartsNoLauncherServer) {
    const test::ScopedEnv pipe("STOWLARK_VEYRO_VERB_PIPE", std::nullopt);
    test::TempFolder folder;
    auto started = start_native_host(isolated_options(folder / "root"));
    ASSERT_TRUE(started.has_value()) << started.error();
    EXPECT_FALSE((*started)->launcher_link->verb_rpc_listener_ready);
}

TEST(NativeHostService, AnInactiveHistoryWindowDropsTheKeyboardSession) {
    test::TempFolder folder;
    auto started = start_native_host(isolated_options(folder / "root"));
    ASSERT_TRUE(started.has_value()) << started.error();
    const HostCore& host = (*started)->host;
    EXPECT_FALSE(host.state->lock()->history_window_active);
    host.state->lock()->keyboard_sessions.no_focus_session = {true, 42};
    set_history_window_active(host, true);
    EXPECT_TRUE(host.state->lock()->history_window_active);
    EXPECT_TRUE(host.state->lock()->keyboard_sessions.no_focus_session.active);
    set_history_window_active(host, false);
    EXPECT_FALSE(host.state->lock()->history_window_active);
    EXPECT_FALSE(host.state->lock()->keyboard_sessions.no_focus_session.active);
}

TEST(NativeHostService, DataLocationErrorsReadAsTheirTexts) {
    EXPECT_EQ(data_location_error_text(DataLocationError::local_app_data_missing()),
              data_folder_place_unknown_text());
    EXPECT_EQ(data_location_error_text(DataLocationError::io("Permission denied")),
              "io: Permission denied");
    EXPECT_EQ(data_location_error_text(DataLocationError::message("数据目录无效。")),
              "数据目录无效。");
}

}  // namespace
}  // namespace qm
