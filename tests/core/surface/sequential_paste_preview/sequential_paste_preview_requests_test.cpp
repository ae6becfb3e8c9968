// The sequential-paste preview's requests over a store and the in-memory desktop: the history
// window owns input routing under the preview's lease, and the host changes between the
// preview's opening and its requests as the user, another copy or another arm changes it.

#include "core/surface/service/sequential_paste_preview/sequential_paste_preview_requests.h"
#include "core/history/sequential_paste/sequential_paste_session.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/host/process_mode.h"
#include "core/host/service/ui_language_service.h"
#include "tests/core/history/service/clip_item_test_host.h"

namespace qm::test {
namespace {

constexpr WindowHandle kHistoryWindow = 0x100;
constexpr std::uint64_t kLease = 7;

struct SequentialPastePreviewHost : ClipItemTestHost {
    SequentialPastePreviewHost() {
        set_process_ui_language(UiLanguageCode::English);
        auto state = core.state->lock();
        state->history_window = kHistoryWindow;
        state->history_window_active = true;
        state->history_surface_live = true;
        state->clipboard_input_revision = 3;
        state->clipboard_presentation_revision = 5;
        InputRoutingState& r = state->input_routing;
        r.history_window_visible = true;
        r.route_owner_surface = "clipboard";
        r.route_owner_token = kLease;
        r.route_owner_window = kHistoryWindow;
    }
    ~SequentialPastePreviewHost() { set_process_ui_language(UiLanguageCode::System); }

    std::string add(std::string id, std::string text) {
        ClipRecord record = test_clip(std::move(id), ClipKind::TextClipItem);
        record.body_text = std::move(text);
        insert(record);
        return record.id;
    }

    SequentialPastePreviewSession open_preview() {
        auto session = create_sequential_paste_preview_session(core, kLease, kHistoryWindow);
        EXPECT_TRUE(session) << session.error();
        return session.value_or(SequentialPastePreviewSession{});
    }

    template <typename F>
    void change(F&& f) {
        auto state = core.state->lock();
        f(*state);
    }
    template <typename F>
    void change_sequential_paste(F&& f) {
        auto state = core.state->lock();
        f(*core.services->sequential_paste->session->lock());
    }

    Expected<void, std::string> validate(const SequentialPastePreviewSession& session) {
        const auto state = core.state->lock();
        return validate_sequential_paste_preview_session(core, *state, session);
    }

    // Another program copies something.
    void outside_copy() {
        desktop.clipboard().copy_from(9999, {{.format = "UTF8_STRING", .bytes = "other"}});
    }

    SequentialPasteSession sequential_paste() { return read_sequential_paste_session(*core.services->sequential_paste); }
};

class SequentialPastePreviewRequestsTest : public ::testing::Test, protected SequentialPastePreviewHost {};

TEST_F(SequentialPastePreviewRequestsTest, ArmingTakesTheUsableIdsAndHidesTheHistoryWindow) {
    add("B", "second text");
    add("A", "first text");
    const SequentialPastePreviewSession session = open_preview();
    const Json request = {{"ids", Json::array({"B", "  A ", "B", 3, ""})}};

    const auto reply = arm_sequential_paste_from_preview(core, request, session);
    ASSERT_TRUE(reply) << reply.error();
    EXPECT_EQ(reply->dump(),
              R"({"armed":true,"ids":["B","A"],"remainingIds":["B","A"],"remainingCount":2,)"
              R"("totalCount":2,"nextId":"B","nextSummary":"second text"})");

    const SequentialPasteSession armed = sequential_paste();
    EXPECT_EQ(armed.queue, (std::vector<std::string>{"B", "A"}));
    EXPECT_EQ(armed.total_count, 2u);
    EXPECT_EQ(armed.generation, 1u);
    EXPECT_TRUE(armed.armed_at);
    {
        const auto state = core.state->lock();
        EXPECT_FALSE(state->input_routing.history_window_visible);
        EXPECT_FALSE(state->input_routing.route_owner_surface);
        bool hide_queued = false;
        for (const SurfaceQueueEntry& entry : state->surface_bookkeeping.surface_queue) {
            hide_queued |= entry.request.kind == kind_byte(SurfaceRequestKind::HideClipboard);
        }
        EXPECT_TRUE(hide_queued);
    }
    ASSERT_TRUE(*session.armed->lock());
    EXPECT_EQ((*session.armed->lock())->ids, (std::vector<std::string>{"B", "A"}));

    // The report of the same queue holds; another order, or a report that is not armed, not.
    const Json same = {{"armed", true}, {"remainingIds", {"B", "A"}}};
    EXPECT_TRUE(check_sequential_paste_preview_report(core, session, same));
    EXPECT_FALSE(check_sequential_paste_preview_report(core, session,
                                           Json{{"armed", true}, {"remainingIds", {"A", "B"}}}));
    EXPECT_FALSE(
        check_sequential_paste_preview_report(core, session, Json{{"armed", 1}, {"remainingIds", {"B", "A"}}}));
    EXPECT_FALSE(check_sequential_paste_preview_report(core, session, Json::array()));

    // Arming advanced the revision and hid the window: the session cannot arm again.
    const auto again = arm_sequential_paste_from_preview(core, request, session);
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error(), kSequentialPastePreviewStaleText);
    EXPECT_EQ(sequential_paste().generation, 1u);

    // A new copy changes the clipboard: the armed queue is no longer the one reported.
    outside_copy();
    EXPECT_FALSE(check_sequential_paste_preview_report(core, session, same));
}

TEST_F(SequentialPastePreviewRequestsTest, ABadRequestArmsNothing) {
    add("A", "text");
    struct Case {
        Json request;
        const char* error;
    };
    const Case cases[] = {
        {Json(nullptr), "Request body is required."},
        {Json::array({"A"}), "ids is empty."},
        {Json::object(), "ids is empty."},
        {Json{{"ids", "A"}}, "ids is empty."},
        {Json{{"ids", Json::array()}}, "ids is empty."},
        {Json{{"ids", Json::array({3, "", " "})}}, "Unable to arm FIFO paste."},
        {Json{{"ids", Json::array({"A", "gone"})}}, "Item not found."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request.dump());
        const SequentialPastePreviewSession session = open_preview();
        const auto reply = arm_sequential_paste_from_preview(core, c.request, session);
        ASSERT_FALSE(reply);
        EXPECT_EQ(reply.error(), c.error);
        EXPECT_FALSE(sequential_paste().queue);
        EXPECT_EQ(sequential_paste().generation, 0u);
        EXPECT_FALSE(*session.armed->lock());
        EXPECT_TRUE(core.state->lock()->input_routing.history_window_visible);
    }
}

TEST_F(SequentialPastePreviewRequestsTest, AMissingItemKeepsThePreviousQueueArmed) {
    add("A", "text");
    change_sequential_paste([](SequentialPasteSession& s) {
        s.queue = std::vector<std::string>{"old"};
        s.total_count = 1;
        s.generation = 4;
    });
    const SequentialPastePreviewSession session = open_preview();
    const auto reply = arm_sequential_paste_from_preview(core, Json{{"ids", {"A", "missing"}}}, session);
    ASSERT_FALSE(reply);
    EXPECT_EQ(reply.error(), "Item not found.");
    EXPECT_EQ(sequential_paste().queue, std::vector<std::string>{"old"});
    EXPECT_EQ(sequential_paste().generation, 4u);
}

TEST_F(SequentialPastePreviewRequestsTest, AnyChangeOfTheHistoryWindowOrTheQueueMakesThePreviewStale) {
    struct Case {
        const char* what;
        std::function<void(SequentialPastePreviewHost&)> act;
    };
    const Case cases[] = {
        {"window hidden",
         [](SequentialPastePreviewHost& h) {
             h.change([](HostState& s) { s.input_routing.history_window_visible = false; });
         }},
        {"window folded",
         [](SequentialPastePreviewHost& h) {
             h.change([](HostState& s) { s.input_routing.clipboard_collapsed = true; });
         }},
        {"window tucked",
         [](SequentialPastePreviewHost& h) {
             h.change([](HostState& s) { s.input_routing.clipboard_edge_hidden = true; });
         }},
        {"keyboard held",
         [](SequentialPastePreviewHost& h) {
             h.change([](HostState& s) { s.input_routing.clipboard_keyboard_hold = true; });
         }},
        {"surface no longer live",
         [](SequentialPastePreviewHost& h) {
             h.change([](HostState& s) { s.history_surface_live = false; });
         }},
        {"window inactive",
         [](SequentialPastePreviewHost& h) {
             h.change([](HostState& s) { s.history_window_active = false; });
         }},
        {"input generation",
         [](SequentialPastePreviewHost& h) { h.change([](HostState& s) { ++s.clipboard_input_revision; }); }},
        {"presentation generation",
         [](SequentialPastePreviewHost& h) {
             h.change([](HostState& s) { ++s.clipboard_presentation_revision; });
         }},
        {"another lease",
         [](SequentialPastePreviewHost& h) {
             h.change([](HostState& s) { s.input_routing.route_owner_token = kLease + 1; });
         }},
        {"the panel took the route",
         [](SequentialPastePreviewHost& h) {
             h.change([](HostState& s) { s.input_routing.route_owner_surface = "panel"; });
         }},
        {"route released",
         [](SequentialPastePreviewHost& h) {
             h.change([](HostState& s) { s.input_routing.route_owner_surface.reset(); });
         }},
        {"queue armed elsewhere",
         [](SequentialPastePreviewHost& h) { h.change_sequential_paste([](SequentialPasteSession& s) { ++s.generation; }); }},
        {"new copy", [](SequentialPastePreviewHost& h) { h.outside_copy(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SequentialPastePreviewHost h;
        h.add("A", "text");
        const SequentialPastePreviewSession session = h.open_preview();
        ASSERT_TRUE(h.validate(session));
        c.act(h);
        const auto checked = h.validate(session);
        ASSERT_FALSE(checked);
        EXPECT_EQ(checked.error(), kSequentialPastePreviewStaleText);
        const std::uint64_t generation = h.sequential_paste().generation;
        const auto reply = arm_sequential_paste_from_preview(h.core, Json{{"ids", {"A"}}}, session);
        ASSERT_FALSE(reply);
        EXPECT_EQ(reply.error(), kSequentialPastePreviewStaleText);
        EXPECT_EQ(h.sequential_paste().generation, generation);
        EXPECT_FALSE(h.sequential_paste().queue);
    }
}

TEST_F(SequentialPastePreviewRequestsTest, APreviewOpensOnlyForTheLeaseOfTheHistoryWindowsRoute) {
    EXPECT_FALSE(create_sequential_paste_preview_session(core, kLease + 1, kHistoryWindow));
    EXPECT_FALSE(create_sequential_paste_preview_session(core, kLease, 0x101));
    EXPECT_FALSE(create_sequential_paste_preview_session(core, 0, kHistoryWindow));
    change([](HostState& s) { s.input_routing.route_owner_window = 0x101; });
    const auto refused = create_sequential_paste_preview_session(core, kLease, kHistoryWindow);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), kSequentialPastePreviewStaleText);

    // A session of another host never matches.
    SequentialPastePreviewHost other;
    const SequentialPastePreviewSession foreign = other.open_preview();
    EXPECT_FALSE(validate(foreign));
}

TEST_F(SequentialPastePreviewRequestsTest, HeadlessSessionsCarryNoSequence) {
    core.process_mode = std::make_shared<ProcessMode>(core.platform->system);
    core.process_mode->set_headless();
    add("A", "text");
    const SequentialPastePreviewSession session = open_preview();
    EXPECT_FALSE(session.clipboard_sequence);
    outside_copy();
    EXPECT_TRUE(validate(session));
    ASSERT_TRUE(arm_sequential_paste_from_preview(core, Json{{"ids", {"A"}}}, session));
    EXPECT_TRUE(
        check_sequential_paste_preview_report(core, session, Json{{"armed", true}, {"remainingIds", {"A"}}}));
    // A session that read a sequence does not match a process that reads none.
    SequentialPastePreviewSession read = session;
    read.clipboard_sequence = 1;
    EXPECT_FALSE(
        check_sequential_paste_preview_report(core, read, Json{{"armed", true}, {"remainingIds", {"A"}}}));
}

TEST(SequentialPasteNextSummary, TakesTheFirstTextCutTo36Characters) {
    ClipRecord record = test_clip("A", ClipKind::TextClipItem);
    record.body_text = "line one\r\nline two and a long long tail of the text";
    EXPECT_EQ(sequential_paste_next_summary(record), "line one  line two and a long long t…");
    record.body_text = "short";
    EXPECT_EQ(sequential_paste_next_summary(record), "short");
}

}  // namespace
}  // namespace qm::test
