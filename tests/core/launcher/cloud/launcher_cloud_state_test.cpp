#include "core/launcher/cloud/service/launcher_cloud_state.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "core/host/host_handle.h"
#include "core/host/process_mode.h"
#include "platform/sim/sim_desktop.h"
#include "tests/support/blank_host.h"
#include "tests/support/host_fakes.h"
#include "tests/support/scoped_ui_language.h"

namespace qm {
namespace {

using std::chrono::milliseconds;
using CloudAnswer = Expected<Json, std::string>;

CloudAnswer cloud_failure(std::string_view text) {
    return std::unexpected(std::string(text));
}

struct CloudCall {
    std::string session;
    std::string method;
    Json payload;
    milliseconds timeout;
    bool operator==(const CloudCall&) const = default;
};

// A host whose launcher link is the fake: while `connected`, the session "launcher-pipe" answers
// the version call with `version` and the manifest read with `manifest`; every call is recorded.
class LauncherCloudState : public ::testing::Test {
protected:
    LauncherCloudState() {
        host_ = test::blank_host_core(0);
        host_.platform = desktop_.platform();
        host_.process_mode = std::make_shared<ProcessMode>(nullptr);
        fakes_.launcher_sessions->on_pick_launcher_session =
            [this]() -> std::optional<std::string> {
            return connected_ ? std::optional<std::string>("launcher-pipe") : std::nullopt;
        };
        fakes_.launcher_sessions->on_call_launcher_method =
            [this](std::string_view session, std::string_view method, const Json& payload,
                   milliseconds timeout) {
                calls_.push_back({std::string(session), std::string(method), payload, timeout});
                return method == kLauncherProtocolVersionMethod ? version_ : manifest_;
            };
        fakes_.install(host_);
    }

    std::string state(bool include_manifest = true) {
        return dump_json_compact(
            read_launcher_cloud_state(*host_.services->launcher_link, include_manifest));
    }

    // The full report of version 8 with the given tail (from "manifestFound" on).
    static std::string full_report(bool ok, std::string_view tail, std::int64_t version = 8) {
        return std::string(R"({"ok":)") + (ok ? "true" : "false") +
               R"(,"rpcConnected":true,"protocolVersion":)" + std::to_string(version) +
               R"(,"cloudSyncSupported":)" + (version > 7 ? "true" : "false") +
               R"(,"cloudSyncHostEnabled":false,"cloudSyncDisabledReason":"云同步功能暂时下架。",)"
               R"("manifestKey":"oru/states/sync/manifest",)" +
               std::string(tail);
    }

    platform::SimDesktop desktop_;
    test::FakeServices fakes_;
    HostCore host_;
    bool connected_ = true;
    CloudAnswer version_ = Json(8);
    CloudAnswer manifest_ = Json("{}");
    std::vector<CloudCall> calls_;
};

TEST_F(LauncherCloudState, WithoutALauncherSessionOnlyTheHintAndNoCall) {
    connected_ = false;
    EXPECT_EQ(state(),
              R"({"ok":false,"rpcConnected":false,)"
              R"("hint":"Start Galvorine in Ulvoran and wait for the Corvo pipe connection."})");
    EXPECT_TRUE(calls_.empty());
}

TEST_F(LauncherCloudState, AsksTheVersionThenTheManifestOnTheSameSession) {
    const test::ScopedProcessLanguage chinese(UiLanguageCode::Chinese);
    EXPECT_EQ(state(), full_report(true, R"("manifestFound":true,"manifestLength":2,)"
                                         R"("manifest":"{}","cloudError":null,"hint":null})"));
    EXPECT_EQ(
        calls_,
        (std::vector<CloudCall>{
            {"launcher-pipe", "ulvoran.getProtocolVersion", Json::object(), milliseconds(2000)},
            {"launcher-pipe", "ulvoran.readCloudState",
             Json{{"CloudKey", "oru/states/sync/manifest"}}, milliseconds(8000)},
        }));
}

TEST_F(LauncherCloudState, AVersionThatFailsOrIsNoSigned64BitIntegerStopsBeforeTheManifest) {
    struct Case {
        CloudAnswer version;
        std::string_view error;
    };
    const Case cases[] = {
        {cloud_failure("Ulvoran RPC 调用超时：ulvoran.getProtocolVersion（2 秒）。"),
         "Ulvoran RPC 调用超时：ulvoran.getProtocolVersion（2 秒）。"},
        {cloud_failure("Ulvoran RPC 连接已断开。"), "Ulvoran RPC 连接已断开。"},
        {Json(8.0), "Invalid Ulvoran protocol version."},
        {Json("8"), "Invalid Ulvoran protocol version."},
        {Json(), "Invalid Ulvoran protocol version."},
        {Json(true), "Invalid Ulvoran protocol version."},
        {Json::object(), "Invalid Ulvoran protocol version."},
        {Json(std::uint64_t{9223372036854775808u}), "Invalid Ulvoran protocol version."},
    };
    for (const Case& c : cases) {
        calls_.clear();
        version_ = c.version;
        EXPECT_EQ(state(), R"({"ok":false,"rpcConnected":true,"error":)" +
                               dump_json_compact(Json(std::string(c.error))) + "}")
            << (c.version ? c.version->dump() : c.version.error());
        EXPECT_EQ(calls_.size(), 1u);
    }
}

TEST_F(LauncherCloudState, CloudSyncIsSupportedAboveVersionSeven) {
    const test::ScopedProcessLanguage chinese(UiLanguageCode::Chinese);
    struct Case {
        Json version;
        std::int64_t reported;
    };
    for (const Case& c : {
             Case{Json(7), 7},
             Case{Json(8), 8},
             Case{Json(-1), -1},
             Case{Json(std::numeric_limits<std::int64_t>::min()),
                  std::numeric_limits<std::int64_t>::min()},
             Case{Json(std::uint64_t{9223372036854775807u}),
                  std::numeric_limits<std::int64_t>::max()},
         }) {
        version_ = c.version;
        EXPECT_EQ(state(), full_report(true,
                                       R"("manifestFound":true,"manifestLength":2,"manifest":"{}",)"
                                       R"("cloudError":null,"hint":null})",
                                       c.reported))
            << c.version.dump();
    }
}

TEST_F(LauncherCloudState, TheManifestReadDecidesOkErrorAndHint) {
    const test::ScopedProcessLanguage chinese(UiLanguageCode::Chinese);
    struct Case {
        CloudAnswer manifest;
        bool ok;
        std::string_view tail;
    };
    const Case cases[] = {
        {Json(), true,
         R"("manifestFound":false,"manifestLength":0,"manifest":null,"cloudError":null,)"
         R"("hint":"CloudState reachable; manifest empty."})"},
        // White space only: there is a manifest text, but nothing is found in it.
        {Json(" \t\u3000\n"), true,
         R"("manifestFound":false,"manifestLength":4,"manifest":" \t　\n","cloudError":null,)"
         R"("hint":null})"},
        // One character outside the Basic Multilingual Plane counts two UTF-16 units.
        {Json("\U0001F600"), true,
         R"("manifestFound":true,"manifestLength":2,"manifest":"😀","cloudError":null,)"
         R"("hint":null})"},
        {cloud_failure("Ulvoran RPC 调用超时：ulvoran.readCloudState（8 秒）。"), false,
         R"("manifestFound":false,"manifestLength":0,"manifest":null,)"
         R"("cloudError":"Ulvoran RPC 调用超时：ulvoran.readCloudState（8 秒）。",)"
         R"("hint":"Ensure Ulvoran is logged in and network is available."})"},
        {Json(5), false,
         R"("manifestFound":false,"manifestLength":0,"manifest":null,)"
         R"("cloudError":"Invalid cloud state response.",)"
         R"("hint":"Ensure Ulvoran is logged in and network is available."})"},
        {Json{{"Manifest", "x"}}, false,
         R"("manifestFound":false,"manifestLength":0,"manifest":null,)"
         R"("cloudError":"Invalid cloud state response.",)"
         R"("hint":"Ensure Ulvoran is logged in and network is available."})"},
    };
    for (const Case& c : cases) {
        manifest_ = c.manifest;
        EXPECT_EQ(state(), full_report(c.ok, c.tail))
            << (c.manifest ? c.manifest->dump() : c.manifest.error());
    }
}

TEST_F(LauncherCloudState, TheManifestTextIsShownOnlyWhenAskedFor) {
    const test::ScopedProcessLanguage chinese(UiLanguageCode::Chinese);
    manifest_ = Json("[1,2]");
    EXPECT_EQ(state(false),
              full_report(true, R"("manifestFound":true,"manifestLength":5,"manifest":null,)"
                                R"("cloudError":null,"hint":null})"));
    EXPECT_EQ(calls_.size(), 2u);
}

TEST_F(LauncherCloudState, TheSyncStatusOnlyTellsWhetherALauncherIsConnected) {
    const test::ScopedProcessLanguage chinese(UiLanguageCode::Chinese);
    const auto status = [this] {
        return dump_json_compact(get_cloud_sync_status(*host_.services->launcher_link));
    };
    const std::string tail =
        R"(,"cloudSyncHostEnabled":false,"cloudSyncDisabledReason":"云同步功能暂时下架。",)"
        R"("hint":"云同步功能暂时下架。","autoSyncEnabled":false,"lastAutoSyncUtc":null,)"
        R"("status":null,"error":null})";
    EXPECT_EQ(status(), R"({"rpcConnected":true)" + tail);
    connected_ = false;
    EXPECT_EQ(status(), R"({"rpcConnected":false)" + tail);
    EXPECT_TRUE(calls_.empty());
}

}  // namespace
}  // namespace qm
