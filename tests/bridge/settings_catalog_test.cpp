/*
 * Checks the list of settings pages: its ids, their order, and labels in the UI language in
 * effect. That language is process-wide state with two parts, the setting and the language it
 * resolves to, so each test first saves both in a ScopedUiLanguage and then changes them. The
 * catalogue is asked for after each change and takes no argument, so the process state is its
 * source for the language.
 */
#include "core/config/forms/settings_catalog.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/host/service/ui_language_service.h"
#include "platform/api/system_info.h"
#include "tests/support/scoped_env.h"

namespace qm {
namespace {

// Keeps the process-wide UI language (setting and resolution) of one test from the others.
class ScopedUiLanguage {
public:
    ScopedUiLanguage() = default;
    ~ScopedUiLanguage() {
        set_process_ui_language(setting_);
        set_process_resolved_ui_language(resolved_);
    }
    // A copy would put the saved languages back a second time, at the end of its own life.
    ScopedUiLanguage(const ScopedUiLanguage&) = delete;
    ScopedUiLanguage& operator=(const ScopedUiLanguage&) = delete;

private:
    // Both values are read when the object is constructed, so it must be declared before a test
    // changes the language.
    UiLanguageCode setting_ = process_ui_language();
    UiLanguageCode resolved_ = process_resolved_ui_language();
};

// A desktop whose user language is the given tag.
class DesktopLanguage final : public platform::SystemInfo {
public:
    explicit DesktopLanguage(std::string tag) : tag_(std::move(tag)) {}
    std::uint32_t processor_count() const override { return 1; }
    // The one answer that varies between rows; the others are fixed so that the real machine has
    // no influence.
    std::string user_default_ui_language() const override { return tag_; }
    std::optional<std::string> environment_variable(std::string_view) const override {
        return std::nullopt;
    }
    platform::ProcessId current_process_id() const override { return 1; }

private:
    std::string tag_;
};

using Entries = std::vector<std::pair<std::string, std::string>>;

// Flattens the catalogue to pairs of id and label in page order, so that comparing with a list
// below also checks the order.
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
    {"clip", "Clipboard"},          {"panel", "Panel"},         {"user", "File manager"},
    {"menu_global", "Super menu"},  {"menu_file", "File menu"}, {"dataLocation", "Data management"},
    {"textAction", "Text actions"},
};

const Entries kChinese = {
    {"global", "全局"},          {"trigger", "触发"},       {"quickPaste", "便捷粘贴"},
    {"clip", "剪贴板"},          {"panel", "面板"},         {"user", "文件管理器"},
    {"menu_global", "超级菜单"}, {"menu_file", "文件菜单"}, {"dataLocation", "数据管理"},
    {"textAction", "文本操作"},
};

TEST(SettingsCatalog, ListsTheTenPagesInTheLanguageInEffect) {
    ScopedUiLanguage saved;
    struct Case {
        UiLanguageCode setting;
        std::string desktop;
        const Entries* entries;
    };
    // An explicit setting wins over the desktop's tag. With System the tag decides: "zh-TW" gives
    // Chinese although it is not "zh-CN", and "de-DE" falls back to English.
    const Case cases[] = {
        {UiLanguageCode::English, "zh-CN", &kEnglish},
        {UiLanguageCode::Chinese, "en-US", &kChinese},
        {UiLanguageCode::System, "zh-TW", &kChinese},
        {UiLanguageCode::System, "de-DE", &kEnglish},
    };
    for (const Case& c : cases) {
        const DesktopLanguage desktop(c.desktop);
        // Resolves the setting with the help of the desktop, so it must run before the catalogue
        // is read.
        store_process_ui_language(c.setting, &desktop);
        const Json catalog = get_settings_catalog();
        EXPECT_EQ(catalog.size(), 1u);  // "configs" alone
        EXPECT_EQ(entries_of(catalog), *c.entries) << c.desktop;
    }
}

// The catalogue has no host and so no desktop of its own to ask: the System setting counts as
// the process resolved it, whatever this process's locale says.
TEST(SettingsCatalog, FollowsTheResolvedLanguageNotTheRawSetting) {
    ScopedUiLanguage saved;
    // The locale says Chinese while the resolved language is English, so a catalogue that looked
    // at the locale would fail the first expectation.
    test::ScopedEnv locale("LC_ALL", "zh_CN.UTF-8");
    set_process_ui_language(UiLanguageCode::System);
    set_process_resolved_ui_language(UiLanguageCode::English);
    EXPECT_EQ(entries_of(get_settings_catalog()), kEnglish);
    // The setting stays System and just the resolution changes; the next call must already show
    // it, so labels cannot be kept from an earlier call.
    set_process_resolved_ui_language(UiLanguageCode::Chinese);
    EXPECT_EQ(entries_of(get_settings_catalog()), kChinese);
}

}  // namespace
}  // namespace qm
