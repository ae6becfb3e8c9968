#include "core/commands/service/surface/surface_show.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/history/sequential_paste/sequential_paste_session.h"
#include "core/history/service/sequential_paste.h"
#include "core/input/service/focus_loss.h"
#include "core/input/service/ll_hooks.h"
#include "core/input/service/tracked_window_registry.h"
#include "core/surface/surface_requests.h"
#include "platform/api/input_hooks.h"
#include "platform/api/platform.h"
#include "tests/core/commands/service/surface_commands_test_host.h"

namespace qm {
namespace {

using Kind = SurfaceRequestKind;

constexpr WindowHandle kEditor = 0x200;
constexpr WindowHandle kEditorField = 0x201;  // a child of the editor
constexpr WindowHandle kToast = 0x300;        // takes no activation
constexpr WindowHandle kOwnDialog = 0x400;    // another window of this process
constexpr WindowHandle kEarlierTarget = 0x999;

class RememberPasteTarget : public test::SurfaceCommandsHost {
protected:
    void SetUp() override {
        SurfaceCommandsHost::SetUp();
        add_app_window(kEditor);
        add_app_window(kEditorField, kEditor);
        add_app_window(kToast, 0, 3000);
        focus->no_activation.insert(kToast);
        desktop.add_window({.handle = kOwnDialog,
                            .rect = {0, 0, 10, 10},
                            .process_id = platform::SimDesktop::kOwnProcessId});
        with_state([](HostState& s) { s.input_routing.last_external_window = kEarlierTarget; });
    }
    Expected<void, std::string> show(bool automatic = false, bool has_target = false,
                                     std::uint64_t target = 0) {
        return remember_paste_target(host, *focus, automatic, has_target, target);
    }
    std::vector<platform::WindowId> recent() const {
        return host.foreground->recent_foreground_windows();
    }
};

TEST_F(RememberPasteTarget, TheApplicationInFrontBecomesTheTargetAndTheWindowShows) {
    desktop.set_foreground(kEditorField);
    const HostStateToken before = token();

    ASSERT_TRUE(show());

    const InputRoutingState r = routing();
    EXPECT_EQ(r.last_external_window, kEditor);  // the application's root window
    ASSERT_FALSE(recent().empty());
    EXPECT_EQ(recent().front(), kEditor);
    EXPECT_TRUE(r.history_window_visible);
    EXPECT_FALSE(r.clipboard_collapsed);
    EXPECT_FALSE(r.clipboard_edge_hidden);
    EXPECT_GT(r.expand_grace_until, 0);
    EXPECT_NE(token(), before);
    const std::vector<SurfaceQueueEntry> queued = queue();
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0].request.kind, kind_byte(Kind::ShowClipboard));
    EXPECT_TRUE(queued[0].activation);
}

TEST_F(RememberPasteTarget, OwnWindowsNoActivationWindowsAndNothingKeepTheEarlierTarget) {
    const struct {
        const char* name;
        WindowHandle foreground;
    } cases[] = {
        {"the history window", test::kHistoryWindow},
        {"another host window", test::kManagementWindow},
        {"a dialog of this process", kOwnDialog},
        {"a window that takes no activation", kToast},
        {"no window", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        with_state([](HostState& s) { s.input_routing.last_external_window = kEarlierTarget; });
        desktop.set_foreground(c.foreground);
        ASSERT_TRUE(show());
        EXPECT_EQ(routing().last_external_window, kEarlierTarget);
        EXPECT_TRUE(recent().empty());
        EXPECT_TRUE(routing().history_window_visible);
    }
}

TEST_F(RememberPasteTarget, AnExplicitTargetWinsAndANullOneFallsBackToTheForeground) {
    desktop.set_foreground(kEditorField);
    ASSERT_TRUE(show(false, true, 0x777));
    EXPECT_EQ(routing().last_external_window, 0x777u);  // taken as given, even when gone

    ASSERT_TRUE(show(false, true, 0));
    EXPECT_EQ(routing().last_external_window, kEditor);
}

TEST_F(RememberPasteTarget, HeadlessShowsWithoutLookingAtTheForeground) {
    host.process_mode->set_headless();
    desktop.set_foreground(kEditor);
    ASSERT_TRUE(show());
    EXPECT_EQ(routing().last_external_window, kEarlierTarget);
    EXPECT_TRUE(routing().history_window_visible);
    EXPECT_EQ(queued_kinds(), std::vector<Kind>{Kind::ShowClipboard});

    ASSERT_TRUE(show(false, true, kEditor));
    EXPECT_EQ(routing().last_external_window, kEditor);
}

TEST_F(RememberPasteTarget, AnAutomaticRunNeverOpensAHiddenWindow) {
    desktop.set_foreground(kEditor);
    with_state([](HostState& s) { s.input_routing.clipboard_collapsed = true; });
    const HostStateToken before = token();

    ASSERT_TRUE(show(true));

    const InputRoutingState r = routing();
    EXPECT_FALSE(r.history_window_visible);
    EXPECT_FALSE(r.clipboard_collapsed);
    EXPECT_GT(r.expand_grace_until, 0);
    EXPECT_EQ(r.last_external_window, kEarlierTarget);
    EXPECT_EQ(token(), before);
    EXPECT_TRUE(queue().empty());
}

TEST_F(RememberPasteTarget, AnAutomaticRunReShowsAVisibleWindowWithoutActivation) {
    with_state([](HostState& s) { s.input_routing.history_window_visible = true; });
    const HostStateToken before = token();
    ASSERT_TRUE(show(true));
    const std::vector<SurfaceQueueEntry> queued = queue();
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0].request.kind, kind_byte(Kind::ShowClipboard));
    EXPECT_FALSE(queued[0].activation);
    // Every showing is a new window session, even of a visible window.
    EXPECT_NE(token(), before);
}

TEST_F(RememberPasteTarget, ShowingEndsASequentialPasteAndWarnsOnlyWhenItemsWerePending) {
    (void)arm_sequential_paste_queue(host, {"a", "b"});
    (void)take_events();
    ASSERT_TRUE(show());
    EXPECT_FALSE(host.services->sequential_paste->session->lock()->queue.has_value());
    const std::vector<HostEvent> toasts = events_named("toast");
    ASSERT_EQ(toasts.size(), 1u);
    EXPECT_EQ(toasts[0].payload["message"], "Sequential paste cancelled");

    ASSERT_TRUE(show());
    EXPECT_TRUE(events_named("toast").empty());
}

TEST_F(RememberPasteTarget, TheNoFocusCaptureAndTheShownVerdictSettleTheFakeFocus) {
    // A window the layer shows without activation keeps the fake focus the capture gave it; a
    // window shown normally loses a fake focus left from before.
    for (const bool no_focus : {true, false}) {
        SCOPED_TRACE(no_focus);
        with_state([&](HostState& s) {
            s.clip_config.enable_no_focus_mode = no_focus;
            s.input_routing.clipboard_shown_without_focus = no_focus;
            s.input_routing.fake_focus = !no_focus;
            s.input_routing.no_focus_state_changed = false;
        });
        ASSERT_TRUE(show());
        EXPECT_EQ(routing().fake_focus, no_focus);
        EXPECT_EQ(routing().clipboard_no_focus_session, no_focus);
        EXPECT_TRUE(routing().no_focus_state_changed);
    }
}

// The desktop's input hooks, with a look at the host whenever the showing asks for the state of a
// key: the window layer runs on a thread of its own and may take a request at any such moment,
// when the showing holds no lock.
class WatchedKeyState final : public platform::InputHooks {
public:
    WatchedKeyState(std::shared_ptr<platform::InputHooks> hooks, std::function<void()> asked)
        : hooks_(std::move(hooks)), asked_(std::move(asked)) {}

    Expected<platform::HookHandle, std::string> install_keyboard_hook(
        platform::KeyHookCallback callback) override {
        return hooks_->install_keyboard_hook(std::move(callback));
    }
    Expected<platform::HookHandle, std::string> install_mouse_hook(
        platform::MouseHookCallback callback, platform::MouseMoves moves) override {
        return hooks_->install_mouse_hook(std::move(callback), moves);
    }
    bool is_key_down(std::uint32_t virtual_key) const override {
        asked_();
        return hooks_->is_key_down(virtual_key);
    }
    void set_swallow_scope(const platform::SwallowScope& scope) override {
        hooks_->set_swallow_scope(scope);
    }

private:
    std::shared_ptr<platform::InputHooks> hooks_;
    std::function<void()> asked_;
};

TEST_F(RememberPasteTarget, AWindowLayerThatTakesTheShowRequestFindsTheNoFocusSessionOpen) {
    // A window the layer took for one that takes the focus would be shown with the focus and
    // activated: it would take the keyboard from the application the user works in. So the
    // session must be open whenever the request can be seen, not a moment after it.
    with_state([](HostState& s) { s.clip_config.enable_no_focus_mode = true; });
    desktop.set_foreground(kEditor);
    int asked = 0;
    int asked_with_request_queued = 0;
    auto platform = std::make_shared<platform::Platform>(*host.platform);
    platform->input_hooks = std::make_shared<WatchedKeyState>(host.platform->input_hooks, [&] {
        ++asked;
        const auto state = host.state->lock();
        const InputRoutingState& r = state->input_routing;
        for (const SurfaceQueueEntry& entry : state->surface_bookkeeping.surface_queue) {
            if (entry.request.kind != kind_byte(Kind::ShowClipboard)) {
                continue;
            }
            ++asked_with_request_queued;
            EXPECT_TRUE(r.history_window_visible);
            EXPECT_TRUE(r.clipboard_no_focus_session);
            EXPECT_TRUE(r.clipboard_shown_without_focus);
        }
    });
    host.platform = platform;

    ASSERT_TRUE(show());

    EXPECT_GT(asked, 0) << "the showing reads the Caps Lock key";
    EXPECT_EQ(queued_kinds(), std::vector<Kind>{Kind::ShowClipboard})
        << asked_with_request_queued << " look(s) with the request queued";
    const InputRoutingState r = routing();
    EXPECT_TRUE(r.clipboard_no_focus_session);
    EXPECT_TRUE(r.clipboard_shown_without_focus);
}

TEST_F(RememberPasteTarget, ASwitchMadeBeforeTheShowButSeenAfterItDoesNotDismissTheWindow) {
    // On a busy machine the window layer may see the editor come to the front only after the
    // hotkey asked for the window over it. That switch is not the user leaving the window; a
    // switch made after the show still is.
    constexpr WindowHandle kXterm = 0x500;
    constexpr WindowHandle kBrowser = 0x600;
    add_app_window(kXterm, 0, 4000);
    add_app_window(kBrowser, 0, 5000);
    with_state([](HostState& s) { s.clip_config.dismiss_behavior = "EdgeHide"; });
    desktop.set_foreground(kXterm);
    handle_foreground_change(host, *focus);

    desktop.set_foreground(kEditorField);
    ASSERT_TRUE(show());
    handle_foreground_change(host, *focus);

    EXPECT_TRUE(routing().history_window_visible);
    EXPECT_EQ(queued_kinds(), std::vector<Kind>{Kind::ShowClipboard});

    desktop.set_foreground(kBrowser);
    handle_foreground_change(host, *focus);

    EXPECT_FALSE(routing().history_window_visible);
    EXPECT_EQ(queued_kinds(), std::vector<Kind>{Kind::HideClipboard});
}

TEST_F(RememberPasteTarget, WithoutAWindowLayerNothingIsMarkedShown) {
    auto services = std::make_shared<HostServices>(*host.services);
    services->surfaces = std::make_shared<const UnavailableSurfaceRequests>();
    host.services = services;
    const HostStateToken before = token();

    const auto shown = show();

    ASSERT_FALSE(shown);
    EXPECT_NE(shown.error().find("not available"), std::string::npos);
    EXPECT_FALSE(routing().history_window_visible);
    EXPECT_EQ(token(), before);
}

// --- Toggle ---

class ToggleHistoryWindow : public test::SurfaceCommandsHost {};

TEST_F(ToggleHistoryWindow, ShowsFoldsOrHidesByWhatTheWindowIsShowing) {
    enum class Outcome { Shown, Folded, Hidden };
    const struct {
        const char* name;
        bool visible, active, collapsed, fake_focus;
        const char* dismiss;
        bool fold;
        Outcome outcome;
    } cases[] = {
        {"hidden", false, false, false, false, "Hide", false, Outcome::Shown},
        {"in front, Hide", true, true, false, false, "Hide", false, Outcome::Hidden},
        {"in front, EdgeHide", true, true, false, false, "EdgeHide", false, Outcome::Hidden},
        {"in front, Fold", true, true, false, false, "Fold", false, Outcome::Folded},
        {"in front, fold asked", true, true, false, false, "Hide", true, Outcome::Folded},
        {"in front, folded", true, true, true, false, "Fold", false, Outcome::Shown},
        {"behind others", true, false, false, false, "Hide", false, Outcome::Shown},
        {"behind others, fake focus", true, false, false, true, "Hide", false, Outcome::Hidden},
        {"behind, fake focus, Fold", true, false, false, true, "Fold", false, Outcome::Folded},
        {"behind, fake focus, folded", true, false, true, true, "Hide", false, Outcome::Shown},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        with_state([&](HostState& s) {
            InputRoutingState& r = s.input_routing;
            r.history_window_visible = c.visible;
            r.clipboard_routing_active = c.active;
            r.clipboard_collapsed = c.collapsed;
            r.fake_focus = c.fake_focus;
            r.clipboard_pinned = false;
            s.clip_config.enable_no_focus_mode = false;
            s.clip_config.dismiss_behavior = c.dismiss;
        });
        clear_queue();

        const auto shown = toggle_history_window(host, *focus, c.fold, false, false, 0);

        ASSERT_TRUE(shown) << shown.error();
        EXPECT_EQ(*shown, c.outcome == Outcome::Shown);
        const InputRoutingState r = routing();
        switch (c.outcome) {
            case Outcome::Shown:
                EXPECT_TRUE(r.history_window_visible);
                EXPECT_FALSE(r.clipboard_collapsed);
                EXPECT_EQ(queued_kinds().front(), Kind::ShowClipboard);
                break;
            case Outcome::Folded:
                EXPECT_TRUE(r.history_window_visible);
                EXPECT_TRUE(r.clipboard_collapsed);
                EXPECT_EQ(queued_kinds(), std::vector<Kind>{Kind::CollapseClipboard});
                break;
            case Outcome::Hidden:
                EXPECT_FALSE(r.history_window_visible);
                EXPECT_EQ(queued_kinds().back(), Kind::HideClipboard);
                break;
        }
    }
}

TEST_F(ToggleHistoryWindow, TheWindowTrackersActivationWinsOverTheRoutingFlag) {
    auto registry = std::make_shared<TrackedWindowRegistry>();
    registry->track_window_moves(test::kHistoryWindow);
    registry->set_window_active(test::kHistoryWindow, false);
    host.low_level_hooks = std::make_shared<LowLevelHooks>(registry);
    with_state([](HostState& s) {
        s.input_routing.history_window_visible = true;
        s.input_routing.clipboard_routing_active = true;  // would say "in front"
        s.clip_config.dismiss_behavior = "Hide";
    });

    const auto shown = toggle_history_window(host, *focus, false, false, false, 0);

    ASSERT_TRUE(shown);
    EXPECT_TRUE(*shown);
}

// --- The favorites verb ---

class FavoritesVerb : public test::SurfaceCommandsHost {
protected:
    std::vector<std::string> calls;

    void SetUp() override {
        SurfaceCommandsHost::SetUp();
        favorites->on_hide_favor_panel = [this]() {
            calls.emplace_back("hide");
            host.panel->lock()->window_visible = false;
            return Expected<void, std::string>{};
        };
        favorites->on_show_panel_for_verb = [this](std::string_view folder) {
            calls.push_back("show " + std::string(folder));
            auto state = host.state->lock();
            host.panel->lock()->window_visible = true;
            host.panel->lock()->folder_id = std::string(folder);
            return Expected<Json, std::string>(Json{{"shown", true}});
        };
        add_favorite("folder-a", true);
        add_favorite("folder-b", true);
        add_favorite("note", false);
    }
    Expected<Json, std::string> verb(VerbAction action, std::string id, bool all = false,
                                     bool focus_search = false) {
        return run_favorites_verb(
            host, *focus,
            verbs::Favor{
                .action = action, .id = std::move(id), .all = all, .focus_search = focus_search},
            std::nullopt);
    }
    void panel_shows(const std::string& folder) {
        with_state([&](HostState&) {
            host.panel->lock()->window_visible = true;
            host.panel->lock()->folder_id = folder;
        });
    }
};

TEST_F(FavoritesVerb, ShowOpensTheFavoritesTabOnTheRouteTheNoFocusModeAsksFor) {
    const struct {
        bool no_focus;
        bool focus_search;
        const char* route;
    } cases[] = {
        {true, false, "/favorites"},
        {true, true, "/favorites?focusSearch=1"},
        {false, false, "/favorites?focusSearch=1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.route);
        with_state([&](HostState& s) { s.clip_config.enable_no_focus_mode = c.no_focus; });
        (void)take_events();

        const auto reply = verb(VerbAction::Show, "", false, c.focus_search);

        ASSERT_TRUE(reply) << reply.error();
        EXPECT_EQ(dump_json_compact(*reply), R"({"ok":true,"action":"show","tab":"favor"})");
        EXPECT_EQ(host.state->lock()->surface_routes.at("clipboard"), c.route);
        EXPECT_TRUE(routing().history_window_visible);
        const std::vector<HostEvent> shows = events_named("hostShow");
        ASSERT_EQ(shows.size(), 1u);
        EXPECT_EQ(dump_json_compact(shows[0].payload),
                  std::string(R"({"tab":"favor","id":"","all":false,"focusSearch":)") +
                      (c.focus_search ? "true" : "false") + "}");
    }
}

TEST_F(FavoritesVerb, ToggleHidesThePanelOfItsFolderAndOpensAnotherFoldersPanel) {
    panel_shows("folder-a");
    auto reply = verb(VerbAction::Toggle, "folder-a");
    ASSERT_TRUE(reply) << reply.error();
    EXPECT_EQ(dump_json_compact(*reply),
              R"({"ok":true,"action":"toggle","id":"folder-a","visible":false,"tab":"panel"})");
    EXPECT_EQ(calls, std::vector<std::string>{"hide"});

    panel_shows("folder-a");
    calls.clear();
    (void)take_events();
    reply = verb(VerbAction::Toggle, "folder-b");
    ASSERT_TRUE(reply) << reply.error();
    EXPECT_EQ(dump_json_compact(*reply),
              R"({"ok":true,"action":"toggle","id":"folder-b","shown":true,"tab":"panel"})");
    EXPECT_EQ(calls, std::vector<std::string>{"show folder-b"});
    const std::vector<HostEvent> shows = events_named("hostShow");
    ASSERT_EQ(shows.size(), 1u);
    EXPECT_EQ(dump_json_compact(shows[0].payload), R"({"tab":"panel","id":"folder-b"})");
}

TEST_F(FavoritesVerb, HideOfAnotherFolderLeavesThePanelAlone) {
    panel_shows("folder-a");
    const auto reply = verb(VerbAction::Hide, "folder-b");
    ASSERT_TRUE(reply) << reply.error();
    EXPECT_EQ(dump_json_compact(*reply),
              R"({"ok":true,"action":"hide","id":"folder-b","visible":true,"tab":"panel"})");
    EXPECT_TRUE(calls.empty());
}

TEST_F(FavoritesVerb, AnItemThatIsNoFolderIsSkipped) {
    const auto reply = verb(VerbAction::Show, "note");
    ASSERT_TRUE(reply) << reply.error();
    EXPECT_EQ(dump_json_compact(*reply),
              R"({"ok":true,"action":"show","id":"note","skipped":true})");
    EXPECT_TRUE(calls.empty());
    EXPECT_FALSE(routing().history_window_visible);
    EXPECT_TRUE(queue().empty());
}

TEST_F(FavoritesVerb, CloseOfAllHidesThePanelWithoutLookingAtTheId) {
    panel_shows("folder-a");
    const auto reply = verb(VerbAction::Close, "note", true);
    ASSERT_TRUE(reply) << reply.error();
    EXPECT_EQ(dump_json_compact(*reply),
              R"({"ok":true,"action":"close","all":true,"visible":false})");
    EXPECT_EQ(calls, std::vector<std::string>{"hide"});
}

TEST_F(FavoritesVerb, AnUnknownIdWorksOnTheFavoritesTabAndAToggleThatHidesAnnouncesNothing) {
    with_state([](HostState& s) {
        s.input_routing.history_window_visible = true;
        s.input_routing.clipboard_routing_active = true;
        s.clip_config.dismiss_behavior = "Hide";
    });
    (void)take_events();
    const auto reply = verb(VerbAction::Toggle, "no-such-id");
    ASSERT_TRUE(reply) << reply.error();
    EXPECT_EQ(dump_json_compact(*reply),
              R"({"ok":true,"action":"toggle","tab":"favor","shown":false})");
    EXPECT_FALSE(routing().history_window_visible);
    EXPECT_TRUE(events_named("hostShow").empty());

    (void)take_events();
    ASSERT_TRUE(verb(VerbAction::Toggle, "no-such-id"));
    const std::vector<HostEvent> shows = events_named("hostShow");
    ASSERT_EQ(shows.size(), 1u);
    EXPECT_EQ(shows[0].payload["id"], "no-such-id");
}

TEST_F(FavoritesVerb, APanelThatCannotBeShownFailsWithoutAnnouncingIt) {
    favorites->on_show_panel_for_verb = [](std::string_view) {
        return Expected<Json, std::string>(std::unexpected(std::string("Panel not found.")));
    };
    (void)take_events();
    const auto reply = verb(VerbAction::Show, "folder-a");
    ASSERT_FALSE(reply);
    EXPECT_EQ(reply.error(), "Panel not found.");
    EXPECT_TRUE(events_named("hostShow").empty());
}

}  // namespace
}  // namespace qm
