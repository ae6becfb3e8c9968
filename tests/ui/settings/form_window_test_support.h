#pragma once
// A test window that hosts one settings form (a stand-in for the settings window, which is not
// built yet): the form of one config id, or an embedded form restricted to a few keys, drawn on
// the theme's background over a real host whose data root is a fresh test folder. The fixture
// finds elements by id, clicks and types through the window's input path, waits for the form's
// writes to settle, reads the stored configuration back through the core and writes pictures
// under the test root.
//
// Offscreen (the unit binary) the window is hidden and input is synthetic. Under
// scripts/with-xvfb (QT_QPA_PLATFORM=xcb) `FormWindowOptions::shown` maps and activates the
// window, and the `desktop_*` helpers drive it with xdotool through the X server.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "assets/embedded_assets.h"
#include "core/config/service/settings_form_service.h"
#include "core/config/ui_language/process_ui_language.h"
#include "tests/core/config/service/settings_test_host.h"
#include "tests/support/test_root.h"
#include "tests/support/x11_witness.h"
#include "ui/preview/design_tokens.h"
#include "ui/settings/settings_field_install.h"
#include "ui/settings/settings_form.h"
#include "ui/settings/settings_form_refresh.h"
#include "ui/theme/theme_colors.h"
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

class FormWindowFixture : public ::testing::Test {
protected:
    FormWindowFixture() {
        auto tokens = load_design_tokens(assets::design_tokens_document());
        EXPECT_TRUE(tokens.has_value()) << tokens.error();
        if (tokens)
            tokens_ = *tokens;
        saved_language_ = process_resolved_ui_language();
        saved_language_setting_ = process_ui_language();
    }
    ~FormWindowFixture() override {
        window_.reset();
        form_.reset();
        app_.reset();
        set_process_resolved_ui_language(saved_language_);
        set_process_ui_language(saved_language_setting_);
    }

    // Opens the window with a new form and loads the form of the options' config id.
    void open(const FormWindowOptions& options) {
        options_ = options;
        // The process shows the language and the core labels its forms in it.
        set_process_ui_language(options.language);
        set_process_resolved_ui_language(options.language);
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
                form_ = new_settings_form(app, window.handle(), host_.core, tokens_, options.dark,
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
    Json field_value(std::string_view key) const {
        const Json* field = find_form_field(form(), key);
        return field != nullptr && field->contains("value") ? field->at("value") : Json();
    }

    // ----- Drawing and waiting

    void draw() {
        (void)window_->any().update(*app_, [](uikit::Window& w, uikit::App& app) { w.draw(app); });
    }
    // Runs the loop, drawing between turns, until `condition` holds (the form's refresh timer
    // keeps the loop from ever being idle). False after `bound`.
    bool wait_until(const std::function<bool()>& condition,
                    std::chrono::milliseconds bound = std::chrono::seconds(10)) {
        return app_->foreground().run_until(
            [&] {
                draw();
                return condition();
            },
            bound);
    }
    // Waits until the form writes nothing and no background job is left.
    void settle() {
        ASSERT_TRUE(wait_until([&] {
            return !settings_form_saving(form()) && app_->background().jobs_in_flight() == 0;
        })) << "the form's writes never settled";
        draw();
    }

    // ----- Elements

    std::vector<uikit::InspectedElement> elements() {
        return window_->any()
            .update(*app_, [](uikit::Window& w, uikit::App&) { return w.inspect(); })
            .value();
    }
    // The element whose own id (the last part of its global id) is `id`.
    std::optional<uikit::InspectedElement> element(std::string_view id) {
        for (uikit::InspectedElement& e : elements()) {
            if (e.id == id || (e.id.size() > id.size() && e.id.ends_with(id) &&
                               e.id[e.id.size() - id.size() - 1] == '/'))
                return e;
        }
        return std::nullopt;
    }
    // The centre of the element in window coordinates (logical pixels).
    std::optional<uikit::Point> center_of(std::string_view id) {
        const auto found = element(id);
        if (!found)
            return std::nullopt;
        return found->bounds.center();
    }
    // Whether any element draws a text containing `text`.
    bool shows_text(std::string_view text) {
        for (const uikit::InspectedElement& e : elements()) {
            if (e.text && e.text->find(text) != std::string::npos)
                return true;
        }
        return false;
    }

    // ----- Synthetic input (offscreen)

    void dispatch(const uikit::InputEvent& event) {
        (void)window_->any().update(
            *app_, [&](uikit::Window& w, uikit::App& app) { return w.dispatch_input(event, app); });
        draw();
    }
    void move_to(uikit::Point at) { dispatch(uikit::MouseMoveEvent{at, std::nullopt, {}}); }
    void click_at(uikit::Point at) {
        move_to(at);
        dispatch(uikit::MouseDownEvent{uikit::MouseButton::Left, at, {}, 1, false});
        dispatch(uikit::MouseUpEvent{uikit::MouseButton::Left, at, {}, 1});
    }
    // A left click on the centre of the element; fails the test when there is none.
    void click(std::string_view id) {
        const auto at = center_of(id);
        ASSERT_TRUE(at.has_value()) << "no element " << id;
        click_at(*at);
    }
    void hover(std::string_view id) {
        const auto at = center_of(id);
        ASSERT_TRUE(at.has_value()) << "no element " << id;
        move_to(*at);
    }
    // One key press: `key` is a uikit key name ("enter", "escape", "tab", "a"), `modifiers` as
    // the keystroke holds them.
    void press(std::string key, uikit::Modifiers modifiers = {},
               std::optional<std::string> key_char = std::nullopt) {
        dispatch(
            uikit::KeyDownEvent{uikit::Keystroke{modifiers, std::move(key), std::move(key_char)}});
    }
    // Types text one key press per character.
    void type_keys(std::string_view text) {
        for (const char c : text)
            press(std::string(1, c), {}, std::string(1, c));
    }

    // ----- What the core stored

    // The form of `config_id` (the fixture's id by default) as the core reads it now.
    Json stored_form(std::string_view config_id = {}) {
        const std::string id = config_id.empty() ? options_.config_id : std::string(config_id);
        auto reply = get_settings_form(host_.core, Json{{"configId", id}});
        EXPECT_TRUE(reply.has_value()) << id;
        return reply ? *reply : Json();
    }
    // The value of field `key` in the stored form (null when there is none).
    Json stored_value(std::string_view key, std::string_view config_id = {}) {
        const Json reply = stored_form(config_id);
        if (const auto fields = reply.find("fields"); fields != reply.end() && fields->is_array()) {
            for (const Json& field : *fields) {
                if (field.is_object() && field.value("key", "") == key)
                    return field.contains("value") ? field.at("value") : Json();
            }
        }
        return Json();
    }
    // A configuration file of the data root as JSON (null when missing or not JSON).
    Json stored_file(std::string_view name) const {
        return test::read_json_file(host_.config_file(name));
    }

    // ----- Pictures

    // Writes the window's picture to <test root>/settings-form/<name>.png.
    void save_picture(const std::string& name) {
        const std::filesystem::path folder =
            std::filesystem::path(test::test_root()) / "settings-form";
        std::filesystem::create_directories(folder);
        uikit::RgbaImage image;
        (void)window_->any().update(
            *app_, [&](uikit::Window& w, uikit::App&) { image = w.render_to_image(); });
        EXPECT_TRUE(image.save_png((folder / (name + ".png")).string()).has_value()) << name;
    }

    // ----- On the X server (FormWindowOptions::shown)

    static bool on_x_server() {
        const char* platform = std::getenv("QT_QPA_PLATFORM");
        return platform != nullptr && std::string_view(platform) == "xcb";
    }
    std::uint32_t x_id() {
        return window_->any()
            .update(*app_, [](uikit::Window& w,
                              uikit::App&) { return w.native().x11_window_id().value_or(0); })
            .value_or(0);
    }
    float scale() {
        return window_->any()
            .update(*app_, [](uikit::Window& w, uikit::App&) { return w.scale_factor(); })
            .value_or(1.0f);
    }
    // Waits until the window is mapped and active.
    void show_on_desktop() {
        ASSERT_TRUE(on_x_server()) << "shown needs an X server: run under scripts/with-xvfb";
        ASSERT_TRUE(wait_until([&] {
            return x_id() != 0 &&
                   test::output_of("xwininfo -id " + std::to_string(x_id())).find("IsViewable") !=
                       std::string::npos;
        })) << "the window was never mapped";
        (void)window_->any().update(
            *app_, [](uikit::Window& w, uikit::App&) { (void)w.native().request_activation(); });
        ASSERT_TRUE(wait_until([&] {
            return window_->any()
                .update(*app_, [](uikit::Window& w, uikit::App&) { return w.is_window_active(); })
                .value_or(false);
        })) << "the window never got the focus";
    }
    // A real click (xdotool) on the centre of the element, in the window's device pixels.
    void desktop_click(std::string_view id) {
        const auto at = center_of(id);
        ASSERT_TRUE(at.has_value()) << "no element " << id;
        const float s = scale();
        test::output_of("xdotool mousemove --window " + std::to_string(x_id()) + " " +
                        std::to_string(static_cast<int>(at->x * s)) + " " +
                        std::to_string(static_cast<int>(at->y * s)) + " click 1");
    }
    // Real key presses (xdotool key syntax: "ctrl+alt+d", "Escape").
    static void desktop_keys(std::string_view keys) {
        test::output_of("xdotool key " + std::string(keys));
    }
    static void desktop_type(std::string_view text) {
        test::output_of("xdotool type --delay 20 '" + std::string(text) + "'");
    }

    test::SettingsTestHost host_;
    DesignTokens tokens_;
    FormWindowOptions options_;
    std::optional<uikit::App> app_;
    std::optional<uikit::Entity<SettingsForm>> form_;
    std::optional<uikit::WindowHandle<FormWindowRoot>> window_;
    UiLanguageCode saved_language_ = UiLanguageCode::English;
    UiLanguageCode saved_language_setting_ = UiLanguageCode::English;
};

}  // namespace qm::settings_test
