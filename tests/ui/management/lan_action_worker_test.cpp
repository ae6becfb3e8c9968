// The LAN operation worker: sequence numbers, the failure list and its retries, idle waiters,
// a failing job, one worker per host, the order and thread its jobs run on, and the operation
// each action calls with its values.

#include <gtest/gtest.h>

#include <pthread.h>

#include <atomic>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/host/host_core.h"
#include "core/host/host_threads.h"
#include "core/util/json.h"
#include "tests/ui/management/scripted_lan_page_host.h"
#include "ui/management/lan/lan_action_worker.h"

namespace qm {
namespace {

using namespace lan_actions;

// A host of its own, so that each test gets a fresh worker.
HostCore fresh_host() {
    HostCore host;
    // The worker belongs to this state object, so a new one gives numbering from 1 and an empty
    // failure list.
    host.state = std::make_shared<Guarded<HostState>>();
    return host;
}

// The reply of a submission, waited for.
LanReply await_reply(LanReplyReceiver reply) {
    // The callback refers to this local promise, so the function must not return before the
    // outcome is set; get() below blocks until then.
    std::promise<std::optional<LanReply>> settled;
    auto got = settled.get_future();
    reply.when_settled([&settled](std::optional<LanReply> outcome) mutable {
        settled.set_value(std::move(outcome));
    });
    std::optional<LanReply> outcome = got.get();
    EXPECT_TRUE(outcome.has_value()) << "the reply closed without an outcome";
    // A reply that closed without an outcome becomes the error "none". The caller's comparison
    // then fails normally, where reading an empty optional would be undefined.
    return outcome ? std::move(*outcome) : LanReply(std::unexpected(std::string("none")));
}

// A job that answers `reply` once the test opens its gate.
struct GatedJob {
    // A promise gives out its future once and takes one value, so each GatedJob supports one run()
    // and one open(). The job holds only the shared future; if the gate is destroyed unopened, the
    // wait ends as well and the worker is not stuck.
    std::shared_ptr<std::promise<void>> gate = std::make_shared<std::promise<void>>();
    LanJobRun run(LanReply reply) {
        return [opened = gate->get_future().share(), reply = std::move(reply)]() mutable {
            opened.wait();
            return reply;
        };
    }
    void open() { gate->set_value(); }
};

// A job that finishes as soon as the worker reaches it, for cases where timing does not matter.
LanJobRun answering(LanReply reply) {
    return [reply = std::move(reply)]() mutable { return reply; };
}

LanReply failure(std::string text) {
    return std::unexpected(std::move(text));
}

// Keeps the order of the snapshot, so comparing the result also checks that the list is sorted
// oldest first.
std::vector<std::uint64_t> listed_sequences(const LanActionWorker& worker) {
    std::vector<std::uint64_t> sequences;
    for (const FailedLanRequest& failed : snapshot_failed_requests(worker))
        sequences.push_back(failed.sequence);
    return sequences;
}

TEST(LanActionWorker, NumbersJobsFromOneAndListsOnlyFailuresOldestFirst) {
    const HostCore host = fresh_host();
    const LanActionWorker worker = start_lan_action_worker(host.state);
    // The last arguments before the job are the retry flag and the number of the request being
    // retried; false and 0 mark an ordinary submission.
    LanSubmission first = submit_lan_action(worker, SendMessage{.text = "a"}, false, 0,
                                            answering(failure("offline")));
    LanSubmission second =
        submit_lan_action(worker, DiscoverPeers{}, false, 0, answering(Json::array()));
    LanSubmission third = submit_lan_action(worker, SendClipItems{.ids = {"7"}}, false, 0,
                                            answering(failure("no peers")));
    EXPECT_EQ(first.sequence, 1u);
    EXPECT_EQ(second.sequence, 2u);
    EXPECT_EQ(third.sequence, 3u);
    // Each reply is awaited before the list is read. That works only if a failure is recorded no
    // later than its reply is delivered, an order the worker has to keep.
    EXPECT_EQ(await_reply(std::move(first.reply)).error(), "offline");
    EXPECT_EQ(*await_reply(std::move(second.reply)), Json::array());
    EXPECT_EQ(await_reply(std::move(third.reply)).error(), "no peers");

    const std::vector<FailedLanRequest> failed = snapshot_failed_requests(worker);
    ASSERT_EQ(failed.size(), 2u);
    EXPECT_EQ(failed[0].sequence, 1u);
    EXPECT_EQ(failed[0].message, "offline");
    EXPECT_EQ(failed[0].action, LanAction(SendMessage{.text = "a"}));
    EXPECT_EQ(failed[1].sequence, 3u);
    // Nothing in flight: the idle wait answers at once with the oldest failure.
    EXPECT_EQ(await_reply(wait_lan_worker_idle(worker)).error(), "offline");
    discard_failed_request(worker, 1);
    discard_failed_request(worker, 3);
    // With the list empty the idle wait succeeds with a null value, so a waiter can tell "all
    // done" from "something failed earlier".
    EXPECT_EQ(*await_reply(wait_lan_worker_idle(worker)), Json());
}

TEST(LanActionWorker, RefusesASecondRetryAndARetryOfAnUnlistedRequest) {
    const HostCore host = fresh_host();
    const LanActionWorker worker = start_lan_action_worker(host.state);
    LanSubmission failed = submit_lan_action(worker, SendMessage{.text = "hi"}, false, 0,
                                             answering(failure("offline")));
    // The request has to be answered before it can be retried, because a retry needs its record in
    // the failure list.
    ASSERT_FALSE(await_reply(std::move(failed.reply)).has_value());

    GatedJob held;
    // The gate keeps the retry running while the refusals and the discard below are tried. A retry
    // gets a number of its own, 2, and names the original request 1 separately.
    LanSubmission retry =
        submit_lan_action(worker, SendMessage{.text = "hi"}, true, 1, held.run(failure("again")));
    EXPECT_EQ(retry.sequence, 2u);
    EXPECT_TRUE(is_retry_in_flight(worker, 1));
    // Asked for while the retry is in flight, so this waiter must wait and will report the state
    // after the retry.
    LanReplyReceiver idle = wait_lan_worker_idle(worker);

    struct Refusal {
        std::uint64_t request_id;
        std::string text;
    };
    for (const Refusal& refusal : {Refusal{1, "This request is already being retried."},
                                   Refusal{99, "Original send request is no longer available."}}) {
        SCOPED_TRACE(refusal.request_id);
        // A refused submission returns at once with number 0 and a reply that already holds the
        // error. Its job is not run, so the held worker does not block the await below.
        LanSubmission refused =
            submit_lan_action(worker, SendMessage{}, true, refusal.request_id, answering(Json()));
        EXPECT_EQ(refused.sequence, 0u);
        EXPECT_EQ(await_reply(std::move(refused.reply)).error(), refusal.text);
    }
    // A discard while the retry runs keeps the record; the refusals took no number and are not
    // listed.
    discard_failed_request(worker, 1);
    // The running retry still needs the record, so the discard has no effect and request 1 stays
    // listed.
    EXPECT_EQ(listed_sequences(worker), std::vector<std::uint64_t>{1});

    held.open();
    EXPECT_EQ(await_reply(std::move(retry.reply)).error(), "again");
    // The retried request is answered: its record goes, the retry's own failure is listed.
    EXPECT_EQ(listed_sequences(worker), std::vector<std::uint64_t>{2});
    EXPECT_FALSE(is_retry_in_flight(worker, 1));
    // Record 1 is gone by now, which makes the retry's own failure the oldest one. Hearing
    // "offline" here would mean that the waiter was told before the record was replaced.
    EXPECT_EQ(await_reply(std::move(idle)).error(), "again");
    // The next job's number follows the retry's.
    LanSubmission next = submit_lan_action(worker, DiscoverPeers{}, false, 0, answering(Json()));
    EXPECT_EQ(next.sequence, 3u);
    EXPECT_TRUE(await_reply(std::move(next.reply)).has_value());
}

TEST(LanActionWorker, ASuccessfulRetryClearsTheFailedRequest) {
    const HostCore host = fresh_host();
    const LanActionWorker worker = start_lan_action_worker(host.state);
    LanSubmission failed = submit_lan_action(worker, SendClipItems{.ids = {"1"}}, false, 0,
                                             answering(failure("offline")));
    ASSERT_FALSE(await_reply(std::move(failed.reply)).has_value());
    // The original number comes from the first submission. Success removes that record and adds
    // none, so the list ends up empty.
    LanSubmission retry = submit_lan_action(worker, SendClipItems{.ids = {"1"}}, true,
                                            failed.sequence, answering(Json::object()));
    EXPECT_TRUE(await_reply(std::move(retry.reply)).has_value());
    EXPECT_TRUE(snapshot_failed_requests(worker).empty());
}

TEST(LanActionWorker, AJobThatThrowsFailsAndTheWorkerGoesOn) {
    const HostCore host = fresh_host();
    const LanActionWorker worker = start_lan_action_worker(host.state);
    // The exception is caught on the worker's thread and its text "x" is replaced by a fixed
    // message. The job is listed like an ordinary failure, and the next submission shows that the
    // thread survived.
    LanSubmission thrown = submit_lan_action(worker, OpenAttachment{.attachment_id = "a"}, false, 0,
                                             []() -> LanReply { throw std::runtime_error("x"); });
    EXPECT_EQ(await_reply(std::move(thrown.reply)).error(), "LAN operation worker failed");
    LanSubmission after = submit_lan_action(worker, DiscoverPeers{}, false, 0, answering(Json(1)));
    EXPECT_EQ(*await_reply(std::move(after.reply)), Json(1));
    EXPECT_EQ(listed_sequences(worker), std::vector<std::uint64_t>{1});
}

TEST(LanActionWorker, OneWorkerPerHostWhateverCopyOfTheHandleAsks) {
    const HostCore host = fresh_host();
    // Copying the host copies the pointer to its state, so both handles lead to the same worker.
    // The other host has its own state and gets its own worker.
    const HostCore copy = host;
    const HostCore other = fresh_host();
    const LanActionWorker worker = start_lan_action_worker(host.state);
    EXPECT_TRUE(start_lan_action_worker(copy.state).same_worker(worker));
    EXPECT_FALSE(start_lan_action_worker(other.state).same_worker(worker));
    const std::vector<LanActionWorker> all = lan_action_workers();
    // Counts matches instead of checking the size of the list, because workers of other hosts may
    // be listed too. Starting twice for one state must not add a second entry.
    EXPECT_EQ(std::ranges::count_if(
                  all, [&](const LanActionWorker& listed) { return listed.same_worker(worker); }),
              1);
}

// Answers each operation with its name and values.
std::shared_ptr<const LanPageHost> echoing_lan_host() {
    // Turns a call into data: the reply shows which operation was reached and with what values,
    // without a network or peers.
    return lan_test::scripted_lan_page_host(
        [](std::string_view operation, const Json& values) -> LanHostReply {
            return Json{{"operation", operation}, {"values", values}};
        });
}

TEST(LanActionWorker, ThePickerNeedsItsLeaseAndOtherActionsRunOnTheGivenOperations) {
    const HostCore host = fresh_host();
    const LanActionWorker worker = start_lan_action_worker(host.state);
    // The picker is refused even though a working set of operations is given, since this path has
    // no window lease to offer. The refusal arrives through the reply, like a failed job.
    LanSubmission pick =
        submit_host_action(worker, echoing_lan_host(), PickFiles{.single = true}, false, 0);
    EXPECT_EQ(await_reply(std::move(pick.reply)).error(),
              "File picker requires its original window lease.");

    LanSubmission forget =
        submit_host_action(worker, echoing_lan_host(), ForgetPeer{.device_id = "dev-1"}, false, 0);
    EXPECT_EQ(*await_reply(std::move(forget.reply)),
              (Json{{"operation", "forget_peer"}, {"values", {{"deviceId", "dev-1"}}}}));
    // Without LAN support the action is still accepted and run, and the error comes back as its
    // reply.
    LanSubmission unavailable =
        submit_host_action(worker, unavailable_lan_page_host(), DiscoverPeers{}, false, 0);
    EXPECT_EQ(await_reply(std::move(unavailable.reply)).error(),
              "LAN sharing is not available in this process.");
}

TEST(LanActionWorker, RunsJobsOneAtATimeInSubmissionOrderOnItsOwnNamedThread) {
    const HostCore host = fresh_host();
    const LanActionWorker worker = start_lan_action_worker(host.state);
    // What the jobs observe about themselves. The mutex guards the lists, the flag and the
    // maximum, while running is atomic because it changes outside the lock.
    struct Seen {
        std::mutex mutex;
        std::vector<int> order;
        std::vector<std::string> threads;
        bool on_caller = false;
        std::atomic<int> running{0};
        int most_at_once = 0;
    };
    auto seen = std::make_shared<Seen>();
    const std::thread::id caller = std::this_thread::get_id();
    const auto job = [seen, caller](int n, std::shared_future<void> gate) -> LanJobRun {
        return [seen, caller, n, gate]() -> LanReply {
            // The incremented value is the number of jobs running at this moment, this one
            // included. If two jobs overlapped, the later one would see 2 and raise most_at_once.
            const int now = ++seen->running;
            // The later jobs get an empty shared_future, on which waiting is not allowed, so only
            // the first job waits.
            if (gate.valid())
                gate.wait();
            char name[32] = {};
            pthread_getname_np(pthread_self(), name, sizeof name);
            {
                std::lock_guard lock(seen->mutex);
                seen->order.push_back(n);
                seen->threads.emplace_back(name);
                seen->on_caller = seen->on_caller || std::this_thread::get_id() == caller;
                seen->most_at_once = std::max(seen->most_at_once, now);
            }
            // Comes after the record is written, so the job counts as running for the whole of its
            // work.
            --seen->running;
            return Json(n);
        };
    };
    // The first job holds the thread; the others queue behind it.
    std::promise<void> gate;
    std::vector<LanSubmission> submitted;
    // The first job blocks until the gate opens, so jobs 2 to 4 are submitted while the worker is
    // busy. Without the gate each could finish before the next arrives, and the order would prove
    // little.
    submitted.push_back(
        submit_lan_action(worker, DiscoverPeers{}, false, 0, job(1, gate.get_future().share())));
    for (int n = 2; n <= 4; ++n)
        submitted.push_back(submit_lan_action(worker, DiscoverPeers{}, false, 0, job(n, {})));
    gate.set_value();
    // Awaiting the replies by number also ties each reply to its own job, and it ensures that all
    // four have written their entries before the lists are read.
    for (int n = 1; n <= 4; ++n)
        EXPECT_EQ(*await_reply(std::move(submitted[n - 1].reply)), Json(n));

    std::lock_guard lock(seen->mutex);
    EXPECT_EQ(seen->order, (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(seen->most_at_once, 1);
    EXPECT_FALSE(seen->on_caller);
    // The system keeps the first 15 bytes of "clip-lan-actions".
    for (const std::string& name : seen->threads)
        EXPECT_EQ(name, system_thread_name("clip-lan-actions"));
}

TEST(LanActionWorker, IdleWaitersHearOnlyWhenTheLastJobEndsAndDroppedRepliesStillCount) {
    const HostCore host = fresh_host();
    const LanActionWorker worker = start_lan_action_worker(host.state);
    GatedJob first;
    GatedJob last;
    LanSubmission a = submit_lan_action(worker, SendMessage{.text = "a"}, false, 0,
                                        first.run(failure("first failed")));
    // Its client went away (a closed page): the reply is dropped, the failure still listed.
    LanSubmission dropped = submit_lan_action(worker, SendClipItems{.ids = {"9"}}, false, 0,
                                              answering(failure("nobody listens")));
    // Assigning an empty receiver destroys the real one, possibly before the job has run. The
    // worker must cope with nobody listening.
    dropped.reply = LanReplyReceiver();
    LanSubmission b = submit_lan_action(worker, DiscoverPeers{}, false, 0, last.run(Json::array()));

    // The flag can be read without blocking, which shows that the waiter has not heard yet; the
    // promise below is for waiting until it has.
    auto idle_heard = std::make_shared<std::atomic<bool>>(false);
    std::promise<std::optional<LanReply>> idle;
    auto idle_reply = idle.get_future();
    // Registered while the first job is held, so all three jobs are still ahead of it.
    wait_lan_worker_idle(worker).when_settled(
        [idle_heard, &idle](std::optional<LanReply> outcome) mutable {
            idle_heard->store(true);
            idle.set_value(std::move(outcome));
        });

    first.open();
    EXPECT_EQ(await_reply(std::move(a.reply)).error(), "first failed");
    // Two jobs are still in flight: the waiter has heard nothing.
    EXPECT_FALSE(idle_heard->load());
    last.open();
    EXPECT_TRUE(await_reply(std::move(b.reply)).has_value());
    const std::optional<LanReply> heard = idle_reply.get();
    ASSERT_TRUE(heard.has_value());
    // The oldest failure still listed is what the waiter is told.
    EXPECT_EQ(heard->error(), "first failed");
    // Both failures are listed under their own numbers, 1 and 2, and the successful job 3 is
    // absent.
    EXPECT_EQ(listed_sequences(worker), (std::vector<std::uint64_t>{a.sequence, dropped.sequence}));
    // Every waiter hears once: one asked after the worker is idle hears at once.
    EXPECT_EQ(await_reply(wait_lan_worker_idle(worker)).error(), "first failed");
}

TEST(LanActionWorker, EachActionCallsItsOperationWithItsValues) {
    // One action with the operation name and the values it should send. The values are compared as
    // text, so the order of keys matters too.
    struct Row {
        LanAction action;
        std::string_view operation;
        std::string values;  // compact JSON
    };
    // Actions without fields send null, not an empty object. SendMessage leaves out
    // composer_revision: the 9 set here does not appear in the expected values. In UpdateConfig
    // the whole config is sent as the values, with "port" still before "enabled". PickFiles has no
    // row; the test of the window lease covers it.
    const Row rows[] = {
        {UpdateConfig{.config = Json{{"port", 1}, {"enabled", true}}}, "update_config",
         R"({"port":1,"enabled":true})"},
        {RefreshPairingCode{}, "refresh_pairing_code", "null"},
        {DiscoverPeers{}, "discover_peers", "null"},
        {PairPeer{.device_id = "d", .pairing_code = "123456"}, "pair_peer",
         R"({"deviceId":"d","pairingCode":"123456"})"},
        {ForgetPeer{.device_id = "d"}, "forget_peer", R"({"deviceId":"d"})"},
        {SendMessage{.conversation_id = "all",
                     .text = "t",
                     .file_paths = {"/a", "/b"},
                     .composer_revision = 9},
         "send_message", R"({"conversationId":"all","text":"t","filePaths":["/a","/b"]})"},
        {SendClipItems{.ids = {"1", "2"}}, "send_clip_items", R"({"ids":["1","2"]})"},
        {RetryMessage{.message_id = "m"}, "retry_message", R"({"messageId":"m"})"},
        {CancelMessage{.message_id = "m"}, "cancel_message", R"({"messageId":"m"})"},
        {OpenAttachment{.attachment_id = "x"}, "open_attachment", R"({"attachmentId":"x"})"},
        {RevealAttachment{.attachment_id = "x"}, "reveal_attachment", R"({"attachmentId":"x"})"},
        {MarkConversationRead{.conversation_id = "dm:d"}, "mark_conversation_read",
         R"({"conversationId":"dm:d"})"},
    };
    const std::shared_ptr<const LanPageHost> lan = echoing_lan_host();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.operation);
        // Calls the operation directly on this thread, without a worker, so this test covers only
        // the mapping from action to operation.
        const LanReply reply = run_lan_action(*lan, row.action);
        // Stops at a failed reply, because the lines below read its value.
        ASSERT_TRUE(reply.has_value()) << reply.error();
        EXPECT_EQ((*reply)["operation"], row.operation);
        EXPECT_EQ((*reply)["values"].dump(), row.values);
    }
}

}  // namespace
}  // namespace qm
