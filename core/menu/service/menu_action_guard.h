#pragma once
// The building blocks of every super-menu action: the guard that checks the action's menu
// session (and, in target mode, that the menu's target is still in front) before each step; a
// copy of the host handle whose clipboard-write, input and open hooks run that guard before
// every operation; bringing the menu's target forward; and taking the target's selection by a
// simulated copy.

#include <cstdint>
#include <optional>
#include <string>

#include "core/clipboard/capture/clipboard_snapshot.h"
#include "core/clipboard/write/paste_input.h"
#include "core/host/host_handle.h"
#include "core/input/service/selection_copy/selection_copy.h"
#include "core/input/simulated/simulated_input.h"
#include "core/menu/menu_session.h"
#include "core/menu/service/menu_session_checks.h"
#include "core/surface/surface_guard.h"
#include "core/util/expected.h"

namespace qm {

// A shared, thread-safe check over one menu action's context, callable any number of times.
class MenuActionGuard {
public:
    enum class Mode : std::uint8_t {
        Session,  // validate_menu_session
        Target,   // validate_menu_session, then the target rule with the foreground window now
    };

    MenuActionGuard(MenuActionContext context, Mode mode);

    Expected<void, std::string> operator()() const;
    Mode mode() const { return mode_; }
    const MenuActionContext& context() const { return context_; }
    // The guard as the input and clipboard code takes one.
    SurfaceGuard as_session_guard() const;

private:
    MenuActionContext context_;
    Mode mode_;
};

// The session-mode check on the context.
Expected<void, std::string> run_menu_session_check(const MenuActionContext& context);
// The target-mode check on the context: validate_menu_session, then check_menu_paste_target with
// the foreground window read now (none in a headless process).
Expected<void, std::string> run_menu_target_check(const MenuActionContext& context);

// A copy of the host handle for one menu action: its clipboard-write, input and open hooks run
// the session check first (failing the operation unrun with the check's message), then hand the
// operation to the hook the source handle held, if any. The source handle is not changed.
HostCore guard_host_for_menu_action(const HostCore& host, const MenuSession& session);

// Brings the session's paste target forward (through the input hook when one is installed) and
// answers it. Fails with the session check's message, "找不到可接收输入的目标窗口。",
// "粘贴目标已变化，已停止输入。" or the activation's own message.
Expected<InputTarget, std::string> activate_menu_target(const HostCore& host,
                                                        const MenuSession& session);

// The clipboard content a selection copy left, with the clipboard sequence number it was read
// at (none in a headless process).
using CapturedSelection = SelectionPayload;

// Copies the target's selection with Ctrl+C (the caller brought it forward) and waits up to
// 500 ms for stable new clipboard content, checking the session and the target before every
// step. None when nothing arrived (always none headless); the first failed check's message
// otherwise. The copied content stays on the clipboard and never becomes a history item.
Expected<std::optional<CapturedSelection>, std::string> capture_selection_by_copy(
    const HostCore& host, platform::WindowId target_window, platform::ProcessId target_process,
    const MenuSession& session);

// The snapshot with the clipboard's sequence number now (none in a headless process).
CapturedSelection stamp_clipboard_sequence(const HostCore& host, ClipboardSnapshot snapshot);

}  // namespace qm
