// The LAN page host of the process: each typed operation answers what the router's method of the
// same core operation answers for the same values, failure texts included.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/method_table.h"
#include "core/host/host_core.h"
#include "core/model/tables/clip_table.h"
#include "core/util/json.h"
#include "core/util/time.h"
#include "tests/core/lan/lan_host_fixture.h"
#include "ui/app/core_lan_page_host.h"
#include "ui/app/window_hosts/core_lan_page_window_host.h"
#include "ui/app/window_hosts/worker_lan_clip_sends.h"
#include "ui/management/lan/lan_action_worker.h"

namespace qm {
namespace {

using CoreLanPageHostTest = test::LanHostFixture;

// The reply without the pairing code's expiry, which the fixture's code takes from the clock on
// each read.
Json without_code_expiry(Json reply) {
    // Replies with no object under pairingCode pass through unchanged, so the same helper can be
    // applied to both sides of every row, not just to replies that hold a code.
    if (reply.is_object() && reply.contains("pairingCode") && reply["pairingCode"].is_object())
        reply["pairingCode"].erase("expiresAtUtc");
    return reply;
}

// Both calls of a row go to the same host_, the routed one first and the typed one second. A row
// therefore belongs in this table only if its first call leaves the second one's answer as it was.
// What a row stores also stays in place for the rows after it.
TEST_F(CoreLanPageHostTest, EachOperationAnswersAsTheRoutersMethod) {
    const std::shared_ptr<const LanPageHost> lan = core_lan_page_host(host_);
    struct Row {
        std::string_view method;
        Json params;
        std::function<LanHostReply()> call;
    };
    // The JSON params and the typed arguments of a row have to carry the same values, since the
    // test compares two replies and has no expected text of its own. A change to one side needs
    // the same change on the other.
    const Row rows[] = {
        {"lan.status.get", Json::object(), [&] { return lan->status(); }},
        {"lan.peers.list", Json::object(), [&] { return lan->peers(); }},
        {"lan.conversations.list", Json::object(), [&] { return lan->conversations(); }},
        {"lan.messages.list", Json{{"conversationId", "all"}, {"limit", 200}},
         [&] { return lan->messages("all", 200); }},
        {"lan.config.update", Json{{"port", 0}},
         [&] {
             return lan->update_config(Json{{"port", 0}});
         }},
        {"lan.peer.pair", Json{{"deviceId", "nobody"}, {"pairingCode", "123456"}},
         [&] { return lan->pair_peer("nobody", "123456", ""); }},
        {"lan.peer.forget", Json{{"deviceId", "nobody"}},
         [&] { return lan->forget_peer("nobody"); }},
        {"lan.message.send",
         Json{{"conversationId", "all"}, {"text", "hi"}, {"filePaths", Json::array()}},
         [&] { return lan->send_message("all", "hi", {}); }},
        {"lan.clipItems.send", Json{{"ids", Json::array({"missing"})}},
         [&] { return lan->send_clip_items({"missing"}); }},
        {"lan.message.retry", Json{{"messageId", "missing"}},
         [&] { return lan->retry_message("missing"); }},
        {"lan.message.cancel", Json{{"messageId", "missing"}},
         [&] { return lan->cancel_message("missing"); }},
        {"lan.attachment.open", Json{{"attachmentId", "missing"}},
         [&] { return lan->open_attachment("missing"); }},
        {"lan.attachment.reveal", Json{{"attachmentId", "missing"}},
         [&] { return lan->reveal_attachment("missing"); }},
        {"lan.conversation.read", Json{{"conversationId", "all"}},
         [&] { return lan->mark_conversation_read("all"); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.method);
        const LanHostReply routed = call_host_method(host_, row.method, row.params);
        const LanHostReply typed = row.call();
        // This has to stop the test on a mismatch, because the branches below read the value or
        // the error of both replies on the strength of typed alone. The streamed text shows
        // whichever of the two each side holds.
        ASSERT_EQ(typed.has_value(), routed.has_value())
            << (typed ? typed->dump() : typed.error()) << " vs "
            << (routed ? routed->dump() : routed.error());
        if (typed) {
            EXPECT_EQ(without_code_expiry(*typed), without_code_expiry(*routed));
        } else {
            // Without this check two empty failure texts would compare equal and the row would
            // pass with no message at all.
            EXPECT_FALSE(typed.error().empty());
            EXPECT_EQ(typed.error(), routed.error());
        }
    }
}

// The history window's share as the process installs it: the LAN worker runs the send through
// this host, answering the stored message or the failure text.
TEST_F(CoreLanPageHostTest, TheHistoryWindowsShareAnswersTheStoredMessage) {
    // A paired peer is set up before the share so that the send has somebody to go to.
    add_paired_peer("p1", "One");
    ClipRecord record;
    record.id = "t1";
    record.kind = ClipKind::TextClipItem;
    record.body_text = "shared text";
    record.create_time = now_utc();
    record.update_time = record.create_time;
    {
        // The inner scope gives the store's lock back before the share starts. This thread then
        // blocks on the worker's answer, and the worker has to find t1 in that same store.
        auto connection = host_.store->lock();
        ASSERT_TRUE(
            insert_clip_item_rows(*connection, std::vector<ClipRecord>{record}).has_value());
    }
    // The object receives the function that makes a page host, not a host. Which host a share runs
    // on is decided by the first argument of each submission.
    const WorkerLanClipSends sends(core_lan_page_host);
    // What the share of `ids` settles with.
    const auto share = [&](std::vector<std::string> ids) {
        // The promise turns the settling callback into a plain return value: get() below blocks
        // until the callback has stored its answer. A submission that is not settled would hang
        // here, and one settled twice would make set_value throw.
        std::promise<std::optional<LanSendOutcome>> settled;
        auto outcome_of = settled.get_future();
        sends.submit_lan_clip_items_send(host_, std::move(ids))
            .when_settled([&settled](std::optional<LanSendOutcome> answer) {
                settled.set_value(std::move(answer));
            });
        return outcome_of.get();
    };
    const std::optional<LanSendOutcome> outcome = share({"t1"});
    // Two layers are checked in turn: the optional says whether the request settled with an
    // answer, and the outcome inside it says whether that answer is the stored message or a
    // failure text.
    ASSERT_TRUE(outcome.has_value());
    ASSERT_TRUE(outcome->has_value()) << outcome->error();
    EXPECT_EQ((*outcome)->at("text"), "shared text");
    EXPECT_EQ((*outcome)->at("conversationId"), "all");
    // Counted before the refused share below, so the single stored message belongs to t1.
    EXPECT_EQ(stored_count(), 1u);

    // No item with this id was inserted, so the lookup by id fails. That is an answer too: the
    // optional is filled and holds the failure text, with the id named in it.
    const std::optional<LanSendOutcome> refusal = share({"missing"});
    ASSERT_TRUE(refusal.has_value());
    ASSERT_FALSE(refusal->has_value());
    EXPECT_EQ(refusal->error(), "Clipboard item missing was not found.");
}

// A share that fails stays listed on the worker the LAN page of the same host takes (whichever
// copy of the handle made the page), for its retry and discard rows; another host's page does
// not list it.
TEST_F(CoreLanPageHostTest, AFailedShareIsListedForTheLanPageOfItsHostOnly) {
    const WorkerLanClipSends sends(core_lan_page_host);
    std::promise<std::optional<LanSendOutcome>> settled;
    auto outcome_of = settled.get_future();
    sends.submit_lan_clip_items_send(host_, {"gone"})
        .when_settled([&settled](std::optional<LanSendOutcome> answer) {
            settled.set_value(std::move(answer));
        });
    const std::optional<LanSendOutcome> outcome = outcome_of.get();
    ASSERT_TRUE(outcome.has_value());
    // The comparison below reads outcome->error(), which exists only when the share was refused.
    ASSERT_FALSE(outcome->has_value());

    const LanAction sent = lan_actions::SendClipItems{.ids = {"gone"}};
    // Takes a fresh snapshot from whichever worker it is given, so the same question can be put to
    // both hosts. Action and message both have to match, so another failed request does not count
    // as this share.
    const auto lists_the_share = [&](const LanActionWorker& worker) {
        const std::vector<FailedLanRequest> failed = snapshot_failed_requests(worker);
        return std::ranges::any_of(failed, [&](const FailedLanRequest& f) {
            return f.action == sent && f.message == outcome->error();
        });
    };
    // Copying the handle copies the shared pointer in its state, so both handles refer to one
    // HostState although they are different objects.
    const HostCore copy = host_;
    const LanActionWorker page_worker =
        start_lan_action_worker(core_lan_page_window_host(copy)->lan_worker_owner());
    EXPECT_TRUE(lists_the_share(page_worker));
    HostCore other;
    // A HostState of its own is what makes this a different host: it shares nothing with host_, so
    // the failed share must not turn up on its worker.
    other.state = std::make_shared<Guarded<HostState>>();
    EXPECT_FALSE(lists_the_share(
        start_lan_action_worker(core_lan_page_window_host(other)->lan_worker_owner())));
    // The loop walks a snapshot, so discarding entries by sequence does not disturb the iteration.
    // It runs after both checks, which need the failed share still listed.
    for (const FailedLanRequest& listed : snapshot_failed_requests(page_worker))
        discard_failed_request(page_worker, listed.sequence);
}

}  // namespace
}  // namespace qm
