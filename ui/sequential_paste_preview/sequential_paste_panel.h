#pragma once
// The sequential-paste (first in, first out) preview panel that the history window draws over
// its list when the user picks sequential paste in a row's menu. The panel asks the host which
// items sequential paste would take (oldest first, ending with the chosen one), shows them as
// rows, lets the user skip older items by selecting the row to start from, and on Start arms
// sequential paste with exactly the ids from that row to the end. Cancel, Escape or a press
// outside the panel closes it without arming.
//
// Everything the panel does is checked against the preview session the host made for the
// menu's input-route lease: once the host's routing, sequential-paste revision, history window
// or clipboard moved on, the session is stale and the panel closes instead of acting. Its
// background work (the preview and the arm) carries the panel's load generation, and a result
// whose generation is no longer the panel's is dropped.
//
// All state lives on the UI thread; the host is reached only through `SequentialPastePanelHost`
// (sequential_paste_panel_host.h), whose calls take the host lock themselves.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/history/sequential_paste_preview_session.h"
#include "core/surface/service/sequential_paste_preview/sequential_paste_keyboard_capture.h"
#include "core/util/expected.h"
#include "core/util/json.h"
#include "ui/sequential_paste_preview/sequential_paste_panel_host.h"
#include "ui/preview/design_tokens.h"
#include "ui/windows/window_openers.h"
#include "uikit/app.h"
#include "uikit/element.h"
#include "uikit/focus.h"
#include "uikit/input_events.h"
#include "uikit/scroll_handle.h"
#include "uikit/task.h"
#include "uikit/window.h"

namespace qm {

// Where the panel's keyboard focus is.
enum class SequentialPasteTargetKind : std::uint8_t { None = 0, Panel, Row, Retry, Start, Cancel };
struct SequentialPasteTarget {
    SequentialPasteTargetKind kind = SequentialPasteTargetKind::None;
    std::size_t row = 0;  // Row only

    bool operator==(const SequentialPasteTarget& other) const {
        return kind == other.kind && (kind != SequentialPasteTargetKind::Row || row == other.row);
    }
};

// What the panel does on request.
enum class SequentialPastePanelAction : std::uint8_t { SelectRow = 0, Retry, Start, Cancel };

// What the panel publishes for a keyboard session: the focus, the focus stops in tab order, the
// session id and revision it belongs to, the selected start and the starting flag.
struct SequentialPasteKeyboardSnapshot {
    SequentialPasteTarget focus;
    std::vector<SequentialPasteTarget> stops;
    std::uint64_t session_id = 0;
    std::uint64_t revision = 0;
    std::size_t selected_start = 0;
    bool stale = false;
    bool starting = false;

    bool operator==(const SequentialPasteKeyboardSnapshot&) const = default;
};

// A Space key-down waiting for its release: the window's own key, or one the host captured
// (with the capture's tokens it carried).
struct SequentialPastePendingSpace {
    SequentialPasteTarget target;
    std::optional<SequentialPastePanelAction> action;  // none: the target has no enabled action
    std::size_t row = 0;
    std::uint64_t generation = 0;
    bool captured = false;
    std::uint64_t session_token = 0;
    std::uint64_t revision = 0;
};

// The list's scrollbar drag.
struct SequentialPasteScrollbarDrag {
    bool dragging = false;
    std::uint64_t generation = 0;
    float grab_offset = 0;
};

// Where the panel sits in a window of `window_width` x `window_height` (logical pixels).
struct SequentialPastePanelLayout {
    float left = 0;
    float top = 0;
    float width = 0;
    float height = 0;
    float subtitle_height = 0;
    float rows_height = 0;  // all rows with their gaps
    float list_height = 0;  // the visible part
    bool scrollable = false;
};
// The placement rule: margins of at most 8 px, a panel at most 280 px wide and 420 px high, the
// list at most 260 px, the anchor (`x`, `y` of the request; 8 and 40 when missing or not
// numbers) clamped into the window.
SequentialPastePanelLayout sequential_paste_panel_layout(float window_width, float window_height, const Json& request,
                                  float subtitle_height, std::size_t row_count, bool loading,
                                  bool error_shown);
// The scrollbar's thumb for a visible height, a maximum scroll and a scroll position: its height
// and top.
struct SequentialPasteThumb {
    float height = 0;
    float top = 0;
};
SequentialPasteThumb sequential_paste_scrollbar_thumb(float visible, float max_scroll, float scroll);
// The scroll position a thumb dragged to `pointer_y` (window coordinates) gives for a list whose
// top is `list_top`; none when the measures are not usable (V or S not finite and positive).
std::optional<float> sequential_paste_drag_scroll(float visible, float max_scroll, float current,
                                      float pointer_y, float list_top, float grab_offset);
// A row's one-line text: the first non-empty of "summary", "displayText" and "title", white
// space collapsed, cut to 48 UTF-16 units with "…"; "(空)" / "(empty)" when empty.
std::string sequential_paste_row_text(const Json& row);

// The panel's texts in the UI language.
struct SequentialPastePanelTexts {
    std::string title, subtitle, loading, retry, start, starting, cancel, end_marker;
};
SequentialPastePanelTexts sequential_paste_panel_texts();

// What the panel is made with.
struct SequentialPastePanelEnvironment {
    std::shared_ptr<const SequentialPastePanelHost> host;
    // The end, once (deferred to after the current update).
    std::function<void(SequentialPastePreviewEnd end, const Json& result, uikit::App& app)> on_end;
};

class SequentialPastePanel {
public:
    SequentialPastePanel(SequentialPastePanelEnvironment environment, DesignTokens tokens, bool dark, Json request,
              uikit::Window& window, uikit::App& app);

    uikit::AnyElement render(uikit::Window& window, uikit::Context<SequentialPastePanel>& cx);

    SequentialPastePanelEnvironment env;
    Json request;  // kept unchanged
    DesignTokens tokens;
    bool dark = false;
    uikit::AnyWindowHandle window;

    bool open = false;
    bool loading = false;
    bool starting = false;
    std::uint64_t generation = 0;
    std::vector<Json> rows;
    std::optional<std::string> error;
    std::size_t selected_start = 0;
    std::optional<SequentialPastePreviewSession> session;
    std::optional<uikit::Task<void>> task;
    uikit::ScrollHandle list_scroll;
    // The list's measures as the last frame laid it out (window coordinates).
    float list_top = 0;
    float list_visible = 0;
    float list_max_scroll = 0;

    uikit::FocusHandle panel_focus;
    uikit::FocusHandle retry_focus;
    uikit::FocusHandle start_focus;
    uikit::FocusHandle cancel_focus;
    std::vector<uikit::FocusHandle> row_focus;
    std::optional<uikit::FocusHandle> restore_focus;

    std::optional<std::uint64_t> keyboard_session_id;
    std::uint64_t keyboard_revision = 0;
    // The recorded focus and the selected start then; none: untracked.
    std::optional<std::pair<SequentialPasteTarget, std::size_t>> recorded_focus;
    std::optional<SequentialPasteKeyboardSnapshot> snapshot;
    std::optional<SequentialPastePendingSpace> pending_space;
    SequentialPasteScrollbarDrag drag;
    // The host's capture of the panel's keys while another application keeps the keyboard:
    // what was asked (none: no capture) and the host's handle of it.
    std::optional<SequentialPasteKeyCaptureRequest> capture;
    std::optional<SequentialPasteKeyCaptureHandle> capture_handle;

    bool end_reported = false;
};

// Makes the panel in `window` (capturing the focused element to restore), moves the focus to
// the panel itself and opens it.
uikit::Entity<SequentialPastePanel> create_sequential_paste_panel(SequentialPastePanelEnvironment environment, DesignTokens tokens,
                                           bool dark, Json request, uikit::Window& window,
                                           uikit::App& app);

// (Re)loads the preview: a fresh session for the request's "nativeMenuLease", then the rows.
void open_sequential_paste_panel(SequentialPastePanel& panel, uikit::Window& window, uikit::Context<SequentialPastePanel>& cx);
bool sequential_paste_action_enabled(const SequentialPastePanel& panel, SequentialPastePanelAction action, std::size_t row);
void perform_sequential_paste_action(SequentialPastePanel& panel, SequentialPastePanelAction action, std::size_t row,
                         uikit::Window& window, uikit::Context<SequentialPastePanel>& cx);
// The ids Start would arm, in row order and exactly as the host sent them; none unless open,
// idle and every row from the selected start has a usable id.
std::optional<std::vector<std::string>> sequential_paste_start_ids(const SequentialPastePanel& panel);
// Start as the view or a key asks for it, with the generation the caller saw.
void start_sequential_paste_from_preview(SequentialPastePanel& panel, std::uint64_t seen_generation, uikit::Window& window,
                             uikit::Context<SequentialPastePanel>& cx);
// The user's cancel: closes, and tells Dismissed when the session was still valid.
void cancel_sequential_paste_panel(SequentialPastePanel& panel, uikit::Window& window, uikit::Context<SequentialPastePanel>& cx);
// Closes the panel: the keyboard session it holds ends, the lease's input route goes back, every
// state is cleared and the focus goes back to where it was; the end (Closed unless given) is
// told once.
void close_sequential_paste_panel(SequentialPastePanel& panel, uikit::Context<SequentialPastePanel>& cx,
                      SequentialPastePreviewEnd end = SequentialPastePreviewEnd::Closed, const Json& result = Json());
// Whether the session is still the live one (under the host lock); false without one.
bool check_sequential_paste_panel_session(const SequentialPastePanel& panel);

void focus_sequential_paste_target(SequentialPastePanel& panel, SequentialPasteTarget target, uikit::Window& window);
SequentialPasteTarget sequential_paste_focus_target(const SequentialPastePanel& panel, const uikit::Window& window);
void track_sequential_paste_focus(SequentialPastePanel& panel, const uikit::Window& window);
std::optional<SequentialPasteKeyboardSnapshot> sequential_paste_keyboard_snapshot(SequentialPastePanel& panel,
                                                           const uikit::Window& window);

// The keys the history window hands on while it holds the panel; true when taken.
bool handle_sequential_paste_key_down(SequentialPastePanel& panel, const uikit::KeyDownEvent& event, uikit::Window& window,
                          uikit::Context<SequentialPastePanel>& cx);
bool handle_sequential_paste_key_up(SequentialPastePanel& panel, const uikit::KeyUpEvent& event, uikit::Window& window,
                        uikit::Context<SequentialPastePanel>& cx);
bool handle_sequential_paste_list_key(SequentialPastePanel& panel, const uikit::KeyDownEvent& event, uikit::Window& window,
                          uikit::Context<SequentialPastePanel>& cx);

// The keys the host captures for the panel while the window is shown without the keyboard
// focus. The capture follows what the panel shows: every host event the window handles renews
// it from the panel's keyboard snapshot (`window_active`: the panel's window is the active
// window, which then gets its keys itself), and it ends once the panel has no snapshot or no
// focus stops. A capture the host refuses ends the previous one.
void sync_sequential_paste_keyboard_capture(SequentialPastePanel& panel, uikit::Window& window, bool window_active);
// Ends the capture (the host's keyboard session only while it is still this capture's) and
// forgets it with a captured Space waiting for its release.
void end_sequential_paste_keyboard_capture(SequentialPastePanel& panel);
// One key event the host captured: applied only while the panel is open with its session and
// capture, when it carries the capture's tokens, the capture is not suspended, it names a target
// the capture exposes and the host still accepts it. Tab focuses the target the host moved to,
// Enter activates it, Space activates it on its release (when the focus is still there and no
// modifier is held), Escape closes the panel, the arrows select and focus the row.
void handle_sequential_paste_key_event(SequentialPastePanel& panel, const SequentialPastePreviewKeyEvent& event,
                           uikit::Window& window, uikit::Context<SequentialPastePanel>& cx);
// What the window does for the panel on each host event: the captured events (at most
// kSequentialPasteKeyQueueLimit), then the capture renewed.
void run_sequential_paste_keyboard_bridge(SequentialPastePanel& panel, uikit::Window& window, bool window_active,
                              uikit::Context<SequentialPastePanel>& cx);

// The panel's targets as the host's preview keyboard names them and back: rows by index,
// Retry, Start and Cancel by their codes; the panel itself and outside it: None.
SequentialPasteFocusTarget sequential_paste_host_target(SequentialPasteTarget target);
SequentialPasteTarget sequential_paste_panel_target(SequentialPasteFocusTarget target);
bool is_sequential_paste_target_enabled(const SequentialPastePanel& panel, SequentialPasteTarget target);
void activate_sequential_paste_target(SequentialPastePanel& panel, SequentialPasteTarget target, uikit::Window& window,
                          uikit::Context<SequentialPastePanel>& cx);
// Records the focused target and the selected row as the panel's own (the capture follows
// without a new revision).
void track_sequential_paste_focus_target(SequentialPastePanel& panel, const uikit::Window& window);
// The captured Space press that `release` ends (same target, tokens and source), taken out.
std::optional<SequentialPastePendingSpace> take_pending_sequential_paste_space(SequentialPastePanel& panel,
                                                        const SequentialPastePreviewKeyEvent& release);
// Escape: closes the panel while it is open and unchanged, as its Cancel does.
void close_sequential_paste_panel_by_key(SequentialPastePanel& panel, uikit::Window& window,
                             uikit::Context<SequentialPastePanel>& cx);

// The opener of the panel for the window modules: panels made over `host`.
std::shared_ptr<SequentialPastePreviewOpener> sequential_paste_panel_opener(std::shared_ptr<const SequentialPastePanelHost> host);

}  // namespace qm
