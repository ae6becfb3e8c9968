#pragma once
// The favorites page of the history window: one view entity that holds everything the page
// shows (the tree of the last load, the rows of the folder or search on display) and everything
// the user chose on it (folder, search text, selection, layout, the open dialog or menu), and
// that carries the page's commands. The history window makes it on its first favorites route,
// keeps it for its life, shows it while its route is a favorites route and deactivates it when
// the route moves on; a hidden view keeps its folder, search text and selection.
//
// Everything here runs on the UI thread. Loads, command steps and row-content builds run on the
// background executor with owned copies and come back through tasks that hold the view weakly;
// a result is applied only while the generation it was started under is still current.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "core/config/window_state_files.h"
#include "core/model/favor_item_views.h"
#include "core/surface/surface_queue.h"
#include "core/util/json.h"
#include "ui/content/row_content_cache.h"
#include "ui/content_drag/content_drag.h"
#include "ui/context_menu/context_menu_popup.h"
#include "ui/drag_drop/native_interactions.h"
#include "ui/favorites/favorites_data.h"
#include "ui/favorites/favorites_dialogs.h"
#include "ui/favorites/favorites_gestures.h"
#include "ui/favorites/favorites_host.h"
#include "ui/favorites/favorites_keys.h"
#include "ui/favorites/favorites_loader.h"
#include "ui/favorites/favorites_menus.h"
#include "ui/favorites/favorites_outcomes.h"
#include "ui/favorites/favorites_row_content.h"
#include "ui/favorites/favorites_sidebar.h"
#include "ui/favorites/favorites_tree.h"
#include "ui/favorites/favorites_view_state.h"
#include "ui/hover/hover_binding.h"
#include "ui/lists/favorites_reconcile.h"
#include "ui/lists/list_appearance.h"
#include "ui/preview/design_tokens.h"
#include "ui/widgets/multiline_input.h"
#include "ui/widgets/overlay_scrollbar.h"
#include "ui/widgets/search_input.h"
#include "uikit/app.h"
#include "uikit/entity.h"
#include "uikit/focus.h"
#include "uikit/list.h"
#include "uikit/task.h"
#include "uikit/window.h"

namespace qm {

// The page's requests to the window that hosts it.
struct FavoritesViewEvent {
    enum class Kind : std::uint8_t {
        Edit,          // open the editor for `favorite_id`
        OpenPanel,     // open the favorite panel on `favorite_id` (empty: without a folder)
        OpenSettings,  // navigate to "/main/settings"
        Tab,           // navigate back to "/clipboard"
    };
    Kind kind = Kind::Tab;
    std::string favorite_id;
    bool operator==(const FavoritesViewEvent&) const = default;
};

// How the page lays its rows out (the stored names "sidebar-list", "tree", "sidebar-tree",
// "list"); the list model keeps it as its byte.
enum class FavoritesLayout : std::uint8_t { SidebarList = 0, Tree = 1, SidebarTree = 2, List = 3 };

// A drop location under the pointer: the context path of the element that offers it (the
// folder or row it stands for) and where a drop there lands.
struct FavoritesDropHover {
    FavoriteIdPath context_path;
    FavoriteDropTarget target;

    bool operator==(const FavoritesDropHover&) const = default;
};

// The pointer move that keeps a drag's edge scrolling going: a copy of the drag, the move, the
// bounds of the region that scrolls and whether that region is the folder sidebar.
struct FavoritesAutoScroll {
    ContentDrag drag;
    uikit::Point position;
    std::optional<uikit::MouseButton> button;
    uikit::Modifiers modifiers;
    uikit::Bounds region;
    bool sidebar = false;
};

// The drop location last published to the window's drag route: the drag's gesture, the folder
// that would receive the items, and the generations it was published under.
struct FavoritesAcceptedDrop {
    std::string gesture_id;
    FavoriteIdPath folder_path;
    std::uint64_t rows_generation = 0;
    std::uint64_t interaction_generation = 0;

    bool operator==(const FavoritesAcceptedDrop&) const = default;
};

// The key of the drag or undo write in flight: every write started takes the next counter
// value and records the generations it was started under.
struct FavoritesOperationKey {
    std::uint64_t counter = 0;
    std::uint64_t rows_generation = 0;
    std::uint64_t interaction_generation = 0;

    bool operator==(const FavoritesOperationKey&) const = default;
};

// What the view is made with.
struct FavoritesViewOptions {
    // What the page asks of the host (never null).
    std::shared_ptr<const FavoritesHost> host;
    DesignTokens tokens;
    bool dark = false;
    // The window's native interactions (hover owner, page binding); none: not available.
    std::shared_ptr<NativeInteractions> interactions;
    // The history window's state store, for its modal mark.
    std::shared_ptr<WindowStateStore> window_states;
    // Where the page's requests to its window go.
    std::function<void(const FavoritesViewEvent&, uikit::Window&, uikit::App&)> on_event;
};

// What the history window tells the page on each tick: whether it lets the page take input,
// and whether the host shows the window and has it folded at an edge.
struct FavoritesPageSync {
    bool interactive = true;
    bool shown = false;
    bool collapsed = false;
};

// A paste or copy's authority: the routed host request that started it, or none for the
// window's own input (a click, a menu, the search field's Enter).
struct FavoritesPasteRequest {
    std::optional<SurfaceRequestEnvelope> routed;
};

// The execute mode: 1 a click pastes, 2 a click copies and a double click pastes, 3 a double
// click pastes.
inline constexpr std::int32_t kDefaultFavoritesExecuteMode = 1;

class NativeFavoritesView {
public:
    NativeFavoritesView(FavoritesViewOptions options, uikit::Window& window,
                        uikit::Context<NativeFavoritesView>& cx);

    uikit::AnyElement render(uikit::Window& window, uikit::Context<NativeFavoritesView>& cx);

    // --- Links to the host and the window
    std::shared_ptr<const FavoritesHost> host;
    std::shared_ptr<NativeInteractions> interactions;
    std::shared_ptr<WindowStateStore> window_states;
    std::function<void(const FavoritesViewEvent&, uikit::Window&, uikit::App&)> on_event;
    uikit::AnyWindowHandle window_handle;
    uikit::FocusHandle focus_handle;
    DesignTokens tokens;
    bool dark = false;

    // --- Inputs
    std::optional<uikit::Entity<widgets::SearchInput>> search_input;
    std::optional<uikit::Entity<widgets::SearchInput>> name_input;
    std::optional<uikit::Entity<widgets::MultilineInput>> text_input;

    // --- Data of the page
    FavoriteTree tree;
    std::shared_ptr<FavoritesTreeCache> tree_cache = std::make_shared<FavoritesTreeCache>();
    std::vector<FavorItemDto> loaded_rows;
    std::uint64_t total = 0;
    std::uint64_t next_skip = 0;
    bool has_more = false;
    std::uint64_t rows_generation = 0;
    std::uint64_t row_content_generation = 0;
    std::uint64_t dialog_generation = 0;
    // Load bookkeeping: a load started by reload_favorites_view has not been applied yet (set
    // at creation: it stands for the first load). The completed key is the list's context.
    bool in_flight = true;
    // The load in flight is for the page shown (no "Refreshing…", no "Loading…" over it).
    bool in_flight_same_page = false;
    std::optional<FavoritesLoadKey> in_flight_key;
    bool reload_after_flight = false;
    std::optional<std::uint64_t> forced_apply;
    uikit::Task<void> page_load_task;
    uikit::Task<void> next_page_task;
    bool next_page_running = false;

    // --- The list: its rows as shown, layout, open folder (none: the top level) with the path
    // down to it, search text, listing options, row keys and list state; and the selection.
    // `list.layout` is the current layout and `list.open_folder_id` the current folder;
    // `list.navigation_path` mirrors `view_state.active_folder` (favorites_view_state.h).
    FavoriteListModel list;
    std::vector<std::string> selected_path;
    std::string selected_id;
    std::optional<std::string> pending_reveal_id;
    // The multi-selection: while the anchor is present the set decides which rows are drawn
    // selected and which rows a drag carries.
    FavoriteIdPathHashSet selection_set;
    std::optional<FavoriteIdPath> selection_anchor;
    std::shared_ptr<OverlayScrollbarState> scrollbar = std::make_shared<OverlayScrollbarState>();
    // The width the rows may use, written by each render before the rows are built.
    float list_width = 400;
    // The folder sidebar's scroll position and its overlay scrollbar.
    uikit::ScrollHandle sidebar_scroll;
    FavoritesSidebarRowsCache sidebar_rows;
    std::shared_ptr<OverlayScrollbarState> sidebar_scrollbar =
        std::make_shared<OverlayScrollbarState>();

    // --- The remembered view state (favorites_view_state.h). The live record, the folder's
    // scroll position waiting for the rows (nothing is captured while `restore_pending`), the
    // flags of the state's load, of a filtered view and of an open request that chose the
    // folder; the sidebar's open folders, the folders closed in a filtered tree, the folder path
    // index of the last tree load, the last filter the tree was built with, a drag's hover-open
    // snapshot (nothing is published while present), the store shared with the saver, the
    // configuration folder the state file lies in, and the waiting save.
    FavoritesViewState view_state;
    std::optional<ScrollAnchor> pending_scroll_anchor;
    bool restore_pending = true;
    bool state_loaded = false;
    bool capture_suspended = false;
    bool open_request_folder = false;
    FavoriteIdPathHashSet sidebar_expanded;
    FavoriteIdPathHashSet filter_collapsed;
    std::map<std::string, FavoriteIdPath, std::less<>> folder_paths;
    std::string folder_paths_revision;  // the tree's drag revision folder_paths was built for
    FavoriteTreeIndex tree_index;       // see favorite_tree_index
    std::optional<std::pair<std::string, std::uint8_t>> tree_filter_key;
    // What the tree rows on display were built from (none outside the tree layouts).
    std::optional<FavoriteTreeRowsBasis> tree_rows_basis;
    std::optional<FavoritesHoverOpenSnapshot> hover_open_snapshot;
    std::shared_ptr<FavoritesViewStateStore> view_state_store =
        std::make_shared<FavoritesViewStateStore>();
    std::filesystem::path config_folder;
    uikit::Task<void> view_state_save_task;
    uikit::Task<void> view_state_load_task;
    // The message of a state file that could not be read (shown as the notice after loads).
    std::optional<std::string> view_state_failure;
    // The failure of the last drag or undo write: the reload it starts shows it again, so that
    // a write that failed does not vanish with the next load. Cleared when a command or another
    // write starts, or a write succeeds.
    std::optional<std::string> write_failure;

    // --- Display settings: the rows' display (in the view state), the history list's
    // appearance and the click mode.
    ListAppearance list_appearance;
    std::int32_t execute_mode = kDefaultFavoritesExecuteMode;
    bool hover_previews_disabled = false;

    // --- Row contents: the cache (owned by the rows generation) and the builds in flight.
    std::shared_ptr<RowContentCache> content_cache;
    std::vector<uikit::Task<void>> content_tasks;

    // --- Hover
    HoverBindings hover_bindings;
    std::uint64_t interaction_generation = 0;
    // The host chrome values last seen (none: not read yet), and the window's shown and folded
    // flags of the last tick.
    std::optional<std::string> chrome_cache;
    bool chrome_shown = false;
    bool chrome_collapsed = false;

    // --- Page state
    bool page_active = true;
    bool interactive = false;
    bool busy = false;
    std::optional<std::string> notice;
    bool list_settings_open = false;
    FavoritesDialog dialog;
    std::vector<FavoriteMoveDestination> move_destinations;  // the move dialog's rows
    std::uint64_t menu_session = 0;
    std::optional<std::string> menu_target;
    bool menu_open = false;
    ContextMenuSlot menu_slot;

    // --- Internal drag (favorites_drop.h, favorites_drag_workers.h): the drag started here,
    // the location under the pointer and the last valid one (drawn as the marker), the root's
    // refusal text, the folder the pointer rests on with its opening task, the edge scrolling,
    // the location published to the drag route; the drag-out, drag-started and click
    // suppression marks.
    FavoriteRowDragTracker row_drag_tracker;
    std::optional<ContentDrag> pending_drag;
    std::optional<FavoritesDropHover> hovered_target;
    std::optional<FavoritesDropHover> indicated_target;
    std::optional<std::string> drop_refusal;
    std::optional<FavoriteIdPath> hover_open_candidate;
    uikit::Task<void> hover_open_timer;
    std::optional<FavoritesAutoScroll> auto_scroll;
    std::optional<FavoritesClock::time_point> auto_scroll_last_step;
    uikit::Task<void> auto_scroll_task;
    std::optional<FavoritesAcceptedDrop> accepted_drop;
    bool drag_out = false;
    bool drag_started = false;
    // The ticket sequence of another program's drag over the page (none while none hovers).
    std::optional<std::uint64_t> native_drag_hover;
    std::optional<FavoritesClock::time_point> click_suppressed_until;
    // The drag and undo writes: the key of the one in flight, its UI task, the result of the
    // last drag (the undo's source), the favorites a move is carrying, and a reload skipped
    // while a drag was live.
    bool operation_pending = false;
    FavoritesOperationKey operation_key;
    uikit::Task<void> worker_task;
    std::optional<Json> last_drag_result;
    std::unordered_set<std::string> moving_items;
    bool reload_deferred = false;

    std::vector<uikit::Subscription> subscriptions;
};

// The palette the page draws with: the dark or the light one by its theme.
inline const ThemeTokens& favorites_palette(const NativeFavoritesView& view) {
    return view.dark ? view.tokens.themes.dark : view.tokens.themes.light;
}

// The layout of the list model as the page names it.
inline FavoritesLayout view_layout(const NativeFavoritesView& view) {
    return static_cast<FavoritesLayout>(view.list.layout);
}

// --- Lifecycle (the history window calls these)

// Makes the view for `window` (the history window's first favorites route).
uikit::Entity<NativeFavoritesView> make_favorites_view(FavoritesViewOptions options,
                                                       uikit::Window& window, uikit::App& app);

// Shows the page for `route` (every favorites route, a new view or not): re-activates the page
// and applies the route's query (folder, search text, item, collect draft, focus) in that order,
// then reloads and takes the keyboard focus.
void open_favorites_request(NativeFavoritesView& view, std::string_view route,
                            uikit::Window& window, uikit::Context<NativeFavoritesView>& cx);

// On each tick of the history window while the page is current.
void sync_favorites_page(NativeFavoritesView& view, const FavoritesPageSync& sync,
                         uikit::Window& window, uikit::Context<NativeFavoritesView>& cx);

// The window's route left the favorites page: hovers, dialog and menu end, every generation
// moves on so that late results are dropped, the modal mark falls.
void deactivate_favorites_page(NativeFavoritesView& view, uikit::Window& window,
                               uikit::Context<NativeFavoritesView>& cx);

// The clip configuration changed: hover previews, execute mode, list appearance.
void apply_favorites_display_settings(NativeFavoritesView& view, const Json& settings,
                                      uikit::Context<NativeFavoritesView>& cx);
// The execute mode and the list appearance alone; whether anything changed.
bool apply_favorites_list_settings(NativeFavoritesView& view, const Json& settings);
// The window's theme or tokens changed: the inputs take the new palette.
void apply_favorites_theme(NativeFavoritesView& view, const DesignTokens& tokens, bool dark,
                           uikit::Context<NativeFavoritesView>& cx);

// Whether the page takes input now: the window lets it, it is active, shown and not folded, no
// command runs and no dialog or menu is open.
bool favorites_page_takes_input(const NativeFavoritesView& view);
// Cancels the owner's hover, empties the bindings, starts a new interaction generation.
void reset_favorites_hover_state(NativeFavoritesView& view, uikit::App& app);
// Cancels the owner's hover and empties the bindings.
void cancel_favorites_hover(NativeFavoritesView& view);
// Sends `event` to the window that hosts the page.
void emit_favorites_event(NativeFavoritesView& view, const FavoritesViewEvent& event,
                          uikit::Window& window, uikit::Context<NativeFavoritesView>& cx);

// --- Loading

// The one entry point for fresh data: `delay` 70 ms after commands, typing and navigation.
inline constexpr std::chrono::milliseconds kFavoritesReloadDelay{70};
void reload_favorites_view(NativeFavoritesView& view, std::chrono::milliseconds delay,
                           uikit::Window& window, uikit::Context<NativeFavoritesView>& cx);
// Rebuilds the visible rows from the loaded rows, keeping the selection on the same row.
void rebuild_favorites_rows(NativeFavoritesView& view);
// The same after the tree folder at `folder` opened or closed: only that folder's rows are
// rebuilt when the rest stays as it is (splice_favorite_tree_folder).
void rebuild_favorite_tree_folder_rows(NativeFavoritesView& view, const FavoriteIdPath& folder);
// "Load more": the next page of the folder or of the search.
void load_more_favorites(NativeFavoritesView& view, uikit::Window& window,
                         uikit::Context<NativeFavoritesView>& cx);
// (The path helpers favorite_context_path and row_context_path are in favorites_view_state.h.)

// The settings' clip-list execute mode: an integer's low 32 bits, else 1.
std::int32_t read_favorites_execute_mode(const Json& settings);
// Hover previews are off only when "clipListImageHoverPreviewEnabled" is the boolean false.
bool read_favorites_hover_previews_disabled(const Json& settings);

// --- Row contents

// Starts the builds of the rich contents of the rows in view that have none.
void warm_favorites_row_contents(NativeFavoritesView& view, uikit::Window& window,
                                 uikit::Context<NativeFavoritesView>& cx);
// Cancels the builds in flight (their results are dropped).
void cancel_favorites_row_contents(NativeFavoritesView& view);
// The readers of rows the content builders take.
FavoriteRowReaders favorite_row_readers();

// --- Commands (favorites_view_commands.cpp)

void paste_favorite(NativeFavoritesView& view, std::string_view id,
                    const FavoritesPasteRequest& request, uikit::Window& window,
                    uikit::Context<NativeFavoritesView>& cx);
void paste_current_favorite(NativeFavoritesView& view, const FavoritesPasteRequest& request,
                            uikit::Window& window, uikit::Context<NativeFavoritesView>& cx);
void copy_favorite_only(NativeFavoritesView& view, std::string_view id,
                        const FavoritesPasteRequest& request, uikit::Window& window,
                        uikit::Context<NativeFavoritesView>& cx);
void open_favorite_path(NativeFavoritesView& view, std::string path, std::string key,
                        uikit::Window& window, uikit::Context<NativeFavoritesView>& cx);
// A link or path clicked in the content of a row drawn under `rows_generation` and
// `interaction_generation`: opened (within the window's session) only while the page is idle and
// takes input, no drag is on or just over, and the row is still the one drawn; a refused session
// becomes the notice.
void open_favorite_link(NativeFavoritesView& view, FavoriteLink link, std::uint64_t rows_generation,
                        std::uint64_t interaction_generation, uikit::Window& window,
                        uikit::Context<NativeFavoritesView>& cx);
void add_favorite_link(NativeFavoritesView& view, std::optional<std::string> folder_id,
                       uikit::Window& window, uikit::Context<NativeFavoritesView>& cx);
void add_favorite_paths(NativeFavoritesView& view, std::optional<std::string> folder_id,
                        std::string key, uikit::Window& window,
                        uikit::Context<NativeFavoritesView>& cx);
void collect_clipboard_to_favorites(NativeFavoritesView& view, std::optional<std::string> folder_id,
                                    uikit::Window& window, uikit::Context<NativeFavoritesView>& cx);
void delete_favorite(NativeFavoritesView& view, std::string_view id, uikit::Window& window,
                     uikit::Context<NativeFavoritesView>& cx);
void delete_current_favorite(NativeFavoritesView& view, uikit::Window& window,
                             uikit::Context<NativeFavoritesView>& cx);
void move_favorite_to_folder(NativeFavoritesView& view, std::string folder_id,
                             uikit::Window& window, uikit::Context<NativeFavoritesView>& cx);
void open_favorites_folder(NativeFavoritesView& view, std::optional<std::string> folder_id,
                           uikit::Window& window, uikit::Context<NativeFavoritesView>& cx);
void refresh_favorites_host_chrome(NativeFavoritesView& view, uikit::Window& window,
                                   uikit::Context<NativeFavoritesView>& cx);
// Sends the clipboard window's chrome request to the host; a text to show, or none.
std::optional<std::string> request_host_chrome(NativeFavoritesView& view, uikit::Window& window);
void move_favorites_cursor(NativeFavoritesView& view, int step, bool jump, uikit::Window& window,
                           uikit::Context<NativeFavoritesView>& cx);
void cycle_favorites_category(NativeFavoritesView& view, int step,
                              uikit::Context<NativeFavoritesView>& cx);
void apply_routed_search_text(NativeFavoritesView& view, uikit::Window& window,
                              uikit::Context<NativeFavoritesView>& cx);
void focus_favorites_search(NativeFavoritesView& view, uikit::Window& window,
                            uikit::Context<NativeFavoritesView>& cx);

// Applies a finished command's outcome, field by field in its order.
void apply_favorites_command_outcome(NativeFavoritesView& view,
                                     const FavoritesCommandOutcome& outcome, uikit::Window& window,
                                     uikit::Context<NativeFavoritesView>& cx);

// Dialogs.
void open_favorites_dialog(NativeFavoritesView& view, std::string_view name_text,
                           FavoritesDialog dialog, uikit::Window& window,
                           uikit::Context<NativeFavoritesView>& cx,
                           std::string_view body_text = {});
void submit_favorites_dialog(NativeFavoritesView& view, uikit::Window& window,
                             uikit::Context<NativeFavoritesView>& cx);
void close_favorites_dialog(NativeFavoritesView& view, uikit::Window& window,
                            uikit::Context<NativeFavoritesView>& cx);
void set_favorites_dialog_inputs_busy(NativeFavoritesView& view, bool busy,
                                      uikit::Context<NativeFavoritesView>& cx);
void open_collect_draft(NativeFavoritesView& view, std::string draft_id, uikit::Window& window,
                        uikit::Context<NativeFavoritesView>& cx);
std::optional<uikit::AnyElement> render_favorites_page_dialog(
    NativeFavoritesView& view, uikit::Window& window, uikit::Context<NativeFavoritesView>& cx);

// Menus.
void open_favorites_menu(NativeFavoritesView& view, std::string target,
                         std::vector<ContextMenuLine> lines, uikit::Window& window,
                         uikit::Context<NativeFavoritesView>& cx);
void close_favorites_menu(NativeFavoritesView& view, uikit::Context<NativeFavoritesView>& cx);
void run_favorites_menu_command(NativeFavoritesView& view, std::string_view id,
                                std::string_view target, uikit::Window& window,
                                uikit::Context<NativeFavoritesView>& cx);
void open_favorites_add_menu(NativeFavoritesView& view, uikit::Window& window,
                             uikit::Context<NativeFavoritesView>& cx);
void open_favorite_row_menu(NativeFavoritesView& view, const std::string& id, uikit::Window& window,
                            uikit::Context<NativeFavoritesView>& cx);

// Input.
void on_favorites_search_event(NativeFavoritesView& view, const widgets::SearchInputEvent& event,
                               uikit::Window& window, uikit::Context<NativeFavoritesView>& cx);
void on_favorites_dialog_input_event(NativeFavoritesView& view, bool submit, bool escape,
                                     uikit::Window& window,
                                     uikit::Context<NativeFavoritesView>& cx);
// A left press anywhere in the page, before the pressed element's own handlers.
void on_favorites_mouse_down(NativeFavoritesView& view, uikit::Window& window,
                             uikit::Context<NativeFavoritesView>& cx);
void handle_favorites_key_down(NativeFavoritesView& view, const uikit::KeyDownEvent& event,
                               uikit::Window& window, uikit::Context<NativeFavoritesView>& cx);
void run_favorite_row_click(NativeFavoritesView& view, const FavoriteRowClick& click,
                            std::size_t click_count, bool keyboard, uikit::Modifiers modifiers,
                            uikit::Window& window, uikit::Context<NativeFavoritesView>& cx);
// A routed request of the history window while the page is shown; whether the page took it.
bool handle_favorites_surface_request(NativeFavoritesView& view,
                                      const SurfaceRequestEnvelope& envelope, uikit::Window& window,
                                      uikit::Context<NativeFavoritesView>& cx);

// (The page's element, render_favorites_view, is in favorites_page_render.h.)

}  // namespace qm
