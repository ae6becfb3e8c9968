#pragma once
// What the super menu's node actions ask of the favorites service: the general invocation of
// the node roles the actions do not handle themselves (text-action groups, browser tabs,
// bookmarks, window actions, navigation) and storing a captured selection as favorites. A
// process without the service has UnavailableMenuFavoriteServices, which fails every call with
// "... is not available in this process.".

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/clipboard/capture/clipboard_snapshot.h"
#include "core/commands/menu_sessions.h"
#include "core/surface/menu/menu_session.h"
#include "core/util/expected.h"
#include "core/util/json.h"

namespace qm {

struct HostCore;

// One node invocation the favorites service answers.
struct MenuNodeInvocation {
    std::string session_id;
    std::string node_id;
    MenuNodeFields node;
    WindowHandle menu_window = 0;
    std::optional<WindowHandle> source_window;
    MenuSession session;
};

class MenuFavoriteServices {
public:
    virtual ~MenuFavoriteServices();

    // The reply of a node role the node actions leave to the service (a MenuActionResult), or
    // its message. `host` is the action's guarded handle.
    virtual Expected<Json, std::string> invoke_menu_node(
        const HostCore& host, const MenuNodeInvocation& invocation) const = 0;
    // Success when `parent_id` names a favorites folder that may take new favorites; else the
    // service's message ("Favorite folder not found: " and the id, or the root's refusal).
    virtual Expected<void, std::string> require_favor_parent_folder(
        const HostCore& host, std::string_view parent_id) const = 0;
    // The request with "insertIndex" set from the favorites setting for new items (0: first,
    // -1: append) when it has neither "insertIndex" nor "InsertIndex".
    virtual Json read_insert_index(const HostCore& host, Json request) const = 0;
    // Stores the snapshot's content as favorites by the request {"parentId"?, "insertIndex"};
    // the reply carries "ok" and "count" (favorites added).
    virtual Expected<Json, std::string> add_favor_from_clipboard(
        const HostCore& host, const Json& request, const ClipboardSnapshot& snapshot) const = 0;
};

// No favorites service in this process.
class UnavailableMenuFavoriteServices final : public MenuFavoriteServices {
public:
    Expected<Json, std::string> invoke_menu_node(
        const HostCore& host, const MenuNodeInvocation& invocation) const override;
    Expected<void, std::string> require_favor_parent_folder(
        const HostCore& host, std::string_view parent_id) const override;
    Json read_insert_index(const HostCore& host, Json request) const override;
    Expected<Json, std::string> add_favor_from_clipboard(
        const HostCore& host, const Json& request,
        const ClipboardSnapshot& snapshot) const override;
};

}  // namespace qm
