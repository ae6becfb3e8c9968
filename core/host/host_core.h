#pragma once
// The host: the one live object behind every window, worker thread, API method and pipe request
// of the process. `HostCore` is a cheap-to-copy bundle of shared handles (every copy refers to
// the same state; core/host/host_handle.h, for code that only holds one); `HostState` is the
// lock-guarded state inside it. Building a host
// (build_host_core, core/host/service/start/host_start.h) loads the configuration, opens the
// store and starts the host's threads.
//
// What never changes after the start (the store handle, the data layout, the platform, the log,
// the process mode and the services around the host) sits on HostCore, outside the lock.
//
// Lock order: the operation locks (the favorites context's drag lock, settings_write_lock, the
// shell context's file-menu edit lock, history_clear_lock) before the HostState lock; the HostState
// lock before a window's own state lock (the super menu's, HostServices::super_menu, then the
// favorite panel's, HostCore::panel, then the quick-paste session's, HostCore::quick_paste, then
// the copy toast's) and before a data handle's own lock taken inside it (the event queue, the
// capture-suppression instant); the store is never locked while the HostState lock is held. The
// HostState and window-state locks are ranked (core/util/lock_rank.h: lock_ranks), and builds with
// assertions stop at a wait that breaks their order. A low-level input-hook callback waits for
// the HostState lock only a moment for an event the desktop holds back for its verdict (and as
// long as it takes for any other, ll_hooks.h); inside it, code that can run in a callback takes
// only locks whose holders keep them for reads and writes of their fields, never across a call
// that may wait (the super menu's, the favorite panel's, the quick-paste session's, the copy
// toast's state, a data handle's).

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/clipboard/capture/clipboard_monitor.h"
#include "core/clipboard/write/clipboard_commit.h"
#include "core/clipboard/write/paste_input.h"
#include "core/commands/quick_paste_session.h"
#include "core/config/data_layout.h"
#include "core/config/data_root.h"
#include "core/config/forms/settings_form_merges.h"
#include "core/config/records/clip_config.h"
#include "core/config/records/clip_filter_items.h"
#include "core/config/records/global_config.h"
#include "core/config/records/global_hotkeys.h"
#include "core/config/records/quick_paste_config.h"
#include "core/config/records/saved_window_state.h"
#include "core/config/records/ui_preferences.h"
#include "core/favorites/panel/panel_state.h"
#include "core/history/history_search_cache.h"
#include "core/history/pending_history_clear.h"
#include "core/host/capture_settings_handles.h"
#include "core/host/host_events.h"
#include "core/host/host_handle.h"
#include "core/host/host_services.h"
#include "core/host/operation_hooks.h"
#include "core/input/hotkeys/hotkey_bindings.h"
#include "core/input/keyboard_sessions/keyboard_session_state.h"
#include "core/input/routing/input_routing_state.h"
#include "core/input/target/foreground_tracking.h"
#include "core/input/target/paste_target.h"
#include "core/launcher/cloud/cloud_sync_progress.h"
#include "core/shell/file_menu/file_menu_config.h"
#include "core/store/store_connection.h"
#include "core/surface/surface_queue.h"
#include "core/util/guarded.h"
#include "core/util/json.h"
#include "core/util/lock_rank.h"
#include "platform/api/platform.h"
#include "platform/api/unavailable_backends.h"

namespace qm {

// The main window's first size when no usable size was saved, in device-independent pixels.
inline constexpr double kDefaultHistoryWindowWidth = 420;
inline constexpr double kDefaultHistoryWindowHeight = 760;

// V, V, Tab typed into an application: the history window is to open for it once the two Vs
// are erased there. Recorded by the keyboard procedure, taken by the quick-paste tick.
struct TextInstruction {
    std::chrono::steady_clock::time_point recorded_at;  // the Tab press
    InputTarget target;                                 // the window typed into, with its owner
    WindowHandle foreground_window = 0;                 // in front at the Tab press
    std::uint64_t input_token = 0;                      // the routing's input token after it
    std::uint8_t erase_count = 0;                       // characters to erase there
};

// The host's lock-guarded state (one per process, behind HostCore::state). Members are filled
// in this order while the host is built.
struct HostState {
    // Configuration records.
    ClipConfigDto clip_config;
    std::vector<ClipFilterItemDto> clip_filter_items;
    QuickPasteConfig quick_paste_config;
    MouseSideButton quick_paste_side_button = MouseSideButton::None;
    GlobalHotkeys global_hotkeys;
    // The general settings, one record per file. Its `file_menu` is the one live copy of the
    // file-menu settings: the start-up replaces the set's first read with the file menu's own
    // load (which migrates the older custom-paths file), and file-menu edits replace it.
    GlobalConfigSet global_config;
    std::vector<Json> text_actions;  // TextActionData.json, one object per action
    FileMenuPaths file_menu_paths;
    UiPreferences ui_preferences;

    DataLocationSettings data_location;

    // The main window's first size in device-independent pixels.
    double initial_history_window_width = kDefaultHistoryWindowWidth;
    double initial_history_window_height = kDefaultHistoryWindowHeight;
    // The history window's last size while unfolded (device-independent pixels), remembered
    // with its placement; starts as the saved one.
    std::optional<LogicalSize> clipboard_normal_size;

    CaptureSettingsHandles capture_settings;
    // Changes seen before this instant are not captured (initially 30 s before the state was
    // made).
    std::shared_ptr<Guarded<std::chrono::steady_clock::time_point>> capture_suppressed_until =
        std::make_shared<Guarded<std::chrono::steady_clock::time_point>>(
            std::chrono::steady_clock::now() - std::chrono::seconds(30));
    // The change events waiting for the host service; the clipboard monitor holds a copy.
    std::shared_ptr<HostEventQueue> events = std::make_shared<HostEventQueue>();
    // The clipboard monitor's hook slots and sync flag, shared with its thread.
    ClipboardMonitorState clipboard_monitor = new_clipboard_monitor_state();
    // The ids the pending history clear hides, kept equal to its ids (or empty) by
    // rebuild_hidden_clear_ids; the clipboard monitor reads its copy of the handle without the
    // HostState lock.
    std::shared_ptr<HiddenClipIds> pending_clear_hidden_ids =
        std::make_shared<HiddenClipIds>(std::make_shared<const std::set<std::string>>());
    // The folder-history values the Explorer tracker reads (SaveReOpenHistory and
    // ReOpenHistoryLimit of UserConfig.json), replaced when those settings change.
    ReopenHistoryHandles reopen_history;
    // The running clipboard monitor (stopped and waited for at shut-down) and the Explorer
    // tracker's stop flag; none while the service does not run (always in a headless process).
    std::shared_ptr<ClipboardMonitorHandle> clipboard_monitor_thread;
    std::shared_ptr<std::atomic<bool>> explorer_tracker_stop;

    std::string page_path = "/clipboard";
    Json pages = Json{{"pages", Json::array()}};

    // The three host windows, 0 until each registers itself.
    WindowHandle history_window = 0;  // the history window
    WindowHandle panel_window = 0;
    WindowHandle management_window = 0;
    // The overlay of the super menu and quick paste, and the native text prompt; 0 while none.
    WindowHandle overlay_window = 0;
    WindowHandle prompt_window = 0;

    std::set<std::string> web_sessions;

    // Input routing (hooks, quick-paste trigger, route owner) and the hotkey bindings that
    // apply_global_hotkeys builds.
    InputRoutingState input_routing;
    // Emptied by every key or button press the hooks handle.
    std::optional<TextInstruction> text_instruction;

    // --- Keyboard sessions fed by the low-level keyboard hook ---
    // The history window's no-focus keyboard session, its route and the sequential-paste
    // preview keyboard.
    KeyboardSessionState keyboard_sessions = new_keyboard_session_state();
    std::vector<HotkeyBinding> hotkey_bindings;
    bool quick_paste_hotkey_enabled = false;

    // Set at the end of the build and whenever clips are added to the history.
    bool history_changed = false;
    // Set by the operations that add history items; the periodic history retention clean-up
    // acts on it (and clears it when a periodic run starts).
    bool retention_cleanup_due = false;
    // True while a retention run is between its two HostState lock holds.
    bool retention_running = false;
    // When the last periodic retention run started; none before the first.
    std::optional<std::chrono::steady_clock::time_point> last_retention_run;
    // Set for the rest of the session once the user lowered the history size or left 11 or
    // more unpinned clips beyond it: the exit run may then remove that many.
    bool bulk_removal_acknowledged = false;
    // Whether the history window is the active input target.
    bool history_window_active = false;
    // Whether the history window holds the keyboard focus of the desktop.
    bool history_window_focused = false;
    // Whether the history window's surface is live (its view attached to the host); surface
    // sessions started there hold only while it is.
    bool history_surface_live = false;
    // The history window's session identity, which a paste or copy asked for by the window
    // compares with what it recorded when it started: two revisions (raised by the window's
    // input and presentation changes) and the show token (a random version-4 UUID renewed each
    // time the window is shown and when it loses the focus).
    std::uint64_t clipboard_input_revision = 0;
    std::uint64_t clipboard_presentation_revision = 0;
    std::array<std::uint8_t, 16> clipboard_show_token{};
    // Clipboard operations started from the history window and still running.
    std::uint64_t clipboard_operations_in_progress = 0;
    // True while an outgoing drag of history items or favorites runs (one at a time in the
    // whole host; core/drop/service/drag_out_service.h).
    bool outgoing_drag_active = false;

    // Requests queued for the windows with their counters and the host-state token. The surface
    // flags the requests are checked against live in input_routing (visibility, fold, tuck,
    // pin, dialogs, moves, page readiness, fake focus; the copy toast's are its own snapshot,
    // HostServices::copy_toast, and the super menu's are in its own context,
    // HostServices::super_menu); the monitor pause of the windows is clip_config.clip_monitor_on
    // (on at every start) mirrored into
    // capture_settings.clip_monitor_on.
    SurfaceBookkeeping surface_bookkeeping;
    // The page route each surface opens on at its next showing ("clipboard", "main"), taken once.
    std::map<std::string, std::string> surface_routes;
    // A window location (name or code) the next showing of the history window uses once.
    std::optional<std::string> pending_clipboard_location;
    // The last host command a window or the verb runner sent.
    std::optional<std::string> last_host_command;
    // --- Host commands ---
    // The kind of the last host command a window sent (the empty text for a request without
    // one); none before the first.
    std::optional<std::string> last_host_kind;
    // The route the history window last reported; a different one drops the requests queued
    // for the old page.
    std::string clipboard_route;
    // A history clear waiting out its undo window; its items are hidden from the search.
    std::optional<PendingHistoryClear> pending_history_clear;
    // The favorites' cloud-sync progress, set by whatever runs a cloud-sync operation (nothing
    // while the feature is withdrawn) and read by favor.cloudSync.progress.get.
    CloudSyncProgress cloud_sync_progress;
};

template <>
struct GuardedLock<HostState> {
    using type = RankedMutex<lock_ranks::kHostState>;
};

// A host around `state` with every other shared handle at its initial content (flags false,
// locks free, no hotkey thread, counter 0) and the given API port; the store, layout, platform,
// process mode, log and services are left for the caller to set.
HostCore assemble_host_core(HostState state, std::uint16_t api_port);

}  // namespace qm
