// The settings window's page list, the page a route names and the page rows' icons.
#include "ui/settings/settings_pages.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/config/ui_language/process_ui_language.h"
#include "core/util/json.h"
#include "tests/support/scoped_ui_language.h"

namespace qm {
namespace {

// Checks by tables how a settings route is turned into a page id, how the page list is built from
// a configuration catalogue, and which icon a page id gets. Cases are compared with EXPECT_EQ, so
// a failing row is reported with its route, name or page and the remaining rows still run. The
// System page comes from the code under test and not from the catalogue, so expected lists hold
// homeGlobal even where the input does not. Its label follows the process-wide UI language, so the
// tests that build a page list keep a ScopedProcessLanguage alive around the call.
struct RouteCase {
    std::string route;
    // The expected page id. An empty optional means that the route names no page, which is a
    // different answer from the Global page that a bare prefix gives.
    std::optional<std::string> page;
};

// For "/main/settings/quickpaste/extra#top" the fragment goes first, then the prefix, and
// "quickpaste" is left as the first segment. The answer is spelled as the configuration id,
// "quickPaste", and not as the route spelled it.
TEST(SettingsPageForRoute, NamesTheCanonicalConfigIdOfTheFirstSegment) {
    const std::vector<RouteCase> cases = {
        // The bare prefixes are the Global page.
        {"/main/settings", "global"},
        {"/main/settings/", "global"},
        {"/settings//", "global"},
        {"/settings", "global"},
        {"/main/settings?tab=1", "global"},
        {"/main/settings#x/clip", "global"},
        // "system" in any case is the System page.
        {"/main/settings/System?x=1", "homeGlobal"},
        {"/main/settings/sYsTeM/", "homeGlobal"},
        {"/main/settings/homeglobal", "homeGlobal"},
        // Only the first segment counts; query and fragment are cut first.
        {"/main/settings/quickpaste/extra#top", "quickPaste"},
        {"/main/settings//trigger", "trigger"},
        {"/main/settings/textAction?actionId=3", "textAction"},
        // The canonical check's aliases and separators.
        {"/main/settings/hotkeys", "trigger"},
        {"/main/settings/HOTKEYS", "trigger"},
        {"/settings/menu.file", "menu_file"},
        {"/settings/menu", "menu_global"},
        {"/settings/menu.favor", "menu_global"},
        {"/main/settings/DATALOCATION", "dataLocation"},
        // The prefix needs no "/" after it.
        {"/main/settingsclip", "clip"},
        {"/settingsuser", "user"},
        // Segments that are no configuration id, and routes outside the settings.
        {"/main/settings/abc", std::nullopt},
        {"/main/settings/mobileSync", std::nullopt},
        {"/main/settings/systems", std::nullopt},
        {"/main/history", std::nullopt},
        {"/main/setting", std::nullopt},
        {"main/settings/clip", std::nullopt},
        {"", std::nullopt},
    };
    for (const RouteCase& c : cases)
        EXPECT_EQ(settings_page_for_route(c.route), c.page) << c.route;
}

// Keeps order and duplicates, so a comparison of ids also catches a misplaced or repeated page;
// labels are left to the tests below.
std::vector<std::string> ids_of(const std::vector<SettingsCategory>& pages) {
    std::vector<std::string> ids;
    for (const SettingsCategory& page : pages)
        ids.push_back(page.id);
    return ids;
}

struct CatalogueCase {
    std::string name;
    Json catalogue;
    // The complete expected order: a missing, extra or misplaced page fails the case.
    std::vector<std::string> ids;
};

// homeGlobal goes directly behind the first "global" entry, or to the front when there is none. In
// clip, user, global, panel the first global is at index 2, so System lands at index 3. A
// catalogue of the wrong shape counts as an empty one and still gives the System page.
TEST(SettingsPagesFromCatalogue, PutsTheSystemPageAfterTheFirstGlobalEntry) {
    const test::ScopedProcessLanguage language(UiLanguageCode::English);
    // Builds a usable entry: both id and label are strings. The "bad entries dropped" row breaks
    // this in five ways, among them a bare "global" string, which must not count as the first
    // global entry.
    const auto entry = [](std::string id) { return Json{{"id", id}, {"label", id + " label"}}; };
    const std::vector<CatalogueCase> cases = {
        {"no configs member", Json{{"other", 1}}, {"homeGlobal"}},
        {"configs not an array", Json{{"configs", Json{{"id", "global"}}}}, {"homeGlobal"}},
        {"not an object", Json::array({entry("global")}), {"homeGlobal"}},
        {"empty list", Json{{"configs", Json::array()}}, {"homeGlobal"}},
        {"global first",
         Json{{"configs", Json::array({entry("global"), entry("clip")})}},
         {"global", "homeGlobal", "clip"}},
        {"global later",
         Json{{"configs",
               Json::array({entry("clip"), entry("user"), entry("global"), entry("panel")})}},
         {"clip", "user", "global", "homeGlobal", "panel"}},
        {"only the first global counts",
         Json{{"configs", Json::array({entry("global"), entry("clip"), entry("global")})}},
         {"global", "homeGlobal", "clip", "global"}},
        {"no global",
         Json{{"configs", Json::array({entry("clip"), entry("user")})}},
         {"homeGlobal", "clip", "user"}},
        {"bad entries dropped",
         Json{{"configs", Json::array({"global", Json{{"id", "clip"}}, Json{{"label", "x"}},
                                       Json{{"id", 3}, {"label", "three"}},
                                       Json{{"id", "panel"}, {"label", Json()}}, entry("global"),
                                       entry("user")})}},
         {"global", "homeGlobal", "user"}},
    };
    for (const CatalogueCase& c : cases)
        EXPECT_EQ(ids_of(settings_pages_from_catalogue(c.catalogue)), c.ids) << c.name;
}

TEST(SettingsPagesFromCatalogue, KeepsTheCatalogueLabelsAndLabelsSystemInTheUiLanguage) {
    // The label "Everything" is in neither language's own page list, so finding it in both results
    // shows that catalogue labels pass through untranslated.
    const Json catalogue{
        {"configs", Json::array({Json{{"id", "global"}, {"label", "Everything"}}})}};
    {
        const test::ScopedProcessLanguage language(UiLanguageCode::English);
        EXPECT_EQ(
            settings_pages_from_catalogue(catalogue),
            (std::vector<SettingsCategory>{{"global", "Everything"}, {"homeGlobal", "System"}}));
    }
    {
        // Each guard has a block of its own, so the English one is gone before the Chinese one is
        // set.
        const test::ScopedProcessLanguage language(UiLanguageCode::Chinese);
        EXPECT_EQ(
            settings_pages_from_catalogue(catalogue),
            (std::vector<SettingsCategory>{{"global", "Everything"}, {"homeGlobal", "系统"}}));
    }
}

TEST(SettingsPageCatalogue, ListsTheElevenPagesInBothLanguages) {
    // Ids and their order are the same in both lists and only the labels differ; a page added to
    // one list has to be added to the other at the same place.
    const std::vector<SettingsCategory> english = {
        {"global", "Global"},           {"homeGlobal", "System"},
        {"trigger", "Triggers"},        {"quickPaste", "Quick paste"},
        {"clip", "Clipboard"},          {"panel", "Panel"},
        {"user", "File manager"},       {"menu_global", "Super menu"},
        {"menu_file", "File menu"},     {"dataLocation", "Data management"},
        {"textAction", "Text actions"},
    };
    const std::vector<SettingsCategory> chinese = {
        {"global", "全局"},           {"homeGlobal", "系统"},      {"trigger", "触发"},
        {"quickPaste", "便捷粘贴"},   {"clip", "剪贴板"},          {"panel", "面板"},
        {"user", "文件管理器"},       {"menu_global", "超级菜单"}, {"menu_file", "文件菜单"},
        {"dataLocation", "数据管理"}, {"textAction", "文本操作"},
    };
    {
        const test::ScopedProcessLanguage language(UiLanguageCode::English);
        // The same call gives other labels under the other guard below, so labels have to be
        // looked up at the time of the call and not kept from an earlier one.
        EXPECT_EQ(settings_page_catalogue(), english);
    }
    {
        const test::ScopedProcessLanguage language(UiLanguageCode::Chinese);
        EXPECT_EQ(settings_page_catalogue(), chinese);
    }
}

// Ids are matched with their exact case: "Clip" misses the "clip" row and falls back to
// "settings". Global and System have that icon too, so it does not tell a known page from an
// unknown one.
TEST(SettingsPageIcon, FollowsThePageTable) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"clip", "clipboard"},
        {"user", "all"},
        {"panel", "star"},
        {"trigger", "filter"},
        {"menu_file", "file"},
        {"menu_global", "list"},
        {"quickPaste", "paste"},
        {"textAction", "edit"},
        {"dataLocation", "folder-open"},
        {"global", "settings"},
        {"homeGlobal", "settings"},
        {"Clip", "settings"},
        {"", "settings"},
    };
    for (const auto& [page, icon] : cases)
        EXPECT_EQ(settings_page_icon(page), icon) << page;
}

}  // namespace
}  // namespace qm
