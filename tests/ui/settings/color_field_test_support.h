/*
 * Drives one colour field through a window as a user would and reads back what was drawn, what the
 * form holds and what the core stored. open() must run before any helper that touches the form or
 * the window: it builds the app, the window and the form, loads the form and wraps its write call.
 * Input helpers dispatch an event and redraw, so the lookup by element id that follows sees the
 * new frame. The host and the list of writes live as long as the fixture, while each open()
 * replaces the app, the form and the window.
 */
#pragma once
// A test window that shows the colour field's editor of one "global" form on a real host (the
// editor drawn by the form's own editor function, the open popup beside it as the body does), with
// the host's screen colour picker replaced by the test's and native pickers allowed. The fixture
// clicks and presses through the window's input path, counts the writes that reach the core and
// writes pictures under the test root. Shown on an X server (scripts/with-xvfb) for the desktop
// tests.

#include <gtest/gtest.h>

#include <chrono>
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
#include "platform/api/screen_color_pick.h"
#include "tests/core/config/service/settings_test_host.h"
#include "tests/support/test_root.h"
#include "ui/app/window_hosts/core_settings_host.h"
#include "ui/preview/design_tokens.h"
#include "ui/settings/color_field.h"
#include "ui/settings/settings_field_install.h"
#include "ui/settings/settings_form.h"
#include "ui/settings/settings_form_refresh.h"
#include "ui/settings/settings_write_queue.h"
#include "ui/theme/theme_colors.h"
#include "uikit/app.h"
#include "uikit/div.h"
#include "uikit/window.h"

namespace qm::color_field_test {

using uikit::AnyElement;
using uikit::App;
using uikit::Context;
using uikit::Entity;
using uikit::InspectedElement;
using uikit::Point;
using uikit::Window;
using widgets::SettingsColorPopup;

// The field lookup, the text input, the swatch id and the stored value all go through this key;
// swatch_id(), for one, gives "pick-color-WindowBackgroundColor".
constexpr std::string_view kKey = "WindowBackgroundColor";

// A window that shows the colour field's editor of one form (drawn by the form's own editor
// function) on the theme's background.
struct ColorFieldRoot {
    // While this is empty the root draws its background alone.
    std::optional<Entity<SettingsForm>> form;
    // Set in open(): a change in the form notifies the root, which draws the editor and the popup
    // from the form's state.
    uikit::Subscription observing;
    uikit::Rgba background;

    AnyElement render(Window& window, Context<ColorFieldRoot>& cx) {
        uikit::Div root = uikit::div();
        root.id("root").size_full().p(uikit::px(16)).bg(background).flex().flex_col();
        if (form) {
            std::optional<AnyElement> editor;
            // The editor is built inside an update because it needs the mutable form and the
            // form's own context. If the form has no field with this key, the optional stays empty
            // and no editor is added.
            form->update(cx.app(), [&](SettingsForm& f, Context<SettingsForm>& fcx) {
                if (const Json* field = find_form_field(f, kKey)) {
                    editor = render_color_field_editor(f, *field, window, fcx);
                }
            });
            if (editor) {
                root.child(std::move(*editor));
            }
            // The form body draws the open popup; here the root stands in for it.
            if (const auto& slot = form->read(cx.app()).color_popup) {
                root.child(uikit::AnyView(slot->popup));
            }
        }
        return AnyElement(std::move(root));
    }
};

class ColorFieldFixture : public ::testing::Test {
protected:
    ColorFieldFixture() {
        auto tokens = load_design_tokens(assets::design_tokens_document());
        // ASSERT macros cannot be used in a constructor, so a failed load is recorded as a failure
        // and the fixture goes on with default tokens.
        EXPECT_TRUE(tokens.has_value()) << tokens.error();
        tokens_ = tokens.value_or(DesignTokens{});
        // The language belongs to the whole process and open() changes it; the destructor puts
        // this value back so that later tests do not inherit it.
        saved_language_ = process_resolved_ui_language();
        allow_pickers(true);
    }
    ~ColorFieldFixture() override {
        // The window and form handles go before the App they belong to; open() resets them in the
        // same order.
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

    // May be called several times in one test, as the loops over languages and themes do. Stored
    // values and writes_ carry over from one call to the next, so a count of writes covers the
    // whole test. The ASSERTs here leave only open(), not the calling test.
    void open(UiLanguageCode language = UiLanguageCode::English, bool dark = false,
              bool shown = false) {
        set_process_resolved_ui_language(language);
        window_.reset();
        form_.reset();
        app_.reset();
        app_.emplace();
        // The app reads its time from now_, which stands still until save() moves it on.
        app_->set_clock([this] { return now_; });
        uikit::WindowOptions options;
        options.centered_size = {420, 460};
        options.show = shown;
        options.focus = shown;
        const ThemeTokens& theme = dark ? tokens_.themes.dark : tokens_.themes.light;
        auto opened = app_->open_window<ColorFieldRoot>(options, [&](Window& window, App& app) {
            // The form needs the window's handle, so it is made inside the window's builder; the
            // fixture and the root then share the same entity.
            form_ = new_settings_form(app, window.handle(), core_settings_host(host_.core), tokens_,
                                      dark, std::nullopt);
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
        // with_form() drops the result of the update, so a callback that never ran would go
        // unnoticed; starting from an error makes the check below fail in that case.
        Expected<void, std::string> loaded = std::unexpected(std::string("not run"));
        with_form([&](SettingsForm& f, Window& w, Context<SettingsForm>& cx) {
            loaded = load_settings_form(f, "global", w, cx);
            // Count the writes that reach the core.
            f.write_queue->update_call = [this](const SettingsHost& host, const Json& request) {
                // The request is noted and then still passed to the core, so stored_value() can
                // confirm it. The wrapper is installed after the load, so writes_ starts with what
                // the test itself causes.
                writes_.push_back(request);
                return core_settings_form_update(host, request);
            };
        });
        ASSERT_TRUE(loaded.has_value()) << loaded.error();
        draw();
    }

    // Nests the form's update in the window's, so that fn gets the form, the window and the
    // context together. It does not redraw; a caller that needs the new frame calls draw()
    // afterwards.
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
        // Redrawing after each event lets the next one meet the layout this one produced, such as
        // a popup that has just opened.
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
    // Matches a whole id or the end of a path after a slash: "settings-color-popup" finds
    // "root/settings-color-popup" but not "root/my-settings-color-popup". The first match wins,
    // and an element absent from the last frame gives nullopt.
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
        // Stops this helper alone; the test goes on after a missing element, with the failure
        // recorded.
        ASSERT_TRUE(found.has_value()) << id;
        click_at(found->bounds.center());
    }
    std::string swatch_id() const { return "pick-color-" + std::string(kKey); }
    const widgets::SearchInput& input() {
        return form().text_inputs.at(std::string(kKey)).read(*app_);
    }
    // Asks the form afresh on each call, so nullopt means that the popup is closed now.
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
    // Draws before each check, so a condition may look at elements as well as at state. Callers
    // must test the result, since false means the condition was not met.
    bool wait_until(const std::function<bool()>& condition) {
        return app_->foreground().run_until([&] {
            draw();
            return condition();
        });
    }
    // Waits for the form's writes and the recent-colour task.
    void settle() {
        ASSERT_TRUE(wait_until([&] {
            // Both must hold in the same check. Tests that expect no write settle too, so that a
            // queued write is counted before they look at writes_.
            return !settings_form_saving(form()) && app_->background().jobs_in_flight() == 0;
        })) << "the form's writes never settled";
    }
    // Reads from the core rather than from the form, which shows that a write arrived and not just
    // that the input changed. A key missing from the reply gives a null Json.
    Json stored_value() {
        const Json reply = get_settings_form(host_.core, Json{{"configId", "global"}}).value();
        for (const Json& field : reply.at("fields")) {
            if (field.value("key", "") == kKey) {
                return field.at("value");
            }
        }
        return Json();
    }
    // Replaces the text directly, without key events, then redraws so that the swatch is drawn
    // from the new text.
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
    // Only writes the picture, without comparing it; a repeated name replaces the earlier file.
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

    // The picker the host's platform answers with (set before open()).
    void use_picker(std::shared_ptr<platform::ScreenColorPicker> picker) {
        host_.core.platform->screen_color_picker = std::move(picker);
    }

    // Declared first and so destroyed last: the form's settings host is made from host_.core.
    test::SettingsTestHost host_;
    DesignTokens tokens_;
    std::vector<Json> writes_;
    uikit::Instant now_ = std::chrono::steady_clock::now();
    std::optional<App> app_;
    std::optional<Entity<SettingsForm>> form_;
    std::optional<uikit::WindowHandle<ColorFieldRoot>> window_;
    UiLanguageCode saved_language_ = UiLanguageCode::English;
};

}  // namespace qm::color_field_test
