#pragma once
// Pinning clips to the screen through an outside screenshot tool (Snipaste or PixPin): the
// program never draws a pin itself. It writes the clip to the clipboard and asks the running
// tool to pin what the clipboard holds. Here: telling which tools run, whether a clip has
// anything a tool can show, the hand-off of the clipboard to a tool, and the request that pins
// up to ten history clips on a worker thread.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/clipboard/clipboard_sessions.h"
#include "core/clipboard/write/service/paste_commands.h"
#include "core/commands/quick_paste_row_actions.h"
#include "core/config/data_layout.h"
#include "core/config/ui_language/ui_text_pair.h"
#include "core/model/clip_record.h"
#include "core/surface/surface_guard.h"
#include "core/util/expected.h"
#include "core/util/json.h"

namespace qm::platform {
class Processes;
struct Platform;
}  // namespace qm::platform

namespace qm {

struct HostCore;

// The provider names, as the requests give them after trimming and ASCII lower-casing.
inline constexpr std::string_view kSnipasteProvider = "snipaste";
inline constexpr std::string_view kPixpinProvider = "pixpin";

// The pin request's answers, in either language (chosen when the request fails).
inline constexpr UiTextPair kPinHeadlessText{"无界面模式下不能贴图。",
                                             "pin overlay is disabled in headless mode"};
inline constexpr UiTextPair kPixpinNotRunningText{
    "PixPin 没有运行，或找不到它的程序路径。",
    "PixPin is not running or its executable path could not be resolved."};
inline constexpr UiTextPair kUnknownPinProviderText{"未知的贴图程序。",
                                                    "Unknown pin overlay provider."};
inline constexpr UiTextPair kPinIdsEmptyText{"没有要贴图的条目。", "ids is empty."};
inline constexpr UiTextPair kPinOperationFailedText{"操作失败。", "Operation failed."};
// The clipboard changed between the clip's write and the hand-off.
inline constexpr UiTextPair kPinClipboardChangedText{
    "剪贴板内容已变化，已停止本次贴图。", "The clipboard changed; the image was not pinned."};
// The title and the lead of a pin worker's failure toast.
inline constexpr UiTextPair kPinToastTitle{"贴图", "Pin image"};
inline constexpr UiTextPair kPinToastFailurePrefix{"贴图失败：", "Could not pin the image: "};

// The most clips one pin request takes.
inline constexpr std::size_t kMaxPinItems = 10;

// The provider name trimmed of white space and lower-cased (ASCII).
std::string normalize_pin_provider(std::string_view name);

// The full path of the executable of the first running process whose executable name (without
// its last extension) equals `name`'s (likewise reduced) ignoring ASCII case; none when no
// process matches or the first match cannot be examined. Null `processes` finds nothing.
std::optional<std::string> find_process_image_path(const platform::Processes* processes,
                                                   std::string_view name);

// Which of the tools run: both false in headless mode, where no process is examined.
PinTools detect_pin_providers(const HostCore& host);
// Whether `provider` (a normalized name) is one of the tools and runs in `tools`.
bool pin_provider_running(const PinTools& tools, std::string_view provider);

// Whether the clip has something a tool can show: a non-blank text (text, HTML, messenger rich
// text), an existing image file inside the data folders, or at least one existing file path.
bool has_pinnable_content(const ClipRecord& record, const DataLayout& layout);

// Starts the tool's program with the arguments (an argument vector, never a shell); "ShellExecute
// failed (<code>)" when it could not be started.
Expected<void, std::string> shell_execute_tool(platform::Processes* processes,
                                               std::string_view file,
                                               std::span<const std::string> arguments);

// Asks the named tool to pin the clipboard's current content (the caller wrote it before);
// waits 300 ms after a successful hand-off. Headless: kPinHeadlessText.
Expected<void, std::string> pin_clipboard_with_provider(const HostCore& host,
                                                        std::string_view provider);

// One clip through the clipboard to the tool: under the host's clipboard-write serialisation
// the guard, the clip's payload written with the guard as its write check, outside headless
// mode a 60 ms pause, the guard again and kPinClipboardChangedText when the clipboard moved on
// meanwhile, then pin_clipboard_with_provider.
Expected<void, std::string> pin_item_through_clipboard(const HostCore& host,
                                                       const SurfaceGuard& guard,
                                                       const ClipRecord& item,
                                                       const PasteOptions& options,
                                                       std::string_view provider);

// The pin request ({"ids": [...], "provider": "snipaste" | "pixpin"}): checks the ids (at most
// ten), the tool (running) and the clips (all found and pinnable) between runs of `guard`, then
// starts a worker that runs pin_clipboard_to_screen and answers {"ok": true} at once. Every
// check about the clips and the tool fails with kPinOperationFailedText.
Expected<Json, std::string> pin_items_with_provider(
    const HostCore& host, const Json& request, const SurfaceGuard& guard,
    const std::optional<ClipboardSessionSnapshot>& session);

// The pin worker's body: writes the clips to the clipboard, records their use, waits, stops
// when the clipboard changed meanwhile, hands the clipboard to the tool, and shows a failure as
// an error toast (with `session`, only while that session is still live).
void pin_clipboard_to_screen(const HostCore& host, const std::vector<ClipRecord>& records,
                             const std::string& provider,
                             const std::optional<ClipboardSessionSnapshot>& session);

}  // namespace qm
