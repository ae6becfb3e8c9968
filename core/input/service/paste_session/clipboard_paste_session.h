#pragma once
// The paste session of the history window: what a paste asked for by the window records of the
// window's showing and of its target, and the checks that the showing is still the live one and
// the target still the right one before any input is sent. The user may hide, fold or re-show
// the window, open a dialog in it or switch to a third application between the click and the
// input; a session that no longer matches stops the paste with one text and sends nothing.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/clipboard/clipboard_sessions.h"
#include "core/clipboard/write/paste_input.h"
#include "core/config/ui_language/ui_text_pair.h"
#include "core/host/host_handle.h"
#include "core/surface/surface_queue.h"
#include "core/util/expected.h"

namespace qm {

// The texts of a stale session (shown as they stand).
inline constexpr UiTextPair kPasteSessionStaleText{
    "剪贴板输入会话已失效，已停止粘贴。",
    "The clipboard window's session has ended; nothing was pasted."};
inline constexpr std::string_view kPasteTargetMovedText = "粘贴目标已变化，已停止输入。";

// A paste asked for by the history window, as recorded when it was resolved.
struct ClipboardPasteSession {
    // The routed request the window acted on when it asked, as the UI took it.
    std::optional<SurfaceRequestEnvelope> request;
    // Which host state the session was taken from (compared, never followed).
    const void* host = nullptr;
    WindowHandle history_window = 0;
    InputTarget target;
    std::uint64_t clipboard_input_revision = 0;
    std::uint64_t clipboard_presentation_revision = 0;
    std::array<std::uint8_t, 16> clipboard_show_token{};
    // The window in front (or the last external one while a host window was) at that time.
    WindowHandle current_foreground_window = 0;
};

// One clipboard operation of the history window in progress: while a lease lives the host
// counts it. Copies share the count; the last one to go lowers it under the host lock, so the
// last copy must never be dropped while that lock is held.
class ClipboardOperationLease {
public:
    // Raises the count (lock held).
    ClipboardOperationLease(const HostCore& host, HostState& state);

private:
    struct Holder;
    std::shared_ptr<Holder> holder_;
};

// What remember_surface_paste_target found: the window the paste goes to (none when no other
// window is known), the window's session record and the running operation.
struct SurfacePasteContext {
    std::optional<InputTarget> target;
    ClipboardSessionSnapshot session;
    ClipboardOperationLease lease;
};

// Records the window's session and the window the user came from for a flow the window's
// request started, and checks both; the first failing check's text otherwise.
Expected<SurfacePasteContext, std::string> remember_surface_paste_target(
    const HostCore& host, const std::optional<SurfaceRequest>& request);

// Whether the context's session is still live and its target (when there is one) still exists
// in the same process; it need not have the focus yet.
Expected<void, std::string> verify_clipboard_session_target(const HostCore& host,
                                                            const SurfacePasteContext& context);

// Whether the session is still the window's live one and nothing has taken the front from it:
// the same host, the request still accepted, the same window showing with the same revisions,
// token and foreground, shown, active and focused, not folded, tucked, behind a dialog or an
// overlay, not owning the keyboard route nor editing, with neither the panel in front nor the
// quick-paste overlay open. Then `foreground` (0: not known, as headless) must be the window or
// the target.
Expected<void, std::string> verify_paste_session(const HostCore& host,
                                                 const ClipboardPasteSession& session,
                                                 WindowHandle foreground);

// The verified paste session for a paste the history window asks for; `request` is the routed
// request it acted on (a key or routing activation of the history window). The target is the
// window the user came from (headless: the last external foreground window).
Expected<ClipboardPasteSession, std::string> resolve_clipboard_paste_target(
    const HostCore& host, const std::optional<SurfaceRequestEnvelope>& request);

}  // namespace qm
