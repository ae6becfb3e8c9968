#include "core/commands/service/window_state/window_state_commands.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/commands/surface_dismissals.h"
#include "core/host/host_services.h"
#include "core/host/process_mode.h"
#include "core/surface/copy_toast/toast_state.h"
#include "core/surface/service/queued_surface_requests.h"
#include "core/surface/service/surface_queue_service.h"
#include "core/surface/surface_queue.h"
#include "platform/sim/sim_desktop.h"
#include "tests/core/commands/service/surface_commands_test_host.h"
#include "tests/support/host_fakes.h"
#include "tests/support/scoped_ui_language.h"

namespace qm {
namespace {

using namespace std::chrono_literals;
using Kind = SurfaceRequestKind;

constexpr WindowHandle kHistoryWindow = test::kHistoryWindow;
constexpr WindowHandle kPanelWindow = test::kPanelWindow;
constexpr WindowHandle kManagementWindow = test::kManagementWindow;
constexpr std::uint32_t kLeftButton = 0x01;

// What the dismissal services were asked, and their answers.
class RecordingDismissals final : public SurfaceDismissals {
public:
    mutable std::vector<std::string> calls;

    Expected<void, std::string> dismiss_copy_toast(const HostCore& host, HostState&,
                                                   std::string_view reason) const override {
        // The caller holds the host lock; the toast's snapshot needs none.
        calls.push_back("dismiss_copy_toast " + std::string(reason) +
                        (copy_toast_visible(*host.services->copy_toast) ? " visible" : ""));
        return {};
    }
    Expected<void, std::string> hide_super_menu(const HostCore&) const override {
        calls.emplace_back("hide_super_menu");
        return {};
    }
    Expected<void, std::string> finish_quick_paste_session(const HostCore&, bool retire,
                                                           bool check_epoch) const override {
        calls.push_back("finish_quick_paste_session " + std::to_string(retire) + " " +
                        std::to_string(check_epoch));
        return {};
    }
};

// A host on the in-memory desktop with the three host windows registered, the real surface
// queue, and a window-state store holding a state for each window.
class WindowStateCommands : public ::testing::Test {
protected:
    platform::SimDesktop desktop;
    std::shared_ptr<RecordingDismissals> dismissals = std::make_shared<RecordingDismissals>();
    WindowStateStore window_states;
    HostCore host;

    WindowStateCommands() {
        host = test::host_with_own_windows(desktop);
        install_services();
        auto entries = window_states.lock();
        for (const char* name :
             {"clip_window_webview", "panel_window_webview", "main_host_window_webview"}) {
            queue_window_state_save(*entries, new_window_state_entry(name, 10, 20, 300, 400),
                                    std::chrono::steady_clock::now());
        }
    }

    // The dismissal services recorded, and the window requests of a process with windows (the
    // hide policy's own requests go through them).
    void install_services() {
        auto services = std::make_shared<HostServices>(*host.services);
        services->surface_dismissals = dismissals;
        auto favorites = std::make_shared<test::FakeFavorites>();
        favorites->on_hide_favor_panel = [calls = &dismissals->calls]() {
            calls->emplace_back("hide_favor_panel");
            return Expected<void, std::string>{};
        };
        services->favorites = favorites;
        services->surfaces = std::make_shared<const QueuedSurfaceRequests>(host, services);
        host.services = services;
    }
    Json command(std::string_view name, bool value, std::string_view surface = "clipboard") {
        return handle_window_state_command(host, window_states, name, value, surface);
    }
    void with_state(const std::function<void(HostState&)>& change) {
        auto state = host.state->lock();
        change(*state);
    }
    HostState state() const {
        // A copy of the plain flags the tests read (the queue and counters included).
        const auto locked = host.state->lock();
        HostState copy;
        copy.input_routing = locked->input_routing;
        copy.keyboard_sessions.no_focus_session = locked->keyboard_sessions.no_focus_session;
        copy.surface_bookkeeping.surface_queue = locked->surface_bookkeeping.surface_queue;
        copy.surface_bookkeeping.clipboard_generation =
            locked->surface_bookkeeping.clipboard_generation;
        copy.surface_bookkeeping.panel_generation = locked->surface_bookkeeping.panel_generation;
        copy.surface_bookkeeping.host_state_token = locked->surface_bookkeeping.host_state_token;
        copy.surface_bookkeeping.clipboard_request_revision =
            locked->surface_bookkeeping.clipboard_request_revision;
        copy.clip_config.clip_monitor_on = locked->clip_config.clip_monitor_on;
        return copy;
    }
    // The queued requests as (kind, payload) pairs.
    std::vector<std::pair<Kind, Json>> queued() const {
        std::vector<std::pair<Kind, Json>> out;
        for (const SurfaceQueueEntry& entry :
             host.state->lock()->surface_bookkeeping.surface_queue) {
            out.emplace_back(static_cast<Kind>(entry.request.kind), entry.request.payload);
        }
        return out;
    }
    std::vector<Kind> queued_kinds() const {
        std::vector<Kind> kinds;
        for (const auto& [kind, payload] : queued()) {
            kinds.push_back(kind);
        }
        return kinds;
    }
    void clear_queue() { host.state->lock()->surface_bookkeeping.surface_queue.clear(); }
    std::string token_hex() const {
        return host_state_token_hex(host.state->lock()->surface_bookkeeping.host_state_token);
    }
    std::optional<std::string> pinned_property(const std::string& name) {
        auto entries = window_states.lock();
        const auto found = entries->latest.find(name);
        if (found == entries->latest.end()) {
            return std::nullopt;
        }
        const auto property = found->second.properties.find("IsPinned");
        if (property == found->second.properties.end()) {
            return std::nullopt;
        }
        return property->second;
    }
    void show_history_window() {
        with_state([](HostState& s) {
            s.input_routing.history_window_visible = true;
            s.history_window_focused = true;
        });
    }
    // Polls the host state until `condition` holds (5 s at most).
    bool state_becomes(const std::function<bool(const HostState&)>& condition) {
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        while (std::chrono::steady_clock::now() < deadline) {
            if (condition(*host.state->lock())) {
                return true;
            }
            std::this_thread::yield();
        }
        return false;
    }
};

TEST(WindowStateClass, SurfaceNamesMapToTheirClass) {
    const std::pair<const char*, WindowStateClass> cases[] = {
        {"panel", WindowStateClass::Panel},      {"PaNeL", WindowStateClass::Panel},
        {"main", WindowStateClass::Main},        {"Settings", WindowStateClass::Main},
        {"APP", WindowStateClass::Main},         {"clipboard", WindowStateClass::Clipboard},
        {"", WindowStateClass::Clipboard},       {"toast", WindowStateClass::Clipboard},
        {"panels", WindowStateClass::Clipboard}, {" main", WindowStateClass::Clipboard},
    };
    for (const auto& [surface, cls] : cases) {
        EXPECT_EQ(window_state_class(surface), cls) << surface;
    }
}

TEST_F(WindowStateCommands, FoldingFromAnySurfaceFoldsTheHistoryWindowAndAnswersForThatSurface) {
    const Json answer = command("setCollapsed", true, "panel");
    EXPECT_EQ(answer["host"], "panel");
    EXPECT_EQ(answer["isCollapsed"], false);  // the panel's answer never folds
    EXPECT_TRUE(state().input_routing.clipboard_collapsed);
    EXPECT_TRUE(state().input_routing.ignore_expand_latch);

    const Json unfolded = command("setCollapsed", false, "main");
    EXPECT_EQ(unfolded["host"], "main");
    EXPECT_FALSE(state().input_routing.clipboard_collapsed);
    EXPECT_GT(state().input_routing.expand_grace_until, 0);
    EXPECT_EQ(queued_kinds(), (std::vector<Kind>{Kind::CollapseClipboard, Kind::ExpandClipboard}));
}

TEST_F(WindowStateCommands, AnOpeningDialogRenewsTheTokenOnlyWhenItWasClosed) {
    const std::string before = token_hex();
    const std::uint64_t routed_before = state().surface_bookkeeping.clipboard_generation.routed_gen;
    command("setSpaModalOpen", true);
    const std::string renewed = token_hex();
    EXPECT_NE(renewed, before);
    EXPECT_EQ(state().surface_bookkeeping.clipboard_generation.routed_gen, routed_before + 1);
    EXPECT_TRUE(state().input_routing.clipboard_spa_modal_open);
    EXPECT_TRUE(state().input_routing.clipboard_modal_hold);

    command("setSpaModalOpen", true);  // already open: neither discards nor renews
    EXPECT_EQ(token_hex(), renewed);
    EXPECT_EQ(state().surface_bookkeeping.clipboard_generation.routed_gen, routed_before + 1);

    command("setSpaModalOpen", false);
    EXPECT_FALSE(state().input_routing.clipboard_spa_modal_open);
    EXPECT_FALSE(state().input_routing.clipboard_modal_hold);
    EXPECT_EQ(token_hex(), renewed);
}

TEST_F(WindowStateCommands, DialogsOfThePanelAndTheManagementWindowChangeNoFlagOfTheHistoryWindow) {
    const std::string token = token_hex();
    const Json panel = command("setSpaModalOpen", true, "Panel");
    const Json main = command("setSpaModalOpen", true, "Settings");
    EXPECT_EQ(panel, panel_host_state_json(host));
    EXPECT_EQ(main, build_host_status_json(host));
    EXPECT_FALSE(state().input_routing.clipboard_spa_modal_open);
    EXPECT_EQ(token_hex(), token);

    // The panel's overlay drops its routed keys once; the main window has none.
    const std::uint64_t panel_routed = state().surface_bookkeeping.panel_generation.routed_gen;
    command("setSpaOverlayOpen", true, "panel");
    command("setSpaOverlayOpen", true, "panel");
    command("setSpaOverlayOpen", true, "main");
    EXPECT_TRUE(host.panel->lock()->spa_overlay_open);
    EXPECT_EQ(state().surface_bookkeeping.panel_generation.routed_gen, panel_routed + 1);
    EXPECT_FALSE(state().input_routing.clipboard_spa_overlay_open);
    EXPECT_EQ(token_hex(), token);

    command("setSpaOverlayOpen", true);
    EXPECT_TRUE(state().input_routing.clipboard_spa_overlay_open);
    EXPECT_NE(token_hex(), token);
}

TEST_F(WindowStateCommands, APanelOrMainDragIsQueuedOnlyWithoutTheValue) {
    command("beginWindowMove", true, "panel");
    command("beginWindowMove", true, "main");
    EXPECT_TRUE(queued().empty());
    command("beginWindowMove", false, "panel");
    command("beginWindowMove", false, "app");
    EXPECT_EQ(queued(), (std::vector<std::pair<Kind, Json>>{
                            {Kind::BeginWindowDrag, Json{{"surface", "panel"}}},
                            {Kind::BeginWindowDrag, Json{{"surface", "main"}}},
                        }));
    EXPECT_FALSE(state().input_routing.clipboard_moving);
}

TEST_F(WindowStateCommands, HideHidesTheHistoryWindowThroughThePolicyEvenWhenPinned) {
    show_history_window();
    with_state([](HostState& s) {
        s.input_routing.clipboard_pinned = true;
        s.input_routing.fake_focus = true;
    });
    // A showing still queued for the window that the hide ends must not activate it later.
    std::uint64_t stamp = 0;
    with_state([&](HostState& s) {
        push_surface_request(host, s, {.kind = static_cast<std::uint8_t>(Kind::ShowClipboard)},
                             true);
        stamp = s.surface_bookkeeping.activation_stamps[0];
    });
    const Json answer = command("hide", true);
    EXPECT_EQ(host.state->lock()->surface_bookkeeping.activation_stamps[0], stamp + 1);
    const InputRoutingState r = state().input_routing;
    EXPECT_FALSE(r.history_window_visible);
    EXPECT_FALSE(r.fake_focus);
    EXPECT_TRUE(r.no_focus_state_changed);
    // The verdict's own request, then the command's (which the gate drops while the window is
    // visible; here both agree).
    EXPECT_EQ(queued_kinds(), (std::vector<Kind>{Kind::HideClipboard, Kind::HideClipboard}));
    EXPECT_EQ(answer["host"], "clipboard");
}

TEST_F(WindowStateCommands, HideOfThePanelAndTheManagementWindow) {
    with_state([](HostState& s) { s.input_routing.management_window_visible = true; });
    command("hide", true, "panel");
    EXPECT_EQ(dismissals->calls, (std::vector<std::string>{"hide_favor_panel"}));
    command("hide", false, "MAIN");
    EXPECT_FALSE(state().input_routing.management_window_visible);
    EXPECT_EQ(queued_kinds(), (std::vector<Kind>{Kind::HideMain}));
}

TEST_F(WindowStateCommands, PinningIsStoredRememberedAndRefreshed) {
    struct Case {
        const char* surface;
        const char* record;
        bool InputRoutingState::*flag;  // none: the panel's, in its own state
    };
    const Case cases[] = {
        {"clipboard", "clip_window_webview", &InputRoutingState::clipboard_pinned},
        {"panel", "panel_window_webview", nullptr},
        {"settings", "main_host_window_webview", &InputRoutingState::main_pinned},
    };
    const auto pinned = [this](const Case& c) {
        return c.flag ? state().input_routing.*c.flag : host.panel->lock()->pinned;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.surface);
        clear_queue();
        const Json answer = command("setPinned", true, c.surface);
        EXPECT_TRUE(pinned(c));
        EXPECT_EQ(answer["isPinned"], true);
        EXPECT_EQ(pinned_property(c.record), "true");
        EXPECT_EQ(queued_kinds(), (std::vector<Kind>{Kind::RefreshHostState}));
        command("setPinned", false, c.surface);
        EXPECT_FALSE(pinned(c));
        EXPECT_EQ(pinned_property(c.record), "false");
    }
}

TEST_F(WindowStateCommands, PinningAWindowShownWithoutFocusGivesItTheFakeFocus) {
    show_history_window();
    with_state([](HostState& s) {
        s.input_routing.clipboard_shown_without_focus = true;
        s.input_routing.deactivation_recheck_pending = true;
    });
    command("setPinned", true);
    EXPECT_TRUE(state().input_routing.fake_focus);
    EXPECT_FALSE(state().input_routing.deactivation_recheck_pending);

    // Already pinned: pinning again does not take the fake focus back.
    with_state([](HostState& s) { s.input_routing.fake_focus = false; });
    command("setPinned", true);
    EXPECT_FALSE(state().input_routing.fake_focus);
}

TEST_F(WindowStateCommands, PausingTheMonitorReachesTheCaptureFlagFromEverySurface) {
    const Json panel = command("setMonitorPaused", true, "panel");
    EXPECT_EQ(panel["isMonitorPaused"], false);  // a constant of the panel's answer
    EXPECT_FALSE(state().clip_config.clip_monitor_on);
    EXPECT_FALSE(host.state->lock()->capture_settings.clip_monitor_on->load());
    EXPECT_EQ(clipboard_host_state_json(host)["isMonitorPaused"], true);

    const Json resumed = command("setMonitorPaused", false);
    EXPECT_EQ(resumed["isMonitorPaused"], false);
    EXPECT_TRUE(host.state->lock()->capture_settings.clip_monitor_on->load());
    EXPECT_EQ(queued_kinds(), (std::vector<Kind>{Kind::RefreshHostState, Kind::RefreshHostState}));
}

TEST_F(WindowStateCommands, AnUnknownCommandChangesNothingAndStillAnswers) {
    const std::string token = token_hex();
    for (const char* name : {"SetPinned", "setpinned", "", "close"}) {
        EXPECT_EQ(command(name, true), clipboard_host_state_json(host)) << name;
        EXPECT_EQ(command(name, true, "panel"), panel_host_state_json(host)) << name;
    }
    EXPECT_TRUE(queued().empty());
    EXPECT_FALSE(state().input_routing.clipboard_pinned);
    EXPECT_EQ(token_hex(), token);
}

TEST_F(WindowStateCommands, HostStateDocumentsKeepTheirMemberOrder) {
    with_state([this](HostState& s) {
        s.input_routing.clipboard_pinned = true;
        host.panel->lock()->window_visible = true;
        s.input_routing.clipboard_editing = true;
        s.ui_preferences.close_behavior = "ExitApplication";
        s.ui_preferences.show_tray_icon = false;
    });
    const std::string token = token_hex();
    ASSERT_EQ(token.size(), 32U);
    EXPECT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_EQ(clipboard_host_state_json(host).dump(),
              R"({"host":"clipboard","isPinned":true,"isCollapsed":false,"isMonitorPaused":false,)"
              R"("closeBehavior":"ExitApplication","showTrayIcon":false,"isClipboardEditing":true,)"
              R"("escapeToken":")" +
                  token + R"(","panelVisible":true})");
    EXPECT_EQ(panel_host_state_json(host).dump(),
              R"({"host":"panel","isPinned":false,"isCollapsed":false,"isMonitorPaused":false,)"
              R"("panelVisible":true})");
}

TEST_F(WindowStateCommands, TheHostStatusShowsTheLauncherLink) {
    struct Case {
        LauncherLinkState link;
        UiLanguageCode language;
        const char* launcher_text;
        const char* verb_text;
    };
    const Case cases[] = {
        {{}, UiLanguageCode::English, "Disconnected", "Not ready"},
        {{.listener_ready = true}, UiLanguageCode::English, "Disconnected", "Ready"},
        {{.client_connected = true, .listener_ready = true},
         UiLanguageCode::English,
         "Disconnected",
         "Connected · Working"},
        {{.launcher_connected = true, .client_connected = true, .listener_ready = true},
         UiLanguageCode::English,
         "Connected",
         "Connected · Working"},
        {{}, UiLanguageCode::Chinese, "未连接", "未就绪"},
        {{.listener_ready = true}, UiLanguageCode::Chinese, "未连接", "已就绪"},
        {{.client_connected = true, .listener_ready = true},
         UiLanguageCode::Chinese,
         "未连接",
         "已连接 · 处理中"},
        {{.launcher_connected = true, .client_connected = true, .listener_ready = true},
         UiLanguageCode::Chinese,
         "已连接",
         "已连接 · 处理中"},
    };
    auto sessions = std::make_shared<test::FakeLauncherSessions>();
    LauncherLinkState link;
    sessions->on_link_state = [&link]() { return link; };
    test::replace_service(host, &HostServices::launcher_sessions, sessions);
    with_state([](HostState& s) { s.input_routing.main_pinned = true; });
    for (const Case& c : cases) {
        const test::ScopedProcessLanguage language(c.language);
        link = c.link;
        const Json expected = {
            {"host", "main"},
            {"isPinned", true},
            {"isCollapsed", false},
            {"isMonitorPaused", false},
            {"ulvoranRpcConnected", c.link.launcher_connected},
            {"verbRpcListenerReady", c.link.listener_ready},
            {"verbRpcClientConnected", c.link.client_connected},
            {"ulvoranRpcStatusText", c.launcher_text},
            {"verbRpcStatusText", c.verb_text},
            {"closeBehavior", "MinimizeToTray"},
            {"showTrayIcon", true},
        };
        EXPECT_EQ(build_host_status_json(host).dump(), expected.dump());
    }
}

TEST_F(WindowStateCommands, EscapeHidesTheWindowOnlyForTheCurrentShowing) {
    struct Case {
        const char* name;
        std::function<void(HostState&)> change;
        bool with_token = true;
        bool with_session = true;
        bool hides = false;
    };
    const auto session_id = [this] {
        return *format_session_id_hex(host.state->lock()->surface_bookkeeping.clipboard_generation);
    };
    const Case cases[] = {
        {"current token and session", [](HostState&) {}, true, true, true},
        {"current token, no session", [](HostState&) {}, true, false, true},
        {"no token", [](HostState&) {}, false, true, false},
        {"not focused", [](HostState& s) { s.history_window_focused = false; }},
        // Shown without focus: the keyboard is the window's through the no-focus session's fake
        // focus, and the Escape routed to it hides it.
        {"not focused, fake focus",
         [](HostState& s) {
             s.history_window_focused = false;
             s.input_routing.fake_focus = true;
         },
         true, true, true},
        {"not visible", [](HostState& s) { s.input_routing.history_window_visible = false; }},
        {"modal dialog, no session",
         [](HostState& s) { s.input_routing.clipboard_spa_modal_open = true; }, true, false},
        {"overlay", [](HostState& s) { s.input_routing.clipboard_spa_overlay_open = true; }},
        {"owns the keyboard route",
         [](HostState& s) { s.input_routing.route_owner_surface = "clipboard"; }},
        {"editing", [](HostState& s) { s.input_routing.clipboard_editing = true; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host = [&] {
            HostState fresh;
            fresh.history_window = kHistoryWindow;
            HostCore rebuilt = assemble_host_core(std::move(fresh), 0);
            rebuilt.platform = host.platform;
            rebuilt.process_mode = host.process_mode;
            return rebuilt;
        }();
        install_services();
        show_history_window();
        const std::optional<std::string> token =
            c.with_token ? std::optional(token_hex()) : std::nullopt;
        const std::optional<std::string> session =
            c.with_session ? std::optional(session_id()) : std::nullopt;
        with_state(c.change);
        const Json answer = confirm_history_window_session(host, token, session);
        EXPECT_EQ(answer, clipboard_host_state_json(host));
        EXPECT_EQ(state().input_routing.history_window_visible,
                  !c.hides && c.name != std::string("not visible"));
        EXPECT_EQ(queued_kinds().empty(), !c.hides);
    }
}

TEST_F(WindowStateCommands, EscapeWithASessionFromBeforeADiscardKeepsTheWindow) {
    show_history_window();
    const std::string token = token_hex();
    const std::optional<std::string> old_session =
        format_session_id_hex(host.state->lock()->surface_bookkeeping.clipboard_generation);
    with_state([this](HostState& s) { discard_surface_requests(host, s, "clipboard"); });
    confirm_history_window_session(host, token, old_session);
    EXPECT_TRUE(state().input_routing.history_window_visible);
    std::string wrong_token = token;
    wrong_token[0] = wrong_token[0] == '0' ? '1' : '0';
    confirm_history_window_session(host, wrong_token, std::nullopt);
    EXPECT_TRUE(state().input_routing.history_window_visible);
}

TEST_F(WindowStateCommands, TheRouteOwnersWindowChangesOnlyForTheCurrentOwner) {
    EXPECT_FALSE(set_route_owner_window(host, 7, 0x500));  // nobody owns the route
    with_state([](HostState& s) {
        s.input_routing.route_owner_surface = "panel";
        s.input_routing.route_owner_token = 7;
        s.input_routing.route_owner_window = kPanelWindow;
        s.keyboard_sessions.no_focus_session = {.active = true, .target_window = kPanelWindow};
    });
    EXPECT_FALSE(set_route_owner_window(host, 8, 0x500));
    EXPECT_EQ(state().input_routing.route_owner_window, kPanelWindow);

    EXPECT_TRUE(set_route_owner_window(host, 7, kPanelWindow));  // same window: session stays
    EXPECT_TRUE(state().keyboard_sessions.no_focus_session.active);
    EXPECT_TRUE(set_route_owner_window(host, 7, 0x500));
    EXPECT_EQ(state().input_routing.route_owner_window, 0x500U);
    EXPECT_FALSE(state().keyboard_sessions.no_focus_session.active);
}

TEST_F(WindowStateCommands, WindowVisibilityIsAnsweredForTheRegisteredWindowsOnly) {
    set_panel_window_handle(host, 0x202);
    EXPECT_FALSE(mark_management_window_visible(host, 0));
    EXPECT_FALSE(mark_management_window_visible(host, 0x999));
    EXPECT_TRUE(mark_management_window_visible(host, kManagementWindow));
    with_state([this](HostState& s) {
        host.panel->lock()->window_visible = true;
        s.input_routing.history_window_visible = true;
    });
    const std::tuple<const char*, WindowHandle, bool> cases[] = {
        {"main", kManagementWindow, true},
        {"main", kPanelWindow, false},
        {"panel", 0x202, true},
        {"panel", kPanelWindow, false},
        {"clipboard", kHistoryWindow, true},
        {"Clipboard", kHistoryWindow, false},
        {"copy-toast", kHistoryWindow, false},
        {"main", 0, false},
    };
    for (const auto& [surface, window, visible] : cases) {
        EXPECT_EQ(is_surface_window_visible(host, surface, window), visible)
            << surface << " " << window;
    }
}

TEST_F(WindowStateCommands, HideSurfaceReachesEachSurfacesService) {
    host.services->copy_toast->state->lock()->visible = true;
    for (const char* surface :
         {"panel", "copy-toast", "super-menu", "quick-paste", "toast", "Panel", ""}) {
        EXPECT_TRUE(hide_surface(host, surface).has_value()) << surface;
    }
    EXPECT_EQ(dismissals->calls, (std::vector<std::string>{
                                     "hide_favor_panel",
                                     "dismiss_copy_toast dismiss visible",
                                     "hide_super_menu",
                                     "finish_quick_paste_session 1 0",
                                 }));
    EXPECT_TRUE(queued().empty());

    show_history_window();
    with_state([](HostState& s) { s.input_routing.management_window_visible = true; });
    ASSERT_TRUE(hide_surface(host, "clipboard").has_value());
    ASSERT_TRUE(hide_surface(host, "main").has_value());
    EXPECT_FALSE(state().input_routing.history_window_visible);
    EXPECT_FALSE(state().input_routing.management_window_visible);
}

TEST_F(WindowStateCommands, WithoutTheServicesHidingASurfaceFailsWithTheirText) {
    test::replace_service(host, &HostServices::surface_dismissals,
                          std::make_shared<const UnavailableSurfaceDismissals>());
    test::replace_service(host, &HostServices::favorites,
                          std::make_shared<const UnavailableFavorites>());
    const std::pair<const char*, const char*> cases[] = {
        {"panel", "Hiding the favorite panel is not available in this process."},
        {"copy-toast", "Dismissing the copy toast is not available in this process."},
        {"super-menu", "Hiding the super menu is not available in this process."},
        {"quick-paste", "Ending the quick-paste session is not available in this process."},
    };
    for (const auto& [surface, message] : cases) {
        const auto hidden = hide_surface(host, surface);
        ASSERT_FALSE(hidden.has_value()) << surface;
        EXPECT_EQ(hidden.error(), message);
    }
}

TEST(MoveWatchStep, TheDragEndsAtTheReleaseOrWhenNoPressCameInTime) {
    using Step = MoveWatchStep;
    const std::tuple<bool, std::chrono::milliseconds, bool, bool, Step> cases[] = {
        // superseded, elapsed, down, was down
        {true, 16ms, false, true, Step::EndQuietly},
        {true, 40s, true, true, Step::EndQuietly},
        {false, 16ms, true, true, Step::Continue},
        {false, 16ms, false, true, Step::ClearAndEnd},  // released
        {false, 16ms, false, false, Step::Continue},    // no press yet
        {false, 249ms, false, false, Step::Continue},
        {false, 250ms, false, false, Step::ClearAndEnd},  // no press within 250 ms
        {false, 250ms, true, false, Step::Continue},      // pressed late: the drag runs
        {false, 29999ms, true, true, Step::Continue},
        {false, 30s, true, true, Step::ClearAndEnd},  // held for 30 s
    };
    for (const auto& [superseded, elapsed, down, was_down, step] : cases) {
        EXPECT_EQ(next_move_watch_step(superseded, elapsed, down, was_down), step)
            << superseded << " " << elapsed.count() << " " << down << " " << was_down;
    }
}

TEST_F(WindowStateCommands, ATitleDragOfTheHistoryWindowLastsUntilTheButtonIsReleased) {
    with_state([](HostState& s) { s.input_routing.clipboard_edge_hidden = true; });
    const std::uint64_t revision = state().surface_bookkeeping.clipboard_request_revision;
    desktop.set_key_down(kLeftButton, true);
    const Json answer = command("beginWindowMove", false);
    EXPECT_EQ(answer["host"], "clipboard");
    EXPECT_TRUE(state().input_routing.clipboard_moving);
    EXPECT_FALSE(state().input_routing.clipboard_edge_hidden);
    EXPECT_GT(state().surface_bookkeeping.clipboard_request_revision, revision);
    EXPECT_EQ(queued(), (std::vector<std::pair<Kind, Json>>{
                            {Kind::BeginWindowDrag, Json{{"surface", "clipboard"}}}}));

    desktop.set_key_down(kLeftButton, false);
    EXPECT_TRUE(
        state_becomes([](const HostState& s) { return !s.input_routing.clipboard_moving; }));
}

TEST_F(WindowStateCommands, ADragWithoutAPressEndsByItself) {
    command("beginWindowMove", true);  // the window starts the drag itself: nothing queued
    EXPECT_TRUE(queued().empty());
    EXPECT_TRUE(
        state_becomes([](const HostState& s) { return !s.input_routing.clipboard_moving; }));
}

TEST_F(WindowStateCommands, AHeadlessHostWatchesNoDrag) {
    host.process_mode->set_headless();
    start_clipboard_move_watch(host, false);
    EXPECT_TRUE(state().input_routing.clipboard_moving);
    EXPECT_EQ(host.move_watch_generation->load(), 0U);
}

TEST_F(WindowStateCommands, ASurfaceAcceptsOnlyItsRegisteredShownWindow) {
    {
        auto state = host.state->lock();
        state->management_window = 0x100;
        state->panel_window = 0x200;
        state->history_window = 0x300;
        state->input_routing.management_window_visible = true;
        state->input_routing.history_window_visible = true;
    }
    EXPECT_TRUE(is_surface_window_visible(host, "main", 0x100));
    EXPECT_FALSE(is_surface_window_visible(host, "main", 0x101)) << "a replaced window";
    EXPECT_FALSE(is_surface_window_visible(host, "panel", 0x200)) << "registered but hidden";
    EXPECT_TRUE(is_surface_window_visible(host, "clipboard", 0x300));
    EXPECT_FALSE(is_surface_window_visible(host, "copy-toast", 0x300));
    host.state->lock()->management_window = 0;
    EXPECT_FALSE(is_surface_window_visible(host, "main", 0)) << "no window is never accepted";
}

}  // namespace
}  // namespace qm
