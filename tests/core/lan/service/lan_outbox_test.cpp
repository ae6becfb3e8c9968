/*
 * Runs the outgoing delivery code against a test host: a test stores a message whose deliveries
 * have chosen states, runs one delivery, a batch, the loop, the recovery or the start cleaning,
 * and then looks at the stored message, the queued host events or the files on disk. Many
 * deliveries name a device the peer table does not hold, so an attempt ends in a stored failure
 * and a change event with no peer listening. The stored message is what the parts share: a
 * delivery id such as "m:ghost" leads back to message "m" and one entry in its deliveries. The
 * loop returns only after the outbox service's stop(), so the tests that run it call stop() either
 * before it starts or once they have seen their event.
 */
#include "core/lan/service/lan_outbox.h"
#include "core/lan/service/lan_settings_methods.h"

#include <gtest/gtest.h>
#include <poll.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "core/host/host_core.h"
#include "core/lan/outbox/lan_cancel_flags.h"
#include "core/lan/service/lan_send_recovery.h"
#include "core/util/time.h"
#include "tests/core/lan/lan_host_fixture.h"
#include "tests/support/scoped_ui_language.h"

namespace qm {
namespace {

// The nextAttemptAtUtc of a delivery that is never due again. The cancel test compares it as text
// with what the outbox stored, so it has to match that text character for character.
const std::string kOutboxNever = "+262142-12-31T23:59:59.999999999Z";

// Members of extra are written last and replace the defaults: {{"attemptCount", 4}} gives a
// delivery with four attempts behind it and leaves the rest as listed here.
Json outbox_delivery(std::string id, std::string device, std::string status, Json extra = {}) {
    Json entry = {{"id", std::move(id)},
                  {"targetDeviceId", std::move(device)},
                  {"targetAlias", "Peer"},
                  {"status", std::move(status)},
                  {"attemptCount", 0},
                  {"lastError", ""},
                  {"nextAttemptAtUtc", "2026-01-01T00:00:00Z"},
                  {"transferredBytes", 0},
                  {"totalBytes", 0}};
    // The default argument is a null value rather than an object, so a call without extra skips
    // the merge.
    if (extra.is_object()) {
        for (auto& [key, value] : extra.items()) {
            entry[key] = value;
        }
    }
    return entry;
}

// The message status is "queued" whatever states the deliveries carry. A test that needs another
// one overwrites the member before storing, as the canceled message does.
Json outbox_message(std::string id, Json deliveries, std::string conversation = "all") {
    return {{"id", id},
            {"conversationId", std::move(conversation)},
            {"senderDeviceId", "self"},
            {"senderAlias", "Desk"},
            {"direction", "outgoing"},
            {"targetKind", "group"},
            {"text", "hello"},
            {"status", "queued"},
            {"createdAtUtc", "2026-01-01T00:00:00Z"},
            {"isRead", true},
            {"attachments", Json::array()},
            {"deliveries", std::move(deliveries)}};
}

class LanOutbox : public test::LanHostFixture {
protected:
    // A missing message or an index past the end throws from value() or at(), which fails the test
    // instead of handing back an empty delivery.
    Json stored_delivery(std::string_view message, std::size_t index) {
        return stored(message).value().at("deliveries").at(index);
    }
    // Waits (without a fixed sleep) for the event queue to hold a lan.share.changed event for
    // the outbox_delivery, collecting every event seen meanwhile.
    Json wait_for_change(std::string_view delivery_id) {
        // The minute is only an upper bound for a failing run; a passing one returns with the
        // first matching event. The steady clock keeps the bound independent of changes to the
        // wall clock.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < deadline) {
            for (HostEvent& event : events()) {
                seen_.push_back(event);
                const auto id = event.payload.find("deliveryId");
                // A match without a message member is passed over, because the callers read the
                // delivery's new state out of that member. The end check has to stand before the
                // dereference of id.
                if (event.name == "lan.share.changed" && id != event.payload.end() &&
                    *id == delivery_id && event.payload.contains("message")) {
                    return event.payload;
                }
            }
            // The guard returned by lock() ends with this statement, so the poll below does not
            // hold the host state while it waits and the loop's thread can get at it to queue its
            // event.
            const int fd = host_.state->lock()->events->wake().fd();
            pollfd wait{.fd = fd, .events = POLLIN, .revents = 0};
            (void)::poll(&wait, 1, 1000);
            // Taken before the queue is read again. The other way round, a wake raised between the
            // two steps would be used up with its event still unread, and only the poll timeout
            // would lead to it.
            host_.state->lock()->events->wake().take();
        }
        ADD_FAILURE() << "no change event for " << delivery_id;
        return Json();
    }
    std::vector<HostEvent> seen_;
};

TEST_F(LanOutbox, ADeliveryToADeviceNoLongerKnownFailsWithoutANetworkRequest) {
    // The texts this test names are the Chinese UI's.
    const test::ScopedProcessLanguage chinese(UiLanguageCode::Chinese);
    store_message(
        outbox_message("m", Json::array({outbox_delivery("m:ghost", "ghost", "queued")})));
    const Instant before = now_utc();
    deliver_lan_message(lan_, "m:ghost");
    const Json failed = stored_delivery("m", 0);
    EXPECT_EQ(failed.at("status"), "failed");
    EXPECT_EQ(failed.at("lastError"), "目标设备尚未配对。");
    EXPECT_EQ(failed.at("attemptCount"), 1);
    const Instant next = parse_rfc3339(failed.at("nextAttemptAtUtc").get<std::string>()).value();
    // The first failure sets the next attempt five seconds ahead, counted from some moment between
    // the two clock readings. With before at second 100 and the check at second 101, the stored
    // time must lie between 105 and 106.
    EXPECT_GE(next.seconds, before.seconds + 5);
    EXPECT_LE(next.seconds, now_utc().seconds + 5);
    EXPECT_EQ(stored("m")->at("status"), "failed");
    // The whole list is compared, so one attempt must queue exactly one event, and its message
    // must be the one stored after the failure, not the one read when the delivery was claimed.
    EXPECT_EQ(events(),
              (std::vector<HostEvent>{{"lan.share.changed", Json{{"deliveryId", "m:ghost"},
                                                                 {"messageId", "m"},
                                                                 {"conversationId", "all"},
                                                                 {"message", *stored("m")}}}}));

    // The retry delay grows with the attempts the store counts.
    store_message(outbox_message(
        "n", Json::array({outbox_delivery("n:ghost", "ghost", "failed", {{"attemptCount", 4}})})));
    const Instant again = now_utc();
    deliver_lan_message(lan_, "n:ghost");
    const Json retried = stored_delivery("n", 0);
    EXPECT_EQ(retried.at("attemptCount"), 5);
    // Four stored attempts plus this one make five, and the wait must be at least 80 seconds: 5
    // doubled four times gives 10, 20, 40, 80. Only the lower bound is checked here.
    EXPECT_GE(parse_rfc3339(retried.at("nextAttemptAtUtc").get<std::string>())->seconds,
              again.seconds + 80);
}

TEST_F(LanOutbox, APeerWithoutTokenOrWithABadAddressFailsBeforeConnecting) {
    // The texts this test names are the Chinese UI's.
    const test::ScopedProcessLanguage chinese(UiLanguageCode::Chinese);
    // Each of the three peers lacks one thing a delivery needs: the token, the pinned fingerprint
    // or the port in the address. Everything else is filled in, so the stored error can come from
    // that gap alone.
    LanDiscoveredPeer tokenless =
        test::make_paired_test_peer("tokenless", "T", now_utc(), std::string(64, 'e'));
    tokenless.token.reset();
    add_peer(tokenless);
    LanDiscoveredPeer unpinned = test::make_test_peer("unpinned", "U", now_utc());
    unpinned.paired = true;
    unpinned.token = "tok";
    add_peer(unpinned);
    LanDiscoveredPeer portless =
        test::make_paired_test_peer("portless", "P", now_utc(), std::string(64, 'e'));
    portless.base_url = "https://192.168.1.20";
    add_peer(portless);
    store_message(
        outbox_message("m", Json::array({outbox_delivery("m:tokenless", "tokenless", "queued"),
                                         outbox_delivery("m:unpinned", "unpinned", "queued"),
                                         outbox_delivery("m:portless", "portless", "queued")})));
    for (const char* id : {"m:tokenless", "m:unpinned", "m:portless"}) {
        deliver_lan_message(lan_, id);
    }
    // An incomplete pairing gives the same "target device is not paired yet" text as an unknown
    // device. The portless peer is fully paired, gets past that check and fails on its address,
    // hence the different text.
    EXPECT_EQ(stored_delivery("m", 0).at("lastError"), "目标设备尚未配对。");
    EXPECT_EQ(stored_delivery("m", 1).at("lastError"), "目标设备尚未配对。");
    EXPECT_EQ(stored_delivery("m", 2).at("lastError"), "局域网设备地址必须是带端口的 HTTPS 地址。");
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(stored_delivery("m", i).at("status"), "failed") << i;
    }
}

TEST_F(LanOutbox, ARaisedCancelFlagCancelsTheMessageBeforeThePeerIsContacted) {
    add_paired_peer("p1", "One");
    store_message(outbox_message("m", Json::array({outbox_delivery("m:p1", "p1", "queued"),
                                                   outbox_delivery("m:p2", "p2", "delivered")})));
    // The flag is looked up by message id, not by delivery id, so raising it cancels the message
    // as a whole even though only one delivery is run.
    lan_.cancel_flags->flag_for("m")->store(true);
    deliver_lan_message(lan_, "m:p1");
    const Json message = stored("m").value();
    EXPECT_EQ(message.at("status"), "canceled");
    EXPECT_EQ(message.at("deliveries")[0].at("status"), "canceled");
    EXPECT_EQ(message.at("deliveries")[0].at("lastError"), "已取消");
    // A canceled delivery gets the never time, so no later look for due deliveries can pick it up
    // again. The one already delivered keeps its state.
    EXPECT_EQ(message.at("deliveries")[0].at("nextAttemptAtUtc"), kOutboxNever);
    EXPECT_EQ(message.at("deliveries")[1].at("status"), "delivered");
    // One event covers the cancellation, however many deliveries the message has.
    EXPECT_EQ(events().size(), 1u);
}

TEST_F(LanOutbox, NothingRunsForACanceledMessageAClaimedDeliveryOrAnIdWithoutColon) {
    Json canceled =
        outbox_message("c", Json::array({outbox_delivery("c:ghost", "ghost", "queued")}));
    canceled["status"] = "canceled";
    store_message(canceled);
    store_message(
        outbox_message("s", Json::array({outbox_delivery("s:ghost", "ghost", "sending"),
                                         outbox_delivery("s:done", "ghost", "delivered")})));
    const Json before_c = stored("c").value();
    const Json before_s = stored("s").value();
    // In order: a canceled message, a delivery already claimed, one already delivered, an id
    // without the separator, a message that is not stored, and a stored message without such a
    // delivery. Comparing the whole messages below also shows that no attempt was counted.
    for (const char* id : {"c:ghost", "s:ghost", "s:done", "nocolon", "missing:ghost", "s:zz"}) {
        deliver_lan_message(lan_, id);
    }
    EXPECT_EQ(stored("c"), before_c);
    EXPECT_EQ(stored("s"), before_s);
    EXPECT_TRUE(events().empty());
}

TEST_F(LanOutbox, ABatchIsDroppedWhileSharingIsOff) {
    store_message(
        outbox_message("m", Json::array({outbox_delivery("m:ghost", "ghost", "queued")})));
    set_sharing(false);
    const std::vector<std::string> batch = {"m:ghost"};
    // With sharing off the ids are dropped but the store is not touched, so the delivery stays
    // "queued" and the same batch can still run it later. The store is read straight after the
    // call, which therefore has to return only when its workers have ended.
    run_scoped_workers(lan_, batch);
    EXPECT_EQ(stored_delivery("m", 0).at("status"), "queued");
    set_sharing(true);
    run_scoped_workers(lan_, batch);
    EXPECT_EQ(stored_delivery("m", 0).at("status"), "failed");
}

TEST_F(LanOutbox, ChunksRunOneWorkerPerDeliveryAndEveryOneEnds) {
    Json deliveries = Json::array();
    std::vector<std::string> ids;
    for (int i = 0; i < 7; ++i) {
        const std::string id = "m:ghost" + std::to_string(i);
        deliveries.push_back(outbox_delivery(id, "ghost" + std::to_string(i), "queued"));
        ids.push_back(id);
    }
    store_message(outbox_message("m", deliveries));
    // A limit of 0 must still let the whole batch run rather than start no worker. With 3, the
    // seven ids do not divide evenly: chunks of 3, 3 and 1, so the short last one is covered too.
    for (const std::int64_t parallel : {std::int64_t{0}, std::int64_t{3}}) {
        lan_.state->lock()->settings.max_parallel_deliveries = parallel;
        run_scoped_workers(lan_, ids);
    }
    // All seven deliveries live in the same stored message, so workers finishing together must not
    // overwrite each other's entry; a lost update would show as a count below 2.
    const Json message = stored("m").value();
    for (std::size_t i = 0; i < ids.size(); ++i) {
        // Both batches ran each outbox_delivery: the second found it failed (due or not) and
        // claimed it again.
        EXPECT_EQ(message.at("deliveries")[i].at("attemptCount"), 2) << i;
    }
}

TEST_F(LanOutbox, TheLoopRecoversInterruptedSendsInItsFirstCycleAndRunsWhatArrived) {
    // The texts this test names are the Chinese UI's.
    const test::ScopedProcessLanguage chinese(UiLanguageCode::Chinese);
    // One delivery that has ended, one cut off in the middle of sending and one failed for good:
    // only the middle one may be changed by the recovery.
    store_message(outbox_message(
        "r", Json::array({outbox_delivery("r:a", "ghost", "delivered"),
                          outbox_delivery("r:b", "ghost", "sending", {{"attemptCount", 2}}),
                          outbox_delivery("r:c", "ghost", "failed",
                                          {{"nextAttemptAtUtc", kOutboxNever}})})));
    // A row that is not JSON must be passed over without keeping the recovery from the readable
    // messages.
    store_payload("junk", "all", "not json");
    store_message(
        outbox_message("q", Json::array({outbox_delivery("q:ghost", "ghost", "queued")})));
    // Ids sent before the last sender goes are still run; then the loop ends.
    ASSERT_TRUE(lan_.outbox->send("q:ghost"));
    ASSERT_TRUE(lan_.outbox->send("q:ghost"));
    ASSERT_TRUE(lan_.outbox->send(""));
    // Stopping first is what allows the loop to run on the test's own thread: it works off what is
    // queued, finds the queue closed and returns. Without it the next call would not come back.
    lan_.outbox->stop();
    run_lan_outbox(lan_, *receiver_);

    const Json recovered = stored_delivery("r", 1);
    EXPECT_EQ(recovered.at("status"), "queued");
    // Recovery counts no attempt, so the count stays 2. It also shows that the delivery was put
    // back but not sent in this run, which would have made it 3.
    EXPECT_EQ(recovered.at("attemptCount"), 2);
    EXPECT_EQ(recovered.at("lastError"), "上次发送被中断，已自动重试");
    EXPECT_EQ(stored_delivery("r", 0).at("status"), "delivered");
    EXPECT_EQ(stored_delivery("r", 2).at("status"), "failed");
    // The repeated id ran once.
    EXPECT_EQ(stored_delivery("q", 0).at("attemptCount"), 1);
    EXPECT_EQ(stored_delivery("q", 0).at("status"), "failed");
}

TEST_F(LanOutbox, AnIdleLoopSendsDueDeliveriesOnlyWhileSharingIsOn) {
    // The texts this test names are the Chinese UI's.
    const test::ScopedProcessLanguage chinese(UiLanguageCode::Chinese);
    store_message(
        outbox_message("m", Json::array({outbox_delivery("m:ghost", "ghost", "sending")})));
    set_sharing(false);
    LanOutboxService& keep = *lan_.outbox;
    // The thread object joins when it goes out of scope, so stop() has to be called before the end
    // of the test for the loop to finish.
    std::jthread loop([this] { run_lan_outbox(lan_, *receiver_); });
    // Recovery happens with sharing off, sending does not: switching sharing on in the
    // settings sends the recovered outbox_delivery without any new delivery id (the loop
    // sleeps while sharing is off; the settings' change wakes it).
    ASSERT_TRUE(keep.send("nocolon"));
    // The id sent just before cannot be delivered, as it has no colon; it gives the loop something
    // to take in while sharing is off. From here on only the settings change can set off the send.
    ASSERT_TRUE(update_lan_config(lan_, Json{{"enabled", true}}).has_value());
    // The first event that matches must already be the one of the send. An event queued by the
    // recovery would carry the text about the interrupted sending instead of the pairing error.
    const Json change = wait_for_change("m:ghost");
    EXPECT_EQ(change.at("message").at("deliveries")[0].at("lastError"), "目标设备尚未配对。");
    EXPECT_EQ(change.at("message").at("deliveries")[0].at("attemptCount"), 1);
    // The outbox lets its sending end go: the queue closes and the loop ends.
    keep.stop();
}

TEST_F(LanOutbox, AnIdleLoopRetriesAFailedDeliveryWhenItComesDue) {
    // The texts this test names are the Chinese UI's.
    const test::ScopedProcessLanguage chinese(UiLanguageCode::Chinese);
    // Due a moment after the loop's first look: nothing but its time wakes the loop for it.
    const std::string due = format_rfc3339_utc(from_unix_millis(unix_millis(now_utc()) + 1500));
    store_message(outbox_message(
        "f", Json::array({outbox_delivery("f:ghost", "ghost", "failed",
                                          {{"attemptCount", 1}, {"nextAttemptAtUtc", due}})})));
    set_sharing(true);
    LanOutboxService& keep = *lan_.outbox;
    std::jthread loop([this] { run_lan_outbox(lan_, *receiver_); });
    // No id was put on the queue in this test, so the event can only come from the loop's own look
    // at the store. The count goes from the stored 1 to 2.
    const Json change = wait_for_change("f:ghost");
    EXPECT_EQ(change.at("message").at("deliveries")[0].at("lastError"), "目标设备尚未配对。");
    EXPECT_EQ(change.at("message").at("deliveries")[0].at("attemptCount"), 2);
    keep.stop();
}

TEST_F(LanOutbox, RecoveryLeavesEveryOtherStateAndUnreadableRowsAlone) {
    store_payload("junk", "all", "{");
    Json incoming = {{"id", "in"},
                     {"direction", "incoming"},
                     {"status", "received"},
                     {"deliveries", Json::array()}};
    // An incoming message has no deliveries to recover and must come through unchanged, its
    // "received" status included.
    store_message(incoming);
    store_message(outbox_message("m", Json::array({outbox_delivery("m:a", "a", "queued"),
                                                   outbox_delivery("m:b", "b", "canceled")})));
    const Json before = stored("m").value();
    recover_interrupted_lan_sends(lan_);
    EXPECT_EQ(stored("m"), before);
    EXPECT_EQ(stored("in"), incoming);
    EXPECT_TRUE(events().empty());
    // Nothing was in the "sending" state, so the recovery has nothing to put back and leaves the
    // queue empty as well.
    EXPECT_TRUE(queued_ids().empty());
}

TEST_F(LanOutbox, QueueingAMessagePutsEachDeliveryIdOnTheQueue) {
    // The middle delivery has a number as its id. It is skipped without stopping the ones after
    // it, and the order of the others is kept. The message is not stored, so the ids come from the
    // value passed in.
    Json message =
        outbox_message("m", Json::array({outbox_delivery("m:a", "a", "queued"), Json{{"id", 3}},
                                         outbox_delivery("m:b", "b", "queued")}));
    queue_lan_deliveries(lan_, message);
    EXPECT_EQ(queued_ids(), (std::vector<std::string>{"m:a", "m:b"}));
}

// At the start only the copies of messages that still have a delivery to run stay: those of
// ended messages go, as do folders of messages that are gone; nothing but folders is touched.
TEST_F(LanOutbox, TheStartCleaningKeepsOnlyTheCopiesAnOpenDeliveryNeeds) {
    namespace fs = std::filesystem;
    const fs::path outbox = lan_share() / "Outbox";
    // Makes the folder that holds a message's copies, named by the message id, with one file in
    // it. The stream is a temporary, so the file is written and closed before the cleaning looks
    // at it.
    const auto stage = [&](std::string_view message) {
        fs::create_directories(outbox / message);
        std::ofstream(outbox / message / "a-file.txt") << "bytes";
    };
    struct Case {
        std::string id;
        Json deliveries;
        bool kept;
    };
    // A folder stays if at least one delivery is still open, meaning not delivered, not canceled
    // and not failed with the never time. In "retried" the second delivery failed with an ordinary
    // time, so the folder stays although the first was delivered. An empty status counts as open,
    // so files are kept when the state is not known.
    const std::vector<Case> cases = {
        {"queued", Json::array({outbox_delivery("queued:a", "a", "queued")}), true},
        {"sending", Json::array({outbox_delivery("sending:a", "a", "sending")}), true},
        {"retried",
         Json::array({outbox_delivery("retried:a", "a", "delivered"),
                      outbox_delivery("retried:b", "b", "failed")}),
         true},
        {"unknown", Json::array({outbox_delivery("unknown:a", "a", "")}), true},
        {"delivered",
         Json::array({outbox_delivery("delivered:a", "a", "delivered"),
                      outbox_delivery("delivered:b", "b", "canceled")}),
         false},
        {"canceled", Json::array({outbox_delivery("canceled:a", "a", "canceled")}), false},
        // A delivery failed for good (due never) has ended; one failed with a time is retried.
        {"refused",
         Json::array({outbox_delivery("refused:a", "a", "failed",
                                      Json{{"nextAttemptAtUtc", kOutboxNever}}),
                      outbox_delivery("refused:b", "b", "delivered")}),
         false},
        {"refused-and-retried",
         Json::array({outbox_delivery("refused-and-retried:a", "a", "failed",
                                      Json{{"nextAttemptAtUtc", kOutboxNever}}),
                      outbox_delivery("refused-and-retried:b", "b", "failed")}),
         true},
    };
    for (const Case& c : cases) {
        store_message(outbox_message(c.id, c.deliveries));
        stage(c.id);
    }
    // A folder with no stored message behind it, so there is no delivery that could need it.
    stage("gone");
    std::ofstream(outbox / "note.txt") << "not a message folder";

    clean_lan_outbox_at_start(lan_);

    for (const Case& c : cases) {
        EXPECT_EQ(fs::exists(outbox / c.id / "a-file.txt"), c.kept) << c.id;
    }
    EXPECT_FALSE(fs::exists(outbox / "gone"));
    EXPECT_TRUE(fs::exists(outbox / "note.txt"));
}

}  // namespace
}  // namespace qm
