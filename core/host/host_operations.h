#pragma once
// Operations of services that live around the host (windows and surface requests, commands,
// process lifecycle, input routing, clipboard) which host code calls. The process installs them
// when it builds the host; an operation that is not installed is not available in this process
// and its caller reports that (never a silent success).

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/util/expected.h"
#include "core/util/json.h"

namespace qm {

struct HostCore;
struct HostState;
class MessageBoxes;

// "… is not available in this process." — the message of an operation that is not installed.
std::string operation_unavailable_message(std::string_view operation);

struct HostOperations {
    // --- Surface requests and commands (windows) ---
    // Queues a surface request of `kind` with its payload for the windows and wakes them;
    // called with the HostState lock held.
    std::function<void(HostState&, std::uint8_t kind, Json payload, bool flag)>
        push_surface_request;
    // Runs a command-line verb such as "clip toggle".
    std::function<Expected<Json, std::string>(const HostCore&, std::string_view verb)> run_verb;
    // Opens the super menu on its own thread.
    std::function<Expected<void, std::string>(const HostCore&)> open_super_menu;

    // --- Process lifecycle ---
    // Writes or removes the start-at-sign-in entry; failures are logged by it.
    std::function<void(bool launch_at_startup)> sync_startup_registration;
    // Re-applies the clipboard-history hotkey takeover when the setting is on.
    std::function<void(bool use_win_v_shortcut)> restore_win_v_takeover;
    // Writes the pending window placements before the process ends; never fails its caller.
    std::function<void(const HostCore&)> save_final_window_state;
    // Launches the successor process; none on success, else the error text.
    std::function<std::optional<std::string>(bool ordinary_permissions)> start_restart_handoff;

    // --- Settings service ---
    // Takes over (true) or gives back (false) the desktop's clipboard-history hotkey; the
    // report holds "ok", "registryChanged", "needsExplorerRestart" and a message.
    std::function<Json(bool enable)> apply_win_v_takeover;
    // Shows a takeover report to the user when it asks for it (never when headless).
    std::function<void(const Json& report, std::uint64_t owner_window)> report_win_v_takeover;
    // Applies a change of the administrator-mode setting, asking the user whether to restart:
    // 2 for no restart, else the restart flag (0 or 1) for restart_host_process.
    std::function<int(bool old_flag, bool new_flag, std::uint64_t owner_window)>
        apply_run_as_admin_change;
    // Re-applies the no-focus input routing of the history window (takes the HostState lock).
    std::function<void(const HostCore&)> refresh_no_focus_input_mode;
    // Clears the vv-then-Tab text-instruction sequence and bumps its revision; called with the
    // HostState lock held.
    std::function<void(HostState&)> reset_vv_tab_sequence;
    // Sets the periodic history maintenance's trim request, and its large-trim permission when
    // `allow_large_trim` (a false leaves the permission as it is); HostState lock held.
    std::function<void(HostState&, bool allow_large_trim)> request_history_trim;
    // The UI's message boxes for the questions of a settings change; null while no UI
    // provides them.
    std::function<MessageBoxes*()> message_boxes;

    // --- History (windows, paste and clear services the history methods call) ---
    // The normalised executable name of the application a paste would go to; empty when there
    // is no foreground window or it takes no activation. Not installed: a headless process
    // consults no window and uses the empty name; any other process cannot search.
    std::function<std::string(const HostCore&)> foreground_process_name;
    // Ends the quick-paste session when it is active and pastes from the sequential queue of
    // this generation (HostState lock held). Not installed: this process has no quick-paste
    // session, so there is nothing to end.
    std::function<void(HostState&, std::uint64_t fifo_generation)> end_fifo_bound_quick_paste;
    // Hides the history window: drops its queued requests and activations, marks it hidden,
    // queues its hide request and resets the keyboard session (HostState lock held).
    std::function<void(HostState&)> hide_clip_window;
    // Pastes one history item into the remembered target window (the params of
    // clip.items.paste); the reply object, or the error text.
    std::function<Expected<Json, std::string>(const HostCore&, const Json& params)> paste_clip_item;
    // Starts a deferred clear of the whole history or of its unpinned items; the reply object.
    std::function<Expected<Json, std::string>(const HostCore&, bool non_top)> start_clip_clear;
    // Cancels the pending clear named by the params' "clearId"; the reply object.
    std::function<Expected<Json, std::string>(const HostCore&, const Json& params)>
        cancel_clip_clear;
    // --- Clipboard ---
    // Sets the process-wide capture deadline to now plus the duration.
    std::function<void(std::chrono::milliseconds)> suppress_capture_until;

    // --- Status ---
    // The pipe name of the launcher session an outgoing launcher call would use now (the
    // launcher-session registry's pick); none while no launcher is connected.
    std::function<std::optional<std::string>(const HostCore&)> launcher_session_pipe;

    // --- Files ---
    // The main window's state that window-bound pick sessions compare with what they captured.
    struct MainWindowPickState {
        bool main_window_shown = false;        // the host marks the main window as shown
        bool clipboard_window_active = false;  // the host marks the history window as active
        std::uint64_t surface_request_id = 0;  // identity of the main window's latest request
        std::uint64_t surface_counter = 0;     // the main window's surface counter
    };
    // Reads that state; called with the HostState lock held (it must not take it). Not
    // installed: every pick-session check fails as expired.
    std::function<MainWindowPickState(const HostState&)> main_window_pick_state;
    // Reads the clipboard's text, or when it holds none its file list as text (one path a
    // line); none when it holds neither; the error text when it cannot be read.
    std::function<Expected<std::optional<std::string>, std::string>(const HostCore&)>
        read_clipboard_text_or_files;
    // --- Input routing ---
    // Called with the HostState lock held, also inside low-level hook callbacks: they never
    // wait for a lock. Not installed: the hooks skip the step (that routing does not run in
    // this process).
    // Quick-paste wheel routing (delta as the wheel reports it); true when it takes the event.
    std::function<bool(HostState&, std::int16_t delta, std::int32_t x, std::int32_t y)>
        route_quick_paste_wheel;
    // Whether the screen point is over the shown history window (or its dismiss margin).
    std::function<bool(HostState&, std::int32_t x, std::int32_t y)> point_in_window_rect;
    // Applies the hide policy to a left (true) or right button press at the point.
    std::function<void(HostState&, std::int32_t x, std::int32_t y, bool left)>
        evaluate_click_dismissal;
    // Routes a button press that hits the favorite panel.
    std::function<void(HostState&, std::int32_t x, std::int32_t y)> route_panel_pointer_event;
    // Ends the routing of the current menu or quick-paste session (menu sessions included).
    std::function<void(HostState&)> release_input_routing_session;
    // Clears the hook-side quick-paste routing state.
    std::function<void(HostState&)> reset_quick_paste_routing;
    // Whether every modifier of the quick-paste chord is down now.
    std::function<bool(const HostState&)> are_hotkey_modifiers_held;
    // Ends the quick-paste session; `clear` advances its generation and clears its fields.
    std::function<void(HostState&, bool clear, bool only_if_generation, std::uint64_t generation)>
        end_quick_paste_session;
    // Drops the active no-focus keyboard session and advances its revisions.
    std::function<void(HostState&)> reset_keyboard_session;
    // Clears the key router's transient buffers that an input reset drops (its routing bytes,
    // the pending key record, the queued input, the pending-input map, the routing record).
    std::function<void(HostState&)> clear_key_routing_buffers;
    // Drops the queued history-window requests and advances its request counter.
    std::function<void(HostState&)> discard_clipboard_surface_requests;
    // Drops the queued requests aimed at "clipboard", "panel" or "main".
    std::function<void(HostState&, std::string_view surface)> discard_surface_requests;
    // The point is in the window's rectangle, the window is the root of the window under the
    // point, and it is shown.
    std::function<bool(std::uint64_t window, std::int32_t x, std::int32_t y)> window_under_point;
    // The two windows belong to one window tree (same, child, same root or short parent chain).
    std::function<bool(std::uint64_t window, std::uint64_t other)> is_same_window_tree;
};

}  // namespace qm
