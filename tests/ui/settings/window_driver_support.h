#pragma once
// What the settings test windows share: a real host whose data root is a fresh test folder, the
// built-in design tokens, the process language put back after each test, and the driving of one
// window through its input path (drawing, waiting, finding elements by id, synthetic clicks and
// keys, pictures, and real clicks and keys with xdotool under scripts/with-xvfb). A fixture
// names the window it drives; a window that is not open (or not yet opened) is drawn as nothing
// and shows no elements.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "assets/embedded_assets.h"
#include "core/config/service/settings_form_service.h"
#include "core/config/ui_language/process_ui_language.h"
#include "tests/core/config/service/settings_test_host.h"
#include "tests/support/test_root.h"
#include "tests/support/x11_witness.h"
#include "ui/preview/design_tokens.h"
#include "ui/settings/settings_form.h"
#include "uikit/app.h"
#include "uikit/input_events.h"
#include "uikit/native_window.h"
#include "uikit/window.h"

namespace qm::settings_test {

// The value of the form's field `key` as the form holds it (null when there is none).
inline Json form_field_value(const SettingsForm& form, std::string_view key) {
    const Json* field = find_form_field(form, key);
    return field != nullptr && field->contains("value") ? field->at("value") : Json();
}

// The value of field `key` in a settings form reply (null when there is none).
inline Json form_reply_value(const Json& reply, std::string_view key) {
    if (const auto fields = reply.find("fields"); fields != reply.end() && fields->is_array()) {
        for (const Json& field : *fields) {
            if (field.is_object() && field.value("key", "") == key)
                return field.contains("value") ? field.at("value") : Json();
        }
    }
    return Json();
}

// Whether an element's global id names the element `id`: it is `id`, or its last part is.
inline bool names_element(std::string_view global_id, std::string_view id) {
    return global_id == id || (global_id.size() > id.size() && global_id.ends_with(id) &&
                               global_id[global_id.size() - id.size() - 1] == '/');
}

class WindowDriverFixture : public ::testing::Test {
protected:
    // Pictures go to <test root>/<picture_folder>.
    explicit WindowDriverFixture(std::string picture_folder)
        : picture_folder_(std::move(picture_folder)) {
        auto tokens = load_design_tokens(assets::design_tokens_document());
        EXPECT_TRUE(tokens.has_value()) << tokens.error();
        if (tokens)
            tokens_ = *tokens;
        saved_language_ = process_resolved_ui_language();
        saved_language_setting_ = process_ui_language();
        park_desktop_pointer();
    }
    // The fixture closes its window and app before this puts the language back.
    ~WindowDriverFixture() override {
        set_process_resolved_ui_language(saved_language_);
        set_process_ui_language(saved_language_setting_);
    }

    // The window the helpers drive (a default handle while there is none).
    virtual uikit::AnyWindowHandle driven_window() const = 0;

    // The process shows `language`, and the core labels its forms and pages in it.
    static void set_language(UiLanguageCode language) {
        set_process_ui_language(language);
        set_process_resolved_ui_language(language);
    }

    // ----- Drawing and waiting

    void draw() {
        (void)driven_window().update(*app_, [](uikit::Window& w, uikit::App& app) { w.draw(app); });
    }
    // Runs the loop, drawing between turns, until `condition` holds (the forms' refresh timers
    // keep the loop from ever being idle). False after `bound`.
    bool wait_until(const std::function<bool()>& condition,
                    std::chrono::milliseconds bound = std::chrono::seconds(10)) {
        return app_->foreground().run_until(
            [&] {
                draw();
                return condition();
            },
            bound);
    }

    // ----- Elements

    std::vector<uikit::InspectedElement> elements() {
        return driven_window()
            .update(*app_, [](uikit::Window& w, uikit::App&) { return w.inspect(); })
            .value_or(std::vector<uikit::InspectedElement>{});
    }
    // The element whose own id (the last part of its global id) is `id`.
    std::optional<uikit::InspectedElement> element(std::string_view id) {
        for (uikit::InspectedElement& e : elements()) {
            if (names_element(e.id, id))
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
        (void)driven_window().update(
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

    // The form of `config_id` as the core reads it now.
    Json stored_form(std::string_view config_id) {
        auto reply = get_settings_form(host_.core, Json{{"configId", std::string(config_id)}});
        EXPECT_TRUE(reply.has_value()) << config_id;
        return reply ? *reply : Json();
    }
    // A configuration file of the data root as JSON (null when missing or not JSON).
    Json stored_file(std::string_view name) const {
        return test::read_json_file(host_.config_file(name));
    }

    // ----- Pictures

    // The window's picture as it draws now (empty when it is not open).
    uikit::RgbaImage picture() {
        uikit::RgbaImage image;
        (void)driven_window().update(
            *app_, [&](uikit::Window& w, uikit::App&) { image = w.render_to_image(); });
        return image;
    }
    // Writes the window's picture to <test root>/<picture folder>/<name>.png.
    void save_picture(const std::string& name) {
        const std::filesystem::path folder =
            std::filesystem::path(test::test_root()) / picture_folder_;
        std::filesystem::create_directories(folder);
        EXPECT_TRUE(picture().save_png((folder / (name + ".png")).string()).has_value()) << name;
    }

    // ----- On the X server

    static bool on_x_server() {
        const char* platform = std::getenv("QT_QPA_PLATFORM");
        return platform != nullptr && std::string_view(platform) == "xcb";
    }
    // On an X server the desktop's pointer is a second source of pointer input: a window that
    // maps under it (the screen's centre at the server's start, or where an earlier test
    // clicked) gets an enter at that place, and on a loaded machine the map, and so the enter,
    // may come after a synthetic move and take the window's pointer away from where the test
    // put it. The pointer waits in the screen's bottom right corner, where the windows the
    // tests open do not reach, before the fixture opens any. The location is read back on the
    // connection that moved it, so the server has moved it when xdotool returns (its --sync
    // waits for a motion that never comes when the pointer is there already).
    static void park_desktop_pointer() {
        if (!on_x_server())
            return;
        int width = 0;
        int height = 0;
        std::istringstream(test::output_of("xdotool getdisplaygeometry")) >> width >> height;
        ASSERT_GT(width, 0) << "xdotool cannot read the screen's size";
        ASSERT_GT(height, 0) << "xdotool cannot read the screen's size";
        const std::string x = std::to_string(width - 1);
        const std::string y = std::to_string(height - 1);
        const std::string at =
            test::output_of("xdotool mousemove " + x + " " + y + " getmouselocation --shell");
        ASSERT_NE(at.find("X=" + x + "\nY=" + y + "\n"), std::string::npos)
            << "xdotool did not park the pointer: " << at;
    }
    std::uint32_t x_id() {
        return driven_window()
            .update(*app_, [](uikit::Window& w,
                              uikit::App&) { return w.native().x11_window_id().value_or(0); })
            .value_or(0);
    }
    float scale() {
        return driven_window()
            .update(*app_, [](uikit::Window& w, uikit::App&) { return w.scale_factor(); })
            .value_or(1.0f);
    }
    // Waits until the window is mapped.
    void wait_until_mapped() {
        ASSERT_TRUE(on_x_server()) << "needs an X server: run under scripts/with-xvfb";
        ASSERT_TRUE(wait_until([&] {
            return x_id() != 0 &&
                   test::output_of("xwininfo -id " + std::to_string(x_id())).find("IsViewable") !=
                       std::string::npos;
        })) << "the window was never mapped";
    }
    // Waits until the window holds the focus.
    void wait_until_active() {
        ASSERT_TRUE(wait_until([&] {
            return driven_window()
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
    std::optional<uikit::App> app_;

private:
    std::string picture_folder_;
    UiLanguageCode saved_language_ = UiLanguageCode::English;
    UiLanguageCode saved_language_setting_ = UiLanguageCode::English;
};

}  // namespace qm::settings_test
