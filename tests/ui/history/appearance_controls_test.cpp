// The list-appearance controls: each edit's change and settings patch, the walk over supported
// hover actions, the chips and check rows the entity draws for each slot, and a click through
// synthetic input that emits the patch; every text in both UI languages, the hover colours, and
// pictures of each slot in both palettes and languages written under the test root.
#include "ui/lists/appearance_controls.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "assets/embedded_assets.h"
#include "core/config/ui_language/process_ui_language.h"
#include "tests/support/test_root.h"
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

    AnyElement render(Window&, Context<ControlsHost>& cx) {
        const ThemeTokens& palette = controls.read(cx.app()).theme.palette();
        return uikit::div()
            .id("host")
            .w(uikit::px(320))
            .p(uikit::px(10))
            .bg(theme_color_hsla(palette.background))
            .child(uikit::AnyView(controls));
    }
};

class AppearanceControlsView : public ::testing::Test {
protected:
    void SetUp() override { saved_language_ = process_resolved_ui_language(); }
    void TearDown() override { set_process_resolved_ui_language(saved_language_); }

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
    void hover(const std::string& id) {
        const Point at = element(id).value().bounds.center();
        (void)window_.any().update(app_, [&](Window& window, App& app) {
            window.dispatch_input(uikit::MouseMoveEvent{at, std::nullopt, {}}, app);
        });
        draw();
    }
    // Re-renders the controls, e.g. after the UI language or the palette changed.
    void refresh(bool dark) {
        app_.update(host().controls,
                    [dark](AppearanceControls& c, Context<AppearanceControls>& cx) {
                        c.theme.dark = dark;
                        cx.notify();
                    });
        draw();
    }
    void save_picture(const std::string& name) {
        const std::filesystem::path folder =
            std::filesystem::path(test::test_root()) / "appearance-controls";
        std::filesystem::create_directories(folder);
        uikit::RgbaImage image;
        (void)window_.any().update(app_, [&](Window& w, App&) { image = w.render_to_image(); });
        EXPECT_TRUE(image.save_png((folder / (name + ".png")).string()).has_value()) << name;
    }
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
    UiLanguageCode saved_language_ = UiLanguageCode::English;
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

// Every chip and check row in both UI languages (unchecked rows, so no check mark), and the
// section labels, which carry no id of their own and show in the host's text.
TEST_F(AppearanceControlsView, EveryControlIsLabelledInBothLanguages) {
    struct Texts {
        const char* id;
        const char* chinese;
        const char* english;
    };
    const Texts chips[] = {
        {"appearance-compact", "紧凑", "Compact"},
        {"appearance-relaxed", "宽松", "Relaxed"},
        {"appearance-standard", "标准", "Standard"},
        {"appearance-simple", "简约", "Simple"},
        {"appearance-custom", "我的", "Mine"},
        {"appearance-copy-standard", "从标准复制", "Copy standard"},
        {"appearance-copy-simple", "从简约复制", "Copy simple"},
        {"appearance-rounded", "圆角", "Rounded"},
        {"appearance-hairline", "横线", "Hairline"},
        {"appearance-flush", "无框", "Flush"},
        {"appearance-standard-row", "标准行", "Standard row"},
        {"appearance-minimal-row", "简洁行", "Minimal row"},
        {"appearance-process", "显示来源进程", "Show source process"},
        {"appearance-time", "显示时间", "Show time"},
        {"appearance-toggle-primary", "复制 / 粘贴", "Copy / paste"},
        {"appearance-toggle-edit", "编辑", "Edit"},
        {"appearance-toggle-pin", "置顶", "Pin"},
        {"appearance-toggle-favorite", "收藏", "Favorite"},
        {"appearance-toggle-delete", "删除", "Delete"},
    };
    const std::pair<const char*, const char*> labels[] = {{"列表显示", "List display"},
                                                          {"外观配置", "Appearance"},
                                                          {"外壳", "Shell"},
                                                          {"行布局", "Row layout"},
                                                          {"悬停按键", "Hover actions"}};
    ClipListCustomAppearance none = custom_with_actions({});
    none.show_process = false;
    none.show_time = false;
    open(appearance_with(ListAppearanceSlot::Custom, none));
    for (const bool chinese : {true, false}) {
        SCOPED_TRACE(chinese ? "Chinese" : "English");
        set_process_resolved_ui_language(chinese ? UiLanguageCode::Chinese
                                                 : UiLanguageCode::English);
        refresh(false);
        for (const Texts& t : chips) {
            auto control = element(t.id);
            ASSERT_TRUE(control.has_value()) << t.id;
            EXPECT_EQ(control->text, chinese ? t.chinese : t.english) << t.id;
        }
        const std::string all = element("host")->text.value_or("");
        for (const auto& [zh, en] : labels)
            EXPECT_NE(all.find(chinese ? zh : en), std::string::npos) << (chinese ? zh : en);
    }
}

// Under the pointer a chip (selected or not) and a check row take the palette's hover colour;
// the copy chips stand 6 px apart where the other chips stand 4 px apart, and a check row is at
// least 24 px high.
TEST_F(AppearanceControlsView, HoverTintsChipsAndCheckRowsAndTheRowsKeepTheirSpacing) {
    open(appearance_with(ListAppearanceSlot::Custom, standard_appearance_preset()));
    const ThemeTokens& palette = tokens_.themes.light;
    for (const char* id : {"appearance-custom", "appearance-relaxed", "appearance-copy-simple",
                           "appearance-time", "appearance-toggle-edit"}) {
        SCOPED_TRACE(id);
        hover(id);
        EXPECT_EQ(element(id)->background, color(palette.hover));
    }
    hover("host");
    EXPECT_EQ(element("appearance-custom")->background, color(palette.tab_active));

    const auto gap = [&](const char* left, const char* right) {
        return element(right)->bounds.left() - element(left)->bounds.right();
    };
    EXPECT_FLOAT_EQ(gap("appearance-compact", "appearance-relaxed"), 4);
    EXPECT_FLOAT_EQ(gap("appearance-rounded", "appearance-hairline"), 4);
    EXPECT_FLOAT_EQ(gap("appearance-copy-standard", "appearance-copy-simple"), 6);
    EXPECT_GE(element("appearance-toggle-pin")->bounds.size.height, 24);
}

// Pictures of the standard, simple and custom slots in both palettes and languages.
TEST_F(AppearanceControlsView, PicturesOfEachSlotInBothPalettesAndLanguages) {
    const std::pair<const char*, ListAppearanceSlot> slots[] = {
        {"standard", ListAppearanceSlot::Standard},
        {"simple", ListAppearanceSlot::Simple},
        {"custom", ListAppearanceSlot::Custom}};
    for (const auto& [slot_name, slot] : slots) {
        ListAppearance appearance = appearance_with(slot, standard_without_time());
        appearance.relaxed = slot == ListAppearanceSlot::Simple;
        open(appearance);
        for (const bool dark : {false, true}) {
            for (const bool chinese : {false, true}) {
                set_process_resolved_ui_language(chinese ? UiLanguageCode::Chinese
                                                         : UiLanguageCode::English);
                refresh(dark);
                EXPECT_EQ(element("appearance-standard")->text, chinese ? "标准" : "Standard");
                save_picture(std::string(slot_name) + (dark ? "-dark" : "-light") +
                             (chinese ? "-zh" : "-en"));
            }
        }
    }
}

}  // namespace
}  // namespace qm
