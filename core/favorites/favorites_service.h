#pragma once
// The favorites service as every caller asks it (the verbs and host commands, the favorite
// panel's page, the super menu's node actions, the windows' jobs): the panel's folder, showing
// and hiding the panel, collect drafts, adding favorites from text, from a history item and
// from a captured selection, and the general invocation of the menu node roles the node actions
// do not handle themselves. The service is an object built with the handles it uses; its
// methods take only their inputs. A process without it has UnavailableFavorites, which gives
// the neutral answers and fails every operation with "... is not available in this process.".

#include <optional>
#include <string>
#include <string_view>

#include "core/clipboard/capture/clipboard_snapshot.h"
#include "core/commands/menu_sessions.h"
#include "core/menu/menu_session.h"
#include "core/model/favor_record.h"
#include "core/surface/surface_guard.h"
#include "core/util/expected.h"
#include "core/util/json.h"

namespace qm {

// One node invocation the favorites service answers, with the context of the menu action it
// runs in.
struct MenuNodeInvocation {
    std::string session_id;
    std::string node_id;
    MenuNodeFields node;
    WindowHandle menu_window = 0;
    std::optional<WindowHandle> source_window;
    MenuSession session;
    // The action's check of its menu session: run before every clipboard write, input step and
    // open the invocation makes; its failure ends the invocation with its message.
    SurfaceGuard guard;
};

class Favorites {
public:
    virtual ~Favorites();

    // --- The favorite panel ---

    // The folder the panel verb shows for an id: as a rule the trimmed id; for an empty id, or
    // a numeric one that names no stored favorite, the default favorites folder; empty when
    // there is none. Never fails.
    virtual std::string resolve_panel_folder_for_verb(std::string_view id) const = 0;
    // Shows the favorite panel on the folder; the result carries "shown". On failure the
    // service has shown its own warning toast.
    virtual Expected<Json, std::string> show_panel_for_verb(std::string_view folder_id) const = 0;
    // Opens the favorite panel on the params {favorId, folderId} (both optional; an empty
    // object opens the default panel); the result carries "shown".
    virtual Expected<Json, std::string> show_favor_panel(const Json& params) const = 0;
    // Hides the favorite panel.
    virtual Expected<void, std::string> hide_favor_panel() const = 0;

    // --- Collect drafts and adding favorites ---

    // Keeps the item as a collect draft; the draft's id.
    virtual Expected<std::string, std::string> create_collect_draft(
        const FavorRecord& item) const = 0;
    // favor.collectDraft.commit: params {draftId, parentId, title, icon, content,
    // insertIndex}; saves the draft as a favorite of the folder at that position. Fails with
    // "parentId is required.", "Invalid parent folder." or "Draft not found or expired.".
    virtual Expected<Json, std::string> commit_collect_draft(const Json& params) const = 0;
    // Favorites from typed text: params {parentId (or null), text, lineByLine}; with lineByLine
    // each non-empty line becomes a favorite of the folder. The reply carries "createdIds".
    virtual Expected<Json, std::string> add_favor_text_items(const Json& params) const = 0;
    // Copies the history item params {id, parentId} into the favorites folder `parentId` names
    // (none: the top level) and announces favoritesChanged.
    virtual Expected<Json, std::string> add_clip_to_favorites(const Json& params) const = 0;
    // Success when `parent_id` names a favorites folder that may take new favorites; else the
    // service's message ("Favorite folder not found: " and the id, or the root's refusal).
    virtual Expected<void, std::string> require_favor_parent_folder(
        std::string_view parent_id) const = 0;
    // The request with "insertIndex" set from the favorites setting for new items (0: first,
    // -1: append) when it has neither "insertIndex" nor "InsertIndex".
    virtual Json read_insert_index(Json request) const = 0;
    // Stores the snapshot's content as favorites by the request {"parentId"?, "insertIndex"};
    // the reply carries "ok" and "count" (favorites added).
    virtual Expected<Json, std::string> add_favor_from_clipboard(
        const Json& request, const ClipboardSnapshot& snapshot) const = 0;

    // --- The super menu ---

    // The reply of a node role the node actions leave to the service (a MenuActionResult), or
    // its message.
    virtual Expected<Json, std::string> invoke_menu_node(
        const MenuNodeInvocation& invocation) const = 0;
    // The loopback API's invoke request of a session's node: the source and target window
    // handles of the body ("sourceWindowHandle"/"SourceWindowHandle",
    // "targetWindowHandle"/"TargetWindowHandle"; a JSON integer or a signed decimal text, else
    // 0) recorded on the session when not 0, the session's target when the body gives none, then
    // the node's action; its JSON value, or "Session not found", "Node not found" or the
    // action's message.
    virtual Expected<Json, std::string> invoke_menu_node_by_id(std::string_view session_id,
                                                               std::string_view node_id,
                                                               const Json& request) const = 0;
};

// No favorites service in this process: the panel's folder is the trimmed id, the insert index
// is left as the request has it (the add that follows fails on its own), and every operation
// fails with "<operation> is not available in this process.".
class UnavailableFavorites final : public Favorites {
public:
    std::string resolve_panel_folder_for_verb(std::string_view id) const override;
    Expected<Json, std::string> show_panel_for_verb(std::string_view folder_id) const override;
    Expected<Json, std::string> show_favor_panel(const Json& params) const override;
    Expected<void, std::string> hide_favor_panel() const override;
    Expected<std::string, std::string> create_collect_draft(const FavorRecord& item) const override;
    Expected<Json, std::string> commit_collect_draft(const Json& params) const override;
    Expected<Json, std::string> add_favor_text_items(const Json& params) const override;
    Expected<Json, std::string> add_clip_to_favorites(const Json& params) const override;
    Expected<void, std::string> require_favor_parent_folder(
        std::string_view parent_id) const override;
    Json read_insert_index(Json request) const override;
    Expected<Json, std::string> add_favor_from_clipboard(
        const Json& request, const ClipboardSnapshot& snapshot) const override;
    Expected<Json, std::string> invoke_menu_node(
        const MenuNodeInvocation& invocation) const override;
    Expected<Json, std::string> invoke_menu_node_by_id(std::string_view session_id,
                                                       std::string_view node_id,
                                                       const Json& request) const override;
};

}  // namespace qm
