// The colour field of a settings form on a real host: the swatch opens the picker popup, the
// popup's answer moves the focus and writes a changed colour once (upper-case "#AARRGGBB") and
// remembers it among the recent colours; screen picks go through the host's platform picker (the
// scripted one of platform/sim), only where the process may show native pickers, and a pick that
// outlives its popup changes nothing.
#include "ui/settings/color_field.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "assets/embedded_assets.h"
#include "core/config/service/settings_form_service.h"
#include "core/config/ui_language/process_ui_language.h"
#include "core/host/process_mode.h"
#include "core/host/service/recent_colors.h"
#include "platform/sim/sim_screen_color_pick.h"
#include "tests/core/config/service/settings_test_host.h"
#include "tests/support/test_root.h"
#include "ui/preview/design_tokens.h"
#include "ui/settings/settings_field_install.h"
#include "ui/settings/settings_form.h"
#include "ui/settings/settings_form_refresh.h"
#include "ui/settings/settings_write_queue.h"
#include "ui/theme/theme_colors.h"
#include "uikit/app.h"
#include "uikit/div.h"
#include "uikit/window.h"

namespace qm::color_field_test {
namespace {

using uikit::AnyElement;
using uikit::App;
using uikit::Context;
using uikit::Entity;
using uikit::InspectedElement;
using uikit::Point;
using uikit::Window;
using widgets::SettingsColorPopup;

constexpr std::string_view kKey = "WindowBackgroundColor";

// A window that shows the colour field's editor of one form (drawn by the form's own editor
// function) on the theme's background.
struct ColorFieldRoot {
    std::optional<Entity<SettingsForm>> form;
    uikit::Subscription observing;
    uikit::Rgba background;

    AnyElement render(Window& window, Context<ColorFieldRoot>& cx) {
        uikit::Div root = uikit::div();
        root.id("root").size_full().p(uikit::px(16)).bg(background).flex().flex_col();
        if (form) {
            std::optional<AnyElement> editor;
            form->update(cx.app(), [&](SettingsForm& f, Context<SettingsForm>& fcx) {
                if (const Json* field = find_form_field(f, kKey)) {
                    editor = render_color_field_editor(f, *field, window, fcx);
                }
            });
            if (editor) {
                root.child(std::move(*editor));
            }
        }
        return AnyElement(std::move(root));
    }
};

class ColorFieldTest : public ::testing::Test {
protected:
    ColorFieldTest() {
        auto tokens = load_design_tokens(assets::design_tokens_document());
        EXPECT_TRUE(tokens.has_value()) << tokens.error();
        tokens_ = tokens.value_or(DesignTokens{});
        saved_language_ = process_resolved_ui_language();
        host_.core.platform->screen_color_picker = picker_;
        allow_pickers(true);
    }
    ~ColorFieldTest() override {
        window_.reset();
        form_.reset();
        app_.reset();
        set_process_resolved_ui_language(saved_language_);
    }

    void allow_pickers(bool allowed) {
        if (allowed) {
            host_.desktop.set_environment_variable(kAllowDialogsVariable, "1");
        } else {
            host_.desktop.unset_environment_variable(kAllowDialogsVariable);
        }
    }

    void open(UiLanguageCode language = UiLanguageCode::English, bool dark = false) {
        set_process_resolved_ui_language(language);
        window_.reset();
        form_.reset();
        app_.reset();
        app_.emplace();
        app_->set_clock([this] { return now_; });
        uikit::WindowOptions options;
        options.centered_size = {420, 460};
        options.show = false;
        options.focus = false;
        const ThemeTokens& theme = dark ? tokens_.themes.dark : tokens_.themes.light;
        auto opened = app_->open_window<ColorFieldRoot>(options, [&](Window& window, App& app) {
            form_ =
                new_settings_form(app, window.handle(), host_.core, tokens_, dark, std::nullopt);
            return app.make<ColorFieldRoot>([&](Context<ColorFieldRoot>& cx) {
                ColorFieldRoot root;
                root.form = form_;
                root.background = theme_color_hsla(theme.background);
                root.observing =
                    cx.observe(*form_, [](ColorFieldRoot&, const Entity<SettingsForm>&,
                                          Context<ColorFieldRoot>& rcx) { rcx.notify(); });
                return root;
            });
        });
        ASSERT_TRUE(opened.has_value()) << opened.error();
        window_ = *opened;
        Expected<void, std::string> loaded = std::unexpected(std::string("not run"));
        with_form([&](SettingsForm& f, Window& w, Context<SettingsForm>& cx) {
            loaded = load_settings_form(f, "global", w, cx);
            // Count the writes that reach the core.
            f.write_queue->update_call = [this](const HostCore& host, const Json& request) {
                writes_.push_back(request);
                return core_settings_form_update(host, request);
            };
        });
        ASSERT_TRUE(loaded.has_value()) << loaded.error();
        draw();
    }

    template <class F>
    void with_form(F&& fn) {
        (void)window_->any().update(*app_, [&](Window& window, App& app) {
            form_->update(app,
                          [&](SettingsForm& f, Context<SettingsForm>& cx) { fn(f, window, cx); });
        });
    }
    const SettingsForm& form() { return form_->read(*app_); }
    void draw() {
        (void)window_->any().update(*app_, [](Window& window, App& app) { window.draw(app); });
    }
    void dispatch(const uikit::InputEvent& event) {
        (void)window_->any().update(
            *app_, [&](Window& window, App& app) { window.dispatch_input(event, app); });
        draw();
    }
    void click_at(Point at) {
        dispatch(uikit::MouseMoveEvent{at, std::nullopt, {}});
        dispatch(uikit::MouseDownEvent{uikit::MouseButton::Left, at, {}, 1, false});
        dispatch(uikit::MouseUpEvent{uikit::MouseButton::Left, at, {}, 1});
    }
    void press(std::string_view keystroke) {
        dispatch(uikit::KeyDownEvent{uikit::parse_keystroke(keystroke).value(), false});
    }
    std::optional<InspectedElement> element(std::string_view id) {
        auto elements =
            window_->any().update(*app_, [](Window& window, App&) { return window.inspect(); });
        const std::string suffix = "/" + std::string(id);
        for (const InspectedElement& e : elements.value_or(std::vector<InspectedElement>{})) {
            if (e.id == id || e.id.ends_with(suffix)) {
                return e;
            }
        }
        return std::nullopt;
    }
    void click(std::string_view id) {
        const auto found = element(id);
        ASSERT_TRUE(found.has_value()) << id;
        click_at(found->bounds.center());
    }
    std::string swatch_id() const { return "pick-color-" + std::string(kKey); }
    const widgets::SearchInput& input() {
        return form().text_inputs.at(std::string(kKey)).read(*app_);
    }
    std::optional<Entity<SettingsColorPopup>> popup() {
        if (!form().color_popup) {
            return std::nullopt;
        }
        return form().color_popup->popup;
    }
    bool is_focused(const uikit::FocusHandle& handle) {
        return window_->any()
            .update(*app_, [&](Window& window, App&) { return window.is_focused(handle); })
            .value_or(false);
    }
    bool wait_until(const std::function<bool()>& condition) {
        return app_->foreground().run_until([&] {
            draw();
            return condition();
        });
    }
    // Waits for the form's writes and the recent-colour task.
    void settle() {
        ASSERT_TRUE(wait_until([&] {
            return !settings_form_saving(form()) && app_->background().jobs_in_flight() == 0;
        })) << "the form's writes never settled";
    }
    Json stored_value() {
        const Json reply = get_settings_form(host_.core, Json{{"configId", "global"}}).value();
        for (const Json& field : reply.at("fields")) {
            if (field.value("key", "") == kKey) {
                return field.at("value");
            }
        }
        return Json();
    }
    void set_text(std::string text) {
        with_form([&](SettingsForm& f, Window&, Context<SettingsForm>& cx) {
            f.text_inputs.at(std::string(kKey))
                .update(cx.app(),
                        [&](widgets::SearchInput& edit, Context<widgets::SearchInput>& icx) {
                            set_input_text(edit, text, icx);
                        });
        });
        draw();
    }
    void save(const std::string& name) {
        const std::filesystem::path dir = std::filesystem::path(test::test_root()) / "color-field";
        std::filesystem::create_directories(dir);
        // Past the popup's entry motion.
        now_ += std::chrono::seconds(1);
        draw();
        auto image = window_->any().update(
            *app_, [](Window& window, App&) { return window.render_to_image(); });
        ASSERT_TRUE(image.has_value());
        EXPECT_TRUE(image->save_png((dir / (name + ".png")).string()).has_value());
    }

    test::SettingsTestHost host_;
    std::shared_ptr<platform::SimScreenColorPicker> picker_ =
        std::make_shared<platform::SimScreenColorPicker>();
    DesignTokens tokens_;
    std::vector<Json> writes_;
    uikit::Instant now_ = std::chrono::steady_clock::now();
    std::optional<App> app_;
    std::optional<Entity<SettingsForm>> form_;
    std::optional<uikit::WindowHandle<ColorFieldRoot>> window_;
    UiLanguageCode saved_language_ = UiLanguageCode::English;
};

TEST(ParseSettingsColor, SixOrEightDigitsAfterTheHash) {
    EXPECT_EQ(parse_settings_color(" #1a2b3c "), (ArgbColor{0xFF, 0x1A, 0x2B, 0x3C}));
    EXPECT_EQ(parse_settings_color("#801a2b3c"), (ArgbColor{0x80, 0x1A, 0x2B, 0x3C}));
    for (const char* bad : {"", "#12345", "1a2b3c", "#1a2b3g", "#1a2b3c4", "red"}) {
        EXPECT_EQ(parse_settings_color(bad), std::nullopt) << bad;
    }
}

TEST_F(ColorFieldTest, APickedPresetIsWrittenOnceUpperCaseAndLeadsTheRecentColours) {
    open();
    click(swatch_id());
    ASSERT_TRUE(popup().has_value());
    EXPECT_TRUE(is_focused(app_->read(*popup()).square_focus));
    click("settings-color-preset-5");  // #FF0078D4
    press("enter");
    EXPECT_FALSE(popup().has_value());
    EXPECT_EQ(input().text(), "#FF0078D4");
    EXPECT_TRUE(is_focused(input().focus_handle));
    settle();
    ASSERT_EQ(writes_.size(), 1u);
    EXPECT_EQ(writes_[0]["values"][std::string(kKey)], "#FF0078D4");
    EXPECT_EQ(stored_value(), "#FF0078D4");
    ASSERT_TRUE(wait_until([&] { return !get_recent_colors(host_.core).empty(); }));
    EXPECT_EQ(get_recent_colors(host_.core).front(), "#FF0078D4");

    // The next popup offers it first among the recent colours.
    click(swatch_id());
    ASSERT_TRUE(popup().has_value());
    ASSERT_FALSE(app_->read(*popup()).recent.empty());
    EXPECT_EQ(app_->read(*popup()).recent.front(), (ArgbColor{0xFF, 0x00, 0x78, 0xD4}));
    EXPECT_TRUE(element("settings-color-recent-0").has_value());
    save("open-with-recent");
    // A second press on the swatch closes it like a press outside (no change: nothing written).
    click(swatch_id());
    EXPECT_FALSE(popup().has_value());
    settle();
    EXPECT_EQ(writes_.size(), 1u);
}

TEST_F(ColorFieldTest, EscapeWritesNothingAndGivesTheFocusBackToTheSwatch) {
    open();
    click(swatch_id());
    click("settings-color-preset-9");
    press("escape");
    EXPECT_FALSE(popup().has_value());
    EXPECT_TRUE(is_focused(form().trigger_focus.at(std::string(kKey))));
    settle();
    EXPECT_TRUE(writes_.empty());
}

TEST_F(ColorFieldTest, APressOutsideWritesTheColourAndLeavesTheFocusAlone) {
    open();
    click(swatch_id());
    click("settings-color-preset-6");  // #FF107C10
    click_at({410, 450});
    EXPECT_FALSE(popup().has_value());
    EXPECT_EQ(input().text(), "#FF107C10");
    EXPECT_FALSE(is_focused(input().focus_handle));
    settle();
    ASSERT_EQ(writes_.size(), 1u);
    EXPECT_EQ(stored_value(), "#FF107C10");
}

TEST_F(ColorFieldTest, AnEmptyFieldOpensOnWhiteAndEnterWithoutAMoveWritesNothing) {
    open();
    set_text("");
    click(swatch_id());
    ASSERT_TRUE(popup().has_value());
    EXPECT_EQ(app_->read(app_->read(*popup()).hex_input).text(), "#FFFFFFFF");
    press("enter");
    settle();
    EXPECT_TRUE(writes_.empty());
    EXPECT_EQ(input().text(), "");
}

TEST_F(ColorFieldTest, WhileTheInputComposesTheSwatchOpensNothing) {
    for (const auto& [language, notice] :
         {std::pair{UiLanguageCode::Chinese, kColorComposingChinese},
          std::pair{UiLanguageCode::English, kColorComposingEnglish}}) {
        open(language);
        with_form([&](SettingsForm& f, Window& w, Context<SettingsForm>&) {
            w.focus(f.text_inputs.at(std::string(kKey)).read(*app_).focus_handle);
        });
        draw();
        (void)window_->any().update(*app_, [&](Window& window, App& app) {
            auto handler = window.focused_input_handler();
            ASSERT_TRUE(handler);
            handler->replace_and_mark_text_in_range(std::nullopt, "ni", std::nullopt, window, app);
        });
        draw();
        ASSERT_TRUE(input().composing());
        click(swatch_id());
        EXPECT_FALSE(popup().has_value());
        EXPECT_EQ(form().status.text, notice);
    }
}

TEST_F(ColorFieldTest, OpeningTheColourPopupClosesAnOpenChoicePopup) {
    open();
    with_form([&](SettingsForm& f, Window&, Context<SettingsForm>& cx) {
        f.choice_popup = ChoicePopupSlot{
            "UiThemeMode",
            widgets::new_settings_choice_popup("x", "", {}, uikit::kBlack, SettingsControlPalette{},
                                               uikit::Bounds{}, cx.app()),
            nullptr, f.generation, f.lock_count};
    });
    click(swatch_id());
    EXPECT_TRUE(popup().has_value());
    EXPECT_FALSE(form().choice_popup.has_value());
}

TEST_F(ColorFieldTest, AScreenPickFillsThePopupAndAPickOutlivingItsPopupIsDropped) {
    open();
    // An error, then a good pick: the error line goes when the second pick starts.
    picker_->queue_answer(std::unexpected(std::string(platform::kScreenPickNoImage)));
    click(swatch_id());
    click("settings-color-eyedropper");
    ASSERT_TRUE(wait_until([&] { return !app_->read(*popup()).picking; }));
    EXPECT_EQ(app_->read(*popup()).error_message,
              "Cannot capture the screen image to pick a color.");
    picker_->queue_answer(std::optional<platform::Rgb8>(platform::Rgb8{0x11, 0x22, 0x33}));
    click("settings-color-eyedropper");
    EXPECT_EQ(app_->read(*popup()).error_message, std::nullopt);
    ASSERT_TRUE(wait_until([&] { return !app_->read(*popup()).picking; }));
    press("enter");
    settle();
    EXPECT_EQ(stored_value(), "#FF112233");
    ASSERT_EQ(writes_.size(), 1u);

    // Closing the popup while the picker is up: the picker sees the pick abandoned and ends; the
    // field keeps its value.
    picker_->hold_picks(true);
    picker_->queue_answer(std::optional<platform::Rgb8>(platform::Rgb8{0x99, 0x99, 0x99}));
    click(swatch_id());
    click("settings-color-eyedropper");
    ASSERT_TRUE(wait_until([&] { return picker_->owners().size() == 3; }));
    press("escape");
    ASSERT_TRUE(picker_->wait_for_answers(3));
    settle();
    EXPECT_EQ(picker_->last_still_current(), false);
    EXPECT_EQ(input().text(), "#FF112233");
    EXPECT_EQ(writes_.size(), 1u);
}

TEST_F(ColorFieldTest, WherePickersAreNotAllowedAPickEndsAtOnceWithoutAMessage) {
    allow_pickers(false);
    open();
    click(swatch_id());
    const HsvaColor before = app_->read(*popup()).working;
    click("settings-color-eyedropper");
    ASSERT_TRUE(wait_until([&] { return !app_->read(*popup()).picking; }));
    EXPECT_EQ(app_->read(*popup()).error_message, std::nullopt);
    EXPECT_EQ(app_->read(*popup()).working, before);
    EXPECT_TRUE(picker_->owners().empty());
}

TEST_F(ColorFieldTest, TheSwatchFollowsTheTypedTextInBothThemesAndLanguages) {
    for (const bool dark : {false, true}) {
        for (const UiLanguageCode language : {UiLanguageCode::Chinese, UiLanguageCode::English}) {
            open(language, dark);
            set_text("#80E81123");
            const auto swatch = element(swatch_id());
            ASSERT_TRUE(swatch.has_value());
            EXPECT_NEAR(swatch->bounds.size.width, 32, 0.5f);
            click(swatch_id());
            save(std::string(dark ? "dark" : "light") +
                 (language == UiLanguageCode::English ? "-en" : "-zh"));
            press("escape");
        }
    }
    // Locked: the swatch is faded and opens nothing.
    with_form([](SettingsForm& f, Window&, Context<SettingsForm>& cx) {
        f.locked = true;
        cx.notify();
    });
    draw();
    click(swatch_id());
    EXPECT_FALSE(popup().has_value());
}

}  // namespace
}  // namespace qm::color_field_test
