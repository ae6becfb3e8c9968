// The cloud-sync methods as a client calls them through the router: the status and the progress
// record answer, the three withdrawn actions refuse and change nothing.

#include "bridge/cloud_sync_methods.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "bridge/router.h"
#include "core/host/host_core.h"
#include "tests/core/history/service/clip_item_test_host.h"
#include "tests/support/scoped_ui_language.h"

namespace qm {
namespace {

// Requests go in as JSON text through run_host_request, so the lookup of the method and the
// envelope of the reply are tested along with each method.
class CloudSyncMethods : public ::testing::Test {
protected:
    // Without params the member is left out of the body altogether, which is a different request
    // from one with null or an empty object. The id "r" comes back in the replies the tests
    // compare.
    Json call(std::string_view method, const std::optional<Json>& params = std::nullopt) {
        Json body = Json{{"id", "r"}, {"method", method}};
        if (params) {
            body["params"] = *params;
        }
        return run_host_request(host_, body.dump());
    }

    test::ClipItemTestHost fixture_;
    HostCore& host_ = fixture_.core;
};

TEST_F(CloudSyncMethods, StatusTellsWhetherALauncherIsConnectedAndNothingElseChanges) {
    const test::ScopedProcessLanguage chinese(UiLanguageCode::Chinese);
    // The shared end of both replies, down to the closing braces, so the two can differ in
    // rpcConnected alone. The language is fixed above because the texts are compared literally.
    const std::string tail =
        R"(,"cloudSyncHostEnabled":false,"cloudSyncDisabledReason":"云同步功能暂时下架。",)"
        R"("hint":"云同步功能暂时下架。","autoSyncEnabled":false,"lastAutoSyncUtc":null,)"
        R"("status":null,"error":null}})";
    EXPECT_EQ(dump_json_compact(call("favor.cloudSync.status.get", Json{{"x", 1}})),
              R"({"id":"r","ok":true,"result":{"rpcConnected":false)" + tail);
    // From here the fake offers a launcher session, and the next status call must see it: the
    // answer is worked out per call, not remembered.
    fixture_.fakes.launcher_sessions->on_pick_launcher_session = []() {
        return std::optional<std::string>("launcher-pipe");
    };
    EXPECT_EQ(dump_json_compact(call("favor.cloudSync.status.get")),
              R"({"id":"r","ok":true,"result":{"rpcConnected":true)" + tail);
}

TEST_F(CloudSyncMethods, ProgressCopiesTheHostsRecord) {
    // The active member sent as a parameter must not leak into the answer, which still shows the
    // untouched record with active false.
    EXPECT_EQ(dump_json_compact(call("favor.cloudSync.progress.get", Json{{"active", true}})),
              R"({"id":"r","ok":true,"result":{"active":false,"operation":"","phase":"",)"
              R"("message":"","current":0,"total":0,"elapsedMs":0}})");

    host_.state->lock()->cloud_sync_progress = {
        .active = true,
        .operation = "purge",
        .phase = "清理",
        .message = "2/5",
        .current = 2,
        .total = 5,
        .started = std::chrono::steady_clock::now() - std::chrono::milliseconds(1500)};
    const Json reply = call("favor.cloudSync.progress.get");
    ASSERT_EQ(reply.at("ok"), true) << reply.dump();
    Json result = reply.at("result");
    // The elapsed time is counted from started when the reply is built, so it is at least the 1500
    // ms set above but not exactly known. It is checked as a lower bound, then set to 0 so that
    // the rest can be compared as text.
    EXPECT_GE(result.at("elapsedMs").get<std::int64_t>(), 1500);
    result["elapsedMs"] = 0;
    EXPECT_EQ(dump_json_compact(result),
              R"({"active":true,"operation":"purge","phase":"清理","message":"2/5",)"
              R"("current":2,"total":5,"elapsedMs":0})");
}

TEST_F(CloudSyncMethods, TheWithdrawnActionsRefuseWhateverTheirParams) {
    const test::ScopedProcessLanguage chinese(UiLanguageCode::Chinese);
    // A mark in the record: if an action started or reset the progress before refusing, the
    // comparison at the end would find the message gone or another member changed.
    host_.state->lock()->cloud_sync_progress.message = "kept";
    for (const std::string_view method :
         {"favor.cloudSync.run", "favor.cloudSync.cleanup", "favor.cloudSync.purge"}) {
        // No params, an empty object and a filled one, for three methods: nine calls that must all
        // get the same refusal.
        for (const std::optional<Json>& params :
             {std::optional<Json>(), std::optional<Json>(Json::object()),
              std::optional<Json>(Json{{"force", true}, {"slot", "oru.favor"}})}) {
            EXPECT_EQ(dump_json_compact(call(method, params)),
                      R"({"id":"r","ok":false,"error":{"code":"NOT_SUPPORTED",)"
                      R"("message":"云同步功能暂时下架。"}})")
                << method;
        }
    }
    EXPECT_EQ(host_.state->lock()->cloud_sync_progress, (CloudSyncProgress{.message = "kept"}));
    EXPECT_TRUE(fixture_.take_events().empty());
}

}  // namespace
}  // namespace qm
