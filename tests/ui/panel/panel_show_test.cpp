// The panel's appearance, the host requests it applies, its reset when it hides, its pin and the
// release of its view.

#include "ui/panel/panel_show.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>

#include "core/commands/service/window_state/window_state_commands.h"
#include "core/host/host_core.h"
#include "core/input/service/route_ownership.h"
#include "core/favorites/panel/service/panel_window_state.h"
#include "core/surface/service/surface_queue_service.h"
#include "tests/ui/panel/panel_command_test_host.h"
#include "tests/ui/panel/panel_settings_double.h"
#include "ui/native/native_tasks.h"
#include "ui/panel/panel_presentation.h"
#include "ui/panel/panel_settings_page.h"
#include "ui/theme/theme_colors.h"

namespace qm {
namespace {

using K = SurfaceRequestKind;

// Applies host requests to a live panel and checks its appearance, reset, pin and release.
// Requests take the real route: apply() posts one to the core's queue, takes it out again and
// hands the envelope to the panel. Window moves and activation show up as pending native tasks, so
// the helpers can ask for those and run them off. Other outcomes are read from the panel through
// view(), or from the host's state under its locks, with the state lock taken before the panel
// lock where both are held.
class PanelShow : public test::PanelCommandTest {
protected:
    // The request as the host hands it out (queued, then taken), applied to the panel.
    void apply(K kind, Json payload = nullptr) {
        post_surface_request(core, SurfaceRequest{.kind = kind_byte(kind), .payload = payload});
        // Takes the next request in the queue, which is the one just posted as long as no other is
        // waiting.
        std::optional<SurfaceRequestEnvelope> envelope = take_next_surface_request(core);
        ASSERT_TRUE(envelope.has_value()) << static_cast<int>(kind);
        with_panel([&](PanelWindow& p, uikit::Window& w, uikit::Context<PanelWindow>& cx) {
            apply_panel_surface_request(p, *envelope, w, cx);
        });
    }
    // If the query fails, the assertion ends just the inner callback. The failure is recorded and
    // the helper returns false.
    bool native_tasks_pending() {
        bool pending = false;
        with_panel([&](PanelWindow&, uikit::Window& w, uikit::Context<PanelWindow>&) {
            auto answer = native_window_has_pending_tasks(w);
            ASSERT_TRUE(answer.has_value()) << answer.error();
            pending = *answer;
        });
        return pending;
    }
    void drain_native_tasks() {
        ASSERT_TRUE(app_.foreground().run_until([&] { return !native_tasks_pending(); }));
    }
    void open_settings_page(std::shared_ptr<test::ScriptedSettingsForms> forms) {
        with_panel([&](PanelWindow& p, uikit::Window& w, uikit::Context<PanelWindow>& cx) {
            p.settings.machinery = forms;
            open_panel_settings(p, w, cx);
        });
        ASSERT_TRUE(view().settings.forms.has_value()) << view().notice.value_or("");
        // Whatever native work the opening queued is run off here, so tasks seen later belong to
        // the step under test.
        drain_native_tasks();
    }
};

float neutral_alpha(const ThemeTokens& theme) {
    return theme_color_hsla(theme.neutral_active).a;
}

TEST_F(PanelShow, WithoutABackgroundTheViewDrawsWithTheWindowTokens) {
    with_panel([](PanelWindow& p, uikit::Window&, uikit::Context<PanelWindow>& cx) {
        // The tokens are replaced first, so the match below does not rest on what the setup left
        // in them.
        p.tokens = DesignTokens{};
        refresh_panel_appearance(p, cx.app());
    });
    EXPECT_EQ(view().tokens, view().window_tokens);
}

TEST_F(PanelShow, ABackgroundAtFullBlendKeepsAFractionOfTheNeutralActiveAlpha) {
    with_panel([](PanelWindow& p, uikit::Window&, uikit::Context<PanelWindow>& cx) {
        // One byte is enough for the picture, because the test looks at the tokens and not at
        // drawn pixels.
        p.background_image = std::make_shared<const LoadedBackground>(LoadedBackground{
            .path = "/picture.png",
            .image = uikit::Image(std::vector<std::uint8_t>{1}, uikit::ImageFormat::Png)});
        p.background_settings.blend = 100;
        refresh_panel_appearance(p, cx.app());
    });
    const DesignTokens& window = view().window_tokens;
    const DesignTokens& drawn = view().tokens;
    for (const auto& [name, original, frosted] :
         {std::tuple{"light", window.themes.light, drawn.themes.light},
          std::tuple{"dark", window.themes.dark, drawn.themes.dark}}) {
        // The two factors make 0.111. An opaque neutral color gives 0.111 x 255 = 28.3, which is
        // stored as 28, or about 0.1098. Rounding to 8 bits can shift the value by up to 0.5/255,
        // so the tolerance of 0.6/255 leaves a little room for float error.
        const float expected = neutral_alpha(original) * 0.74f * 0.15f;
        // Written with an 8-bit alpha.
        EXPECT_NEAR(neutral_alpha(frosted), expected, 0.6f / 255) << name;
        // The rest follows the glass palette of the same blend.
        ThemeTokens glass = glass_theme_colors(original, 100);
        // This color was checked above and differs from the plain glass palette, so it is copied
        // over before the two themes are compared as a whole.
        glass.neutral_active = frosted.neutral_active;
        EXPECT_EQ(frosted, glass) << name;
    }
}

TEST_F(PanelShow, RequestsWhileADragIsHandledAreIgnored) {
    // Each row pairs a request with its preparation and with a sign that it did its work. The
    // signs differ because the requests act on different things: the settings page, the load state
    // or the native window.
    const struct {
        const char* what;
        K kind;
        Json payload;
        std::function<void()> arrange;
        // Whether the request did its work.
        std::function<bool()> acted;
    } cases[] = {
        {"back leaves the settings page", K::PanelNavigateBack, nullptr,
         [this] { open_settings_page(std::make_shared<test::ScriptedSettingsForms>()); },
         [this] { return view().settings.leaving; }},
        {"refresh reloads", K::PanelRefresh, nullptr, [] {},
         [this] { return view().page.page_loading; }},
        {"settings open", K::PanelOpenSettings, nullptr,
         [this] {
             with_panel([](PanelWindow& p, uikit::Window&, uikit::Context<PanelWindow>&) {
                 p.settings.machinery = std::make_shared<test::ScriptedSettingsForms>();
             });
         },
         [this] { return view().settings.forms.has_value(); }},
        {"window move", K::BeginWindowDrag, Json{{"surface", "panel"}}, [] {},
         [this] { return native_tasks_pending(); }},
    };
    // The pass without a drag comes first and shows that each request really has its effect.
    // Without it, "nothing happened" during a drag would prove little.
    for (const bool dragging : {false, true}) {
        for (const auto& c : cases) {
            // The test framework runs the setup once per test, so it is repeated by hand for each
            // row. Otherwise a row could find what an earlier one left, such as the loading flag
            // set by the refresh.
            SetUp();
            c.arrange();
            with_panel([&](PanelWindow& p, uikit::Window&, uikit::Context<PanelWindow>&) {
                // Set after the preparation, so that part runs the same way in both passes.
                p.drag.handling = dragging;
            });
            apply(c.kind, c.payload);
            EXPECT_EQ(c.acted(), !dragging) << c.what << (dragging ? " (dragging)" : "");
        }
    }
}

TEST_F(PanelShow, RefreshDuringACommandWaitsAsAPendingReload) {
    with_panel([](PanelWindow& p, uikit::Window&, uikit::Context<PanelWindow>&) {
        p.command.in_flight = true;
    });
    const std::uint64_t loads = view().presentation.load_generation;
    apply(K::PanelRefresh);
    EXPECT_TRUE(view().page.reload_pending);
    // An unchanged generation shows that no load was started; the pending flag alone would not
    // rule that out.
    EXPECT_EQ(view().presentation.load_generation, loads);
}

TEST_F(PanelShow, ARouteReleaseOfAnotherTokenLeavesTheMenuOpen) {
    ASSERT_TRUE(set_input_route_owner(core, 31, "panel"));
    with_panel([](PanelWindow& p, uikit::Window&, uikit::Context<PanelWindow>&) {
        p.menu.target = PanelMenuTarget{31, {"a"}};
    });
    // Owner 99 is not the token in the menu's target, so the release concerns somebody else. The
    // second request names 31 and closes the menu, taking the generation from 0 to 1.
    apply(K::RouteOwnerReleased, Json{{"owner_id", 99}});
    EXPECT_TRUE(view().menu.target.has_value());
    EXPECT_EQ(view().presentation.menu_generation, 0u);
    apply(K::RouteOwnerReleased, Json{{"owner_id", 31}});
    EXPECT_FALSE(view().menu.target.has_value());
    EXPECT_EQ(view().presentation.menu_generation, 1u);
}

TEST_F(PanelShow, ActivationWhileTheHostKeepsNoFocusChangesNothing) {
    {
        // The block ends both locks before the request goes through the core.
        auto state = core.state->lock();
        core.panel->lock()->shown_without_focus = true;
    }
    apply(K::SurfaceRoutingActivated, Json{{"surface", "panel"}});
    EXPECT_FALSE(native_tasks_pending());
    EXPECT_FALSE(view().notice.has_value());
    // Once the host gives the panel real focus the same request brings the window forward.
    core.panel->lock()->shown_without_focus = false;
    apply(K::SurfaceRoutingActivated, Json{{"surface", "panel"}});
    // A pending native task is the sign that bringing the window forward was queued; the request
    // itself does not wait for it.
    EXPECT_TRUE(native_tasks_pending()) << view().notice.value_or("");
}

TEST_F(PanelShow, ResetRetiresThePresentationAndEverythingOfIt) {
    with_panel([](PanelWindow& p, uikit::Window&, uikit::Context<PanelWindow>&) {
        // Everything the reset should clear is first given a value that differs from the cleared
        // one, so the checks below can't pass by default.
        p.presentation.ready = true;
        p.command.dialog = PanelDialog{PanelDialog::AddFolder{}};
        p.page.image_cache["a"] = std::nullopt;
        p.page.reload_pending = true;
        p.page.page_loading = true;
        p.command.in_flight = true;
    });
    // A copy, because the reset changes the counters in the panel itself.
    const PanelPresentationState before = view().presentation;
    const std::uint64_t dialogs = view().command.dialog_generation;
    with_panel([](PanelWindow& p, uikit::Window& w, uikit::Context<PanelWindow>& cx) {
        reset_panel_presentation(p, w, cx);
    });
    const PanelWindow& p = view();
    EXPECT_FALSE(p.presentation.presenting);
    // The checks ask for a higher value and not for an exact step, so the reset may raise a
    // counter more than once.
    EXPECT_GT(p.presentation.reset_generation, before.reset_generation);
    EXPECT_GT(p.presentation.load_generation, before.load_generation);
    EXPECT_GT(p.presentation.command_generation, before.command_generation);
    EXPECT_GT(p.presentation.menu_generation, before.menu_generation);
    EXPECT_FALSE(p.command.dialog.has_value());
    EXPECT_GT(p.command.dialog_generation, dialogs);
    EXPECT_FALSE(p.command.in_flight);
    EXPECT_TRUE(p.page.image_cache.empty());
    EXPECT_FALSE(p.page.reload_pending);
    EXPECT_FALSE(p.page.page_loading);
    // The reset reaches the host too: its page is no longer marked as ready.
    EXPECT_FALSE(core.panel->lock()->page_ready);
    EXPECT_FALSE(is_panel_presentation_current(p));
}

TEST_F(PanelShow, PinTurnsTheHostsPinnedFlagOver) {
    // Reads the flag from the state the host publishes, not from the panel. A missing or
    // non-boolean value counts as not pinned.
    const auto pinned = [&] {
        const Json state = panel_host_state_json(core);
        const auto it = state.find("isPinned");
        return it != state.end() && it->is_boolean() && it->get<bool>();
    };
    ASSERT_FALSE(pinned());
    // Two turns are needed: a function that could just set the pin would pass the first and fail
    // the second.
    for (const bool expected : {true, false}) {
        with_panel([](PanelWindow& p, uikit::Window&, uikit::Context<PanelWindow>& cx) {
            toggle_panel_pin(p, cx);
        });
        EXPECT_EQ(pinned(), expected);
    }
}

TEST_F(PanelShow, ReleaseClearsTheHostsPanelOnlyWhileItNamesThisWindow) {
    with_panel([](PanelWindow& p, uikit::Window&, uikit::Context<PanelWindow>&) {
        // This handle differs from the one the host holds, as if the host already named another
        // window. The release must then leave both the handle and the ready flag alone.
        p.window_handle = 0x777;
        release_panel_window(p);
    });
    {
        // The guard is confined to this block, so the state lock is free again before the second
        // release.
        auto state = core.state->lock();
        EXPECT_EQ(state->panel_window, test::kPanelWindowHandle);
        EXPECT_TRUE(core.panel->lock()->page_ready);
    }
    with_panel([](PanelWindow& p, uikit::Window&, uikit::Context<PanelWindow>&) {
        // The cast gives the window the host's own handle in the panel's signed type, so the two
        // now match and the release takes effect.
        p.window_handle = static_cast<std::int64_t>(test::kPanelWindowHandle);
        release_panel_window(p);
    });
    auto state = core.state->lock();
    EXPECT_EQ(state->panel_window, 0u);
    EXPECT_FALSE(core.panel->lock()->page_ready);
}

}  // namespace
}  // namespace qm
