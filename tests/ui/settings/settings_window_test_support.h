#pragma once
// The settings window under test: a real host whose data root is a fresh test folder, the
// built-in design tokens, and the window opened through the history window's slot
// (open_or_focus_settings_window) as the program opens it. The fixture pumps the app until a
// condition holds, updates the window's state inside the window, finds elements by id in the
// last laid-out frame, clicks, types and presses keys through the window's input path, waits for
// every form's writes to settle and reads the stored configuration back through the core.
//
// Offscreen (the unit binary) input is synthetic. Under scripts/with-xvfb (QT_QPA_PLATFORM=xcb)
// `show_on_desktop` waits until the window is mapped and active, and the `desktop_*` helpers
// drive it with xdotool through the X server.
//
// `FakeDataPage` stands in for the management view on the "dataLocation" page: its flags are
// set by the test, and it records the leave notifications it gets.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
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
#include "ui/settings/settings_form_refresh.h"
#include "ui/settings/settings_window.h"
#include "uikit/app.h"
#include "uikit/detail/qt_native.h"
#include "uikit/div.h"
#include "uikit/input_events.h"
#include "uikit/native_window.h"
#include "uikit/window.h"

namespace qm::settings_test {

// A data page whose state the test sets. Shared between the test and the window.
class FakeDataPage : public SettingsDataPage {
public:
    uikit::AnyElement render(uikit::Window&, uikit::App&) override {
        return uikit::div().id("fake-data-page").w_full().h(uikit::px(120));
    }
    bool path_input_composing(const uikit::App&) const override { return composing; }
    uikit::FocusHandle path_input_focus(uikit::App& app) override {
        if (!focus)
            focus.emplace(app);
        return *focus;
    }
    bool folder_choice_open() const override { return folder_open; }
    bool data_operation_running() const override { return operation_running; }
    std::optional<std::string> messages() const override { return message; }
    void set_leave(bool leaving, uikit::App&) override { leave_calls.push_back(leaving); }
    void set_look(const DesignTokens&, bool is_dark, uikit::App&) override {
        ++look_calls;
        dark = is_dark;
    }
    uikit::Subscription observe(std::function<void(uikit::App&)> changed) override {
        auto observer = std::make_shared<std::function<void(uikit::App&)>>(std::move(changed));
        observers.push_back(observer);
        return uikit::Subscription([this, weak = std::weak_ptr(observer)] {
            std::erase_if(observers, [&](const auto& o) { return o == weak.lock(); });
        });
    }
    // Reports a change of the page's state to its observers.
    void notify(uikit::App& app) {
        const auto current = observers;
        for (const auto& observer : current)
            (*observer)(app);
    }

    bool composing = false;
    bool folder_open = false;
    bool operation_running = false;
    std::optional<std::string> message;
    std::optional<uikit::FocusHandle> focus;
    // Every set_leave, in order.
    std::vector<bool> leave_calls;
    int look_calls = 0;
    bool dark = false;
    std::vector<std::shared_ptr<std::function<void(uikit::App&)>>> observers;
};

struct SettingsWindowOptions {
    // The page the window opens at (a page id as settings_page_for_route gives it); none: the
    // first page.
    std::optional<std::string> page;
    bool dark = false;
    UiLanguageCode language = UiLanguageCode::English;
    // Set: the "dataLocation" page shows this fake (made once per window), else the refusal of a
    // process without the management view.
    std::shared_ptr<FakeDataPage> data_page;
};

class SettingsWindowFixture : public ::testing::Test {
protected:
    SettingsWindowFixture() {
        auto tokens = load_design_tokens(assets::design_tokens_document());
        EXPECT_TRUE(tokens.has_value()) << tokens.error();
        if (tokens)
            tokens_ = *tokens;
        saved_language_ = process_resolved_ui_language();
        saved_language_setting_ = process_ui_language();
    }
    ~SettingsWindowFixture() override {
        slot_.window.reset();
        app_.reset();
        set_process_resolved_ui_language(saved_language_);
        set_process_ui_language(saved_language_setting_);
    }

    // Opens the window through a new app and a fresh slot; the open's error text fails the test.
    void open(const SettingsWindowOptions& options = {}) {
        options_ = options;
        set_language(options.language);
        slot_.window.reset();
        app_.reset();
        app_.emplace();
        env_ = SettingsWindowEnvironment{host_.core, unavailable_settings_data_pages()};
        if (options.data_page) {
            env_.data_pages = [page = options.data_page](const HostCore&, const DesignTokens&, bool,
                                                         uikit::Window&, uikit::App&)
                -> Expected<std::shared_ptr<SettingsDataPage>, std::string> { return page; };
        }
        const std::optional<std::string> error =
            open_or_focus_settings_window(slot_, *app_, env_, tokens_, options.dark, options.page);
        ASSERT_FALSE(error.has_value()) << *error;
        ASSERT_TRUE(slot_.window.has_value()) << "the slot holds no window after the open";
        draw();
    }
    // Asks the slot again (the history window's second open request); its error text, if any.
    std::optional<std::string> reopen(std::optional<std::string> page,
                                      std::optional<bool> dark = std::nullopt) {
        return open_or_focus_settings_window(slot_, *app_, env_, tokens_,
                                             dark.value_or(options_.dark), std::move(page));
    }
    // The process shows `language`, and the core labels its forms and pages in it.
    static void set_language(UiLanguageCode language) {
        set_process_ui_language(language);
        set_process_resolved_ui_language(language);
    }

    // ----- The window

    uikit::App& app() { return *app_; }
    const uikit::WindowHandle<SettingsWindow>& handle() const { return *slot_.window; }
    bool window_open() { return slot_.window && slot_.window->is_open(*app_); }
    // The window's state (read outside any update).
    const SettingsWindow& window() {
        auto root = handle().root_view(*app_);
        EXPECT_TRUE(root.has_value()) << "the settings window is gone";
        return app_->read(*root);
    }
    // Runs fn(SettingsWindow&, Window&, Context<SettingsWindow>&) inside an update of the window
    // and returns its result (by value: the update's own result is gone once this returns).
    template <class F>
    auto with_window(F&& fn) {
        auto result = handle().update(*app_, std::forward<F>(fn));
        EXPECT_TRUE(result.has_value()) << "the settings window is gone";
        return std::move(result).value();
    }
    // The window's form of `config_id`, when it has one.
    std::optional<uikit::Entity<SettingsForm>> form_entity(std::string_view config_id) {
        const auto& forms = window().forms;
        const auto it = forms.find(std::string(config_id));
        if (it == forms.end())
            return std::nullopt;
        return it->second;
    }
    // The window's form of `config_id`; fails the test when there is none.
    const SettingsForm& form(std::string_view config_id) {
        const auto entity = form_entity(config_id);
        EXPECT_TRUE(entity.has_value()) << "no form " << config_id;
        return app_->read(*entity);
    }
    // Runs fn(SettingsForm&, Window&, Context<SettingsForm>&) on the form of `config_id` inside
    // the window.
    template <class F>
    void with_form(std::string_view config_id, F&& fn) {
        const auto entity = form_entity(config_id);
        ASSERT_TRUE(entity.has_value()) << "no form " << config_id;
        (void)handle().any().update(*app_, [&](uikit::Window& w, uikit::App& a) {
            a.update(*entity,
                     [&](SettingsForm& f, uikit::Context<SettingsForm>& cx) { fn(f, w, cx); });
        });
    }
    // The value of a form's field `key` as the form holds it (null when there is none).
    Json field_value(std::string_view config_id, std::string_view key) {
        const Json* field = find_form_field(form(config_id), key);
        return field != nullptr && field->contains("value") ? field->at("value") : Json();
    }
    // The text of the window's search input.
    std::string search_text() { return app_->read(window().search_input).text(); }
    // The native title of the window.
    std::string native_title() {
        return handle()
            .any()
            .update(*app_,
                    [](uikit::Window& w, uikit::App&) {
                        return uikit::detail::qt_window(w.native()).title().toStdString();
                    })
            .value_or(std::string());
    }

    // ----- Drawing and waiting

    void draw() {
        if (!window_open())
            return;
        (void)handle().any().update(*app_, [](uikit::Window& w, uikit::App& app) { w.draw(app); });
    }
    // Runs the loop, drawing between turns, until `condition` holds (the window's ticker keeps
    // the loop from ever being idle). False after `bound`.
    bool wait_until(const std::function<bool()>& condition,
                    std::chrono::milliseconds bound = std::chrono::seconds(10)) {
        return app_->foreground().run_until(
            [&] {
                draw();
                return condition();
            },
            bound);
    }
    // True while a form of the window writes (a queued or running write, a pick, a category
    // undo) or a background job runs.
    bool writes_pending() {
        if (!window_open())
            return app_->background().jobs_in_flight() != 0;
        for (const auto& [id, entity] : window().forms) {
            if (settings_form_saving(app_->read(entity)))
                return true;
        }
        return app_->background().jobs_in_flight() != 0;
    }
    // Waits until no form of the window writes and no background job is left.
    void settle() {
        ASSERT_TRUE(wait_until([&] { return !writes_pending(); }))
            << "the forms' writes never settled";
        draw();
    }
    // Waits until the search preload has delivered (or failed) every page.
    void wait_for_preload() {
        ASSERT_TRUE(wait_until([&] {
            return !window().schema_loading && app_->background().jobs_in_flight() == 0;
        })) << "the search preload never finished";
        draw();
    }

    // ----- Elements

    std::vector<uikit::InspectedElement> elements() {
        return handle()
            .any()
            .update(*app_, [](uikit::Window& w, uikit::App&) { return w.inspect(); })
            .value_or(std::vector<uikit::InspectedElement>{});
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
    // The ids (own ids) of the elements whose own id starts with `prefix`, in paint order.
    std::vector<std::string> element_ids_with_prefix(std::string_view prefix) {
        std::vector<std::string> ids;
        for (const uikit::InspectedElement& e : elements()) {
            const std::size_t slash = e.id.rfind('/');
            std::string own = slash == std::string::npos ? e.id : e.id.substr(slash + 1);
            if (own.starts_with(prefix))
                ids.push_back(std::move(own));
        }
        return ids;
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
        (void)handle().any().update(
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
    // Gives the keyboard focus to the search input.
    void focus_search() {
        with_window([](SettingsWindow& s, uikit::Window& w, uikit::Context<SettingsWindow>& cx) {
            cx.app().read(s.search_input).focus_handle.focus(w);
        });
        draw();
    }

    // ----- What the core stored

    // The form of `config_id` as the core reads it now.
    Json stored_form(std::string_view config_id) {
        auto reply = get_settings_form(host_.core, Json{{"configId", std::string(config_id)}});
        EXPECT_TRUE(reply.has_value()) << config_id;
        return reply ? *reply : Json();
    }
    // The value of field `key` in the stored form of `config_id` (null when there is none).
    Json stored_value(std::string_view config_id, std::string_view key) {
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

    // Writes the window's picture to <test root>/settings-window/<name>.png.
    void save_picture(const std::string& name) {
        const std::filesystem::path folder =
            std::filesystem::path(test::test_root()) / "settings-window";
        std::filesystem::create_directories(folder);
        uikit::RgbaImage image;
        (void)handle().any().update(
            *app_, [&](uikit::Window& w, uikit::App&) { image = w.render_to_image(); });
        EXPECT_TRUE(image.save_png((folder / (name + ".png")).string()).has_value()) << name;
    }

    // ----- On the X server

    static bool on_x_server() {
        const char* platform = std::getenv("QT_QPA_PLATFORM");
        return platform != nullptr && std::string_view(platform) == "xcb";
    }
    std::uint32_t x_id() {
        return handle()
            .any()
            .update(*app_, [](uikit::Window& w,
                              uikit::App&) { return w.native().x11_window_id().value_or(0); })
            .value_or(0);
    }
    float scale() {
        return handle()
            .any()
            .update(*app_, [](uikit::Window& w, uikit::App&) { return w.scale_factor(); })
            .value_or(1.0f);
    }
    // Waits until the window is mapped and active (the open brings it forward by itself).
    void show_on_desktop() {
        ASSERT_TRUE(on_x_server()) << "needs an X server: run under scripts/with-xvfb";
        ASSERT_TRUE(wait_until([&] {
            return x_id() != 0 &&
                   test::output_of("xwininfo -id " + std::to_string(x_id())).find("IsViewable") !=
                       std::string::npos;
        })) << "the window was never mapped";
        ASSERT_TRUE(wait_until([&] {
            return handle()
                .any()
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
    // Real key presses (xdotool key syntax: "ctrl+z", "Escape").
    static void desktop_keys(std::string_view keys) {
        test::output_of("xdotool key " + std::string(keys));
    }
    static void desktop_type(std::string_view text) {
        test::output_of("xdotool type --delay 20 '" + std::string(text) + "'");
    }

    test::SettingsTestHost host_;
    DesignTokens tokens_;
    SettingsWindowOptions options_;
    std::optional<uikit::App> app_;
    SettingsWindowEnvironment env_{HostCore{}, unavailable_settings_data_pages()};
    SettingsWindowSlot slot_;
    UiLanguageCode saved_language_ = UiLanguageCode::English;
    UiLanguageCode saved_language_setting_ = UiLanguageCode::English;
};

}  // namespace qm::settings_test
