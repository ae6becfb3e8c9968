#include "ui/panel/panel_show.h"

#include <array>
#include <cmath>
#include <utility>

#include "core/commands/service/window_state/window_state_commands.h"
#include "core/config/service/window_state_restore.h"
#include "core/config/ui_language/process_ui_language.h"
#include "core/favorites/panel/service/panel_input_session.h"
#include "core/favorites/panel/service/panel_window_state.h"
#include "core/input/service/ll_hooks.h"
#include "core/surface/service/surface_gates.h"
#include "core/surface/service/surface_queue_service.h"
#include "core/surface/surface_requests.h"
#include "core/util/json_params.h"
#include "core/util/route_query.h"
#include "ui/content_drag/drag_routing.h"
#include "ui/context_menu/menu_route_lease.h"
#include "ui/native/native_tasks.h"
#include "ui/native/tool_window.h"
#include "ui/panel/panel_dialog_editing.h"
#include "ui/panel/panel_drag.h"
#include "ui/panel/panel_invocation.h"
#include "ui/panel/panel_keys.h"
#include "ui/panel/panel_navigation.h"
#include "ui/panel/panel_page_loading.h"
#include "ui/panel/panel_presentation.h"
#include "ui/panel/panel_settings_page.h"
#include "ui/panel/panel_wiring.h"
#include "ui/theme/theme_colors.h"
#include "uikit/native_window.h"
#include "uikit/platform_queries.h"

namespace qm {

using uikit::Context;
using uikit::Window;

std::string panel_window_title() {
    return std::string(process_ui_text("Quillmarsh · 超级面板", "Quillmarsh · Favorite panel"));
}

uikit::WindowOptions panel_window_options() {
    uikit::WindowOptions options;
    options.show = false;
    options.focus = false;
    options.is_movable = true;
    options.is_resizable = true;
    options.is_minimizable = true;
    options.kind = uikit::WindowKind::Normal;
    // The panel draws its own caption (the header moves the window); its border sizes it.
    options.titlebar = false;
    options.background = uikit::WindowBackground::Opaque;
    options.centered_size =
        uikit::Size{static_cast<float>(kPanelShowWidth), static_cast<float>(kPanelShowHeight)};
    options.title = panel_window_title();
    options.app_id = "quillmarsh-panel";
    return options;
}

// ----- Inputs

void init_panel_window(PanelWindow& panel, Window& window, Context<PanelWindow>& cx) {
    uikit::App& app = cx.app();
    panel.window_ref = window.handle();
    panel.command.handlers = panel_command_handlers();
    panel.focus_handle = uikit::FocusHandle(app);
    panel.search_input = app.make<widgets::SearchInput>([](Context<widgets::SearchInput>& icx) {
        widgets::SearchInput input = widgets::new_search_input(icx.app());
        input.placeholder_by_language =
            std::array<std::string, 2>{"搜索当前目录", "Search this folder"};
        return input;
    });
    // The dialogs' name field names what it asks for, not the search the field's default
    // placeholder describes.
    panel.name_input = app.make<widgets::SearchInput>([](Context<widgets::SearchInput>& icx) {
        widgets::SearchInput input = widgets::new_search_input(icx.app());
        input.placeholder_by_language = std::array<std::string, 2>{"名称", "Name"};
        return input;
    });
    panel.text_input = app.make<widgets::MultilineInput>([](Context<widgets::MultilineInput>& icx) {
        return widgets::new_multiline_input(icx.app());
    });
    style_panel_inputs(panel, app);
    panel.subscriptions.push_back(cx.subscribe<widgets::SearchInputEvent>(
        *panel.search_input, [](PanelWindow& self, const uikit::Entity<widgets::SearchInput>&,
                                const widgets::SearchInputEvent& event, Context<PanelWindow>& pcx) {
            (void)self.window_ref.update(pcx.app(), [&](Window& w, uikit::App&) {
                if (event.kind == widgets::SearchInputEvent::Kind::Changed)
                    set_panel_search_text(self, event.text, w, pcx);
                else if (event.kind == widgets::SearchInputEvent::Kind::Submit)
                    activate_cursor_item(self, std::nullopt, w, pcx);
            });
        }));
    panel.subscriptions.push_back(cx.subscribe<widgets::SearchInputEvent>(
        *panel.name_input, [](PanelWindow& self, const uikit::Entity<widgets::SearchInput>&,
                              const widgets::SearchInputEvent& event, Context<PanelWindow>& pcx) {
            (void)self.window_ref.update(pcx.app(), [&](Window& w, uikit::App&) {
                handle_panel_name_input_event(self, event, w, pcx);
            });
        }));
    panel.subscriptions.push_back(cx.subscribe<widgets::MultilineInputEvent>(
        *panel.text_input,
        [](PanelWindow& self, const uikit::Entity<widgets::MultilineInput>&,
           const widgets::MultilineInputEvent& event, Context<PanelWindow>& pcx) {
            (void)self.window_ref.update(pcx.app(), [&](Window& w, uikit::App&) {
                handle_panel_text_input_event(self, event, w, pcx);
            });
        }));
}

void style_panel_inputs(PanelWindow& panel, uikit::App& app) {
    const ThemeTokens& theme = panel.dark ? panel.tokens.themes.dark : panel.tokens.themes.light;
    const uikit::Rgba background = theme_color_hsla(theme.search_background).to_rgba();
    const uikit::Rgba text = theme_color_hsla(theme.text).to_rgba();
    const uikit::Rgba muted = theme_color_hsla(theme.text_muted).to_rgba();
    const uikit::Rgba border = theme_color_hsla(theme.border_secondary).to_rgba();
    const uikit::Rgba selection = theme_color_hsla(theme.tab_active).to_rgba();
    const uikit::Rgba caret = theme_color_hsla(theme.accent).to_rgba();
    for (auto* input : {&panel.search_input, &panel.name_input}) {
        if (!*input)
            continue;
        (*input)->update(app, [&](widgets::SearchInput& field, Context<widgets::SearchInput>& icx) {
            field.background_color = background;
            field.text_color = text;
            field.placeholder_color = muted;
            field.border_color = border;
            field.selection_color = selection;
            field.caret_color = caret;
            field.last_layout.reset();
            icx.notify();
        });
    }
    if (panel.text_input)
        panel.text_input->update(
            app, [&](widgets::MultilineInput& field, Context<widgets::MultilineInput>& icx) {
                field.background_color = background;
                field.text_color = text;
                field.selection_color = selection;
                field.caret_color = caret;
                field.layout_current = false;
                icx.notify();
            });
}

void set_panel_inputs_writable(PanelWindow& panel, uikit::App& app) {
    if (panel.name_input)
        panel.name_input->update(
            app, [](widgets::SearchInput& field, Context<widgets::SearchInput>& icx) {
                field.edit.read_only = false;
                icx.notify();
            });
    if (panel.text_input)
        panel.text_input->update(
            app, [](widgets::MultilineInput& field, Context<widgets::MultilineInput>& icx) {
                field.edit.read_only = false;
                icx.notify();
            });
}

// ----- Appearance

namespace {

// neutralActive of a frosted window: its alpha scaled by 0.74 x (1 - 0.85 x blend / 100).
std::string frosted_neutral_active(const std::string& color, std::uint8_t blend) {
    uikit::Hsla hsla = theme_color_hsla(color);
    float alpha = std::isfinite(hsla.a) ? std::clamp(hsla.a, 0.0f, 1.0f) : 0.0f;
    alpha *= 0.74f * (1.0f - static_cast<float>(blend) * 0.85f / 100.0f);
    hsla.a = alpha;
    const uikit::Rgba rgba = hsla.to_rgba();
    return format_hex_rgba(HexComponents{rgba.r * 255.0, rgba.g * 255.0, rgba.b * 255.0,
                                         std::clamp(alpha * 255.0, 0.0, 255.0)});
}

}  // namespace

void refresh_panel_appearance(PanelWindow& panel, uikit::App& app) {
    DesignTokens tokens = panel.window_tokens;
    if (panel.background_image) {
        const std::uint8_t blend = panel.background_settings.blend;
        for (ThemeTokens* theme : {&tokens.themes.light, &tokens.themes.dark}) {
            const std::string neutral = theme->neutral_active;
            *theme = glass_theme_colors(*theme, blend);
            theme->neutral_active = frosted_neutral_active(neutral, blend);
        }
    }
    panel.tokens = std::move(tokens);
    style_panel_inputs(panel, app);
}

void set_panel_appearance(PanelWindow& panel, std::shared_ptr<const LoadedBackground> image,
                          const WindowBackgroundSettings& settings, const DesignTokens& tokens,
                          bool dark, uikit::App& app) {
    panel.background_image = std::move(image);
    panel.background_settings = settings;
    panel.window_tokens = tokens;
    panel.dark = dark;
    refresh_panel_appearance(panel, app);
}

// ----- Show

namespace {

// The guard of the show's native tasks: the host still shows presentation `generation`.
NativeTaskGuardRef panel_presentation_guard(std::shared_ptr<const FavoritePanelHost> host,
                                            std::uint64_t generation) {
    return NativeTaskGuard::make(
        [host, generation] {
            const PanelHostView state = read_panel_host_state(host->panel_state_json());
            return state.visible && state.presentation_generation == generation;
        },
        nullptr);
}

// The page target of the show: the route's favorId and folderId, else the host's folder.
void take_panel_page_target(PanelWindow& panel, const Json& host_state) {
    if (const std::optional<std::string> route = panel.host->take_surface_route("panel")) {
        std::string favorite;
        std::optional<std::string> folder;
        if (const std::size_t question = route->find('?'); question != std::string::npos) {
            for (auto& [key, value] : parse_route_query_pairs(route->substr(question + 1))) {
                if (key == "favorId")
                    favorite = std::move(value);
                else if (key == "folderId")
                    folder = std::move(value);
            }
        }
        panel.page.favorite_id = std::move(favorite);
        panel.page.folder_id = std::move(folder);
        return;
    }
    if (const auto it = host_state.find("folderId"); it != host_state.end() && it->is_string()) {
        panel.page.favorite_id = it->get<std::string>();
        panel.page.folder_id.reset();
    }
}

// The bounds task: the client area 420 x 520 logical pixels at `position` (physical pixels),
// or where the window is.
NativeTaskFn panel_bounds_task(std::optional<ScreenPoint> position) {
    return [position](Window& window) -> NativeResult {
        auto native = owned_window_hwnd(window);
        if (!native)
            return std::unexpected(std::move(native.error()));
        const double scale = window.scale_factor();
        uikit::PhysicalBounds bounds = (*native)->physical_bounds();
        bounds.width = static_cast<std::int32_t>(std::lround(kPanelShowWidth * scale));
        bounds.height = static_cast<std::int32_t>(std::lround(kPanelShowHeight * scale));
        if (position) {
            bounds.x = position->x;
            bounds.y = position->y;
        }
        return (*native)->set_physical_bounds_in_work_area(bounds);
    };
}

}  // namespace

Expected<void, std::string> present_panel_window(PanelWindow& panel, const DesignTokens& tokens,
                                                 bool dark, Window& window,
                                                 Context<PanelWindow>& cx) {
    uikit::App& app = cx.app();
    const Json first = panel.host->panel_state_json();
    if (!read_panel_host_state(first).visible)
        return {};

    // 1. The history window's tokens and theme; 2. the presentation the show displays.
    panel.window_tokens = tokens;
    panel.dark = dark;
    refresh_panel_appearance(panel, app);
    const Json state = panel.host->panel_state_json();
    const std::uint64_t generation = read_panel_host_state(state).presentation_generation;
    NativeTaskGuardScope context(
        app, push_native_task_guard(app, panel_presentation_guard(panel.host, generation)));

    // 3. No taskbar entry; the window known to the host and its moves reported.
    if (auto posted = post_native_window_task(
            window, [](Window& w) -> NativeResult { return apply_tool_window_style(w); });
        !posted)
        return posted;
    auto x11 = owned_x11_window(window);
    if (!x11)
        return std::unexpected(std::move(x11.error()));
    panel.window_handle = static_cast<std::int64_t>(*x11);
    panel.host->set_panel_window_handle(static_cast<WindowHandle>(*x11));
    track_window_moves(window);
    if (!panel.host->headless() && panel.window_handle != 0)
        register_window_move_listener(
            window, std::make_shared<PanelMoveListener>(panel.window_states, panel.host));

    // 4. No routed keys until the panel reports ready; a drag of the last showing ends.
    panel.host->set_panel_ready_flag(false);
    if (panel.drag.handling) {
        cancel_content_drag(window, app);
        end_panel_drag(panel, window, app, panel_drag_handlers());
    }
    panel.presentation.presenting = true;
    ++panel.presentation.reset_generation;
    ++panel.presentation.command_generation;
    panel.command.in_flight = false;
    set_panel_inputs_writable(panel, app);
    panel.presentation.ready = false;
    panel.presentation.presentation_generation = generation;
    dismiss_panel_menu(panel, app);
    close_panel_dialog(panel, window, cx);
    if (panel.settings.forms)
        tell_panel_window_state(panel, "setSpaOverlayOpen", true);

    // 5. Shown without taking the keyboard, near the pointer or where it was saved.
    if (auto posted = post_noactivate_policy(window, true); !posted)
        return posted;
    panel.presentation.applied_no_activate = PanelNoActivate::True;
    std::optional<ScreenPoint> saved;
    if (panel.window_states) {
        if (const auto placement = panel.host->restore_surface_window_state(
                *panel.window_states, "panel", LogicalSize{kPanelShowWidth, kPanelShowHeight})) {
            if (placement->position_kind == SavedPlacement::PositionKind::Physical) {
                saved = ScreenPoint{placement->x, placement->y};
            } else if (placement->position_kind == SavedPlacement::PositionKind::Logical) {
                const double scale = window.scale_factor();
                saved = ScreenPoint{static_cast<std::int32_t>(std::lround(placement->x * scale)),
                                    static_cast<std::int32_t>(std::lround(placement->y * scale))};
            }
        }
    }
    const std::optional<ScreenPoint> near = place_window_near_cursor(
        panel.host->take_panel_show_location(), kPanelShowWidth, kPanelShowHeight);
    if (auto posted = post_native_window_task(window, panel_bounds_task(near ? near : saved));
        !posted)
        return posted;
    if (auto posted = post_topmost_without_activation(window, false, false); !posted)
        return posted;

    // 6. The page the show asks for, with an empty search.
    take_panel_page_target(panel, state);
    panel.page.search_text.clear();
    if (panel.search_input)
        panel.search_input->update(
            app, [](widgets::SearchInput& input, Context<widgets::SearchInput>& icx) {
                widgets::set_input_text(input, "", icx);
            });
    reload_panel_page(panel, window, cx);
    return {};
}

// ----- Host requests

namespace {

bool payload_names_panel(const SurfaceRequest& request) {
    return request_surface_name(request) == std::optional<std::string>("panel");
}

std::optional<std::uint64_t> released_owner_token(const SurfaceRequest& request) {
    const Json& payload = request.payload;
    if (!payload.is_object())
        return std::nullopt;
    const auto it = payload.find("owner_id");
    if (it == payload.end() || !it->is_number_integer())
        return std::nullopt;
    return it->get<std::uint64_t>();
}

std::optional<std::string> routed_key_name(const SurfaceRequest& request) {
    if (!request.payload.is_object())
        return std::nullopt;
    const auto it = request.payload.find("key");
    if (it == request.payload.end() || !it->is_string())
        return std::nullopt;
    return it->get<std::string>();
}

// A keystroke of the panel's own key handling that the host took for it (Ctrl+Z, Delete, ...).
std::optional<uikit::KeyDownEvent> routed_keystroke(const SurfaceRequest& request) {
    const Json* key = json_member(request.payload, "keystroke");
    if (key == nullptr || !key->is_string())
        return std::nullopt;
    uikit::Keystroke keystroke;
    keystroke.key = key->get<std::string>();
    keystroke.modifiers.control = bool_member(request.payload, "ctrl").value_or(false);
    return uikit::KeyDownEvent{std::move(keystroke),
                               bool_member(request.payload, "repeat").value_or(false)};
}

}  // namespace

void apply_panel_surface_request(PanelWindow& panel, const SurfaceRequestEnvelope& envelope,
                                 Window& window, Context<PanelWindow>& cx) {
    using K = SurfaceRequestKind;
    uikit::App& app = cx.app();
    if (!panel.host->should_apply_surface_request(envelope))
        return;
    NativeTaskGuardScope context(app, panel.host->push_surface_request_context(app, envelope));
    const SurfaceRequest& request = envelope.request;
    const auto kind = static_cast<K>(request.kind);
    if (panel.drag.handling) {
        if (kind == K::PanelNavigateBack || kind == K::PanelRefresh ||
            kind == K::PanelOpenSettings || kind == K::PanelRoutedKey)
            return;
        if (kind == K::BeginWindowDrag) {
            if (!payload_names_panel(request))
                cx.notify();
            return;
        }
    }
    switch (kind) {
        case K::BeginWindowDrag:
            if (payload_names_panel(request)) {
                if (auto posted = panel.host->post_caption_drag_task(window, "panel"); !posted)
                    panel.notice = posted.error();
            }
            break;
        case K::RouteOwnerReleased:
            if (panel.menu.target && released_owner_token(request) == panel.menu.target->token)
                dismiss_panel_menu(panel, app);
            break;
        case K::PanelNavigateBack:
            if (panel.settings.forms)
                request_panel_settings_leave(panel, window, cx);
            else
                navigate_panel_back(panel, panel_overlays(panel), window, cx);
            break;
        case K::PanelRefresh:
            if (!panel.command.dialog && !panel.command.in_flight && !panel.settings.forms)
                reload_panel_page(panel, window, cx);
            else
                panel.page.reload_pending = true;
            break;
        case K::PanelOpenSettings:
            open_panel_settings(panel, window, cx);
            break;
        case K::SurfaceRoutingActivated:
            if (payload_names_panel(request) && panel.host->is_surface_activation_target("panel")) {
                auto posted = post_noactivate_policy(window, false);
                if (posted) {
                    posted = post_native_window_task(window, [](Window& w) -> NativeResult {
                        return bring_window_to_foreground(w);
                    });
                }
                if (!posted)
                    panel.notice = posted.error();
            }
            break;
        case K::PanelRoutedKey:
            if (const std::optional<uikit::KeyDownEvent> keystroke = routed_keystroke(request))
                (void)handle_panel_key_down(panel, *keystroke, window, cx);
            else if (const auto key = routed_key_name(request))
                handle_panel_navigation_key(panel, *key, envelope, panel_overlays(panel),
                                            panel_navigation_handlers(), window, cx);
            break;
        default:
            break;
    }
    cx.notify();
}

// ----- Reset and teardown

void reset_panel_presentation(PanelWindow& panel, Window& window, Context<PanelWindow>& cx) {
    uikit::App& app = cx.app();
    // 1. The drag, without restoring what it changed.
    reset_panel_drag_state(panel, window);
    panel.pending_search_text.reset();
    // 2.-3. Not presenting; commands and loads of this showing retire.
    panel.presentation.presenting = false;
    rebind_panel_drop_route(panel, app);
    panel.command.in_flight = false;
    ++panel.presentation.command_generation;
    ++panel.presentation.reset_generation;
    ++panel.presentation.load_generation;
    set_panel_inputs_writable(panel, app);
    // 5. The load and its leftovers.
    panel.page.load_task = {};
    panel.page.page_loading = false;
    panel.page.pending_result.reset();
    panel.page.saved_view.reset();
    panel.page.reload_pending = false;
    panel.command.overlay_mark = false;
    panel.drag.handling = false;
    panel.click_suppression_deadline.reset();
    // 6. The host forwards nothing until the next show is ready.
    panel.host->set_panel_ready_flag(false);
    // 7.-8. Menu, dialog and pictures.
    dismiss_panel_menu(panel, app);
    close_panel_dialog(panel, window, cx);
    panel.page.image_cache.clear();
    panel.page.image_tasks.clear();
    panel.tiles.hovered_tiles.clear();
    panel.tiles.tile_tweens.clear();
    cx.notify();
}

void release_panel_window(PanelWindow& panel) {
    if (panel.interactions && panel.interactions->attached())
        panel.interactions->cancel_owner_hover();
    clear_hover_bindings(panel.hover_bindings);
    panel.interactions.reset();
    if (panel.window_handle != 0) {
        panel.host->forget_panel_window(static_cast<WindowHandle>(panel.window_handle));
    }
    if (const auto target = std::exchange(panel.menu.target, std::nullopt))
        (void)panel.host->release_input_route_lease(target->token);
}

// ----- Pin and moves

void toggle_panel_pin(PanelWindow& panel, Context<PanelWindow>& cx) {
    if (panel.interactions && panel.interactions->attached())
        panel.interactions->cancel_owner_hover();
    clear_hover_bindings(panel.hover_bindings);
    const Json state = panel.host->panel_host_state_json();
    const auto it = state.find("isPinned");
    const bool pinned = it != state.end() && it->is_boolean() && it->get<bool>();
    tell_panel_window_state(panel, "setPinned", !pinned);
    cx.notify();
}

PanelMoveListener::PanelMoveListener(std::weak_ptr<WindowStateStore> window_states,
                                     std::shared_ptr<const FavoritePanelHost> host)
    : window_states_(std::move(window_states)), host_(std::move(host)) {}

void PanelMoveListener::moving_changed(bool moving) {
    if (const auto store = window_states_.lock())
        (void)host_->handle_window_state_command(*store, "setSpaOverlayOpen", moving, "panel");
}

}  // namespace qm
