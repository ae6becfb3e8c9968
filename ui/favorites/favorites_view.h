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
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "core/host/host_core.h"
#include "core/model/favor_item_views.h"
#include "core/util/json.h"
#include "ui/content/row_content_cache.h"
#include "ui/favorites/favorites_data.h"
#include "ui/favorites/favorites_dialogs.h"
#include "ui/hover/hover_binding.h"
#include "ui/hover/native_interactions.h"
#include "ui/lists/list_appearance.h"
#include "ui/preview/design_tokens.h"
#include "ui/widgets/multiline_input.h"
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
// "list").
enum class FavoritesLayout : std::uint8_t { SidebarList = 0, Tree = 1, SidebarTree = 2, List = 3 };

// What the view is made with.
struct FavoritesViewOptions {
    HostCore host;
    DesignTokens tokens;
    bool dark = false;
    // The window's native interactions (hover owner, page binding); none: not available.
    std::shared_ptr<NativeInteractions> interactions;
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
    HostCore host;
    std::shared_ptr<NativeInteractions> interactions;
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
    std::vector<FavorItemDto> loaded_rows;
    std::vector<FavorItemDto> list_rows;
    std::uint64_t total = 0;
    std::uint64_t next_skip = 0;
    bool has_more = false;
    std::uint64_t rows_generation = 0;
    std::uint64_t row_content_generation = 0;
    std::uint64_t dialog_generation = 0;
    // Load bookkeeping: a load started by reload_favorites_view has not been applied yet (set
    // at creation: it stands for the first load).
    bool in_flight = true;
    std::optional<FavoritesLoadKey> in_flight_key;
    std::optional<FavoritesLoadKey> completed_key;
    bool same_page = false;
    bool reload_after_flight = false;
    std::optional<std::uint64_t> forced_apply;
    uikit::Task<void> page_load_task;
    uikit::Task<void> next_page_task;
    bool next_page_running = false;
    std::optional<std::string> view_state_failure;

    // --- Navigation and selection
    FavoritesLayout layout = FavoritesLayout::SidebarList;
    std::vector<std::string> active_folder_path;  // ids from a top-level folder down
    bool state_loaded = false;
    bool open_request_folder = false;
    std::optional<std::string> current_folder;  // none: the top level
    std::vector<std::string> selected_path;
    std::string selected_id;
    std::string search_text;
    std::uint8_t category_filter = 0;
    bool name_sort = false;
    bool capture_suspended = false;
    std::optional<std::string> pending_reveal_id;
    // The context path of each list row as last built (for the selection's re-anchoring).
    std::vector<std::vector<std::string>> row_paths;

    // --- Display settings
    ListAppearance list_appearance;
    std::int32_t execute_mode = kDefaultFavoritesExecuteMode;
    bool hover_previews_disabled = false;
    float list_width = 400;

    // --- Lists and caches
    uikit::ListState list_state{0, uikit::ListAlignment::Top, 100};
    std::shared_ptr<RowContentCache> content_cache;

    // --- Hover
    HoverBindings hover_bindings;
    std::uint64_t page_highlight = 0;
    std::uint64_t interaction_generation = 0;
    bool drag_out = false;
    // The host chrome values last seen (none: not read yet).
    std::optional<std::string> chrome_cache;

    // --- Page state
    bool page_active = true;
    bool interactive = false;
    bool busy = false;
    std::optional<std::string> notice;
    bool list_settings_open = false;
    FavoritesDialog dialog;
    std::uint64_t menu_session = 0;
    std::optional<std::string> menu_target;
    bool menu_open = false;
    std::optional<uikit::Instant> clicks_blocked_until;

    std::vector<uikit::Subscription> subscriptions;
};

// --- Lifecycle (the history window calls these)

// Makes the view for `window` (the history window's first favorites route).
uikit::Entity<NativeFavoritesView> make_favorites_view(FavoritesViewOptions options,
                                                       uikit::Window& window, uikit::App& app);

// Shows the page for `route` (every favorites route, a new view or not): re-activates the page
// and applies the route's query (folder, search text, item, collect draft, focus) in that order,
// then reloads and takes the keyboard focus.
void open_favorites_request(NativeFavoritesView& view, std::string_view route,
                            uikit::Window& window, uikit::Context<NativeFavoritesView>& cx);

// On each update of the history window while the page is current.
void sync_favorites_page(NativeFavoritesView& view, bool interactive, uikit::Window& window,
                         uikit::Context<NativeFavoritesView>& cx);

// The window's route left the favorites page: drags, hovers, dialog and menu end, every
// generation moves on so that late results are dropped, the modal flag falls.
void deactivate_favorites_page(NativeFavoritesView& view, uikit::Window& window,
                               uikit::Context<NativeFavoritesView>& cx);

// The clip configuration changed: hover previews, execute mode, list appearance.
void apply_favorites_display_settings(NativeFavoritesView& view, const Json& settings,
                                      uikit::Context<NativeFavoritesView>& cx);
// The execute mode and the list appearance alone; whether anything changed.
bool apply_favorites_list_settings(NativeFavoritesView& view, const Json& settings);

// Cancels the owner's hover, empties the bindings, starts a new interaction generation.
void reset_favorites_hover_state(NativeFavoritesView& view, uikit::App& app);
// Cancels the owner's hover and empties the bindings.
void cancel_favorites_hover(NativeFavoritesView& view);

// --- Loading

// The one entry point for fresh data (see favorites_view.cpp): `delay` 70 ms after commands,
// typing and navigation, zero after drag and undo writes.
inline constexpr std::chrono::milliseconds kFavoritesReloadDelay{70};
void reload_favorites_view(NativeFavoritesView& view, std::chrono::milliseconds delay,
                           uikit::Window& window, uikit::Context<NativeFavoritesView>& cx);

// Rebuilds the visible rows from the loaded rows, keeping the selection on the same row.
void rebuild_favorites_rows(NativeFavoritesView& view);

// "Load more": the next page of the folder or of the search.
void load_more_favorites(NativeFavoritesView& view, uikit::Window& window,
                         uikit::Context<NativeFavoritesView>& cx);

// The request key of the page the view shows now.
FavoritesLoadKey favorites_load_key(const NativeFavoritesView& view);

// The path of ids from a top-level folder down to `folder_id` in the view's tree (empty when it
// is not there).
std::vector<std::string> favorite_context_path(const NativeFavoritesView& view,
                                               std::string_view folder_id);

// The settings' clip-list execute mode: an integer's low 32 bits, else 1.
std::int32_t read_favorites_execute_mode(const Json& settings);
// Hover previews are off only when "clipListImageHoverPreviewEnabled" is the boolean false.
bool read_favorites_hover_previews_disabled(const Json& settings);

}  // namespace qm
