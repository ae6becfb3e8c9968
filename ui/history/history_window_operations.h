#pragma once
// What the history window itself asks of the host: whether a request of the host still applies,
// the management window's showing, the log reveal, the host's view of the window (its chrome
// state, its identity, its edge tuck) and what the window state report reads. One typed
// operation each, in the window's terms; ui/app builds the implementation over the host's
// operations (the same calls the window made itself, so the replies stay the same) and the
// start-up hands it to the live window (HistoryWindowHost::operations).
//
// The operations that only read or set the host's state return at once; reveal_latest_log waits
// on the file manager, so the window calls it on its background executor.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/clipboard/clipboard_sessions.h"
#include "core/drop/native_interaction_types.h"
#include "core/input/service/paste_session/clipboard_paste_session.h"
#include "core/surface/copy_toast/copy_toast_context.h"
#include "core/surface/surface_queue.h"
#include "core/util/expected.h"
#include "core/util/json.h"
#include "platform/api/window_system.h"
#include "ui/content_drag/drag_tracking.h"
#include "ui/context_menu/context_menu_popup.h"
#include "ui/filters/category_editor_page.h"
#include "ui/history/history_worker_registry.h"
#include "ui/history/host_chrome.h"
#include "ui/native/native_host.h"
#include "ui/native/native_tasks.h"
#include "ui/native/window_background.h"
#include "ui/process_filters/process_filter_editor_page.h"
#include "ui/windows/embedded_favorites_view.h"
#include "uikit/task.h"

namespace qm::uikit {
class Window;
}

namespace qm {

// What the host runs that keeps the window's tick going, read under one hold of the host lock.
struct HostTickActivity {
    bool window_visible = false;
    bool panel_visible = false;
    bool copy_toast_visible = false;
    bool window_moving = false;
    bool deactivation_recheck_pending = false;
    std::int64_t expand_grace_until = 0;
    std::int64_t deactivate_grace_until = 0;
    bool quick_paste_visible = false;
    bool no_focus_session_active = false;
    bool sequential_paste_items_left = false;
    bool surface_queue_empty = true;
    // Tucked behind a screen edge: the tick watches for the pointer reaching that edge.
    bool edge_tucked = false;
};

// What a send to the LAN devices answers: a JSON value, or the error text shown to the user
// unchanged.
using LanShareOutcome = Expected<Json, std::string>;
// Runs once with the outcome, or with none when the job was dropped without one.
using LanShareSettled = std::move_only_function<void(std::optional<LanShareOutcome>)>;
// The waiting end of a send: called once with what runs when it settles, at once (on the
// caller's thread) when it has settled already, else on the thread that settles it.
using LanShareReply = std::move_only_function<void(LanShareSettled)>;

// The host's history window and its host-state token as one read sees them.
struct HostWindowSession {
    WindowHandle handle = 0;
    HostStateToken token{};

    bool operator==(const HostWindowSession&) const = default;
};

class ClipboardMonitorHandle;
class WindowStateStore;

// The history window's typed host; its history actions' worker asks it as a HistoryWorkerHost.
class HistoryWindowOperations : public HistoryWorkerHost {
public:
    ~HistoryWindowOperations() override = default;

    // --- Requests and routes ---
    // Whether the host's request still applies (its session and host state are current).
    virtual bool request_applies(const SurfaceRequestEnvelope& request) const = 0;
    // Shows the management window at `route`, or the refusal's text.
    virtual Expected<void, std::string> show_management_window(std::string_view route) const = 0;
    // After a refused showing: the management window is no longer marked visible unless
    // `keep_main_visible`, and a hidden history window is shown so that the refusal reaches the
    // user (a failure of that is logged).
    virtual void settle_refused_showing(bool keep_main_visible) const = 0;
    // Exports the newest log and shows it in the file manager; the failure's text, none when it
    // was shown.
    virtual std::optional<std::string> reveal_latest_log() const = 0;

    // --- The host's view of the window ---
    // The history window the host has registered; none before one is.
    virtual std::optional<WindowHandle> history_window_handle() const = 0;
    // The host's chrome state of `window`, its edge tuck measured and stored first.
    virtual HostChromeState chrome_state(uikit::Window& window) const = 0;
    // Measures and stores whether `window` sits tucked at a screen edge; the stored flag.
    virtual bool update_edge_tuck(uikit::Window& window) const = 0;
    // The window's handle, surface counters and show state as the host keeps them.
    virtual HistoryWindowIdentity window_identity() const = 0;

    // --- The host tick ---
    // What the host runs that keeps the tick going.
    virtual HostTickActivity tick_activity() const = 0;
    // Logs `text` as the history window's warning ("History window: " text).
    virtual void warn(std::string_view text) const = 0;
    // The payload of the copy toast the host showed last (JSON null: none).
    virtual Json last_copy_toast() const = 0;
    // The host's clip configuration document.
    virtual Json clip_config() const = 0;
    // Takes the route the host stored for `surface`; none when it stored none.
    virtual std::optional<std::string> take_route(std::string_view surface) const = 0;
    // Confirms the window's session to the host (token and session id as the request carried).
    virtual void confirm_window_session(const std::optional<std::string>& token,
                                        const std::optional<std::string>& session) const = 0;
    // One synchronisation pass of the window with the host (sync_native_host): the requests it
    // hands back, or the failure's text.
    virtual Expected<std::vector<SurfaceRequestEnvelope>, std::string> sync_window(
        NativeHostBinding& binding, uikit::Window& window, bool skip_tick) const = 0;
    // The host-state document of the history window.
    virtual Json host_state_document() const = 0;
    // Registers `window` as the host's history window (its clipboard surface).
    virtual void register_history_window(WindowHandle window) const = 0;
    // The waker the host rings when it queues a window request; none without one.
    virtual std::shared_ptr<UiWaker> ui_waker() const = 0;
    // The desktop's window system; none without a platform.
    virtual std::shared_ptr<platform::WindowSystem> window_system() const = 0;
    // The window that owned the host's clipboard surface (`owner`, its registered handle) is
    // gone: unless another window registered since, its queued requests and showings are
    // dropped, it is marked hidden and inactive, its no-focus keyboard session ends, the
    // registration is cleared and the surface is no longer live. Takes the host lock per step.
    virtual void release_surface(WindowHandle owner) const = 0;

    // --- Actions ---
    // Records the window's session for a flow the window started and checks it at once; the
    // check's text otherwise.
    virtual Expected<ClipboardSessionSnapshot, std::string> capture_clipboard_session() const = 0;
    // The verified paste session for a paste the window asks for; `request` is the routed
    // request it acts on, when there is one.
    virtual Expected<ClipboardPasteSession, std::string> resolve_paste_target(
        const std::optional<SurfaceRequestEnvelope>& request) const = 0;
    // Records the window's session and the window the user came from, and checks both; the
    // first failing check's text otherwise.
    virtual Expected<SurfacePasteContext, std::string> remember_paste_target() const = 0;
    // Queues a job that sends the history items `ids` to every paired LAN device and returns at
    // once with the waiting end of its reply.
    virtual LanShareReply send_to_lan_devices(std::vector<std::string> ids) const = 0;

    // --- Focus, chrome and pages ---
    // Whether the host runs headless (no desktop window to follow).
    virtual bool headless() const = 0;
    // Whether the host marks the window shown.
    virtual bool window_shown() const = 0;
    // Whether the host shows the window in a no-focus session (its windows are not activated).
    virtual bool no_focus_session_shown() const = 0;
    // Hands the keyboard focus to `window` the way the host wants it (focus_handoff.h).
    virtual NativeResult request_focus(uikit::Window& window) const = 0;
    // The route the host has for the window now.
    virtual std::string current_route() const = 0;
    // Tells the host the window's route and whether an item is being edited in it.
    virtual void report_chrome(std::string_view route, bool editing) const = 0;
    // Whether the host still takes the drop that `route` carries.
    virtual bool drop_request_current(const DropRoute& route) const = 0;
    // The configured category items of the tabs (JSON null: the built-in ones).
    virtual Json category_items() const = 0;
    // Runs one window-state command of the history window ("setSpaModalOpen",
    // "setSpaOverlayOpen", ...; handle_window_state_command) with its value; the window's host
    // state JSON.
    virtual Json window_state_command(WindowStateStore& window_states, std::string_view command,
                                      bool value) const = 0;

    // --- The history actions ---
    // The host's deferred clear as its status tells it (get_pending_clear_status).
    virtual Json pending_clear_status() const = 0;
    // The host's clipboard monitor, whose store flush the quit asks for the captured copies;
    // none while the host runs none.
    virtual std::shared_ptr<ClipboardMonitorHandle> clipboard_monitor() const = 0;

    // --- The input route and the list's menus ---
    // Makes the window's `lease` the owner of the host's input route; false when refused.
    virtual bool claim_input_route(std::uint64_t lease) const = 0;
    // Names `window` as the owner's window while `lease` owns the route.
    virtual void name_route_owner_window(std::uint64_t lease, WindowHandle window) const = 0;
    // Whether `lease` owns the host's input route now.
    virtual bool input_route_held(std::uint64_t lease) const = 0;
    // Gives the route back when `lease` still owns it; false when another owner took it.
    virtual bool release_input_route(std::uint64_t lease) const = 0;
    // The context-menu popup's host, which the list's menus open the popup over.
    virtual std::shared_ptr<const ContextMenuHost> context_menu_host() const = 0;

    // --- Internal drags of the list's rows ---
    // What the drags of the list's rows ask of the host (the page's entry in the routing
    // registry, the marks a drag places, the revision refresh hold it).
    virtual std::shared_ptr<const DragHost> drag_host() const = 0;
    // Registers the list's page as "clipboard", with drag_host(), in the drag routing registry
    // of `window`.
    virtual void register_drag_page(uikit::Window& window, uikit::App& app) const = 0;
    // Reads the favorites drag revision a drag of rows sends (spawn_drag_revision_refresh); a
    // failed read goes to `on_failure`.
    virtual uikit::Task<void> refresh_drag_revision(
        uikit::App& app, const ContentDrag& drag,
        std::function<void(std::string, uikit::App&)> on_failure,
        DragRevisionReader read) const = 0;

    // --- Presets, editors over the list, the background picture ---
    // The window and the host-state token, read under one hold of the host lock.
    virtual HostWindowSession window_session() const = 0;
    // Whether the host has the window folded.
    virtual bool window_collapsed() const = 0;
    // The process-filter presets document, or the failure's text.
    virtual Expected<Json, std::string> process_filter_presets() const = 0;
    // Stores the presets of `request`; the stored document, or the failure's text alone.
    virtual Expected<Json, std::string> save_process_filter_presets(const Json& request) const = 0;
    // The two editors' requests as the host starts them; the window fills in the rest.
    virtual ProcessFilterEditorRequest process_filter_editor_request() const = 0;
    virtual CategoryEditorRequest category_editor_request() const = 0;
    // Asks the host to hide the window (its answer is not looked at).
    virtual void hide_window() const = 0;
    // Loads the background picture `request` names (off the UI thread).
    virtual BackgroundLoadResult load_window_background(
        const BackgroundLoadRequest& request) const = 0;

    // --- What the window state report reads ---
    // The copy toast the host shows; none while it is hidden.
    virtual std::optional<ShownCopyToast> shown_copy_toast() const = 0;
    // Whether the host runs as an isolated instance (the start-up's process marker).
    virtual bool isolated_instance() const = 0;
};

}  // namespace qm
