#pragma once
// Router operations that hand paths and links to the desktop: open a path or a link with its
// default application, show a file or folder in the file manager, tell whether a path exists,
// and open or reveal the file paths stored in a history item. None of them changes stored data
// or queues a host event; a success is {"ok": true} unless said otherwise.

#include <string>
#include <string_view>

#include "core/model/clip_record.h"
#include "core/util/json.h"
#include "core/util/operation_error.h"

namespace qm {

struct HostCore;

// clip.shell.openPath: "path" (required) checked by validate_local_path, then opened through
// the host's opener; the check's or the opener's text is the failure.
OperationResult<Json> open_shell_path(const HostCore& host, const Json& params);

// clip.shell.openUri: "uri" (required) checked by validate_uri (mailto, http, https only), then
// opened through the host's opener.
OperationResult<Json> open_shell_uri(const HostCore& host, const Json& params);

// clip.shell.revealPath: "path" (required), then reveal_path_in_explorer.
OperationResult<Json> reveal_shell_path(const HostCore& host, const Json& params);

// clip.pathExistence.get: "path" (required), then check_path_existence ({"ok", "exists"}).
OperationResult<Json> get_path_existence(const HostCore& host, const Json& params);

// The path to reveal for the item the request names: its first file path (file items) or its
// image path (image items), or in folder mode ("target" "directory" or "folder", ASCII case
// ignored) that path's parent folder. "endId is required.", "剪贴项不存在。" (not found),
// "该剪贴项没有可用的文件路径。", "无法解析目标文件夹路径。".
OperationResult<std::string> resolve_reveal_path(const HostCore& host, const Json& params);

// The stored entry of the file item that the trimmed path names: "该剪贴项不是文件类，无法按路径
// 列表打开。" for another kind, "该路径不在当前剪贴项的文件列表中。" when no non-blank entry equals
// it (trimmed; ASCII case ignored only for Windows-style paths, as POSIX names differ by case),
// "路径在磁盘上不存在或无法访问：" + path when the entry is gone.
OperationResult<std::string> check_item_file_path(const ClipRecord& record, std::string_view path);

// clip.items.reveal: resolve_reveal_path, then reveal_path_in_explorer.
OperationResult<Json> reveal_clip_item(const HostCore& host, const Json& params);

// clip.items.openPath: the item id, a "path" not blank ("path is required."), the record
// ("剪贴项不存在。"), check_item_file_path, then the stored entry opened through the opener.
OperationResult<Json> open_clip_item_path(const HostCore& host, const Json& params);

}  // namespace qm
