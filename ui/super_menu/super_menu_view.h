#pragma once
// The super-menu window's view. The host owns whether the super menu is open and which core
// menu session it shows; it publishes that as its superMenuState document. The view never
// decides by itself that the menu is open: it follows the document, adopts it only when the
// session it names (id and generation) differs from the one shown, always through a reset, and
// every asynchronous result is applied only while the session it was started for is still the
// host's visible one and the counter it captured (reset_generation, root_load_seq, a column's
// load_seq) is unchanged; otherwise the result, error included, is dropped without a trace.
//
// The view implements the core's SuperMenuWindow (its share of the state is `core`: session,
// busy, message, action slot, hub selection, the clipboard hub's rows, the value node with the
// keyboard and the values on their way) and the presentation's SuperMenuPresenter. Each part of
// the menu keeps its own fields in a sub-state (window hub, values, clipboard hub, custom
// directories). UI thread only; background jobs get copies and never the view.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/menu/menu_session.h"
#include "core/menu/service/window_actions/super_menu_window_requests.h"
#include "core/util/expected.h"
#include "core/util/json.h"
#include "ui/native/super_menu_presentation.h"
#include "ui/preview/design_tokens.h"
#include "ui/super_menu/clipboard_hub.h"
#include "ui/super_menu/custom_dirs_editor.h"
#include "ui/super_menu/menu_records.h"
#include "ui/super_menu/node_values.h"
#include "ui/super_menu/super_menu_host_operations.h"
#include "ui/super_menu/super_menu_window_host.h"
#include "ui/super_menu/window_hub.h"
#include "uikit/app.h"
#include "uikit/element.h"
#include "uikit/entity.h"
#include "uikit/focus.h"
#include "uikit/geometry.h"
#include "uikit/task.h"
#include "uikit/window.h"

namespace qm {

// What Enter would act on now: a node, the window hub, the clipboard hub or nothing.
struct ActivationTarget {
    enum class Kind : std::uint8_t { None, Node, WindowHub, ClipboardHub };
    Kind kind = Kind::None;
    std::string node_id;  // Kind::Node only
    bool operator==(const ActivationTarget&) const = default;
};

// A task the core's window requests spawned (SuperMenuWindow::spawn_ui_task), as the view's
// slots hold it: dropping the last handle drops the uikit task and so cancels it.
struct SuperMenuUiTask final : SuperMenuTask {
    std::optional<uikit::Task<void>> task;
};

// Without a compositing manager the overlay's window cannot show the desktop through its empty
// area: it is then cut to the panels it drew (the outermost elements with an id inside the
// overlay's root; the window hub's cards and action panel, since the hub itself draws
// nothing), so that it covers nothing else. Shared with the after-frame step.
struct SuperMenuWindowCut {
    bool cut_to_panels = false;
    std::optional<std::vector<uikit::Bounds>> applied;
    // The panels last told to the host (its outside-click rule), the session they were for and
    // whether a command ran then (none told).
    std::string reported_session;
    std::vector<uikit::Bounds> reported;
    bool reported_busy = false;
};

// The panels of a drawn frame: the bounds of the outermost elements with an id inside the
// element "super-menu-overlay" (window coordinates, empty ones left out).
std::vector<uikit::Bounds> super_menu_panel_bounds(
    const std::vector<uikit::InspectedElement>& elements);

// Where the pointer was when the wheel last turned a column, while it has not moved away since:
// rows moving under a still pointer are no hover.
struct MenuPointerStill {
    std::optional<uikit::Point> wheel_at;
};

struct SuperMenuView final : SuperMenuWindow, SuperMenuPresenter {
    SuperMenuView(std::shared_ptr<const SuperMenuWindowHost> host, DesignTokens tokens,
                  bool dark_mode);
    ~SuperMenuView() override;

    // The frame: claims the menu's input routing, then draws the overlay.
    uikit::AnyElement render(uikit::Window& window, uikit::Context<SuperMenuView>& cx);

    // ----- SuperMenuWindow
    SuperMenuWindowState& state() override { return core; }
    MenuKeyMode current_menu_key_mode() const override;
    bool is_super_menu_session_current(std::string_view session_id,
                                       std::uint32_t generation) const override;
    std::optional<Json> find_window_menu_node(std::string_view node_id) const override;
    bool apply_menu_node_value(const Json& node, double value) override;
    void move_super_menu_selection(int step) override;
    std::vector<Json> collect_window_hub_items() const override;
    Json build_clipboard_hub_request(const Json& row) const override;
    SuperMenuTaskWork clipboard_hub_action_work(MenuSession session,
                                                std::optional<MenuSession> paste_target,
                                                std::string action, Json request) override;
    void reset_super_menu_state() override;
    void refresh() override;
    std::shared_ptr<SuperMenuTask> spawn_ui_task(SuperMenuTaskWork work,
                                                 SuperMenuTaskDone done) override;
    void show_menu_task_reply(SuperMenuTaskKind kind, std::string_view node_id,
                              const Json& reply) override;

    // ----- SuperMenuPresenter
    std::optional<SuperMenuSessionRef> current_super_menu_session() const override;
    void begin_super_menu_session(const Json& state) override;
    void set_native_error_text(std::string text) override;
    std::optional<SuperMenuPointerReport> pending_pointer_report() const override;
    std::uint64_t view_generation() const override { return reset_generation; }
    void report_super_menu_content_pointer() override;
    void refresh_super_menu() override { refresh(); }

    // Calls fn(Context<SuperMenuView>&) with a context for this view while it is being updated
    // (the core's requests reach the view without one); nothing before the view was attached
    // to its App or after its entity went.
    template <class F>
    void with_context(F&& fn) {
        if (app == nullptr) {
            return;
        }
        if (auto entity = self.upgrade()) {
            uikit::Context<SuperMenuView> cx(*app, std::move(*entity));
            fn(cx);
        }
    }

    // ----- Handles (set when the view is made in its window)
    uikit::App* app = nullptr;
    uikit::WeakEntity<SuperMenuView> self;

    // ----- Kept across resets
    // The host as the window asks it (never null); work run in the background holds it too.
    std::shared_ptr<const SuperMenuWindowHost> host;
    // The host's operations of the clipboard hub's copy, pin and opens (none: refused).
    std::shared_ptr<const SuperMenuHostOperations> host_operations;
    DesignTokens tokens;  // a copy of the history window's, replaced on every show
    bool dark_mode = false;
    std::optional<uikit::FocusHandle> focus;  // focused on every show (keys reach the root)
    std::shared_ptr<SuperMenuWindowCut> window_cut = std::make_shared<SuperMenuWindowCut>();
    MenuCategory category = MenuCategory::Favor;
    Json last_state;  // the superMenuState last applied (null before)

    // ----- The session (the core's share: session = the session key, message = the status
    // line, key_session = the forwarded request, window_handle = the native window)
    SuperMenuWindowState core;
    std::vector<MenuColumn> columns;
    std::optional<MenuSession> menu_lease;
    std::optional<uikit::Task<void>> category_task;
    std::uint64_t root_load_seq = 0;
    std::uint64_t column_load_seq = 0;
    std::map<std::size_t, uikit::Task<void>> column_tasks;
    std::uint64_t reset_generation = 0;

    MenuPointerStill pointer_still;
    WindowHubState hub;
    MenuValueStates values;
    ClipboardHubState clipboard;
    CustomDirsState custom_dirs;
};

// The status line's text; empty when there is none.
std::string_view super_menu_status(const SuperMenuView& view);

// Whether a session is still the host's visible one: view.host->session_current(key) (any
// thread).

// The session rule of a result coming back: the view still shows `key`, it is current and the
// reset generation is the captured one.
bool super_menu_result_applies(const SuperMenuView& view, const SuperMenuSessionRef& key,
                               std::uint64_t reset_generation);

// Applies a superMenuState document: nothing when it shows the session already shown (or none
// while none is shown); else a reset, the new session's first column, status line, menu lease
// and the category's hub load.
void apply_super_menu_state(SuperMenuView& view, const Json& document,
                            uikit::Context<SuperMenuView>& cx);

// Clears the session state: key, columns, lease, slots, hub, clipboard, value and editor state;
// busy false; the three counters raised. The category, status line, last document, hub
// selection, tokens, dark mode, native handle and value change sequence survive.
void reset_super_menu_state(SuperMenuView& view);

// Switches to `category` as a new session ("加载中…" / "Loading…" meanwhile); nothing without a
// current session or while busy.
void select_super_menu_category(SuperMenuView& view, MenuCategory category,
                                uikit::Context<SuperMenuView>& cx);

// Reloads column `index` from its first page (column 0: the active category again).
void refresh_menu_column(SuperMenuView& view, std::size_t index, uikit::Context<SuperMenuView>& cx);

// Replaces every shown copy of the node with the same "id" (value state, columns, the window
// hub's actions). Does not redraw.
void patch_menu_node(SuperMenuView& view, const Json& node);

// Tells the host the pointer went down on the menu's content, while the session is current.
void report_menu_content_pointer(SuperMenuView& view);

// What Enter would act on now.
ActivationTarget menu_activation_target(const SuperMenuView& view);
// The keyboard mode of that target: Value for a node, Horizontal for the window hub, Vertical
// for the clipboard hub, Plain otherwise.
MenuKeyMode menu_key_mode_for(const ActivationTarget& target);

// Whether the clipboard hub's list is still loading for the session shown.
bool clipboard_hub_loading(const SuperMenuView& view);

// The keyboard mode the view arms: the activation target's, except that the clipboard hub
// takes its keys while its list loads (an arrow pressed at once never reaches the application;
// it waits in the queue, see drain_queued_menu_keys).
MenuKeyMode super_menu_key_mode(const SuperMenuView& view);

// The frame prologue: while the view holds a menu lease, arms the menu keyboard for it with the
// key mode of the activation target (the outcome is dropped).
void claim_menu_input_routing(SuperMenuView& view);

// Delivers up to kMenuKeysPerPass keys the keyboard hook queued for the menu; none while the
// clipboard hub's list loads.
void drain_queued_menu_keys(SuperMenuView& view);

// ----- Column loads
struct ColumnLoad {
    std::shared_ptr<const SuperMenuWindowHost> host;
    SuperMenuSessionRef session;
    std::size_t column_index = 0;
    std::string node_id;
    std::string mode;
    std::optional<std::string> cursor;
    std::uint64_t load_seq = 0;
    bool append = false;
    std::uint64_t reset_generation = 0;
};

// The background step: the core's page, or "Session not found" without asking it when the
// session is no longer current.
Expected<Json, std::string> column_load_job(const ColumnLoad& load);

// The load of one page into one column (spawned by start_column_load, kept in column_tasks).
uikit::Task<void> column_load_task(uikit::WeakEntity<SuperMenuView> view, ColumnLoad load,
                                   uikit::AsyncApp cx);

// Applies a finished load's answer when it still matches the column (see column_load_task).
void apply_column_load(SuperMenuView& view, const ColumnLoad& load,
                       Expected<Json, std::string> answer, uikit::Context<SuperMenuView>& cx);

// ----- Custom-directories commands
// The outcome of one command: nothing to change, an error text, or the new document.
using CustomDirsCommandResult = std::variant<std::monostate, std::string, Json>;
using CustomDirsCommandJob = std::move_only_function<CustomDirsCommandResult()>;

// Runs `job` in the background as the view's action (busy set, kept in the action slot) and
// applies its outcome while the session and reset generation are unchanged: an error becomes
// the status line, a new document is shown and the file category reloaded.
void start_custom_dirs_command(SuperMenuView& view, uikit::Context<SuperMenuView>& cx,
                               CustomDirsCommandJob job);

}  // namespace qm
