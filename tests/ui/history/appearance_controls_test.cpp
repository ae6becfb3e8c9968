// The list-appearance controls: each edit's change and settings patch, the walk over supported
// hover actions, the chips and check rows the entity draws for each slot, and a click through
// synthetic input that emits the patch.
#include "ui/lists/appearance_controls.h"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "assets/embedded_assets.h"
#include "ui/preview/design_tokens.h"
#include "ui/theme/theme_colors.h"
#include "uikit/app.h"
#include "uikit/div.h"
#include "uikit/window.h"

namespace qm {
namespace {

using uikit::AnyElement;
using uikit::App;
using uikit::Context;
using uikit::Entity;
using uikit::InspectedElement;
using uikit::Point;
using uikit::Window;

ListAppearance appearance_with(ListAppearanceSlot slot, ClipListCustomAppearance custom) {
    ListAppearance appearance;
    appearance.slot = slot;
    appearance.custom = std::move(custom);
    return appearance;
}

ClipListCustomAppearance custom_with_actions(std::vector<HoverAction> actions) {
    ClipListCustomAppearance custom = simple_appearance_preset();
    custom.hover_actions = std::move(actions);
    return custom;
}

struct EditCase {
    const char* name;
    ListAppearance before;
    AppearanceEdit edit;
    std::string patch;
    ListAppearance after;
};

class AppearanceEditTable : public ::testing::TestWithParam<EditCase> {};

TEST_P(AppearanceEditTable, ChangesTheAppearanceAndReturnsItsPatch) {
    const EditCase& c = GetParam();
    ListAppearance appearance = c.before;
    const Json patch = apply_appearance_edit(appearance, c.edit);
    EXPECT_EQ(patch.dump(), c.patch);
    EXPECT_EQ(appearance, c.after);
}

ListAppearance relaxed(ListAppearance appearance) {
    appearance.relaxed = true;
    return appearance;
}

ClipListCustomAppearance standard_without_time() {
    ClipListCustomAppearance custom = standard_appearance_preset();
    custom.show_time = false;
    return custom;
}

ClipListCustomAppearance simple_with_chrome(RowChrome chrome) {
    ClipListCustomAppearance custom = simple_appearance_preset();
    custom.chrome = chrome;
    return custom;
}

constexpr const char* kSimpleObject =
    R"({"chrome":"hairline","layout":"minimal","showProcess":false,"showTime":false,)"
    R"("hoverActions":["primary","pin","delete"]})";

INSTANTIATE_TEST_SUITE_P(
    Edits, AppearanceEditTable,
    ::testing::Values(
        // The density never touches the slot or the user's own appearance.
        EditCase{
            "RelaxedLeavesTheSlot",
            appearance_with(ListAppearanceSlot::Simple, standard_appearance_preset()),
            SetLayoutDensity{true}, R"({"clipListLayoutDensity":"relaxed"})",
            relaxed(appearance_with(ListAppearanceSlot::Simple, standard_appearance_preset()))},
        EditCase{"CompactIsWrittenAsCompact",
                 relaxed(appearance_with(ListAppearanceSlot::Custom, simple_appearance_preset())),
                 SetLayoutDensity{false}, R"({"clipListLayoutDensity":"compact"})",
                 appearance_with(ListAppearanceSlot::Custom, simple_appearance_preset())},
        // Leaving the custom slot keeps the custom appearance.
        EditCase{"SlotAloneIsOneKey",
                 appearance_with(ListAppearanceSlot::Custom, standard_without_time()),
                 SetAppearanceSlot{ListAppearanceSlot::Simple},
                 R"({"clipListAppearanceSlot":"simple"})",
                 appearance_with(ListAppearanceSlot::Simple, standard_without_time())},
        EditCase{"CopySimpleFromStandardSwitchesToCustomInOnePatch",
                 appearance_with(ListAppearanceSlot::Standard, standard_appearance_preset()),
                 CopyAppearancePreset{AppearancePreset::Simple},
                 std::string(R"({"clipListAppearanceSlot":"custom","clipListCustomAppearance":)") +
                     kSimpleObject + "}",
                 appearance_with(ListAppearanceSlot::Custom, simple_appearance_preset())},
        EditCase{"ShowTimeOffSendsTheWholeObject",
                 appearance_with(ListAppearanceSlot::Custom, standard_appearance_preset()),
                 SetShowTime{false},
                 R"({"clipListAppearanceSlot":"custom","clipListCustomAppearance":)"
                 R"({"chrome":"rounded","layout":"standard","showProcess":true,"showTime":false,)"
                 R"("hoverActions":["primary","edit","pin","favorite","delete"]}})",
                 appearance_with(ListAppearanceSlot::Custom, standard_without_time())},
        EditCase{"ChromeFromAnotherSlotSwitchesToCustom",
                 appearance_with(ListAppearanceSlot::Standard, simple_appearance_preset()),
                 SetRowChrome{RowChrome::Flush},
                 R"({"clipListAppearanceSlot":"custom","clipListCustomAppearance":)"
                 R"({"chrome":"flush","layout":"minimal","showProcess":false,"showTime":false,)"
                 R"("hoverActions":["primary","pin","delete"]}})",
                 appearance_with(ListAppearanceSlot::Custom, simple_with_chrome(RowChrome::Flush))},
        // Enabling rebuilds the list in the canonical order, whatever order it had.
        EditCase{"EnablingEditInDeletePinGivesEditPinDelete",
                 appearance_with(ListAppearanceSlot::Custom,
                                 custom_with_actions({HoverAction::Delete, HoverAction::Pin})),
                 ToggleHoverAction{HoverAction::Edit, true},
                 R"({"clipListAppearanceSlot":"custom","clipListCustomAppearance":)"
                 R"({"chrome":"hairline","layout":"minimal","showProcess":false,"showTime":false,)"
                 R"("hoverActions":["edit","pin","delete"]}})",
                 appearance_with(ListAppearanceSlot::Custom,
                                 custom_with_actions({HoverAction::Edit, HoverAction::Pin,
                                                      HoverAction::Delete}))},
        EditCase{"DisablingPinFromDeletePinGivesDelete",
                 appearance_with(ListAppearanceSlot::Custom,
                                 custom_with_actions({HoverAction::Delete, HoverAction::Pin})),
                 ToggleHoverAction{HoverAction::Pin, false},
                 R"({"clipListAppearanceSlot":"custom","clipListCustomAppearance":)"
                 R"({"chrome":"hairline","layout":"minimal","showProcess":false,"showTime":false,)"
                 R"("hoverActions":["delete"]}})",
                 appearance_with(ListAppearanceSlot::Custom,
                                 custom_with_actions({HoverAction::Delete}))}),
    [](const ::testing::TestParamInfo<EditCase>& param_info) {
        return std::string(param_info.param.name);
    });

TEST(SupportedHoverActions, KeepsTheCandidatesNamedInOrderAndStaysExhausted) {
    SupportedHoverActionWalk walk{
        {HoverAction::Primary, HoverAction::Edit, HoverAction::Delete}, 0, {"delete", "primary"}};
    EXPECT_EQ(next_supported_hover_action(walk), HoverAction::Primary);
    EXPECT_EQ(next_supported_hover_action(walk), HoverAction::Delete);
    EXPECT_EQ(next_supported_hover_action(walk), std::nullopt);
    EXPECT_EQ(next_supported_hover_action(walk), std::nullopt);

    // Mode 1 skips the primary action; names compare byte for byte.
    SupportedHoverActionWalk skipping{
        {HoverAction::Primary, HoverAction::Edit, HoverAction::Delete},
        1,
        {"primary", "Edit", "delete"}};
    EXPECT_EQ(next_supported_hover_action(skipping), HoverAction::Delete);
    EXPECT_EQ(next_supported_hover_action(skipping), std::nullopt);
}

// A window whose root owns the controls and records their events.
struct ControlsHost {
    Entity<AppearanceControls> controls;
    std::vector<Json> patches;
    uikit::Subscription subscription;

    AnyElement render(Window&, Context<ControlsHost>&) {
        return uikit::div()
            .id("host")
            .w(uikit::px(320))
            .p(uikit::px(10))
            .child(uikit::AnyView(controls));
    }
};

class AppearanceControlsView : public ::testing::Test {
protected:
    void open(ListAppearance appearance) {
        auto tokens = load_design_tokens(assets::design_tokens_document());
        ASSERT_TRUE(tokens.has_value()) << tokens.error();
        tokens_ = *tokens;
        uikit::WindowOptions options;
        options.centered_size = {340, 700};
        options.show = false;
        options.focus = false;
        EffectiveTheme theme{tokens_, false};
        auto opened =
            app_.open_window<ControlsHost>(options, [appearance, theme](Window&, App& app) {
                auto controls = app.make<AppearanceControls>([&](Context<AppearanceControls>&) {
                    return AppearanceControls{appearance, theme};
                });
                return app.make<ControlsHost>([controls](Context<ControlsHost>& cx) {
                    ControlsHost host{controls, {}, {}};
                    host.subscription = cx.subscribe<AppearanceChanged>(
                        controls, [](ControlsHost& self, const Entity<AppearanceControls>&,
                                     const AppearanceChanged& event, Context<ControlsHost>&) {
                            self.patches.push_back(event.patch);
                        });
                    return host;
                });
            });
        ASSERT_TRUE(opened.has_value()) << opened.error();
        window_ = *opened;
        draw();
    }

    void draw() {
        (void)window_.any().update(app_, [](Window& window, App& app) { window.draw(app); });
    }
    std::vector<InspectedElement> inspect() {
        return window_.any()
            .update(app_, [](Window& window, App&) { return window.inspect(); })
            .value();
    }
    std::optional<InspectedElement> element(const std::string& id) {
        for (auto& e : inspect())
            if (e.id == id || e.id.ends_with("/" + id))
                return e;
        return std::nullopt;
    }
    bool shown(const std::string& id) { return element(id).has_value(); }
    void click(const std::string& id) {
        const Point at = element(id).value().bounds.center();
        (void)window_.any().update(app_, [&](Window& window, App& app) {
            window.dispatch_input(uikit::MouseMoveEvent{at, std::nullopt, {}}, app);
            window.dispatch_input(uikit::MouseDownEvent{uikit::MouseButton::Left, at, {}, 1, false},
                                  app);
            window.dispatch_input(uikit::MouseUpEvent{uikit::MouseButton::Left, at, {}, 1}, app);
            // Away again, so that the chips show their own colours rather than the hover.
            window.dispatch_input(uikit::MouseMoveEvent{{1, 1}, std::nullopt, {}}, app);
        });
        draw();
    }
    const ControlsHost& host() { return window_.root_view(app_).value().read(app_); }
    const AppearanceControls& controls() { return app_.read(host().controls); }
    uikit::Rgba color(const std::string& text) { return theme_color_hsla(text); }

    App app_;
    uikit::WindowHandle<ControlsHost> window_;
    DesignTokens tokens_;
};

const std::vector<std::string> kCustomEditorIds{
    "appearance-copy-standard",   "appearance-copy-simple",  "appearance-rounded",
    "appearance-hairline",        "appearance-flush",        "appearance-standard-row",
    "appearance-minimal-row",     "appearance-process",      "appearance-time",
    "appearance-toggle-primary",  "appearance-toggle-edit",  "appearance-toggle-pin",
    "appearance-toggle-favorite", "appearance-toggle-delete"};

TEST_F(AppearanceControlsView, TheCustomEditorExistsOnlyInTheCustomSlot) {
    open(appearance_with(ListAppearanceSlot::Standard, simple_appearance_preset()));
    const ThemeTokens& palette = tokens_.themes.light;
    for (const char* id : {"appearance-compact", "appearance-relaxed", "appearance-standard",
                           "appearance-simple", "appearance-custom"}) {
        auto chip = element(id);
        ASSERT_TRUE(chip.has_value()) << id;
        EXPECT_FLOAT_EQ(chip->bounds.size.height, tokens_.settings.chip_height) << id;
    }
    for (const std::string& id : kCustomEditorIds)
        EXPECT_FALSE(shown(id)) << id;
    // Compact and Standard are selected; the others are not.
    EXPECT_EQ(element("appearance-compact")->background, color(palette.tab_active));
    EXPECT_EQ(element("appearance-standard")->background, color(palette.tab_active));
    EXPECT_EQ(element("appearance-relaxed")->background, color(palette.secondary));
    EXPECT_EQ(element("appearance-custom")->background, color(palette.secondary));
    EXPECT_EQ(element("appearance-custom")->text, "Mine");
    // The two chips of a row share it equally.
    EXPECT_FLOAT_EQ(element("appearance-compact")->bounds.size.width,
                    element("appearance-relaxed")->bounds.size.width);
}

TEST_F(AppearanceControlsView, TheCustomSlotShowsTheUsersOwnAppearance) {
    ListAppearance appearance = appearance_with(
        ListAppearanceSlot::Custom, custom_with_actions({HoverAction::Delete, HoverAction::Pin}));
    appearance.relaxed = true;
    appearance.custom.chrome = RowChrome::Flush;
    appearance.custom.show_time = true;
    open(appearance);
    const ThemeTokens& palette = tokens_.themes.light;
    for (const std::string& id : kCustomEditorIds)
        EXPECT_TRUE(shown(id)) << id;
    EXPECT_EQ(element("appearance-relaxed")->background, color(palette.tab_active));
    EXPECT_EQ(element("appearance-custom")->background, color(palette.tab_active));
    EXPECT_EQ(element("appearance-flush")->background, color(palette.tab_active));
    EXPECT_EQ(element("appearance-rounded")->background, color(palette.secondary));
    EXPECT_EQ(element("appearance-minimal-row")->background, color(palette.tab_active));
    // Copy chips are never selected.
    EXPECT_EQ(element("appearance-copy-simple")->background, color(palette.secondary));
    // Checked rows carry the check mark before their label.
    EXPECT_EQ(element("appearance-time")->text, "✓\nShow time");
    EXPECT_EQ(element("appearance-process")->text, "Show source process");
    EXPECT_EQ(element("appearance-toggle-pin")->text, "✓\nPin");
    EXPECT_EQ(element("appearance-toggle-delete")->text, "✓\nDelete");
    EXPECT_EQ(element("appearance-toggle-primary")->text, "Copy / paste");
    // The hover actions are listed in their fixed order.
    EXPECT_LT(element("appearance-toggle-primary")->bounds.top(),
              element("appearance-toggle-edit")->bounds.top());
    EXPECT_LT(element("appearance-toggle-favorite")->bounds.top(),
              element("appearance-toggle-delete")->bounds.top());
}

TEST_F(AppearanceControlsView, AClickEmitsThePatchAndShowsTheChangeAtOnce) {
    open(appearance_with(ListAppearanceSlot::Standard, simple_appearance_preset()));
    click("appearance-relaxed");
    ASSERT_EQ(host().patches.size(), 1U);
    EXPECT_EQ(host().patches[0].dump(), R"({"clipListLayoutDensity":"relaxed"})");
    EXPECT_TRUE(controls().appearance.relaxed);
    EXPECT_EQ(element("appearance-relaxed")->background, color(tokens_.themes.light.tab_active));

    // Choosing "Mine" opens the editor; a toggle there sends the whole custom object.
    click("appearance-custom");
    EXPECT_TRUE(shown("appearance-toggle-edit"));
    click("appearance-toggle-edit");
    ASSERT_EQ(host().patches.size(), 3U);
    EXPECT_EQ(host().patches[1].dump(), R"({"clipListAppearanceSlot":"custom"})");
    EXPECT_EQ(host().patches[2].dump(),
              R"({"clipListAppearanceSlot":"custom","clipListCustomAppearance":)"
              R"({"chrome":"hairline","layout":"minimal","showProcess":false,"showTime":false,)"
              R"("hoverActions":["primary","edit","pin","delete"]}})");
    EXPECT_EQ(element("appearance-toggle-edit")->text, "✓\nEdit");

    // Back to Standard: the editor goes, the custom appearance stays.
    click("appearance-standard");
    EXPECT_FALSE(shown("appearance-toggle-edit"));
    EXPECT_EQ(controls().appearance.custom.hover_actions,
              (std::vector<HoverAction>{HoverAction::Primary, HoverAction::Edit, HoverAction::Pin,
                                        HoverAction::Delete}));
}

TEST_F(AppearanceControlsView, TheDarkFlagPicksTheDarkPalette) {
    open(appearance_with(ListAppearanceSlot::Standard, simple_appearance_preset()));
    app_.update(host().controls, [](AppearanceControls& c, Context<AppearanceControls>& cx) {
        c.theme.dark = true;
        cx.notify();
    });
    draw();
    EXPECT_EQ(element("appearance-standard")->background, color(tokens_.themes.dark.tab_active));
    EXPECT_EQ(element("appearance-simple")->background, color(tokens_.themes.dark.secondary));
}

}  // namespace
}  // namespace qm
