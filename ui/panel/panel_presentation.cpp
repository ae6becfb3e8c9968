/*
 * Ties the panel view to the host's current presentation and cleans up when the page or menu
 * changes. read_panel_host_state turns the host's JSON into plain values, which
 * is_panel_presentation_current compares with the view's own generation and window handle.
 * Changing the drop route first takes down the hover preview, then stores a new page generation
 * and passes it to the native interactions. Dismissing the menu raises its own, separate
 * generation.
 */
#include "ui/panel/panel_presentation.h"

#include <limits>

#include "core/commands/service/window_state/window_state_commands.h"
#include "core/favorites/panel/service/panel_input_session.h"
#include "ui/context_menu/menu_route_lease.h"

namespace qm {

PanelHostView read_panel_host_state(const Json& state) {
    PanelHostView view;
    if (!state.is_object())
        return view;
    if (const auto it = state.find("visible"); it != state.end() && it->is_boolean())
        view.visible = it->get<bool>();
    if (const auto it = state.find("noFocus"); it != state.end() && it->is_boolean())
        view.no_focus = it->get<bool>();
    // A non-negative integer is an unsigned one whichever way the JSON value stores it (a
    // parsed 12 is unsigned, a built Json(12) signed).
    if (const auto it = state.find("presentationGeneration"); it != state.end()) {
        if (it->is_number_unsigned())
            view.presentation_generation = it->get<std::uint64_t>();
        else if (it->is_number_integer() && it->get<std::int64_t>() >= 0)
            view.presentation_generation = static_cast<std::uint64_t>(it->get<std::int64_t>());
    }
    if (const auto it = state.find("hwnd"); it != state.end()) {
        if (it->is_number_unsigned()) {
            const auto value = it->get<std::uint64_t>();
            // An unsigned value above the signed maximum, 9223372036854775807, would not keep its
            // value in the cast, so hwnd stays 0.
            if (value <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
                view.hwnd = static_cast<std::int64_t>(value);
        } else if (it->is_number_integer()) {
            view.hwnd = it->get<std::int64_t>();
        }
    }
    return view;
}

void tell_panel_window_state(PanelWindow& panel, std::string_view command, bool value) {
    if (panel.window_states) {
        (void)panel.host->handle_window_state_command(*panel.window_states, command, value,
                                                      "panel");
    }
}

bool is_panel_presentation_current(const PanelWindow& panel) {
    // The view's own flag is tested first, so a view that presents nothing never queries the host.
    if (!panel.presentation.presenting)
        return false;
    const PanelHostView host = read_panel_host_state(panel.host->panel_state_json());
    return host.visible &&
           host.presentation_generation == panel.presentation.presentation_generation &&
           host.hwnd == panel.window_handle;
}

namespace {

NativePageKey panel_page_route(const PanelWindow& panel) {
    // The shown folder names the page; the favorite's id stands in when the root itself is shown.
    return NativePageKey{
        .page_id = panel.page.folder_id.value_or(panel.page.favorite_id),
        .surface = "panel",
        .scope = -1,
    };
}

}  // namespace

void cancel_panel_hover(PanelWindow& panel) {
    if (panel.interactions && panel.interactions->attached())
        panel.interactions->cancel_owner_hover();
    clear_hover_bindings(panel.hover_bindings);
}

void rebind_panel_drop_route(PanelWindow& panel, uikit::App& app) {
    const bool attached = panel.interactions && panel.interactions->attached();
    cancel_panel_hover(panel);
    // Stored before the native update below, which passes this same value on, so that panel and
    // interactions agree on the generation.
    panel.drop_route_generation = next_page_generation(app);
    panel.system_drag_hover.reset();
    panel.drag.system_drag_out = false;
    if (attached)
        (void)panel.interactions->update_native_interaction_page(panel.drop_route_generation, false,
                                                                 panel_page_route(panel));
}

void dismiss_panel_menu(PanelWindow& panel, uikit::App& app) {
    if (panel.interactions && panel.interactions->attached()) {
        if (const auto owner = panel.interactions->hover_owner())
            (void)owner->registry().set_hover_owner_suppressed(*owner, false);
    }
    // Raised even when no menu is open, so a generation noted before this call no longer matches.
    ++panel.presentation.menu_generation;
    // The exchange empties the target as it reads it, so a second dismissal finds none and cannot
    // release the same token twice.
    if (const auto target = std::exchange(panel.menu.target, std::nullopt))
        (void)panel.host->release_input_route_lease(target->token);
    hide_context_menu_popup(panel.menu.popup, app);
}

}  // namespace qm
