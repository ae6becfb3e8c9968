/*
 * Loads a folder of favorites off the UI thread and swaps it into the panel, with guards that drop
 * outcomes overtaken by a newer load. Navigation edits the path and ids and then reloads; the
 * reload raises the load generation and captures it in a ticket, which the finishing step compares
 * with the panel's key. An accepted result waits as pending until the panel is ready, then
 * replaces the page fields and leads into the rebuild of the visible items. Cursor and anchor are
 * indexes into those visible items while the selection holds ids, so a change of the list has to
 * carry them over before the old list goes.
 */
#include "ui/panel/panel_page_loading.h"

#include <algorithm>
#include <unordered_map>
#include <utility>

#include "core/config/ui_language/process_ui_language.h"
#include "core/favorites/panel/service/panel_input_session.h"
#include "core/search/matching/text_match.h"
#include "core/util/operation_error.h"
#include "core/util/text.h"
#include "ui/content_drag/drag_routing.h"
#include "ui/panel/panel_presentation.h"
#include "uikit/app.h"
#include "uikit/task.h"

namespace qm {
namespace {

using uikit::App;
using uikit::Context;
using uikit::Window;

// Failures after which even a reload of the same page clears it: the page or the layout is gone.
constexpr std::string_view kPanelPageNotFound = "Panel page not found.";
// Both texts are compared whole with the displayed error in finish_panel_page_load, so the match
// breaks if the wording of either side changes.
constexpr std::string_view kPanelLayoutNotFound = "Panel layout not found.";

// Turns the core's error into its display text, so that the reads can pass their failures on
// through the same Expected type as the load itself.
template <class T>
Expected<T, std::string> as_text_failure(OperationResult<T> result) {
    if (!result)
        return std::unexpected(display_operation_error(result.error()));
    return std::move(*result);
}

// The tree, the page and the revision of one read (steps 3 to 5 of the load).
struct TreeRead {
    Json tree;
    Json page;
    std::string revision;
};

// The revision is read last on purpose: a change made after the tree read, even one during the
// page read, then shows up as a mismatch. Read before the page, it would miss a change that
// reached only the page.
Expected<TreeRead, std::string> read_tree_page_revision(const FavoritePanelHost& host,
                                                        const Json& page_params,
                                                        const PanelPageReads& reads) {
    TreeRead read;
    QM_TRY_ASSIGN(read.tree, as_text_failure(reads.tree(host.favorites())));
    QM_TRY_ASSIGN(read.page, as_text_failure(reads.page(host.favorites(), page_params)));
    QM_TRY_ASSIGN(read.revision, as_text_failure(reads.revision(host.favorites())));
    return read;
}

bool tree_matches_revision(const TreeRead& read) {
    return panel_text(read.tree, "dragRevision") == read.revision;
}

// Reload step 10 (and a failed load of another page): the panel shows an empty page.
void clear_shown_page(PanelWindow& panel) {
    PanelPageState& page = panel.page;
    // Without a loaded page the next reload counts as another page even for the same folder. The
    // ids, the navigation path and the picture cache are not touched here; callers clear the
    // pictures themselves.
    page.loaded_page.reset();
    page.page = Json(nullptr);
    page.tree = Json(nullptr);
    page.visible_items.clear();
    page.rows.items = Json::array();
    page.rows.visual_rows.clear();
    page.rows.row_keys.clear();
    // The list's row count has to follow the emptied visual rows.
    page.rows.list_state.reset(0);
    // The cursor and the anchor are indexes into the visible items just cleared, so they must not
    // outlive them.
    panel.selection.selected.clear();
    panel.selection.cursor.reset();
    panel.selection.anchor.reset();
}

// The items of a page reply by id (the later of two equal ids wins).
std::unordered_map<std::string, const Json*> items_by_id(const Json& page) {
    // The map holds pointers, not copies, so it is usable only while the page it was built from
    // stays in place and unchanged.
    std::unordered_map<std::string, const Json*> items;
    for (const Json& item : panel_array(page, "items"))
        items[panel_item_id(item)] = &item;
    return items;
}

// Apply step 6: the pictures whose items are on both pages with the same signature stay.
void keep_unchanged_pictures(PanelWindow& panel, const PanelPageLoad& load) {
    const auto old_items = items_by_id(panel.page.page);
    const auto new_items = items_by_id(load.page);
    std::erase_if(panel.page.image_cache, [&](const auto& entry) {
        // An entry without a picture has nothing worth keeping and goes as well.
        if (!entry.second)
            return true;
        const auto old_item = old_items.find(entry.first);
        const auto new_item = new_items.find(entry.first);
        if (old_item == old_items.end() || new_item == new_items.end())
            return true;
        // Each signature is taken with the tree its item came with, so a change in the tree alone
        // can drop a picture too. This is why the panel must still hold its old page and tree
        // here.
        return panel_item_signature(*old_item->second, panel.page.tree) !=
               panel_item_signature(*new_item->second, load.tree);
    });
}

// Apply step 9: the path stays while it leads from the favorite to the shown folder.
void repair_navigation_path(PanelPageState& page, const std::string& shown_folder) {
    // With favorite A and path A, B a shown folder B leaves the path alone. If C is shown instead,
    // the path is looked up in the tree, and A, C stands in when the tree has none. An empty path,
    // left by a navigation whose target was not found, is filled the same way.
    std::vector<std::string>& path = page.navigation_path;
    if (!path.empty() && path.front() == page.favorite_id && path.back() == shown_folder)
        return;
    path = find_folder_path(page.tree, page.favorite_id, shown_folder)
               .value_or(std::vector<std::string>{page.favorite_id, shown_folder});
}

// The first row whose range holds the visible item `index`.
std::optional<std::size_t> row_of_item(const PanelRowsModel& rows, std::size_t index) {
    for (std::size_t row = 0; row < rows.visual_rows.size(); ++row) {
        const PanelVisualRow& range = rows.visual_rows[row];
        // The end is exclusive: a row with start 4 and end 6 holds the items 4 and 5.
        if (range.start <= index && index < range.end)
            return row;
    }
    return std::nullopt;
}

// Apply step 12: the view half of a saved view context.
void restore_saved_view(PanelWindow& panel, PanelSavedViewContext saved) {
    const std::size_t count = panel.page.visible_items.size();
    // The list may have become shorter since the view was saved: with 3 visible items a saved
    // cursor of 2 stays and one of 3 becomes none.
    const auto within = [count](std::optional<std::size_t> index) {
        return index && *index < count ? index : std::nullopt;
    };
    panel.selection.selected = std::move(saved.selected);
    panel.selection.cursor = within(saved.cursor);
    panel.selection.anchor = within(saved.anchor);
    panel.page.rows.list_state.scroll_to({saved.top_row, saved.offset});
}

// Apply step 13: a drop's moved items selected where they are visible.
void select_pending_items(PanelWindow& panel, std::vector<std::string> pending) {
    // The set serves the lookup only; the outcome follows the order of the visible items. With a,
    // b, c, d visible and d, b pending, b and d get selected and the cursor and anchor land on b,
    // index 1. If no pending item is visible, the selection ends up empty.
    const std::set<std::string> wanted(pending.begin(), pending.end());
    PanelSelection& selection = panel.selection;
    selection.selected.clear();
    selection.cursor.reset();
    selection.anchor.reset();
    const std::vector<Json>& items = panel.page.visible_items;
    for (std::size_t i = 0; i < items.size(); ++i) {
        std::string id = panel_item_id(items[i]);
        if (!wanted.contains(id))
            continue;
        if (!selection.cursor)
            selection.cursor = selection.anchor = i;
        selection.selected.insert(std::move(id));
    }
    // Rows are looked up by item index, so the row model must already match the visible items.
    if (selection.cursor) {
        if (const auto row = row_of_item(panel.page.rows, *selection.cursor))
            panel.page.rows.list_state.scroll_to_reveal_item(*row);
    }
}

// Whether the item's lower-cased title, line feed and summary hold the query.
bool item_matches_query(const Json& item, std::string_view query) {
    // The query has to arrive lower-cased, since only the item's text is lowered here; "Foo" would
    // never match. An empty query keeps the item without building the text.
    if (query.empty())
        return true;
    const std::string text =
        lower_case_chars(panel_text(item, "title") + "\n" + panel_text(item, "summary"));
    return text.find(query) != std::string::npos;
}

// Rebuild step 4: the cursor, the selection and the anchor carried over to the new visible
// items, each following its item where the item is still visible.
void keep_selection_on(PanelSelection& selection, const std::vector<Json>& old_items,
                       const std::vector<Json>& new_items) {
    // Positions in the new list by id; if an id occurs twice, the later position counts.
    std::unordered_map<std::string, std::size_t> position;
    for (std::size_t i = 0; i < new_items.size(); ++i)
        position[panel_item_id(new_items[i])] = i;
    // Gives none both for an index past the old list and for an item that is no longer visible, so
    // the searches below need no bounds check of their own.
    const auto new_position = [&](std::size_t old_index) -> std::optional<std::size_t> {
        if (old_index >= old_items.size())
            return std::nullopt;
        const auto found = position.find(panel_item_id(old_items[old_index]));
        if (found == position.end())
            return std::nullopt;
        return found->second;
    };

    // Taken before the erase, because afterwards a selection that lost all its items looks the
    // same as one that was empty from the start.
    const bool had_selection = !selection.selected.empty();
    std::erase_if(selection.selected,
                  [&](const std::string& id) { return !position.contains(id); });
    if (selection.cursor) {
        const std::size_t old_cursor = *selection.cursor;
        std::optional<std::size_t> cursor = new_position(old_cursor);
        // If the cursor's item is gone, the nearest surviving item after it takes over. With old
        // items a, b, c, d, the cursor on b and new items a, d, the search passes c and finds d,
        // so the cursor becomes 1.
        for (std::size_t i = old_cursor + 1; !cursor && i < old_items.size(); ++i)
            cursor = new_position(i);
        // Next come the items before the cursor, nearest first. The min keeps a cursor beyond the
        // old list from starting out of range, and the test before the decrement lets index 0 be
        // tried without wrapping around.
        for (std::size_t i = std::min(old_cursor, old_items.size()); !cursor && i-- > 0;)
            cursor = new_position(i);
        // No old item survived, so the bare position is kept within the new list: a cursor of 5
        // over 3 new items becomes 2. With no new items the cursor becomes none.
        if (!cursor && !new_items.empty())
            cursor = std::min(old_cursor, new_items.size() - 1);
        selection.cursor = cursor;
        // A selection whose items all vanished moves to the cursor's item instead of disappearing;
        // a selection that was empty before stays empty.
        if (cursor && had_selection && selection.selected.empty())
            selection.selected.insert(panel_item_id(new_items[*cursor]));
    }
    std::optional<std::size_t> anchor;
    if (selection.anchor)
        anchor = new_position(*selection.anchor);
    // An anchor that is missing or lost its item falls back to the new cursor, so a later range
    // has a starting point whenever there is a cursor.
    selection.anchor = anchor ? anchor : selection.cursor;
}

// The row layout's own copy of what it reads: the visible items, the page's appearance, the
// list font, the child counts of the visible items, the tokens, the window's width and whether
// the folder column takes part of it.
void sync_panel_rows_model(PanelWindow& panel, Window& window) {
    PanelRowsModel& rows = panel.page.rows;
    const Json& tree_items = panel_member(panel.page.tree, "items");
    rows.items = Json::array();
    // Only the child counts of visible items are copied, in the tree's own shape of items by id;
    // items without a count get no entry.
    Json counts = Json::object();
    for (const Json& item : panel.page.visible_items) {
        rows.items.push_back(item);
        const std::string id = panel_item_id(item);
        const Json& count = panel_member(panel_member(tree_items, id), "childrenCount");
        if (!count.is_null())
            counts[id] = Json{{"childrenCount", count}};
    }
    rows.favorites_tree = Json{{"items", std::move(counts)}};
    rows.panel_settings = Json::object();
    if (const Json& appearance = panel_member(panel.page.page, "appearance"); !appearance.is_null())
        rows.panel_settings["appearance"] = appearance;
    rows.clip_config = Json::object();
    if (const Json& font = panel_member(panel.page.clip_config, "fontFamilyString");
        !font.is_null())
        rows.clip_config["fontFamilyString"] = font;
    rows.tokens = panel.tokens;
    const float scale = window.scale_factor();
    const float width = window.viewport_size().width;
    // The stored width is multiplied by the scale: a width of 400 at a scale of 1.5 is kept as
    // 600. A window that reports no width or scale yet leaves the size unset rather than zero.
    if (width > 0 && scale > 0)
        rows.window_size = PanelWindowSize{width * scale, scale};
    else
        rows.window_size.reset();
    rows.folder_sidebar_shown = panel.tiles.folders_shown;
}

// The parameters are taken by value because the coroutine goes on after its caller has returned.
uikit::Task<void> run_panel_page_load(uikit::WeakEntity<PanelWindow> weak,
                                      uikit::AnyWindowHandle window, std::string favorite_id,
                                      std::optional<std::string> folder_id,
                                      std::shared_ptr<const FavoritePanelHost> host,
                                      PanelLoadTicket ticket, uikit::AsyncApp cx) {
    // The body owns its ids and a share of the host, so the background read touches no panel state
    // and the host stays alive until the read is done.
    auto body = [favorite_id = std::move(favorite_id), folder_id = std::move(folder_id),
                 host = std::move(host)]() {
        return load_panel_page(favorite_id, folder_id, *host);
    };
    Expected<PanelPageLoad, std::string> result =
        co_await cx.app().background().spawn(std::move(body));
    (void)window.update(cx.app(), [&](Window& w, App& app) {
        (void)weak.update(app, [&](PanelWindow& panel, Context<PanelWindow>& vcx) {
            // The panel may have moved on during the wait, so the ticket goes along and the
            // finishing step decides whether the result still counts.
            finish_panel_page_load(panel, ticket, std::move(result), w, vcx);
        });
    });
}

}  // namespace

std::string panel_favorites_changed_text() {
    return std::string(process_ui_text("收藏已发生变化，请刷新后重试",
                                       "Favorites changed; refresh and try again"));
}

Expected<PanelPageLoad, std::string> load_panel_page(const std::string& favorite_id,
                                                     const std::optional<std::string>& folder_id,
                                                     const FavoritePanelHost& host,
                                                     const PanelPageReads& reads) {
    PanelPageLoad load;
    QM_TRY_ASSIGN(load.catalog, as_text_failure(reads.catalog(host.favorites())));
    QM_TRY_ASSIGN(load.layout, as_text_failure(reads.layout(host.favorites())));
    load.favorite_id =
        favorite_id.empty() ? panel_text(load.layout, "defaultFavorItemId") : favorite_id;
    load.folder_id = folder_id;
    // An inner folder named as the favorite opens inside its own root.
    if (!load.folder_id && load.favorite_id != kPanelDetachedFolderId) {
        std::optional<std::string> root = owning_root_favor_id(load.layout, load.favorite_id);
        if (root && *root != load.favorite_id) {
            // The exchange moves the old favorite into the folder slot while the root takes its
            // place: favorite "f" inside root "r" becomes favorite "r" with folder "f".
            load.folder_id = std::exchange(load.favorite_id, std::move(*root));
        }
    }
    // Built after the ids are resolved, so the page is asked for by root and inner folder; a
    // second read uses the same parameters.
    const Json page_params{{"favorId", load.favorite_id},
                           {"folderId", optional_text_value(load.folder_id)}};
    QM_ASSIGN_OR_RETURN(TreeRead read, read_tree_page_revision(host, page_params, reads));
    if (!tree_matches_revision(read)) {
        // The favorites changed between the tree and the revision: read once more.
        QM_TRY_ASSIGN(read, read_tree_page_revision(host, page_params, reads));
        // The second read replaces the tree, the page and the revision together, so a match here
        // covers the page as well. There is no third try; another mismatch ends the load.
        if (!tree_matches_revision(read))
            return std::unexpected(panel_favorites_changed_text());
    }
    load.tree = std::move(read.tree);
    load.page = std::move(read.page);
    load.clip_config = reads.clip_config(host);
    return load;
}

void reload_panel_page(PanelWindow& panel, Window& window, Context<PanelWindow>& cx) {
    // The next drag over the panel publishes a new route.
    if (panel.window_handle != 0)
        drag_exchange(cx.app()).remove_route(static_cast<WindowHandle>(panel.window_handle));
    // The drag route above is removed even when the presentation is no longer current; everything
    // below needs a current one.
    if (!is_panel_presentation_current(panel))
        return;
    PanelPageState& page = panel.page;
    const PanelPresentationState& presentation = panel.presentation;
    // Has to be settled before clear_shown_page resets the loaded page. A folder of none stands
    // for the favorite itself, so favorite A without a folder matches a loaded page that shows A.
    const bool same_page =
        page.loaded_page && page.loaded_page->favorite_id == page.favorite_id &&
        page.loaded_page->shown_folder_id == page.folder_id.value_or(page.favorite_id) &&
        page.loaded_page->reset_generation == presentation.reset_generation &&
        page.loaded_page->presentation_generation == presentation.presentation_generation;
    // Must come before the ticket is made: the new number makes the tickets of earlier loads
    // stale, and this load's own ticket has to carry it.
    ++panel.presentation.load_generation;
    // While a drop is being handled or a drag out of the panel runs, the present drop route is
    // left alone.
    if (!panel.drag.handling && !panel.drag.system_drag_out)
        rebind_panel_drop_route(panel, cx.app());
    page.page_loading = true;
    panel.notice.reset();
    // On the same page the loaded pictures stay and only the empty entries go.
    if (same_page)
        std::erase_if(page.image_cache, [](const auto& entry) { return !entry.second; });
    else
        page.image_cache.clear();
    dismiss_panel_menu(panel, cx.app());
    page.pending_result.reset();
    // This load already fetches fresh data, so a reload that was still waiting is covered by it.
    page.reload_pending = false;
    // On the same page the old items stay visible during the load, and they can remain if it
    // fails.
    if (!same_page)
        clear_shown_page(panel);
    const PanelLoadTicket ticket{panel.presentation_key(), same_page};
    // The ids and the host are copied into the task's start, so later changes to the panel's
    // fields do not alter a load that is under way.
    page.load_task =
        cx.spawn([handle = window.handle(), favorite_id = page.favorite_id,
                  folder_id = page.folder_id, host = panel.host,
                  ticket](uikit::WeakEntity<PanelWindow> self, uikit::AsyncApp& app) mutable {
            return run_panel_page_load(std::move(self), handle, std::move(favorite_id),
                                       std::move(folder_id), std::move(host), ticket, app);
        });
    cx.notify();
}

void finish_panel_page_load(PanelWindow& panel, const PanelLoadTicket& ticket,
                            Expected<PanelPageLoad, std::string> result, Window& window,
                            Context<PanelWindow>& cx) {
    // The check comes before the task handle is cleared, since that handle may belong to a newer
    // load. If load 5 ends after load 6 has started, its ticket no longer matches and load 6 keeps
    // its handle.
    if (!is_panel_presentation_current(panel) || panel.presentation_key() != ticket.key)
        return;
    // The task that runs this may drop its own handle: it ends when this returns.
    panel.page.load_task = {};
    if (!result) {
        panel.page.page_loading = false;
        const std::string& text = result.error();
        // The error texts that are not listed leave a reloaded page on screen, with the notice as
        // the only sign of the failure.
        if (!ticket.same_page || text == kPanelPageNotFound || text == kPanelLayoutNotFound) {
            clear_shown_page(panel);
            panel.page.image_cache.clear();
        }
        panel.notice = text;
    } else {
        // The generations travel with the result because it may have to wait for the ready flag
        // and is checked against them again when applied. The page still counts as loading until
        // then.
        panel.page.pending_result =
            PanelPendingPage{ticket.key.reset_generation, ticket.key.load_generation,
                             ticket.key.presentation_generation, std::move(*result)};
        apply_loaded_panel_page(panel, window, cx);
    }
    cx.notify();
}

void apply_loaded_panel_page(PanelWindow& panel, Window& window, Context<PanelWindow>& cx) {
    // Returns before the pending slot is touched, so the result is still there for the call that
    // follows once the panel is ready.
    if (!panel.presentation.ready)
        return;
    // Taking the result out first means that each return below drops it and it cannot be applied
    // twice.
    std::optional<PanelPendingPage> pending = std::exchange(panel.page.pending_result, {});
    if (!pending)
        return;
    const PanelPresentationKey key{pending->reset_generation, pending->load_generation,
                                   pending->presentation_generation};
    if (!is_panel_presentation_current(panel) || panel.presentation_key() != key)
        return;
    PanelPageLoad& load = pending->load;
    // The reply names the folder it shows, and that one counts from here on, not the folder that
    // was asked for.
    const std::string shown_folder = panel_text(load.page, "currentFavorId");
    // Asked before any field changes, so a refusal leaves the panel's page state as it was.
    if (!panel.host->record_panel_navigation(pending->presentation_generation,
                                             static_cast<WindowHandle>(panel.window_handle),
                                             panel_flag(load.page, "canGoBack"), shown_folder))
        return;
    PanelPageState& page = panel.page;
    page.page_loading = false;
    // Compares the old page and tree with the new ones, so it has to run before the moves below
    // overwrite the first and empty the second.
    keep_unchanged_pictures(panel, load);
    page.catalog = std::move(load.catalog);
    page.layout = std::move(load.layout);
    page.page = std::move(load.page);
    page.tree = std::move(load.tree);
    page.clip_config = std::move(load.clip_config);
    // The resolved ids replace the requested ones. A favorite that named an inner folder is now
    // stored as root and folder, which lets the next reload recognise the same page.
    page.favorite_id = std::move(load.favorite_id);
    page.folder_id = std::move(load.folder_id);
    page.loaded_page =
        PanelPageKey{page.favorite_id, shown_folder, panel.presentation.reset_generation,
                     panel.presentation.presentation_generation};
    // Needs the new favorite id and the new tree, both set above.
    repair_navigation_path(page, shown_folder);
    page.expanded_folders.insert(page.favorite_id);
    // The saved view and the pending selection below are checked against the visible items and
    // rows, so these are rebuilt first.
    rebuild_visible_items(panel, window, cx);
    if (page.saved_view)
        restore_saved_view(panel, *std::exchange(page.saved_view, std::nullopt));
    // Comes after the saved view so that freshly moved items win over the restored selection and
    // scroll position.
    if (!page.pending_selection.empty())
        select_pending_items(panel, std::exchange(page.pending_selection, {}));
    cx.notify();
}

void rebuild_visible_items(PanelWindow& panel, Window& window, Context<PanelWindow>& cx) {
    if (!panel.drag.handling && !panel.drag.system_drag_out)
        rebind_panel_drop_route(panel, cx.app());
    PanelPageState& page = panel.page;
    // Compared in trimmed, lower-cased form: going from "foo" to " Foo " is no new query and
    // leaves the scroll position alone.
    std::string query = lower_case_chars(trim_unicode(page.search_text));
    const bool query_changed = query != page.last_query;
    std::vector<Json> visible;
    for (const Json& item : panel_array(page.page, "items")) {
        if (item_matches_query(item, query))
            visible.push_back(item);
    }
    // The cursor and the anchor still index the old list here, so this has to happen before that
    // list is replaced.
    keep_selection_on(panel.selection, page.visible_items, visible);
    page.visible_items = std::move(visible);
    page.last_query = std::move(query);
    // The row layout works from its own copy, which must be fresh before the rows are reconciled.
    sync_panel_rows_model(panel, window);
    (void)reconcile_panel_rows(page.rows, &window);
    if (query_changed && !page.rows.visual_rows.empty())
        page.rows.list_state.scroll_to({0, 0});
    cx.notify();
}

void set_panel_search_text(PanelWindow& panel, std::string text, Window& window,
                           Context<PanelWindow>& cx) {
    panel.page.search_text = std::move(text);
    rebuild_visible_items(panel, window, cx);
}

void navigate_panel_folder(PanelWindow& panel, const std::string& favorite_id,
                           const std::optional<std::string>& folder_id,
                           const PanelOverlayState& overlays, Window& window,
                           Context<PanelWindow>& cx) {
    if (overlays.dialog_open || overlays.settings_shown || !is_panel_presentation_current(panel) ||
        favorite_id.empty())
        return;
    PanelPageState& page = panel.page;
    const std::string target = folder_id.value_or(favorite_id);
    std::vector<std::string>& path = page.navigation_path;
    bool recompute = true;
    // The existing path can be edited only within the same favorite; for another one it is
    // computed anew.
    if (!path.empty() && path.front() == favorite_id) {
        if (const auto last = std::find(path.rbegin(), path.rend(), target); last != path.rend()) {
            // Going up cuts the path behind the target: A, B, C with target B becomes A, B. A
            // target that is already last removes nothing, so the path stays as it is.
            path.erase(last.base(), path.end());
            recompute = false;
        } else {
            // Going down one level appends: with path A, B and D listed among the children of B,
            // the path becomes A, B, D.
            const Json& children =
                panel_member(panel_member(page.tree, "childrenById"), path.back());
            if (children.is_array() && std::ranges::any_of(children, [&](const Json& child) {
                    return child.is_string() && child.get_ref<const std::string&>() == target;
                })) {
                path.push_back(target);
                recompute = false;
            }
        }
    }
    // A jump elsewhere takes its path from the tree at hand. If the tree does not know the target,
    // the path is left empty and gets repaired when the page arrives.
    if (recompute)
        path =
            find_folder_path(page.tree, favorite_id, target).value_or(std::vector<std::string>{});
    page.favorite_id = favorite_id;
    // A folder equal to the favorite is stored as none, so the favorite's own page has one form
    // only.
    page.folder_id = folder_id && *folder_id != favorite_id ? folder_id : std::nullopt;
    page.search_text.clear();
    reload_panel_page(panel, window, cx);
    // The search field follows on the next turn, unless the panel moved on meanwhile.
    cx.app().post([weak = cx.weak_entity(), key = panel.presentation_key()](App& app) {
        (void)weak.update(app, [&](PanelWindow& view, Context<PanelWindow>&) {
            // A search text that is no longer empty means a new search was set in the meantime,
            // and clearing the field would wipe it.
            if (!is_panel_presentation_current(view) || view.presentation_key() != key ||
                !view.page.search_text.empty() || !view.search_input)
                return;
            view.search_input->update(
                app, [](widgets::SearchInput& input, Context<widgets::SearchInput>& icx) {
                    widgets::set_input_text(input, "", icx);
                });
        });
    });
}

std::optional<std::string> panel_back_target(const PanelWindow& panel) {
    const std::vector<std::string>& path = panel.page.navigation_path;
    // With path A, B, C and C shown, the target is B. A path of one id, or one that ends at
    // another folder, cannot tell, and the page's own parent is used.
    if (path.size() >= 2 && path.back() == panel_text(panel.page.page, "currentFavorId"))
        return path[path.size() - 2];
    return panel_optional_text(panel.page.page, "parentFolderId");
}

void navigate_panel_back(PanelWindow& panel, const PanelOverlayState& overlays, Window& window,
                         Context<PanelWindow>& cx) {
    if (!panel_flag(panel.page.page, "canGoBack"))
        return;
    std::optional<std::string> folder = panel_back_target(panel);
    // A target equal to the favorite is passed on as no folder, which opens the favorite itself.
    if (folder && *folder == panel.page.favorite_id)
        folder.reset();
    // A copy, so that the argument does not refer to the panel field that the navigation assigns.
    const std::string favorite_id = panel.page.favorite_id;
    navigate_panel_folder(panel, favorite_id, folder, overlays, window, cx);
}

void finish_item_image_load(PanelWindow& panel, const PanelImageTicket& ticket, uikit::Image image,
                            Context<PanelWindow>& cx) {
    // The key includes the load generation, so a picture started before a reload is dropped even
    // if that reload shows the same page.
    if (!is_panel_presentation_current(panel) || panel.presentation_key() != ticket.key)
        return;
    const std::vector<Json>& items = panel.page.visible_items;
    const auto item = std::ranges::find_if(
        items, [&](const Json& visible) { return panel_item_id(visible) == ticket.item_id; });
    // An item hidden by the search since the start counts as gone. The signature is taken again
    // with the current tree, so a picture of an item's earlier state does not enter the cache.
    if (item == items.end() || panel_item_signature(*item, panel.page.tree) != ticket.signature)
        return;
    panel.page.image_cache[ticket.item_id] = std::move(image);
    cx.notify();
}

}  // namespace qm
