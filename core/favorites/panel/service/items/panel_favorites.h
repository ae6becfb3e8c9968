#pragma once
// A click on a tile of the favorite panel and the copy and paste entries of a tile's menu. A
// click opens a folder inside the panel, opens a file or a link, shows another favorite's
// panel, copies the favorite or pastes it into the application that was in front before, as
// the item and the panel's folder and file click actions decide. Every step runs against the
// panel's input session (panel_input_session.h) and stops with its message once the session
// ended; what was done before stays done.
//
// The handlers block their caller while they wait for the host lock, the store, the clipboard
// and the paste delays; the host lock is held only to copy settings, the store's only to read
// the favorite or record its use, the clipboard write lock from building a payload to the end
// of its write or paste.

#include <string>
#include <string_view>

#include "core/clipboard/write/service/paste_commands.h"
#include "core/favorites/conversions/favorite_click_actions.h"
#include "core/favorites/panel/service/panel_input_session.h"
#include "core/favorites/service/favorite_usage.h"
#include "core/host/host_handle.h"
#include "core/model/clip_record.h"
#include "core/util/expected.h"
#include "core/util/json.h"

namespace qm {

// Writes the item's clipboard payload behind the panel's session guard, which the write runs
// again right before it takes the clipboard.
Expected<void, std::string> copy_item_with_panel_session(const HostCore& host,
                                                         const ClipRecord& item,
                                                         const PasteOptions& options,
                                                         const PanelInputSession& session);

// Pastes the item into the session's target behind the panel's paste guard: the target brought
// forward, the payload written, the chord sent, the guard run before each step.
// "找不到可接收输入的目标窗口。" for a session without target.
Expected<void, std::string> paste_item_with_panel_session(const HostCore& host,
                                                          const ClipRecord& item,
                                                          const PasteOptions& options,
                                                          const PanelInputSession& session);

// The click on a tile, {"favorId", "itemId"}: {"action": "navigate", "navigateFolderId": id}
// for a folder the panel opens itself, {"action": "executed", "navigateFolderId": null} for
// everything else done here. A missing item is "Panel item not found.", a favorite that cannot
// be copied or pasted "Item not found.".
Expected<Json, std::string> invoke_favorite_for_surface(const HostCore& host, const Json& request,
                                                        const PanelInputSession& session);

// The copy entry of a tile's menu (the item id under "id", "itemId" or "endId"): {"ok": true}.
Expected<Json, std::string> copy_favor_item_for_menu(const HostCore& host, const Json& request,
                                                     const PanelInputSession& session);

// The paste entry of a tile's menu, with the session captured strictly: {"ok": true}.
Expected<Json, std::string> paste_favor_item_for_menu(const HostCore& host, const Json& request,
                                                      const PanelInputSession& session);

}  // namespace qm
