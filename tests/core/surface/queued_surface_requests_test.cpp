#include "core/surface/service/queued_surface_requests.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "core/host/host_core.h"
#include "core/input/service/keyboard_focus.h"
#include "core/input/service/ll_hooks.h"
#include "core/surface/service/surface_gates.h"
#include "core/surface/service/surface_queue_service.h"
#include "tests/core/surface/surface_test_host.h"

namespace qm::test {
namespace {

using K = SurfaceRequestKind;
using ::testing::ElementsAre;

// The input tests' host with the queued window requests in place of the fake.
class QueuedSurfaceRequestsTest : public ::testing::Test {
protected:
    QueuedSurfaceRequestsTest() {
        t.fakes.input_router->on_reset_keyboard_session = [this](InputRoutingState&) {
            ++keyboard_resets;
        };
        auto services = std::make_shared<HostServices>(*t.host.services);
        services->surfaces = std::make_shared<const QueuedSurfaceRequests>(t.host, services);
        t.host.services = services;
    }

    const SurfaceRequests& surfaces() const { return *t.host.services->surfaces; }

    InputTestHost t;
    int keyboard_resets = 0;
};

TEST_F(QueuedSurfaceRequestsTest, PushesLandInTheQueueWithTheirActivation) {
    auto state = t.host.state->lock();
    state->surface_bookkeeping.activation_stamps = {6, 0, 2};
    ASSERT_TRUE(surfaces().push_surface_request(
        *state, {.kind = k(K::ShowClipboard), .flag = true, .name = "The show"}));
    ASSERT_TRUE(surfaces().push_surface_request(
        *state, {.kind = k(K::RoutedKey), .payload = Json{{"shift", true}, {"key", "End"}}}));

    const auto& queue = state->surface_bookkeeping.surface_queue;
    ASSERT_EQ(queue.size(), 2u);
    EXPECT_TRUE(queue[0].activation);
    EXPECT_EQ(queue[0].activation_stamp, 6u);
    EXPECT_EQ(queue[1].request.payload, (Json{{"shift", true}, {"key", "End"}}));
    EXPECT_FALSE(queue[1].activation);
}

TEST_F(QueuedSurfaceRequestsTest, APushAfterAFailedFirstStepQueuesNothing) {
    const auto failed = surfaces().push_surface_request_after(
        t.host, {.kind = k(K::QuitUi)}, [] { return std::optional<std::string>("no successor"); });
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), "no successor");
    EXPECT_TRUE(t.host.state->lock()->surface_bookkeeping.surface_queue.empty());

    bool ran_unlocked = false;
    const auto queued = surfaces().push_surface_request_after(t.host, {.kind = k(K::QuitUi)}, [&] {
        ran_unlocked = t.host.state->try_lock().has_value();
        return std::optional<std::string>();
    });
    ASSERT_TRUE(queued);
    EXPECT_TRUE(ran_unlocked);
    EXPECT_THAT(queued_kinds(*t.host.state->lock()), ElementsAre(k(K::QuitUi)));
}

TEST_F(QueuedSurfaceRequestsTest, HidingTheHistoryWindowMakesItsQueuedRequestsStale) {
    auto state = t.host.state->lock();
    InputRoutingState& r = state->input_routing;
    r.history_window_visible = true;
    r.clipboard_page_ready = true;
    r.clipboard_routing_active = true;
    r.clipboard_edge_hidden = true;
    r.fake_focus = true;
    r.clipboard_shown_without_focus = true;
    r.clipboard_no_focus_session = true;
    r.route_owner_surface = "clipboard";
    r.route_owner_window = 0x77;
    r.route_owner_token = 12;
    ASSERT_TRUE(surfaces().push_surface_request(
        *state, {.kind = k(K::ShowClipboard), .flag = true, .name = "The show"}));
    ASSERT_TRUE(surfaces().push_surface_request(
        *state,
        {.kind = k(K::ClipboardRoutingActivated), .payload = Json{{"surface", "clipboard"}}}));
    ASSERT_TRUE(surfaces().push_surface_request(*state, {.kind = k(K::OpenLog)}));
    const SurfaceBookkeeping before = state->surface_bookkeeping;

    ASSERT_TRUE(surfaces().hide_history_window(*state));

    const SurfaceBookkeeping& book = state->surface_bookkeeping;
    EXPECT_THAT(queued_kinds(*state),
                ElementsAre(k(K::OpenLog), k(K::RouteOwnerReleased), k(K::HideClipboard)));
    EXPECT_EQ(book.clipboard_generation.surface_gen, before.clipboard_generation.surface_gen + 1);
    EXPECT_EQ(book.activation_stamps[0], before.activation_stamps[0] + 1);
    EXPECT_FALSE(r.history_window_visible || r.clipboard_routing_active ||
                 r.clipboard_edge_hidden || r.fake_focus || r.clipboard_shown_without_focus ||
                 r.clipboard_no_focus_session);
    EXPECT_FALSE(r.route_owner_surface);
    EXPECT_TRUE(r.no_focus_state_changed);
    EXPECT_GE(keyboard_resets, 1);
}

TEST_F(QueuedSurfaceRequestsTest, TheHiddenWindowsHideAppliesAndNothingElseOfItDoes) {
    {
        auto state = t.host.state->lock();
        state->input_routing.history_window_visible = true;
        state->input_routing.clipboard_page_ready = true;
        ASSERT_TRUE(surfaces().push_surface_request(*state, {.kind = k(K::ShowClipboard)}));
        ASSERT_TRUE(surfaces().push_surface_request(*state, {.kind = k(K::ExpandClipboard)}));
        ASSERT_TRUE(surfaces().hide_history_window(*state));
    }
    std::vector<std::uint8_t> applied;
    while (const std::optional<SurfaceRequestEnvelope> envelope =
               take_next_surface_request(t.host)) {
        if (should_apply_surface_request(t.host, *envelope)) {
            applied.push_back(envelope->request.kind);
        }
    }
    EXPECT_THAT(applied, ElementsAre(k(K::HideClipboard)));
}

TEST_F(QueuedSurfaceRequestsTest, ThePickStateFollowsTheManagementWindowsShowings) {
    std::optional<ManagementWindowPickState> first;
    {
        auto state = t.host.state->lock();
        state->input_routing.management_window_visible = true;
        state->history_window_active = true;
        first = surfaces().management_window_pick_state(*state);
    }
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->management_window_shown);
    EXPECT_TRUE(first->history_window_active);

    hide_management_window(t.host);
    const std::optional<ManagementWindowPickState> second =
        surfaces().management_window_pick_state(*t.host.state->lock());
    ASSERT_TRUE(second);
    EXPECT_FALSE(second->management_window_shown);
    EXPECT_NE(first->surface_counter, second->surface_counter);
}

// A file pick of the main window captures its pick state; the user typing into the file dialog
// can make a hook miss an event, whose input reset must not void the pick, nor may the keyboard
// handed to the main window again. The keyboard handed to the history window does void it, and
// the reset still makes the keys routed before it stale.
TEST_F(QueuedSurfaceRequestsTest, ThePickStateOutlivesInputResetsButNotTheKeyboardLeaving) {
    {
        auto state = t.host.state->lock();
        state->input_routing.management_window_visible = true;
        state->input_routing.history_window_visible = true;
        state->history_window_active = true;
    }
    request_host_keyboard_focus(t.host, "main");
    const auto pick_state = [&] {
        const std::optional<ManagementWindowPickState> facts =
            surfaces().management_window_pick_state(*t.host.state->lock());
        EXPECT_TRUE(facts);
        return facts ? std::pair(facts->surface_request_id, facts->surface_counter)
                     : std::pair<std::uint64_t, std::uint64_t>();
    };
    const auto captured = pick_state();

    std::uint64_t routed_before = 0;
    {
        auto state = t.host.state->lock();
        routed_before = state->surface_bookkeeping.main_generation.surface_gen;
        t.host.input_busy->store(true);
        EXPECT_FALSE(apply_pending_input_reset(t.host, *state));
        EXPECT_GT(state->surface_bookkeeping.main_generation.surface_gen, routed_before)
            << "the main window's routed keys go stale";
    }
    EXPECT_EQ(pick_state(), captured) << "an input reset voided the main window's pick";

    request_host_keyboard_focus(t.host, "main");
    EXPECT_EQ(pick_state(), captured);

    request_host_keyboard_focus(t.host, "clipboard");
    EXPECT_NE(pick_state().second, captured.second)
        << "the main window gave the keyboard to the history window";
}

TEST_F(QueuedSurfaceRequestsTest, OutlivingItsServicesBundleFallsBackToTheUnavailableOnes) {
    std::shared_ptr<const SurfaceRequests> kept = t.host.services->surfaces;
    t.host.services = std::make_shared<const HostServices>();
    auto state = t.host.state->lock();
    ASSERT_TRUE(kept->push_surface_request(*state, {.kind = k(K::PanelRefresh)}));
    kept->discard_history_surface_requests(*state);  // ends the session without a router
    EXPECT_THAT(queued_kinds(*state), ElementsAre(k(K::PanelRefresh)));
    EXPECT_EQ(keyboard_resets, 0);
}

}  // namespace
}  // namespace qm::test
