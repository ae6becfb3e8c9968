// The copy toast's window and card list over a host on the simulated desktop, with the host side
// the program ships (HostCopyToast): the card rules, the timers and the tick, the presentation,
// and the window opened offscreen, placed, revealed and hidden.

#include "ui/copy_toast/copy_toast_overlay.h"
#include "ui/app/copy_toast/core_copy_toast_window_host.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/commands/service/host_toast.h"
#include "core/host/host_core.h"
#include "core/host/host_services.h"
#include "core/surface/copy_toast/toast_state.h"
#include "core/surface/service/copy_toast/copy_toast_actions.h"
#include "core/surface/service/copy_toast/copy_toast_host.h"
#include "tests/core/history/service/clip_item_test_host.h"
#include "tests/support/host_fakes.h"
#include "ui/content/image_holders.h"
#include "ui/copy_toast/copy_toast_window.h"
#include "ui/native/native_host.h"
#include "ui/native/native_tasks.h"
#include "uikit/app.h"
#include "uikit/div.h"
#include "uikit/native_window.h"
#include "uikit/window.h"

namespace qm::test {
namespace {

using std::chrono::milliseconds;

// The handle counts as usable only once the simulated desktop lists it as a window of the own
// process, which the ToastHost constructor arranges. In decimal it is 20736, the number the
// snapshot test expects as "sourceHwnd".
inline constexpr WindowHandle kToastHwnd = 0x5100;

// A null duration leaves "durationMs" out, so the card falls back to the default time. A duration
// of 0 is not null: it is written into the payload and means a card without expiry.
Json notice(std::string message, Json duration = Json()) {
    Json payload{{"kind", "success"}, {"placement", "bottom-center"}, {"message", message}};
    if (!duration.is_null()) {
        payload["durationMs"] = duration;
    }
    return payload;
}

// The id also makes the display text, so "item-1" reads "copied item-1". The kind matters to the
// tests that check which content a card gets.
Json copied(std::string id, std::string kind = "TextClipItem") {
    return Json{{"kind", "success"},
                {"placement", "bottom-center"},
                {"durationMs", 3200},
                {"clipItem", {{"id", id}, {"kind", kind}, {"displayText", "copied " + id}}}};
}

// A host showing a copy toast, with the toast's host side installed.
class ToastHost {
public:
    // The order counts for users of this fixture: the real host side replaces the service and the
    // toast window is known to the desktop before a presentation is registered for it.
    ToastHost() {
        toast = std::make_shared<HostCopyToast>();
        // One object serves as the host's service and stays reachable by its concrete type, so a
        // test can call it directly and see the state the overlay's own calls left behind.
        replace_service(t.core, &HostServices::copy_toast_requests,
                        std::shared_ptr<const CopyToastRequests>(toast));
        // The recorder captures this, so a ToastHost must stay at the address where it was built.
        t.fakes.surfaces->on_push_surface_request = [this](HostState&, std::uint8_t kind, Json,
                                                           bool) { pushed.push_back(kind); };
        t.desktop.add_window({.handle = kToastHwnd,
                              .rect = {0, 0, 100, 100},
                              .process_id = platform::SimDesktop::kOwnProcessId});
        show();
    }

    // The host shows a toast (as its emitter leaves it), without a pending payload.
    void show() {
        // The guard lives until show returns, so visible and layout change together under one
        // lock.
        auto state = t.core.services->copy_toast->state->lock();
        state->visible = true;
        state->layout = place_toast(ToastAnchor::kBottomCentre, {0, 0, 1920, 1040}, 1, 1, false, 0);
    }
    // The guard here is a temporary, released at the end of the statement; the value returned is a
    // copy and may be outdated once the host changes its state again.
    bool toast_shown() { return t.core.services->copy_toast->state->lock()->visible; }
    std::optional<std::string> last_reason() {
        return t.core.services->copy_toast->state->lock()->last_reason;
    }
    std::optional<RoutingInstant> host_deadline() {
        return t.core.services->copy_toast->state->lock()->hide_deadline;
    }

    ClipItemTestHost t;
    std::shared_ptr<HostCopyToast> toast;
    std::vector<std::uint8_t> pushed;
};

// The overlay entity on its own (no window): the card rules and timers.
class CopyToastCards : public ::testing::Test {
protected:
    // Must stay above the overlay: members are built in declaration order, and the overlay's
    // initializer reads the services of this host.
    ToastHost host;
    CopyToastOverlay overlay{host.t.core.services->copy_toast,
                             make_core_copy_toast_window_host(host.t.core),
                             DesignTokens{},
                             false,
                             1,
                             std::make_shared<HolderRegistry>()};
    // One fixed start for a whole test. The card functions take the instant as an argument, so
    // tests name moments such as t0 + 3200 ms and compare deadlines exactly, without sleeping.
    ToastInstant t0 = ToastClock::now();

    void SetUp() override {
        // Set before the registration, so that the overlay and the host agree on the window that
        // the presentation flag belongs to.
        overlay.window_handle = kToastHwnd;
        ASSERT_EQ(host.toast->register_copy_toast_presentation(host.t.core, kToastHwnd,
                                                               overlay.presentation),
                  std::nullopt);
    }

    // Keeps the overlay's own order, which is newest first, so the tests check place and identity
    // in one comparison.
    std::vector<std::uint64_t> card_ids() const {
        std::vector<std::uint64_t> ids;
        for (const ToastCard& card : overlay.cards) {
            ids.push_back(card.id);
        }
        return ids;
    }
    // The reference points into the overlay's list. Look the card up again after a call that adds
    // or removes cards instead of keeping the reference.
    ToastCard& card(std::uint64_t id) {
        for (ToastCard& c : overlay.cards) {
            if (c.id == id) {
                return c;
            }
        }
        ADD_FAILURE() << "no card " << id;
        // A reference has to be returned even on a miss, so the failure is recorded first and the
        // first card stands in; this needs a list that is not empty.
        return overlay.cards.front();
    }
};

TEST(ToastCardDuration, UnusableValuesGiveTheDefaultAndNonPositiveNoExpiry) {
    // Typed as an optional so that the default and "no expiry" (nullopt) fit the same column of
    // expected values.
    const std::optional<ToastDuration> kDefault = kDefaultToastCardDuration;
    const struct {
        Json value;
        std::optional<ToastDuration> want;
    } cases[] = {
        {Json(), kDefault},
        {Json("4000"), kDefault},
        {Json(1.5), kDefault},
        {Json(9223372036854775808ULL), kDefault},  // above the signed 64-bit range
        {Json(0), std::nullopt},
        {Json(-5), std::nullopt},
        {Json(4000), milliseconds(4000)},
        {Json(9223372036854775807LL), std::chrono::hours(24 * 365 * 292)},
    };
    for (const auto& c : cases) {
        Json payload = Json::object();
        // The null row leaves the field out altogether, so it covers a payload without a duration.
        if (!c.value.is_null()) {
            payload["durationMs"] = c.value;
        }
        const std::optional<ToastDuration> got = toast_card_duration(payload);
        // Picks out the row with the largest signed value. The row one above it,
        // 9223372036854775808, also counts as an integer, but converts to the lowest negative
        // number and so goes on to the exact comparison below.
        if (c.value.is_number_integer() && c.value.get<std::int64_t>() == 9223372036854775807LL) {
            ASSERT_TRUE(got) << "held, not wrapped";
            // The exact limit is left open: the result just has to exceed 292 years of 365 days,
            // which is 106580 days. A signed 64-bit count of nanoseconds ends at about 106751
            // days, so the bound lies close under that.
            EXPECT_GT(*got, *c.want);
            continue;
        }
        EXPECT_EQ(got, c.want) << c.value.dump();
    }
}

TEST_F(CopyToastCards, SixNoticesKeepTheFiveNewest) {
    std::vector<ToastFlag> alive;
    // Ids count up from 1, so "n0" becomes card 1 and "n5" card 6, and the sixth card pushes out
    // card 1.
    for (int i = 0; i < 6; ++i) {
        add_toast_card(overlay, notice("n" + std::to_string(i)), t0);
        // A new card goes to the front, so front() is the one just added. The copied flag shares
        // ownership and can still be read after its card has left the list.
        alive.push_back(overlay.cards.front().alive);
    }
    EXPECT_EQ(card_ids(), (std::vector<std::uint64_t>{6, 5, 4, 3, 2}));
    EXPECT_FALSE(alive[0]->load()) << "the evicted card's tasks find it gone";
    EXPECT_TRUE(alive[1]->load());
    // The list already holds five cards here; the last is card 2, which must not have been marked
    // as leaving in place of the evicted one.
    EXPECT_FALSE(overlay.cards.back().leaving()) << "no exit animation for the evicted one";
}

// The steps of one series are one card that changes: it keeps its id and place, takes the new
// text and duration, and never takes over an item card, a card of another series or a card
// that is leaving.
TEST_F(CopyToastCards, AStepOfASeriesTakesOverItsCard) {
    // Builds a notice with a "series" name, the key by which a later step finds the card it
    // continues.
    const auto step = [](std::string message, Json duration, std::string series) {
        Json payload = notice(std::move(message), std::move(duration));
        payload["series"] = std::move(series);
        return payload;
    };
    const std::uint64_t other = add_toast_card(overlay, notice("unrelated"), t0);
    const std::uint64_t first = add_toast_card(overlay, step("1/2", 60000, "paste"), t0);
    const std::uint64_t second =
        add_toast_card(overlay, step("2/2", 60000, "paste"), t0 + milliseconds(500));
    // The returned id is that of the card taken over, so a caller can't tell from a new id that a
    // step arrived; the text has to be read from the card's payload.
    EXPECT_EQ(second, first);
    EXPECT_EQ(card_ids(), (std::vector<std::uint64_t>{first, other}));
    EXPECT_EQ(card(first).payload.value("message", ""), "2/2");

    // The done step: its own short time, counted from when it came.
    const std::uint64_t done =
        add_toast_card(overlay, step("done", 1800, "paste"), t0 + milliseconds(900));
    EXPECT_EQ(done, first);
    EXPECT_EQ(card(first).payload.value("message", ""), "done");
    // 900 + 1800 = 2700 ms. Had the card kept the end of the step before, it would be 500 + 60000
    // = 60500 ms.
    EXPECT_EQ(card(first).deadline, t0 + milliseconds(2700));

    // A paused card stays paused with the new step's whole time left.
    set_toast_hovered(overlay, true, t0 + milliseconds(1000));
    add_toast_card(overlay, step("again", 2000, "paste"), t0 + milliseconds(1100));
    // Until this step the paused card had 2700 - 1000 = 1700 ms left. The new step replaces that
    // with its full 2000 ms, and no deadline is set while the pointer stays over the toast.
    EXPECT_TRUE(card(first).paused);
    EXPECT_EQ(card(first).remaining, milliseconds(2000));
    EXPECT_FALSE(card(first).deadline);
    set_toast_hovered(overlay, false, t0 + milliseconds(1200));

    // Another series, an item card of the same series, and a step after the card left: new cards.
    EXPECT_NE(add_toast_card(overlay, step("x", 60000, "other"), t0), first);
    Json item = copied("item-1");
    item["series"] = "paste";
    // The item card now carries the same series name, so the check after it also shows that a late
    // step passes over an item card.
    EXPECT_NE(add_toast_card(overlay, item, t0), first);
    // A dismissed card stays in the list while it fades, so the late step still meets a card of
    // its series there and must skip it because it is leaving. With the late step the list holds
    // five cards, so no eviction blurs the result.
    dismiss_toast_card(overlay, first, t0 + milliseconds(1300));
    EXPECT_NE(add_toast_card(overlay, step("late", 60000, "paste"), t0 + milliseconds(1400)),
              first);
}

TEST_F(CopyToastCards, HoverPausesEveryCardWithItsRemainingTime) {
    // Without a duration the card gets the default of 3200 ms, on which the numbers below rest.
    const std::uint64_t first = add_toast_card(overlay, notice("a"), t0);
    const std::uint64_t forever = add_toast_card(overlay, notice("b", 0), t0);
    // The host hides the toast at its deadline, so one card that stays for good is enough to take
    // the deadline away, even though the other card would expire.
    EXPECT_EQ(host.host_deadline(), std::nullopt) << "a card without expiry: no host deadline";

    set_toast_hovered(overlay, true, t0 + milliseconds(1000));
    // Hovering is written to the state shared with the host as well as to the cards.
    EXPECT_TRUE(host.t.core.services->copy_toast->state->lock()->hovered);
    EXPECT_TRUE(card(first).paused);
    // 3200 - 1000 = 2200 ms. A paused card holds its time as a remainder and has no deadline; when
    // it resumes, the remainder becomes a deadline again.
    EXPECT_EQ(card(first).remaining, milliseconds(2200));
    EXPECT_FALSE(card(first).deadline);
    EXPECT_EQ(card(forever).remaining, std::nullopt);

    set_toast_hovered(overlay, false, t0 + milliseconds(5000));
    EXPECT_FALSE(host.t.core.services->copy_toast->state->lock()->hovered);
    // The four seconds of hovering don't count: 5000 + 2200 = 7200 ms.
    EXPECT_EQ(card(first).deadline, t0 + milliseconds(7200)) << "resumed with exactly 2200 ms";
    EXPECT_EQ(card(forever).deadline, std::nullopt);
    // The tick answers whether it changed something. One millisecond early nothing is due; at 7200
    // ms the card starts to leave, but is still in the list.
    EXPECT_FALSE(run_toast_tick_timers(overlay, t0 + milliseconds(7199)));
    EXPECT_TRUE(run_toast_tick_timers(overlay, t0 + milliseconds(7200)));
    EXPECT_TRUE(card(first).leaving());
}

TEST_F(CopyToastCards, AFinishedActionLingersAtLeastItsTime) {
    const struct {
        const char* name;
        Json duration;
        bool paused;
        milliseconds finished_after;
        // The finish gives a card at least 3200 ms more and never shortens it. After 3000 of 3200
        // ms, 200 are left and become 3200; after 1000 of 10000 ms, 9000 are left and stay. The
        // paused row stops at 2800 ms with 400 left, which also become 3200.
        std::optional<milliseconds> want_left;  // from the finish
    } cases[] = {
        {"almost expired", 3200, false, milliseconds(3000), milliseconds(3200)},
        {"already past", 3200, false, milliseconds(4000), milliseconds(3200)},
        {"plenty left keeps its time", 10000, false, milliseconds(1000), milliseconds(9000)},
        {"paused with little left", 3200, true, milliseconds(3000), milliseconds(3200)},
        {"without expiry stays without", 0, false, milliseconds(3000), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row starts with an empty list, but the ids go on counting, so the row has to use
        // the id it gets back.
        overlay.cards.clear();
        const std::uint64_t id = add_toast_card(overlay, notice("a", c.duration), t0);
        // Setting the flag by itself doesn't pause the card; that takes a retime. In the rows that
        // are not paused the deadline therefore keeps running while the action is busy.
        card(id).busy = true;
        if (c.paused) {
            // Busy since 200 ms before the finish.
            retime_toast_cards(overlay, t0 + c.finished_after - milliseconds(200));
        }
        const ToastInstant done = t0 + c.finished_after;
        // The finish ends the busy state, stores the error text and works out the new deadline in
        // one call, so no separate retime is needed after it.
        finish_card_action(overlay, id, std::string("failed"), done);
        EXPECT_FALSE(card(id).busy);
        EXPECT_EQ(card(id).error_text, "failed");
        EXPECT_FALSE(card(id).paused);
        if (c.want_left) {
            ASSERT_TRUE(card(id).deadline);
            EXPECT_EQ(*card(id).deadline, done + *c.want_left);
        } else {
            EXPECT_EQ(card(id).deadline, std::nullopt);
        }
    }
}

TEST_F(CopyToastCards, ClosingTheLastCardDismissesExpiryIdles) {
    const std::uint64_t id = add_toast_card(overlay, notice("a"), t0);
    dismiss_toast_card(overlay, id, t0 + milliseconds(100));
    EXPECT_TRUE(card(id).leaving());
    EXPECT_TRUE(overlay.all_leaving_by_close);
    // The fade takes 380 ms from the dismissal at 100 ms, so the card is still there at 479 and
    // gone at 480.
    EXPECT_FALSE(run_toast_tick_timers(overlay, t0 + milliseconds(479)));
    EXPECT_EQ(overlay.cards.size(), 1u) << "still fading out";
    // Removing the last card also ends the toast at the host. The reason is "dismiss" because the
    // cards left by being closed and not by running out.
    EXPECT_TRUE(run_toast_tick_timers(overlay, t0 + milliseconds(480)));
    EXPECT_TRUE(overlay.cards.empty());
    EXPECT_FALSE(host.toast_shown());
    EXPECT_EQ(host.last_reason(), "dismiss");

    // The next presentation's card expires by itself: "idle".
    host.show();
    // Each presentation has a flag of its own. The second one needs a fresh flag, registered with
    // the host as in SetUp, before its card is added.
    overlay.presentation = std::make_shared<std::atomic<bool>>(true);
    ASSERT_EQ(
        host.toast->register_copy_toast_presentation(host.t.core, kToastHwnd, overlay.presentation),
        std::nullopt);
    add_toast_card(overlay, notice("b"), t0);
    // Two ticks are needed: at 3200 ms the card expires and begins to fade, and at 3200 + 380 =
    // 3580 ms it is removed and the toast ends.
    ASSERT_TRUE(run_toast_tick_timers(overlay, t0 + milliseconds(3200)));
    ASSERT_TRUE(run_toast_tick_timers(overlay, t0 + milliseconds(3580)));
    EXPECT_FALSE(host.toast_shown());
    EXPECT_EQ(host.last_reason(), "idle");
}

TEST_F(CopyToastCards, ANoticeWhileCardsLeaveMakesTheEndIdle) {
    const std::uint64_t first = add_toast_card(overlay, notice("a"), t0);
    dismiss_toast_card(overlay, first, t0);
    ASSERT_TRUE(overlay.all_leaving_by_close);
    const std::uint64_t second = add_toast_card(overlay, notice("b"), t0 + milliseconds(10));
    // The new card takes back the mark set by the dismissal. If it stayed, the toast would later
    // end as "dismiss" although its last card simply ran out.
    EXPECT_FALSE(overlay.all_leaving_by_close);
    // The first card's fade ended at 380 ms, so this tick removes it, while the second stays until
    // 10 + 3200 = 3210 ms and is removed at 3210 + 380 = 3590 ms.
    EXPECT_TRUE(run_toast_tick_timers(overlay, t0 + milliseconds(400)));
    EXPECT_EQ(card_ids(), (std::vector<std::uint64_t>{second}));
    EXPECT_TRUE(run_toast_tick_timers(overlay, t0 + milliseconds(3210)));
    EXPECT_TRUE(run_toast_tick_timers(overlay, t0 + milliseconds(3590)));
    EXPECT_EQ(host.last_reason(), "idle");
}

TEST_F(CopyToastCards, TheHostDeadlineIsTheLatestCardEnd) {
    // Read anew instead of using t0, because the host's deadline is checked against the real clock
    // here, and time spent in SetUp would otherwise shift the result.
    const ToastInstant now = ToastClock::now();
    add_toast_card(overlay, notice("a", 2000), now);
    // The host adds the time left to its own reading of the clock during the call. That reading
    // lies between before and after, so the deadline can be bracketed but not compared exactly.
    const RoutingInstant before = ToastClock::now();
    add_toast_card(overlay, notice("b", 5000), now);
    const RoutingInstant after = ToastClock::now();
    ASSERT_TRUE(host.host_deadline());
    // 5000 ms from `now` plus the host's 700 ms.
    EXPECT_GE(*host.host_deadline(), before + milliseconds(5700));
    EXPECT_LE(*host.host_deadline(), after + milliseconds(5700));
    overlay.cards.front().busy = true;
    // The order matters: the retime turns the busy flag into a pause, and the report then tells
    // the host what the cards say now.
    retime_toast_cards(overlay, now);
    report_toast_deadline(overlay, now);
    EXPECT_EQ(host.host_deadline(), std::nullopt) << "a paused card: no deadline";
}

TEST_F(CopyToastCards, OnlyACurrentCardTakesResults) {
    const std::uint64_t id = add_toast_card(overlay, notice("a"), t0);
    // The reference is what a background task keeps of its card: the card's id, the window, and
    // the presentation and alive flags.
    const ToastCardRef ref = capture_toast_card(overlay, card(id));
    EXPECT_TRUE(is_toast_card_current(overlay, ref));
    // Each row changes one field, so each part of the check has to fail by itself. The replaced
    // flags hold true as well, which shows that the flag object must be the same one and not just
    // have the same value.
    const struct {
        const char* name;
        std::function<void(ToastCardRef&)> change;
    } stale[] = {
        {"another card id", [](ToastCardRef& r) { ++r.card_id; }},
        {"another window", [](ToastCardRef& r) { r.window = 1; }},
        {"another presentation",
         [](ToastCardRef& r) { r.presentation = std::make_shared<std::atomic<bool>>(true); }},
        {"another alive flag",
         [](ToastCardRef& r) { r.alive = std::make_shared<std::atomic<bool>>(true); }},
    };
    for (const auto& c : stale) {
        // Starts from the good reference each time, so changes don't add up from row to row.
        ToastCardRef changed = ref;
        c.change(changed);
        EXPECT_FALSE(is_toast_card_current(overlay, changed)) << c.name;
        EXPECT_EQ(find_current_toast_card(overlay, changed), nullptr) << c.name;
    }
    dismiss_toast_card(overlay, id, t0);
    EXPECT_FALSE(is_toast_card_current(overlay, ref)) << "a leaving card";
    // The dismissed card is still in the list, so the result could find it by id; it is dropped
    // because the card is leaving.
    finish_card_action(overlay, id, std::string("late"), t0);
    EXPECT_EQ(card(id).error_text, std::nullopt) << "a late result changes nothing";

    const std::uint64_t next = add_toast_card(overlay, notice("b"), t0);
    const ToastCardRef next_ref = capture_toast_card(overlay, card(next));
    // Both flags turn false before the references are looked at again. A task that still holds
    // them learns that its card and presentation are over, even though the card itself is gone.
    reset_toast_presentation(overlay, t0);
    EXPECT_FALSE(next_ref.presentation->load());
    EXPECT_FALSE(next_ref.alive->load());
    EXPECT_TRUE(overlay.cards.empty());
}

TEST_F(CopyToastCards, ACopiedItemGetsItsSummaryActionsAndContent) {
    Json step = copied("s", "StepClipItem");
    step["clipItem"]["stepPresentation"] = {{"previewText", "step one"},
                                            {"previewLines", Json::array()}};
    Json rich = copied("r", "QQRichTextItem");
    rich["clipItem"]["imRichSegments"] = Json::array({{{"kind", "text"}, {"text", "hi"}}});
    // Having the field is not enough: with an empty segment list the card gets no content of its
    // own.
    Json empty_rich = copied("e", "QQRichTextItem");
    empty_rich["clipItem"]["imRichSegments"] = Json::array();
    const struct {
        const char* name;
        Json payload;
        bool has_content;
    } cases[] = {
        {"text", copied("t"), false},
        {"step", step, true},
        {"rich text", rich, true},
        {"rich text without segments", empty_rich, false},
        {"no clip item", notice("plain"), false},
    };
    // Each card is checked right after it is added, so it doesn't matter that the later ones push
    // the oldest out of the list.
    for (const auto& c : cases) {
        const std::uint64_t id = add_toast_card(overlay, c.payload, t0);
        EXPECT_EQ(card(id).content.has_value(), c.has_content) << c.name;
    }
    // The row-action builder's list without a screenshot tool: a text item can be typed.
    const std::uint64_t text = add_toast_card(overlay, copied("t2"), t0);
    ASSERT_FALSE(card(text).quick_actions.empty());
    EXPECT_EQ(card(text).quick_actions.front().kind, kRowActionSimulate);
    const std::uint64_t plain = add_toast_card(overlay, notice("plain"), t0);
    EXPECT_TRUE(card(plain).quick_actions.empty());
    // Unusable fields are skipped or emptied without failing the whole item: the 3 among the paths
    // is left out, the count of -1 becomes 0, and the number given as title becomes an empty text.
    const ToastItemSummary summary =
        read_toast_item_summary(Json{{"kind", "FileClipItem"},
                                     {"filePaths", Json::array({"/a", 3, "/b"})},
                                     {"fileCount", -1},
                                     {"title", 7}});
    EXPECT_EQ(summary.file_paths, (std::vector<std::string>{"/a", "/b"}));
    EXPECT_EQ(summary.file_count, 0u);
    EXPECT_EQ(summary.title, "");
}

TEST_F(CopyToastCards, TheSnapshotCountsCards) {
    const std::uint64_t a = add_toast_card(overlay, notice("a"), t0);
    add_toast_card(overlay, notice("b"), t0);
    card(a).busy = true;
    card(a).error_text = "x";
    retime_toast_cards(overlay, t0);
    // One busy card is enough for "paused" to be true while "hovered" stays false. Comparing the
    // dumped text also fixes the names and order of the fields, so a new field has to be added
    // here too.
    EXPECT_EQ(copy_toast_state_snapshot(overlay).dump(),
              R"({"cards":2,"hovered":false,"paused":true,"menuLease":null,"busyCards":1,)"
              R"("errorCards":1,"sourceHwnd":20736,"reportedHeight":0.0})");
}

// The window, offscreen: the history window stands in as the owner.
class CopyToastWindowTest : public ::testing::Test {
protected:
    ToastHost host;
    // Declared after the host and before the window handles: destruction runs the other way, so
    // the handles go first, then the app, and the host's services outlive both.
    uikit::App app;
    // Empty until the first show, which fills it; later toasts reuse the window kept here.
    std::optional<uikit::WindowHandle<CopyToastOverlay>> slot;
    std::optional<uikit::AnyWindowHandle> owner;

    void SetUp() override {
        uikit::WindowOptions options;
        options.show = false;
        options.bounds = uikit::Bounds{{0, 0}, {300, 200}};
        auto opened = app.open_window<Owner>(options, [](uikit::Window&, uikit::App& a) {
            return a.make<Owner>([](uikit::Context<Owner>&) { return Owner{}; });
        });
        ASSERT_TRUE(opened.has_value());
        owner = opened->any();
        WindowHandle owner_handle = 0;
        (void)opened->update(app, [&](Owner&, uikit::Window& window, auto&) {
            owner_handle = host_window_handle(window);
        });
        // Set before the first show, so that the host state already names an owner window when the
        // toast window is opened.
        host.t.core.state->lock()->history_window = owner_handle;
        // The toast window is not known to the desktop until it exists: the first toast is
        // refused and dropped, and the window's handle is made one of ours.
        emit_toast_event(host.t.core, "first", "info", std::nullopt, std::nullopt, "bottom-center",
                         std::nullopt);
        // The refused show still opens the window and leaves it in the slot. That is how its
        // handle becomes known, so that it can be added to the desktop below and the next show
        // succeeds.
        EXPECT_EQ(show(), std::string(kCopyToastClosedText));
        ASSERT_TRUE(slot);
        EXPECT_EQ(overlay().cards.size(), 0u) << "a refused toast adds no card";
        host.t.desktop.add_window({.handle = slot->window_id(),
                                   .rect = {0, 0, 100, 100},
                                   .process_id = platform::SimDesktop::kOwnProcessId});
    }

    // SetUp can use this type although it is declared further down, because bodies of member
    // functions are compiled with the whole class known.
    struct Owner {
        uikit::AnyElement render(uikit::Window&, uikit::Context<Owner>&) { return uikit::div(); }
    };

    // Returns nullopt when there is no error to tell, which includes a request ignored because the
    // toast is hidden, so tests also check the cards.
    std::optional<std::string> show() {
        return show_copy_toast(slot, host.t.core.services->copy_toast,
                               make_core_copy_toast_window_host(host.t.core), DesignTokens{}, false,
                               "Quillmarsh", app);
    }
    // Refers to the live entity, so it is called anew after each step that can change the overlay.
    const CopyToastOverlay& overlay() { return slot->root_view(app)->read(app); }
    uikit::NativeWindowState native_state() {
        uikit::NativeWindowState state;
        (void)slot->update(app, [&](CopyToastOverlay&, uikit::Window& window, auto&) {
            state = window.native().state();
        });
        return state;
    }
    // Runs the app's foreground work while it waits, so delays and tasks can move on. It gives
    // false when ten seconds pass without the condition, hence the ASSERT around each call.
    bool wait_until(const std::function<bool()>& condition) {
        return app.foreground().run_until(condition, std::chrono::seconds(10));
    }
};

TEST_F(CopyToastWindowTest, AToastIsPlacedHiddenAsANeverActivatingToolWindow) {
    emit_toast_event(host.t.core, "saved", "success", std::nullopt, std::nullopt, "bottom-center",
                     std::nullopt);
    ASSERT_EQ(show(), std::nullopt);
    EXPECT_EQ(overlay().cards.size(), 1u);
    EXPECT_FALSE(host.t.core.services->copy_toast->state->lock()->pending_payload)
        << "the payload was taken";
    // The registration is optional, so this has to stop the test before the next line reads the
    // window from it.
    ASSERT_TRUE(host.toast->registration_of(copy_toast_of(host.t.core)));
    EXPECT_EQ(host.toast->registration_of(copy_toast_of(host.t.core))->window,
              overlay().window_handle);

    // Placed hidden with the overlay's styles; revealed once its reveal delay passed (showing it
    // needs a real X server: copy_toast_desktop_test.cpp).
    ASSERT_TRUE(wait_until([&] { return native_state().tool_window; }));
    (void)slot->any().update(app, [](uikit::Window& w, uikit::App&) {
        // The call gives an optional inside an optional. No outcome at all and an outcome without
        // an error both end up as nullopt, so the check fails just on a real error.
        EXPECT_EQ(take_native_task_error(w).value_or(std::nullopt), std::nullopt);
    });
    const uikit::NativeWindowState state = native_state();
    EXPECT_TRUE(state.no_activate);
    EXPECT_TRUE(state.frameless);
    ASSERT_TRUE(wait_until([&] { return overlay().visible; }));
    EXPECT_FALSE(overlay().reveal_requested_at);

    // The host hides the toast: the presentation ends, the window stays for the next one.
    const ToastFlag presentation = overlay().presentation;
    {
        // The dismissal works on the state already locked here. The block ends the lock before the
        // window is hidden.
        auto locked = host.t.core.state->lock();
        (void)dismiss_copy_toast(host.t.core, *locked, "dismiss", *host.toast);
    }
    // The host's part is to end the presentation's flag; the cards and the visible mark are
    // cleared by the hide that follows.
    EXPECT_FALSE(presentation->load());
    hide_copy_toast(*slot, app);
    EXPECT_TRUE(overlay().cards.empty());
    EXPECT_FALSE(overlay().visible);
    // A hidden toast costs nothing: its tick ends with the presentation.
    ASSERT_TRUE(wait_until([&] { return overlay().tick_task && overlay().tick_task->is_done(); }));

    emit_toast_event(host.t.core, "again", "success", std::nullopt, std::nullopt, "top-right",
                     std::nullopt);
    ASSERT_EQ(show(), std::nullopt);
    EXPECT_TRUE(overlay().presentation->load()) << "a new presentation";
    // Compares the flag objects, not their values. Work left from the earlier toast holds the old
    // flag, which stays false and can't be revived by the new toast.
    EXPECT_NE(overlay().presentation, presentation);
    EXPECT_EQ(overlay().cards.size(), 1u);
    EXPECT_FALSE(overlay().tick_task->is_done()) << "the tick runs again";
}

TEST_F(CopyToastWindowTest, AHiddenToastIgnoresTheRequestAndKeepsThePayload) {
    host.t.core.services->copy_toast->state->lock()->visible = false;
    // Put straight into the shared state, because the test needs a waiting payload together with a
    // hidden toast.
    host.t.core.services->copy_toast->state->lock()->pending_payload = notice("kept");
    EXPECT_EQ(show(), std::nullopt);
    EXPECT_TRUE(host.t.core.services->copy_toast->state->lock()->pending_payload);
    EXPECT_TRUE(overlay().cards.empty());
}

TEST_F(CopyToastWindowTest, ABurstNeverStacksMoreThanFiveCards) {
    for (int i = 0; i < 100; ++i) {
        // Passes just the "clipItem" part of the copied payload; the kind, the duration and the
        // placement are given as separate arguments.
        emit_toast_event(host.t.core, "", "success", std::nullopt, 3200, "bottom-center",
                         copied("c" + std::to_string(i))["clipItem"]);
        ASSERT_EQ(show(), std::nullopt);
        // Checked after each show, since a list that grows past the limit and is trimmed later
        // would pass a single check at the end.
        ASSERT_LE(overlay().cards.size(), kMaxToastCards);
    }
    EXPECT_EQ(overlay().cards.front().payload["clipItem"]["id"], "c99");
}

// The window as its module serves the host's requests: the drain shows and hides it, and the
// editor request of a card's "edit" hides it and hands the item to the editor opener.
class ToastRequestDrain final : public WindowRequestDrain {
public:
    void refuse(const SurfaceRequest&, std::string_view name) override {
        // Stores a copy of the text, because a view may not outlive the call.
        refused.emplace_back(name);
    }
    void notice(std::string_view text) override { notices.emplace_back(text); }
    std::vector<std::string> refused;
    std::vector<std::string> notices;
};

class RecordingEditorOpener final : public ItemEditorOpener {
public:
    // Records the id and reports success, so a test sees which item reached the opener without a
    // real editor window.
    Expected<void, std::string> open_item_editor(const ItemEditorRequest& request,
                                                 uikit::App&) override {
        opened.push_back(request.item_id);
        return {};
    }
    bool editor_open() const override { return !opened.empty(); }
    std::optional<Json> editor_report(uikit::App&) override { return std::nullopt; }
    std::vector<std::string> opened;
};

// Sets just the kind and leaves the other fields at their defaults, which is enough for the
// requests served here.
SurfaceRequestEnvelope toast_request(SurfaceRequestKind kind) {
    SurfaceRequestEnvelope envelope;
    envelope.request.kind = kind_byte(kind);
    return envelope;
}

TEST_F(CopyToastWindowTest, TheModuleServesShowHideAndTheEditorRequest) {
    // This object opens a window of its own, separate from the fixture's slot. The desktop doesn't
    // know that window yet, so the first show is refused once more.
    auto window = std::make_shared<CopyToastWindow>(app, host.t.core.services->copy_toast,
                                                    make_core_copy_toast_window_host(host.t.core),
                                                    DesignTokens{});
    auto editor = std::make_shared<RecordingEditorOpener>();
    WindowRequestRegistry registry;
    // The opener is handed over as a callable that shares ownership of the recorder, so the test
    // and the handler see the same list.
    register_copy_toast_window_requests(registry, window, [editor] { return editor; });
    ToastRequestDrain drain;

    // A toast that cannot show (its window is not one of ours yet) still tells its text.
    emit_toast_event(host.t.core, "saved elsewhere", "success", std::nullopt, std::nullopt,
                     "bottom-center", std::nullopt);
    registry.apply(toast_request(SurfaceRequestKind::ShowCopyToast), drain);
    EXPECT_EQ(drain.notices, std::vector<std::string>{"saved elsewhere"});
    // The refused show has created the window all the same, and its id is needed for the next
    // step.
    ASSERT_TRUE(window->window());
    host.t.desktop.add_window({.handle = window->window()->window_id(),
                               .rect = {0, 0, 100, 100},
                               .process_id = platform::SimDesktop::kOwnProcessId});

    emit_toast_event(host.t.core, "", "success", std::nullopt, 3200, "bottom-center",
                     copied("item 7")["clipItem"]);
    registry.apply(toast_request(SurfaceRequestKind::ShowCopyToast), drain);
    // The count is still the one from the refused toast: a toast that shows leaves no notice in
    // the drain.
    EXPECT_EQ(drain.notices.size(), 1u);
    // Reads the overlay at each call, so the same lambda gives 1 while the toast shows and 0 after
    // the editor request.
    const auto cards = [&] { return window->window()->root_view(app)->read(app).cards.size(); };
    EXPECT_EQ(cards(), 1u);

    // The card's "edit": the host ends the toast and asks for the editor.
    const Json reply = host.toast->handle_copy_toast_request(
        host.t.core, {{"action", "openEdit"}, {"itemId", "item 7"}});
    // The space in the id is percent-encoded in the route, "item 7" becoming "item%207". The
    // opener must get it decoded, which the check on its list below confirms.
    EXPECT_EQ(reply.value("route", ""), "/quick-edit?id=item%207");
    registry.apply(toast_request(SurfaceRequestKind::OpenCopyToastEditor), drain);
    EXPECT_EQ(cards(), 0u) << "the toast's window goes with it";
    // The opener may be called after the request itself has returned, so the test runs the
    // foreground work until the id arrives.
    ASSERT_TRUE(wait_until([&] { return !editor->opened.empty(); }));
    EXPECT_EQ(editor->opened, std::vector<std::string>{"item 7"});
    EXPECT_TRUE(drain.refused.empty());
}

}  // namespace
}  // namespace qm::test
