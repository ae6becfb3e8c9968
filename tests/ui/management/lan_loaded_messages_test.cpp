// The LAN page's loaded conversation on the UI thread: stale results, failures with and without
// reporting, results that are not lists, the reload asked for meanwhile, which messages count as
// unread and the one read mark they cause, and the reader's place when the list is replaced.

#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/host/host_handle.h"
#include "tests/support/host_state_access.h"
#include "tests/ui/management/scripted_lan_page_host.h"
#include "ui/management/lan/lan_action_worker.h"
#include "ui/management/lan/lan_page_state.h"
#include "uikit/app.h"

namespace qm {
namespace {

using uikit::Context;

// The read marks the worker ran (on its thread), and the reply each gets.
struct ReadMarks {
    std::mutex mutex;
    std::vector<Json> params;
    LanReply reply = Json::object();
};

ReadMarks& read_marks() {
    static ReadMarks marks;
    return marks;
}

Expected<Json, std::string> read_mark_call(std::string_view method, const Json& params) {
    std::lock_guard lock(read_marks().mutex);
    if (method != "mark_conversation_read")
        return std::unexpected(std::string("unexpected ") + std::string(method));
    read_marks().params.push_back(params);
    return read_marks().reply;
}

// A shown LAN page whose conversation "dm:p1" holds two messages, a load of it in flight, and
// its own worker over a host of its own.
class LanLoadedMessages : public ::testing::Test {
protected:
    LanLoadedMessages() {
        {
            std::lock_guard lock(read_marks().mutex);
            read_marks().params.clear();
            read_marks().reply = Json::object();
        }
        host_.state = test::fresh_host_state();
        page_ = app_.make<LanManagementPage>([&](Context<LanManagementPage>&) {
            LanManagementPage page;
            page.lan = lan_test::scripted_lan_page_host(&read_mark_call);
            page.worker = start_lan_action_worker(host_.state);
            page.active = true;
            page.selected_conversation_id = "dm:p1";
            page.conversations = {Json{{"id", "dm:p1"}, {"unreadCount", 0}}};
            page.messages = {Json{{"id", "m1"}, {"direction", "outgoing"}},
                             Json{{"id", "m2"}, {"direction", "incoming"}, {"isRead", true}}};
            page.conversations_loading = true;
            page.conversation_generation = 4;
            page.scroll_to_latest = false;
            return page;
        });
    }

    // A load of the shown conversation, as it started.
    LanConversationLoad load(Expected<Json, std::string> messages, bool report = true) {
        LanConversationLoad started;
        started.conversations = {Json{{"id", "dm:p1"}, {"unreadCount", 1}},
                                 Json{{"id", "all"}, {"kind", "group"}}};
        started.messages = std::move(messages);
        started.epoch = page().epoch;
        started.generation = page().conversation_generation;
        started.conversation_id = page().selected_conversation_id;
        started.report = report;
        return started;
    }
    void apply(LanConversationLoad started) {
        app_.update(*page_, [&](LanManagementPage& p, Context<LanManagementPage>& cx) {
            apply_lan_conversations(p, std::move(started), cx);
        });
    }
    const LanManagementPage& page() { return app_.read(*page_); }
    std::size_t marks_made() {
        std::lock_guard lock(read_marks().mutex);
        return read_marks().params.size();
    }

    uikit::App app_;
    HostCore host_;
    std::optional<uikit::Entity<LanManagementPage>> page_;
};

TEST_F(LanLoadedMessages, AStaleLoadChangesNothingNotEvenTheLoadingFlag) {
    struct Case {
        const char* name;
        void (*age)(LanConversationLoad&, LanManagementPage&);
    };
    const Case cases[] = {
        {"another epoch", [](LanConversationLoad& l, LanManagementPage&) { ++l.epoch; }},
        {"another generation", [](LanConversationLoad& l, LanManagementPage&) { --l.generation; }},
        {"another conversation",
         [](LanConversationLoad& l, LanManagementPage&) { l.conversation_id = "all"; }},
        {"page not shown", [](LanConversationLoad&, LanManagementPage& p) { p.active = false; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LanConversationLoad started = load(Json::array({Json{{"id", "new"}}}));
        const std::vector<Json> before = page().messages;
        app_.update(*page_, [&](LanManagementPage& p, Context<LanManagementPage>& cx) {
            const bool was_active = p.active;
            c.age(started, p);
            apply_lan_conversations(p, std::move(started), cx);
            EXPECT_TRUE(p.conversations_loading);
            EXPECT_EQ(p.messages, before);
            EXPECT_EQ(p.conversations.size(), 1u);
            p.active = was_active;
        });
    }
}

TEST_F(LanLoadedMessages, AFailedMessageLoadKeepsTheListAndIsShownOnlyWhenTheLoadReports) {
    const std::vector<Json> before = page().messages;
    apply(load(std::unexpected(std::string("存储不可用")), false));
    EXPECT_FALSE(page().conversations_loading);
    EXPECT_EQ(page().conversations.size(), 2u);  // the list is replaced all the same
    EXPECT_EQ(page().messages, before);
    EXPECT_FALSE(page().notice.has_value());

    app_.update(*page_, [](LanManagementPage& p, Context<LanManagementPage>&) {
        p.conversations_loading = true;
    });
    apply(load(std::unexpected(std::string("存储不可用")), true));
    EXPECT_EQ(page().messages, before);
    EXPECT_EQ(page().notice, std::optional<std::string>("存储不可用"));
}

TEST_F(LanLoadedMessages, AResultThatIsNotAListEmptiesTheMessages) {
    for (const Json& result : {Json(), Json::object(), Json("m1")}) {
        SCOPED_TRACE(result.dump());
        app_.update(*page_, [](LanManagementPage& p, Context<LanManagementPage>&) {
            p.messages = {Json{{"id", "m1"}}};
        });
        apply(load(result));
        EXPECT_TRUE(page().messages.empty());
        EXPECT_FALSE(page().notice.has_value());
    }
}

TEST_F(LanLoadedMessages, AReloadAskedForMeanwhileStartsOnceWithoutReporting) {
    app_.update(*page_, [](LanManagementPage& p, Context<LanManagementPage>&) {
        p.conversations_reload_pending = true;
    });
    const std::uint64_t generation = page().conversation_generation;
    apply(load(Json::array()));
    // The follow-up load is under way: flag taken, a new generation.
    EXPECT_FALSE(page().conversations_reload_pending);
    EXPECT_TRUE(page().conversations_loading);
    EXPECT_EQ(page().conversation_generation, generation + 1);
    // Its messages fail (the host here answers only read marks): nothing is reported.
    ASSERT_TRUE(app_.foreground().run_until([&] { return !page().conversations_loading; }));
    EXPECT_FALSE(page().notice.has_value());
    EXPECT_TRUE(page().conversations.empty());
}

TEST(LanUnreadMessages, OnlyAnIncomingMessageWhoseReadFlagIsNotTrueCounts) {
    struct Case {
        Json message;
        bool unread;
    };
    const Case cases[] = {
        {Json{{"direction", "incoming"}}, true},
        {Json{{"direction", "incoming"}, {"isRead", false}}, true},
        {Json{{"direction", "incoming"}, {"isRead", "true"}}, true},
        {Json{{"direction", "incoming"}, {"isRead", 1}}, true},
        {Json{{"direction", "incoming"}, {"isRead", true}}, false},
        {Json{{"direction", "outgoing"}, {"isRead", false}}, false},
        {Json{{"direction", "Incoming"}}, false},
        {Json("incoming"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message.dump());
        EXPECT_EQ(
            lan_messages_unread({Json{{"direction", "incoming"}, {"isRead", true}}, c.message}),
            c.unread);
    }
}

TEST_F(LanLoadedMessages, AnUnreadLoadSendsOneReadMarkAndItsSuccessClearsTheMarks) {
    const Json messages = Json::array({Json{{"id", "m1"}, {"direction", "outgoing"}},
                                       Json{{"id", "m2"}, {"direction", "incoming"}},
                                       Json{{"id", "m3"}, {"direction", "incoming"}}});
    apply(load(messages));
    // The mark runs beside the page's actions: the page does not become busy.
    EXPECT_FALSE(page().busy);
    ASSERT_TRUE(app_.foreground().run_until(
        [&] { return page().messages.size() == 3 && page().messages[2].value("isRead", false); }));
    ASSERT_EQ(marks_made(), 1u);
    EXPECT_EQ(read_marks().params[0], (Json{{"conversationId", "dm:p1"}}));
    EXPECT_EQ(page().messages[1]["isRead"], true);
    EXPECT_FALSE(page().messages[0].contains("isRead"));
    EXPECT_EQ(page().conversations[0]["unreadCount"], 0);
    EXPECT_FALSE(page().conversations[1].contains("unreadCount"));
    // The mark is not a failure the worker keeps.
    EXPECT_TRUE(snapshot_failed_requests(page().worker).empty());

    // A suspended page marks nothing; a read conversation needs no mark.
    app_.update(*page_, [](LanManagementPage& p, Context<LanManagementPage>&) {
        p.suspended = true;
        p.conversations_loading = true;
    });
    apply(load(messages));
    app_.update(*page_, [](LanManagementPage& p, Context<LanManagementPage>&) {
        p.suspended = false;
        p.conversations_loading = true;
    });
    apply(load(Json::array({Json{{"id", "m2"}, {"direction", "incoming"}, {"isRead", true}}})));
    // A job queued after any of those would have run: wait for the worker to be idle.
    std::promise<void> idle;
    wait_lan_worker_idle(page().worker).when_settled([&](std::optional<LanReply>) {
        idle.set_value();
    });
    idle.get_future().wait();
    EXPECT_EQ(marks_made(), 1u);
}

// ----- The reader's place

// The message list laid out in a viewport of 300 px, each row 50 px high.
struct LaidOutList {
    LanManagementPage page;
    void lay_out() {
        page.message_list.layout(uikit::Bounds{{0, 0}, {400, 300}},
                                 [](std::size_t) { return 50.0f; });
    }
    static std::vector<Json> ids(int first, int count) {
        std::vector<Json> list;
        for (int i = 0; i < count; ++i)
            list.push_back(Json{{"id", std::to_string(first + i)}});
        return list;
    }
};

TEST(LanReadersPlace, TheTopMessageGoneTheTopIndexIsKeptWithinTheNewList) {
    struct Case {
        const char* name;
        std::vector<Json> next;
        uikit::ListOffset top;
    };
    // Scrolled to row 6 ("6"), 10 px into it, far from the end of 20 rows.
    const Case cases[] = {
        // The top message gone, another at its index: same index, same offset.
        {"top message removed",
         [] {
             std::vector<Json> next = LaidOutList::ids(0, 20);
             next.erase(next.begin() + 6);
             next.push_back(Json{{"id", "x"}});
             return next;
         }(),
         {.item_ix = 6, .offset_in_item = 10}},
        // Fewer rows than the index: the last row, from its top.
        {"list shrank", LaidOutList::ids(100, 4), {.item_ix = 3, .offset_in_item = 0}},
        // The top message moved: it stays at the top.
        {"top message moved",
         [] {
             std::vector<Json> next = LaidOutList::ids(50, 3);
             for (Json& message : LaidOutList::ids(0, 20))
                 next.push_back(message);
             return next;
         }(),
         {.item_ix = 9, .offset_in_item = 10}},
        // Messages without ids keep the index.
        {"no ids",
         std::vector<Json>(25, Json{{"text", "t"}}),
         {.item_ix = 6, .offset_in_item = 10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LaidOutList laid;
        set_lan_messages(laid.page, LaidOutList::ids(0, 20));
        laid.lay_out();
        laid.page.message_list.scroll_to(uikit::ListOffset{.item_ix = 6, .offset_in_item = 10});
        laid.lay_out();
        set_lan_messages(laid.page, c.next);
        EXPECT_EQ(laid.page.message_list.logical_scroll_top(), c.top);
        EXPECT_EQ(laid.page.messages, c.next);
    }
}

TEST(LanReadersPlace, TheFirstLoadOfAConversationShowsItsEnd) {
    LaidOutList laid;
    set_lan_messages(laid.page, LaidOutList::ids(0, 20));
    laid.lay_out();
    laid.page.message_list.scroll_to(uikit::ListOffset{.item_ix = 2, .offset_in_item = 0});
    laid.lay_out();
    // Choosing a conversation asks for its end, whatever the place in the last one.
    laid.page.scroll_to_latest = true;
    set_lan_messages(laid.page, LaidOutList::ids(200, 30));
    laid.lay_out();
    EXPECT_EQ(laid.page.message_list.visible_range().end, 30u);
    EXPECT_FALSE(laid.page.scroll_to_latest);
}

// A list replaced twice before a frame lays it out again (a shared message's update, then the
// reload it starts) still shows its end: the first replacement left it resting there.
TEST(LanReadersPlace, TwoReplacementsBeforeAFrameKeepTheEnd) {
    LaidOutList laid;
    set_lan_messages(laid.page, LaidOutList::ids(0, 20));
    laid.lay_out();
    ASSERT_EQ(laid.page.message_list.visible_range().end, 20u);
    set_lan_messages(laid.page, LaidOutList::ids(0, 21));
    set_lan_messages(laid.page, LaidOutList::ids(0, 22));
    laid.lay_out();
    EXPECT_EQ(laid.page.message_list.visible_range().end, 22u);
    EXPECT_FALSE(laid.page.message_list.explicit_scroll_top().has_value());
}

}  // namespace
}  // namespace qm
