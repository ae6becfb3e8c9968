#include "ui/favorites/favorites_view.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <limits>
#include <map>
#include <utility>

#include <spdlog/spdlog.h>

#include "core/commands/service/surface/host_commands.h"
#include "core/commands/service/window_state/window_state_commands.h"
#include "core/config/service/clip_config_service.h"
#include "core/input/routing/input_routing_state.h"
#include "core/util/route_query.h"
#include "ui/content_drag/drag_routing.h"
#include "ui/favorites/favorite_row_render.h"
#include "ui/favorites/favorite_titles.h"
#include "ui/favorites/favorites_drop.h"
#include "ui/favorites/favorites_loader.h"
#include "ui/favorites/favorites_page_render.h"
#include "ui/favorites/favorites_view_state.h"
#include "ui/favorites/favorites_view_state_file.h"
#include "ui/favorites/favorites_warmup.h"
#include "ui/native/focus_handoff.h"
#include "ui/native/tool_window.h"
#include "ui/theme/theme_colors.h"

namespace qm {
namespace {

using uikit::App;
using uikit::Context;
using uikit::Window;
using widgets::MultilineInput;
using widgets::SearchInput;
using widgets::SearchInputEvent;
using View = NativeFavoritesView;

// The process-wide interaction counter: each new value is the counter's previous value.
std::uint64_t next_interaction_generation() {
    static std::atomic<std::uint64_t> counter{1};
    return counter.fetch_add(1, std::memory_order_relaxed);
}

// --- Inputs

struct InputColors {
    uikit::Rgba background, text, muted, border, selection, caret;
};

InputColors input_colors(const DesignTokens& tokens, bool dark) {
    const ThemeTokens& palette = dark ? tokens.themes.dark : tokens.themes.light;
    return {theme_color_hsla(palette.search_background), theme_color_hsla(palette.text),
            theme_color_hsla(palette.text_muted),        theme_color_hsla(palette.border_secondary),
            theme_color_hsla(palette.tab_active),        theme_color_hsla(palette.accent)};
}

float input_font_size(const DesignTokens& tokens) {
    return std::max(1.0f, static_cast<float>(tokens.typography.font_size));
}

// The search input alone takes the muted colour at 60 % of its alpha.
void style_search_field(SearchInput& input, const InputColors& colors, const DesignTokens& tokens,
                        bool search) {
    input.background_color = colors.background;
    input.text_color = colors.text;
    input.placeholder_color = search ? colors.muted.opacity(colors.muted.a * 0.6f) : colors.muted;
    input.border_color = colors.border;
    input.selection_color = colors.selection;
    input.caret_color = colors.caret;
    input.font_size = input_font_size(tokens);
    input.padding_x = 8;
    input.last_layout.reset();
}

void style_text_field(MultilineInput& input, const InputColors& colors,
                      const DesignTokens& tokens) {
    input.background_color = colors.background;
    input.text_color = colors.text;
    input.selection_color = colors.selection;
    input.caret_color = colors.caret;
    input.font_size = input_font_size(tokens);
    input.height = 160;
    input.padding_x = 8;
}

void restyle_inputs(View& view, App& app) {
    const InputColors colors = input_colors(view.tokens, view.dark);
    if (view.search_input)
        view.search_input->update(app, [&](SearchInput& input, Context<SearchInput>& icx) {
            style_search_field(input, colors, view.tokens, true);
            icx.notify();
        });
    if (view.name_input)
        view.name_input->update(app, [&](SearchInput& input, Context<SearchInput>& icx) {
            style_search_field(input, colors, view.tokens, false);
            icx.notify();
        });
    if (view.text_input)
        view.text_input->update(app, [&](MultilineInput& input, Context<MultilineInput>& icx) {
            style_text_field(input, colors, view.tokens);
            icx.notify();
        });
}

// --- Host state

// The clipboard window's presentation as the host state holds it: a change starts a new
// interaction generation.
std::string read_chrome_key(const FavoritesHost& host) {
    return host.history_window_key();
}

void set_modal_open(View& view, bool open) {
    if (view.window_states)
        (void)view.host->handle_window_state_command(*view.window_states, "setSpaModalOpen", open,
                                                     "clipboard");
}

// Whether the host still names the open menu's session as the owner of keyboard input routing.
bool menu_owns_input_route(const View& view) {
    return view.host->input_route_owned_by(view.menu_session);
}

void discard_surface_requests(const FavoritesHost& host) {
    host.discard_history_surface_requests();
}

// --- Loading

// The row the reload keeps in view: a restored anchor's row while it waits, else the row at the
// top of the viewport; none before any rows.
std::vector<std::string> top_row_path(const View& view) {
    if (view.restore_pending && view.pending_scroll_anchor)
        return view.pending_scroll_anchor->path;
    return cached_row_context_path(view, view.list.list_state.logical_scroll_top().item_ix);
}

// A search text or a category filter turns the folder's context capture off (after recording
// it); leaving both brings the folder's context back.
void switch_filtered_view(View& view) {
    const bool filtered = !view.list.search_text.empty() || view.list.category_filter != 0;
    if (filtered == view.capture_suspended)
        return;
    if (filtered) {
        capture_folder_context(view);
        view.capture_suspended = true;
    } else {
        view.capture_suspended = false;
        restore_folder_context(view);
    }
}

FavoriteContextPath context_path_of(const View& view) {
    return [&view](std::string_view id) { return favorite_context_path(view, id); };
}

FavoriteRowContextPath row_path_of(const View& view) {
    return [&view](std::size_t index) { return row_context_path(view, index); };
}

uikit::Task<void> run_favorites_reload_task(uikit::WeakEntity<View> weak,
                                            uikit::AnyWindowHandle window,
                                            FavoritesLoadRequest request, std::uint64_t generation,
                                            std::uint64_t content_generation, bool same_page,
                                            std::chrono::milliseconds delay, uikit::AsyncApp cx);

void apply_reload_result(View& view, FavoritesLoadResult result, std::uint64_t generation,
                         std::uint64_t content_generation, bool same_page,
                         bool reveal_pending_at_start, Window& window, Context<View>& cx);

uikit::Task<void> run_favorites_next_page_task(uikit::WeakEntity<View> weak,
                                               uikit::AnyWindowHandle window,
                                               FavoritesSearchPageRequest request,
                                               std::uint64_t generation, uikit::AsyncApp cx) {
    auto job = [request = std::move(request)]() { return fetch_favorites_search_page(request); };
    Expected<FavoritePage, std::string> page = co_await cx.app().background().spawn(std::move(job));
    (void)window.update(cx.app(), [&](Window&, App& app) {
        (void)weak.update(app, [&](View& view, Context<View>& vcx) {
            if (view.rows_generation != generation || !view.page_active)
                return;
            view.next_page_running = false;
            view.next_page_task = {};
            if (!page) {
                view.notice = std::move(page.error());
            } else {
                append_unseen_favorite_rows(view.loaded_rows, std::move(page->items));
                view.has_more = page->has_more;
                view.total = page->total;
                view.next_skip = page->next_skip;
                rebuild_favorites_rows(view);
            }
            vcx.notify();
        });
    });
}

}  // namespace

// --- Readers of the clip configuration

std::int32_t read_favorites_execute_mode(const Json& settings) {
    if (!settings.is_object())
        return kDefaultFavoritesExecuteMode;
    const auto it = settings.find("clipListExecuteMode");
    if (it == settings.end())
        return kDefaultFavoritesExecuteMode;
    if (it->is_number_integer() && !it->is_number_unsigned())
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(it->get<std::int64_t>()));
    if (it->is_number_unsigned()) {
        const auto value = it->get<std::uint64_t>();
        if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return kDefaultFavoritesExecuteMode;
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
    }
    return kDefaultFavoritesExecuteMode;
}

bool read_favorites_hover_previews_disabled(const Json& settings) {
    if (!settings.is_object())
        return false;
    const auto it = settings.find("clipListImageHoverPreviewEnabled");
    return it != settings.end() && it->is_boolean() && !it->get<bool>();
}

// --- The view

NativeFavoritesView::NativeFavoritesView(FavoritesViewOptions options, Window& window,
                                         Context<NativeFavoritesView>& cx)
    : host(std::move(options.host)),
      interactions(options.interactions ? std::move(options.interactions)
                                        : unavailable_native_interactions()),
      window_states(std::move(options.window_states)),
      on_event(std::move(options.on_event)),
      window_handle(window.handle()),
      focus_handle(cx.app()),
      tokens(std::move(options.tokens)),
      dark(options.dark),
      content_cache(std::make_shared<RowContentCache>(holder_registry(cx.app()))) {
    App& app = cx.app();
    const Json settings = host->clip_config();
    hover_previews_disabled = read_favorites_hover_previews_disabled(settings);
    execute_mode = read_favorites_execute_mode(settings);
    list_appearance = read_list_appearance(settings);

    const InputColors colors = input_colors(tokens, dark);
    search_input = app.make<SearchInput>([&](Context<SearchInput>& icx) {
        SearchInput input = widgets::new_search_input(icx.app());
        style_search_field(input, colors, tokens, true);
        input.placeholder_by_language = std::array<std::string, 2>{"搜索收藏", "Search favorites"};
        return input;
    });
    name_input = app.make<SearchInput>([&](Context<SearchInput>& icx) {
        SearchInput input = widgets::new_search_input(icx.app());
        style_search_field(input, colors, tokens, false);
        input.placeholder_by_language = std::array<std::string, 2>{"名称", "Name"};
        return input;
    });
    text_input = app.make<MultilineInput>([&](Context<MultilineInput>& icx) {
        MultilineInput input = widgets::new_multiline_input(icx.app());
        style_text_field(input, colors, tokens);
        return input;
    });

    subscriptions.push_back(cx.subscribe<SearchInputEvent>(
        *search_input, [](View& self, const uikit::Entity<SearchInput>&,
                          const SearchInputEvent& event, Context<View>& vcx) {
            (void)self.window_handle.update(vcx.app(), [&](Window& w, App&) {
                on_favorites_search_event(self, event, w, vcx);
            });
        }));
    subscriptions.push_back(cx.subscribe<SearchInputEvent>(
        *name_input, [](View& self, const uikit::Entity<SearchInput>&,
                        const SearchInputEvent& event, Context<View>& vcx) {
            (void)self.window_handle.update(vcx.app(), [&](Window& w, App&) {
                on_favorites_dialog_input_event(self, event.kind == SearchInputEvent::Kind::Submit,
                                                event.kind == SearchInputEvent::Kind::Escape, w,
                                                vcx);
            });
        }));
    subscriptions.push_back(cx.subscribe<widgets::MultilineInputEvent>(
        *text_input, [](View& self, const uikit::Entity<MultilineInput>&,
                        const widgets::MultilineInputEvent& event, Context<View>& vcx) {
            (void)self.window_handle.update(vcx.app(), [&](Window& w, App&) {
                on_favorites_dialog_input_event(
                    self, event.kind == widgets::MultilineInputEvent::Kind::Submit,
                    event.kind == widgets::MultilineInputEvent::Kind::Escape, w, vcx);
            });
        }));

    interaction_generation = next_interaction_generation();
    this->list.list_state = uikit::ListState(0, uikit::ListAlignment::Top, 100);
    this->list.list_state.set_scroll_handler(
        [self = cx.weak_entity()](const uikit::ListScrollEvent&, Window&, App& a) {
            // A scroll ends the hover of the row that moved away; the new position is queued
            // for the view-state file after the current update.
            (void)self.update(a, [](View& v, Context<View>&) { cancel_favorites_hover(v); });
            a.defer([self](App& later) {
                (void)self.update(later, [](View& v, Context<View>& vcx) {
                    queue_favorites_view_state_save(v, vcx);
                });
            });
        });
    // The page starts from the default view state and a store without a file; the saved state
    // arrives from the background and starts the first load.
    config_folder = host->data_root();
    start_favorites_view_state(*this, window, cx);
}

uikit::AnyElement NativeFavoritesView::render(Window& window, Context<NativeFavoritesView>& cx) {
    return render_favorites_view(*this, window, cx);
}

uikit::Entity<NativeFavoritesView> make_favorites_view(FavoritesViewOptions options, Window& window,
                                                       App& app) {
    return app.make<NativeFavoritesView>([&](Context<NativeFavoritesView>& cx) {
        return NativeFavoritesView(std::move(options), window, cx);
    });
}

// --- Hover

void cancel_favorites_hover(View& view) {
    view.interactions->cancel_owner_hover();
    clear_hover_bindings(view.hover_bindings);
}

namespace {

// The folder rows of the list and the sidebar's entries as the page last drew them: a file or
// text let go over one is stored in that folder (over the sidebar's All entry, at the top level).
std::vector<FolderDropSpot> favorites_folder_drop_spots(const View& view) {
    std::vector<FolderDropSpot> spots;
    for (std::size_t index = 0; index < view.list.rows.size(); ++index) {
        const FavorItemDto& row = view.list.rows[index];
        if (row.is_folder)
            spots.push_back(FolderDropSpot{
                "favorite-" + favorite_row_path_key(row_context_path(view, index)), row.id});
    }
    spots.push_back(FolderDropSpot{"favorite-all", ""});
    const std::vector<FavoritesSidebarRow>& sidebar = view.sidebar_rows.rows;
    for (std::size_t index = 0; index < sidebar.size(); ++index)
        spots.push_back(
            FolderDropSpot{"favorite-folder." + std::to_string(index), sidebar[index].id});
    return spots;
}

// Publishes the page to the window's native interactions (its scope, the interaction
// generation, whether it takes input); a new chrome state starts a new interaction generation.
void update_favorites_native_page(View& view) {
    if (!view.interactions->attached())
        return;
    std::string chrome = read_chrome_key(*view.host);
    if (!view.chrome_cache || *view.chrome_cache != chrome) {
        view.chrome_cache = std::move(chrome);
        view.interaction_generation = next_interaction_generation();
        clear_hover_bindings(view.hover_bindings);
    }
    // The page takes drops while it takes input; with previews turned off its rows only never
    // ask for one.
    const bool takes_input = favorites_page_takes_input(view);
    if (auto error = view.interactions->update_native_interaction_page(
            view.interaction_generation, takes_input,
            NativePageKey{view.list.open_folder_id, "favorites", -1}))
        view.notice = std::move(*error);
    view.interactions->set_folder_drop_spots(favorites_folder_drop_spots(view));
}

}  // namespace

bool favorites_page_takes_input(const View& view) {
    return view.interactive && view.page_active && view.chrome_shown && !view.chrome_collapsed &&
           !view.busy && !view.dialog.open() && !view.menu_open;
}

void reset_favorites_hover_state(View& view, App&) {
    cancel_favorites_hover(view);
    view.interaction_generation = next_interaction_generation();
    view.drag_out = false;
    update_favorites_native_page(view);
}

// --- Page lifecycle

void sync_favorites_page(View& view, const FavoritesPageSync& sync, Window& window,
                         Context<View>& cx) {
    settle_drag_navigation(view, cx);
    // A drag that began here and has ended elsewhere (a drop in another window, a cancel).
    if (view.pending_drag && drag_finish_state(*view.pending_drag) != DragFinish::Live) {
        view.pending_drag.reset();
        view.indicated_target.reset();
        view.hovered_target.reset();
        view.drop_refusal.reset();
        view.hover_open_candidate.reset();
        view.hover_open_timer = {};
        view.click_suppressed_until = FavoritesClock::now() + kFavoritesDragClickSuppression;
        cx.notify();
    }
    if (view.reload_deferred && !view.busy && !live_routed_drag(cx.app())) {
        view.reload_deferred = false;
        reload_favorites_view(view, kFavoritesReloadDelay, window, cx);
    }
    view.interactive = sync.interactive;
    view.chrome_shown = sync.shown;
    view.chrome_collapsed = sync.collapsed;
    if (!favorites_page_takes_input(view) && favorites_drag_live(view))
        clear_favorites_drag_state(view, cx);
    const std::uint64_t before = view.interaction_generation;
    update_favorites_native_page(view);
    if (view.interaction_generation != before) {
        view.drag_out = false;
        cx.notify();
    }
    // The host gave the keyboard route to another owner: the menu that held it is over.
    if (view.menu_open && !menu_owns_input_route(view)) {
        close_favorites_menu(view, cx);
        cx.notify();
    }
    warm_favorites_row_contents(view, window, cx);
}

void deactivate_favorites_page(View& view, Window& window, Context<View>& cx) {
    (void)window;
    clear_favorites_drag_state(view, cx);
    view.page_active = false;
    reset_favorites_hover_state(view, cx.app());
    ++view.row_content_generation;
    ++view.rows_generation;
    ++view.dialog_generation;
    view.page_load_task = {};
    view.next_page_task = {};
    view.next_page_running = false;
    cancel_favorites_row_contents(view);
    reset_content_cache_owner(*view.content_cache, view.row_content_generation);
    view.in_flight = false;
    view.in_flight_key.reset();
    view.reload_after_flight = false;
    view.forced_apply.reset();
    view.dialog = FavoritesDialog{};
    set_modal_open(view, false);
    close_favorites_menu(view, cx);
    cx.notify();
}

void apply_favorites_display_settings(View& view, const Json& settings, Context<View>& cx) {
    const bool disabled = read_favorites_hover_previews_disabled(settings);
    if (disabled != view.hover_previews_disabled) {
        view.hover_previews_disabled = disabled;
        cancel_favorites_hover(view);
        cx.notify();
    }
    ++view.row_content_generation;
    cancel_favorites_row_contents(view);
    if (apply_favorites_list_settings(view, settings))
        cx.notify();
}

bool apply_favorites_list_settings(View& view, const Json& settings) {
    const std::int32_t mode = read_favorites_execute_mode(settings);
    bool changed = mode != view.execute_mode;
    view.execute_mode = mode;
    ListAppearance appearance = read_list_appearance(settings);
    if (appearance != view.list_appearance) {
        view.list_appearance = std::move(appearance);
        // Every row is measured again; the first visible row stays (clamped to the rows).
        uikit::ListOffset top = view.list.list_state.logical_scroll_top();
        view.list.list_state.reset(view.list.rows.size());
        top.item_ix = std::min(top.item_ix, view.list.rows.empty() ? 0 : view.list.rows.size() - 1);
        view.list.list_state.scroll_to(top);
        changed = true;
    }
    return changed;
}

void apply_favorites_theme(View& view, const DesignTokens& tokens, bool dark, Context<View>& cx) {
    const ThemeTokens& stored = favorites_palette(view);
    const ThemeTokens& given = dark ? tokens.themes.dark : tokens.themes.light;
    if (dark == view.dark && theme_tokens_equal(stored, given))
        return;
    cancel_favorites_hover(view);
    view.tokens = tokens;
    view.dark = dark;
    restyle_inputs(view, cx.app());
    cx.notify();
}

// --- Loading

void reload_favorites_view(View& view, std::chrono::milliseconds delay, Window& window,
                           Context<View>& cx) {
    if (!view.page_active || !view.state_loaded)
        return;
    switch_filtered_view(view);
    reset_favorites_hover_state(view, cx.app());

    FavoritesLoadKey key = favorites_load_key(view.list, context_path_of(view));
    const FavoritesReloadPlan plan = plan_favorites_reload(
        key, FavoritesReloadState{view.in_flight, view.in_flight_key, view.list.list_context,
                                  view.loaded_rows.size()});
    if (plan.join_in_flight) {
        view.reload_after_flight = true;
        return;
    }
    view.reload_after_flight = false;
    view.forced_apply.reset();
    view.in_flight_key = std::move(key);
    ++view.rows_generation;
    ++view.row_content_generation;
    cancel_favorites_row_contents(view);

    FavoritesLoadRequest request;
    request.host = view.host;
    request.folder_id = view.list.open_folder_id;
    request.search_text = view.list.search_text;
    request.take = plan.take;
    request.tree_cache = view.tree_cache;
    request.keep_ids =
        favorites_ids_to_keep(view.list.layout, view.list.search_text, view.list.category_filter,
                              top_row_path(view), view.selected_path);

    view.next_page_task = {};
    view.next_page_running = false;
    // The cache follows the rows generation; a same-page load keeps what it has built.
    if (plan.same_page)
        retain_row_content_if(*view.content_cache, view.rows_generation,
                              [](const RowContentEntry&) { return true; });
    else
        reset_content_cache_owner(*view.content_cache, view.rows_generation);
    view.in_flight = true;
    view.in_flight_same_page = plan.same_page;
    view.page_load_task = cx.spawn(
        [handle = window.handle(), request = std::move(request), generation = view.rows_generation,
         content = view.row_content_generation, same = plan.same_page,
         delay](uikit::WeakEntity<View> self, uikit::AsyncApp& app) mutable {
            return run_favorites_reload_task(std::move(self), handle, std::move(request),
                                             generation, content, same, delay, app);
        });
    cx.notify();
}

namespace {

uikit::BackgroundTask<FavoritesLoadResult> spawn_favorites_load(App& app,
                                                                FavoritesLoadRequest request) {
    return app.background().spawn(
        [request = std::move(request)]() { return load_favorites_data(request); });
}

uikit::Task<void> run_favorites_reload_task(uikit::WeakEntity<View> weak,
                                            uikit::AnyWindowHandle window,
                                            FavoritesLoadRequest request, std::uint64_t generation,
                                            std::uint64_t content_generation, bool same_page,
                                            std::chrono::milliseconds delay, uikit::AsyncApp cx) {
    if (delay.count() > 0)
        co_await cx.app().foreground().timer(delay);
    bool reveal_pending = false;
    if (auto view = weak.upgrade())
        reveal_pending = view->read(cx.app()).pending_reveal_id.has_value();
    FavoritesLoadResult result = co_await spawn_favorites_load(cx.app(), std::move(request));
    (void)window.update(cx.app(), [&](Window& w, App& app) {
        (void)weak.update(app, [&](View& view, Context<View>& vcx) {
            apply_reload_result(view, std::move(result), generation, content_generation, same_page,
                                reveal_pending, w, vcx);
        });
    });
}

void apply_reload_result(View& view, FavoritesLoadResult result, std::uint64_t generation,
                         std::uint64_t content_generation, bool same_page,
                         bool reveal_pending_at_start, Window& window, Context<View>& cx) {
    const FavoritesReloadCompletion completion =
        favorites_reload_completion(generation, view.rows_generation, view.page_active,
                                    view.reload_after_flight, view.forced_apply);
    if (completion == FavoritesReloadCompletion::Stale)
        return;
    view.in_flight = false;
    view.in_flight_key.reset();
    view.forced_apply.reset();
    view.reload_after_flight = false;
    if (completion == FavoritesReloadCompletion::DropThenReload) {
        reload_favorites_view(view, kFavoritesReloadDelay, window, cx);
        return;
    }
    if (!result) {
        view.notice = std::move(result.error());
    } else {
        FavoritesLoadData& loaded = *result;
        const std::vector<std::string> kept_path = view.selected_path;
        if (view.row_content_generation == content_generation)
            apply_favorites_list_settings(view, loaded.clip_config);
        sync_favorites_view_state(view);
        if (view.list.open_folder_id != loaded.folder_id)
            discard_surface_requests(*view.host);
        view.list.open_folder_id = loaded.folder_id;
        // A tree of the same revision is the one the view already holds.
        if (view.tree.drag_revision.empty() ||
            view.tree.drag_revision != loaded.tree->drag_revision)
            view.tree = *loaded.tree;
        apply_loaded_favorite_tree(view);
        if (view.list.open_folder_id != loaded.folder_id) {
            // The remembered folder is gone or moved: show the one the state now names.
            reload_favorites_view(view, kFavoritesReloadDelay, window, cx);
            cx.notify();
            return;
        }
        if (same_page && !reveal_pending_at_start && !kept_path.empty()) {
            view.selected_path = kept_path;
            view.selected_id = kept_path.back();
        }
        view.loaded_rows = std::move(loaded.rows);
        view.has_more = loaded.has_more;
        view.total = loaded.total;
        view.next_skip = loaded.next_skip;
        view.notice = view.write_failure ? view.write_failure : view.view_state_failure;
        rebuild_favorites_rows(view);
    }
    if (completion == FavoritesReloadCompletion::ApplyThenReload)
        reload_favorites_view(view, kFavoritesReloadDelay, window, cx);
    warm_favorites_row_contents(view, window, cx);
    cx.notify();
}

}  // namespace

namespace {

// The steps around every rebuild of the rows: the filtered view switched, the scroll anchor
// kept, the hover and the queued surface requests dropped; `refresh` rebuilds the rows.
template <class Refresh>
void rebuild_rows_with(View& view, Refresh&& refresh) {
    switch_filtered_view(view);
    const std::optional<ScrollAnchor> anchor = current_scroll_anchor(view);
    cancel_favorites_hover(view);
    discard_surface_requests(*view.host);
    refresh();
    apply_pending_scroll_anchor(view, anchor);
}

void refresh_favorite_rows(View& view) {
    if (is_favorites_tree_layout(view.list.layout)) {
        refresh_favorite_tree_rows(view);
        return;
    }
    view.tree_rows_basis.reset();
    view.list.tree_rows.clear();
    std::vector<std::vector<std::string>> previous_paths;
    previous_paths.reserve(view.list.row_keys.size());
    for (const FavoriteRowKey& key : view.list.row_keys)
        previous_paths.push_back(key.context_path);
    view.list.rows = build_favorite_list_rows(
        view.loaded_rows, view.tree,
        FavoriteListFilter{view.list.open_folder_id, view.list.search_text,
                           view.list.category_filter, view.list.name_sort});
    std::vector<std::vector<std::string>> paths;
    paths.reserve(view.list.rows.size());
    for (std::size_t i = 0; i < view.list.rows.size(); ++i)
        paths.push_back(row_context_path(view, i));
    FavoriteSelection selection = resolve_favorite_selection(view.list.rows, paths, previous_paths,
                                                             view.selected_id, view.selected_path);
    view.selected_id = std::move(selection.selected_id);
    view.selected_path = std::move(selection.selected_path);
    (void)reconcile_favorite_rows(view.list, row_path_of(view), context_path_of(view));
}

}  // namespace

void rebuild_favorites_rows(View& view) {
    rebuild_rows_with(view, [&] { refresh_favorite_rows(view); });
}

void rebuild_favorite_tree_folder_rows(View& view, const FavoriteIdPath& folder) {
    rebuild_rows_with(view, [&] {
        if (!is_favorites_tree_layout(view.list.layout) ||
            !splice_favorite_tree_folder(view, folder))
            refresh_favorite_rows(view);
    });
}

void load_more_favorites(View& view, Window& window, Context<View>& cx) {
    const FavoritesLoadMore plan =
        plan_load_more_favorites(view.list.layout, view.in_flight, view.next_page_running,
                                 view.has_more, view.list.search_text);
    if (plan == FavoritesLoadMore::Nothing)
        return;
    if (plan == FavoritesLoadMore::LocalPage) {
        FavoritePage page = build_local_favorites_page(view.tree, view.list.open_folder_id,
                                                       view.next_skip, kFavoritesPageSize);
        for (FavorItemDto& item : page.items)
            view.loaded_rows.push_back(std::move(item));
        view.has_more = page.has_more;
        view.total = page.total;
        view.next_skip = page.next_skip;
        rebuild_favorites_rows(view);
        cx.notify();
        return;
    }
    FavoritesSearchPageRequest request{view.host, view.list.open_folder_id, view.list.search_text,
                                       view.next_skip};
    view.next_page_running = true;
    view.next_page_task = cx.spawn(
        [handle = window.handle(), request = std::move(request), generation = view.rows_generation](
            uikit::WeakEntity<View> self, uikit::AsyncApp& app) mutable {
            return run_favorites_next_page_task(std::move(self), handle, std::move(request),
                                                generation, app);
        });
}

// --- Row contents

FavoriteRowReaders favorite_row_readers() {
    return FavoriteRowReaders{
        [](const FavorItemDto& row) { return favorite_row_category(row); },
        [](std::string_view title) { return strip_favorites_add_marker(title); }};
}

void cancel_favorites_row_contents(View& view) {
    view.content_tasks.clear();
}

namespace {

std::string_view text_color_of(const View& view) {
    return favorites_palette(view).text;
}

uikit::Task<void> run_favorite_row_content_task(uikit::WeakEntity<View> weak,
                                                uikit::AnyWindowHandle window,
                                                FavoriteRowContentJob job,
                                                std::shared_ptr<const FavoritesHost> host,
                                                uikit::AsyncApp cx) {
    auto body = [host = std::move(host), job]() { return build_favorite_row_content(*host, job); };
    ContentResources built = co_await cx.app().background().spawn(std::move(body));
    (void)window.update(cx.app(), [&](Window& w, App& app) {
        (void)weak.update(app, [&](View& view, Context<View>& vcx) {
            const bool current = favorite_row_content_current(
                job, FavoritesRowContentNow{view.page_active, view.rows_generation,
                                            view.interaction_generation, text_color_of(view)});
            // Applied even when stale: that frees the build's slot in the cache.
            FavoritesRowContentTarget target{*view.content_cache,
                                             view.list.list_state,
                                             view.list.rows,
                                             view.scrollbar.get(),
                                             16,
                                             &w};
            (void)apply_favorite_row_content(target, job, std::move(built), current,
                                             favorite_row_readers());
            if (current)
                warm_favorites_row_contents(view, w, vcx);
            vcx.notify();
        });
    });
}

}  // namespace

void warm_favorites_row_contents(View& view, Window& window, Context<View>& cx) {
    FavoritesWarmupInputs inputs;
    inputs.rows = view.list.rows;
    inputs.list = view.list.list_state;
    inputs.rows_generation = view.rows_generation;
    inputs.interaction_generation = view.interaction_generation;
    inputs.text_color = text_color_of(view);
    inputs.load_in_flight = view.in_flight;
    inputs.page_active = view.page_active;
    inputs.interactive = view.interactive;
    inputs.window_shown = view.chrome_shown;
    inputs.window_collapsed = view.chrome_collapsed;
    for (FavoriteRowContentJob& job : request_favorites_row_content_builds(
             *view.content_cache, inputs, favorite_row_readers(), &window)) {
        view.content_tasks.push_back(
            cx.spawn([handle = window.handle(), job = std::move(job), host = view.host](
                         uikit::WeakEntity<View> self, uikit::AsyncApp& app) mutable {
                return run_favorite_row_content_task(std::move(self), handle, std::move(job),
                                                     std::move(host), app);
            }));
    }
}

void emit_favorites_event(View& view, const FavoritesViewEvent& event, Window& window,
                          Context<View>& cx) {
    if (view.on_event)
        view.on_event(event, window, cx.app());
}

// --- Open requests

std::optional<std::string> request_host_chrome(View& view, Window& window) {
    Json chrome = Json::object();
    chrome["kind"] = "clipboardHostChrome";
    chrome["route"] = view.host->current_clipboard_route();
    chrome["sourceHostWindow"] = "clipboard";
    chrome["isClipboardEditing"] = false;
    (void)view.host->handle_host_command(chrome);
    // The window takes no focus while the host shows it in its no-focus session.
    const bool no_activate = view.host->clipboard_no_focus_session();
    if (NativeResult posted = post_noactivate_policy(window, no_activate); !posted)
        return std::move(posted.error());
    return std::nullopt;
}

void open_favorites_request(View& view, std::string_view route, Window& window, Context<View>& cx) {
    view.page_active = true;
    const std::size_t question = route.find('?');
    std::map<std::string, std::string> params;
    if (question != std::string_view::npos)
        for (auto& [key, value] : parse_route_query_pairs(route.substr(question + 1)))
            params[std::move(key)] = std::move(value);
    const auto param = [&](std::string_view key) -> const std::string* {
        const auto it = params.find(std::string(key));
        return it == params.end() ? nullptr : &it->second;
    };

    if (!params.empty()) {
        const std::string* folder = param("folderId");
        if (!folder)
            folder = param("parentId");
        if (folder) {
            view.open_request_folder = true;
            sync_favorites_view_state(view);
            view.pending_reveal_id =
                folder->empty() ? std::nullopt : std::optional<std::string>(*folder);
            std::optional<std::string> target;
            if (view_layout(view) != FavoritesLayout::Tree && !folder->empty())
                target = *folder;
            if (target != view.list.open_folder_id) {
                discard_surface_requests(*view.host);
                view.list.open_folder_id = target;
                set_favorites_active_folder(view, target ? favorite_context_path(view, *target)
                                                         : std::vector<std::string>{});
                restore_folder_context(view);
            }
        }
        if (const std::string* query = param("query"))
            view.list.search_text = *query;
    }
    apply_routed_search_text(view, window, cx);
    if (!params.empty()) {
        if (const std::string* item = param("itemId")) {
            view.selected_id = *item;
            view.pending_reveal_id = *item;
        }
        if (const std::string* draft = param("draftId"); draft && !draft->empty()) {
            ++view.dialog_generation;
            open_collect_draft(view, *draft, window, cx);
            return;
        }
        if (const std::string* focus = param("focusSearch");
            focus && *focus != "0" && *focus != "false") {
            focus_favorites_search(view, window, cx);
            return;
        }
    }
    if (!view.dialog.open()) {
        window.focus(view.focus_handle);
        if (auto text = request_host_chrome(view, window))
            view.notice = std::move(*text);
    }
    cx.notify();
}

void apply_routed_search_text(View& view, Window& window, Context<View>& cx) {
    if (view.search_input)
        view.search_input->update(cx.app(), [&](SearchInput& input, Context<SearchInput>& icx) {
            widgets::set_input_text(input, view.list.search_text, icx);
        });
    reload_favorites_view(view, kFavoritesReloadDelay, window, cx);
}

void focus_favorites_search(View& view, Window& window, Context<View>& cx) {
    (void)window;
    cx.app().defer([self = cx.weak_entity(), handle = view.window_handle](App& app) {
        (void)handle.update(app, [&](Window& w, App& a) {
            (void)self.update(a, [&](View& v, Context<View>&) {
                if (v.search_input)
                    w.focus(v.search_input->read(a).focus_handle);
            });
        });
    });
}

}  // namespace qm
