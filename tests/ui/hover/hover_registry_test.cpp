/*
 * Drives the hover registry through its public calls and checks what comes out: ticket numbers,
 * error texts, notices, log lines and the hides that reach a recording popup. The fixture wires
 * the registry to a fake window layer, that popup, a ring buffer log and a clock that moves only
 * when a test adds to `now`. Tests register an owner, schedule a request, step the clock to its
 * 500 ms deadline and then cancel, fail, suppress or retire it. Requests and hides draw tickets
 * from one counter, so a gap or its absence in the numbers shows whether a hide was sent.
 */
#include "ui/hover/hover_registry.h"

#include <map>
#include <set>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <spdlog/logger.h>
#include <spdlog/sinks/ringbuffer_sink.h>

#include "tests/ui/hover/hover_test_services.h"

namespace qm {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// `two_test_windows` lists both handles as the test's own windows, so either can be registered
// unless a test erases it.
constexpr WindowHandle kWindow = 0x4000001;
constexpr WindowHandle kOtherWindow = 0x4000002;
// Registering one window under a second page value is treated differently from registering it
// again under the same one, so tests need two distinct values.
constexpr std::uintptr_t kPage = 7;
constexpr std::uintptr_t kOtherPage = 8;

// The test's windows: two of its own, at (100, 200) and at the origin.
std::shared_ptr<test::HoverTestWindows> two_test_windows() {
    auto windows = std::make_shared<test::HoverTestWindows>();
    windows->own = {kWindow, kOtherWindow};
    windows->origins = {{kWindow, {100, 200}}, {kOtherWindow, {0, 0}}};
    return windows;
}

// A popup service that records what reaches it. Each hide asks the registry a question first,
// which would deadlock if the registry still held its lock while calling out.
class RecordingPopup final : public HoverPopupService {
public:
    Expected<void, std::string> link_owner_window(WindowHandle owner) override {
        // The error is checked before the owner is recorded, so `linked` holds just the links that
        // succeeded.
        if (link_error)
            return std::unexpected(*link_error);
        linked.push_back(owner);
        return {};
    }
    Expected<HoverSubmitState, std::string> submit_hide(const HoverHideRequest& request) override {
        // The pointer is empty until the fixture has its registry, and stays empty for popups made
        // outside the fixture; the question is then skipped and the hide is still recorded.
        if (auto live = registry.lock())
            (void)live->pending_hover_request();
        // Recorded before the outcome is chosen, so hides that report an error count in `hides`
        // too.
        hides.push_back(request);
        if (hide_error)
            return std::unexpected(*hide_error);
        return hide_state;
    }
    void submit_show(NativeHoverRequest, HoverShowDone done) override {
        // The registry itself never shows anything; the delayed showing has tests of its own.
        done(std::unexpected(std::string("not expected by these tests")));
    }
    // Kept apart from `hides`, because this call carries no ticket or reason and must not disturb
    // the hide counts.
    void hide_for_owner_quietly(WindowHandle owner) override { quiet_hides.push_back(owner); }
    void request_shutdown() override { ++shutdowns; }

    // Weak because the registry is handed a shared pointer to this popup; a strong pointer back
    // could keep both alive for ever.
    std::weak_ptr<HoverRegistry> registry;
    std::optional<std::string> link_error;
    std::optional<std::string> hide_error;
    // Returned only while `hide_error` is empty; a set error takes precedence.
    HoverSubmitState hide_state = HoverSubmitState::done;
    std::vector<WindowHandle> linked;
    std::vector<HoverHideRequest> hides;
    std::vector<WindowHandle> quiet_hides;
    int shutdowns = 0;
};

// A valid request whose anchor is relative to the window's client origin. Tests change single
// fields of it, so everything they leave alone stays acceptable.
HoverRequest text_request(std::string text = "hello") {
    return {.target = HoverTarget::text(std::move(text)),
            .x = 10,
            .y = 20,
            .width = 100,
            .height = 30,
            .scale = 1,
            .dark = false};
}

// Same geometry as the text request, but with a target that owner suppression applies to.
HoverRequest image_request() {
    HoverRequest request = text_request();
    request.target = HoverTarget::history_image("item-1");
    return request;
}

// `ticket` is the hide's own number, not that of the request it takes down: clearing request 1
// gives hide 2.
HoverHideRequest cleared(WindowHandle window, std::uint64_t ticket) {
    return {window, ticket, HoverHideReason::owner_cleared};
}

class HoverRegistryTest : public ::testing::Test {
protected:
    // The member initialisers have run before this body, so `windows` and `popup` exist when the
    // registry is built from them. The clock lambda reads `now` through `this`, so a later change
    // to `now` is seen at the next call.
    HoverRegistryTest() {
        // Keeps the last 16 messages; a test that logs more would lose its earliest ones.
        log_sink = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(16);
        auto log = std::make_shared<spdlog::logger>("hover-test", log_sink);
        auto made = create_hover_registry(
            HoverRegistryParts{.windows = windows, .clock = [this] { return now; }, .log = log},
            [this]() -> Expected<std::shared_ptr<HoverPopupService>, std::string> {
                return popup;
            });
        EXPECT_TRUE(made.has_value());
        registry = *made;
        // Can be set only after creation, since there is no registry to point at before. From here
        // on each recorded hide also probes the registry's lock.
        popup->registry = registry;
    }

    // Each call is a new registration. Calling it twice for one window retires the handle from the
    // first call, which several tests rely on.
    HoverOwner owner_of(WindowHandle window, std::uintptr_t page = kPage) {
        auto owner = registry->register_hover_owner(window, page);
        // gtest evaluates the streamed part only when the expectation fails, so `error()` is not
        // called on a successful result.
        EXPECT_TRUE(owner.has_value()) << owner.error();
        return *owner;
    }

    // The result has two layers: the outer one carries an error text, the inner one is empty when
    // a suppressed owner's image request is turned down without an error. Both must be filled
    // here; an empty inner value fails the test and yields 0.
    std::uint64_t schedule(const HoverOwner& owner, const HoverRequest& request = text_request()) {
        auto ticket = registry->request_hover(owner, request);
        EXPECT_TRUE(ticket.has_value()) << ticket.error();
        EXPECT_TRUE(ticket->has_value());
        return ticket->value_or(0);
    }

    // Oldest message first, so `back()` is the latest one.
    std::vector<std::string> logged() const { return log_sink->last_formatted(); }

    // Deadlines are compared with this value, so tests reach them by adding 500 ms and never
    // sleep.
    HoverClock::time_point now = HoverClock::time_point(1000s);
    std::shared_ptr<test::HoverTestWindows> windows = two_test_windows();
    std::shared_ptr<RecordingPopup> popup = std::make_shared<RecordingPopup>();
    std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> log_sink;
    // Declared last and so destroyed first, while the clock value, windows and popup it was given
    // still exist.
    std::shared_ptr<HoverRegistry> registry;
};

// The tickets run 1 (request), 2 (hide), 3 (request), 4 (hide), 5 (request), 6 (soft hide), 7
// (hide), 8 (request). An extra or lost hide anywhere shifts every later number.
TEST_F(HoverRegistryTest, RequestsTakeTicketsInOrderAndReplaceEachOther) {
    const HoverOwner owner = owner_of(kWindow);
    const HoverOwner other = owner_of(kOtherWindow);

    EXPECT_EQ(schedule(owner), 1u);
    const auto pending = registry->pending_hover_request();
    ASSERT_TRUE(pending);
    EXPECT_EQ(pending->owner, owner.key());
    EXPECT_EQ(pending->request_time, now);
    EXPECT_EQ(pending->deadline, now + 500ms);
    // Window origin (100, 200) plus x 10 and y 20 gives 110 and 220; adding width 100 and height
    // 30 gives 210 and 250 for the far edges.
    EXPECT_EQ(pending->anchor, (HoverScreenRect{110, 220, 210, 250}));
    // Text targets are not subject to suppression, so validity needs no such check for them.
    EXPECT_FALSE(pending->suppression_check);
    EXPECT_THAT(popup->hides, IsEmpty());

    // Another row of the same owner: the first preview comes down (ticket 2), the new one takes 3.
    EXPECT_EQ(schedule(owner, text_request("second")), 3u);
    EXPECT_THAT(popup->hides, ElementsAre(cleared(kWindow, 2)));
    EXPECT_EQ(registry->pending_hover_request()->target, HoverTarget::text("second"));

    // A row of another owner takes the first owner's preview down.
    EXPECT_EQ(schedule(other), 5u);
    EXPECT_THAT(popup->hides, ElementsAre(cleared(kWindow, 2), cleared(kWindow, 4)));

    // Cancelling a replaced ticket changes nothing; cancelling the pending one is a soft hide
    // and leaves the shown preview to its owner.
    registry->cancel_hover_ticket(owner, 3);
    // Ticket 1 was issued to the other owner and has been replaced since, so it does not match the
    // pending request.
    registry->cancel_hover_ticket(other, 1);
    EXPECT_EQ(popup->hides.size(), 2u);
    registry->cancel_hover_ticket(other, 5);
    EXPECT_EQ(popup->hides.back(),
              (HoverHideRequest{kOtherWindow, 6, HoverHideReason::ticket_cancelled}));
    EXPECT_FALSE(registry->pending_hover_request());
    // The first cancel already removed the pending request, so repeating it sends nothing.
    registry->cancel_hover_ticket(other, 5);
    EXPECT_EQ(popup->hides.size(), 3u);

    // The active preview is still the other owner's: clearing the owner takes it down once.
    registry->cancel_owner_hover(other);
    EXPECT_EQ(popup->hides.back(), cleared(kOtherWindow, 7));
    registry->cancel_owner_hover(other);
    registry->cancel_owner_hover(owner);
    EXPECT_EQ(popup->hides.size(), 4u);
    // Nothing was cleared by the last two: no ticket was taken.
    EXPECT_EQ(schedule(owner), 8u);
}

// The deadline is inclusive: at 499 ms the request is not yet valid, at exactly 500 ms it is.
TEST_F(HoverRegistryTest, ValidityFollowsTheDeadlineAndThePendingTicket) {
    const HoverOwner owner = owner_of(kWindow);
    const std::uint64_t ticket = schedule(owner);
    now += 499ms;
    EXPECT_FALSE(registry->is_hover_request_valid(owner.key(), ticket));
    now += 1ms;
    EXPECT_TRUE(registry->is_hover_request_valid(owner.key(), ticket));
    EXPECT_FALSE(registry->is_hover_request_valid(owner.key(), ticket + 1));
    const std::uint64_t next = schedule(owner);
    // Both tickets are now past their deadlines, so the old one can be invalid only because it was
    // replaced.
    now += 500ms;
    EXPECT_FALSE(registry->is_hover_request_valid(owner.key(), ticket));
    EXPECT_TRUE(registry->is_hover_request_valid(owner.key(), next));
}

// Each edge is scaled and rounded on its own, halves away from zero, and the origin is added
// afterwards. With scale 1.5, x 10.5 and width 20 the edges are 15.75 and 45.75, rounded to 16 and
// 46, then 116 and 146 on screen.
TEST_F(HoverRegistryTest, AnchorsAreConvertedToPhysicalPixels) {
    struct Case {
        double scale, x, width;
        std::int32_t left, right;
    };
    const ScreenPoint origin{100, 200};
    // The negative case fixes the order of steps: -2.5 rounds to -3 and gives 97, while rounding
    // after adding 100 would turn 97.5 into 98. The last case shows a width of 0.2 still covering
    // one pixel, as 3.4 and 3.6 round to 3 and 4.
    for (const Case& c : {Case{1.5, 10.5, 20, 116, 146}, Case{1, 2.5, 1, 103, 104},
                          Case{1, -2.5, 1, 97, 98}, Case{1, 3.4, 0.2, 103, 104}}) {
        HoverRequest request = text_request();
        request.scale = c.scale;
        request.x = c.x;
        request.width = c.width;
        const auto anchor = hover_screen_anchor(request, origin);
        ASSERT_TRUE(anchor) << c.x << ": " << anchor.error();
        EXPECT_EQ(anchor->left, c.left) << c.x;
        EXPECT_EQ(anchor->right, c.right) << c.x;
    }
}

TEST_F(HoverRegistryTest, BadAnchorsAreRefusedWithoutChangingTheState) {
    const HoverOwner owner = owner_of(kWindow);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double scale, x, width;
        std::string_view error;
    };
    // Zero, negative or non-finite input is invalid. An anchor can also vanish by rounding: 3.1
    // and 3.3 both become 3, leaving no width. 3e9 is beyond a 32-bit coordinate, and 1e300 times
    // 1e10 overflows to infinity although both factors are finite, so it counts as out of range.
    for (const Case& c :
         {Case{0, 1, 1, kHoverInvalidAnchor}, Case{-1, 1, 1, kHoverInvalidAnchor},
          Case{inf, 1, 1, kHoverInvalidAnchor}, Case{1, nan, 1, kHoverInvalidAnchor},
          Case{1, 1, 0, kHoverInvalidAnchor}, Case{1, 1, -3, kHoverInvalidAnchor},
          Case{1, 3.1, 0.2, kHoverAnchorTooSmall}, Case{1, 3e9, 1, kHoverAnchorOutOfRange},
          Case{1e300, 1e10, 1, kHoverAnchorOutOfRange}}) {
        HoverRequest request = text_request();
        request.scale = c.scale;
        request.x = c.x;
        request.width = c.width;
        const auto result = registry->request_hover(owner, request);
        ASSERT_FALSE(result) << c.x;
        EXPECT_EQ(result.error(), c.error) << c.scale << " " << c.x << " " << c.width;
    }
    // The window is still the test's own but has no origin to convert against, which has an error
    // of its own.
    windows->origins.erase(kWindow);
    EXPECT_EQ(registry->request_hover(owner, text_request()).error(), kHoverOwnerUnavailable);
    // Now both the ownership and the origin are missing; the ownership error wins, so that check
    // comes first.
    windows->own.erase(kWindow);
    EXPECT_EQ(registry->request_hover(owner, text_request()).error(), kHoverOwnerNotOwnWindow);
    EXPECT_FALSE(registry->pending_hover_request());
    EXPECT_THAT(popup->hides, IsEmpty());
    windows->own.insert(kWindow);
    windows->origins[kWindow] = {0, 0};
    // Ticket 1 shows that none of the refusals above used up a number.
    EXPECT_EQ(schedule(owner), 1u);
}

// Suppression belongs to the owner and affects image targets only: it withdraws a pending one,
// turns down new ones and lets text through.
TEST_F(HoverRegistryTest, SuppressionRefusesAndWithdrawsImagePreviews) {
    const HoverOwner owner = owner_of(kWindow);
    EXPECT_EQ(schedule(owner, image_request()), 1u);
    EXPECT_TRUE(registry->pending_hover_request()->suppression_check);

    // Suppressing takes the preview down once; again, nothing is left to take down.
    ASSERT_TRUE(registry->set_hover_owner_suppressed(owner, true));
    EXPECT_THAT(popup->hides, ElementsAre(cleared(kWindow, 2)));
    ASSERT_TRUE(registry->set_hover_owner_suppressed(owner, true));
    EXPECT_EQ(popup->hides.size(), 1u);

    // Image targets are refused without a ticket; other targets are still scheduled.
    const auto refused = registry->request_hover(owner, image_request());
    ASSERT_TRUE(refused);
    EXPECT_FALSE(refused->has_value());
    EXPECT_FALSE(registry->pending_hover_request());
    // The image request was 1 and its hide 2, so 3 shows that neither the repeated suppression nor
    // the refused request took a ticket.
    EXPECT_EQ(schedule(owner), 3u);
    now += 500ms;
    EXPECT_TRUE(registry->is_hover_request_valid(owner.key(), 3));

    // An image request made before the suppression is no longer valid while it lasts, even if
    // only the flag changed (lifting it sends nothing).
    ASSERT_TRUE(registry->set_hover_owner_suppressed(owner, false));
    const std::uint64_t image = schedule(owner, image_request());
    now += 500ms;
    EXPECT_TRUE(registry->is_hover_request_valid(owner.key(), image));
    // Counted after scheduling, because the image request replaced the pending text request and
    // that sent a hide of its own.
    const std::size_t hides = popup->hides.size();
    ASSERT_TRUE(registry->set_hover_owner_suppressed(owner, false));
    EXPECT_EQ(popup->hides.size(), hides);
}

TEST_F(HoverRegistryTest, ReRegistrationRetiresTheOldHandle) {
    const HoverOwner first = owner_of(kWindow);
    ASSERT_TRUE(registry->set_hover_owner_suppressed(first, true));

    // Same page: a new epoch, the flag carries over, the first handle is retired.
    const HoverOwner same = owner_of(kWindow);
    // The window and page are unchanged here; the epoch is what tells the two registrations apart.
    EXPECT_GT(same.key().epoch, first.key().epoch);
    EXPECT_FALSE(first.is_current());
    EXPECT_TRUE(same.is_current());
    // The call succeeds with an empty ticket, which is how suppression answers; an error here
    // would mean something else had refused it.
    EXPECT_FALSE(registry->request_hover(same, image_request())->has_value());
    EXPECT_EQ(registry->request_hover(first, text_request()).error(), kHoverOwnerRetired);
    EXPECT_EQ(registry->set_hover_owner_suppressed(first, false).error(), kHoverOwnerRetired);
    // A retired handle is ignored silently here, whereas the two calls above report an error.
    registry->cancel_owner_hover(first);
    EXPECT_THAT(popup->hides, IsEmpty());

    // Another page: the flag starts cleared and the old page's preview comes down once.
    const std::uint64_t ticket = schedule(same, text_request());
    // The hide takes `ticket + 1` and the image request below `ticket + 2`. That request gets a
    // ticket at all only because the new page starts without suppression.
    const HoverOwner paged = owner_of(kWindow, kOtherPage);
    EXPECT_THAT(popup->hides, ElementsAre(cleared(kWindow, ticket + 1)));
    EXPECT_EQ(schedule(paged, image_request()), ticket + 2);
    EXPECT_FALSE(registry->is_hover_request_valid(same.key(), ticket));

    // The window's cleanup hook was installed once, for this registry.
    EXPECT_EQ(windows->installs, 1);
    EXPECT_EQ(windows->hooks.at(kWindow).lock(), registry);
    EXPECT_THAT(popup->linked, ElementsAre(kWindow, kWindow, kWindow));
}

TEST_F(HoverRegistryTest, TheLastReferenceEndsTheRegistration) {
    // Kept outside the block so that the registry can still be asked about the registration after
    // its handles are gone.
    HoverOwnerKey key;
    std::uint64_t ticket = 0;
    {
        const HoverOwner owner = owner_of(kWindow);
        key = owner.key();
        ticket = schedule(owner);
        {
            // Copies share one registration. Dropping this one must not end it while `owner` is
            // alive.
            const HoverOwner extra = owner;  // a binding holding a ticket
        }
        EXPECT_TRUE(registry->is_hover_owner_current(key));
        EXPECT_THAT(popup->hides, IsEmpty());
    }
    EXPECT_FALSE(registry->is_hover_owner_current(key));
    EXPECT_THAT(popup->hides, ElementsAre(cleared(kWindow, ticket + 1)));
    EXPECT_FALSE(registry->pending_hover_request());

    // A retired handle released after its window registered again leaves the new one alone.
    auto old = std::make_optional(owner_of(kWindow));
    const HoverOwner fresh = owner_of(kWindow);
    schedule(fresh);
    const std::size_t hides = popup->hides.size();
    old.reset();
    EXPECT_TRUE(fresh.is_current());
    EXPECT_TRUE(registry->pending_hover_request());
    EXPECT_EQ(popup->hides.size(), hides);
}

// Input, movement and scale changes withdraw the preview but keep the registration; hiding or
// destroying the window ends the registration as well.
TEST_F(HoverRegistryTest, OwnerWindowEventsTakeThePreviewDown) {
    const HoverOwner owner = owner_of(kWindow);
    // Events are delivered through the weak pointer stored as the window's hook, so the test also
    // depends on registration having installed it.
    const std::weak_ptr<HoverRegistry> hook = windows->hooks.at(kWindow);

    struct Case {
        HoverOwnerEvent event;
        bool hides;
        bool retires;
    };
    for (const Case& c :
         {Case{HoverOwnerEvent::shown, false, false},
          Case{HoverOwnerEvent::button_down, true, false},
          Case{HoverOwnerEvent::wheel, true, false}, Case{HoverOwnerEvent::key_down, true, false},
          Case{HoverOwnerEvent::moved, true, false},
          Case{HoverOwnerEvent::scale_changed, true, false}}) {
        // The ticket comes before the event, so a hide caused by the event must carry exactly the
        // next number.
        const std::uint64_t ticket = schedule(owner);
        const std::size_t hides = popup->hides.size();
        deliver_hover_owner_event(hook, kWindow, c.event);
        EXPECT_EQ(popup->hides.size(), hides + (c.hides ? 1 : 0)) << int(c.event);
        if (c.hides) {
            EXPECT_EQ(popup->hides.back(), cleared(kWindow, ticket + 1));
        }
        EXPECT_EQ(registry->pending_hover_request().has_value(), !c.hides);
        EXPECT_TRUE(owner.is_current());
        // Matters for `shown`, which leaves its request pending; after the other events there is
        // nothing left and the call sends nothing.
        registry->cancel_owner_hover(owner);
    }
    // An event of another window touches nothing.
    schedule(owner);
    // The hook belongs to the same registry, so the handle passed along must decide whose preview
    // is affected.
    deliver_hover_owner_event(hook, kOtherWindow, HoverOwnerEvent::button_down);
    EXPECT_TRUE(registry->pending_hover_request());

    // Hiding the window ends its registration (and takes its preview down).
    const std::size_t hides = popup->hides.size();
    deliver_hover_owner_event(hook, kWindow, HoverOwnerEvent::hidden);
    EXPECT_FALSE(owner.is_current());
    EXPECT_EQ(popup->hides.size(), hides + 1);

    // Registers without scheduling, so that the destroyed event has a registration to end but no
    // preview to take down.
    const HoverOwner again = owner_of(kWindow);
    deliver_hover_owner_event(hook, kWindow, HoverOwnerEvent::destroyed);
    EXPECT_FALSE(again.is_current());
    // Nothing was pending or shown: no hide.
    EXPECT_EQ(popup->hides.size(), hides + 1);
}

TEST_F(HoverRegistryTest, RegistrationFailuresLeaveTheStateAsItWas) {
    windows->own.erase(kOtherWindow);
    EXPECT_EQ(registry->register_hover_owner(kOtherWindow, kPage).error(), kHoverOwnerNotOwnWindow);
    // Handle 0 is not among the test's own windows either and gets the same error, not a special
    // one.
    EXPECT_EQ(registry->register_hover_owner(0, kPage).error(), kHoverOwnerNotOwnWindow);

    popup->link_error = "Owner link refused: window 42";
    EXPECT_EQ(registry->register_hover_owner(kWindow, kPage).error(), *popup->link_error);
    // A refused link must not leave a hook behind for a window that was never registered.
    EXPECT_FALSE(windows->hooks.contains(kWindow));
    popup->link_error.reset();

    windows->refuse_install = true;
    EXPECT_EQ(registry->register_hover_owner(kWindow, kPage).error(), kHoverCleanupNotRegistered);
    windows->refuse_install = false;

    // A hook left by an earlier registry is replaced; one that cannot be removed is refused.
    auto gone = std::make_shared<HoverRegistry>(HoverRegistryParts{.windows = windows},
                                                std::make_shared<RecordingPopup>());
    windows->hooks[kWindow] = gone;
    windows->refuse_removal = true;
    EXPECT_EQ(registry->register_hover_owner(kWindow, kPage).error(), kHoverCleanupNotReplaced);
    windows->refuse_removal = false;
    // Once its last owner lets go, the hook holds an expired pointer. With removal allowed again,
    // registration replaces it and succeeds.
    gone.reset();
    const HoverOwner owner = owner_of(kWindow);
    EXPECT_EQ(windows->hooks.at(kWindow).lock(), registry);
    // None of the failures took an epoch.
    EXPECT_EQ(owner.key().epoch, 1u);
}

// A failure is accepted only if its ticket is the pending one, its deadline has passed and the
// owner does not suppress its kind of target. It then withdraws the request and leaves one notice
// for the owner.
TEST_F(HoverRegistryTest, FailuresReachTheOwnerOnlyForTheDueRequest) {
    const HoverOwner owner = owner_of(kWindow);
    const std::uint64_t ticket = schedule(owner);

    // Before the deadline, or for another ticket, a failure is discarded.
    registry->post_hover_failure(owner.key(), ticket, "too early");
    now += 500ms;
    // The time is right now and only the ticket is wrong, so each of the two conditions is tested
    // alone.
    registry->post_hover_failure(owner.key(), ticket + 1, "wrong ticket");
    EXPECT_FALSE(registry->take_hover_notice(owner));
    EXPECT_THAT(popup->hides, IsEmpty());

    registry->post_hover_failure(owner.key(), ticket, "Favorite not found.");
    EXPECT_THAT(popup->hides, ElementsAre(cleared(kWindow, ticket + 1)));
    EXPECT_FALSE(registry->pending_hover_request());
    // The notice carries the failed request's ticket, not that of the hide sent for it. Taking it
    // removes it, so the next call finds none.
    EXPECT_EQ(registry->take_hover_notice(owner), (HoverNotice{"Favorite not found.", ticket}));
    EXPECT_FALSE(registry->take_hover_notice(owner));

    // The same failure arriving after a newer request: no notice, no hide.
    const std::uint64_t newer = schedule(owner);
    now += 500ms;
    registry->post_hover_failure(owner.key(), ticket, "late");
    EXPECT_EQ(popup->hides.size(), 1u);
    EXPECT_TRUE(registry->is_hover_request_valid(owner.key(), newer));

    // An image request of a suppressed owner cannot fail any more either.
    registry->cancel_owner_hover(owner);
    const std::uint64_t image = schedule(owner, image_request());
    now += 500ms;
    // Suppressing withdraws the image request, so the failure that follows no longer has a pending
    // ticket to match.
    ASSERT_TRUE(registry->set_hover_owner_suppressed(owner, true));
    registry->post_hover_failure(owner.key(), image, "suppressed");
    EXPECT_FALSE(registry->take_hover_notice(owner));
}

// The registry keeps at most 16 notices for all owners together, not 16 for each.
TEST_F(HoverRegistryTest, ASeventeenthNoticeDropsTheOldest) {
    // Seventeen owners, one failure each, none of them asking again.
    std::vector<HoverOwner> owners;
    for (WindowHandle window = 1; window <= 17; ++window) {
        windows->own.insert(window);
        windows->origins[window] = {0, 0};
        owners.push_back(owner_of(window));
    }
    // Requests of later owners leave the earlier owners' notices queued; otherwise the limit would
    // never be reached.
    for (std::size_t i = 0; i < owners.size(); ++i) {
        const std::uint64_t ticket = schedule(owners[i]);
        now += 500ms;
        registry->post_hover_failure(owners[i].key(), ticket, "failure " + std::to_string(i));
    }
    // Owner 0's notice is pushed out when the one from `owners[16]` arrives; the other 16 remain
    // readable.
    EXPECT_FALSE(registry->take_hover_notice(owners[0]));
    for (std::size_t i = 1; i < owners.size(); ++i)
        EXPECT_EQ(registry->take_hover_notice(owners[i])->message, "failure " + std::to_string(i));
}

// A notice goes when its ticket is cancelled, when its window registers again and when an input
// event reaches its window.
TEST_F(HoverRegistryTest, NoticesOfRetiredOrCancelledRequestsAreDropped) {
    const HoverOwner owner = owner_of(kWindow);
    std::uint64_t ticket = schedule(owner);
    now += 500ms;
    registry->post_hover_failure(owner.key(), ticket, "first");
    // The failure already ended the request, so nothing is pending under this ticket; cancelling
    // it must still find and drop the notice.
    registry->cancel_hover_ticket(owner, ticket);
    EXPECT_FALSE(registry->take_hover_notice(owner));

    ticket = schedule(owner);
    now += 500ms;
    registry->post_hover_failure(owner.key(), ticket, "second");
    // The window registers again: the old registration's notices go, and the retired handle
    // gets none.
    const HoverOwner again = owner_of(kWindow);
    // Asked through both handles, so the notice can neither stay with the old registration nor
    // pass to the new one.
    EXPECT_FALSE(registry->take_hover_notice(owner));
    EXPECT_FALSE(registry->take_hover_notice(again));

    ticket = schedule(again);
    now += 500ms;
    registry->post_hover_failure(again.key(), ticket, "third");
    deliver_hover_owner_event(windows->hooks.at(kWindow), kWindow, HoverOwnerEvent::button_down);
    EXPECT_FALSE(registry->take_hover_notice(again));
}

// Sets up one owner with a queued notice and another with a pending request, so that closing has
// both to discard.
TEST_F(HoverRegistryTest, ClosingRetiresEverything) {
    const HoverOwner owner = owner_of(kWindow);
    const HoverOwner other = owner_of(kOtherWindow);
    const std::uint64_t failed = schedule(other);
    now += 500ms;
    registry->post_hover_failure(other.key(), failed, "queued");
    const std::uint64_t ticket = schedule(owner);
    // The failure above already sent a hide, so closing is measured against this count and not
    // against zero.
    const std::size_t hides = popup->hides.size();

    registry->close_hover_registry();
    EXPECT_EQ(popup->hides.size(), hides + 1);
    EXPECT_EQ(popup->hides.back(), cleared(kWindow, ticket + 1));
    EXPECT_EQ(popup->shutdowns, 1);
    EXPECT_FALSE(owner.is_current());
    EXPECT_FALSE(registry->pending_hover_request());
    EXPECT_FALSE(registry->take_hover_notice(other));
    EXPECT_EQ(registry->register_hover_owner(kWindow, kPage).error(), kHoverServiceClosed);
    // A registration attempt is told that the service is closed, but an existing handle is told
    // that it is retired.
    EXPECT_EQ(registry->request_hover(owner, text_request()).error(), kHoverOwnerRetired);
    EXPECT_EQ(registry->set_hover_owner_suppressed(owner, true).error(), kHoverOwnerRetired);

    // Closing again is harmless to the counts: there is no preview left, so no second hide goes
    // out.
    registry->close_hover_registry();
    EXPECT_EQ(popup->hides.size(), hides + 1);
    EXPECT_FALSE(owner.is_current());
}

TEST_F(HoverRegistryTest, HideOutcomesAreLoggedAndNeverChangeTheState) {
    const HoverOwner owner = owner_of(kWindow);
    // A suspended hide makes the registry fall back to the quiet hide for the same owner window
    // and write one log line.
    popup->hide_state = HoverSubmitState::suspended;
    schedule(owner);
    registry->cancel_owner_hover(owner);
    EXPECT_THAT(popup->quiet_hides, ElementsAre(kWindow));
    // Exactly one line is expected, so setup, registration and scheduling must log nothing.
    EXPECT_THAT(logged(),
                ElementsAre(::testing::HasSubstr("Native hover hide unexpectedly suspended")));

    // `hide_state` is still suspended, but the popup returns the error first, so this takes the
    // failure path.
    popup->hide_error = "popup thread gone";
    const std::uint64_t ticket = schedule(owner);
    registry->cancel_owner_hover(owner);
    EXPECT_THAT(logged().back(), ::testing::HasSubstr("Native hover hide failed"));
    EXPECT_THAT(logged().back(), ::testing::HasSubstr("popup thread gone"));
    EXPECT_FALSE(registry->pending_hover_request());
    // The failed hide still used `ticket + 1`, and the request it was for is gone all the same.
    EXPECT_EQ(schedule(owner), ticket + 2);
}

// Creation calls the given start function and hands its error text through without adding to it,
// so callers can compare or show it as it is.
TEST(HoverRegistryCreation, TheServiceStartErrorIsReturnedUnchanged) {
    const auto made =
        create_hover_registry(HoverRegistryParts{.windows = two_test_windows()},
                              []() -> Expected<std::shared_ptr<HoverPopupService>, std::string> {
                                  return std::unexpected(std::string("thread spawn failed"));
                              });
    ASSERT_FALSE(made);
    EXPECT_EQ(made.error(), "thread spawn failed");
}

// A window layer that cannot tell about any window: its check's text refuses the registration.
class RefusingWindows final : public HoverOwnerWindows {
public:
    // An error with its own text, unlike the plain "not an own window" answer that the fixture's
    // windows lead to.
    Expected<void, std::string> check_own_window(WindowHandle) const override {
        return std::unexpected(std::string("window layer gone"));
    }
    // Registration ends at the check above, so this and the hook methods below just need neutral
    // answers.
    std::optional<ScreenPoint> client_origin(WindowHandle) const override { return std::nullopt; }
    std::optional<std::weak_ptr<HoverRegistry>> cleanup_hook(WindowHandle) const override {
        return std::nullopt;
    }
    bool remove_cleanup_hook(WindowHandle) override { return false; }
    bool install_cleanup_hook(WindowHandle, std::weak_ptr<HoverRegistry>) override { return false; }
};

TEST(HoverRegistryCreation, TheWindowLayersRefusalFailsTheRegistrationWithItsText) {
    auto popup = std::make_shared<RecordingPopup>();
    const auto made = create_hover_registry(
        HoverRegistryParts{.windows = std::make_shared<RefusingWindows>()},
        [popup]() -> Expected<std::shared_ptr<HoverPopupService>, std::string> { return popup; });
    ASSERT_TRUE(made);
    EXPECT_EQ((*made)->register_hover_owner(kWindow, kPage).error(), "window layer gone");
    // The window check comes before the popup link, so a refused window never reaches the popup.
    EXPECT_THAT(popup->linked, IsEmpty());
}

}  // namespace
}  // namespace qm
