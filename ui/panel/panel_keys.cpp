#include "ui/panel/panel_keys.h"

#include "core/commands/service/window_state/window_state_commands.h"
#include "ui/native/focus_handoff.h"
#include "ui/panel/panel_drag.h"
#include "ui/panel/panel_invocation.h"
#include "ui/panel/panel_navigation.h"
#include "ui/panel/panel_page_loading.h"
#include "ui/panel/panel_presentation.h"
#include "ui/panel/panel_settings_page.h"
#include "ui/panel/panel_wiring.h"

namespace qm {

using uikit::Context;
using uikit::Window;

namespace {

bool item_is_folder(const Json& item) {
    const auto it = item.find("isFolder");
    return it != item.end() && it->is_boolean() && it->get<bool>();
}

std::string item_id(const Json& item) {
    const auto it = item.find("id");
    return it != item.end() && it->is_string() ? it->get<std::string>() : std::string();
}

bool search_focused(const PanelWindow& panel, Window& window, uikit::App& app) {
    return panel.search_input && window.is_focused(app.read(*panel.search_input).focus_handle);
}

}  // namespace

std::vector<std::string> selected_panel_ids(const PanelWindow& panel, bool folders) {
    std::vector<std::string> ids;
    for (const Json& item : panel.page.visible_items) {
        const std::string id = item_id(item);
        if (panel.selection.selected.contains(id) && (folders || !item_is_folder(item)))
            ids.push_back(id);
    }
    return ids;
}

bool handle_panel_key_down(PanelWindow& panel, const uikit::KeyDownEvent& event, Window& window,
                           Context<PanelWindow>& cx) {
    uikit::App& app = cx.app();
    const uikit::Keystroke& stroke = event.keystroke;
    cancel_panel_hover(panel);
    if (stroke.key == "escape" &&
        cancel_panel_drag_on_escape(panel, window, app, panel_drag_handlers()))
        return true;
    if (panel.drag.handling)
        return true;
    if (panel.command.dialog || panel.settings.forms)
        return false;
    if (search_focused(panel, window, app))
        return false;

    const uikit::Modifiers& mods = stroke.modifiers;
    if (mods.control) {
        if (stroke.key == "a") {
            panel.selection.selected.clear();
            for (const Json& item : panel.page.visible_items)
                panel.selection.selected.insert(item_id(item));
            cx.notify();
            return true;
        }
        if (stroke.key == "c") {
            copy_selected_panel_items(panel, selected_panel_ids(panel, false), window, cx);
            return true;
        }
        if (stroke.key == "f") {
            if (auto focused = panel.host->request_focus(window); !focused) {
                panel.notice = std::move(focused.error());
                cx.notify();
            } else if (panel.search_input) {
                window.focus(app.read(*panel.search_input).focus_handle);
            }
            return true;
        }
        if (stroke.key == "z") {
            undo_panel_drag(panel, window, cx);
            return true;
        }
        return false;
    }
    if (mods.any())
        return false;
    if (event.is_held && (stroke.key == "enter" || stroke.key == "delete"))
        return true;
    if (stroke.key == "escape") {
        (void)panel.host->hide_surface("panel");
        return true;
    }
    if (stroke.key == "delete") {
        remove_panel_items(panel, selected_panel_ids(panel, true), window, cx);
        return true;
    }
    if (stroke.key == "backspace") {
        navigate_panel_back(panel, panel_overlays(panel), window, cx);
        return true;
    }
    static constexpr std::string_view kNavigation[] = {"up",   "down", "left", "right",
                                                       "home", "end",  "enter"};
    for (const std::string_view key : kNavigation) {
        if (stroke.key == key) {
            handle_panel_navigation_key(panel, key, std::nullopt, panel_overlays(panel),
                                        panel_navigation_handlers(), window, cx);
            return true;
        }
    }
    return false;
}

void close_panel(PanelWindow& panel, Window& window, Context<PanelWindow>& cx) {
    if (!is_panel_presentation_current(panel))
        return;
    cancel_panel_hover(panel);
    if (panel.settings.forms) {
        panel.settings.close_after_settings = PanelSettingsState::ClosePending{
            panel.presentation.reset_generation, panel.presentation.load_generation,
            panel.presentation.presentation_generation};
        request_panel_settings_leave(panel, window, cx);
    } else {
        (void)panel.host->hide_surface("panel");
    }
}

bool handle_panel_close_request(PanelWindow& panel, Window& window, Context<PanelWindow>& cx) {
    close_panel(panel, window, cx);
    return false;
}

}  // namespace qm
