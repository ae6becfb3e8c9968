#pragma once
// The history list standing on its own: the rows of one query loaded in pages from the list
// source, reloads that reconcile the rows in place (the 70 ms collapse, the background load, the
// generation check), the row content cache and its background builds, keyboard selection, the
// category and process tabs, the filter panel and the list settings dialog. The history window
// hosts it; a test window can host it alone.
//
// Everything runs on the UI thread; page loads and content builds run on the background executor
// with copies and come back through tasks that hold the view weakly. The host calls
// reload_history_list once after creating the view to load the first page.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/util/json.h"
#include "ui/content/row_content_cache.h"
#include "ui/content_drag/drag_tracking.h"
#include "ui/history/history_row.h"
#include "ui/history/history_row_drag.h"
#include "ui/history/history_window_operations.h"
#include "ui/hover/hover_binding.h"
#include "ui/lists/effective_theme.h"
#include "ui/lists/history_query.h"
#include "ui/lists/history_selection.h"
#include "ui/lists/list_appearance.h"
#include "ui/lists/list_reconcile.h"
#include "ui/preview/design_tokens.h"
#include "ui/widgets/overlay_scrollbar.h"
#include "uikit/action.h"
#include "uikit/app.h"
#include "uikit/focus.h"
#include "uikit/list.h"
#include "uikit/task.h"
#include "uikit/window.h"

// The list's keyboard actions (the history window declares its own beside them).
QM_UIKIT_ACTIONS(clip_preview, First, Previous, Next, Last, RangeFirst, RangePrevious, RangeNext,
                 RangeLast)

namespace qm {

class HistoryListView;
struct FilterPanelState;
struct ListSettingsDialogState;

// What the list asks of its window for the actions on rows (copy, paste, edit, pin, favorite,
// delete, a row click, a body entry, the row menu) and for the list area's own menu. The window
// supplies them; the list's own unavailable_history_actions() refuses each with a clear error,
// shown as the list's error line. A row is handed over as it was drawn (HistoryRowRef): the
// window checks it against its rows when it acts.
class HistoryListActions {
public:
    virtual ~HistoryListActions() = default;
    // A hover action button of a row.
    virtual Expected<void, std::string> run_row_action(HoverActionKind kind,
                                                       const HistoryRowRef& row) = 0;
    // A click on a row, after the list applied it to the selection; `execute_mode` as read
    // from the settings (1 a click pastes, 2 a click copies, 3 a double click pastes).
    virtual Expected<void, std::string> run_row_click(const std::string& id, int click_count,
                                                      std::int32_t execute_mode) = 0;
    // A link, file or step of a row body.
    virtual Expected<void, std::string> run_entry_action(const HistoryRowRef& row, bool file_row,
                                                         const RowEntryRequest& entry) = 0;
    // The row's context menu (a right-button press on the row, at a window position).
    virtual Expected<void, std::string> open_row_menu(const HistoryRowRef& row,
                                                      uikit::Point position) = 0;
    // The list area's menu (a right-button press in the list outside the rows).
    virtual Expected<void, std::string> open_list_area_menu(uikit::Point position) = 0;
};
std::shared_ptr<HistoryListActions> unavailable_history_actions();

// The settings window's side of the list settings dialog: its form, limited to a list of keys of
// one configuration id, and the settings window itself at a page. The window supplies them; the
// list's own unavailable_settings_forms() answers both with a clear error that the dialog shows
// (the form's in its place, the page's on the list's error line).
class ListSettingsForms {
public:
    virtual ~ListSettingsForms() = default;
    // The form's element for the keys of configuration `config_id`, or the error text.
    virtual Expected<uikit::AnyElement, std::string> render_form(
        const std::string& config_id, const std::vector<std::string>& keys,
        const EffectiveTheme& theme, uikit::Window& window, uikit::App& app) = 0;
    // Opens the settings at `route` ("/main/settings/clip"), or the error text.
    virtual Expected<void, std::string> open_settings(const std::string& route) = 0;
};
std::shared_ptr<ListSettingsForms> unavailable_settings_forms();

// What a list is created with.
struct HistoryListConfig {
    std::shared_ptr<HistoryListSource> source;
    DesignTokens tokens;
    Json user_settings = Json::object();  // the clipboard settings (list appearance, modes)
    std::vector<CategoryTab> category_tabs;
    std::string active_category_id = "all";
    std::vector<ProcessPreset> process_presets;
    ThemeInputs theme;
    std::shared_ptr<HistoryListActions> actions;        // none: unavailable_history_actions()
    std::shared_ptr<ListSettingsForms> settings_forms;  // none: unavailable_settings_forms()
    // The hosting window's bar above the rows, drawn in place of the list's own bar of every
    // tab (the window fits the tabs to its width and moves the others into its menu).
    std::function<uikit::AnyElement(HistoryListView&, uikit::Window&,
                                    uikit::Context<HistoryListView>&)>
        render_toolbar;
    // Runs for every row element the list builds, with the row's item id.
    std::function<void(const std::string&)> on_row_built;
    // False when the hosting window shows the list's notice itself.
    bool draws_notice = true;
    // Runs on the UI thread, outside any update, after each clip configuration write of the list
    // ended (stored or failed), with the fields written: the hosting window reads the
    // configuration back (none: nothing runs).
    std::function<void(const Json& fields, uikit::App&)> clip_config_written;
    // The host the list's page takes part in internal drags with: every render registers the
    // page as "clipboard" with the routing registry, and a left press on a row followed by a
    // move past the drag threshold drags the row (or the selection it belongs to). None: the
    // rows start no drag (the design preview, a list standing alone).
    std::shared_ptr<const HistoryWindowOperations> drag_host;
    // Reads the favorites drag revision a drag of rows sends (none: read_drag_revision_text).
    DragRevisionReader drag_revision_reader;
};

// Page sizes: a live first load, a design-preview first load, one further page.
inline constexpr std::uint64_t kLiveReloadRows = 100;
inline constexpr std::uint64_t kFixtureReloadRows = 1000;
inline constexpr std::uint64_t kNextPageRows = 100;
// The wait that collapses a burst of reloads into one query.
inline constexpr std::chrono::milliseconds kReloadCollapse{70};
// How long a notice stays.
inline constexpr std::chrono::milliseconds kNoticeDuration{2500};
// The collapse wait of a reload for a change the host reports: none after a quiet spell (no
// reload running and none started within kReloadCollapse), else kReloadCollapse.
std::chrono::milliseconds change_reload_collapse(bool loading,
                                                 std::optional<uikit::Instant> last_started,
                                                 uikit::Instant now);
// The next page is loaded once the visible (or focused) rows come this close to the end.
inline constexpr std::size_t kNextPageLead = 20;
// Most rows whose contents one prefetch pass asks builds for.
inline constexpr std::size_t kMaxPrefetchRows = 32;

// What the list says while it shows no row: that nothing matches a search or a narrowed list
// (a process filter, a filter of the filter panel), else that the history is empty (in the UI
// language).
std::string_view history_empty_text(std::string_view search_text, bool narrowed);

// The key context of the list, and the one that excludes its Range bindings while the search
// input has the focus.
inline constexpr std::string_view kHistoryListKeyContext = "ClipPreview";

// Installs the list's key bindings once per App: home, up, down, end to First, Previous, Next,
// Last in "ClipPreview"; shift-home, shift-up, shift-down, shift-end to the Range actions in
// "ClipPreview && !ClipSearchInput".
void install_history_list_keymap(uikit::App& app);

class HistoryListView {
public:
    HistoryListView(HistoryListConfig config, uikit::Context<HistoryListView>& cx);

    uikit::AnyElement render(uikit::Window& window, uikit::Context<HistoryListView>& cx);

    // Starts a fresh load of the current query (see the reload task); the rows stay until the
    // result is applied.
    void reload_history_list(uikit::Window& window, uikit::Context<HistoryListView>& cx);
    // The same for the first load and for a change the host reports (a new clip): one after a
    // quiet spell loads at once, so that the rows show without the collapse wait; one that
    // follows another reload within the collapse wait is collapsed into it as usual.
    void reload_history_list_for_change(uikit::Window& window, uikit::Context<HistoryListView>& cx);
    // Appends the next page of the same query when the shown rows are current and more exist.
    void load_next_history_page(uikit::Window& window, uikit::Context<HistoryListView>& cx);
    // Changes the search text and reloads.
    void set_search_text(std::string text, uikit::Window& window,
                         uikit::Context<HistoryListView>& cx);
    // Changes the user settings (list appearance, execute mode) and repaints.
    void apply_user_settings(Json settings, uikit::Window& window,
                             uikit::Context<HistoryListView>& cx);
    // The inputs of the query now.
    HistoryQueryInputs query_inputs() const;
    // Whether a process filter or a filter of the filter panel narrows the rows.
    bool list_narrowed() const;
    // The row the footer's Edit opens, so that the user sees what is edited: the focused row
    // when it shows in the list, else the first selected row that shows, else the focused row
    // scrolled into view; none without a focused or selected row.
    std::optional<std::string> take_edit_target();
    // Whether a panel, dialog or menu of the list is open (keyboard navigation is ignored then).
    bool navigation_blocked() const;
    // Takes the list's pending or shown hover preview down (cancel_owner_hover) and clears its
    // hover bindings; the rows bind again when they render.
    void cancel_list_hover();
    // The registration its window holds with the hover registry (none: the rows preview
    // nothing). A changed registration takes the previews of the old one down first.
    void set_hover_owner(std::optional<HoverOwner> owner);
    const std::optional<HoverOwner>& hover_owner() const { return hover_owner_; }
    // Stores the hover-suppressed flag (a menu of the window is open) and hands it to the
    // owner registration, when there is one; that call's error text.
    std::optional<std::string> set_hover_suppressed(bool suppressed);
    // One keyboard step (ignored while navigation is blocked, the search input composes or the
    // list quits): a category switch and reload for Left/Right, else the selection moves (or
    // extends), the focused row is revealed, and the next page loads when the focus nears the
    // end of the loaded rows.
    void move_history_selection(NavStep step, bool extend, uikit::Window& window,
                                uikit::Context<HistoryListView>& cx);
    // Shows a transient notice for kNoticeDuration.
    void show_view_notice(std::string text, uikit::Window& window,
                          uikit::Context<HistoryListView>& cx);
    // Asks builds for the contents of up to kMaxPrefetchRows visible rows that load resources
    // (only while the shown rows are current and nothing reloads); run after every frame whose
    // visible rows or cache state changed.
    void prefetch_row_contents(uikit::Window& window, uikit::Context<HistoryListView>& cx);
    // After a host event that changed clips: the cached contents of the changed ids are
    // evicted (the others stay, in order), every build in flight is cancelled, the image holders
    // are synced, and the list reloads.
    void apply_clips_changed(std::span<const std::string> changed_ids, uikit::Window& window,
                             uikit::Context<HistoryListView>& cx);
    // The rows shown.
    std::span<const HistoryRow> rows() const { return list.page.rows; }
    // The drag of rows that began on this list, while its gesture is live (none otherwise).
    std::optional<ContentDrag> live_row_drag() const;
    // Forgets a press that could still become a drag (a reload, the page hidden).
    void cancel_row_press() { row_drag_tracker_.cancel(); }
    // A move of the drag of rows that no other window of the program took: once the pointer
    // leaves the window while the UI framework still drags this gesture, the drag is handed to
    // the system drag (start_native_item_drag), once per drag and only while the window's
    // native interactions are attached. A start that fails leaves the drag inside the program
    // with the error as the list's notice; the next move out tries again.
    void hand_off_row_drag(const uikit::MouseMoveEvent& event, uikit::Window& window,
                           uikit::Context<HistoryListView>& cx);
    // The drag of rows once its gesture has ended (dropped or not), taken out of the list, with
    // how it ended; the handed-over flag is cleared with it. None while the drag runs or
    // without one.
    std::optional<DragFinish> take_ended_row_drag();
    // Whether the next page is being loaded.
    bool loading_next_page() const { return page_loading_; }

    // The list's state (public for the panels, the tabs and tests).
    HistoryListConfig config;
    EffectiveTheme theme;
    HistoryListState list;
    std::string search_text;
    HistoryFilterState filter;
    std::string active_category_id;
    std::optional<std::string> active_process_preset_id;
    bool category_menu_open = false;
    // The popover's entry the keyboard selected (its element id); none until a key walks it.
    std::optional<std::string> category_menu_selected;
    bool quitting = false;
    bool composing = false;         // the host's search input holds an input-method composition
    bool hover_suppressed = false;  // a menu of the window is open: no pointer-hover looks
    // Set by the hosting window: whether its native interactions are attached (only then can
    // a drag of rows leave for other programs).
    bool native_interactions_attached = false;
    // The drag of rows was handed to a system drag: until it ends, row clicks and row hovers
    // are ignored and no second hand-over happens.
    bool native_drag_started = false;
    std::shared_ptr<FilterPanelState> filter_panel;          // present while open
    std::shared_ptr<ListSettingsDialogState> list_settings;  // present while open
    std::optional<std::string> notice_text;                  // transient footer notice
    RowContentCache content_cache;
    std::shared_ptr<OverlayScrollbarState> scroll_cell;
    std::uint64_t scroll_owner_token = 1;
    // Grows when a reload asks for other rows than the last one (another query or search
    // text); a reload that only refreshes the same rows after a change leaves it.
    std::uint64_t query_generation = 0;
    ProcessIconMap process_icons;
    HistoryRowHandlers row_handlers;
    uikit::FocusHandle focus_handle;
    float scale = 1;
    HoverBindings hover_bindings;  // one per row rendered with a hover owner

private:
    // The ids of the rows in list order and the first position of each, rebuilt when the rows
    // change and kept up to date by page appends.
    struct RowIndex {
        std::uint64_t version = 0;
        std::vector<std::string> ids;
        std::unordered_map<std::string, std::size_t> positions;
    };
    const RowIndex& row_index() const;
    void rows_changed();
    bool row_is_current(std::size_t index, const std::string& id) const;

    static uikit::Task<void> history_reload_task(
        uikit::WeakEntity<HistoryListView> view, uikit::AnyWindowHandle window,
        std::shared_ptr<HistoryListSource> source, HistoryQuery query, std::string search_text,
        std::uint64_t generation, bool same_query, std::uint64_t take,
        std::chrono::milliseconds collapse, uikit::AsyncApp cx);
    static uikit::Task<void> run_history_page_task(uikit::WeakEntity<HistoryListView> view,
                                                   uikit::AnyWindowHandle window,
                                                   std::shared_ptr<HistoryListSource> source,
                                                   HistoryQuery query, std::string search_text,
                                                   std::uint64_t skip, std::uint64_t generation,
                                                   uikit::AsyncApp cx);
    static uikit::Task<void> content_build_task(uikit::WeakEntity<HistoryListView> view,
                                                uikit::AnyWindowHandle window,
                                                RowContentBuildJob job,
                                                std::optional<PreviewThumbnail> thumbnail,
                                                uikit::AsyncApp cx);
    static uikit::Task<void> notice_task(uikit::WeakEntity<HistoryListView> view,
                                         uikit::AsyncApp cx);

    void apply_reload_outcome(HistoryReloadOutcome outcome, uikit::Window& window,
                              uikit::Context<HistoryListView>& cx);
    void apply_page_result(std::uint64_t generation, Expected<HistoryPage, std::string> result,
                           std::vector<RowSignature> signatures, uikit::Window& window,
                           uikit::Context<HistoryListView>& cx);
    void apply_built_content(const RowContentBuildJob& job,
                             std::optional<ContentResources> resources, uikit::Window* window,
                             uikit::Context<HistoryListView>& cx);
    void on_list_scroll(const uikit::ListScrollEvent& event, uikit::Window& window,
                        uikit::Context<HistoryListView>& cx);
    void on_row_click(std::size_t index, const std::string& id, int click_count,
                      uikit::Window& window, uikit::Context<HistoryListView>& cx);
    void on_row_menu(const HistoryRowRef& row, uikit::Point position, uikit::Window& window,
                     uikit::Context<HistoryListView>& cx);
    void on_row_press(const HistoryRowRef& row, const uikit::MouseDownEvent& event,
                      uikit::Window& window, uikit::Context<HistoryListView>& cx);
    void start_row_drag(const HistoryDragStart& start, uikit::Window& window,
                        uikit::Context<HistoryListView>& cx);
    uikit::AnyElement render_drag_listeners(uikit::Context<HistoryListView>& cx);
    void on_list_area_menu(uikit::Point position, uikit::Context<HistoryListView>& cx);
    void on_row_action(const HistoryRowRef& row, HoverActionKind kind, uikit::Window& window,
                       uikit::Context<HistoryListView>& cx);
    void on_row_entry(const HistoryRowRef& row, bool file_row, const RowEntryRequest& entry,
                      uikit::Window& window, uikit::Context<HistoryListView>& cx);
    void show_action_error(Expected<void, std::string> result, uikit::Context<HistoryListView>& cx);
    void on_row_hover_pointer(HoverBinding& binding, std::uint64_t generation,
                              const HoverPointerEvent& event, uikit::Window& window,
                              uikit::Context<HistoryListView>& cx);
    uikit::AnyElement render_row(std::size_t index, uikit::Window& window,
                                 uikit::Context<HistoryListView>& cx);
    uikit::AnyElement render_tab_bar(uikit::Window& window, uikit::Context<HistoryListView>& cx);
    uikit::AnyElement render_list_area(uikit::Window& window, uikit::Context<HistoryListView>& cx);

    // What every row reads on a frame, resolved once per render.
    ListAppearance appearance_;
    RowAppearance row_appearance_;
    std::int32_t execute_mode_ = 1;
    float list_width_ = 420;
    Instant now_;

    mutable RowIndex row_index_;
    std::uint64_t rows_version_ = 1;
    bool page_loading_ = false;
    // Grows whenever the rows, the cache or the settings change, so that the prefetch after a
    // frame looks again; with the visible rows it keys the last prefetch pass.
    std::uint64_t content_epoch_ = 1;
    struct PrefetchKey {
        uikit::ListRange visible;
        std::uint64_t epoch = 0;
        std::uint8_t layout_flag = 0;
        std::string appearance_key;

        bool operator==(const PrefetchKey&) const = default;
    };
    std::optional<PrefetchKey> last_prefetch_;
    bool prefetch_scheduled_ = false;
    uikit::Task<void> reload_task_;
    void start_reload(std::chrono::milliseconds collapse, uikit::Window& window,
                      uikit::Context<HistoryListView>& cx);
    std::optional<uikit::Instant> last_reload_started_;
    // The query and search text the last reload asked for (none before the first).
    std::optional<std::pair<HistoryQuery, std::string>> requested_query_;
    uikit::Task<void> page_task_;
    uikit::Task<void> notice_task_;
    std::optional<HoverOwner> hover_owner_;
    HoverRowPointerHandler hover_pointer_;

    // The drag of rows: the press that may become one, whether the last release ended one (that
    // release is no click; the next press clears it), the drag itself and the read of the
    // favorites drag revision it sends (dropping the task cancels the read).
    HistoryRowDragTracker row_drag_tracker_;
    bool release_ended_drag_ = false;
    std::optional<ContentDrag> row_drag_;
    uikit::Task<void> drag_revision_task_;
};

}  // namespace qm
