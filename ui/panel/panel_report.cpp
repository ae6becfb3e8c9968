/*
 * Builds one JSON object from the panel's state, its host, its window and its menu popup, reading
 * the panel through a const reference. Optional values become null when absent, while text fields
 * of the page and its items fall back to an empty string, so a reader can tell the two apart. The
 * item and selection lists are built as arrays first and then moved into the report. The menu and
 * control entries come from the shared element report helpers.
 */
#include "ui/panel/panel_report.h"

#include <string>

#include "core/commands/service/window_state/window_state_commands.h"
#include "ui/widgets/element_report.h"

namespace qm {

namespace {

// The name is picked by the index of the active alternative in dialog.kind, so kNames must keep
// the order and number of those alternatives. Index 2, for example, gives "addText".
const char* dialog_name(const PanelDialog& dialog) {
    static constexpr const char* kNames[] = {"editTitle", "addFolder", "addText", "moveToFolder",
                                             "removeFolders"};
    return kNames[dialog.kind.index()];
}

// A value that is not an object, a missing key and a value that is not a string give the same
// empty string, so incomplete page data never makes the report fail here.
Json text_of(const Json& object, const char* key) {
    if (object.is_object()) {
        const auto it = object.find(key);
        if (it != object.end() && it->is_string())
            return *it;
    }
    return "";
}

}  // namespace

Json panel_state_report(const PanelWindow& panel, uikit::Window& window, uikit::App& app) {
    Json report = Json::object();
    report["presenting"] = panel.presentation.presenting;
    const Json host_state = panel.host->panel_host_state_json();
    // value() needs an object, so the type check has to come first; any other host state is
    // reported as not pinned.
    report["pinned"] = host_state.is_object() && host_state.value("isPinned", false);
    report["ready"] = panel.presentation.ready;
    report["title"] = panel.window_title;
    report["favoriteId"] = panel.page.favorite_id;
    report["folderId"] = panel.page.folder_id ? Json(*panel.page.folder_id) : Json(nullptr);
    report["currentFavorId"] = text_of(panel.page.page, "currentFavorId");
    report["search"] = panel.page.search_text;
    report["notice"] = panel.notice ? Json(*panel.notice) : Json(nullptr);
    report["loading"] = panel.page.page_loading;
    report["commandInFlight"] = panel.command.in_flight;
    report["commandGeneration"] = panel.presentation.command_generation;
    report["dialog"] =
        panel.command.dialog ? Json(dialog_name(*panel.command.dialog)) : Json(nullptr);
    // Stays true while a leave waits for its writes, because the forms are dropped only after
    // those have settled.
    report["settingsOpen"] = panel.settings.forms.has_value();
    report["dragHandling"] = panel.drag.handling;
    // A tile handed to the desktop's drag, while that drag's loop runs.
    report["systemDragRunning"] = window.system_drag_running();
    report["undo"] = panel.drag.undo.has_value();
    // A folder under the drag that opens once the pointer rests on it long enough.
    report["springOpenPending"] = panel.drag.hover_open.has_value();
    // Starting from an array makes an empty list appear as [] and not as null.
    Json items = Json::array();
    for (const Json& item : panel.page.visible_items)
        items.push_back(Json{{"id", text_of(item, "id")}, {"title", text_of(item, "title")}});
    report["items"] = std::move(items);
    Json selected = Json::array();
    // The set iterates in sorted id order, which need not be the order on screen or of selecting.
    for (const std::string& id : panel.selection.selected)
        selected.push_back(id);
    report["selected"] = std::move(selected);
    // The test is on the optional, so a cursor on the first item is reported as 0 and not as null.
    report["cursor"] = panel.selection.cursor ? Json(*panel.selection.cursor) : Json(nullptr);
    report["menu"] = menu_popup_controls(
        panel.menu.target.has_value(),
        panel.menu.popup.window ? std::optional<uikit::AnyWindowHandle>(*panel.menu.popup.window)
                                : std::nullopt,
        app);
    report["controls"] =
        element_controls(window, [](std::string_view id) { return id.starts_with("panel-"); });
    return report;
}

}  // namespace qm
