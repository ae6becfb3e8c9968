#include "core/host/service/ui_language_service.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/host/host_core.h"
#include "core/util/json.h"
#include "tests/core/host/service/scoped_ui_language.h"
#include "tests/core/host/service/status_test_host.h"
#include "tests/support/scoped_ui_language.h"

namespace qm {
namespace {

namespace fs = std::filesystem;

using test::preferences_file;
using test::read_test_file;
using test::ScopedProcessLanguage;
using test::ScopedUiLanguage;
using test::StatusHost;
using test::write_test_file;

TEST(UiLanguage, ProcessValueIsSharedByTheProcess) {
    ScopedUiLanguage scope(UiLanguageCode::English);
    EXPECT_EQ(process_ui_language(), UiLanguageCode::English);
    set_process_ui_language(UiLanguageCode::Chinese);
    EXPECT_EQ(process_ui_language(), UiLanguageCode::Chinese);
}

TEST(UiLanguage, HostLanguageIsTheGlobalSettingParsed) {
    struct Case {
        const char* setting;
        UiLanguageCode expected;
    };
    const Case cases[] = {
        {" ZH-cn ", UiLanguageCode::Chinese},
        {"EN", UiLanguageCode::English},
        {"zh-TW", UiLanguageCode::System},
        {"", UiLanguageCode::System},
    };
    for (const Case& c : cases) {
        StatusHost fixture;
        fixture.host.state->lock()->global_config.app.ui_language = c.setting;
        EXPECT_EQ(get_ui_language(fixture.host), c.expected) << c.setting;
    }
}

TEST(UiLanguage, AutomaticFollowsTheDesktopLanguage) {
    struct Case {
        UiLanguageCode code;
        const char* desktop;
        bool chinese;
    };
    const Case cases[] = {
        {UiLanguageCode::Chinese, "en-US", true}, {UiLanguageCode::English, "zh-CN", false},
        {UiLanguageCode::System, "zh-CN", true},  {UiLanguageCode::System, "zh-TW", true},
        {UiLanguageCode::System, "en-US", false}, {UiLanguageCode::System, "de-DE", false},
    };
    for (const Case& c : cases) {
        ScopedUiLanguage scope(c.code);
        StatusHost fixture;
        fixture.desktop.set_ui_language(c.desktop);
        EXPECT_EQ(host_ui_language_is_chinese(fixture.host), c.chinese) << c.desktop;
    }
    EXPECT_FALSE(ui_language_is_chinese(UiLanguageCode::System, nullptr));
}

TEST(UiPreferencesUpdate, WritesTheFileKeepsOtherKeysAndUpdatesTheHost) {
    StatusHost fixture;
    write_test_file(preferences_file(fixture), R"({"extra":{"keep":1},"showTrayIcon":true})");
    fixture.host.state->lock()->ui_preferences.recent_colors = {"#FFFF0000"};

    const auto updated = update_ui_preferences(fixture.host, "ExitApplication", std::nullopt);

    ASSERT_TRUE(updated) << updated.error();
    const Json file = Json::parse(read_test_file(preferences_file(fixture)));
    EXPECT_EQ(file["extra"], Json({{"keep", 1}}));
    EXPECT_EQ(file["closeBehavior"], "ExitApplication");
    EXPECT_EQ(file["showTrayIcon"], true);
    EXPECT_EQ(file["recentColors"], Json::array({"#FFFF0000"}));
    {
        const auto state = fixture.host.state->lock();
        EXPECT_EQ(state->ui_preferences.close_behavior, "ExitApplication");
        EXPECT_TRUE(state->ui_preferences.show_tray_icon);
        EXPECT_EQ(state->ui_preferences.recent_colors, std::vector<std::string>{"#FFFF0000"});
    }
    // The windows are asked to re-read their state.
    EXPECT_EQ(*fixture.surface_requests, std::vector<std::uint8_t>{7});

    ASSERT_TRUE(update_ui_preferences(fixture.host, std::nullopt, false));
    const auto state = fixture.host.state->lock();
    EXPECT_EQ(state->ui_preferences.close_behavior, "ExitApplication");
    EXPECT_FALSE(state->ui_preferences.show_tray_icon);
}

TEST(UiPreferencesUpdate, WritesTheThreeKeysInOrderIntoANewFile) {
    StatusHost fixture;
    fixture.host.state->lock()->ui_preferences.recent_colors = {"#FF00FF00", "#80FF0000"};

    ASSERT_TRUE(update_ui_preferences(fixture.host, std::nullopt, false));

    const Json file = Json::parse(read_test_file(preferences_file(fixture)));
    EXPECT_EQ(dump_json_compact(file), R"({"closeBehavior":"MinimizeToTray","showTrayIcon":false,)"
                                       R"("recentColors":["#FF00FF00","#80FF0000"]})");
}

TEST(UiPreferencesUpdate, HoldsTheSettingsLockUntilTheHostCopyIsReplaced) {
    StatusHost fixture;
    // Asked from another thread while the refresh is queued (HostState lock held): whether
    // the settings write lock is free.
    auto settings_lock_free = std::make_shared<std::vector<bool>>();
    fixture.fakes.surfaces->on_push_surface_request = [lock = fixture.host.settings_write_lock,
                                                       settings_lock_free](HostState&, std::uint8_t,
                                                                           Json, bool) {
        settings_lock_free->push_back(std::async(std::launch::async, [&lock] {
                                          const std::unique_lock held(*lock, std::try_to_lock);
                                          return held.owns_lock();
                                      }).get());
    };

    ASSERT_TRUE(update_ui_preferences(fixture.host, "ExitApplication", std::nullopt));

    EXPECT_EQ(*settings_lock_free, std::vector<bool>{false});
    // Released once the operation returns.
    EXPECT_TRUE(std::unique_lock(*fixture.host.settings_write_lock, std::try_to_lock).owns_lock());
}

TEST(UiPreferencesUpdate, FailedWriteLeavesTheHostsCopy) {
    StatusHost fixture;
    // A folder where the file should be: it can be neither read nor replaced.
    fs::create_directories(preferences_file(fixture));

    const auto updated = update_ui_preferences(fixture.host, "ExitApplication", false);

    ASSERT_FALSE(updated);
    EXPECT_FALSE(updated.error().empty());
    const auto state = fixture.host.state->lock();
    EXPECT_EQ(state->ui_preferences, UiPreferences{});
    EXPECT_TRUE(fixture.surface_requests->empty());
}

TEST(UiPreferencesUpdate, FailureReportRefreshesWarnsAndAnswers) {
    struct Case {
        UiLanguageCode language;
        const char* title;
        const char* message;
    };
    for (const auto& [language, title, message] :
         {Case{UiLanguageCode::Chinese, "警告", "保存窗口设置失败：disk full"},
          Case{UiLanguageCode::English, "Warning",
               "Could not save the window settings: disk full"}}) {
        ScopedUiLanguage scope(language);
        const ScopedProcessLanguage resolved(language);
        StatusHost fixture;

        const Json answer =
            report_ui_preferences_failure(fixture.host, "setCloseBehavior", "disk full");

        EXPECT_EQ(dump_json_compact(answer),
                  R"({"ok":false,"command":"setCloseBehavior","error":"disk full"})");
        // The refresh first, then the toast's window request.
        EXPECT_EQ(*fixture.surface_requests, (std::vector<std::uint8_t>{7, 10}));
        const auto events = fixture.events();
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(dump_json_compact(events[0].payload),
                  std::string(R"({"kind":"warning","placement":"bottom-right",)"
                              R"("message":")") +
                      message + R"(","title":")" + title + R"(","durationMs":4200})");
    }
}

}  // namespace
}  // namespace qm
