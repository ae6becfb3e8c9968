#pragma once
// The launchers of the history actions: called on the UI thread inside an update of the view by
// the row-menu dispatch, a row's hover button or a click on a path or link in a row, each takes
// what its action needs (ids, a captured session or paste target, options), stamps it with the
// view's state (action_tasks.h: ActionStamp) after raising the view's action sequence, and
// starts the action's task. None waits for the host or shows anything itself; with no live host
// a launcher drops its request and leaves the action sequence as it was.
//
// Notices and reloads after a success (the members' fixed table): favorites with the count of
// ids for launch_favorite_items, favorites with 1 and a reload for launch_favorite_item, the LAN
// send queue with the count for launch_lan_share; a reload after delete, pin, split and remove
// duplicates; nothing else.

#include <string>
#include <vector>

#include "ui/history/action_bodies.h"
#include "uikit/app.h"
#include "uikit/window.h"

namespace qm {

class ClipboardPreview;

// ----- The row menu's ids

void launch_delete_items(ClipboardPreview& view, uikit::Window& window,
                         uikit::Context<ClipboardPreview>& cx, std::vector<std::string> target_ids);
void launch_toggle_pins(ClipboardPreview& view, uikit::Window& window,
                        uikit::Context<ClipboardPreview>& cx, std::vector<std::string> target_ids);
void launch_favorite_items(ClipboardPreview& view, uikit::Window& window,
                           uikit::Context<ClipboardPreview>& cx,
                           std::vector<std::string> target_ids);
void launch_split_lines(ClipboardPreview& view, uikit::Window& window,
                        uikit::Context<ClipboardPreview>& cx, std::string item_id);
void launch_split_files(ClipboardPreview& view, uikit::Window& window,
                        uikit::Context<ClipboardPreview>& cx, std::string item_id);
void launch_remove_duplicates(ClipboardPreview& view, uikit::Window& window,
                              uikit::Context<ClipboardPreview>& cx);
void launch_copy_items(ClipboardPreview& view, uikit::Window& window,
                       uikit::Context<ClipboardPreview>& cx, ClipboardSessionSnapshot session,
                       std::vector<std::string> target_ids);
void launch_copy_as_gif(ClipboardPreview& view, uikit::Window& window,
                        uikit::Context<ClipboardPreview>& cx, ClipboardSessionSnapshot session,
                        std::string item_id);
// `tool`: "snipaste" or "pixpin".
void launch_pin_images(ClipboardPreview& view, uikit::Window& window,
                       uikit::Context<ClipboardPreview>& cx, ClipboardSessionSnapshot session,
                       std::vector<std::string> target_ids, std::string tool);
// `mode`: "selection" or "descending"; `plain` merges the items into one plain text.
void launch_paste_items(ClipboardPreview& view, uikit::Window& window,
                        uikit::Context<ClipboardPreview>& cx, ClipboardPasteSession target,
                        std::vector<std::string> target_ids, std::string mode, bool plain);
// `reveal_target`: "file" or "folder".
void launch_reveal_item(ClipboardPreview& view, uikit::Window& window,
                        uikit::Context<ClipboardPreview>& cx, SurfacePasteContext remembered,
                        std::string item_id, std::string reveal_target);
// Hands the ids to the LAN service at once, then waits for its reply in a task of its own.
void launch_lan_share(ClipboardPreview& view, uikit::Window& window,
                      uikit::Context<ClipboardPreview>& cx, std::vector<std::string> target_ids);

// ----- A row's hover buttons and the clicks in its content

void launch_copy_item(ClipboardPreview& view, uikit::Window& window,
                      uikit::Context<ClipboardPreview>& cx, ClipboardSessionSnapshot session,
                      std::string item_id);
void launch_paste_item(ClipboardPreview& view, uikit::Window& window,
                       uikit::Context<ClipboardPreview>& cx, ClipboardPasteSession target,
                       std::string item_id);
void launch_toggle_pin(ClipboardPreview& view, uikit::Window& window,
                       uikit::Context<ClipboardPreview>& cx, std::string item_id);
void launch_favorite_item(ClipboardPreview& view, uikit::Window& window,
                          uikit::Context<ClipboardPreview>& cx, std::string item_id);
void launch_delete_item(ClipboardPreview& view, uikit::Window& window,
                        uikit::Context<ClipboardPreview>& cx, std::string item_id);
void launch_open_item_path(ClipboardPreview& view, uikit::Window& window,
                           uikit::Context<ClipboardPreview>& cx, ClipboardSessionSnapshot session,
                           std::string item_id, std::string path);
void launch_open_link(ClipboardPreview& view, uikit::Window& window,
                      uikit::Context<ClipboardPreview>& cx, ClipboardSessionSnapshot session,
                      LinkTarget target);

// The calls a body of this view may make: the view's host operations and core operations.
ActionCalls history_action_calls(const ClipboardPreview& view);

}  // namespace qm
