#include "ui/history/window_routes.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/host/service/ui_language_service.h"

namespace qm {
namespace {

class ScopedUiLanguage {
public:
    explicit ScopedUiLanguage(UiLanguageCode code) : old_(process_resolved_ui_language()) {
        set_process_resolved_ui_language(code);
    }
    ~ScopedUiLanguage() { set_process_resolved_ui_language(old_); }

private:
    UiLanguageCode old_;
};

TEST(WindowRoutes, MainPagesByTable) {
    struct Case {
        const char* route;
        std::optional<std::string> page;
    };
    const std::vector<Case> cases{
        {"/main", "/main/home"},
        {"/main/", "/main/home"},
        {"/main?tab=1", "/main/home"},
        {"/main#top", "/main/home"},
        {"/main/home", "/main/home"},
        {"/main/home/", "/main/home"},
        {"/main/home//", "/main/home"},
        {"/main/sync", "/main/home"},
        {"/main/sync/devices", "/main/home"},
        {"/main/sync/a/b?x", "/main/home"},
        {"/main/sync/", "/main/home"},  // cut to "/main/sync"
        {"/docs", "/main/docs"},
        {"/docs/", "/main/docs"},
        {"/main/docs", "/main/docs"},
        {"/main/docs/getting-started", "/main/docs"},
        {"/main/docsearch", "/main/docs"},  // any route starting with "/main/docs"
        {"/main/lan", "/main/lan"},
        {"/main/lan/", "/main/lan"},
        {"/main/lan/peers", std::nullopt},
        {"/main/settings", std::nullopt},
        {"/main/settings/user", std::nullopt},
        {"/main/homes", std::nullopt},
        {"/mainx", std::nullopt},
        {"/docs/intro", std::nullopt},
        {"main/home", std::nullopt},
        {"", std::nullopt},
        {"/", std::nullopt},
        {"?/main", std::nullopt},
        {"/clipboard", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(normalize_main_route(c.route), c.page) << c.route;
}

TEST(WindowRoutes, AliasesRewriteOldSpellings) {
    struct Case {
        const char* route;
        const char* rewritten;
    };
    const std::vector<Case> cases{
        {"data", "/main/settings/dataLocation"},
        {"/main/data", "/main/settings/dataLocation"},
        {"dataLocation", "/main/settings/dataLocation"},
        {"setting dataLocation", "/main/settings/dataLocation"},
        {"/settings/dataLocation", "/main/settings/dataLocation"},
        {"/main/settings/dataLocation", "/main/settings/dataLocation"},
        {"/main/settings/dataLocation/?from=tray", "/main/settings/dataLocation"},
        {"/main/settings/explorer", "/main/settings/user"},
        {"/main/settings/explorer/", "/main/settings/user"},
        {"/main/settings/mobileSync", "/main/settings/global"},
        // Everything else stays as it is, query included.
        {"/main/settings/clip?x=1", "/main/settings/clip?x=1"},
        {"/main/home/", "/main/home/"},
        {"Data", "Data"},
        {"datalocation", "datalocation"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(apply_route_aliases(c.route), c.rewritten) << c.route;
    EXPECT_EQ(data_location_route_alias("/main/settings/user"), std::nullopt);
}

TEST(WindowRoutes, SettingsRoutesGiveTheirPage) {
    struct Case {
        const char* route;
        std::optional<std::string> page;
    };
    const std::vector<Case> cases{
        {"/main/settings", "global"},
        {"/main/settings/", "global"},
        {"/settings", "global"},
        {"/settings/?q", "global"},
        {"/main/settings/user", "user"},
        {"/main/settings/clip?section=list", "clip"},
        {"/settings/dataLocation", "dataLocation"},
        {"/main/settings/system", "homeGlobal"},
        {"/settings/system/", "homeGlobal"},
        {"/main/settingsx", std::nullopt},
        {"/main/home", std::nullopt},
        {"settings/user", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parse_settings_route(c.route), c.page) << c.route;
}

TEST(WindowRoutes, TextsFollowTheUiLanguage) {
    {
        ScopedUiLanguage english(UiLanguageCode::English);
        EXPECT_EQ(settings_wait_interrupted_message(),
                  "Waiting for settings to save was interrupted.");
        EXPECT_EQ(design_preview_settings_notice(), "Settings are unavailable in design preview");
        EXPECT_THAT(unserved_route_message(), ::testing::HasSubstr("not yet available"));
        EXPECT_THAT(unserved_route_message(), ::testing::HasSubstr("older interface"));
    }
    ScopedUiLanguage chinese(UiLanguageCode::Chinese);
    EXPECT_EQ(settings_wait_interrupted_message(), "设置保存等待已中断。");
    EXPECT_EQ(design_preview_settings_notice(), "设计预览不连接设置");
    EXPECT_THAT(unserved_route_message(), ::testing::HasSubstr("旧版界面"));
}

}  // namespace
}  // namespace qm
