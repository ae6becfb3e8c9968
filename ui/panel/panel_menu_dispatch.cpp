#include "ui/panel/panel_menu_dispatch.h"

#include "ui/panel/panel_page_records.h"

#include <filesystem>
#include <type_traits>
#include <utility>

#include "core/config/ui_language/process_ui_language.h"
#include "core/config/ui_language/unavailable.h"
#include "core/util/path.h"
#include "ui/context_menu/menu_route_lease.h"
#include "ui/panel/panel_presentation.h"

namespace qm {
namespace {

using uikit::App;
using uikit::Context;
using uikit::Window;

const Json* file_paths_of(const Json& tree, std::string_view item_id) {
    const Json* item = panel_tree_item(tree, item_id);
    if (item == nullptr)
        return nullptr;
    const auto paths = item->find("filePaths");
    if (paths == item->end() || !paths->is_array() || paths->empty())
        return nullptr;
    return &*paths;
}

void report_unavailable(PanelWindow& panel, std::string_view operation) {
    panel.notice = operation_unavailable_message(operation);
}

// Runs the handler, or tells on the notice that its operation is not there.
template <class... Args>
void run_action(const std::type_identity_t<PanelMenuAction<Args...>>& action,
                std::string_view operation, PanelWindow& panel, Window& window,
                Context<PanelWindow>& cx, Args... args) {
    if (!action) {
        report_unavailable(panel, operation);
        return;
    }
    action(panel, std::move(args)..., window, cx);
}

bool is_dialog_id(std::string_view id) {
    return id == "move" || id == "rename" || id == "delete" || id == "add-text" ||
           id == "add-batch-text" || id == "new-folder" || id == "new-root-folder";
}

std::vector<std::string> non_folder_ids(const PanelWindow& panel,
                                        const std::vector<std::string>& ids) {
    std::vector<std::string> kept;
    for (const std::string& id : ids) {
        if (!favorite_is_folder(panel.page.tree, id))
            kept.push_back(id);
    }
    return kept;
}

// The dialog opens once the update that chose it has ended (the popup's click is still being
// dispatched), in the panel view if it is still there.
void defer_menu_dialog(PanelWindow& panel, std::string id, std::vector<std::string> ids,
                       const PanelMenuActions& actions, Window& window, Context<PanelWindow>& cx) {
    if (!actions.open_dialog) {
        report_unavailable(panel, "Opening a panel dialog");
        return;
    }
    cx.app().defer([self = cx.weak_entity(), handle = window.handle(), open = actions.open_dialog,
                    id = std::move(id), ids = std::move(ids),
                    key = panel.presentation_key()](App& app) mutable {
        (void)handle.update(app, [&](Window& w, App& a) {
            (void)self.update(a, [&](PanelWindow& p, Context<PanelWindow>& pcx) {
                open(p, std::move(id), std::move(ids), key, w, pcx);
            });
        });
    });
}

void run_path_command(PanelWindow& panel, std::string_view id, const std::vector<std::string>& ids,
                      const PanelMenuActions& actions, Window& window, Context<PanelWindow>& cx) {
    if (ids.empty())
        return;
    const std::optional<std::string> path = first_favorite_file_path(panel.page.tree, ids.front());
    if (!path)
        return;
    if (id == "open-file") {
        run_action(actions.open_path, "Opening a file", panel, window, cx, *path);
        return;
    }
    std::string shown = id == "reveal-folder" ? panel_reveal_folder_path(*path) : *path;
    run_action(actions.reveal_path, "Revealing a file", panel, window, cx, std::move(shown));
}

void run_menu_command(PanelWindow& panel, std::string_view id, std::vector<std::string> ids,
                      const PanelMenuActions& actions, Window& window, Context<PanelWindow>& cx) {
    if (id == "paste" || id == "copy-only") {
        std::vector<std::string> items = non_folder_ids(panel, ids);
        if (items.empty())
            return;
        if (id == "paste")
            run_action(actions.paste_items, "Pasting favorites", panel, window, cx,
                       std::move(items));
        else
            run_action(actions.copy_items, "Copying favorites", panel, window, cx,
                       std::move(items));
        return;
    }
    if (id == "open-file" || id == "reveal-file" || id == "reveal-folder") {
        run_path_command(panel, id, ids, actions, window, cx);
        return;
    }
    if (is_dialog_id(id)) {
        defer_menu_dialog(panel, std::string(id), std::move(ids), actions, window, cx);
        return;
    }
    if (id == "refresh") {
        run_action(actions.reload_page, "Reloading the panel", panel, window, cx);
        return;
    }
    if (id == "undo-drag") {
        run_action(actions.undo_drag, "Undoing the last organization", panel, window, cx);
        return;
    }
    if (id == "add-link") {
        run_action(actions.add_browser_link, "Adding the browser tab", panel, window, cx,
                   panel_current_folder_id(panel));
        return;
    }
    if (id == "add-clipboard") {
        run_action(actions.add_from_clipboard, "Adding the clipboard", panel, window, cx,
                   panel_current_folder_id(panel), std::optional<std::string>());
        return;
    }
    if (id == "clipboard-text" || id == "clipboard-files" || id == "clipboard-action") {
        std::optional<std::string> key(id.substr(std::string_view("clipboard-").size()));
        run_action(actions.add_from_clipboard, "Adding the clipboard", panel, window, cx,
                   panel_current_folder_id(panel), std::move(key));
        return;
    }
    if (id == "add-files" || id == "add-directories") {
        // The picker's command clears the overlay mark and the host's flag when it completes. A
        // command that cannot start never completes, and the host would keep the panel from
        // hiding and refuse its pastes: nothing is marked unless the command can run.
        if (!actions.add_paths || !actions.report_overlay_open) {
            report_unavailable(panel, "Adding files and folders");
            return;
        }
        if (panel.command.in_flight)
            return;
        actions.report_overlay_open(panel, window, cx);
        panel.command.overlay_mark = true;
        actions.add_paths(panel, panel_current_folder_id(panel), std::string(id), window, cx);
        return;
    }
    if (id == "add-action-hint")
        panel.notice = panel_add_action_hint();
}

}  // namespace

void dispatch_panel_menu_command(PanelWindow& panel, std::uint64_t token, std::string_view id,
                                 const PanelMenuActions& actions, Window& window,
                                 Context<PanelWindow>& cx) {
    if (!panel.menu.target || panel.menu.target->token != token)
        return;
    std::vector<std::string> ids = std::exchange(panel.menu.target, std::nullopt)->item_ids;
    if (panel.interactions && panel.interactions->attached()) {
        if (const auto owner = panel.interactions->hover_owner())
            (void)owner->registry().set_hover_owner_suppressed(*owner, false);
    }
    hide_context_menu_popup(panel.menu.popup, cx.app());
    // A route another owner took over, or a panel shown anew meanwhile, ends the choice here.
    if (panel.host->release_input_route_lease(token) && is_panel_presentation_current(panel))
        run_menu_command(panel, id, std::move(ids), actions, window, cx);
    cx.notify();
}

std::optional<std::string> first_favorite_file_path(const Json& tree, std::string_view item_id) {
    const Json* paths = file_paths_of(tree, item_id);
    if (paths == nullptr || !paths->front().is_string())
        return std::nullopt;
    return paths->front().get<std::string>();
}

bool favorite_has_file_paths(const Json& tree, std::string_view item_id) {
    return file_paths_of(tree, item_id) != nullptr;
}

bool favorite_is_folder(const Json& tree, std::string_view item_id) {
    const Json* item = panel_tree_item(tree, item_id);
    if (item == nullptr)
        return false;
    const auto folder = item->find("isFolder");
    return folder != item->end() && folder->is_boolean() && folder->get<bool>();
}

std::string panel_reveal_folder_path(std::string_view file_path) {
    std::filesystem::path path{std::string(file_path)};
    // "/a/b/" names the folder b: its parent is /a, as for "/a/b".
    while (path.has_relative_path() && !path.has_filename())
        path = path.parent_path();
    const std::filesystem::path parent = path.has_relative_path() ? path.parent_path() : path;
    return path_utf8_text(parent.empty() ? std::filesystem::path(std::string(file_path)) : parent);
}

std::string panel_current_folder_id(const PanelWindow& panel) {
    const Json& page = panel.page.page;
    if (!page.is_object())
        return {};
    const auto found = page.find("currentFavorId");
    if (found == page.end() || !found->is_string())
        return {};
    return found->get<std::string>();
}

std::string panel_add_action_hint() {
    return std::string(process_ui_text("请从 Ulvoran 面板上拖拽添加动作",
                                       "Drag an action from the Ulvoran panel"));
}

}  // namespace qm
