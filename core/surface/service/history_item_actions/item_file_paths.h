#pragma once
// The file paths of stored clips as the locate and open actions use them: the clip's file (or
// its folder) to show to the user, and the check that a path a request names is one of a file
// clip's own stored paths and exists. The history window's actions and the router's
// clip.items.reveal and clip.items.openPath share them, so that only paths stored with the clip
// ever reach the desktop.

#include <string>
#include <string_view>

#include "core/host/host_handle.h"
#include "core/model/clip_record.h"
#include "core/util/json.h"
#include "core/util/operation_error.h"

namespace qm {

// Every failure to read the clip (a missing one, a store error), in the UI language.
std::string clip_item_missing_text();

// The stored clip of the id; clip_item_missing_text() (not found) for any failure.
OperationResult<ClipRecord> load_clip_for_paths(const HostCore& host, std::string_view id);

// The path to locate for the clip the request names: its first file path (file clips) or its
// image path (image clips), trimmed; in folder mode that path's parent folder. "endId is
// required.", clip_item_missing_text() (not found), "该剪贴项没有可用的文件路径。" (no path, or a
// blank first one), "无法解析目标文件夹路径。" (no parent).
OperationResult<std::string> resolve_locate_path(const HostCore& host, const Json& request);

// The stored entry of the file clip that the trimmed path names: "该剪贴项不是文件类，无法按路径
// 列表打开。" for another kind, "该路径不在当前剪贴项的文件列表中。" when no non-blank entry equals
// it (trimmed; ASCII case ignored only for Windows-style paths, as POSIX names differ by case),
// "路径在磁盘上不存在或无法访问：" + path when the first matching entry is gone (later entries are
// not looked at).
OperationResult<std::string> resolve_item_file_path(const ClipRecord& record,
                                                    std::string_view path);

}  // namespace qm
