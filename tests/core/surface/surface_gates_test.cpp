// The host state is driven between the moment a request is queued (or taken) and the moment it
// is applied; a request that went stale meanwhile must be refused.

#include "core/surface/service/surface_gates.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <optional>
#include <string>
#include <thread>

#include "core/host/host_core.h"
#include "core/host/host_services.h"
#include "core/surface/copy_toast/toast_state.h"
#include "core/surface/service/surface_queue_service.h"
#include "core/util/time.h"
#include "tests/core/surface/surface_test_host.h"

namespace qm::test {
namespace {

using K = SurfaceRequestKind;
using ::testing::ElementsAre;

std::int64_t wall_ms() {
    return unix_millis(now_utc());
}

// The history window shown without focus over an editor, holding the fake focus and its page
// ready: the state in which a routed key belongs to it.
struct GateHost {
    GateHost() {
        add_editor_browser_and_history_window(t.desktop);
        t.desktop.set_foreground(kEditor);
        auto state = t.host.state->lock();
        state->history_window = kHistoryWindow;
        InputRoutingState& r = state->input_routing;
        r.history_window_visible = true;
        r.clipboard_page_ready = true;
        r.clipboard_no_focus_session = true;
        r.clipboard_shown_without_focus = true;
        r.fake_focus = true;
        r.keyboard_target_window = kEditor;
        r.keyboard_target_rebind_until = wall_ms() + 60'000;
    }

    // Queues the request and takes it back as the UI reader does.
    SurfaceRequestEnvelope queue_and_take(SurfaceRequestKind kind, Json payload = Json(),
                                          bool activation = false) {
        {
            auto state = t.host.state->lock();
            push_surface_request(t.host, *state, request_of(kind, std::move(payload)), activation);
        }
        std::optional<SurfaceRequestEnvelope> envelope = take_next_surface_request(t.host);
        EXPECT_TRUE(envelope);
        return envelope.value_or(SurfaceRequestEnvelope{});
    }

    template <typename F>
    void change(F&& f) {
        auto state = t.host.state->lock();
        f(*state);
    }

    // Changes the panel's state as the host does: inside the HostState lock.
    template <typename F>
    void change_panel(F&& f) {
        auto state = t.host.state->lock();
        f(*t.host.panel->lock());
    }

    InputTestHost t;
};

class SurfaceGates : public ::testing::Test, protected GateHost {};

TEST_F(SurfaceGates, AShowOfAWindowHiddenMeanwhileIsDroppedAndTheHideApplies) {
    const SurfaceRequestEnvelope show = queue_and_take(K::ShowClipboard);
    change([](HostState& s) { s.input_routing.history_window_visible = false; });
    const SurfaceRequestEnvelope hide = queue_and_take(K::HideClipboard);
    const std::uint64_t revision =
        t.host.state->lock()->surface_bookkeeping.clipboard_request_revision;

    EXPECT_FALSE(should_apply_surface_request(t.host, show));
    EXPECT_TRUE(should_apply_surface_request(t.host, hide));
    EXPECT_EQ(t.host.state->lock()->surface_bookkeeping.clipboard_request_revision, revision + 1);
}

TEST_F(SurfaceGates, EachKindAppliesOnlyWhileTheHostStateAgrees) {
    struct Case {
        SurfaceRequestKind kind;
        void (*set)(HostState&);
        bool applies;
        void (*set_quick_paste)(QuickPasteSession&) = nullptr;
        void (*set_panel)(PanelState&) = nullptr;
        void (*set_toast)(ToastState&) = nullptr;
    };
    const Case cases[] = {
        {K::CollapseClipboard, [](HostState& s) { s.input_routing.clipboard_collapsed = false; },
         false},
        {K::CollapseClipboard, [](HostState& s) { s.input_routing.clipboard_collapsed = true; },
         true},
        {K::ExpandClipboard, [](HostState& s) { s.input_routing.clipboard_edge_hidden = true; },
         false},
        {K::UntuckClipboard, [](HostState&) {}, true},
        {K::TuckClipboardToEdge, [](HostState& s) { s.input_routing.clipboard_edge_hidden = true; },
         true},
        {K::TuckClipboardToEdge, [](HostState& s) { s.input_routing.clipboard_collapsed = true; },
         false},
        {K::ShowQuickPaste, [](HostState&) {}, false},
        {K::ShowQuickPaste, [](HostState&) {}, true,
         [](QuickPasteSession& q) { q.visible = true; }},
        {K::HideQuickPaste, [](HostState&) {}, false,
         [](QuickPasteSession& q) { q.visible = true; }},
        {K::ShowCopyToast, [](HostState&) {}, false},
        {K::ShowCopyToast, [](HostState&) {}, true, nullptr, nullptr,
         [](ToastState& toast) { toast.visible = true; }},
        {K::HideCopyToast, [](HostState&) {}, true},
        {K::HideCopyToast, [](HostState&) {}, false, nullptr, nullptr,
         [](ToastState& toast) { toast.visible = true; }},
        {K::ShowSuperMenu, [](HostState&) {}, false},
        {K::HideSuperMenu, [](HostState&) {}, true},
        {K::ShowMain, [](HostState&) {}, false},
        {K::HideMain, [](HostState&) {}, true},
        {K::ShowPanel, [](HostState&) {}, true, nullptr,
         [](PanelState& p) { p.window_visible = true; }},
        {K::HidePanel, [](HostState&) {}, false, nullptr,
         [](PanelState& p) { p.window_visible = true; }},
        {K::BeginWindowDrag, [](HostState&) {}, true},
        {K::QuitUi, [](HostState&) {}, true},
        {K::RouteOwnerReleased, [](HostState&) {}, true},
    };
    for (const Case& c : cases) {
        GateHost fresh_state;
        const SurfaceRequestEnvelope envelope = fresh_state.queue_and_take(c.kind);
        fresh_state.change(c.set);
        if (c.set_quick_paste) {
            c.set_quick_paste(*fresh_state.t.host.quick_paste->lock());
        }
        if (c.set_panel) {
            fresh_state.change_panel(c.set_panel);
        }
        if (c.set_toast) {
            c.set_toast(*fresh_state.t.host.services->copy_toast->state->lock());
        }
        EXPECT_EQ(should_apply_surface_request(fresh_state.t.host, envelope), c.applies)
            << int(kind_byte(c.kind)) << " expected " << c.applies;
    }
}

TEST_F(SurfaceGates, AnActivatingShowNeedsTheStampOfTheCurrentShowing) {
    change([](HostState& s) { s.input_routing.management_window_visible = true; });
    const SurfaceRequestEnvelope stale = queue_and_take(K::ShowMain, Json(), true);
    change([this](HostState& s) { discard_surface_activation_requests(t.host, s, "main"); });
    const SurfaceRequestEnvelope current = queue_and_take(K::ShowMain, Json(), true);

    EXPECT_EQ(stale.activation_stamp + 1, current.activation_stamp);
    EXPECT_FALSE(should_apply_surface_request(t.host, stale));
    EXPECT_FALSE(is_current_activation_request(t.host, stale));
    EXPECT_TRUE(should_apply_surface_request(t.host, current));
    EXPECT_TRUE(is_current_activation_request(t.host, current));

    // A stamp on a kind that cannot activate is refused.
    SurfaceRequestEnvelope forged = queue_and_take(K::ShowPanel);
    change_panel([](PanelState& p) { p.window_visible = true; });
    forged.activation = true;
    EXPECT_FALSE(should_apply_surface_request(t.host, forged));

    change([](HostState& s) { s.input_routing.management_window_visible = false; });
    EXPECT_FALSE(is_current_activation_request(t.host, current));
}

TEST_F(SurfaceGates, ARoutedEscapeTakenBeforeADialogOpenedIsRefused) {
    const SurfaceRequestEnvelope escape = queue_and_take(K::RoutedEscape);
    EXPECT_TRUE(accept_surface_request(t.host, escape));
    // The dialog renews the token (and its flag is cleared again before the apply).
    change([this](HostState& s) { renew_host_state_token(t.host, s); });
    EXPECT_FALSE(should_apply_surface_request(t.host, escape));
    EXPECT_FALSE(accept_surface_request(t.host, escape));
}

TEST_F(SurfaceGates, RoutedKeysAreRefusedWhileTheWindowCannotTakeThem) {
    struct Case {
        const char* what;
        void (*set)(HostState&);
    };
    const Case cases[] = {
        {"dialog", [](HostState& s) { s.input_routing.clipboard_spa_modal_open = true; }},
        {"overlay", [](HostState& s) { s.input_routing.clipboard_spa_overlay_open = true; }},
        {"route owner", [](HostState& s) { s.input_routing.route_owner_surface = "clipboard"; }},
        {"moving", [](HostState& s) { s.input_routing.moving_surface = "clipboard"; }},
        {"editing", [](HostState& s) { s.input_routing.clipboard_editing = true; }},
        {"page not ready", [](HostState& s) { s.input_routing.clipboard_page_ready = false; }},
        {"hidden", [](HostState& s) { s.input_routing.history_window_visible = false; }},
    };
    for (const Case& c : cases) {
        GateHost fresh_state;
        const SurfaceRequestEnvelope key =
            fresh_state.queue_and_take(K::RoutedChar, Json{{"character", "a"}});
        const SurfaceRequestEnvelope search = fresh_state.queue_and_take(K::RoutedFocusSearch);
        EXPECT_TRUE(accept_surface_request(fresh_state.t.host, key)) << c.what;
        fresh_state.change(c.set);
        EXPECT_FALSE(accept_surface_request(fresh_state.t.host, key)) << c.what;
        EXPECT_FALSE(should_apply_surface_request(fresh_state.t.host, search)) << c.what;
    }
}

TEST_F(SurfaceGates, PurgesBetweenTakeAndApplyRefuseByTheirCounters) {
    const SurfaceRequestEnvelope key = queue_and_take(K::RoutedBackspace);
    const SurfaceRequestEnvelope activation =
        queue_and_take(K::ClipboardRoutingActivated, Json{{"surface", "clipboard"}});
    const SurfaceRequestEnvelope panel_activation =
        queue_and_take(K::SurfaceRoutingActivated, Json{{"surface", "panel"}});
    change_panel([](PanelState& p) {
        p.window_visible = true;
        p.page_ready = true;
    });

    cancel_history_surface_requests(t.host);
    // Dropping the routed keys leaves the routing activation, which only a purge of the whole
    // surface ends.
    EXPECT_FALSE(should_apply_surface_request(t.host, key));
    EXPECT_TRUE(should_apply_surface_request(t.host, activation));
    change([this](HostState& s) { discard_surface_requests(t.host, s, "clipboard"); });
    EXPECT_FALSE(should_apply_surface_request(t.host, activation));

    EXPECT_TRUE(should_apply_surface_request(t.host, panel_activation));
    set_panel_visible_flag(t.host, false);
    EXPECT_FALSE(should_apply_surface_request(t.host, panel_activation));
}

TEST_F(SurfaceGates, ARoutingActivationOfAnUnknownSurfaceIsRefusedByBothChecks) {
    const SurfaceRequestEnvelope settings =
        queue_and_take(K::SurfaceRoutingActivated, Json{{"surface", "settings"}});
    EXPECT_FALSE(settings.generation);
    EXPECT_FALSE(surface_request_allowed(t.host, settings.request));
    EXPECT_FALSE(check_request_generation(*t.host.state->lock(), settings));
}

// A window's own kind has no host state or counters to hold it back; a byte between the host's
// kinds and the windows' names no kind and never applies.
TEST_F(SurfaceGates, AWindowsOwnKindAppliesAndAByteOfNoKindNever) {
    change([](HostState& s) {
        s.input_routing.history_window_visible = false;
        s.input_routing.management_window_visible = false;
    });
    for (const std::uint8_t byte : {kFirstWindowRequestKind, std::uint8_t{255}}) {
        SCOPED_TRACE(int(byte));
        const SurfaceRequestEnvelope own =
            queue_and_take(SurfaceRequestKind{byte}, Json{{"text", "a"}});
        EXPECT_FALSE(own.generation);
        EXPECT_TRUE(should_apply_surface_request(t.host, own));
    }
    const SurfaceRequestEnvelope none = queue_and_take(
        SurfaceRequestKind{std::uint8_t(kFirstWindowRequestKind - 1)}, Json{{"text", "a"}});
    EXPECT_FALSE(should_apply_surface_request(t.host, none));
    const SurfaceRequestEnvelope first_none =
        queue_and_take(SurfaceRequestKind{kSurfaceRequestKindCount}, Json{{"text", "a"}});
    EXPECT_FALSE(should_apply_surface_request(t.host, first_none));
}

// Two requests of a window's own kind are told apart by their payloads.
TEST(SurfaceTargets, AWindowsOwnKindComparesItsPayloads) {
    const auto own = [](Json payload) {
        return SurfaceRequest{.kind = kFirstWindowRequestKind, .payload = std::move(payload)};
    };
    EXPECT_TRUE(surface_target_eq(own(Json{{"text", "a"}}), own(Json{{"text", "a"}})));
    EXPECT_FALSE(surface_target_eq(own(Json{{"text", "a"}}), own(Json{{"text", "b"}})));
    EXPECT_EQ(surface_released_by(kFirstWindowRequestKind), std::nullopt);
}

TEST_F(SurfaceGates, PanelKeysNeedThePanelShownWithoutFocusHoldingTheFakeFocus) {
    const SurfaceRequestEnvelope key = queue_and_take(K::PanelRoutedKey, Json{{"key", "Enter"}});
    change_panel([](PanelState& p) {
        p.window_visible = true;
        p.page_ready = true;
        p.shown_without_focus = true;
    });
    EXPECT_FALSE(should_apply_surface_request(t.host, key));
    change_panel([](PanelState& p) { p.fake_focus = true; });
    EXPECT_TRUE(should_apply_surface_request(t.host, key));
    change_panel([](PanelState& p) { p.spa_overlay_open = true; });
    EXPECT_FALSE(should_apply_surface_request(t.host, key));
    change_panel([](PanelState& p) { p.spa_overlay_open = false; });
    change([](HostState& s) { s.input_routing.moving_surface = "panel"; });
    EXPECT_FALSE(should_apply_surface_request(t.host, key));
}

TEST_F(SurfaceGates, APendingInputResetRefusesRoutedKindsOnly) {
    const SurfaceRequestEnvelope key = queue_and_take(K::RoutedTab, Json{{"shift", false}});
    const SurfaceRequestEnvelope refresh = queue_and_take(K::RefreshHostState);

    t.hooks->hook_input_missed().store(true);
    EXPECT_FALSE(accept_surface_request(t.host, key));
    EXPECT_TRUE(accept_surface_request(t.host, refresh));
    t.hooks->hook_input_missed().store(false);

    t.host.input_busy->store(true);
    EXPECT_FALSE(should_apply_surface_request(t.host, key));
    EXPECT_TRUE(should_apply_surface_request(t.host, refresh));
}

// The hook that queued a routed key has already kept it from the application: a host that is
// busy when the key is applied is waited for, since a key refused here would reach nobody.
TEST_F(SurfaceGates, ARoutedKeyMeetingABusyHostLockWaitsForIt) {
    const SurfaceRequestEnvelope key = queue_and_take(K::RoutedDigit, Json{{"digit", 4}});
    std::atomic<bool> asking{false};
    std::promise<void> taken;
    std::thread holder([&] {
        auto state = t.host.state->lock();
        taken.set_value();
        while (!asking.load()) {
            std::this_thread::yield();
        }
    });
    taken.get_future().wait();
    asking.store(true);
    EXPECT_TRUE(surface_request_allowed(t.host, key.request));
    holder.join();
    EXPECT_FALSE(t.host.input_busy->load());
}

TEST_F(SurfaceGates, AKeyAfterTheUserSwitchedApplicationsRebindsOnlyWhileSettling) {
    // Still settling: the new window in front becomes the target and the key goes through.
    const SurfaceRequestEnvelope first = queue_and_take(K::RoutedChar, Json{{"character", "x"}});
    t.desktop.set_foreground(kBrowser);
    EXPECT_TRUE(accept_surface_request(t.host, first));
    EXPECT_EQ(t.host.state->lock()->input_routing.keyboard_target_window, kBrowser);
    EXPECT_NE(t.log().find("Rebound clipboard keyboard target"), std::string::npos);

    // After the settle time the user has left: the window lets the keyboard go and every routed
    // key queued for it is dropped.
    const SurfaceRequestEnvelope second = queue_and_take(K::RoutedChar, Json{{"character", "y"}});
    change([](HostState& s) { s.input_routing.keyboard_target_rebind_until = wall_ms() - 1'000; });
    {
        auto state = t.host.state->lock();
        push_surface_request(t.host, *state, request_of(K::RoutedBackspace), false);
        push_surface_request(t.host, *state, request_of(K::ShowClipboard), false);
    }
    t.desktop.set_foreground(kEditor);
    EXPECT_FALSE(should_apply_surface_request(t.host, second));
    auto state = t.host.state->lock();
    EXPECT_THAT(queued_kinds(*state), ElementsAre(k(K::ShowClipboard)));
    EXPECT_EQ(state->input_routing.keyboard_target_window, kBrowser);
    EXPECT_EQ(state->surface_bookkeeping.clipboard_generation.routed_gen, 1u);
}

TEST_F(SurfaceGates, AHostWindowInFrontKeepsTheTarget) {
    change([](HostState& s) { s.input_routing.keyboard_target_rebind_until = wall_ms() - 1'000; });
    auto state = t.host.state->lock();
    EXPECT_TRUE(rebind_keyboard_target(t.host, *state, kHistoryWindow));
    EXPECT_TRUE(rebind_keyboard_target(t.host, *state, 0));
    EXPECT_TRUE(rebind_keyboard_target(t.host, *state, kEditor));
    EXPECT_FALSE(rebind_keyboard_target(t.host, *state, kBrowser));
    EXPECT_EQ(state->input_routing.keyboard_target_window, kEditor);
}

}  // namespace
}  // namespace qm::test
