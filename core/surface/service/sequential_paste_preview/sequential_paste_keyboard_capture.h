#pragma once
// The sequential-paste preview's keyboard while the history window shows it without the
// keyboard focus: the preview asks the host to capture its keys (Tab, Enter, Space, Escape and
// the two arrows) for the targets it shows, the low-level keyboard hook turns them into key
// events in the host's preview keyboard (core/input/keyboard_sessions), and the window takes
// them back and checks each one before the preview applies it.
//
// A capture is the history window's no-focus keyboard session bound to the preview keyboard's
// session. It is started only while the history window owns the input route on its own window
// and may take keys for the window in front (the window itself, or with the no-focus mode the
// application it was shown over); it is kept while the same preview asks again with the same
// targets, and replaced (its events then stale) when anything of it changed. Every call takes
// the host lock itself: call them without it.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/config/ui_language/ui_text_pair.h"
#include "core/history/sequential_paste_preview_session.h"
#include "core/host/host_handle.h"
#include "core/input/keyboard_sessions/sequential_paste_keyboard_state.h"
#include "core/input/keyboard_sessions/keyboard_session_state.h"
#include "core/util/expected.h"

namespace qm {

// The texts of a capture that cannot start (one form in every UI language).
inline constexpr UiTextPair kSequentialPasteKeyboardStaleText{
    "连续粘贴键盘会话已失效，请重新打开预览。",
    "The sequential paste keyboard session has expired; open the preview again."};
inline constexpr std::string_view kSequentialPasteKeyboardOrderText =
    "FIFO keyboard order requires unique controls and Cancel outside starting.";

// What the preview asks to capture.
struct SequentialPasteKeyCaptureRequest {
    // The preview's keyboard session id and its revision (a pair that only grows while a
    // preview is shown); every event carries both.
    std::uint64_t session_token = 0;
    std::uint64_t revision = 0;
    // The targets in tab order: the rows as Item with their row index, then the buttons by
    // their codes (Secondary, Primary), Cancel (code 4) last.
    std::vector<SequentialPasteFocusTarget> targets;
    // Where the preview's focus is (None: on the preview itself) and its selected row: a new
    // capture starts Tab and the arrows from there.
    SequentialPasteFocusTarget focus;
    std::uint64_t selected_row = 0;
    // The preview's window is the active window: it receives its keys itself and nothing is
    // captured.
    bool window_active = false;
    // The preview is starting: keys are taken but change nothing.
    bool starting = false;

    bool operator==(const SequentialPasteKeyCaptureRequest&) const = default;
};

// A started capture: the host keyboard state it lives in (compared by identity), its two
// tokens and the preview keyboard's revision when it started; `live` is false for a capture
// that holds no host session (the preview's window is active).
struct SequentialPasteKeyCaptureHandle {
    std::shared_ptr<const KeyboardSessionToken> keyboard;
    std::uint64_t session_token = 0;
    std::uint64_t revision = 0;
    std::uint64_t host_revision = 0;
    bool live = false;
};

// Starts or keeps the capture for the preview session. kSequentialPasteKeyboardStaleText when the session
// is no longer the live one (before or after the capture is set up), the history window does
// not own the route, may not take keys for the window in front, or the preview asks with an
// older token pair than the running capture; kSequentialPastePreviewStaleText when the session went stale
// between the first check and the host lock;
// kSequentialPasteKeyboardOrderText for targets with None, a repeated target, or no Cancel while not
// starting (the running capture then ends).
Expected<SequentialPasteKeyCaptureHandle, std::string> start_sequential_paste_keyboard_capture(
    const HostCore& host, const SequentialPastePreviewSession& session, const SequentialPasteKeyCaptureRequest& request);

// Ends the capture when the host's keyboard session is still this one (a session the host has
// meanwhile given to another capture, or ended, stays as it is).
void end_sequential_paste_keyboard_capture(const HostCore& host, const SequentialPasteKeyCaptureHandle& handle);

// The oldest key events of the preview keyboard, at most `limit`, taken out of its queue.
std::vector<SequentialPastePreviewKeyEvent> take_sequential_paste_key_events(const HostCore& host, std::size_t limit);

// Whether the event may still be applied: it belongs to the running capture (its tokens and
// the preview keyboard's revision), the capture's window is still in front in the same
// foreground epoch, the history window still owns the same route and may take keys, and the
// preview session is still the live one.
bool accept_sequential_paste_key_event(const HostCore& host, const SequentialPasteKeyCaptureHandle& handle,
                           const SequentialPastePreviewSession& session, const SequentialPastePreviewKeyEvent& event);

}  // namespace qm
