#include "ui/super_menu/super_menu_report.h"

#include <algorithm>
#include <string>
#include <vector>

#include "ui/super_menu/menu_records.h"
#include "ui/super_menu/node_rows.h"
#include "ui/super_menu/super_menu_frame.h"
#include "ui/super_menu/super_menu_render.h"
#include "ui/super_menu/super_menu_view.h"
#include "ui/super_menu/window_hub.h"
#include "ui/widgets/element_report.h"
#include "uikit/window.h"

namespace qm {

namespace {

// From a column card's top edge to its first row: the 1 px border and 5 px padding.
constexpr float kReportedColumnInset = 6;

Json column_report(const SuperMenuView& view, const MenuColumn& column,
                   const MenuColumnPlacement& place) {
    Json rows = Json::array();
    float top = place.y + kReportedColumnInset + column.scroll.offset().y;
    for (const Json& node : column.items) {
        const float height = node_row_height(view.last_state, view.category, node);
        Json row{{"title", node_row_label(node)},
                 {"kind", menu_node_text(node, "kind").value_or("")},
                 {"opens", node_opens_column(node)},
                 {"description", menu_node_text(node, "description").value_or("")},
                 {"icon", std::string(node_row_icon_name(node))},
                 {"y", top},
                 {"height", height}};
        if (menu_node_is_kind(node, "Check")) {
            row["checked"] = node_row_checked(node);
        }
        rows.push_back(std::move(row));
        top += height;
    }
    return Json{{"nodeId", column.node_id},
                {"x", place.x},
                {"y", place.y},
                {"width", place.width},
                {"height", place.height},
                // What the card holds and how much of it shows, as the last frame laid it out.
                {"contentHeight", column.scroll.content_size().height},
                {"shownHeight", column.scroll.bounds().size.height},
                {"items", column.items.size()},
                {"loading", column.loading},
                {"hasMore", column.next_cursor.has_value()},
                {"rows", std::move(rows)}};
}

}  // namespace

Json super_menu_report(const SuperMenuView& view, uikit::Window& window) {
    const uikit::Size viewport = window.viewport_size();
    Json report{
        {"session", view.core.session ? Json(view.core.session->session_id) : Json(nullptr)},
        {"category", std::string(menu_category_name(view.category))},
        {"status", std::string(super_menu_status(view))},
        {"width", viewport.width},
        {"height", viewport.height},
        {"columns", Json::array()}};
    if (!view.core.session) {
        return report;
    }
    const SuperMenuFrame frame = super_menu_frame(viewport.width, viewport.height, view.last_state);
    const std::vector<MenuColumnPlacement> placements =
        place_super_menu_columns(view, window, frame);
    for (std::size_t index = 0; index < view.columns.size(); ++index) {
        report["columns"].push_back(column_report(view, view.columns[index], placements[index]));
    }
    // The hub's action rows by their role, with the number their row element carries.
    Json actions = Json::array();
    for (const WindowHubActionRow& action : window_hub_action_rows(view.hub.hub_actions)) {
        actions.push_back(Json{
            {"role", menu_node_text(*action.node, "role").value_or("")},
            {"icon", std::string(node_row_icon_name(*action.node))},
            {"element",
             "super-node." + std::to_string(node_row_number(kWindowHubActionColumn, action.row))}});
    }
    report["hubActions"] = std::move(actions);
    report["controls"] =
        element_controls(window, [](std::string_view id) { return id.starts_with("super-"); });
    return report;
}

}  // namespace qm
