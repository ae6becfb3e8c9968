#include "bridge/settings_catalog.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/host/status/ui_language_service.h"
#include "tests/support/scoped_env.h"

namespace qm {
namespace {

// Sets the process-wide UI language for one test and puts the previous one back.
class ScopedUiLanguage {
public:
    explicit ScopedUiLanguage(UiLanguageCode code) : previous_(process_ui_language()) {
        set_process_ui_language(code);
    }
    ~ScopedUiLanguage() { set_process_ui_language(previous_); }
    ScopedUiLanguage(const ScopedUiLanguage&) = delete;
    ScopedUiLanguage& operator=(const ScopedUiLanguage&) = delete;

private:
    UiLanguageCode previous_;
};

using Entries = std::vector<std::pair<std::string, std::string>>;

Entries entries_of(const Json& catalog) {
    Entries entries;
    for (const Json& entry : catalog.at("configs")) {
        // Each entry is exactly {"id", "label"} in that order.
        EXPECT_EQ(entry.size(), 2u) << entry.dump();
        EXPECT_EQ(entry.begin().key(), "id");
        entries.emplace_back(entry.at("id").get<std::string>(),
                             entry.at("label").get<std::string>());
    }
    return entries;
}

const Entries kEnglish = {
    {"global", "Global"},           {"trigger", "Triggers"},    {"quickPaste", "Quick paste"},
    {"clip", "Clipboard"},          {"panel", "Panel"},         {"user", "File Explorer"},
    {"menu_global", "Super menu"},  {"menu_file", "File menu"}, {"dataLocation", "Data management"},
    {"textAction", "Text actions"},
};

const Entries kChinese = {
    {"global", "全局"},          {"trigger", "触发"},       {"quickPaste", "便捷粘贴"},
    {"clip", "剪贴板"},          {"panel", "面板"},         {"user", "资源管理器"},
    {"menu_global", "超级菜单"}, {"menu_file", "文件菜单"}, {"dataLocation", "数据管理"},
    {"textAction", "文本操作"},
};

TEST(SettingsCatalog, ListsTheTenPagesInEnglish) {
    ScopedUiLanguage language(UiLanguageCode::English);
    const Json catalog = get_settings_catalog();
    EXPECT_EQ(catalog.size(), 1u);  // "configs" alone
    EXPECT_EQ(entries_of(catalog), kEnglish);
}

TEST(SettingsCatalog, ListsTheTenPagesInChinese) {
    ScopedUiLanguage language(UiLanguageCode::Chinese);
    EXPECT_EQ(entries_of(get_settings_catalog()), kChinese);
}

TEST(SettingsCatalog, SystemLanguageFollowsTheProcessLocale) {
    ScopedUiLanguage language(UiLanguageCode::System);
    {
        test::ScopedEnv locale("LC_ALL", "zh_CN.UTF-8");
        EXPECT_EQ(entries_of(get_settings_catalog()), kChinese);
    }
    {
        test::ScopedEnv locale("LC_ALL", "de_DE.UTF-8");
        EXPECT_EQ(entries_of(get_settings_catalog()), kEnglish);
    }
}

}  // namespace
}  // namespace qm
