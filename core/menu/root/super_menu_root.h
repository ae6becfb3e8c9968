#pragma once
// The root list of the main super menu (the "super" and "favor" menus and every action no other
// root claims): the entry that adds the selection to the favorites, window management, the
// browser bookmarks, the contents of the favorites folder that fits the window the menu opened
// over, and the settings entry; over a file dialog, the open folders and the recent files in
// place of the first two.

#include <span>
#include <string_view>

#include "core/config/records/favor_menu.h"
#include "core/menu/files/drives.h"
#include "core/menu/nodes/menu_build_context.h"
#include "core/menu/nodes/menu_build_result.h"
#include "core/menu/windows/window_desktop.h"
#include "core/model/favor_record.h"

namespace qm {

// The favorites folder the root shows, given the favorites-menu rules that matched the target
// window (in rule order): the favorite the first rule names, else the automatic folder
// (pick_default_favorite_folder), when any rule matched; otherwise, or when that gives none, the
// favorite `default_favorite` names, else the automatic folder. An id that is blank counts as
// unset; a set one is compared exactly. Null when there is none.
const FavorRecord* pick_root_favorite_folder(std::span<const FavorRecord> favorites,
                                             std::string_view default_favorite,
                                             std::span<const FavorMenuConfigItem> matched_rules);

// The root list for the rules that matched the target window, in rule order. The desktop is
// asked for the window in front (the window-management entry carries it) and, when the window
// menu is expanded in the root, for the listed windows; `files` are the mounts read once for
// this build. Extra nodes: every node below the favorites folders shown. No message.
MenuBuildResult build_super_menu_root_for_rules(const MenuBuildContext& context,
                                                std::span<const FavorMenuConfigItem> matched_rules,
                                                const WindowDesktop& desktop,
                                                const menu_files::FileFacts& files);

// The root list of the main super menu: the favorites-menu rules of the context that match its
// target window (match_favor_menu_rules), then the list for them, with the mounts read now.
MenuBuildResult build_super_menu_root(const MenuBuildContext& context,
                                      const WindowDesktop& desktop);

}  // namespace qm
