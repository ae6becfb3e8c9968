// The LAN page host of the process: each typed operation answers what the router's method of the
// same core operation answers for the same values, failure texts included.
#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/method_table.h"
#include "core/model/tables/clip_table.h"
#include "core/util/json.h"
#include "core/util/time.h"
#include "tests/core/lan/lan_host_fixture.h"
#include "ui/app/core_lan_page_host.h"
#include "ui/management/lan/lan_action_worker.h"

namespace qm {
namespace {

using CoreLanPageHostTest = test::LanHostFixture;

// The reply without the pairing code's expiry, which the fixture's code takes from the clock on
// each read.
Json without_code_expiry(Json reply) {
    if (reply.is_object() && reply.contains("pairingCode") && reply["pairingCode"].is_object())
        reply["pairingCode"].erase("expiresAtUtc");
    return reply;
}

TEST_F(CoreLanPageHostTest, EachOperationAnswersAsTheRoutersMethod) {
    const std::shared_ptr<const LanPageHost> lan = core_lan_page_host();
    struct Row {
        std::string_view method;
        Json params;
        std::function<LanHostReply(const HostCore&)> call;
    };
    const Row rows[] = {
        {"lan.status.get", Json::object(), [&](const HostCore& h) { return lan->status(h); }},
        {"lan.peers.list", Json::object(), [&](const HostCore& h) { return lan->peers(h); }},
        {"lan.conversations.list", Json::object(),
         [&](const HostCore& h) { return lan->conversations(h); }},
        {"lan.messages.list", Json{{"conversationId", "all"}, {"limit", 200}},
         [&](const HostCore& h) { return lan->messages(h, "all", 200); }},
        {"lan.config.update", Json{{"port", 0}},
         [&](const HostCore& h) {
             return lan->update_config(h, Json{{"port", 0}});
         }},
        {"lan.peer.pair", Json{{"deviceId", "nobody"}, {"pairingCode", "123456"}},
         [&](const HostCore& h) { return lan->pair_peer(h, "nobody", "123456", ""); }},
        {"lan.peer.forget", Json{{"deviceId", "nobody"}},
         [&](const HostCore& h) { return lan->forget_peer(h, "nobody"); }},
        {"lan.message.send",
         Json{{"conversationId", "all"}, {"text", "hi"}, {"filePaths", Json::array()}},
         [&](const HostCore& h) { return lan->send_message(h, "all", "hi", {}); }},
        {"lan.clipItems.send", Json{{"ids", Json::array({"missing"})}},
         [&](const HostCore& h) { return lan->send_clip_items(h, {"missing"}); }},
        {"lan.message.retry", Json{{"messageId", "missing"}},
         [&](const HostCore& h) { return lan->retry_message(h, "missing"); }},
        {"lan.message.cancel", Json{{"messageId", "missing"}},
         [&](const HostCore& h) { return lan->cancel_message(h, "missing"); }},
        {"lan.attachment.open", Json{{"attachmentId", "missing"}},
         [&](const HostCore& h) { return lan->open_attachment(h, "missing"); }},
        {"lan.attachment.reveal", Json{{"attachmentId", "missing"}},
         [&](const HostCore& h) { return lan->reveal_attachment(h, "missing"); }},
        {"lan.conversation.read", Json{{"conversationId", "all"}},
         [&](const HostCore& h) { return lan->mark_conversation_read(h, "all"); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.method);
        const LanHostReply routed = call_host_method(host_, row.method, row.params);
        const LanHostReply typed = row.call(host_);
        ASSERT_EQ(typed.has_value(), routed.has_value())
            << (typed ? typed->dump() : typed.error()) << " vs "
            << (routed ? routed->dump() : routed.error());
        if (typed) {
            EXPECT_EQ(without_code_expiry(*typed), without_code_expiry(*routed));
        } else {
            EXPECT_FALSE(typed.error().empty());
            EXPECT_EQ(typed.error(), routed.error());
        }
    }
}

// The history window's share as the process installs it: the LAN worker runs the send through
// this host, answering the stored message or the failure text.
TEST_F(CoreLanPageHostTest, TheHistoryWindowsShareAnswersTheStoredMessage) {
    add_paired_peer("p1", "One");
    ClipRecord record;
    record.id = "t1";
    record.kind = ClipKind::TextClipItem;
    record.body_text = "shared text";
    record.create_time = now_utc();
    record.update_time = record.create_time;
    {
        auto connection = host_.store->lock();
        ASSERT_TRUE(
            insert_clip_item_rows(*connection, std::vector<ClipRecord>{record}).has_value());
    }
    const WorkerLanClipSends sends(core_lan_page_host());
    // What the share of `ids` settles with.
    const auto share = [&](std::vector<std::string> ids) {
        std::promise<std::optional<LanSendOutcome>> settled;
        auto outcome_of = settled.get_future();
        sends.submit_lan_clip_items_send(host_, std::move(ids))
            .when_settled([&settled](std::optional<LanSendOutcome> answer) {
                settled.set_value(std::move(answer));
            });
        return outcome_of.get();
    };
    const std::optional<LanSendOutcome> outcome = share({"t1"});
    ASSERT_TRUE(outcome.has_value());
    ASSERT_TRUE(outcome->has_value()) << outcome->error();
    EXPECT_EQ((*outcome)->at("text"), "shared text");
    EXPECT_EQ((*outcome)->at("conversationId"), "all");
    EXPECT_EQ(stored_count(), 1u);

    const std::optional<LanSendOutcome> refusal = share({"missing"});
    ASSERT_TRUE(refusal.has_value());
    ASSERT_FALSE(refusal->has_value());
    EXPECT_EQ(refusal->error(), "Clipboard item missing was not found.");
}

}  // namespace
}  // namespace qm
