#pragma once
// A test window that hosts one settings form alone: the form of one config id, or an embedded
// form restricted to a few keys, drawn on the theme's background over a real host whose data
// root is a fresh test folder. The fixture drives the window as window_driver_support.h does,
// waits for the form's writes to settle and reads the stored configuration back through the
// core.
//
// Offscreen (the unit binary) the window is hidden and input is synthetic. Under
// scripts/with-xvfb (QT_QPA_PLATFORM=xcb) `FormWindowOptions::shown` maps and activates the
// window, and the `desktop_*` helpers drive it with xdotool through the X server.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/ui/settings/window_driver_support.h"
#include "ui/app/window_hosts/core_settings_host.h"
#include "ui/settings/settings_field_install.h"
#include "ui/settings/settings_form.h"
#include "ui/settings/settings_form_refresh.h"
#include "ui/theme/theme_colors.h"
#include "ui/widgets/search_input.h"
#include "uikit/app.h"
#include "uikit/div.h"
#include "uikit/input_events.h"
#include "uikit/native_window.h"
#include "uikit/window.h"

namespace qm::settings_test {

// The window's root: the form filling the window on the theme's background.
struct FormWindowRoot {
    std::optional<uikit::Entity<SettingsForm>> form;
    uikit::Rgba background;
    uikit::Rgba text;

    uikit::AnyElement render(uikit::Window&, uikit::Context<FormWindowRoot>&) {
        uikit::Div root = uikit::div()
                              .id("settings-content")
                              .size_full()
                              .p(uikit::px(16))
                              .bg(background)
                              .text_color(text)
                              .flex()
                              .flex_col();
        if (form)
            root.child(uikit::AnyView(*form));
        return root;
    }
};

struct FormWindowOptions {
    std::string config_id = "clip";
    // Set for an embedded form: only these keys, in this order.
    std::optional<std::vector<std::string>> key_filter;
    bool dark = false;
    UiLanguageCode language = UiLanguageCode::English;
    uikit::Size size{640, 900};
    // Map and activate the window (only under an X server).
    bool shown = false;
};

class FormWindowFixture : public WindowDriverFixture {
protected:
    FormWindowFixture() : WindowDriverFixture("settings-form") {}
    ~FormWindowFixture() override {
        window_.reset();
        form_.reset();
        app_.reset();
    }

    uikit::AnyWindowHandle driven_window() const override {
        return window_ ? window_->any() : uikit::AnyWindowHandle();
    }

    // The host the form is built over: the shipped one over the test host, unless a test gives
    // the form another.
    virtual std::shared_ptr<const SettingsHost> form_host() const {
        return core_settings_host(host_.core);
    }

    // Opens the window with a new form and loads the form of the options' config id.
    void open(const FormWindowOptions& options) {
        options_ = options;
        set_language(options.language);
        window_.reset();
        form_.reset();
        app_.reset();
        app_.emplace();
        uikit::WindowOptions window_options;
        window_options.centered_size = options.size;
        window_options.show = options.shown;
        window_options.focus = options.shown;
        window_options.title = "settings form " + options.config_id;
        const ThemeTokens& palette = options.dark ? tokens_.themes.dark : tokens_.themes.light;
        auto opened = app_->open_window<FormWindowRoot>(
            window_options, [&](uikit::Window& window, uikit::App& app) {
                form_ = new_settings_form(app, window.handle(), form_host(), tokens_, options.dark,
                                          options.key_filter);
                return app.make<FormWindowRoot>([&](uikit::Context<FormWindowRoot>&) {
                    return FormWindowRoot{form_, theme_color_hsla(palette.background),
                                          theme_color_hsla(palette.text)};
                });
            });
        ASSERT_TRUE(opened.has_value()) << opened.error();
        window_ = *opened;
        Expected<void, std::string> loaded = std::unexpected(std::string("not run"));
        with_form([&](SettingsForm& f, uikit::Window& w, uikit::Context<SettingsForm>& cx) {
            loaded = load_settings_form(f, options.config_id, w, cx);
        });
        ASSERT_TRUE(loaded.has_value()) << loaded.error();
        draw();
        if (options.shown) {
            ASSERT_NO_FATAL_FAILURE(show_on_desktop());
        }
    }

    // ----- The form

    const SettingsForm& form() const { return form_->read(*app_); }
    // Runs `fn` on the form inside the window (for calls that need both).
    template <class F>
    void with_form(F&& fn) {
        (void)window_->any().update(*app_, [&](uikit::Window& w, uikit::App& app) {
            app.update(*form_,
                       [&](SettingsForm& f, uikit::Context<SettingsForm>& cx) { fn(f, w, cx); });
        });
    }
    // The value of the form's field `key` as the form holds it (null when there is none).
    Json field_value(std::string_view key) const { return form_field_value(form(), key); }
    // The text of the field's input, and the input's text replaced as typing would.
    std::string input_text(const std::string& key) {
        return form().text_inputs.at(key).read(*app_).text();
    }
    void type_into(const std::string& key, const std::string& text) {
        app_->update(form().text_inputs.at(key),
                     [&](widgets::SearchInput& input, uikit::Context<widgets::SearchInput>& icx) {
                         widgets::set_input_text(input, text, icx);
                     });
    }

    // Waits until the form writes nothing and no background job is left.
    void settle() {
        ASSERT_TRUE(wait_until([&] {
            return !settings_form_saving(form()) && app_->background().jobs_in_flight() == 0;
        })) << "the form's writes never settled";
        draw();
    }

    // ----- What the core stored

    // The form of `config_id` (the fixture's id by default) as the core reads it now.
    Json stored_form(std::string_view config_id = {}) {
        return WindowDriverFixture::stored_form(config_id.empty() ? options_.config_id
                                                                  : std::string(config_id));
    }
    // The value of field `key` in the stored form (null when there is none).
    Json stored_value(std::string_view key, std::string_view config_id = {}) {
        return form_reply_value(stored_form(config_id), key);
    }

    // ----- On the X server (FormWindowOptions::shown)

    // Waits until the window is mapped, then asks for the focus and waits until it has it.
    void show_on_desktop() {
        ASSERT_NO_FATAL_FAILURE(wait_until_mapped());
        (void)window_->any().update(
            *app_, [](uikit::Window& w, uikit::App&) { (void)w.native().request_activation(); });
        ASSERT_NO_FATAL_FAILURE(wait_until_active());
    }

    FormWindowOptions options_;
    std::optional<uikit::Entity<SettingsForm>> form_;
    std::optional<uikit::WindowHandle<FormWindowRoot>> window_;
};

}  // namespace qm::settings_test
