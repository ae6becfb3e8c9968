/*
 * Checks the two status reports that tell a caller how this build runs and whether a launcher is
 * connected. describe_runtime_status joins the build facts, a renderer label taken from the
 * environment and the launcher part. describe_launcher_pipe_status gives the launcher part alone,
 * with a hint the caller supplies. The fake launcher session decides which pipe counts as
 * connected, and the simulated desktop holds the environment variable.
 */
#include "core/host/service/runtime_status.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "tests/core/host/service/status_test_host.h"

namespace qm {
namespace {

using test::StatusHost;

// Reported as the pipe while no launcher is connected, and first in the list of pipes.
constexpr const char* kPrimaryPipe = "Galvorine_StowLark_Veyro_PipeRpc_KRWM2026";
constexpr const char* kSecondPipe = "Galvorine_StowLark_Veyro_PipeRpc_V2_KRWM2026";

#ifdef NDEBUG
// Follows NDEBUG, so the expected isDebugConfiguration matches the way the test itself is built.
constexpr bool kDebugBuild = false;
#else
constexpr bool kDebugBuild = true;
#endif

TEST(RuntimeStatus, ReportsBuildRuntimeAndLauncherWhenNoLauncherIsConnected) {
    StatusHost fixture;
    const Json status = describe_runtime_status(fixture.host);

    // Filled in the order of the report's members, because the last check compares dumped text,
    // where a member in another place would fail.
    Json expected = Json::object();
    expected["stowLark"] = Json::object();
    expected["stowLark"]["fileVersion"] = "0.31.14";
    expected["stowLark"]["assemblyVersion"] = "0.31.14";
    expected["stowLark"]["isDebugConfiguration"] = kDebugBuild;
    // The configuration the build was made in, as the build system names it.
    expected["stowLark"]["buildConfiguration"] = QM_BUILD_CONFIGURATION;
    expected["stowLark"]["runtime"] = "webview-shell";
    expected["stowLark"]["backend"] = "native";
    expected["ulvoran"] = Json::object();
    expected["ulvoran"]["connected"] = false;
    expected["ulvoran"]["pipes"] = Json::array({kPrimaryPipe, kSecondPipe});
    expected["ulvoran"]["pipe"] = kPrimaryPipe;
    expected["ulvoran"]["hint"] =
        "Start Galvorine in Ulvoran and wait for the verb-pipe connection.";
    EXPECT_EQ(dump_json_compact(status), dump_json_compact(expected));
}

TEST(RuntimeStatus, NativeLabelOnlyForTheExactRendererName) {
    struct Case {
        std::optional<std::string> value;
        std::string_view expected;
    };
    // The label needs the exact bytes "native": another letter case, a space at either end or a
    // byte that is not valid UTF-8 gives the webview label, as an unset variable does.
    const Case cases[] = {
        {"native", "native-ui"},         {"Native", "webview-shell"},
        {" native", "webview-shell"},    {"native ", "webview-shell"},
        {"", "webview-shell"},           {std::nullopt, "webview-shell"},
        {"nat\xFFive", "webview-shell"}, {"webview", "webview-shell"},
    };
    for (const Case& c : cases) {
        StatusHost fixture;
        if (c.value) {
            fixture.desktop.set_environment_variable("STOWLARK_UI_RENDERER", *c.value);
        }
        EXPECT_EQ(describe_runtime_status(fixture.host)["stowLark"]["runtime"], c.expected)
            << c.value.value_or("(unset)");
    }
}

TEST(RuntimeStatus, RendererChangeIsSeenAtTheNextCall) {
    StatusHost fixture;
    // One host serves both calls, so a label kept from the first call would show in the second.
    fixture.desktop.set_environment_variable("STOWLARK_UI_RENDERER", "native");
    EXPECT_EQ(describe_runtime_status(fixture.host)["stowLark"]["runtime"], "native-ui");
    fixture.desktop.unset_environment_variable("STOWLARK_UI_RENDERER");
    EXPECT_EQ(describe_runtime_status(fixture.host)["stowLark"]["runtime"], "webview-shell");
}

TEST(LauncherPipeStatus, ConnectedOnTheSecondPipe) {
    StatusHost fixture;
    // A picked session is named by its pipe, so this one value makes connected true and fills the
    // pipe member.
    fixture.fakes.launcher_sessions->on_pick_launcher_session = []() {
        return std::optional<std::string>(kSecondPipe);
    };

    const Json status = describe_launcher_pipe_status(fixture.host, kLauncherRouteHint);

    EXPECT_EQ(dump_json_compact(status), std::string(R"({"connected":true,"pipes":[")") +
                                             kPrimaryPipe + R"(",")" + kSecondPipe +
                                             R"("],"pipe":")" + kSecondPipe + R"(","hint":""})");
}

TEST(LauncherPipeStatus, NotConnectedGivesTheCallersHint) {
    StatusHost fixture;
    // No session is picked here, so the pipe member falls back to the primary name and the
    // caller's hint is passed on.
    fixture.fakes.launcher_sessions->on_pick_launcher_session = []() {
        return std::optional<std::string>();
    };

    const Json status = describe_launcher_pipe_status(fixture.host, kLauncherRouteHint);

    EXPECT_EQ(status["connected"], false);
    EXPECT_EQ(status["pipe"], kPrimaryPipe);
    EXPECT_EQ(status["hint"],
              "Start Galvorine in Ulvoran so the Ulvoran-side pipe RPC session can connect.");
}

}  // namespace
}  // namespace qm
