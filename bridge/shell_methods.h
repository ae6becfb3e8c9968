#pragma once
// Router operations that hand paths and links to the desktop: open a path or a link with its
// default application, show a file or folder in the file manager, tell whether a path exists,
// and open or reveal the file paths stored in a history item. None of them changes stored data
// or queues a host event; a success is {"ok": true} unless said otherwise.

#include <string>
#include <string_view>

#include "core/util/json.h"
#include "core/util/operation_error.h"

namespace qm {

struct HostCore;
struct Opener;
struct ShellContext;

// clip.shell.openPath: "path" (required) checked by validate_local_path, then opened through
// the opener (the calling handle's); the check's or the opener's text is the failure.
OperationResult<Json> open_shell_path(const ShellContext& shell, const Opener& opener,
                                      const Json& params);

// clip.shell.openUri: "uri" (required) checked by validate_uri (mailto, http, https only), then
// opened through the opener.
OperationResult<Json> open_shell_uri(const ShellContext& shell, const Opener& opener,
                                     const Json& params);

// clip.shell.revealPath: "path" (required), then reveal_path_in_explorer with the opener.
OperationResult<Json> reveal_shell_path(const ShellContext& shell, const Opener& opener,
                                        const Json& params);

// clip.pathExistence.get: "path" (required), then check_path_existence ({"ok", "exists"}).
OperationResult<Json> get_path_existence(const Json& params);

// clip.items.reveal: resolve_locate_path (core/surface/service/history_item_actions/
// item_file_paths.h), then reveal_path_in_explorer.
OperationResult<Json> reveal_clip_item(const HostCore& host, const Json& params);

// clip.items.openPath: the item id, a "path" not blank ("path is required."), the record
// ("剪贴项不存在。"), resolve_item_file_path, then the stored entry opened through the opener.
OperationResult<Json> open_clip_item_path(const HostCore& host, const Json& params);

// clip.items.pinOverlay: the pin service with the params, no menu or overlay session and a
// check that always passes; {"ok": true} before the pins appear, "ids is empty." or
// "Operation failed.".
OperationResult<Json> pin_clip_items_overlay(const HostCore& host, const Json& params);

// clip.pinOverlay.status.get: {"snipasteAvailable", "pixPinAvailable"}; never fails.
OperationResult<Json> get_pin_overlay_status(const HostCore& host);

}  // namespace qm
