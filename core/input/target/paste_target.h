#pragma once
// The window a paste or typed text goes to, and the checks made right before every input step.
// A target is a window together with the process that owned it when it was captured: a handle
// that a closed window left behind and another process's new window reuses is told apart by its
// owner. The program's own windows are never targets.
//
// Every check reads the desktop afresh (nothing keeps a window alive), so the callers run them
// again before each step. Headless, every check passes and nothing is asked of the desktop.

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include "core/clipboard/write/paste_input.h"
#include "core/config/ui_language/ui_text_pair.h"
#include "core/util/expected.h"
#include "platform/api/handles.h"

namespace spdlog {
class logger;
}

namespace qm::platform {
class WindowSystem;
}

namespace qm {

// The texts of a failed target check, in either language (chosen when the check fails).
inline constexpr UiTextPair kNoInputTargetText{"找不到可接收输入的目标窗口。",
                                               "No window can take the input."};
inline constexpr UiTextPair kTargetIsOwnWindowText{
    "尚未切回目标应用，已停止输入。", "Input stopped: the target application is not in front yet."};
inline constexpr UiTextPair kTargetChangedText{
    "目标窗口已关闭或发生变化，已停止输入。",
    "Input stopped: the target window was closed or changed."};
inline constexpr UiTextPair kTargetNotFocusedText{
    "目标窗口没有获得焦点或已切换，已停止输入。",
    "Input stopped: the target window did not get the focus or lost it."};
inline constexpr UiTextPair kTargetActivationTimeoutText{
    "目标窗口未及时完成激活，已停止输入。",
    "Input stopped: the target window did not come to the front in time."};

// How long an activation waits for the target to come to the front.
inline constexpr std::chrono::milliseconds kTargetForegroundWait{200};

// The clock of input work and its pauses. The desktop's pauses really sleep; a test keeps its
// own time and plays the user (releases keys, switches windows) when the code pauses.
class InputClock {
public:
    virtual ~InputClock();

    virtual std::chrono::steady_clock::time_point now() const = 0;
    virtual void sleep_for(std::chrono::milliseconds duration) const = 0;
};

// The steady clock, sleeping the calling thread.
std::shared_ptr<const InputClock> steady_input_clock();

// The desktop targets are captured and checked in.
struct TargetDesktop {
    // Null: no window system; every capture fails and every check reports the target gone.
    std::shared_ptr<platform::WindowSystem> windows;
    // The program's own process: its windows are not targets.
    platform::ProcessId own_process = 0;
    // Headless: targets are taken as they are and every check passes.
    bool headless = false;
    std::shared_ptr<const InputClock> clock = steady_input_clock();
    // Debug records of failed activations; may be null.
    std::shared_ptr<spdlog::logger> log;
};

// The target for a window: the window with its owner, when it exists, is visible and belongs to
// another process ("找不到可接收输入的目标窗口。", or "尚未切回目标应用，已停止输入。" for the
// program's own window). Headless: the window with process id 0, unchecked.
Expected<InputTarget, std::string> capture_input_target(const TargetDesktop& desktop,
                                                        platform::WindowId window);

// Ok while the target exists, is visible, has its owner, is not minimized and is the foreground
// window; else kTargetChangedText or kTargetNotFocusedText.
Expected<void, std::string> ensure_target_focused(const TargetDesktop& desktop,
                                                  const InputTarget& target);

// Ok while the target exists, is visible and has its owner (it may be minimized or behind);
// else kTargetChangedText.
Expected<void, std::string> ensure_target_alive(const TargetDesktop& desktop,
                                                const InputTarget& target);

// Brings the target to the front (restoring it when minimized) and waits for it; ok at once,
// with no request, when it already is the foreground window and not minimized.
Expected<void, std::string> activate_input_target(const TargetDesktop& desktop,
                                                  const InputTarget& target);

// Whether the window becomes the foreground window, not minimized, within kTargetForegroundWait
// of the call, looking at once and then every 2 ms. A window that stops being a window ends the
// wait with false at once: X11 has no message an application must answer (the probe that tells
// a hung window elsewhere), so the probe here is whether the handle still names a window.
bool wait_for_target_foreground(const TargetDesktop& desktop, platform::WindowId window);

}  // namespace qm
