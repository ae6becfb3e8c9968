#pragma once
// The copy toast's one-click actions on the copied clip: paste it, paste it and press Enter,
// type it, copy it again, open its path or link, show its folder, pin it, add it to the
// favorites. Before anything is touched the toast must still be the one the host shows (and,
// for the input actions, its target must be in front); the clip is read from the store again
// and every further step runs behind a guard that repeats those checks.

#include <atomic>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/clipboard/write/paste_input.h"
#include "core/commands/service/host_toast.h"
#include "core/host/host_handle.h"
#include "core/model/clip_record.h"
#include "core/util/expected.h"
#include "core/util/json.h"

namespace qm {

// The stop messages of the copy toast's actions (fixed texts).
inline constexpr std::string_view kCopyToastClosedText = "复制提示已关闭，已停止本次操作。";
inline constexpr std::string_view kCopyToastUnknownActionText = "不支持的复制提示操作。";
inline constexpr std::string_view kCopyToastNoFolderText = "无法解析目标文件夹路径。";
inline constexpr std::string_view kCopyToastPathNotInItemText = "该路径不在当前剪贴项中。";
inline constexpr std::string_view kCopyToastPinUnavailableText = "贴图工具或剪贴项当前不可用。";
inline constexpr std::string_view kCopyToastNoSimulateText = "该剪贴项不支持模拟输入。";
inline constexpr std::string_view kCopyToastEnterFailedPrefix = "粘贴已完成，但追加回车失败：";

// What the copy toast hands over with a request.
struct CopyToastActionContext {
    // The window the toast pastes into.
    std::optional<InputTarget> target;
    // The toast session's open flag (weak: the session may be gone) and the toast's window.
    std::weak_ptr<const std::atomic<bool>> session;
    WindowHandle toast_window = 0;
    // The toast's own open flag.
    std::shared_ptr<const std::atomic<bool>> open;
    // The host the toast belongs to (compared, never followed).
    const void* host = nullptr;
    // A window that may be in front without counting as a target change.
    WindowHandle extra_window = 0;
};

// The toast and its target as they are now: kCopyToastClosedText unless the context's host is
// this host, both open flags are set, the host shows a copy toast and `operations` runs this
// toast session; with `input`, kNoPasteTargetText without a target and kPasteTargetChangedText
// when another window than the toast, the target or the extra window is in front.
Expected<void, std::string> check_copy_toast_target(const HostCore& host,
                                                    const CopyToastActionContext& context,
                                                    const CopyToastOperations& operations,
                                                    WindowHandle foreground, bool input);

// The first file path of a file clip, the image path of an image clip, else "".
std::string item_reveal_path(const ClipRecord& item);
// Whether one of the paths, trimmed and not empty, equals `path` ignoring ASCII case.
bool item_lists_file_path(std::span<const std::string> paths, std::string_view path);

// Runs the request ({"action", "id", and "value", "targetKind" or "provider" by action}):
// {"ok": true, "consumed": bool} (with "warning" when Enter after a paste failed), or the stop
// message.
Expected<Json, std::string> run_copy_toast_action(const HostCore& host, const Json& request,
                                                  const CopyToastActionContext& context,
                                                  const CopyToastOperations& operations);

}  // namespace qm
