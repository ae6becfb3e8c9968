#include "ui/history/clipboard_preview.h"

#include <algorithm>
#include <array>
#include <utility>

#include "core/config/service/clip_config_service.h"
#include "core/config/ui_language/process_ui_language.h"
#include "core/util/json_params.h"
#include "core/util/text.h"
#include "ui/history/history_keyboard.h"
#include "ui/history/host_tick.h"
#include "ui/history/item_actions.h"
#include "ui/history/main_frame.h"
#include "ui/history/pin_tool_probe.h"
#include "ui/history/surface_navigation.h"
#include "ui/native/custom_theme_derivation.h"
#include "ui/theme/theme_colors.h"
#include "ui/widgets/overlay_scrollbar.h"

namespace qm {
namespace {

using uikit::App;
using uikit::Context;
using uikit::Window;
using widgets::SearchInput;
using widgets::SearchInputEvent;

// The type ids whose first tab a saved active id that names no tab falls back to.
constexpr std::array<std::string_view, 6> kTypeIds{"all",  "url",   "text",
                                                   "file", "image", "richtext"};

// The active tab id after the tabs changed: kept when a tab has it; a type id picks the first
// tab of that type (never the Pinned tab); anything else, or no such tab, "all".
std::string resolve_active_tab(const std::vector<CategoryTab>& tabs, const std::string& active) {
    for (const CategoryTab& tab : tabs)
        if (tab.id == active)
            return active;
    if (std::find(kTypeIds.begin(), kTypeIds.end(), active) != kTypeIds.end())
        for (const CategoryTab& tab : tabs)
            if (tab.type == active && tab.id != "top")
                return tab.id;
    if (active != "all")
        return resolve_active_tab(tabs, "all");
    return active;
}

// The category tabs of the view's builder, or the all-items tab alone.
std::vector<CategoryTab> make_category_tabs(const ClipboardPreview& view, const Json& items,
                                            bool show_pinned) {
    if (view.build_category_tabs)
        return view.build_category_tabs(items, show_pinned);
    return {CategoryTab{"all", std::string(process_ui_text("默认", "Default")), "all", std::nullopt,
                        "all"}};
}

// Colours and metrics of the search field from the palette in use.
void style_search_input(SearchInput& input, const EffectiveTheme& theme) {
    const ThemeTokens& palette = theme.palette();
    input.background_color = theme_color_hsla(palette.secondary);
    input.text_color = theme_color_hsla(palette.text);
    input.placeholder_color = theme_color_hsla(palette.text_muted);
    input.border_color = theme_color_hsla(palette.border_secondary);
    input.selection_color = uikit::Rgba(theme_color_hsla(palette.accent)).opacity(0.3f);
    input.caret_color = theme_color_hsla(palette.accent);
    if (theme.tokens.typography.font_size > 0)
        input.font_size = theme.tokens.typography.font_size;
    input.height = theme.tokens.layout.search_height > 0 ? theme.tokens.layout.search_height - 2
                                                         : input.height;
    input.padding_x = 0;
    input.last_layout.reset();
}

std::string search_placeholder() {
    return std::string(process_ui_text("搜索", "Search"));
}

// The history actions' entity (both modes: the design preview's skip every host call), the
// window it draws its dialogs in, and what its events change in the window.
void start_history_actions(ClipboardPreview& view, Context<ClipboardPreview>& cx) {
    std::shared_ptr<const HistoryWindowOperations> host;
    if (view.live)
        host = view.live->operations;
    view.history_actions =
        create_history_actions(std::move(host), view.tokens, view.dark, cx.app());
    view.history_actions->update(cx.app(), [&](HistoryActions& actions, Context<HistoryActions>&) {
        actions.window = view.window_handle;
        if (view.live && view.live->window_states)
            actions.window_states = view.live->window_states;
        actions.editor_open = [editor = view.windows.get<ItemEditorOpener>()] {
            return editor->editor_open();
        };
    });
    view.subscriptions.push_back(cx.subscribe<HistoryActionsEvent>(
        *view.history_actions,
        [](ClipboardPreview& self, const uikit::Entity<HistoryActions>&,
           const HistoryActionsEvent& event, Context<ClipboardPreview>& scx) {
            switch (event.kind) {
                case HistoryActionsEvent::Kind::HistoryChanged:
                    // The reload needs the window, which this event does not carry.
                    scx.app().defer(
                        [view = scx.weak_entity(), handle = self.window_handle](App& app) {
                            (void)handle.update(app, [&](Window& window, App& wapp) {
                                (void)view.update(
                                    wapp, [&](ClipboardPreview& v, Context<ClipboardPreview>& vcx) {
                                        reload_history_list(v, window, vcx);
                                    });
                            });
                        });
                    break;
                case HistoryActionsEvent::Kind::DialogOpenChanged:
                    self.actions_overlay_open = event.open;
                    self.history_dialog_open = event.open;
                    dismiss_hover(self, scx.app());
                    sync_host_overlay_state(self);
                    // A closed dialog gives the keys back to the list.
                    if (!event.open && !self.favorites_mode) {
                        scx.app().defer([view = scx.weak_entity(),
                                         handle = self.window_handle](App& app) {
                            (void)handle.update(app, [&](Window& window, App& wapp) {
                                (void)view.update(
                                    wapp, [&](ClipboardPreview& v, Context<ClipboardPreview>& vcx) {
                                        if (!v.history_dialog_open && !v.favorites_mode)
                                            focus_history_list(v, window, vcx);
                                    });
                            });
                        });
                    }
                    break;
                case HistoryActionsEvent::Kind::Message:
                    self.error_message = event.text;
                    break;
            }
            scx.notify();
        }));
}

// The live start: host attach, host state, the concerns' loads, the host tick and the first
// reload; then the window observers (both modes).
void start_clipboard_preview(ClipboardPreview& view, Window& window,
                             Context<ClipboardPreview>& cx) {
    start_history_actions(view, cx);
    if (!view.preview_mode()) {
        HistoryWindowHost& live = *view.live;
        NativeHostServices services;
        if (live.desktop)
            services.desktop = live.desktop;
        services.window_states = live.window_states;
        view.native_binding = bind_native_host(window, std::move(services));
        if (auto styled = post_history_window_style(window); !styled)
            view.error_message = styled.error();
        view.host_state_json = live.operations->host_state_document();
        sync_window_background(view, view.ui_preferences, window, cx);
        probe_pin_tools(view, cx);
        set_spa_overlay_open(view, false, window, cx);
        sync_host_chrome_and_interactions(view, window, cx);
        attach_favorites_page(view, window, cx);
        refresh_category_tabs(view, window, cx);
        start_host_event_task(view, window, cx);
    }
    // The first rows show as soon as they are loaded: there is no burst to gather yet.
    reload_history_list(view, window, cx, ReloadTiming::AtOnceWhenQuiet);
    observe_history_window(view, window, cx);
    if (!view.start_no_focus)
        focus_history_list(view, window, cx);
}

}  // namespace

ClipboardPreview::ClipboardPreview(ClipboardPreviewOptions options, Window& window,
                                   Context<ClipboardPreview>& cx)
    : fixture(std::move(options.fixture)),
      live(std::move(options.host)),
      base_tokens(options.tokens),
      tokens(options.tokens),
      dark(options.dark),
      start_no_focus(options.start_no_focus),
      start_snapshot(options.start_snapshot),
      report_present(options.report_present),
      favorites(options.favorites ? std::move(options.favorites)
                                  : unavailable_embedded_favorites_view()),
      category_editor(options.category_editor ? std::move(options.category_editor)
                                              : unavailable_category_editor_page()),
      process_filter_editor(options.process_filter_editor
                                ? std::move(options.process_filter_editor)
                                : unavailable_process_filter_editor_page()),
      modules(std::move(options.modules)),
      window_requests(modules ? modules->requests() : history_window_requests()),
      windows(modules ? modules->openers() : WindowOpeners{}),
      build_category_tabs(std::move(options.build_category_tabs)),
      focus_handle(cx.app()),
      window_handle(window.handle()),
      menu_popup(options.menu_popup ? std::move(options.menu_popup) : context_menu_list_popup()),
      item_operations(options.item_operations ? std::move(options.item_operations)
                                              : unavailable_history_item_operations()),
      host_operations(options.host_operations ? std::move(options.host_operations)
                                              : unavailable_history_host_operations()),
      start_instant(options.start_instant) {
    App& app = cx.app();
    routed_keystrokes.emplace(window, app);
    theme = resolve_effective_theme(tokens, ThemeInputs{dark, false, 0});
    if (live) {
        // One store for the window: its native side remembers the bounds in the same one.
        if (!live->window_states)
            live->window_states = std::make_shared<WindowStateStore>();
        ui_preferences = live->operations->clip_config();
    }
    auto_sort_after_paste = bool_member(ui_preferences, "autoSortAfterPaste").value_or(false);
    if (preview_mode())
        render_stats = make_preview_render_stats(true, start_instant);

    // 1. The search field, styled from the palette, with its placeholder and the start text.
    query_text = options.start_query;
    search_input = app.make<SearchInput>([&](Context<SearchInput>& icx) {
        SearchInput input = widgets::new_search_input(icx.app());
        style_search_input(input, theme);
        input.placeholder = search_placeholder();
        widgets::set_input_text(input, query_text, icx);
        return input;
    });
    search_focus_handle = search_input->read(app).focus_handle;
    ui_language_cache = static_cast<int>(process_resolved_ui_language());

    // 2. The window's key bindings (once per App).
    install_history_window_keymap(app);

    // 3-5. The list with the built-in categories (the Pinned tab kept separate); live, the
    // configured ones replace them at the start.
    list_actions = make_history_list_actions(cx.weak_entity(), window.handle(), app);
    HistoryListConfig config;
    config.source = preview_mode() ? make_fixture_list_source(fixture) : live->list_source;
    config.tokens = tokens;
    config.user_settings = ui_preferences;
    config.category_tabs = make_category_tabs(*this, Json(), true);
    // The start type is the active id; the design preview resolves it against its fixed tabs
    // now, the live window once the configured tabs replace the built-in ones.
    config.active_category_id = options.start_type.empty() ? "all" : options.start_type;
    if (preview_mode())
        config.active_category_id =
            resolve_active_tab(config.category_tabs, config.active_category_id);
    config.theme = ThemeInputs{dark, false, 0};
    config.actions = list_actions;
    config.render_toolbar = &render_category_toolbar;
    config.draws_notice = false;  // the footer shows it
    if (live) {
        config.clip_config_written = clip_config_write_refresh(cx.weak_entity(), window.handle());
        // Live rows take part in internal drags: the page registers with the routing registry
        // and a drag of rows reads the host's favorites drag revision.
        config.drag_host = live->operations;
        config.settings_forms = live->settings_forms;
    }
    if (render_stats)
        config.on_row_built = [stats = render_stats](const std::string& id) {
            count_row_built(*stats, id);
        };
    const std::string selected_id = fixture ? fixture->selected_id : std::string();
    list = app.make<HistoryListView>([&](Context<HistoryListView>& lcx) {
        HistoryListView made(std::move(config), lcx);
        made.search_text = query_text;
        made.list.selection.focus_id = selected_id;
        return made;
    });
    list_focus_handle = list->read(app).focus_handle;

    // Typing changes the query; the list collapses the reloads of a burst.
    subscriptions.push_back(cx.subscribe<SearchInputEvent>(
        *search_input, [](ClipboardPreview& self, const uikit::Entity<SearchInput>&,
                          const SearchInputEvent& event, Context<ClipboardPreview>& vcx) {
            if (event.kind != SearchInputEvent::Kind::Changed)
                return;
            self.query_text = event.text;
            (void)self.window_handle.update(vcx.app(), [&](Window& w, App& a) {
                with_history_list(
                    self, w, a, [&](HistoryListView& l, Window& lw, Context<HistoryListView>& lcx) {
                        l.set_search_text(self.query_text, lw, lcx);
                    });
            });
        }));

    // 6-7 run once the view is an entity (its handlers hold it weakly).
    app.defer([self = cx.weak_entity(), handle = window.handle()](App& a) {
        (void)handle.update(a, [&](Window& w, App& wa) {
            (void)self.update(wa, [&](ClipboardPreview& view, Context<ClipboardPreview>& vcx) {
                start_clipboard_preview(view, w, vcx);
            });
        });
    });
}

uikit::AnyElement ClipboardPreview::render(Window& window, Context<ClipboardPreview>& cx) {
    return render_history_window(*this, window, cx);
}

uikit::Entity<ClipboardPreview> make_clipboard_preview(ClipboardPreviewOptions options,
                                                       Window& window, App& app) {
    return app.make<ClipboardPreview>([&](Context<ClipboardPreview>& cx) {
        return ClipboardPreview(std::move(options), window, cx);
    });
}

void with_history_list(
    ClipboardPreview& view, Window& window, App& app,
    const std::function<void(HistoryListView&, Window&, Context<HistoryListView>&)>& fn) {
    if (!view.list)
        return;
    view.list->update(
        app, [&](HistoryListView& list, Context<HistoryListView>& lcx) { fn(list, window, lcx); });
}

bool window_lets_page_take_input(const ClipboardPreview& view) {
    return !view.quit.quitting && !view.dialog_open && !view.open_menu &&
           !view.category_editor_open && !view.modal_open && !view.modal_pending &&
           !view.actions_overlay_open && !view.context_menu_popup_open && !view.sequential_paste_panel;
}

void sync_host_chrome_and_interactions(ClipboardPreview& view, Window& window,
                                       Context<ClipboardPreview>& cx) {
    if (view.preview_mode())
        return;
    const HistoryWindowOperations& host = *view.live->operations;
    if (host.headless())
        return;
    const HistoryWindowIdentity identity = view.live->operations->window_identity();
    if (identity.handle == 0)
        return;
    // A window whose native side changed (a new X window) is attached again.
    const bool new_native_window =
        view.window_identity_cache && view.window_identity_cache->handle != identity.handle;
    if (native_interaction_host_installed(cx.app()) &&
        (!view.native_interactions->attached() || new_native_window)) {
        // A new X window drops the record of the old one first (one drop target per window).
        view.native_interactions->detach_native_interactions();
        auto attached = attach_native_interactions(
            window, view.page_generation,
            NativePageKey{
                std::nullopt,
                std::string(view.favorites_mode ? kFavoritesPageSurface : kClipboardPageSurface),
                -1});
        if (attached) {
            view.native_interactions = std::move(*attached);
        } else if (view.error_message != attached.error()) {
            // Tried again on the next update; shown once.
            view.error_message = std::move(attached.error());
            cx.notify();
        }
    }
    const bool interactions_allowed = window_lets_page_take_input(view);
    if (view.favorites_mode) {
        if (view.list)
            reset_list_scroll_state(*view.list->read(cx.app()).scroll_cell);
        return;
    }
    // A drag of another program entering the window advances the window's surface-request
    // generations (its queued requests are dropped), and so does the keyboard going to the
    // program the drag started in, which the host may hear of only once the drag is over the
    // window; neither is a new presentation of the page, which would retire the page the drag
    // is about to be dropped on.
    const bool routed_by_the_drag = view.window_identity_cache &&
                                    view.native_interactions->external_drag_over() &&
                                    view.window_identity_cache->handle == identity.handle &&
                                    view.window_identity_cache->show_state == identity.show_state;
    if (routed_by_the_drag) {
        view.window_identity_cache = identity;
    } else if (view.window_identity_cache != identity) {
        if (view.list)
            reset_list_scroll_state(*view.list->read(cx.app()).scroll_cell);
        view.window_identity_cache = identity;
        view.page_generation = next_page_generation(cx.app());
        // A new window identity: a drag handed over before belongs to the old one.
        with_history_list(view, window, cx.app(),
                          [](HistoryListView& list, Window&, Context<HistoryListView>&) {
                              list.native_drag_started = false;
                          });
        dismiss_hover(view, cx.app());
        cx.notify();
    }
    const bool window_shown = host.window_shown();
    const bool hover_allowed = interactions_allowed && window_shown && !view.row_menu_open;
    if (!view.native_interactions->attached())
        return;
    if (auto failed = view.native_interactions->update_native_interaction_page(
            view.page_generation, hover_allowed,
            NativePageKey{.page_id = std::nullopt, .surface = "clipboard", .scope = -1})) {
        view.error_message = std::move(*failed);
        cx.notify();
    }
    // The list previews its rows for the registration of this page (none: no previews).
    with_history_list(view, window, cx.app(),
                      [&](HistoryListView& list, Window&, Context<HistoryListView>&) {
                          list.native_interactions_attached = true;
                          list.set_hover_owner(view.native_interactions->hover_owner());
                          (void)list.set_hover_suppressed(view.row_menu_open);
                      });
}

void sync_host_overlay_state(ClipboardPreview& view) {
    if (view.preview_mode())
        return;
    HistoryWindowHost& live = *view.live;
    const bool modal = view.modal_open || view.modal_pending;
    // Written both ways: a modal that ends without close_modal (the editor refused once the
    // presets arrived) must not leave the routing holding the window's keys for it. The
    // history actions' dialogs are no modal of the routing: they are drawn in the window and
    // take its routed keys as an overlay does.
    (void)live.operations->window_state_command(*live.window_states, "setSpaModalOpen",
                                                modal || view.windows.get<ItemEditorOpener>()->editor_open());
    // The list's own panels (filter panel, list settings, category menu) are overlays of the
    // window too; the render keeps the flag current.
    const bool list_overlay = view.list_overlay_open;
    const bool overlay = view.dialog_open || view.open_menu || view.list_popover_open ||
                         view.category_editor_open || view.context_menu_popup_open ||
                         view.actions_overlay_open || view.history_dialog_open || modal ||
                         list_overlay || view.sequential_paste_panel != nullptr;
    (void)live.operations->window_state_command(*live.window_states, "setSpaOverlayOpen", overlay);
}

void refresh_category_tabs(ClipboardPreview& view, Window& window, Context<ClipboardPreview>& cx) {
    if (view.preview_mode())
        return;
    const bool show_pinned =
        bool_member(view.ui_preferences, "clipListSeparatePinnedUi").value_or(false);
    std::vector<CategoryTab> tabs =
        make_category_tabs(view, view.live->operations->category_items(), show_pinned);
    view.auto_sort_after_paste =
        bool_member(view.ui_preferences, "autoSortAfterPaste").value_or(false);
    with_history_list(
        view, window, cx.app(), [&](HistoryListView& list, Window&, Context<HistoryListView>& lcx) {
            list.active_category_id = resolve_active_tab(tabs, list.active_category_id);
            list.config.category_tabs = std::move(tabs);
            lcx.notify();
        });
}

void check_theme_mode_change(ClipboardPreview& view, Window& window,
                             Context<ClipboardPreview>& cx) {
    if (view.preview_mode())
        return;
    const auto setting = [&](std::string_view key) -> std::string {
        if (!view.ui_preferences.is_object())
            return {};
        const auto found = view.ui_preferences.find(key);
        return found != view.ui_preferences.end() && found->is_string() ? found->get<std::string>()
                                                                        : std::string();
    };
    std::string mode = ascii_lower(setting("uiThemeMode"));
    if (mode.empty())
        mode = "auto";
    std::optional<std::pair<std::string, std::string>> custom_key;
    if (mode == "custom")
        custom_key.emplace(setting("windowBackground"), setting("fontForeground"));
    // The theme follows the tokens and the dark flag alone, and the tokens stay: this runs on
    // every render and tick, so an unchanged flag and key cost no fresh copy of the tokens.
    const bool tokens_changed = custom_key != view.custom_theme_key;
    if (tokens_changed) {
        view.custom_theme_key = std::move(custom_key);
        view.tokens = derive_custom_theme(view.base_tokens, view.ui_preferences);
    }
    // A custom theme is dark when its background is: light text reads better on it.
    const uikit::Hsla custom_background = theme_color_hsla(view.tokens.themes.light.background);
    const bool dark = mode == "dark"    ? true
                      : mode == "light" ? false
                      : view.custom_theme_key
                          ? contrast_ratio(custom_background, uikit::Hsla{0, 0, 1, 1}) >
                                contrast_ratio(custom_background, uikit::Hsla{0, 0, 0, 1})
                          : window.appearance() == uikit::Appearance::Dark;
    if (dark == view.dark && !tokens_changed)
        return;
    view.dark = dark;
    view.theme = resolve_effective_theme(view.tokens, ThemeInputs{dark, false, 0});
    view.search_input->update(cx.app(), [&](SearchInput& input, Context<SearchInput>& icx) {
        style_search_input(input, view.theme);
        icx.notify();
    });
    view.favorites->favorites_theme_changed(view.tokens, dark, window, cx.app());
    view.category_editor->category_editor_theme_changed(dark, window, cx.app());
    view.process_filter_editor->process_filter_editor_theme_changed(dark, window, cx.app());
    if (view.history_actions)
        view.history_actions->update(cx.app(),
                                     [&](HistoryActions& actions, Context<HistoryActions>& acx) {
                                         set_history_actions_theme(actions, view.tokens, dark, acx);
                                     });
    with_history_list(
        view, window, cx.app(), [&](HistoryListView& list, Window&, Context<HistoryListView>& lcx) {
            if (tokens_changed)
                list.config.tokens = view.tokens;
            list.config.theme.dark = dark;
            list.theme = resolve_effective_theme(list.config.tokens, list.config.theme);
            lcx.notify();
        });
    cx.notify();
}

void reload_history_list(ClipboardPreview& view, Window& window, Context<ClipboardPreview>& cx,
                         ReloadTiming timing) {
    // The window's steps first: the hover goes and the page is a new one for late events.
    dismiss_hover(view, cx.app());
    view.page_generation = next_page_generation(cx.app());
    sync_host_chrome_and_interactions(view, window, cx);
    with_history_list(view, window, cx.app(),
                      [timing](HistoryListView& list, Window& w, Context<HistoryListView>& lcx) {
                          if (timing == ReloadTiming::AtOnceWhenQuiet)
                              list.reload_history_list_for_change(w, lcx);
                          else
                              list.reload_history_list(w, lcx);
                      });
}

}  // namespace qm
