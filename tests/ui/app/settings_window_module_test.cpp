// The settings window's module and opener, over a real host whose data root is a
// fresh test folder: a settings route opens the one window on the route's page (old spellings
// rewritten, a route naming no page refused with the history window's notice), the history
// window's look reaches the window after the open and after a batch that changed it, a batch
// that changed the configuration makes the open forms read theirs again, the report takes the
// window's probe snapshot, and the closes of a route, of the quit and at once answer once the
// window has closed.
#include "ui/settings/settings_window_module.h"
#include "ui/app/window_hosts/core_settings_host.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "assets/embedded_assets.h"
#include "core/config/service/settings_form_service.h"
#include "core/config/ui_language/process_ui_language.h"
#include "tests/core/config/service/settings_test_host.h"
#include "ui/app/settings_data_page_view.h"
#include "ui/app/settings_form_seams.h"
#include "ui/history/quit_gate.h"
#include "ui/settings/settings_form.h"
#include "ui/windows/route_texts.h"
#include "uikit/task.h"

namespace qm {
namespace {

using uikit::Context;
using uikit::Window;

// Awaits a leave reply and keeps its outcome.
uikit::Task<void> await_reply(LeaveReplyReceiver reply,
                              std::optional<std::optional<LeaveOutcome>>* into) {
    std::optional<LeaveOutcome> outcome = co_await reply;
    *into = std::move(outcome);
}

class SettingsPagesTest : public ::testing::Test {
protected:
    SettingsPagesTest() {
        auto tokens = load_design_tokens(assets::design_tokens_document());
        EXPECT_TRUE(tokens.has_value()) << tokens.error();
        if (tokens)
            tokens_ = *tokens;
        set_process_resolved_ui_language(UiLanguageCode::English);
        pages_ = std::make_shared<SettingsWindowOpener>(
            app_,
            SettingsWindowEnvironment{.host = core_settings_host(host_.core),
                                      .data_pages = management_settings_data_pages(host_.core)},
            tokens_);
    }
    ~SettingsPagesTest() override {
        if (auto window = pages_->window())
            (void)window->any().update(app_, [](Window& w, uikit::App&) { w.remove_window(); });
        pages_.reset();
        set_process_resolved_ui_language(saved_language_);
    }

    // The report's "settings" member: the probe snapshot, or null.
    Json probe() {
        std::optional<Json> report = pages_->settings_report(app_);
        return report ? std::move(*report) : Json();
    }
    // Runs the app until the window shows `page` (its probe's activeCategory).
    bool shows(std::string_view page) {
        return app_.foreground().run_until([&] {
            const Json p = probe();
            return p.is_object() && p.value("activeCategory", "") == page &&
                   !p.value("leaving", true);
        });
    }
    // Runs `fn` on the open window's state inside the window.
    template <class F>
    void with_window(F&& fn) {
        const auto window = pages_->window();
        ASSERT_TRUE(window.has_value()) << "no settings window";
        (void)window->update(
            app_, [&](SettingsWindow& s, Window& w, Context<SettingsWindow>& cx) { fn(s, w, cx); });
    }
    // Runs the app until the open window's state satisfies `done`.
    bool window_holds(const std::function<bool(const SettingsWindow&)>& done) {
        return app_.foreground().run_until([&] {
            bool held = false;
            with_window(
                [&](SettingsWindow& s, Window&, Context<SettingsWindow>&) { held = done(s); });
            return held;
        });
    }
    // Awaits a reply inside the app; its outcome (none: never answered within the wait).
    std::optional<std::optional<LeaveOutcome>> await(WindowCloseAnswer answer) {
        return await(leave_reply_of(app_, std::move(answer)));
    }
    std::optional<std::optional<LeaveOutcome>> await(LeaveReplyReceiver reply) {
        std::optional<std::optional<LeaveOutcome>> outcome;
        auto task = app_.spawn([reply = std::move(reply), &outcome](uikit::AsyncApp&) mutable {
            return await_reply(std::move(reply), &outcome);
        });
        (void)app_.foreground().run_until([&] { return outcome.has_value(); });
        return outcome;
    }
    std::size_t window_count() const { return app_.windows().size(); }

    UiLanguageCode saved_language_ = process_resolved_ui_language();
    test::SettingsTestHost host_;
    DesignTokens tokens_;
    uikit::App app_;
    std::shared_ptr<SettingsWindowOpener> pages_;
};

struct RouteCase {
    std::string_view route;
    std::string_view page;
};

TEST_F(SettingsPagesTest, ARouteOpensTheOneWindowOnItsPage) {
    const RouteCase cases[] = {
        {"/main/settings", "global"},
        {"/main/settings/clip?from=tray#top", "clip"},
        {"/main/settings/panel/", "panel"},
        {"/settings/hotkeys", "trigger"},
        // The old spellings.
        {"/main/settings/explorer", "user"},
        {"/main/settings/mobileSync?x=1", "global"},
        {"/main/data", "dataLocation"},
        // The System section is the top of the Global page.
        {"/main/settings/System", "global"},
    };
    for (const RouteCase& c : cases) {
        SCOPED_TRACE(c.route);
        const Expected<void, std::string> opened = pages_->open_settings(c.route);
        ASSERT_TRUE(opened.has_value()) << opened.error();
        EXPECT_TRUE(pages_->settings_open());
        EXPECT_TRUE(shows(c.page)) << probe().dump(2);
        EXPECT_EQ(window_count(), 1u);
    }
}

TEST_F(SettingsPagesTest, ARouteNamingNoPageIsRefusedWithTheHistoryWindowsNotice) {
    for (const std::string_view route : {"/main/settings/abc", "/main/settingsx/clip", "/main"}) {
        SCOPED_TRACE(route);
        const Expected<void, std::string> opened = pages_->open_settings(route);
        ASSERT_FALSE(opened.has_value());
        EXPECT_EQ(opened.error(), unserved_route_message());
    }
    EXPECT_FALSE(pages_->settings_open());
    EXPECT_EQ(window_count(), 0u);
    // The report's member stays null without a window.
    EXPECT_TRUE(probe().is_null());
}

TEST_F(SettingsPagesTest, ATextActionsRouteOpensTheTextActionsPageWithItsQuery) {
    ASSERT_TRUE(pages_->open_text_actions("textaction?actionId=3").has_value());
    EXPECT_TRUE(shows("textAction")) << probe().dump(2);
    with_window([](SettingsWindow& s, Window&, Context<SettingsWindow>&) {
        // The request was applied on the page, or waits for it with its query.
        EXPECT_TRUE(!s.pending_request || s.pending_request->ends_with("?actionId=3"))
            << *s.pending_request;
    });
}

TEST_F(SettingsPagesTest, TheHistoryWindowsLookReachesTheWindowAfterTheOpenAndAfterABatch) {
    pages_->set_history_dark(true);
    auto picture = std::make_shared<const LoadedBackground>(
        LoadedBackground{.path = "/tmp/p.png", .image = uikit::Image({}, uikit::ImageFormat::Png)});
    pages_->follow_history_batch(
        HostBatchFollow{.dark = true,
                        .background = picture,
                        .background_settings = {.image = "p.png", .blend = 40}});
    ASSERT_TRUE(pages_->open_settings("/main/settings").has_value());
    // Opened dark; the picture comes with the look passed on after the open.
    EXPECT_TRUE(window_holds([&](const SettingsWindow& s) {
        return s.background == picture && s.appearance.blend == 40 && s.dark;
    }));

    // A batch with another look hands it on; the window turns light without its picture.
    pages_->follow_history_batch(HostBatchFollow{.dark = false});
    EXPECT_TRUE(
        window_holds([](const SettingsWindow& s) { return !s.dark && s.background == nullptr; }));
    // A second open of the open window keeps the look it was given, in the one window.
    ASSERT_TRUE(pages_->open_settings("/main/settings/clip").has_value());
    EXPECT_TRUE(window_holds(
        [](const SettingsWindow& s) { return !s.dark && s.active_category == "clip"; }));
    EXPECT_EQ(window_count(), 1u);
}

TEST_F(SettingsPagesTest, AConfigurationChangeMakesTheOpenFormsReadTheirsAgain) {
    ASSERT_TRUE(pages_->open_settings("/main/settings").has_value());
    ASSERT_TRUE(shows("global"));
    const auto shown_frosted = [&] {
        Json value;
        with_window([&](SettingsWindow& s, Window&, Context<SettingsWindow>& cx) {
            const SettingsForm& form = s.forms.at("global").read(cx.app());
            for (const Json& field : form.fields) {
                if (field.value("key", "") == "WindowBackgroundFrostedGlass")
                    value = field.value("value", Json());
            }
        });
        return value;
    };
    const Json before = shown_frosted();
    ASSERT_TRUE(before.is_boolean()) << before;
    // Another client changes the setting behind the window's back.
    ASSERT_TRUE(
        update_settings_form(
            host_.core, Json{{"configId", "global"},
                             {"values", {{"WindowBackgroundFrostedGlass", !before.get<bool>()}}}})
            .has_value());
    pages_->follow_history_batch(HostBatchFollow{.settings_changed = true});
    EXPECT_TRUE(app_.foreground().run_until([&] { return shown_frosted() != before; }))
        << shown_frosted();
}

TEST_F(SettingsPagesTest, TheReportHoldsTheWindowsProbeSnapshot) {
    EXPECT_TRUE(probe().is_null());
    ASSERT_TRUE(pages_->open_settings("/main/settings/trigger").has_value());
    ASSERT_TRUE(shows("trigger"));
    const Json p = probe();
    EXPECT_EQ(p.value("query", "?"), "");
    EXPECT_FALSE(p.value("closed", true));
    EXPECT_FALSE(p.value("pendingWrites", true));
    // The controls of the open window reach the report beside it.
    const std::optional<Json> controls = pages_->window_controls();
    ASSERT_TRUE(controls.has_value());
    EXPECT_TRUE(controls->contains("page-trigger")) << controls->dump();
}

TEST_F(SettingsPagesTest, TheQuitAsksTheOpenSettingsWindowToCloseThroughItsModule) {
    const std::shared_ptr<WindowModule> module = settings_window_module(pages_);
    EXPECT_EQ(module->open_editors(), 0u);
    // Without a settings window nothing is asked.
    EXPECT_TRUE(module->leave_for_quit(app_).empty());

    ASSERT_TRUE(pages_->open_settings("/main/settings").has_value());
    std::vector<WindowLeaveAnswer> answers = module->leave_for_quit(app_);
    ASSERT_EQ(answers.size(), 1u);
    auto settings = await(std::move(answers[0]));
    ASSERT_TRUE(settings && *settings) << "the settings window's close was never answered";
    EXPECT_TRUE(settings->value().has_value()) << settings->value().error();
    EXPECT_TRUE(app_.foreground().run_until([&] { return !pages_->settings_open(); }));
}

// The history list's settings dialog opens the settings window the way the history window's
// settings button does: the host is asked to show the route, which the history window applies.
TEST_F(SettingsPagesTest, TheListDialogsMoreSettingsAsksTheHostToShowItsRoute) {
    std::vector<std::uint8_t> pushed;
    host_.fakes.surfaces->on_push_surface_request = [&](HostState&, std::uint8_t kind, Json, bool) {
        pushed.push_back(kind);
    };
    const std::shared_ptr<ListSettingsForms> forms = live_list_settings_forms(host_.core);
    ASSERT_TRUE(forms->open_settings("/main/settings/clip").has_value());
    EXPECT_EQ(pushed, std::vector{kind_byte(SurfaceRequestKind::ShowMain)});
    EXPECT_EQ(host_.core.state->lock()->surface_routes.at("main"), "/main/settings/clip");
}

}  // namespace
}  // namespace qm
