#pragma once
// Gathering a menu's build context from the host when the menu opens, and preparing the
// favorites-menu rules for the window it acts on. The settings are copied under the HostState
// lock, the favorites and folder records read under the store lock, and the file manager, the
// clipboard and the launcher asked with no lock held. A source that fails is left out of the
// context as if it had not been gathered; the menu still opens.

#include <string_view>

#include "core/commands/menu_sessions.h"
#include "core/host/host_handle.h"
#include "core/menu/context/menu_context_sources.h"
#include "core/menu/nodes/menu_build_context.h"

namespace qm {

// The context of a category (normalize_menu_kind applied) with the extra paths of
// `extra_path_text`: the settings copies for every category, the expensive sources only for
// the categories that show them (menu_context_sources). `stands_for_bookmarks` is the favorites
// builder's test of a launcher-action favorite, which decides with ShowBookMarksMenu whether
// "favor" and "super" load the bookmark tree. The source, target and identity are left empty.
MenuBuildContext gather_menu_build_context(const HostCore& host, std::string_view category,
                                           std::string_view extra_path_text,
                                           const BookmarksMenuFavoriteTest& stands_for_bookmarks);

// Prepares the context's copy of the favorites-menu rules for its target window: when
// `ask_address` and a rule needs it (favor_menu_rules_need_address), the browser's address from
// the launcher's current tab (one call, waiting at most 4 s; any failure leaves it absent);
// then every condition that fits the window evaluated once, all within one 2 s budget, each
// true or false made constant ("$=true", "$=false"), an error leaving it as it was.
void resolve_favor_menu_conditions(const HostCore& host, MenuBuildContext& context,
                                   bool ask_address = true);

// The context of one menu to make: gathered for the request's kind and roots, with the
// request's source and target windows, the target's identity (when there is a target) and, for
// "favor" and "super", the rules prepared (the address asked only with with_browser_tab).
MenuBuildContext menu_build_context_for_request(
    const HostCore& host, const MenuSessionRequest& request,
    const BookmarksMenuFavoriteTest& stands_for_bookmarks);

}  // namespace qm
