#include "ui/panel/panel_sidebar.h"

#include "ui/panel/panel_menus.h"
#include "ui/panel/panel_page_records.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "core/config/ui_language/process_ui_language.h"
#include "core/favorites/panel/panel_pages.h"
#include "core/util/json.h"
#include "ui/content_drag/drop_indicator.h"
#include "ui/panel/panel_icon_button.h"
#include "ui/theme/theme_colors.h"
#include "ui/widgets/search_input.h"
#include "ui/widgets/smooth_wheel.h"
#include "uikit/app.h"
#include "uikit/text_element.h"

namespace qm {
namespace {

using uikit::Div;
using uikit::div;
using uikit::px;
using Cx = uikit::Context<PanelWindow>;

// The column's width while the window's size is unknown, and its bounds.
constexpr float kFallbackColumnWidth = 105;
constexpr float kMinColumnWidth = 96;
constexpr float kMaxColumnWidth = 120;

uikit::Hsla nav_colour(std::string_view text) {
    return theme_color_hsla(text);
}

uikit::Hsla nav_alpha(uikit::Hsla value, float factor) {
    value.a *= factor;
    return value;
}

float row_indent(std::uint64_t depth) {
    return static_cast<float>(depth) * 8 + 4;
}

// The overlay or insertion marker the shown drop target puts on the row, if any; painted first,
// beneath the icon and the title.
std::optional<uikit::AnyElement> row_drop_mark(const PanelWindow& panel, const PanelNavRow& row,
                                               const FavoriteDropTarget& target) {
    const ThemeTokens& theme = panel_theme(panel);
    const uikit::Hsla accent = nav_colour(theme.accent);
    if (target.placement == DropPlacement::Into) {
        if (target.folder != row.folder_id)
            return std::nullopt;
        return uikit::AnyElement(div()
                                     .id("panel-nav-drop-into")
                                     .absolute()
                                     .inset(px(0))
                                     .border(2.0f)
                                     .border_color(accent)
                                     .rounded(panel.tokens.layout.row_radius)
                                     .bg(nav_alpha(accent, 0.12f)));
    }
    if (target.anchor != row.folder_id || target.folder != row.parent_folder_id)
        return std::nullopt;
    Div marker = render_drop_indicator(target.placement == DropPlacement::After, accent,
                                       row_indent(row.depth) - 3, 4);
    marker.id("panel-nav-drop-line");
    return uikit::AnyElement(std::move(marker));
}

// The row's drag payload: the folder alone, under the tree's revision, from its parent.
ContentDrag row_drag_payload(const PanelWindow& panel, const PanelNavRow& row) {
    DragSource source;
    source.kind = DragSource::Kind::Favorite;
    source.revision = panel_text(panel.page.tree, "dragRevision");
    source.parent = row.parent_folder_id;
    return start_drag_gesture(std::move(source), {row.folder_id}, {row.path},
                              static_cast<std::uintptr_t>(panel.presentation.load_generation),
                              panel.drop_route_generation, row.title);
}

Div icon_holder(const PanelWindow& panel, const PanelNavRow& row, const std::string& key, bool open,
                Cx& cx) {
    const LayoutTokens& layout = panel.tokens.layout;
    Div holder = div();
    holder.id("panel-nav-toggle:" + key)
        .size(px(layout.icon_size))
        .flex_none()
        .flex()
        .items_center()
        .justify_center()
        .child(panel_named_icon(panel.tokens, open ? "folder-open" : "folder-closed",
                                nav_colour(panel_theme(panel).text_secondary), layout.icon_size));
    if (row.has_child_folders)
        holder.on_click(cx.listener(
            [row](PanelWindow& p, const uikit::ClickEvent&, uikit::Window& window, Cx& pcx) {
                // The row itself is not opened, whatever follows.
                window.stop_propagation();
                toggle_panel_nav_row(p, row, pcx);
            }));
    return holder;
}

Div nav_row(PanelWindow& panel, std::span<const PanelNavRow> rows, std::size_t index,
            const PanelSidebarHandlers& handlers, const std::optional<FavoriteDropTarget>& target,
            Cx& cx) {
    const PanelNavRow& row = rows[index];
    const ThemeTokens& theme = panel_theme(panel);
    const LayoutTokens& layout = panel.tokens.layout;
    const std::string key = panel_nav_row_key(row.path);
    const bool selected = row.folder_id == panel_shown_folder_id(panel);
    const bool open = panel.page.expanded_folders.contains(row.folder_id) && row.has_child_folders;
    const bool detached = row.folder_id == kDetachedOrphansPage;

    Div element = div();
    element.id("panel-nav:" + key)
        .relative()
        .flex()
        .flex_row()
        .items_center()
        .gap(px(4))
        .pt(px(2))
        .pr(px(4))
        .pb(px(2))
        .pl(px(row_indent(row.depth)))
        .min_h(px(layout.icon_button_size))
        .rounded(layout.row_radius)
        .text_size(panel.tokens.typography.category_font_size)
        .cursor(uikit::CursorStyle::PointingHand);
    if (selected) {
        element.bg(nav_colour(theme.neutral_active)).text_color(nav_colour(theme.text));
    } else {
        element.hover([hover = uikit::Rgba(nav_colour(theme.hover))](uikit::Style& style) {
            style.background = uikit::solid_background(hover);
        });
    }
    if (target)
        if (std::optional<uikit::AnyElement> mark = row_drop_mark(panel, row, *target))
            element.child(std::move(*mark));
    element.child(icon_holder(panel, row, key, open, cx));
    element.child(div()
                      .id("panel-nav-title")
                      .flex_1()
                      .min_w(px(0))
                      .overflow_hidden()
                      .whitespace_nowrap()
                      .text_ellipsis()
                      .child(uikit::text(row.title)));

    element.on_click(cx.listener(
        [row, handlers](PanelWindow& p, const uikit::ClickEvent&, uikit::Window& window, Cx& pcx) {
            open_panel_nav_row(p, row, handlers, window, pcx);
        }));
    element.on_mouse_down(
        uikit::MouseButton::Right,
        cx.listener([row, handlers, detached](PanelWindow& p, const uikit::MouseDownEvent&,
                                              uikit::Window& window, Cx& pcx) {
            // The column's menu does not open as well.
            window.stop_propagation();
            if (detached || !handlers.open_menu)
                return;
            handlers.open_menu(p, {row.folder_id}, panel_folder_row_menu(), window, pcx);
        }));
    if (!detached && handlers.attach_drag)
        handlers.attach_drag(element, row_drag_payload(panel, row));

    PanelNavDropSite site;
    site.id = row.folder_id;
    site.path = row.path;
    site.parent_id = row.parent_folder_id;
    site.first_visible_child =
        panel_nav_first_visible_child(rows, index, panel.page.expanded_folders);
    site.detached = detached;
    if (handlers.row_drag_move)
        element.on_drag_move<ContentDrag>(cx.listener(
            [handlers, site](PanelWindow& p, const uikit::DragMoveEvent<ContentDrag>& move,
                             uikit::Window& window,
                             Cx& pcx) { handlers.row_drag_move(p, move, site, window, pcx); }));
    if (handlers.row_drop)
        element.on_drop<ContentDrag>(cx.listener(
            [handlers, site](PanelWindow& p, const ContentDrag& drag, uikit::Window& window,
                             Cx& pcx) { handlers.row_drop(p, drag, site, window, pcx); }));
    return element;
}

}  // namespace

float panel_folder_column_width(const PanelWindow& panel) {
    float width = kFallbackColumnWidth;
    if (const std::optional<PanelGeometry>& geometry = panel.presentation.last_geometry) {
        const double logical = double(geometry->width) / geometry->scale;
        // A scale that gives no finite width counts as an unknown size.
        if (std::isfinite(logical))
            width = static_cast<float>(logical * 0.25);
    }
    return std::clamp(width, kMinColumnWidth, kMaxColumnWidth);
}

std::string panel_nav_row_key(std::span<const std::string> path) {
    Json array = Json::array();
    for (const std::string& id : path)
        array.push_back(id);
    return array.dump();
}

std::string panel_shown_folder_id(const PanelWindow& panel) {
    return panel.page.folder_id.value_or(panel.page.favorite_id);
}

std::optional<std::string> panel_nav_first_visible_child(std::span<const PanelNavRow> rows,
                                                         std::size_t index,
                                                         const std::set<std::string>& expanded) {
    if (index + 1 >= rows.size() || !expanded.contains(rows[index].folder_id))
        return std::nullopt;
    const std::vector<std::string>& path = rows[index].path;
    const std::vector<std::string>& next = rows[index + 1].path;
    if (next.size() != path.size() + 1 || !std::equal(path.begin(), path.end(), next.begin()))
        return std::nullopt;
    return next.back();
}

bool panel_folder_clicks_open(const PanelWindow& panel, uikit::Instant now) {
    if (panel.drag.handling)
        return false;
    return !panel.click_suppression_deadline || !(now < *panel.click_suppression_deadline);
}

std::vector<PanelMenuEntry> panel_folder_row_menu() {
    return {
        PanelMenuEntry::entry(std::string(process_ui_text("编辑", "Edit")), "rename", false, false),
        PanelMenuEntry::separator(),
        PanelMenuEntry::entry(std::string(process_ui_text("添加收藏夹", "Add favorite folder")),
                              "new-folder", true, false),
        PanelMenuEntry::entry(
            std::string(process_ui_text("在根节点添加收藏夹", "Add root favorite folder")),
            "new-root-folder", true, false),
        PanelMenuEntry::separator(),
        PanelMenuEntry::entry(std::string(process_ui_text("移除", "Remove")), "delete", true, true),
    };
}

std::vector<PanelMenuEntry> panel_folder_column_menu() {
    return {
        PanelMenuEntry::entry(std::string(process_ui_text("添加收藏夹", "Add favorite folder")),
                              "new-folder", true, false),
        PanelMenuEntry::entry(
            std::string(process_ui_text("在根节点添加收藏夹", "Add root favorite folder")),
            "new-root-folder", true, false),
    };
}

void open_panel_nav_row(PanelWindow& panel, const PanelNavRow& row,
                        const PanelSidebarHandlers& handlers, uikit::Window& window, Cx& cx) {
    if (!panel_folder_clicks_open(panel, cx.app().now()))
        return;
    panel.page.navigation_path = row.path;
    if (panel.search_input)
        panel.search_input->update(
            cx.app(), [](widgets::SearchInput& input, uikit::Context<widgets::SearchInput>& icx) {
                widgets::set_input_text(input, "", icx);
            });
    if (handlers.navigate_folder)
        handlers.navigate_folder(panel, row.favorite_id, row.folder_id, window, cx);
}

void toggle_panel_nav_row(PanelWindow& panel, const PanelNavRow& row, Cx& cx) {
    if (!panel_folder_clicks_open(panel, cx.app().now()))
        return;
    if (!panel.page.expanded_folders.erase(row.folder_id))
        panel.page.expanded_folders.insert(row.folder_id);
    cx.notify();
}

Div render_panel_folder_column(PanelWindow& panel, std::span<const PanelNavRow> rows,
                               const PanelSidebarHandlers& handlers, uikit::Window&, Cx& cx) {
    const ThemeTokens& theme = panel_theme(panel);
    const std::optional<FavoriteDropTarget> target =
        handlers.shown_drop_target ? handlers.shown_drop_target(panel) : std::nullopt;
    Div column = div();
    column.id("panel-folders")
        .flex()
        .flex_col()
        .w(px(panel_folder_column_width(panel)))
        .h_full()
        .flex_none()
        .gap(px(2))
        .border_r(1.0f)
        .border_color(nav_colour(theme.border))
        .overflow_y_scroll()
        .track_scroll(panel.tiles.folder_scroll);
    for (std::size_t i = 0; i < rows.size(); ++i)
        column.child(nav_row(panel, rows, i, handlers, target, cx));
    column.on_mouse_down(uikit::MouseButton::Right,
                         cx.listener([handlers](PanelWindow& p, const uikit::MouseDownEvent&,
                                                uikit::Window& window, Cx& pcx) {
                             if (p.page.favorite_id == kDetachedOrphansPage || !handlers.open_menu)
                                 return;
                             handlers.open_menu(p, {p.page.favorite_id}, panel_folder_column_menu(),
                                                window, pcx);
                         }));
    if (handlers.column_drag_move)
        column.on_drag_move<ContentDrag>(
            cx.listener([handlers](PanelWindow& p, const uikit::DragMoveEvent<ContentDrag>& move,
                                   uikit::Window& window,
                                   Cx& pcx) { handlers.column_drag_move(p, move, window, pcx); }));
    if (handlers.column_drop)
        column.on_drop<ContentDrag>(
            cx.listener([handlers](PanelWindow& p, const ContentDrag& drag, uikit::Window& window,
                                   Cx& pcx) { handlers.column_drop(p, drag, window, pcx); }));
    return install_smooth_wheel_with_handle(std::move(column), uikit::ElementId("panel-folders"),
                                            panel.tiles.folder_scroll, cx);
}

}  // namespace qm
