#pragma once
// A settings form of one config id on a real host, drawn in a test window: the settings-service
// test host (a data root in a fresh folder, a simulated desktop, programmable services), the
// product design tokens, and a window whose root shows the form on the theme's background. The
// form's core writes are counted (they still reach the core). Helpers draw, find drawn elements
// by id, click them, send keys through the window and wait for the form's write queue.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "assets/embedded_assets.h"
#include "core/config/ui_language/process_ui_language.h"
#include "tests/core/config/service/settings_test_host.h"
#include "tests/support/test_root.h"
#include "ui/preview/design_tokens.h"
#include "ui/settings/settings_field_install.h"
#include "ui/settings/settings_form.h"
#include "ui/settings/settings_write_queue.h"
#include "ui/theme/theme_colors.h"
#include "uikit/app.h"
#include "uikit/div.h"
#include "uikit/input_events.h"
#include "uikit/keystroke.h"
#include "uikit/window.h"

namespace qm::editors_test {

// The window's root: the form on the theme's background, in a scrolling column.
struct FormWindowRoot {
    uikit::Entity<SettingsForm> form;

    uikit::AnyElement render(uikit::Window&, uikit::Context<FormWindowRoot>& cx) {
        const ThemeTokens& theme = settings_form_theme(form.read(cx.app()));
        return uikit::div()
            .id("settings-content")
            .size_full()
            .p(uikit::px(16))
            .bg(theme_color_hsla(theme.background))
            .text_color(theme_color_hsla(theme.text))
            .flex()
            .flex_col()
            .overflow_y_scroll()
            .child(uikit::AnyView(form));
    }
};

// The requests of the form's core writes, in order.
struct WriteLog {
    std::mutex lock;
    std::vector<Json> requests;
};

class FormWindowFixture : public ::testing::Test {
protected:
    FormWindowFixture() {
        auto tokens = load_design_tokens(assets::design_tokens_document());
        EXPECT_TRUE(tokens.has_value()) << tokens.error();
        if (tokens)
            tokens_ = *tokens;
        set_process_resolved_ui_language(UiLanguageCode::English);
    }
    ~FormWindowFixture() override {
        window_.reset();
        form_.reset();
        app_.reset();
        set_process_resolved_ui_language(UiLanguageCode::English);
    }

    // Opens a window showing the form of `config_id`, loaded from the host.
    void open(std::string_view config_id, bool dark = false,
              std::optional<std::vector<std::string>> key_filter = std::nullopt,
              uikit::Size size = {760, 900}) {
        window_.reset();
        form_.reset();
        app_.reset();
        app_.emplace();
        form_ = new_settings_form(*app_, host_.core, tokens_, dark, std::move(key_filter));
        {
            const auto queue = form_->read(*app_).write_queue;
            std::lock_guard guard(queue->lock);
            queue->update_call = [log = log_](const HostCore& host, const Json& request) {
                {
                    std::lock_guard held(log->lock);
                    log->requests.push_back(request);
                }
                return core_settings_form_update(host, request);
            };
        }
        uikit::WindowOptions options;
        options.centered_size = size;
        options.show = false;
        options.focus = false;
        auto opened = app_->open_window<FormWindowRoot>(
            options, [&](uikit::Window&, uikit::App& app) {
                return app.make<FormWindowRoot>(
                    [&](uikit::Context<FormWindowRoot>&) { return FormWindowRoot{*form_}; });
            });
        ASSERT_TRUE(opened.has_value()) << opened.error();
        window_ = *opened;
        const std::string id(config_id);
        (void)window_->any().update(*app_, [&](uikit::Window& w, uikit::App& app) {
            form_->update(app, [&](SettingsForm& f, uikit::Context<SettingsForm>& cx) {
                const auto loaded = load_settings_form(f, id, w, cx);
                EXPECT_TRUE(loaded.has_value()) << id << ": " << loaded.error();
            });
        });
        draw();
        draw();
    }

    void draw() {
        (void)window_->any().update(*app_, [](uikit::Window& w, uikit::App& app) { w.draw(app); });
    }
    std::vector<uikit::InspectedElement> elements() {
        return window_->any()
            .update(*app_, [](uikit::Window& w, uikit::App&) { return w.inspect(); })
            .value();
    }
    // The element whose own id (the last part of its global id) is `id`.
    std::optional<uikit::InspectedElement> element(std::string_view id) {
        for (uikit::InspectedElement& e : elements())
            if (e.id == id || (e.id.size() > id.size() && e.id.ends_with(id) &&
                               e.id[e.id.size() - id.size() - 1] == '/'))
                return e;
        return std::nullopt;
    }
    bool shows_text(std::string_view text) {
        for (const uikit::InspectedElement& e : elements())
            if (e.text && e.text->find(text) != std::string::npos)
                return true;
        return false;
    }
    void dispatch(const uikit::InputEvent& event) {
        (void)window_->any().update(*app_, [&](uikit::Window& w, uikit::App& app) {
            return w.dispatch_input(event, app);
        });
        draw();
    }
    void click(std::string_view id) {
        const std::optional<uikit::InspectedElement> found = element(id);
        ASSERT_TRUE(found.has_value()) << id;
        const uikit::Point p = found->bounds.center();
        dispatch(uikit::MouseMoveEvent{p, std::nullopt, {}});
        dispatch(uikit::MouseDownEvent{uikit::MouseButton::Left, p, {}, 1, false});
        dispatch(uikit::MouseUpEvent{uikit::MouseButton::Left, p, {}, 1});
    }
    void press(std::string_view keystroke) {
        auto parsed = uikit::parse_keystroke(keystroke);
        ASSERT_TRUE(parsed.has_value()) << keystroke;
        dispatch(uikit::KeyDownEvent{*parsed, false});
        dispatch(uikit::KeyUpEvent{*parsed});
    }
    // Runs the loop until the form's queue is idle and no background job is left.
    void settle() {
        const auto queue = form().write_queue;
        ASSERT_TRUE(app_->foreground().run_until([&] {
            draw();
            std::lock_guard guard(queue->lock);
            return queue->pending.empty() && !queue->running &&
                   app_->background().jobs_in_flight() == 0;
        }));
        draw();
    }
    const SettingsForm& form() { return form_->read(*app_); }
    const Json& field(std::string_view key) {
        const Json* found = find_form_field(form(), key);
        EXPECT_NE(found, nullptr) << key;
        static const Json kNone;
        return found != nullptr ? *found : kNone;
    }
    std::vector<Json> writes() {
        std::lock_guard guard(log_->lock);
        return log_->requests;
    }
    // Runs `fn(form, window, cx)` inside an update of the form in its window.
    template <class F>
    void with_form(F&& fn) {
        (void)window_->any().update(*app_, [&](uikit::Window& w, uikit::App& app) {
            form_->update(app, [&](SettingsForm& f, uikit::Context<SettingsForm>& cx) {
                fn(f, w, cx);
            });
        });
        draw();
    }
    // Writes a picture of the window under the test root.
    void save_picture(const std::string& name) {
        const std::filesystem::path dir =
            std::filesystem::path(test::test_root()) / "settings-form";
        std::filesystem::create_directories(dir);
        auto image = window_->any().update(
            *app_, [](uikit::Window& w, uikit::App&) { return w.render_to_image(); });
        ASSERT_TRUE(image.has_value());
        EXPECT_TRUE(image->save_png((dir / (name + ".png")).string()).has_value());
    }

    test::SettingsTestHost host_;
    DesignTokens tokens_;
    std::shared_ptr<WriteLog> log_ = std::make_shared<WriteLog>();
    std::optional<uikit::App> app_;
    std::optional<uikit::Entity<SettingsForm>> form_;
    std::optional<uikit::WindowHandle<FormWindowRoot>> window_;
};

}  // namespace qm::editors_test
