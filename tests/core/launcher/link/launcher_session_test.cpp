#include "core/launcher/link/launcher_session.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/host/host_handle.h"
#include "core/launcher/link/launcher_link.h"
#include "core/launcher/link/launcher_link_calls.h"
#include "tests/support/scoped_ui_language.h"

namespace qm::launcher_session_tests {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr std::chrono::milliseconds kLongWait = 60s;  // a call the test ends otherwise

// Stands in for a connection's writer: takes what the session queues, waiting for the queue's
// wake-up (never polling), and answers for the connection's reader with complete_pending_call.
class WriterStandIn {
public:
    explicit WriterStandIn(OutboundReceiver receiver) : receiver_(std::move(receiver)) {
        receiver_.set_wake([wake = wake_] {
            {
                std::lock_guard guard(wake->lock);
                wake->woken = true;
            }
            wake->signal.notify_all();
        });
    }

    // The next queued item, waiting for it; none once the queue is closed and empty.
    std::optional<OutboundPipeItem> next() {
        for (;;) {
            if (std::optional<OutboundPipeItem> item = receiver_.try_pop()) {
                return item;
            }
            if (receiver_.closed()) {
                return std::nullopt;
            }
            std::unique_lock lock(wake_->lock);
            wake_->signal.wait(lock, [this] { return wake_->woken; });
            wake_->woken = false;
        }
    }

    OutboundPipeItem expect_next() {
        std::optional<OutboundPipeItem> item = next();
        EXPECT_TRUE(item.has_value());
        return item ? std::move(*item) : OutboundPipeItem{};
    }

private:
    struct Wake {
        std::mutex lock;
        std::condition_variable signal;
        bool woken = false;
    };
    std::shared_ptr<Wake> wake_ = std::make_shared<Wake>();
    OutboundReceiver receiver_;
};

PipeRpcMessage answer_to(std::int64_t id, std::string_view type) {
    PipeRpcMessage message;
    message.type = std::string(type);
    message.id = id;
    return message;
}

PipeRpcMessage cancel_message(std::int64_t id) {
    return answer_to(id, kPipeTypeCancel);
}

std::future<LauncherReply> call_async(const std::shared_ptr<LauncherSession>& session,
                                      std::string method, Json params,
                                      std::chrono::milliseconds timeout) {
    return std::async(std::launch::async, [session, method, params, timeout]() mutable {
        return call_launcher_method(*session, method, std::move(params), timeout);
    });
}

LauncherReply failure(std::string_view text) {
    return std::unexpected(std::string(text));
}

struct AnswerCase {
    const char* name;
    PipeRpcMessage (*answer)(std::int64_t id);
    LauncherReply expected;
};

TEST(LauncherCall, SendsARequestAndReturnsTheMatchingAnswer) {
    const std::vector<AnswerCase> cases = {
        {"response with a payload",
         [](std::int64_t id) {
             PipeRpcMessage m = answer_to(id, kPipeTypeResponse);
             m.payload = Json("pong");
             return m;
         },
         Json("pong")},
        {"response without payload is null",
         [](std::int64_t id) { return answer_to(id, kPipeTypeResponse); }, Json(nullptr)},
        {"error with code and text",
         [](std::int64_t id) { return pipe_error_message(id, "busy", "稍后再试"); },
         failure("Ulvoran RPC busy: 稍后再试")},
        {"error with neither code nor text",
         [](std::int64_t id) { return answer_to(id, kPipeTypeError); },
         failure("Ulvoran RPC remote_error: The plug-in call failed.")},
    };
    auto [session, receiver] = create_launcher_session(kLauncherPrimaryPipeName);
    WriterStandIn writer(std::move(receiver));
    std::int64_t expected_id = 0;
    for (const AnswerCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Clock::time_point before = Clock::now();
        auto reply = call_async(session, "ulvoran.getCurrentBrowserTab", Json::object({{"A", 1}}),
                                kLongWait);
        const OutboundPipeItem item = writer.expect_next();
        EXPECT_EQ(item.message.id, ++expected_id);  // ids of a session are 1, 2, 3, ...
        EXPECT_EQ(item.message.version, 1u);
        EXPECT_EQ(item.message.type, "request");
        EXPECT_EQ(item.message.method, "ulvoran.getCurrentBrowserTab");
        EXPECT_EQ(item.message.payload, Json::object({{"A", 1}}));
        EXPECT_GE(item.deadline, before + kLongWait);  // the call's own deadline
        EXPECT_LE(item.deadline, Clock::now() + kLongWait);
        EXPECT_TRUE(session->has_pending_call(item.message.id));
        complete_pending_call(*session, c.answer(item.message.id));
        EXPECT_EQ(reply.get(), c.expected);
        EXPECT_FALSE(session->has_pending_call(item.message.id));
    }
    EXPECT_TRUE(session->is_open());

    // A new session counts from 1 again.
    auto [other, other_receiver] = create_launcher_session(kLauncherPrimaryPipeName);
    WriterStandIn other_writer(std::move(other_receiver));
    auto reply = call_async(other, "ulvoran.ping", Json(nullptr), kLongWait);
    const OutboundPipeItem item = other_writer.expect_next();
    EXPECT_EQ(item.message.id, 1);
    EXPECT_EQ(item.message.payload, Json(nullptr));     // written as "Payload":null
    complete_pending_call(*other, cancel_message(99));  // an id nobody waits for: dropped
    close_launcher_session(*other);
    EXPECT_EQ(reply.get(), failure(kLauncherSessionLostText));
}

TEST(LauncherCall, TimesOutQueuesACancelAndDropsTheLateAnswer) {
    auto [session, receiver] = create_launcher_session(kLauncherPrimaryPipeName);
    WriterStandIn writer(std::move(receiver));
    auto reply = call_async(session, "ulvoran.ping", Json(nullptr), 20ms);
    const OutboundPipeItem request = writer.expect_next();
    // The cancel comes once the call has given up; the request is then no longer pending, so a
    // writer that had not written it yet drops it.
    const OutboundPipeItem cancel = writer.expect_next();
    EXPECT_EQ(reply.get(), failure("Ulvoran RPC call timed out: ulvoran.ping (0.02 s)."));
    EXPECT_EQ(cancel.message, cancel_message(request.message.id));
    EXPECT_EQ(pipe_message_json(cancel.message), R"({"Version":1,"Type":"cancel","Id":1})");
    EXPECT_FALSE(session->has_pending_call(request.message.id));

    PipeRpcMessage late = answer_to(request.message.id, kPipeTypeResponse);
    late.payload = Json("pong");
    complete_pending_call(*session, late);
    EXPECT_TRUE(session->is_open());
    EXPECT_EQ(session->pending_call_count(), 0u);
}

TEST(LauncherCall, TimeOutTextPrintsTheSecondsInShortestForm) {
    const std::vector<std::pair<std::chrono::nanoseconds, std::string_view>> cases = {
        {2s, "2"},
        {500ms, "0.5"},
        {1500ms, "1.5"},
        {8s, "8"},
        {100ms, "0.1"},
        {4s, "4"},
        {2s + std::chrono::nanoseconds(1), "2"},
    };
    for (const auto& [timeout, seconds] : cases) {
        EXPECT_EQ(launcher_call_timeout_text("m", timeout),
                  "Ulvoran RPC call timed out: m (" + std::string(seconds) + " s).");
        const test::ScopedProcessLanguage chinese(UiLanguageCode::Chinese);
        EXPECT_EQ(launcher_call_timeout_text("m", timeout),
                  "Ulvoran RPC 调用超时：m（" + std::string(seconds) + " 秒）。");
    }
}

TEST(LauncherCall, RefusesOnAClosedSessionAFullWaitListAndAFullOrGoneQueue) {
    {
        SCOPED_TRACE("closed");
        auto [session, receiver] = create_launcher_session(kLauncherPrimaryPipeName);
        close_launcher_session(*session);
        EXPECT_EQ(call_launcher_method(*session, "m", Json(nullptr), kLongWait),
                  failure(kLauncherSessionClosedText));
    }
    {
        SCOPED_TRACE("64 calls waiting: the 65th fails at once, the others keep waiting");
        auto [session, receiver] = create_launcher_session(kLauncherPrimaryPipeName);
        WriterStandIn writer(std::move(receiver));
        std::vector<std::future<LauncherReply>> waiting;
        for (std::size_t i = 0; i < kLauncherPendingLimit; ++i) {
            waiting.push_back(call_async(session, "m", Json(nullptr), kLongWait));
        }
        for (std::size_t i = 0; i < kLauncherPendingLimit; ++i) {
            (void)writer.expect_next();  // each call waits once its request is queued
        }
        EXPECT_EQ(call_launcher_method(*session, "m", Json(nullptr), kLongWait),
                  failure(kLauncherPendingFullText));
        EXPECT_EQ(session->pending_call_count(), kLauncherPendingLimit);
        for (const auto& call : waiting) {
            EXPECT_EQ(call.wait_for(0s), std::future_status::timeout);
        }
        // The close ends every one of them at once, long before their deadlines.
        close_launcher_session(*session);
        for (auto& call : waiting) {
            EXPECT_EQ(call.get(), failure(kLauncherSessionLostText));
        }
        EXPECT_FALSE(writer.next().has_value());  // the writer sees the queue closed
    }
    {
        SCOPED_TRACE("queue full: the call fails, the session stays; a further enqueue closes");
        auto [session, receiver] = create_launcher_session(kLauncherPrimaryPipeName);
        for (std::size_t i = 0; i < kLauncherOutboundCapacity; ++i) {
            enqueue_pipe_message(*session, cancel_message(static_cast<std::int64_t>(i)));
        }
        EXPECT_TRUE(session->is_open());
        EXPECT_EQ(call_launcher_method(*session, "m", Json(nullptr), kLongWait),
                  failure(kLauncherOutboundUnavailableText));
        EXPECT_TRUE(session->is_open());
        EXPECT_EQ(session->pending_call_count(), 0u);
        session->mark_ready();
        enqueue_pipe_message(*session, cancel_message(64));
        EXPECT_FALSE(session->is_open());
        EXPECT_FALSE(session->ready());
        // What was queued before stays for the writer, which finishes once it has taken it.
        std::size_t left = 0;
        while (receiver.try_pop()) {
            ++left;
        }
        EXPECT_EQ(left, kLauncherOutboundCapacity);
        EXPECT_TRUE(receiver.closed());
    }
    {
        SCOPED_TRACE("writer gone");
        auto [session, receiver] = create_launcher_session(kLauncherPrimaryPipeName);
        { OutboundReceiver dropped = std::move(receiver); }
        EXPECT_EQ(call_launcher_method(*session, "m", Json(nullptr), kLongWait),
                  failure(kLauncherOutboundUnavailableText));
        EXPECT_TRUE(session->is_open());
        enqueue_pipe_message(*session, cancel_message(1));
        EXPECT_FALSE(session->is_open());
    }
}

TEST(LauncherSession, EnqueueGivesAnEightSecondDeadlineAndWakesTheWriter) {
    auto [session, receiver] = create_launcher_session(kLauncherSecondaryPipeName);
    EXPECT_EQ(session->pipe_name(), kLauncherSecondaryPipeName);
    EXPECT_TRUE(session->is_open());
    EXPECT_FALSE(session->ready());
    int wakes = 0;
    const Clock::time_point before = Clock::now();
    enqueue_pipe_message(*session, cancel_message(5));
    // Installed after a push, the wake-up is called at once; then on each push and at the close.
    receiver.set_wake([&wakes] { ++wakes; });
    EXPECT_EQ(wakes, 1);
    enqueue_pipe_message(*session, cancel_message(6));
    EXPECT_EQ(wakes, 2);
    const std::optional<OutboundPipeItem> item = receiver.try_pop();
    ASSERT_TRUE(item.has_value());
    EXPECT_EQ(item->message, cancel_message(5));
    EXPECT_GE(item->deadline, before + 8s);
    EXPECT_LE(item->deadline, Clock::now() + 8s);
    EXPECT_TRUE(session->mark_ready());
    EXPECT_TRUE(session->ready());
    close_launcher_session(*session);
    EXPECT_EQ(wakes, 3);
    close_launcher_session(*session);  // closing again does nothing more
    EXPECT_EQ(wakes, 3);
    EXPECT_FALSE(session->ready());
    EXPECT_FALSE(session->mark_ready());  // closed is final
    EXPECT_FALSE(session->ready());
}

// Many callers on one session while the launcher answers and, midway, the session closes: each
// call gets exactly one result, its own answer or a refusal, never another call's answer.
TEST(LauncherCall, EveryCallerGetsExactlyOneResultWhileTheSessionCloses) {
    constexpr int kThreads = 8;
    constexpr int kCallsEach = 40;
    constexpr int kAnsweredBeforeClose = 100;
    auto [session, receiver] = create_launcher_session(kLauncherPrimaryPipeName);
    std::thread launcher([&session, writer = std::make_shared<WriterStandIn>(std::move(receiver))] {
        int answered = 0;
        while (std::optional<OutboundPipeItem> item = writer->next()) {
            if (item->message.type != kPipeTypeRequest) {
                continue;
            }
            PipeRpcMessage answer = answer_to(item->message.id, kPipeTypeResponse);
            answer.payload = item->message.payload;  // echoes the caller's own token
            complete_pending_call(*session, answer);
            if (++answered == kAnsweredBeforeClose) {
                close_launcher_session(*session);
            }
        }
    });
    std::atomic<int> answers = 0;
    std::atomic<int> refusals = 0;
    std::atomic<int> wrong = 0;
    std::vector<std::thread> callers;
    for (int t = 0; t < kThreads; ++t) {
        callers.emplace_back([&, t] {
            for (int i = 0; i < kCallsEach; ++i) {
                const int token = t * 1000 + i;
                const LauncherReply reply =
                    call_launcher_method(*session, "m", Json(token), kLongWait);
                if (reply.has_value()) {
                    (*reply == Json(token) ? answers : wrong)++;
                } else if (reply.error() == kLauncherSessionLostText ||
                           reply.error() == kLauncherSessionClosedText) {
                    refusals++;
                } else {
                    wrong++;
                }
            }
        });
    }
    for (std::thread& caller : callers) {
        caller.join();
    }
    launcher.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(answers.load() + refusals.load(), kThreads * kCallsEach);
    EXPECT_GE(answers.load(), kAnsweredBeforeClose);
    EXPECT_GT(refusals.load(), 0);
    EXPECT_EQ(session->pending_call_count(), 0u);
}

struct Registered {
    std::string_view pipe;
    bool ready;
    bool open = true;
};

// Registers a session for each row, in order, ready and closed as the row says (closed after it
// became ready: the close clears ready).
std::vector<std::shared_ptr<LauncherSession>> register_sessions(
    LauncherSessionRegistry& registry, const std::vector<Registered>& rows) {
    std::vector<std::shared_ptr<LauncherSession>> sessions;
    for (const Registered& r : rows) {
        auto created = create_launcher_session(r.pipe);
        if (r.ready) {
            created.session->mark_ready();
        }
        if (!r.open) {
            close_launcher_session(*created.session);
        }
        register_launcher_session(registry, created.session);
        sessions.push_back(created.session);
    }
    return sessions;
}

struct PickCase {
    const char* name;
    std::vector<Registered> sessions;  // in registration order
    int picked;                        // index, or -1 for none
};

TEST(LauncherSessionPick, PrefersTheNewestReadySessionOnThePrimaryName) {
    constexpr std::string_view kA = kLauncherPrimaryPipeName;
    constexpr std::string_view kB = kLauncherSecondaryPipeName;
    const std::vector<PickCase> cases = {
        {"A ready, B ready, C primary not ready: A", {{kA, true}, {kB, true}, {kA, false}}, 0},
        {"A closed: B", {{kA, true, false}, {kB, true}, {kA, false}}, 1},
        {"none ready: none", {{kA, false}, {kB, false}, {kA, false}}, -1},
        {"two ready on the primary name: the newer", {{kA, true}, {kB, true}, {kA, true}}, 2},
        {"two ready on the second name: the newer", {{kB, true}, {kB, true}}, 1},
        {"a newer secondary does not outrank an older primary", {{kA, true}, {kB, true}}, 0},
        {"nothing registered", {}, -1},
    };
    for (const PickCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto link = std::make_shared<LauncherLink>();
        const auto sessions = register_sessions(link->registry, c.sessions);
        const std::shared_ptr<LauncherSession> picked = pick_launcher_session(link->registry);
        EXPECT_EQ(picked, c.picked < 0 ? nullptr : sessions[c.picked]);
        // The host's sessions pick the same.
        EXPECT_EQ(LinkLauncherSessions(link).pick_launcher_session(), picked);
    }
}

TEST(LauncherSessionRegistry, UnregistersByIdentityAndClosesAll) {
    LauncherSessionRegistry registry;
    auto first = create_launcher_session(kLauncherPrimaryPipeName);
    auto second = create_launcher_session(kLauncherPrimaryPipeName);  // same name, other session
    auto third = create_launcher_session(kLauncherSecondaryPipeName);
    register_launcher_session(registry, first.session);
    register_launcher_session(registry, second.session);
    register_launcher_session(registry, third.session);
    unregister_launcher_session(registry, *first.session);
    EXPECT_FALSE(first.session->is_open());
    EXPECT_EQ(registry.sessions(),
              (std::vector<std::shared_ptr<LauncherSession>>{second.session, third.session}));
    WriterStandIn writer(std::move(second.outbound));
    auto waiting = call_async(second.session, "m", Json(nullptr), kLongWait);
    (void)writer.expect_next();
    close_all_launcher_sessions(registry);
    EXPECT_TRUE(registry.empty());
    EXPECT_FALSE(second.session->is_open());
    EXPECT_FALSE(third.session->is_open());
    EXPECT_EQ(waiting.get(), failure(kLauncherSessionLostText));
}

struct LinkStateCase {
    const char* name;
    std::vector<Registered> sessions;
    bool listening;
    LauncherLinkState state;
};

TEST(LinkLauncherSessions, ReportsTheLinkState) {
    constexpr std::string_view kA = kLauncherPrimaryPipeName;
    constexpr std::string_view kB = kLauncherSecondaryPipeName;
    const std::vector<LinkStateCase> cases = {
        {"nothing", {}, false, {false, false, false}},
        {"listening, no client", {}, true, {false, false, true}},
        {"a client whose launcher has not answered", {{kA, false}}, true, {false, true, true}},
        {"a ready client on the second name", {{kA, false}, {kB, true}}, true, {true, true, true}},
        {"ready but closed, still registered", {{kA, true, false}}, true, {false, true, true}},
    };
    for (const LinkStateCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto link = std::make_shared<LauncherLink>();
        link->verb_rpc_listener_ready = c.listening;
        register_sessions(link->registry, c.sessions);
        EXPECT_EQ(LinkLauncherSessions(link).link_state(), c.state);
    }
}

TEST(LinkLauncherSessions, CallsOverTheLinksSession) {
    auto link = std::make_shared<LauncherLink>();
    auto [session, receiver] = create_launcher_session(kLauncherPrimaryPipeName);
    register_launcher_session(link->registry, session);
    WriterStandIn writer(std::move(receiver));
    const LinkLauncherSessions sessions(link);
    EXPECT_EQ(sessions.pick_launcher_session(), nullptr);  // not ready yet
    session->mark_ready();
    const std::shared_ptr<LauncherSession> picked = sessions.pick_launcher_session();
    ASSERT_EQ(picked, session);
    auto reply = std::async(std::launch::async, [&] {
        return sessions.call_launcher_method(*picked, "ulvoran.getAllBrowserTabs", Json(nullptr),
                                             kLongWait);
    });
    const OutboundPipeItem item = writer.expect_next();
    EXPECT_EQ(item.message.method, "ulvoran.getAllBrowserTabs");
    PipeRpcMessage answer = answer_to(item.message.id, kPipeTypeResponse);
    answer.payload = Json::array();
    complete_pending_call(*session, answer);
    EXPECT_EQ(reply.get(), Json::array());
}

}  // namespace
}  // namespace qm::launcher_session_tests
