#pragma once
// After a paste the history window gets out of the way by its dismiss behaviour, and a failed
// paste is told to the user in one of two forms.

#include <string>
#include <string_view>

#include "core/config/ui_language/ui_text_pair.h"

namespace qm {

struct HostCore;

// Folds, tucks or hides the shown history window by the configured dismiss behaviour ("hide",
// "fold", "edgehide" in any case; anything else tucks). A pinned or hidden window stays. Fold
// queues the fold request unless already folded. Tucking needs to know whether the window sits
// at a monitor edge, which nothing in this process reports yet, so a tuck hides the window.
// Failures of the window layer are ignored. Takes the HostState lock itself.
void settle_window_after_paste(const HostCore& host);

// The texts that say a paste ended because its session did, passed on unchanged (and dropped
// without a toast by the quick paste).
inline constexpr UiTextPair kQuickPasteSessionEndedText{"连续粘贴会话已失效。",
                                                       "The sequential paste has ended."};
inline constexpr UiTextPair kQuickPasteInputEndedText{
    "便捷粘贴输入会话已失效，已停止粘贴。", "The quick paste's input has ended, so the paste stopped."};

// A failed clipboard write or paste chord: "粘贴失败：" ("Paste failed: ") followed by the cause;
// the two session texts above (in either language) unchanged.
std::string describe_paste_failure(std::string_view error);
// A failed Enter after a paste that went through: "粘贴已完成，但追加回车失败：" ("Pasted, but
// the Enter after it failed: ") followed by the cause; the two session texts above unchanged.
std::string describe_enter_failure(std::string_view error);

}  // namespace qm
