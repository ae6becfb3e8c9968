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

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "tests/ui/settings/window_driver_support.h"
#include "ui/app/window_hosts/core_settings_host.h"
#include "ui/settings/settings_form.h"
#include "ui/settings/settings_form_refresh.h"
#include "ui/settings/settings_window.h"
#include "uikit/app.h"
#include "uikit/detail/qt_native.h"
#include "uikit/div.h"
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

// The text of the data page factory that makes no page.
inline constexpr std::string_view kNoDataPageText = "The test makes no data page.";

// A data page factory that refuses every page with kNoDataPageText.
inline SettingsDataPageFactory refusing_data_pages() {
    return [](const DesignTokens&, bool, uikit::Window&,
              uikit::App&) -> Expected<std::shared_ptr<SettingsDataPage>, std::string> {
        return std::unexpected(std::string(kNoDataPageText));
    };
}

struct SettingsWindowOptions {
    // The page the window opens at (a page id as settings_page_for_route gives it); none: the
    // first page.
    std::optional<std::string> page;
    bool dark = false;
    UiLanguageCode language = UiLanguageCode::English;
    // Set: the "dataLocation" page shows this fake (made once per window), else its factory
    // refuses it with kNoDataPageText.
    std::shared_ptr<FakeDataPage> data_page;
};

class SettingsWindowFixture : public WindowDriverFixture {
protected:
    SettingsWindowFixture() : WindowDriverFixture("settings-window") {}
    ~SettingsWindowFixture() override {
        slot_.window.reset();
        app_.reset();
    }

    uikit::AnyWindowHandle driven_window() const override {
        return slot_.window ? slot_.window->any() : uikit::AnyWindowHandle();
    }

    // Opens the window through a new app and a fresh slot; the open's error text fails the test.
    void open(const SettingsWindowOptions& options = {}) {
        options_ = options;
        set_language(options.language);
        slot_.window.reset();
        app_.reset();
        app_.emplace();
        env_ = SettingsWindowEnvironment{core_settings_host(host_.core), refusing_data_pages()};
        if (options.data_page) {
            env_.data_pages = [page = options.data_page](const DesignTokens&, bool, uikit::Window&,
                                                         uikit::App&)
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
        return form_field_value(form(config_id), key);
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

    // ----- Waiting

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

    // The ids (own ids) of the elements whose own id starts with `prefix`, in paint order.
    std::vector<std::string> element_ids_with_prefix(std::string_view prefix) {
        std::vector<std::string> ids;
        for (const uikit::InspectedElement& e : elements()) {
            const std::size_t slash = e.id.rfind('/');
            std::string own = slash == std::string::npos ? e.id : e.id.substr(slash + 1);
            // A page row's label carries an id of its own under the row's prefix.
            if (own.starts_with(prefix) && !own.starts_with("page-label-"))
                ids.push_back(std::move(own));
        }
        return ids;
    }

    // ----- Input

    // Gives the keyboard focus to the search input.
    void focus_search() {
        with_window([](SettingsWindow& s, uikit::Window& w, uikit::Context<SettingsWindow>& cx) {
            cx.app().read(s.search_input).focus_handle.focus(w);
        });
        draw();
    }

    // ----- What the core stored

    // The value of field `key` in the stored form of `config_id` (null when there is none).
    Json stored_value(std::string_view config_id, std::string_view key) {
        return form_reply_value(stored_form(config_id), key);
    }

    // ----- On the X server

    // Waits until the window is mapped and active (the open brings it forward by itself).
    void show_on_desktop() {
        ASSERT_NO_FATAL_FAILURE(wait_until_mapped());
        ASSERT_NO_FATAL_FAILURE(wait_until_active());
    }

    SettingsWindowOptions options_;
    SettingsWindowEnvironment env_{core_settings_host(HostCore{}), refusing_data_pages()};
    SettingsWindowSlot slot_;
};

}  // namespace qm::settings_test
