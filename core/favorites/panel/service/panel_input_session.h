#pragma once
// The favorite panel's input session: what an action started from the panel records of the
// panel and of the window it acts for, and the checks that the record is still the live one
// before each step that writes the clipboard, brings a window forward, sends keys or opens
// something. The panel often stays without the keyboard focus while the user clicks a tile, so
// the action goes to the application that was in front before; a panel hidden, shown again,
// moved to another folder, re-routed for input, covered by one of its overlays, or a super menu
// or quick paste taking over ends every session, all with one text.
//
// Sessions are values and are never stored in the host; they end when the compared host
// fields move. Captures and checks run on any thread and take the host lock only to copy or
// compare fields (never while the surface gate or the desktop is asked).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/clipboard/write/paste_input.h"
#include "core/host/host_handle.h"
#include "core/surface/surface_guard.h"
#include "core/surface/surface_queue.h"
#include "core/util/expected.h"
#include "core/util/json.h"

namespace qm {

// The one text of an ended panel session, whatever ended it, in the UI language.
std::string panel_session_stale_text();

// A panel session as it was captured.
struct PanelInputSession {
    // The window the action goes to; none when none was found and the capture was not strict.
    std::optional<InputTarget> target;
    // The panel's queued request that started the action, as the panel took it.
    std::optional<SurfaceRequestEnvelope> request;
    // The folder the panel showed.
    std::optional<std::string> folder_id;
    // Which host state the session belongs to (compared, never followed).
    const void* host = nullptr;
    // The panel window registered in the host state.
    WindowHandle panel_window = 0;
    // The panel's two surface generations (requests purged, routed keys purged).
    std::uint64_t window_input_generation = 0;
    std::uint64_t input_generation = 0;
    // The surface that held the keyboard ("clipboard", "panel" or "main").
    std::optional<std::string> active_input_surface;
    // The panel's shown-without-focus and fake-focus flags.
    bool no_focus = false;
    bool fake_focus = false;
};

// Captures a session for a panel action. A given request must be the panel's (kind 34, or a
// routing activation naming "panel") and still accepted. The target is the foreground window
// when it is none of the program's, else the newest external window of the recent foreground
// list, else the remembered paste target (headless: always the remembered one). With
// `require_target` no target fails with "找不到可接收输入的目标窗口。" (or the capture's own text),
// and a foreground window other than none, the panel or the target with
// "粘贴目标已变化，已停止输入。"; without it the session simply has no target. The session is
// checked once before it is returned.
Expected<PanelInputSession, std::string> resolve_panel_paste_target(
    const HostCore& host, const std::optional<SurfaceRequestEnvelope>& request,
    bool require_target);

// Whether the session is still the panel's live one: the same host, its request still
// accepted, the same panel window, generations, folder, focus flags and keyboard surface; the
// history window active and the panel open, visible, with no overlay and not owning the key
// route; the history window's no-focus keyboard session only with the fake focus; neither quick
// paste nor the super menu open. panel_session_stale_text() otherwise.
Expected<void, std::string> check_panel_input_session(const HostCore& host,
                                                      const PanelInputSession& session);

// The target rule with the panel as the surface's own window: ok when `foreground` is the
// target, none (0) or the panel; "粘贴目标已变化，已停止输入。" otherwise;
// "找不到可接收输入的目标窗口。" when the session has no target.
Expected<void, std::string> check_panel_paste_target(const PanelInputSession& session,
                                                     WindowHandle foreground);

// The guards over a session, for the steps of a panel action. They hold their own copy of the
// session and a handle to the host and may be called from any thread, any number of times.
// The clipboard write's: check_panel_input_session.
SurfaceGuard panel_session_guard(const HostCore& host, PanelInputSession session);
// The paste's: the window in front read now, then check_panel_input_session, then
// check_panel_paste_target with that window.
SurfaceGuard panel_paste_guard(const HostCore& host, PanelInputSession session);

// The window in front as the panel's checks read it: none (0) in a headless process.
WindowHandle panel_foreground_window(const HostCore& host);

// The panel's state for the panel window: {"visible", "noFocus", "fakeFocus", "hwnd" (0 when
// none), "folderId" (null when none), "presentationGeneration", "windowInputGeneration",
// "inputGeneration"}.
Json panel_state_json(const HostCore& host);

// The panel window's report of its navigation after a page load. Taken only from the
// registered, visible, open panel window of the current showing (`presentation_generation`)
// while the history window is active; false, changing nothing, otherwise. A non-blank folder
// id other than the detached-favorites pseudo folder becomes the panel's folder (a different
// one first drops the requests queued for the old folder); `can_go_back` is stored.
bool record_panel_navigation(const HostCore& host, std::uint64_t presentation_generation,
                             WindowHandle window, bool can_go_back, std::string_view folder_id);

}  // namespace qm
