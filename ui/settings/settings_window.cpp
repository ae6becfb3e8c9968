// The settings window's life: opening or focusing it through the history window's slot, what it
// builds when it starts, its look, and its 250 ms ticker.

#include "ui/settings/settings_window.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <utility>

#include <spdlog/spdlog.h>

#include "core/config/ui_language/process_ui_language.h"
#include "core/input/routing/input_routing_state.h"
#include "ui/native/clipboard_move.h"
#include "ui/native/frame_press.h"
#include "ui/native/native_tasks.h"
#include "ui/native/tool_window.h"
#include "ui/native/window_procedure.h"
#include "ui/settings/settings_field_install.h"
#include "ui/settings/settings_form_refresh.h"
#include "ui/settings/settings_window_leave.h"
#include "ui/settings/settings_window_render.h"
#include "ui/settings/settings_window_search.h"
#include "ui/theme/theme_colors.h"
#include "ui/windows/form_window_options.h"
#include "uikit/native_window.h"

namespace qm {

using uikit::Context;
using uikit::Window;
using widgets::SearchInput;
using widgets::SearchInputEvent;

namespace {

// Sets how late the window may notice a language change, a search refresh that is due or the
// hiding of the history window.
constexpr std::chrono::milliseconds kTickerPeriod{250};

// The palette is read by plain index, so the enumerator values have to match its order.
std::size_t palette_index(SettingsPaletteEntry entry) {
    return static_cast<std::size_t>(entry);
}

// The search input's colours from the window's palette and its effective theme variant. The
// input draws no surface of its own: the search box's field frame paints `controlSurface` under
// it, and a second, square layer would cover the frame's rounded corners and, over a translucent
// palette, darken the field where the input lies.
void color_search_input(SearchInput& input, const SettingsControlPalette& palette,
                        const ThemeTokens& theme) {
    input.background_color = uikit::Rgba{0, 0, 0, 0};
    input.text_color = theme_color_hsla(theme.text);
    input.placeholder_color = theme_color_hsla(theme.text_muted);
    input.border_color = palette.rgba(palette_index(SettingsPaletteEntry::ControlBorder));
    input.selection_color = theme_color_hsla(theme.tab_active);
    input.caret_color = theme_color_hsla(theme.accent);
    // The layout kept from an earlier paint goes with the former colours, so it is dropped.
    input.last_layout.reset();
}

// Turns the pair's present flag into an optional, the form in which set_settings_form_look takes
// it.
std::optional<TranslucentPalettePair> palettes_of(const SettingsWindow& window) {
    if (!window.palette_pair.present)
        return std::nullopt;
    return window.palette_pair;
}

// Brings the window to the front, restored when minimised, and gives the host's keyboard to
// its "main" surface. The history window stays on top of the other windows: while it shows,
// this window joins it there to come up above it (the ticker lets it go again). Without X the
// platform's own activation is all there is.
NativeResult present_settings_foreground(const SettingsHost& host, Window& window) {
    uikit::NativeWindow& native = window.native();
    // Off X11 the function ends here, so the steps below, focus_main_surface included, are X11
    // only.
    if (!native.is_x11())
        return native.request_activation();
    if (auto unhidden = restore_and_show_without_activation(window); !unhidden)
        return unhidden;
    // The flag is set only when it is not set yet and the history window shows;
    // release_topmost_without_history later takes it back under the opposite condition.
    if (host.history_window_shown() && !native.state().topmost) {
        if (auto above = native.set_topmost(true); !above)
            return above;
    }
    if (auto raised = native.raise_without_activation(); !raised)
        return raised;
    // Comes after showing and raising, and before the keyboard is given to the surface. A step
    // that fails returns at once, so focus_main_surface is reached only by a window that got the
    // foreground.
    if (auto foreground = bring_window_to_foreground(window); !foreground)
        return foreground;
    host.focus_main_surface();
    return {};
}

// Queues the presentation; a failure is shown through `notice` (and, as every failed native
// task, logged).
NativeResult present_settings_window(Window& window, const SettingsWindowEnvironment& env) {
    // The task outlives this call, so it holds its own copies of the host and the notice callback
    // instead of a reference to env. The value returned here tells only whether the task was
    // queued.
    return post_native_window_task(
        window, [host = env.host, notice = env.show_notice](Window& target) -> NativeResult {
            NativeResult presented = present_settings_foreground(*host, target);
            // The callback may be empty. The result is returned in either case, so the task queue
            // learns of the failure as well.
            if (!presented && notice)
                notice(presented.error(), target.app());
            return presented;
        });
}

// A window kept on top for the history window goes back among the others once that is hidden.
void release_topmost_without_history(const std::shared_ptr<const SettingsHost>& host,
                                     Window& window) {
    // Called on every tick, so this test keeps a task from being queued four times a second when
    // there is nothing to release.
    if (!window.native().state().topmost || host->history_window_shown())
        return;
    (void)post_native_window_task(window, [host](Window& target) -> NativeResult {
        // Asked again because the history window may have come back between the queueing and the
        // running of the task; lowering the window then would put it behind.
        if (!target.native().state().topmost || host->history_window_shown())
            return {};
        return target.native().set_topmost(false);
    });
}

// Where the window was left, fitted to today's screens: none without a store, without a
// remembered state, or with one that fixes no position and size.
std::optional<uikit::Bounds> remembered_settings_bounds(const SettingsWindowEnvironment& env,
                                                        uikit::Size default_size) {
    // With none returned here, the caller leaves the bounds unset and the options keep only their
    // centred size.
    if (!env.window_states)
        return std::nullopt;
    const std::optional<SavedPlacement> placement = env.host->restore_main_placement(
        *env.window_states, LogicalSize{default_size.width, default_size.height});
    // Both parts are needed to build a rectangle: a state with a logical position but no size
    // gives none, and so does one with a size but another kind of position.
    if (!placement || placement->position_kind != SavedPlacement::PositionKind::Logical ||
        !placement->has_size)
        return std::nullopt;
    return uikit::Bounds{
        uikit::Point{static_cast<float>(placement->x), static_cast<float>(placement->y)},
        uikit::Size{static_cast<float>(placement->width), static_cast<float>(placement->height)}};
}

// Remembers the window's rectangle (logical pixels) as the "main" surface's placement, the
// store writing it a moment later; a hidden or minimised window leaves the last one.
uikit::Subscription remember_settings_bounds(Window& window, const SettingsWindowEnvironment& env) {
    // The observer is registered even without a store; the callback then returns before recording
    // anything. It holds its own copies of host and store, since it runs long after env has gone
    // out of reach.
    return window.observe_window_bounds(
        [host = env.host, store = env.window_states](Window& w, uikit::App&) {
            uikit::NativeWindow& native = w.native();
            // A hidden or minimised window can report bounds that are not where the user left it,
            // so they must not replace the remembered ones.
            if (!store || !native.state().visible || native.is_minimized())
                return;
            const uikit::Bounds bounds = w.bounds();
            host->record_main_placement(*store, bounds.origin.x, bounds.origin.y, bounds.size.width,
                                        bounds.size.height);
        });
}

// The native side of a new window: the host's "main" surface is this window (the core owns its
// restart prompt to it), and the window carries the native dispatcher. A window without a
// native handle registers nothing; a dispatcher that cannot be installed only costs the probe.
void register_native_window(Window& window, const SettingsHost& host) {
    if (auto xid = owned_x11_window(window))
        host.register_management_window(*xid);
    // The handle is checked first because the dispatcher is installed on it. Both failures are
    // only logged, and the window goes on opening.
    if (auto native = owned_window_hwnd(window); !native) {
        spdlog::warn("settings window probe registration failed: {}", native.error());
        return;
    }
    if (auto installed = install_window_procedure(window, ToolWindowPolicy::DispatcherOnly);
        !installed)
        spdlog::warn("settings window probe registration failed: {}", installed.error());
}

uikit::Entity<SearchInput> new_window_search_input(const DesignTokens& tokens, bool dark,
                                                   uikit::App& app) {
    return app.make<SearchInput>([&](Context<SearchInput>&) {
        SearchInput input = widgets::new_search_input(app);
        // Both languages are given at once, so a language change needs no new text here;
        // settings_window_tick only asks the input to repaint.
        input.placeholder_by_language =
            std::array<std::string, 2>{"搜索所有设置…", "Search all settings…"};
        // Two pixels less than the control height, but at least 1: a height of 32 gives 30, and a
        // height of 2 gives 1 instead of 0.
        input.height = std::max(tokens.settings.control_height - 2.0f, 1.0f);
        input.font_size = 13;
        input.padding_x = 10;
        const ThemeTokens& theme = dark ? tokens.themes.dark : tokens.themes.light;
        // The window does not exist yet, so the palette comes from the plain theme.
        // apply_settings_theme colours the input again once a background or another theme arrives.
        color_search_input(input, derive_settings_control_palette(theme), theme);
        return input;
    });
}

// The search input's reports: a text change applies the query, Escape clears it; a submit means
// nothing to the window.
uikit::Subscription subscribe_search_input(const uikit::Entity<SearchInput>& input,
                                           uikit::AnyWindowHandle handle,
                                           Context<SettingsWindow>& cx) {
    // The callback receives no Window, though both search functions need one, so it is fetched
    // through the handle. If the window is gone the update fails and the event is dropped.
    return cx.template subscribe<SearchInputEvent>(
        input, [handle](SettingsWindow& window, const uikit::Entity<SearchInput>&,
                        const SearchInputEvent& event, Context<SettingsWindow>& wcx) {
            // Submit is filtered out here, which lets the plain else below stand for the clearing
            // event.
            if (event.kind == SearchInputEvent::Kind::Submit)
                return;
            (void)handle.update(wcx.app(), [&](Window& w, uikit::App&) {
                if (event.kind == SearchInputEvent::Kind::Changed)
                    set_settings_search_query(window, event.text, w, wcx);
                else
                    clear_settings_search(window, w, wcx);
            });
        });
}

// The system's close request goes through the window's own close; only a window whose state can
// no longer be reached closes at once.
uikit::Subscription intercept_system_close(Window& window, Context<SettingsWindow>& cx) {
    // Holds the state weakly, so the registered callback does not keep a closed window's state
    // alive.
    return window.on_window_should_close([weak = cx.weak_entity()](Window& w, uikit::App& app) {
        const auto handled = weak.update(app, [&](SettingsWindow& s, Context<SettingsWindow>& scx) {
            handle_settings_close_request(s, w, scx);
        });
        // True lets the system close the window. As long as the state was reached the answer is
        // false, and the closing is left to handle_settings_close_request, which may have to wait
        // for saves.
        return !handled.has_value();
    });
}

uikit::Task<void> settings_window_ticker(uikit::WindowHandle<SettingsWindow> handle,
                                         uikit::AsyncApp& cx) {
    for (;;) {
        // The wait comes first, so the first tick falls one period after the start. Each wait
        // begins after the previous tick's work, so the ticks never pile up behind a slow one.
        co_await cx.app().foreground().timer(kTickerPeriod);
        const auto ticked = handle.update(
            cx.app(), [](SettingsWindow& window, Window& w, Context<SettingsWindow>& wcx) {
                settings_window_tick(window, w, wcx);
                release_topmost_without_history(window.environment.host, w);
            });
        // The update fails once the window is gone. This is the loop's only exit, and it ends the
        // detached task.
        if (!ticked)
            co_return;
    }
}

// The first page of a new window for the requested page: "system" and "homeGlobal" show the
// Global page with the System reveal asked for; a page the list does not hold, or none, the
// list's first page.
std::pair<std::string, bool> first_page(const std::vector<SettingsCategory>& pages,
                                        const std::optional<std::string>& requested) {
    // Used for the aliases as well as for plain ids, so a page that is not in the list is never
    // returned while the list has entries.
    const auto listed = [&](std::string_view id) {
        return std::ranges::find(pages, id, &SettingsCategory::id) != pages.end();
    };
    // An empty list still needs a page to start with, and "global" is the fallback.
    const std::string first = pages.empty() ? std::string("global") : pages.front().id;
    if (!requested)
        return {first, false};
    // With the list {A, global}, "system" gives {"global", true}, "global" gives {"global", false}
    // and an unknown id gives {"A", false}. The reveal is requested even if "global" is not
    // listed.
    if (*requested == "system" || *requested == "homeGlobal")
        return {listed("global") ? std::string("global") : first, true};
    return {listed(*requested) ? *requested : first, false};
}

}  // namespace

const ThemeTokens& SettingsWindow::theme() const {
    // Reads the effective tokens, which hold the glass colours while a background is set, and not
    // the base tokens.
    return dark ? effective_tokens.themes.dark : effective_tokens.themes.light;
}

uikit::AnyElement SettingsWindow::render(Window& window, Context<SettingsWindow>& cx) {
    return render_settings_window(*this, window, cx);
}

std::optional<uikit::WindowHandle<SettingsWindow>> live_settings_window(
    const SettingsWindowSlot& slot, uikit::App& app) {
    // The slot can still hold the handle of a closed window. It is not cleared here;
    // open_or_focus_settings_window overwrites it when it opens the next one.
    if (slot.window && slot.window->is_open(app))
        return slot.window;
    return std::nullopt;
}

std::string settings_window_title() {
    return std::string(process_ui_text("Quillmarsh 设置", "Quillmarsh Settings"));
}

uikit::WindowOptions settings_window_options(const DesignTokens& tokens) {
    const SettingsTokens& metrics = tokens.settings;
    // The width is capped at 640 and the height raised to at least 600, and the minimum sizes win
    // over both. Metrics of 900 by 500 with minimums of 480 by 400 give 640 by 600; a minimum
    // width of 700 would give 700.
    return form_window_options(
        metrics,
        uikit::Size{std::max(std::min(metrics.width, 640.0f), metrics.min_width),
                    std::max(std::max(metrics.height, 600.0f), metrics.min_height)},
        "quillmarsh-settings", settings_window_title());
}

// Returns the error to show, or none. A live window is updated and presented again; otherwise a
// new one is opened and put into the slot.
std::optional<std::string> open_or_focus_settings_window(SettingsWindowSlot& slot, uikit::App& app,
                                                         const SettingsWindowEnvironment& env,
                                                         const DesignTokens& tokens, bool dark,
                                                         std::optional<std::string> page) {
    if (const auto live = live_settings_window(slot, app)) {
        auto focused = live->update(
            app,
            [&](SettingsWindow& window, Window& w,
                Context<SettingsWindow>& cx) -> std::optional<std::string> {
                window.base_tokens = tokens;
                window.dark = dark;
                // Reads base_tokens and dark, so it follows their assignment; it comes before the
                // page selection so that a page built there gets the new look.
                apply_settings_theme(window, w, cx);
                if (page)
                    select_settings_page(window, *page, w, cx);
                if (auto presented = present_settings_window(w, window.environment); !presented)
                    return std::move(presented.error());
                return std::nullopt;
            });
        // Empty when the window could not be updated although it counted as open. That is no
        // error: control falls through and a new window is opened.
        if (focused)
            return std::move(*focused);
    }

    uikit::WindowOptions options = settings_window_options(tokens);
    // Uses centered_size, so it must stay ahead of the move of options into open_window.
    options.bounds = remembered_settings_bounds(env, options.centered_size);
    auto opened =
        app.open_window<SettingsWindow>(std::move(options), [&](Window& window, uikit::App& a) {
            set_window_frame_style(window, WindowFrameStyle{.sizing_frame = true});
            install_frame_press_handling(window);
            return a.make<SettingsWindow>([&](Context<SettingsWindow>& cx) {
                return create_settings_window(env, tokens, dark, page, window, cx);
            });
        });
    if (!opened)
        return std::move(opened.error());
    // Stored before the presentation is tried. If that fails, the window is open all the same, and
    // the next call has to find it instead of opening a second one.
    slot.window = *opened;
    auto presented =
        opened->update(app, [&](SettingsWindow& window, Window& w, Context<SettingsWindow>&) {
            return present_settings_window(w, window.environment);
        });
    // Two failures are told apart here: the outer result says that the window could not be
    // reached, the inner one that the presentation could not be queued.
    if (!presented)
        return std::move(presented.error());
    if (!*presented)
        return std::move(presented->error());
    return std::nullopt;
}

// Runs while the window is being opened and returns its state by value. The first form is created
// and loaded before the state exists, then put into it with insert_settings_form; the steps after
// that need both the state and the form in place.
SettingsWindow create_settings_window(const SettingsWindowEnvironment& env,
                                      const DesignTokens& tokens, bool dark,
                                      std::optional<std::string> page, Window& window,
                                      Context<SettingsWindow>& cx) {
    uikit::App& app = cx.app();
    window.set_window_title(settings_window_title());
    register_native_window(window, *env.host);

    std::vector<SettingsCategory> pages = settings_page_catalogue();
    auto [chosen, reveal] = first_page(pages, page);
    // The data-location page has no form of its own configuration, so it starts with the "global"
    // form behind it and gets its data page further down.
    const std::string config_id = chosen == "dataLocation" ? std::string("global") : chosen;
    uikit::Entity<SettingsForm> first =
        new_settings_form(app, window.handle(), env.host, tokens, dark, std::nullopt);
    load_settings_form_config(first, config_id, window, app);
    // A second handle to the same form: this one is moved into the state, while the first is still
    // needed for insert_settings_form.
    uikit::Entity<SettingsForm> current = first;
    uikit::Entity<SearchInput> search_input = new_window_search_input(tokens, dark, app);

    // The effective tokens start as a copy of the base ones, since no background is known yet. The
    // ticker language starts as the current one, so the first tick does not relabel forms that
    // were just built.
    SettingsWindow state{
        .environment = env,
        .base_tokens = tokens,
        .dark = dark,
        .effective_tokens = tokens,
        .categories = std::move(pages),
        .active_category = chosen,
        .current_form = std::move(current),
        .system_reveal_pending = reveal,
        .search_input = std::move(search_input),
        .ticker_language = current_form_language(),
    };
    // The subscriptions are kept in the state, so they last as long as the window's state does.
    state.subscriptions.push_back(subscribe_search_input(state.search_input, window.handle(), cx));
    state.subscriptions.push_back(intercept_system_close(window, cx));
    state.subscriptions.push_back(remember_settings_bounds(window, env));
    // The task holds only the window's handle, so it does not keep the state alive, and being
    // detached it has to end itself when the window is gone.
    app.spawn([handle = uikit::WindowHandle<SettingsWindow>(window.id())](uikit::AsyncApp& acx) {
           return settings_window_ticker(handle, acx);
       })
        .detach();

    insert_settings_form(state, config_id, first, window, cx);
    if (chosen == "dataLocation")
        ensure_data_page(state, window, cx);
    ensure_home_global_form(state, window, cx);
    // May come too early for the section to be shown; settings_window_tick makes the same call on
    // each tick.
    try_reveal_system_section(state, window, cx);
    return state;
}

void set_settings_window_appearance(SettingsWindow& window,
                                    std::shared_ptr<const LoadedBackground> background,
                                    WindowBackgroundSettings appearance, DesignTokens tokens,
                                    bool dark, Window& w, Context<SettingsWindow>& cx) {
    // A window on its way out keeps its old look; restyling its forms would be wasted work.
    if (window.closing)
        return;
    window.background = std::move(background);
    window.appearance = std::move(appearance);
    // Only the base tokens are replaced here. The effective ones and the palettes are derived from
    // them by apply_settings_theme, which must therefore come last.
    window.base_tokens = std::move(tokens);
    window.dark = dark;
    apply_settings_theme(window, w, cx);
}

// Derives the effective tokens and palettes first, then passes them to the forms, the data page
// and the search input. Call it after any change to base_tokens, dark, background or appearance;
// those changes alone alter nothing on screen.
void apply_settings_theme(SettingsWindow& window, Window& w, Context<SettingsWindow>& cx) {
    uikit::App& app = cx.app();
    window.hover = widgets::SettingsControlMotion{};
    // Each run starts from the base tokens, so the glass colours are never blended on top of the
    // glass colours of an earlier run.
    window.effective_tokens = window.base_tokens;
    if (window.background) {
        const std::uint8_t blend = window.appearance.blend;
        ThemeVariants& themes = window.effective_tokens.themes;
        // Both variants are converted, not just the current one, because the palette pair below is
        // built from light and dark together.
        themes.light = glass_theme_colors(window.base_tokens.themes.light, blend);
        themes.dark = glass_theme_colors(window.base_tokens.themes.dark, blend);
        window.palette_pair =
            derive_translucent_palette_pair(window.base_tokens.themes.light, themes.light,
                                            window.base_tokens.themes.dark, themes.dark, blend);
    } else {
        // An empty pair has its present flag unset, so palettes_of gives none and the translucent
        // palettes of a removed background do not linger.
        window.palette_pair = TranslucentPalettePair{};
    }
    const std::optional<TranslucentPalettePair> palettes = palettes_of(window);
    for (auto& [id, form] : window.forms) {
        form.update(app, [&](SettingsForm& f, Context<SettingsForm>& fcx) {
            set_settings_form_look(f, window.effective_tokens, window.dark, palettes, w, fcx);
        });
    }
    if (window.data_page)
        window.data_page->set_look(window.effective_tokens, window.dark, app);
    // Depends on palette_pair and on the effective tokens through theme(), so it cannot be taken
    // before both are set.
    const SettingsControlPalette palette = settings_window_palette(window);
    window.search_input.update(app, [&](SearchInput& input, Context<SearchInput>& icx) {
        color_search_input(input, palette, window.theme());
        icx.notify();
    });
    cx.notify();
}

SettingsControlPalette settings_window_palette(const SettingsWindow& window) {
    return settings_palette_for(&window.palette_pair, window.dark, window.theme());
}

bool settings_has_pending_writes(const SettingsWindow& window, const uikit::App& app) {
    const bool forms_write = std::ranges::any_of(window.forms, [&](const auto& entry) {
        return settings_form_saving(entry.second.read(app));
    });
    // A running data operation counts as a pending write, so the status bar shows the saving text
    // for it too. The data page may not exist, hence the test before the call.
    return forms_write || (window.data_page && window.data_page->data_operation_running());
}

// Most of the body runs only when the language has changed since the last tick; the search refresh
// and the System reveal are tried on every tick.
void settings_window_tick(SettingsWindow& window, Window& w, Context<SettingsWindow>& cx) {
    uikit::App& app = cx.app();
    const std::uint8_t language = current_form_language();
    if (language != window.ticker_language) {
        window.categories = settings_page_catalogue();
        w.set_window_title(settings_window_title());
        for (auto& [id, form] : window.forms) {
            form.update(app, [&](SettingsForm& f, Context<SettingsForm>& fcx) {
                // Forms without a configuration id are skipped, and so are those already in the
                // new language, which would otherwise be relabelled a second time.
                if (!f.config_id.empty() && f.language != language)
                    relabel_settings_form(f, w, fcx);
            });
        }
        window.search_input.update(app,
                                   [](SearchInput&, Context<SearchInput>& icx) { icx.notify(); });
        start_settings_schema_load(window, w, cx);
        cx.notify();
    }
    run_deferred_search_refresh(window, w, cx);
    try_reveal_system_section(window, w, cx);
    // Set at the end, after the work for the new language is done, so that the next tick finds no
    // difference and does not repeat it.
    window.ticker_language = language;
}

void navigate_settings_window(SettingsWindow& window, std::string route, Window& w,
                              Context<SettingsWindow>& cx) {
    // Worked out before the route is moved into pending_request below. An unknown route returns at
    // once and leaves the page, a pending reveal and an earlier request as they were.
    const std::optional<std::string> page = settings_page_for_route(route);
    if (!page)
        return;
    // A System reveal left over from before would otherwise still be tried by the ticker and could
    // pull the view away from the requested place.
    cancel_system_reveal(window);
    window.pending_request = std::move(route);
    select_settings_page(window, *page, w, cx);
    // Selecting a page need not take effect at once. The request is applied only if the window is
    // not leaving and the page, after its alias is resolved, is the active one; otherwise this
    // function leaves it in pending_request.
    if (!window.leaving() && settings_page_alias(*page) == window.active_category)
        apply_pending_page_request(window, w, cx);
}

}  // namespace qm
