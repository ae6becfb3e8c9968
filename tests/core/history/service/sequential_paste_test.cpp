#include "core/history/service/sequential_paste.h"
#include "core/history/sequential_paste/sequential_paste_session.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/config/ui_language/unavailable.h"
#include "core/history/service/sequential_paste_new_copy_cancel.h"
#include "core/host/service/ui_language_service.h"
#include "core/util/text.h"
#include "tests/core/history/service/clip_item_test_host.h"

namespace qm {
namespace {

using std::chrono::seconds;
using std::chrono::steady_clock;

// The shared host whose window and quick-paste services are doubles that record what they
// were asked.
struct SequentialPasteHost : test::ClipItemTestHost {
    HostCore& host = core;
    // The session generation the window service saw at each hide.
    std::shared_ptr<std::vector<std::uint64_t>> hides =
        std::make_shared<std::vector<std::uint64_t>>();
    std::shared_ptr<std::vector<std::uint64_t>> quick_paste_ends =
        std::make_shared<std::vector<std::uint64_t>>();

    explicit SequentialPasteHost(bool with_window_services = true) {
        if (with_window_services) {
            fakes.surfaces->on_hide_history_window =
                [hides = hides, paste = host.services->sequential_paste](HostState&) {
                    hides->push_back(read_sequential_paste_generation(*paste));
                };
            fakes.input_router->on_end_sequential_paste_bound_quick_paste =
                [ends = quick_paste_ends](QuickPasteSession&, std::uint64_t generation) {
                    ends->push_back(generation);
                };
        }
        set_process_ui_language(UiLanguageCode::English);
    }
    ~SequentialPasteHost() { set_process_ui_language(UiLanguageCode::System); }

    std::string add_text(std::string text) {
        const ClipRecord record = new_text_clip(std::move(text), std::string("editor"));
        insert(record);
        return record.id;
    }
    void remove(std::vector<std::string> ids) {
        EXPECT_TRUE(delete_clip_items(*store->lock(), ids).has_value());
    }
    SequentialPasteSession session() const { return read_sequential_paste_session(*host.services->sequential_paste); }
    std::vector<std::string> queue() const {
        return session().queue.value_or(std::vector<std::string>{"<absent>"});
    }
    // The toasts shown since the last call, as [kind, message] pairs.
    std::vector<std::pair<std::string, std::string>> toasts() const {
        std::vector<std::pair<std::string, std::string>> shown;
        for (const HostEvent& event : drain_host_events(*host.state->lock())) {
            if (event.name == "toast") {
                shown.emplace_back(event.payload.at("kind").get<std::string>(),
                                   event.payload.at("message").get<std::string>());
            }
        }
        return shown;
    }
};

Json ids_params(std::vector<Json> ids) {
    Json params = Json::object();
    params["ids"] = Json(std::move(ids));
    return params;
}

constexpr std::string_view kIdleStatus =
    R"({"armed":false,"ids":[],"remainingIds":[],"remainingCount":0,"totalCount":0,)"
    R"("nextId":null,"nextSummary":null})";

TEST(ArmSequentialPaste, RejectsRequestsWithoutUsableIds) {
    struct Case {
        Json params;
        std::string error;
    };
    const Case cases[] = {
        {Json(nullptr), "Request body is required."},
        {Json::array({"a"}), "ids is empty."},
        {Json("a"), "ids is empty."},
        {Json::object(), "ids is empty."},
        {Json{{"ids", "a"}}, "ids is empty."},
        {Json{{"ids", nullptr}}, "ids is empty."},
        {ids_params({}), "ids is empty."},
        {ids_params({Json(3), Json(nullptr), Json(" \t"), Json("\u3000"), Json::array({"a"})}),
         "Unable to arm FIFO paste."},
    };
    SequentialPasteHost f;
    for (const Case& c : cases) {
        const auto reply = arm_sequential_paste(f.host, c.params);
        ASSERT_FALSE(reply.has_value()) << dump_json_compact(c.params);
        EXPECT_EQ(reply.error(), OperationError::invalid_params(c.error))
            << dump_json_compact(c.params);
    }
    EXPECT_EQ(f.session().generation, 0u);
    EXPECT_FALSE(f.session().queue);
    EXPECT_TRUE(f.hides->empty());
    EXPECT_TRUE(f.toasts().empty());
}

TEST(ArmSequentialPaste, ArmsTrimmedDistinctIdsHidesTheWindowAndAnswersTheStatus) {
    SequentialPasteHost f;
    const std::string a = f.add_text("first\nitem");
    const std::string b = f.add_text("second");
    const auto reply =
        arm_sequential_paste(f.host, ids_params({Json(" " + a + " "), Json(7), Json(b), Json(a), Json(""),
                                           Json(ascii_upper(b))}));
    ASSERT_TRUE(reply.has_value()) << reply.error().message;
    // The upper-case copy of b is a different id (ids compare exactly); no item has it.
    EXPECT_EQ(dump_json_compact(*reply), R"({"armed":true,"ids":[")" + a + R"(",")" + b +
                                             R"("],"remainingIds":[")" + a + R"(",")" + b +
                                             R"("],"remainingCount":2,"totalCount":3,"nextId":")" +
                                             a + R"(","nextSummary":"first item"})");
    const SequentialPasteSession session = f.session();
    EXPECT_EQ(session.generation, 1u);
    EXPECT_EQ(session.total_count, 3u);
    EXPECT_TRUE(session.armed_at);
    // The window is hidden once, after the new queue was armed.
    EXPECT_EQ(*f.hides, std::vector<std::uint64_t>{1});
    EXPECT_EQ(f.toasts(),
              (std::vector<std::pair<std::string, std::string>>{
                  {"info", "1/3 · Next: first item · Alt+` to paste · Esc to cancel"}}));
}

TEST(ArmSequentialPaste, ArmsEvenWhereTheWindowCannotBeHidden) {
    SequentialPasteHost f(false);
    const std::string a = f.add_text("a");
    const auto hidden = hide_history_window(f.host);
    ASSERT_FALSE(hidden.has_value());
    EXPECT_EQ(hidden.error(),
              OperationError::failed(operation_unavailable_message("hide_clip_window")));

    const auto reply = arm_sequential_paste(f.host, ids_params({Json(a)}));
    ASSERT_TRUE(reply.has_value()) << reply.error().message;
    EXPECT_EQ((*reply)["armed"], true);
    EXPECT_EQ(f.queue(), std::vector<std::string>{a});
}

// The arm does not look the ids up; its status reply prunes them, so a queue of ids without
// items is over at once: the progress toast of the arm, then the completion toast, once.
TEST(ArmSequentialPaste, IdsWithoutItemsArmAndEndAtTheStatusReply) {
    SequentialPasteHost f;
    const auto reply = arm_sequential_paste(f.host, ids_params({Json("gone-1"), Json("gone-2")}));
    ASSERT_TRUE(reply.has_value()) << reply.error().message;
    EXPECT_EQ(dump_json_compact(*reply), kIdleStatus);
    EXPECT_EQ(f.session().generation, 1u);
    EXPECT_EQ(f.toasts(), (std::vector<std::pair<std::string, std::string>>{
                              {"info", "1/2 · Next: Next item · Alt+` to paste · Esc to cancel"},
                              {"success", "Sequential paste completed"}}));
    EXPECT_EQ(dump_json_compact(get_sequential_paste_status(f.host)), kIdleStatus);
    EXPECT_TRUE(f.toasts().empty());
}

TEST(HideHistoryWindow, AsksTheWindowServiceAndAnswersOk) {
    SequentialPasteHost f;
    const auto reply = hide_history_window(f.host);
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(dump_json_compact(*reply), R"({"ok":true})");
    EXPECT_EQ(f.hides->size(), 1u);
}

TEST(ArmSequentialPasteQueue, ReplacesTheQueueAndEndsTheQuickPasteOfTheOldOne) {
    SequentialPasteHost f;
    const std::string a = f.add_text("a");
    const std::string b = f.add_text("b");
    EXPECT_EQ(arm_sequential_paste_queue(f.host, {a, b}), 1u);
    EXPECT_EQ(arm_sequential_paste_queue(f.host, {b}), 2u);
    EXPECT_EQ(f.queue(), std::vector<std::string>{b});
    EXPECT_EQ(f.session().total_count, 1u);
    // Each arm ends a quick-paste session bound to the generation it replaces.
    EXPECT_EQ(*f.quick_paste_ends, (std::vector<std::uint64_t>{0, 1}));
    EXPECT_EQ(f.toasts().size(), 2u);

    // An empty list leaves the session alone.
    EXPECT_EQ(arm_sequential_paste_queue(f.host, {}), 2u);
    EXPECT_EQ(f.queue(), std::vector<std::string>{b});
    EXPECT_TRUE(f.toasts().empty());
}

TEST(SequentialPasteStatus, IdleForm) {
    SequentialPasteHost f;
    EXPECT_EQ(dump_json_compact(get_sequential_paste_status(f.host)), kIdleStatus);
}

TEST(SequentialPasteStatus, SummarisesTheHeadItemOnOneLine) {
    struct Case {
        std::string text;
        Json summary;
    };
    const Case cases[] = {
        {"first\nitem", "first item"},
        {"one\r\ntwo", "one  two"},
        // 40 characters: the first 36 and an ellipsis, the line break a blank.
        {std::string(20, 'a') + "\n" + std::string(19, 'b'),
         std::string(20, 'a') + " " + std::string(15, 'b') + "\u2026"},
        {std::string(36, 'c'), std::string(36, 'c')},
        // An item whose texts are all blank has no summary.
        {" \r\n ", nullptr},
    };
    SequentialPasteHost f;
    for (const Case& c : cases) {
        const std::string id = f.add_text(c.text);
        arm_sequential_paste_queue(f.host, {id});
        const Json status = get_sequential_paste_status(f.host);
        EXPECT_EQ(status["armed"], true) << c.text;
        EXPECT_EQ(status["nextId"], id) << c.text;
        EXPECT_EQ(status["nextSummary"], c.summary) << c.text;
    }
}

TEST(SequentialPasteStatus, PrunesIdsWhoseItemsAreGone) {
    SequentialPasteHost f;
    const std::string a = f.add_text("a");
    const std::string b = f.add_text("b");
    const std::string c = f.add_text("c");
    arm_sequential_paste_queue(f.host, {a, "never-existed", b, c});
    const auto armed_at = f.session().armed_at;
    f.remove({a});
    f.toasts();

    const Json status = get_sequential_paste_status(f.host);
    EXPECT_EQ(status["ids"], Json::array({b, c}));
    EXPECT_EQ(status["remainingCount"], 2);
    EXPECT_EQ(status["totalCount"], 4);
    EXPECT_EQ(status["nextSummary"], "b");
    // Pruning keeps the total, the idle clock and the generation, and shows nothing.
    EXPECT_EQ(f.session().armed_at, armed_at);
    EXPECT_EQ(f.session().generation, 1u);
    EXPECT_TRUE(f.toasts().empty());
}

TEST(SequentialPasteStatus, EveryItemGoneEndsTheSessionWithTheCompletionToast) {
    SequentialPasteHost f;
    const std::string a = f.add_text("a");
    arm_sequential_paste_queue(f.host, {a, "missing"});
    f.remove({a});
    f.toasts();

    EXPECT_EQ(dump_json_compact(get_sequential_paste_status(f.host)), kIdleStatus);
    const SequentialPasteSession session = f.session();
    EXPECT_FALSE(session.queue);
    EXPECT_FALSE(session.armed_at);
    EXPECT_EQ(session.total_count, 0u);
    EXPECT_EQ(session.generation, 1u);  // ended without a bump
    EXPECT_EQ(f.toasts(), (std::vector<std::pair<std::string, std::string>>{
                              {"success", "Sequential paste completed"}}));
}

TEST(PruneSequentialPasteQueue, AStoreErrorLeavesTheQueueAsItWas) {
    SequentialPasteHost f;
    const std::string a = f.add_text("a");
    arm_sequential_paste_queue(f.host, {a, "missing"});
    f.run_sql("DROP TABLE clip_item");
    prune_sequential_paste_queue(f.host);
    EXPECT_EQ(f.queue(), (std::vector<std::string>{a, "missing"}));

    // The status still answers, without a summary it could not read.
    const Json status = get_sequential_paste_status(f.host);
    EXPECT_EQ(status["remainingCount"], 2);
    EXPECT_EQ(status["nextId"], a);
    EXPECT_TRUE(status["nextSummary"].is_null());
}

TEST(PruneSequentialPasteQueue, AnEmptiedSessionWithoutTotalShowsNoToast) {
    SequentialPasteHost f;
    {
        const auto sequential_paste = f.host.services->sequential_paste->session->lock();
        sequential_paste->queue = std::vector<std::string>{"missing"};
        sequential_paste->total_count = 0;
    }
    prune_sequential_paste_queue(f.host);
    EXPECT_FALSE(f.session().queue);
    EXPECT_TRUE(f.toasts().empty());
}

TEST(CancelSequentialPaste, EndsTheSessionWithTheToastOfItsReason) {
    const std::pair<std::string_view, std::string> cases[] = {
        {kSequentialPasteCancelTimeout, "Sequential paste cancelled (timed out)"},
        {kSequentialPasteCancelNewCopy, "Sequential paste cancelled (something new was copied)"},
        {kSequentialPasteCancelApi, "Sequential paste cancelled"},
        {kSequentialPasteCancelEsc, "Sequential paste cancelled"},
        {kSequentialPasteCancelHostWindow, "Sequential paste cancelled"},
        {"something-else", "Sequential paste cancelled"},
    };
    SequentialPasteHost f;
    const std::string id = f.add_text("a");
    for (const auto& [reason, message] : cases) {
        const std::uint64_t generation = arm_sequential_paste_queue(f.host, {id});
        f.toasts();
        f.quick_paste_ends->clear();
        cancel_sequential_paste(f.host, reason, false, 0);
        const SequentialPasteSession session = f.session();
        EXPECT_FALSE(session.queue);
        EXPECT_FALSE(session.armed_at);
        EXPECT_EQ(session.total_count, 0u);
        EXPECT_EQ(session.generation, generation + 1);
        // The quick-paste session bound to the cancelled queue is ended too.
        EXPECT_EQ(*f.quick_paste_ends, (std::vector<std::uint64_t>{generation}));
        const auto events = drain_host_events(*f.host.state->lock());
        ASSERT_EQ(events.size(), 1u) << reason;
        EXPECT_EQ(
            dump_json_compact(events[0].payload),
            R"({"kind":"warning","placement":"bottom-center","message":")" + message +
                R"(","title":"Sequential paste","durationMs":2200,"series":"sequential-paste"})");
    }
}

TEST(CancelSequentialPaste, AStaleBoundCancelDoesNothingAndAnIdleCancelOnlyBumps) {
    SequentialPasteHost f;
    const std::uint64_t generation = arm_sequential_paste_queue(f.host, {f.add_text("a")});
    const SequentialPasteSession armed = f.session();
    f.toasts();
    f.quick_paste_ends->clear();

    // Stale: nothing at all changes, not even the quick-paste session.
    cancel_sequential_paste(f.host, kSequentialPasteCancelEsc, true, generation - 1);
    EXPECT_EQ(f.session().generation, generation);
    EXPECT_EQ(f.session().queue, armed.queue);
    EXPECT_EQ(f.session().total_count, 1u);
    EXPECT_EQ(f.session().armed_at, armed.armed_at);
    EXPECT_TRUE(f.quick_paste_ends->empty());
    EXPECT_TRUE(f.toasts().empty());

    cancel_sequential_paste(f.host, kSequentialPasteCancelNewCopy, true, generation);
    EXPECT_FALSE(f.session().queue);
    EXPECT_EQ(f.toasts().size(), 1u);

    cancel_sequential_paste(f.host, kSequentialPasteCancelApi, false, 0);
    EXPECT_EQ(f.session().generation, generation + 2);
    EXPECT_TRUE(f.toasts().empty());
}

TEST(CancelSequentialPasteOnNewCopy, EndsOnlyTheSessionOfItsGeneration) {
    SequentialPasteHost f;
    const std::string id = f.add_text("a");
    const std::uint64_t generation = arm_sequential_paste_queue(f.host, {id});
    f.toasts();

    // No generation (no session was running at the copy) and a stale one leave it armed.
    for (const std::optional<std::uint64_t> stale :
         {std::optional<std::uint64_t>{}, std::optional<std::uint64_t>{generation - 1}}) {
        cancel_sequential_paste_on_new_copy({.host = f.host, .generation = stale});
        EXPECT_EQ(f.session().generation, generation);
        EXPECT_EQ(f.queue(), std::vector<std::string>{id});
        EXPECT_TRUE(f.toasts().empty());
    }

    cancel_sequential_paste_on_new_copy({.host = f.host, .generation = generation});
    EXPECT_FALSE(f.session().queue);
    EXPECT_EQ(f.session().generation, generation + 1);
    EXPECT_EQ(f.toasts(),
              (std::vector<std::pair<std::string, std::string>>{
                  {"warning", "Sequential paste cancelled (something new was copied)"}}));
}

TEST(CancelSequentialPaste, TheApiCancelAnswersTheIdleStatus) {
    SequentialPasteHost f;
    arm_sequential_paste_queue(f.host, {f.add_text("a")});
    f.toasts();
    EXPECT_EQ(dump_json_compact(cancel_sequential_paste_from_api(f.host)), kIdleStatus);
    EXPECT_EQ(f.toasts(), (std::vector<std::pair<std::string, std::string>>{
                              {"warning", "Sequential paste cancelled"}}));
}

TEST(ConsumeSequentialPasteHead, AdvancesAndRestartsTheIdleClock) {
    SequentialPasteHost f;
    const std::string a = f.add_text("a");
    const std::string b = f.add_text("b");
    const std::string c = f.add_text("c");
    const std::uint64_t generation = arm_sequential_paste_queue(f.host, {a, b, c});
    const auto armed_at = *f.session().armed_at;
    f.toasts();

    consume_sequential_paste_head(f.host, a, generation);
    EXPECT_EQ(f.queue(), (std::vector<std::string>{b, c}));
    EXPECT_GE(*f.session().armed_at, armed_at);
    EXPECT_EQ(f.session().total_count, 3u);
    EXPECT_EQ(f.session().generation, generation);
    EXPECT_EQ(f.toasts(), (std::vector<std::pair<std::string, std::string>>{
                              {"info", "2/3 · Next: b · Alt+` to paste · Esc to cancel"}}));
}

TEST(ConsumeSequentialPasteHead, TheLastItemEndsTheSession) {
    SequentialPasteHost f;
    const std::string a = f.add_text("a");
    const std::uint64_t generation = arm_sequential_paste_queue(f.host, {a});
    f.toasts();
    consume_sequential_paste_head(f.host, a, generation);
    const SequentialPasteSession session = f.session();
    EXPECT_FALSE(session.queue);
    EXPECT_FALSE(session.armed_at);
    EXPECT_EQ(session.total_count, 0u);
    EXPECT_EQ(session.generation, generation);
    EXPECT_EQ(f.toasts(), (std::vector<std::pair<std::string, std::string>>{
                              {"success", "Sequential paste completed"}}));
}

TEST(ConsumeSequentialPasteHead, IgnoresAnotherItemOrAnOlderSession) {
    SequentialPasteHost f;
    const std::string a = f.add_text("a");
    const std::string b = f.add_text("b");
    const std::uint64_t old_generation = arm_sequential_paste_queue(f.host, {a, b});
    const std::uint64_t generation = arm_sequential_paste_queue(f.host, {a, b});
    f.toasts();

    consume_sequential_paste_head(f.host, b, generation);        // not the head
    consume_sequential_paste_head(f.host, a, old_generation);    // the queue was re-armed since
    consume_sequential_paste_head(f.host, " " + a, generation);  // ids compare exactly
    EXPECT_EQ(f.queue(), (std::vector<std::string>{a, b}));
    cancel_sequential_paste(f.host, kSequentialPasteCancelApi, false, 0);
    f.toasts();
    consume_sequential_paste_head(f.host, a, generation + 1);  // idle
    EXPECT_FALSE(f.session().queue);
    EXPECT_TRUE(f.toasts().empty());
}

TEST(SequentialPasteIdleCheck, CancelsOnceTheIdleTimeHasPassed) {
    struct Case {
        std::int32_t configured;
        std::int64_t idle_seconds;
    };
    const Case cases[] = {{0, 10}, {5, 10}, {10, 10}, {45, 45}, {600, 600}, {100000, 600}};
    SequentialPasteHost f;
    const std::string id = f.add_text("a");
    for (const Case& c : cases) {
        f.host.state->lock()->quick_paste_config.session_idle_seconds = c.configured;
        const std::uint64_t generation = arm_sequential_paste_queue(f.host, {id});
        f.toasts();
        const steady_clock::time_point armed_at = *f.session().armed_at;
        const auto limit = seconds(c.idle_seconds);

        EXPECT_FALSE(run_sequential_paste_idle_check(f.host, armed_at + limit - std::chrono::nanoseconds(1)))
            << c.configured;
        EXPECT_TRUE(f.session().queue);
        EXPECT_TRUE(run_sequential_paste_idle_check(f.host, armed_at + limit)) << c.configured;
        EXPECT_FALSE(f.session().queue);
        EXPECT_EQ(f.session().generation, generation + 1);
        EXPECT_EQ(f.toasts(), (std::vector<std::pair<std::string, std::string>>{
                                  {"warning", "Sequential paste cancelled (timed out)"}}));
        // Idle now: nothing more to cancel.
        EXPECT_FALSE(run_sequential_paste_idle_check(f.host, armed_at + limit * 2));
        EXPECT_EQ(f.session().generation, generation + 1);
    }
}

TEST(SequentialPasteIdleCheck, MeasuresFromTheLastConsumedItem) {
    SequentialPasteHost f;
    const std::string a = f.add_text("a");
    const std::uint64_t generation = arm_sequential_paste_queue(f.host, {a, f.add_text("b")});
    // Pretend the arm happened long ago; consuming an item restarts the clock.
    f.host.services->sequential_paste->session->lock()->armed_at =
        steady_clock::now() - std::chrono::hours(1);
    consume_sequential_paste_head(f.host, a, generation);
    const steady_clock::time_point consumed_at = *f.session().armed_at;
    EXPECT_FALSE(run_sequential_paste_idle_check(f.host, consumed_at + seconds(59)));
    EXPECT_TRUE(run_sequential_paste_idle_check(f.host, consumed_at + seconds(60)));
}

TEST(SequentialPasteIdleCheck, AQueueWithoutArmTimeIsLeftAlone) {
    SequentialPasteHost f;
    {
        const auto sequential_paste = f.host.services->sequential_paste->session->lock();
        sequential_paste->queue = std::vector<std::string>{"a"};
        sequential_paste->total_count = 1;
    }
    EXPECT_FALSE(run_sequential_paste_idle_check(f.host, steady_clock::now() + std::chrono::hours(24)));
    EXPECT_TRUE(f.session().queue);
}

// A prune that read the store for the old queue must not touch the queue armed meanwhile. The
// store is held while both run so that the prune waits between its two locked steps; whichever
// copies the session first, the newer queue survives intact.
TEST(SequentialPasteConcurrency, APruneRacingAnArmKeepsTheNewerQueue) {
    SequentialPasteHost f;
    const std::string n1 = f.add_text("new 1");
    const std::string n2 = f.add_text("new 2");
    for (int round = 0; round < 40; ++round) {
        const std::string old_item = f.add_text("old");
        arm_sequential_paste_queue(f.host, {old_item, "gone"});
        const std::uint64_t armed = f.session().generation;
        f.remove({old_item});
        const SharedStore store = f.store;
        std::thread prune;
        std::thread arm;
        {
            auto connection = store->lock();
            prune = std::thread([&] { prune_sequential_paste_queue(f.host); });
            std::this_thread::yield();
            arm = std::thread([&] { arm_sequential_paste_queue(f.host, {n1, n2}); });
            // The arm's own state change needs no store; wait for it before letting the prune
            // read the store (its toast waits for the store, like the prune).
            while (f.session().generation == armed) {
                std::this_thread::yield();
            }
        }
        prune.join();
        arm.join();
        EXPECT_EQ(f.queue(), (std::vector<std::string>{n1, n2})) << "round " << round;
        EXPECT_EQ(f.session().total_count, 2u);
        for (const auto& [kind, message] : f.toasts()) {
            EXPECT_NE(kind, "success") << "round " << round;
        }
    }
}

}  // namespace
}  // namespace qm
