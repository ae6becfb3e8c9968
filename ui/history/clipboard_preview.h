#pragma once
// The history window's root view: the one entity that owns everything the window shows (title
// bar with the page switch and the search field, the history list with its tabs and footer, the
// dialogs and menus) and everything the window does on the keyboard. It has two sources: the
// live host, or the design preview's fixture, in which no host exists and every host-facing step
// is skipped.
//
// The view's state is grouped by the concern that owns it; each concern keeps its own record in
// its own header (host_tick.h, window_routes.h, quit_gate.h, window_state_report.h,
// history_actions.h, window_extras.h) and its steps in its own source file, all working on this
// one view on the UI thread.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/runtime/service/host_event_bridge.h"
#include "core/util/json.h"
#include "core/util/screen_point.h"
#include "ui/drag_drop/native_interactions.h"
#include "ui/filters/category_editor_page.h"
#include "ui/history/action_bodies.h"
#include "ui/history/history_actions.h"
#include "ui/history/history_host_operations.h"
#include "ui/history/history_list_view.h"
#include "ui/history/history_window_operations.h"
#include "ui/history/host_chrome.h"
#include "ui/history/host_tick.h"
#include "ui/history/menu_dispatch.h"
#include "ui/history/quit_gate.h"
#include "ui/history/routed_keystrokes.h"
#include "ui/history/window_extras.h"
#include "ui/history/window_routes.h"
#include "ui/history/window_state_report.h"
#include "ui/lists/effective_theme.h"
#include "ui/native/native_host.h"
#include "ui/preview/design_tokens.h"
#include "ui/preview/preview_fixture.h"
#include "ui/process_filters/process_filter_editor_page.h"
#include "ui/widgets/search_input.h"
#include "ui/windows/embedded_favorites_view.h"
#include "ui/windows/window_module.h"
#include "ui/windows/window_requests.h"
#include "uikit/app.h"
#include "uikit/focus.h"
#include "uikit/task.h"
#include "uikit/window.h"

namespace qm {

class FocusDesktop;
class WindowStateStore;

// What a live history window is built with: the list's source over the host, the host event
// broadcast to subscribe to, the desktop services of the native side and the window's typed
// host.
struct HistoryWindowHost {
    std::shared_ptr<HistoryListSource> list_source;
    runtime::UiEventSender events;
    std::shared_ptr<WindowStateStore> window_states;  // none: the window makes its own
    std::shared_ptr<const FocusDesktop> desktop;
    std::string web_session_id;
    // The row previews: the process's hover registry and the owner windows it checks the
    // window with (none: the rows preview nothing).
    std::shared_ptr<HoverRegistry> hover_registry;
    std::shared_ptr<UikitHoverOwnerWindows> hover_windows;
    // The forms of the list's settings dialog (none: unavailable_settings_forms()).
    std::shared_ptr<ListSettingsForms> settings_forms;
    // What the window itself asks of the host (ui/app: core_history_window_operations).
    std::shared_ptr<const HistoryWindowOperations> operations;
};

// What the start-up hands the view (see the construction order in clipboard_preview.cpp).
struct ClipboardPreviewOptions {
    DesignTokens tokens;
    bool dark = false;
    std::string start_type = "all";  // "all", "text", "image", "file" or "top"
    std::string start_query;
    bool start_no_focus = false;  // --no-focus (design preview)
    bool start_snapshot = false;  // --snapshot (design preview)
    bool report_present = false;  // --report was given
    std::chrono::steady_clock::time_point start_instant = std::chrono::steady_clock::now();
    // Exactly one of the two sources.
    std::shared_ptr<const FixtureSource> fixture;  // design preview
    std::optional<HistoryWindowHost> host;         // live
    // Builds the category bar's tabs from the configured category items (JSON null: the
    // built-in ones) with or without the separate Pinned tab; the start-up hands in
    // build_category_tabs of ui/filters. None: the all-items tab alone.
    std::function<std::vector<CategoryTab>(const Json& items, bool show_pinned)>
        build_category_tabs;
    // The favorites view of the "/favorites" routes; none: unavailable_embedded_favorites_view().
    std::shared_ptr<EmbeddedFavoritesView> favorites;
    // The two editors drawn over the list; none: unavailable_category_editor_page() and
    // unavailable_process_filter_editor_page().
    std::shared_ptr<CategoryEditorPage> category_editor;
    std::shared_ptr<ProcessFilterEditorPage> process_filter_editor;
    // The process's window modules: the window drains the table of their request kinds, hands
    // each batch of host events it applied to every one of them and opens the other windows
    // through their openers; none: a table of the history window's own kinds alone
    // (register_history_window_requests), no other window and every opener "not available".
    std::shared_ptr<const WindowModules> modules;
    // The popup of the list's context menus; none: the context-menu popup
    // (context_menu_list_popup()).
    std::shared_ptr<ListMenuPopup> menu_popup;
    // The core operations of the clipboard and shell actions (ui/app:
    // core_history_item_operations); none: unavailable_history_item_operations().
    std::shared_ptr<const HistoryItemOperations> item_operations;
    // The host's operations of the item edits and the pin-tool probe; none:
    // unavailable_history_host_operations().
    std::shared_ptr<const HistoryHostOperations> host_operations;
};

class ClipboardPreview {
public:
    ClipboardPreview(ClipboardPreviewOptions options, uikit::Window& window,
                     uikit::Context<ClipboardPreview>& cx);

    uikit::AnyElement render(uikit::Window& window, uikit::Context<ClipboardPreview>& cx);

    // Design preview: the source is the fixture and no host exists.
    bool preview_mode() const { return !live.has_value(); }

    // --- Source and host ---
    std::shared_ptr<const FixtureSource> fixture;
    std::optional<HistoryWindowHost> live;
    std::optional<NativeHostBinding> native_binding;  // live, once attached
    Json host_state_json = Json::object();
    Json ui_preferences = Json::object();  // the clip configuration, patched by settings changes
    // The application's tokens, and the ones the window draws with: the same, or both palettes
    // derived from the custom theme's colours while the theme mode is "custom" (the key they
    // were derived from: background and foreground, none otherwise).
    DesignTokens base_tokens;
    DesignTokens tokens;
    std::optional<std::pair<std::string, std::string>> custom_theme_key;
    EffectiveTheme theme;
    bool dark = false;
    bool start_no_focus = false;
    bool start_snapshot = false;
    bool report_present = false;
    std::shared_ptr<EmbeddedFavoritesView> favorites;
    std::shared_ptr<CategoryEditorPage> category_editor;
    std::shared_ptr<ProcessFilterEditorPage> process_filter_editor;
    std::shared_ptr<const WindowModules> modules;
    std::shared_ptr<const WindowRequestRegistry> window_requests;
    // The windows this window opens (the modules' openers).
    WindowOpeners windows;
    std::function<std::vector<CategoryTab>(const Json& items, bool show_pinned)>
        build_category_tabs;

    // --- Search and the list ---
    std::optional<uikit::Entity<widgets::SearchInput>> search_input;
    std::string query_text;
    bool auto_sort_after_paste = false;
    // The list owns the rows, paging, selection, tabs, filter panel and list settings dialog.
    std::optional<uikit::Entity<HistoryListView>> list;

    // The list's row actions, routed to the item actions of this view.
    std::shared_ptr<HistoryListActions> list_actions;
    // The UI language the search placeholder was last set in (0 none yet, 1 Chinese, 2 English).
    int ui_language_cache = 0;

    // --- Native interactions, errors and focus ---
    std::optional<std::string> error_message;
    std::optional<HistoryWindowIdentity> window_identity_cache;
    // The page the rows, hover bindings and native interactions belong to (next_page_generation).
    std::uint64_t page_generation = 0;
    // The ticket sequence of another program's drag over the history list (none while none
    // hovers it).
    std::optional<std::uint64_t> drag_hover_id;
    std::shared_ptr<NativeInteractions> native_interactions = unavailable_native_interactions();
    uikit::FocusHandle focus_handle;
    // The list's and the search field's focus handles (shared with them), so that the key
    // handlers can ask where the focus is without updating the children.
    std::optional<uikit::FocusHandle> list_focus_handle;
    std::optional<uikit::FocusHandle> search_focus_handle;
    uikit::Instant suppress_clicks_until{};
    uikit::AnyWindowHandle window_handle;

    // --- Mode and overlays ---
    bool favorites_mode = false;
    bool dialog_open = false;
    bool open_menu = false;
    bool row_menu_open = false;
    bool modal_open = false;  // the process-filter editor
    bool modal_pending = false;
    bool category_editor_open = false;
    bool context_menu_popup_open = false;
    bool list_popover_open = false;
    bool actions_overlay_open = false;
    bool list_overlay_open = false;    // the list's filter panel, settings dialog or category menu
    bool history_dialog_open = false;  // an add-text or clear-history dialog of the actions
    std::uint64_t modal_revision = 0;

    // --- History actions: menus and the action pipeline ---
    // Raised by every action launcher and every accepted menu choice; an action's result
    // applies only while the view still holds the stamp it started with (action_tasks.h).
    std::uint64_t action_seq = 0;
    // The open list menu: its lease token, its target ids (present only while a menu is open)
    // and where it opened (context_menu_popup_open is its open flag); the popup it shows in.
    std::uint64_t menu_lease = 0;
    std::optional<std::vector<std::string>> menu_targets;
    ScreenPoint menu_anchor_point;
    std::shared_ptr<ListMenuPopup> menu_popup;
    // The open sequential-paste preview over the list and the input-route lease it holds (kept
    // until the panel ends; the window hands it its keys meanwhile).
    std::shared_ptr<SequentialPastePreviewPanel> sequential_paste_panel;
    std::uint64_t sequential_paste_panel_lease = 0;
    // What the last pin-tool probe found (pin_tool_probe.h).
    bool snipaste_available = false;
    bool pix_pin_available = false;
    // The core operations the clipboard and shell action bodies call.
    std::shared_ptr<const HistoryItemOperations> item_operations;
    // The host's operations the item edits and the pin-tool probe call.
    std::shared_ptr<const HistoryHostOperations> host_operations;

    // --- Concerns with records of their own ---
    std::optional<uikit::Entity<HistoryActions>> history_actions;  // history_actions.h
    HostTickState tick;                                            // host_tick.h
    std::optional<RoutedKeystrokes> routed_keystrokes;             // routed_keystrokes.h
    WindowRouteState routes;                                       // window_routes.h
    QuitState quit;                                                // quit_gate.h
    WindowExtrasState extras;  // presets, process icons, background picture: window_extras.h
    std::shared_ptr<PreviewRenderStats> render_stats;  // window_state_report.h
    std::chrono::steady_clock::time_point start_instant;

    // Kept alive with the view: subscriptions, observers, tasks.
    std::vector<uikit::Subscription> subscriptions;
};

// Key context of the whole window, and of the search input.
inline constexpr std::string_view kClipPreviewContext = "ClipPreview";
inline constexpr std::string_view kClipSearchInputContext = "ClipSearchInput";

// Opens the history window's root view in `window`'s root (the start-up's and the tests' way):
// the view is made, then its live start (host attach, tick, first reload) runs once the entity
// exists.
uikit::Entity<ClipboardPreview> make_clipboard_preview(ClipboardPreviewOptions options,
                                                       uikit::Window& window, uikit::App& app);

// Whether the window itself lets its page take input: it is not quitting and has no dialog,
// menu, editor, overlay or modal of its own open.
bool window_lets_page_take_input(const ClipboardPreview& view);

// Reports chrome state and native interactions after every change that may move them (see the
// construction order); live mode only.
void sync_host_chrome_and_interactions(ClipboardPreview& view, uikit::Window& window,
                                       uikit::Context<ClipboardPreview>& cx);
// Pushes the modal and overlay flags of the window to the host; live mode only.
void sync_host_overlay_state(ClipboardPreview& view);
// Rebuilds the category tabs from the configuration; live mode only.
void refresh_category_tabs(ClipboardPreview& view, uikit::Window& window,
                           uikit::Context<ClipboardPreview>& cx);
// Follows the theme setting (or the desktop's appearance) and repaints on a change.
void check_theme_mode_change(ClipboardPreview& view, uikit::Window& window,
                             uikit::Context<ClipboardPreview>& cx);
// Makes the search placeholder and the category tabs' labels again when the UI language changed
// since the last look: each frame and each host tick look, because the process takes a new
// language after the settings write that announces it (so the tabs the write's event rebuilt may
// still be in the old one) and a window that is not drawn must follow it too.
void follow_ui_language(ClipboardPreview& view, uikit::Window& window,
                        uikit::Context<ClipboardPreview>& cx);
// Runs `fn(HistoryListView&, Window&, Context<HistoryListView>&)` inside an update of the view's
// list (never from inside one).
void with_history_list(ClipboardPreview& view, uikit::Window& window, uikit::App& app,
                       const std::function<void(HistoryListView&, uikit::Window&,
                                                uikit::Context<HistoryListView>&)>& fn);
// Runs `fn(ClipboardPreview&, Window&, Context<ClipboardPreview>&)` inside an update of the view
// on its window (never from inside one); false (nothing ran) once either is gone.
template <class F>
bool update_view_on_window(const uikit::WeakEntity<ClipboardPreview>& view,
                           uikit::AnyWindowHandle window, uikit::App& app, F&& fn) {
    bool ran = false;
    (void)window.update(app, [&](uikit::Window& w, uikit::App& a) {
        (void)view.update(a, [&](ClipboardPreview& v, uikit::Context<ClipboardPreview>& vcx) {
            ran = true;
            fn(v, w, vcx);
        });
    });
    return ran;
}
// When a reload's query runs: after the collapse wait that gathers a burst (typing, changed
// settings), or at once unless another reload started within that wait (the window's first
// load, a change the host reports).
enum class ReloadTiming : std::uint8_t { Collapsed, AtOnceWhenQuiet };
// Starts a fresh load of the list (the list's own reload, after the window's steps).
void reload_history_list(ClipboardPreview& view, uikit::Window& window,
                         uikit::Context<ClipboardPreview>& cx,
                         ReloadTiming timing = ReloadTiming::Collapsed);

}  // namespace qm
