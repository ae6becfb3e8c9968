#pragma once
// The context menu of a super-menu node, chosen by the node's role alone and filled from its
// payload and a few values of the session: the file menu's custom list, the window the menu
// acts on and the path found on the clipboard when the menu opened. The items are ordinary
// nodes; their roles and payloads are what the invoke handlers read. Nothing here fails: a
// missing or mistyped payload key falls back to fewer items, the file root menu or the window
// in the foreground.

#include <optional>
#include <string>
#include <vector>

#include "core/menu/nodes/menu_build_context.h"
#include "core/menu/nodes/menu_build_result.h"
#include "core/menu/windows/window_desktop.h"
#include "core/util/json.h"

namespace qm {

// The payload's "windowHandle" when it is a JSON integer (a negative one is taken over
// unchanged as the handle's bits); 0 for a fraction, another type, a missing key or a payload
// that is no object.
WindowHandle context_menu_window_handle(const Json& payload);

// The items of the node's context menu, by role (compared exactly; no role or an unknown one
// gives none):
// - "file": the file root menu when the payload is no object, its "root" is true or its "path"
//   is missing, not a string or empty; else the file actions of the path;
// - "reopen", "recent-files", "opened-folder": the file actions of the payload's "path" when it
//   is a string, even an empty one; none otherwise;
// - "text": "编辑" and "删除" for an action (a non-empty "actionId"); none for a group (a "group"
//   key); else "添加" and the text-action settings;
// - "favor": "删除" of the favorites folder the payload names (favorite_target_payload);
// - "favor-add": the favorites folder's adders and the global settings; "favor-folder": its
//   adders and "删除" (build_favorite_folder_menu_items);
// - "favor-link": the two copy entries; "bookmark": build_bookmark_context_menu;
// - "reopen-root": the "user" settings; "bookmark-folder": none;
// - "window": with a handle the window's more-actions (after the global settings when "root" is
//   true); without one the global settings and the more-actions of the foreground window;
// - "window-group": the more-actions of the payload's window; none without one.
// The file actions ask whether the path is a folder or a file under the 50 ms bound and look
// the target window up on the desktop; their "复制更多" children are the result's extra nodes, and
// `offers` leaves out the verbs the desktop cannot carry out.
MenuBuildResult build_node_context_menu(const std::optional<std::string>& role, const Json& payload,
                                        const std::vector<std::string>& custom_paths,
                                        WindowHandle target_window,
                                        const std::optional<std::string>& clipboard_path,
                                        const WindowDesktop& desktop, FileVerbOffers offers = {});

// The context menu of a bookmark link (a payload whose "url" is a non-empty string), each item
// with a copy of the payload: "复制链接" ("bookmark-copy"), "复制标题+链接"
// ("bookmark-copy-title", described by the shape of the copied text) and the disabled "删除"
// ("bookmark-delete"), which tells the user to delete the bookmark in the browser. None for any
// other payload.
MenuBuildResult build_bookmark_context_menu(const Json& payload);

}  // namespace qm
