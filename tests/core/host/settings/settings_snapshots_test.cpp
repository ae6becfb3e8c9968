#include "core/host/settings/settings_snapshots.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

TEST(SettingsSnapshots, CopiesAreIndependentOfTheOriginal) {
    GlobalConfigSet live;
    live.favor.root_children = {"a"};
    live.favor_menu.config_items.push_back(FavorMenuConfigItem{});
    live.file_menu.opened_folders = {"/home"};

    GlobalConfigSet copy = clone_global_config_set(live);
    EXPECT_EQ(copy, live);
    copy.app.ui_theme_mode = "Dark";
    copy.favor.root_children.push_back("b");
    copy.favor_menu.config_items[0].proc_names = "x";
    copy.file_menu.opened_folders.clear();
    EXPECT_EQ(live.app.ui_theme_mode, "Auto");
    EXPECT_EQ(live.favor.root_children, std::vector<std::string>{"a"});
    EXPECT_EQ(live.favor_menu.config_items[0].proc_names, "");
    EXPECT_EQ(live.file_menu.opened_folders, std::vector<std::string>{"/home"});

    GlobalAppConfig app = clone_global_app_config(live.app);
    app.ui_language = "en";
    EXPECT_EQ(live.app.ui_language, "system");

    GlobalHotkeys hotkeys_live;
    GlobalHotkeys hotkeys = clone_global_hotkeys(hotkeys_live);
    hotkeys.hotkey_quick_paste.clear();
    EXPECT_EQ(hotkeys_live.hotkey_quick_paste, "Alt+Oem3");

    FavorMenuData menu = clone_favor_menu_data(live.favor_menu);
    menu.config_items.clear();
    EXPECT_EQ(live.favor_menu.config_items.size(), 1u);
}

}  // namespace
}  // namespace qm
