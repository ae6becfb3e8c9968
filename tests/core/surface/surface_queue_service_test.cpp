#include "core/surface/service/surface_queue_service.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/host/host_core.h"
#include "tests/core/surface/surface_test_host.h"

namespace qm::test {
namespace {

using K = SurfaceRequestKind;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// A host over the simulated desktop that counts the no-focus keyboard session's ends.
struct QueueHost {
    QueueHost() {
        t.fakes.input_router->on_reset_keyboard_session = [this](InputRoutingState&) {
            ++keyboard_resets;
        };
    }

    void push(HostState& state, SurfaceRequestKind kind, Json payload = Json(),
              bool activation = false) {
        push_surface_request(t.host, state, request_of(kind, std::move(payload)), activation);
    }

    // One request of each routed shape, and a show of the main window first.
    void fill_routed(HostState& state) {
        push(state, K::ShowMain);
        push(state, K::RoutedDigit, Json{{"digit", 1}, {"is_repeat", false}});
        push(state, K::ClipboardRoutingActivated, Json{{"surface", "clipboard"}});
        push(state, K::SurfaceRoutingActivated, Json{{"surface", "main"}});
        push(state, K::SurfaceRoutingActivated, Json{{"surface", "clipboard"}});
        push(state, K::RoutedEscape);
        push(state, K::PanelRoutedKey, Json{{"key", "Enter"}});
        push(state, K::SurfaceRoutingActivated, Json{{"surface", "panel"}});
    }

    InputTestHost t;
    int keyboard_resets = 0;
};

class SurfaceQueue : public ::testing::Test, protected QueueHost {};

TEST_F(SurfaceQueue, HidingTheRouteOwnersSurfaceReleasesTheOwnerRightBeforeTheHide) {
    auto state = t.host.state->lock();
    InputRoutingState& routing = state->input_routing;
    routing.route_owner_surface = "clipboard";
    routing.route_owner_token = 77;
    routing.route_owner_window = 0x500;
    routing.moving_surface = "clipboard";
    push(*state, K::ShowQuickPaste);

    push(*state, K::HideClipboard);

    EXPECT_THAT(queued_kinds(*state),
                ElementsAre(k(K::ShowQuickPaste), k(K::RouteOwnerReleased), k(K::HideClipboard)));
    EXPECT_EQ(state->surface_bookkeeping.surface_queue[1].request.payload,
              (Json{{"owner_id", 77}}));
    EXPECT_FALSE(routing.route_owner_surface);
    EXPECT_FALSE(routing.moving_surface);
}

TEST_F(SurfaceQueue, HidingAnotherSurfaceLeavesTheOwnerAndTheMove) {
    auto state = t.host.state->lock();
    InputRoutingState& routing = state->input_routing;
    routing.route_owner_surface = "clipboard";
    routing.route_owner_window = 0x500;
    routing.moving_surface = "clipboard";

    push(*state, K::HidePanel);
    push(*state, K::ExpandClipboard);  // no surface of its own: releases nothing

    EXPECT_THAT(queued_kinds(*state), ElementsAre(k(K::HidePanel), k(K::ExpandClipboard)));
    EXPECT_EQ(routing.route_owner_surface, "clipboard");
    EXPECT_EQ(routing.moving_surface, "clipboard");
}

TEST_F(SurfaceQueue, HistoryWindowKindsRaiseTheRequestRevisionAndEveryPushWakesTheUi) {
    auto state = t.host.state->lock();
    const std::uint64_t signals = state->surface_bookkeeping.ui_waker->signals();
    for (std::uint8_t kind = 0; kind < kSurfaceRequestKindCount; ++kind) {
        push_surface_request(t.host, *state, {.kind = kind}, false);
    }
    EXPECT_EQ(state->surface_bookkeeping.clipboard_request_revision, 6u);
    EXPECT_EQ(state->surface_bookkeeping.ui_waker->signals(), signals + kSurfaceRequestKindCount);
}

TEST_F(SurfaceQueue, OnlyShowRequestsKeepTheirActivationWithTheSurfacesStamp) {
    auto state = t.host.state->lock();
    SurfaceBookkeeping& book = state->surface_bookkeeping;
    book.activation_stamps = {4, 5, 9};
    push(*state, K::ShowClipboard, Json(), true);
    push(*state, K::ShowMain, Json(), true);
    push(*state, K::ShowPanel, Json(), true);

    ASSERT_EQ(book.surface_queue.size(), 3u);
    EXPECT_TRUE(book.surface_queue[0].activation);
    EXPECT_EQ(book.surface_queue[0].activation_stamp, 4u);
    EXPECT_TRUE(book.surface_queue[1].activation);
    EXPECT_EQ(book.surface_queue[1].activation_stamp, 9u);
    EXPECT_FALSE(book.surface_queue[2].activation);
}

TEST_F(SurfaceQueue, RenewingTheTokenTwiceQueuesOneRefreshButMakesTwoTokens) {
    auto state = t.host.state->lock();
    const HostStateToken before = state->surface_bookkeeping.host_state_token;
    renew_host_state_token(t.host, *state);
    const HostStateToken first = state->surface_bookkeeping.host_state_token;
    renew_host_state_token(t.host, *state);
    const HostStateToken second = state->surface_bookkeeping.host_state_token;

    EXPECT_NE(before, first);
    EXPECT_NE(first, second);
    EXPECT_EQ(second[6] >> 4, 4);
    EXPECT_EQ(second[8] >> 6, 2);
    EXPECT_THAT(queued_kinds(*state), ElementsAre(k(K::RefreshHostState)));
}

TEST_F(SurfaceQueue, ClipboardActivationPurgeDropsOnlyActivatingShows) {
    auto state = t.host.state->lock();
    push(*state, K::ShowClipboard, Json(), true);
    push(*state, K::ShowClipboard);
    push(*state, K::ShowMain, Json(), true);
    const std::uint64_t stamp = state->surface_bookkeeping.activation_stamps[0];

    discard_surface_activation_requests(t.host, *state, "clipboard");

    EXPECT_THAT(queued_kinds(*state), ElementsAre(k(K::ShowClipboard), k(K::ShowMain)));
    EXPECT_FALSE(state->surface_bookkeeping.surface_queue[0].activation);
    EXPECT_EQ(state->surface_bookkeeping.activation_stamps[0], stamp + 1);
    EXPECT_EQ(keyboard_resets, 1);

    discard_surface_activation_requests(t.host, *state, "panel");
    EXPECT_EQ(state->surface_bookkeeping.activation_stamps[1], 1u);
    EXPECT_THAT(queued_kinds(*state), ElementsAre(k(K::ShowClipboard), k(K::ShowMain)));
    discard_surface_activation_requests(t.host, *state, "main");
    EXPECT_THAT(queued_kinds(*state), ElementsAre(k(K::ShowClipboard)));
    EXPECT_EQ(state->surface_bookkeeping.activation_stamps[2], 1u);
}

TEST_F(SurfaceQueue, EachPurgeDropsItsSurfacesRequestsAndRaisesItsCounter) {
    struct Case {
        std::string surface;
        std::vector<std::uint8_t> left;
        SurfaceGeneration clipboard, panel, main;
        int resets;
    };
    const std::vector<std::uint8_t> all = {k(K::ShowMain),
                                           k(K::RoutedDigit),
                                           k(K::ClipboardRoutingActivated),
                                           k(K::SurfaceRoutingActivated),
                                           k(K::SurfaceRoutingActivated),
                                           k(K::RoutedEscape),
                                           k(K::PanelRoutedKey),
                                           k(K::SurfaceRoutingActivated)};
    const Case cases[] = {
        {"clipboard",
         {k(K::ShowMain), k(K::SurfaceRoutingActivated), k(K::PanelRoutedKey),
          k(K::SurfaceRoutingActivated)},
         {1, 0},
         {},
         {},
         1},
        {"panel",
         {k(K::ShowMain), k(K::RoutedDigit), k(K::ClipboardRoutingActivated),
          k(K::SurfaceRoutingActivated), k(K::SurfaceRoutingActivated), k(K::RoutedEscape)},
         {},
         {1, 0},
         {},
         0},
        // Only the routing activation of the main window goes; its show stays.
        {"main",
         {k(K::ShowMain), k(K::RoutedDigit), k(K::ClipboardRoutingActivated),
          k(K::SurfaceRoutingActivated), k(K::RoutedEscape), k(K::PanelRoutedKey),
          k(K::SurfaceRoutingActivated)},
         {},
         {},
         {1, 0},
         0},
        {"settings", all, {}, {}, {}, 0},
        {"", all, {}, {}, {}, 0},
    };
    for (const Case& c : cases) {
        QueueHost fresh;
        auto state = fresh.t.host.state->lock();
        fresh.fill_routed(*state);
        discard_surface_requests(fresh.t.host, *state, c.surface);
        EXPECT_EQ(queued_kinds(*state), c.left) << c.surface;
        EXPECT_EQ(state->surface_bookkeeping.clipboard_generation, c.clipboard) << c.surface;
        EXPECT_EQ(state->surface_bookkeeping.panel_generation, c.panel) << c.surface;
        EXPECT_EQ(state->surface_bookkeeping.main_generation, c.main) << c.surface;
        EXPECT_EQ(fresh.keyboard_resets, c.resets) << c.surface;
    }
}

TEST_F(SurfaceQueue, RoutedKeyPurgesLeaveActivationsAndRaiseOnlyTheRoutedCounter) {
    auto state = t.host.state->lock();
    fill_routed(*state);
    discard_history_surface_requests(t.host, *state);
    EXPECT_THAT(queued_kinds(*state),
                ElementsAre(k(K::ShowMain), k(K::ClipboardRoutingActivated),
                            k(K::SurfaceRoutingActivated), k(K::SurfaceRoutingActivated),
                            k(K::PanelRoutedKey), k(K::SurfaceRoutingActivated)));
    EXPECT_EQ(state->surface_bookkeeping.clipboard_generation, (SurfaceGeneration{0, 1}));
    EXPECT_EQ(keyboard_resets, 1);

    discard_panel_surface_requests(*state);
    EXPECT_THAT(
        queued_kinds(*state),
        ElementsAre(k(K::ShowMain), k(K::ClipboardRoutingActivated), k(K::SurfaceRoutingActivated),
                    k(K::SurfaceRoutingActivated), k(K::SurfaceRoutingActivated)));
    EXPECT_EQ(state->surface_bookkeeping.panel_generation, (SurfaceGeneration{0, 1}));
}

TEST_F(SurfaceQueue, LockTakingOperationsActOnTheHostState) {
    {
        auto state = t.host.state->lock();
        push(*state, K::RoutedTab, Json{{"shift", false}});
        push(*state, K::SurfaceRoutingActivated, Json{{"surface", "panel"}});
        push(*state, K::SurfaceRoutingActivated, Json{{"surface", "main"}});
        push(*state, K::ShowMain, Json(), true);
        state->input_routing.management_window_visible = true;
        state->surface_routes["main"] = "/settings";
    }
    cancel_history_surface_requests(t.host);
    set_panel_visible_flag(t.host, true);
    EXPECT_TRUE(t.host.state->lock()->surface_bookkeeping.panel_window_open);
    set_panel_visible_flag(t.host, false);
    hide_management_window(t.host);
    {
        auto state = t.host.state->lock();
        EXPECT_THAT(queued_kinds(*state), ElementsAre(k(K::HideMain)));
        EXPECT_FALSE(state->surface_bookkeeping.panel_window_open);
        EXPECT_FALSE(state->input_routing.management_window_visible);
        EXPECT_EQ(state->surface_bookkeeping.main_generation, (SurfaceGeneration{1, 0}));
        EXPECT_EQ(state->surface_bookkeeping.activation_stamps[2], 1u);
    }
    EXPECT_EQ(take_surface_route(t.host, "main"), "/settings");
    EXPECT_EQ(take_surface_route(t.host, "main"), std::nullopt);
    EXPECT_EQ(take_surface_route(t.host, "clipboard"), std::nullopt);
}

TEST_F(SurfaceQueue, AManagementWindowThatClosedItselfIsNamedByItsHide) {
    t.host.state->lock()->input_routing.management_window_visible = true;
    hide_management_window_closed_by(t.host, 0x4a00007);
    hide_management_window(t.host);
    auto state = t.host.state->lock();
    EXPECT_THAT(queued_kinds(*state), ElementsAre(k(K::HideMain), k(K::HideMain)));
    EXPECT_FALSE(state->input_routing.management_window_visible);
    EXPECT_EQ(state->surface_bookkeeping.main_generation, (SurfaceGeneration{2, 0}));
    const auto& queue = state->surface_bookkeeping.surface_queue;
    EXPECT_EQ(main_hide_closed_window(queue[0].request), WindowHandle{0x4a00007});
    // The surface's own hide names no window; nor does any other kind, or a payload of another
    // type.
    EXPECT_EQ(main_hide_closed_window(queue[1].request), std::nullopt);
    EXPECT_EQ(main_hide_closed_window(SurfaceRequest{.kind = k(K::HideClipboard),
                                                     .payload = Json{{"closedWindow", 7}}}),
              std::nullopt);
    EXPECT_EQ(main_hide_closed_window(
                  SurfaceRequest{.kind = k(K::HideMain), .payload = Json{{"closedWindow", "7"}}}),
              std::nullopt);
}

TEST_F(SurfaceQueue, TheReaderTakesInOrderWithTheGuardsOfTheMomentItTakes) {
    {
        auto state = t.host.state->lock();
        push(*state, K::ShowClipboard, Json(), true);
        push(*state, K::RoutedChar, Json{{"character", "a"}});
        state->surface_bookkeeping.clipboard_generation = {3, 8};
    }
    const HostStateToken token = t.host.state->lock()->surface_bookkeeping.host_state_token;

    const std::optional<SurfaceRequestEnvelope> show = take_next_surface_request(t.host);
    ASSERT_TRUE(show);
    EXPECT_EQ(show->request.kind, k(K::ShowClipboard));
    EXPECT_TRUE(show->activation);
    EXPECT_FALSE(show->generation);

    const std::optional<SurfaceRequestEnvelope> key = take_next_surface_request(t.host);
    ASSERT_TRUE(key);
    EXPECT_EQ(key->request.kind, k(K::RoutedChar));
    EXPECT_EQ(key->generation, (SurfaceGeneration{3, 8}));
    EXPECT_EQ(key->host_state_token, token);

    EXPECT_FALSE(take_next_surface_request(t.host));
}

TEST_F(SurfaceQueue, AFullQueueDropsItsOldestEntryAndSaysSo) {
    auto state = t.host.state->lock();
    for (std::size_t i = 0; i < kSurfaceQueueLimit; ++i) {
        push(*state, i == 0 ? K::QuitUi : K::PanelRefresh);
    }
    push(*state, K::OpenLog);
    const auto& queue = state->surface_bookkeeping.surface_queue;
    EXPECT_EQ(queue.size(), kSurfaceQueueLimit);
    EXPECT_EQ(queue.front().request.kind, k(K::PanelRefresh));
    EXPECT_EQ(queue.back().request.kind, k(K::OpenLog));
    EXPECT_NE(t.log().find("dropped the oldest request kind=24"), std::string::npos);
}

}  // namespace
}  // namespace qm::test
