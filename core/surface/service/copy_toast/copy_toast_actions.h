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
#include "core/config/ui_language/ui_text_pair.h"
#include "core/host/host_handle.h"
#include "core/model/clip_record.h"
#include "core/util/core_error.h"
#include "core/util/expected.h"
#include "core/util/json.h"

namespace qm {

// The stop messages of the copy toast's actions, in either language (chosen when one stops).
inline constexpr UiTextPair kCopyToastClosedText{
    "复制提示已关闭，已停止本次操作。",
    "The copy notification was closed; the action was stopped."};
inline constexpr UiTextPair kCopyToastUnknownActionText{
    "不支持的复制提示操作。", "This copy notification action is not supported."};
inline constexpr UiTextPair kCopyToastNoFolderText{"无法解析目标文件夹路径。",
                                                   "The folder path could not be resolved."};
inline constexpr UiTextPair kCopyToastPathNotInItemText{
    "该路径不在当前剪贴项中。", "This path is not part of the clipboard item."};
inline constexpr UiTextPair kCopyToastPinUnavailableText{
    "贴图工具或剪贴项当前不可用。", "The pin tool or the clipboard item is unavailable."};
inline constexpr UiTextPair kCopyToastNoSimulateText{"该剪贴项不支持模拟输入。",
                                                     "This clipboard item cannot be typed."};
inline constexpr UiTextPair kCopyToastEnterFailedPrefix{"粘贴已完成，但追加回车失败：",
                                                        "Pasted, but pressing Enter failed: "};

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

// What a card shows when its clip cannot be read again: a missing clip in the UI language, any
// other failure in the store's words.
std::string copy_toast_item_error(const CoreError& error);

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
