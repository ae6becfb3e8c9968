/*
 * Turns the favorites tree into the rows of a folder column and draws that column as an element
 * tree. Row building flattens the tree with the open paths, drops whatever is not an existing
 * folder, and can be cached by tree revision and open paths. Drawing takes the finished rows in a
 * FavoritesSidebar record, builds the scrolling list with its drop marks and handlers, and wraps
 * it in a region that also holds the scrollbar. The list passes through a reuse key that compares
 * copied inputs by value, so whatever changes the list's look has to be part of that key.
 */
#include "ui/favorites/favorites_sidebar.h"

#include <algorithm>
#include <array>
#include <memory>
#include <utility>

#include "core/config/ui_language/process_ui_language.h"
#include "ui/content_drag/drop_indicator.h"
#include "ui/favorites/favorite_titles.h"
#include "ui/favorites/favorites_row_pieces.h"
#include "ui/favorites/favorites_tree.h"
#include "ui/theme/theme_colors.h"
#include "uikit/reused_subtree.h"
#include "uikit/text_element.h"

namespace qm {
namespace {

using uikit::Div;
using uikit::div;
using uikit::px;

// The width of a folder row's expand toggle, which the All row keeps free as well.
constexpr float kToggleBox = 12;

uikit::Rgba sidebar_color(std::string_view value) {
    return theme_color_hsla(value);
}

// An id without an entry in the tree counts as no folder, so callers can pass child or ancestor
// ids unchecked.
bool is_folder_in(const FavoriteTree& tree, std::string_view id) {
    const auto it = tree.items.find(id);
    return it != tree.items.end() && it->second.is_folder;
}

// The accent box over a row that a drag would drop into.
Div into_overlay(const ThemeTokens& palette, const LayoutTokens& layout) {
    const uikit::Rgba accent = sidebar_color(palette.accent);
    // Absolute with a zero inset, the box covers the row without shifting its content; the rows
    // are made relative so that it is placed against them.
    return div()
        .id("favorite-drop-into")
        .absolute()
        .inset(px(0))
        .border(2)
        .border_color(accent)
        .rounded(layout.chip_radius)
        .bg(accent.opacity(0.12f));
}

// The insertion line at a row's top (before) or bottom (after).
Div insertion_marker(const ThemeTokens& palette, DropPlacement placement, float left) {
    Div line = render_drop_indicator(placement == DropPlacement::After,
                                     sidebar_color(palette.accent), left, 4);
    line.id("favorite-drop-marker");
    return line;
}

// The zero minimum width lets the label shrink below its text's width inside the row; without it a
// long title would push past the edge instead of ending in an ellipsis.
Div truncated_label(std::string text) {
    return div().min_w(px(0)).overflow_hidden().whitespace_nowrap().text_ellipsis().child(
        uikit::text(std::move(text)));
}

}  // namespace

// Builds an index for this one call; a caller that already holds the tree's index saves that work
// with the other overload.
std::vector<FavoritesSidebarRow> compute_favorites_sidebar_rows(
    const FavoriteTree& tree, const FavoriteIdPathHashSet& sidebar_expanded) {
    return compute_favorites_sidebar_rows(tree, build_favorite_tree_index(tree), sidebar_expanded);
}

std::vector<FavoritesSidebarRow> compute_favorites_sidebar_rows(
    const FavoriteTree& tree, const FavoriteTreeIndex& tree_index,
    const FavoriteIdPathHashSet& sidebar_expanded) {
    TreeWalkOptions options;
    options.expanded_paths = sidebar_expanded;
    // The default is closed for a folder and open for any other item. A row can therefore have
    // ancestors that are not folders, which is why depth is counted below and not taken from the
    // path's length.
    options.default_expanded = [](const FavorItemDto& item) { return !item.is_folder; };
    options.max_rows = kFavoriteTreeMaxRows;
    options.max_visits = kFavoriteTreeMaxVisits;
    options.max_depth = kFavoriteTreeMaxDepth;
    const FlattenedFavoriteTree flat = flatten_favorite_tree(tree, tree_index, options);
    const FavoriteChildrenById& children = tree_index.children;

    std::vector<FavoritesSidebarRow> rows;
    for (const TreeRow& tree_row : flat.rows) {
        // Rows that close a cycle or name a missing item are dropped before the lookup; the check
        // after it drops the items that are not folders.
        if (tree_row.is_cycle || tree_row.is_missing)
            continue;
        const auto item = tree.items.find(tree_row.item_id);
        if (item == tree.items.end() || !item->second.is_folder)
            continue;
        FavoritesSidebarRow row;
        row.id = tree_row.item_id;
        row.title = strip_favorites_add_marker(item->second.title);
        row.path = tree_row.path;
        // Stops before the last element, which is the row itself, and writes the bound as i + 1 so
        // that an empty path cannot underflow. For a path A, n, B where only n is not a folder, B
        // gets depth 1.
        for (std::size_t i = 0; i + 1 < tree_row.path.size(); ++i)
            if (is_folder_in(tree, tree_row.path[i]))
                ++row.depth;
        // Looked up by path, not by id: a folder reached by two paths is open or closed separately
        // at each.
        row.expanded = sidebar_expanded.contains(tree_row.path);
        // Having children is not enough for a toggle, since they may all be plain items; at least
        // one must be a folder.
        if (tree_row.has_children)
            if (const auto kids = children.find(tree_row.item_id); kids != children.end())
                row.has_child_folders = std::ranges::any_of(
                    kids->second, [&](const std::string& id) { return is_folder_in(tree, id); });
        rows.push_back(std::move(row));
    }
    return rows;
}

const std::vector<FavoritesSidebarRow>& cached_favorites_sidebar_rows(
    FavoritesSidebarRowsCache& cache, const FavoriteTree& tree, const FavoriteTreeIndex& tree_index,
    const FavoriteIdPathHashSet& sidebar_expanded) {
    // An empty revision cannot tell two trees apart, so it recomputes on every call. Otherwise a
    // change to the tree is noticed only through a new drag revision. The returned reference
    // points into the cache, and its rows are replaced at the next recompute.
    if (tree.drag_revision.empty() || cache.revision != tree.drag_revision ||
        cache.expanded != sidebar_expanded) {
        cache.rows = compute_favorites_sidebar_rows(tree, tree_index, sidebar_expanded);
        cache.revision = tree.drag_revision;
        cache.expanded = sidebar_expanded;
    }
    return cache.rows;
}

// With width 200 and icon size 16 the limit is 147. With width 40 the difference is -13, and the
// floor of 4 keeps the padding positive.
float favorites_sidebar_label_limit(float sidebar_width, float icon_size) {
    return std::max(sidebar_width - icon_size - 4 - 5 - 28, 4.0f);
}

// Depth 3 gives 38. Depth 20 would give 242, which a limit of 147 cuts to 147, so deep rows stop
// moving right and keep room for their icon.
float favorites_sidebar_row_indent(std::uint64_t depth, float label_limit) {
    return std::min(static_cast<float>(depth) * 12 + 2, label_limit);
}

void toggle_favorites_sidebar_path(FavoriteIdPathHashSet& expanded, const FavoriteIdPath& path) {
    // erase reports how many entries it removed; 0 means the path was closed, so it is opened.
    if (expanded.erase(path) == 0)
        expanded.insert(path);
}

namespace {

// The folder list "favorite-folders": the All row, then a row per folder.
Div render_folder_list(const FavoritesSidebar& sidebar, const FavoritesSidebarHandlers& handlers) {
    // Dereferenced without a check: render_favorites_sidebar returns early when the tokens are
    // null.
    const DesignTokens& tokens = *sidebar.tokens;
    const ThemeTokens& palette = sidebar.dark ? tokens.themes.dark : tokens.themes.light;
    const LayoutTokens& layout = tokens.layout;
    const float icon = layout.icon_size;
    const float limit = favorites_sidebar_label_limit(sidebar.width, icon);
    const HeaderTextButtonColors colors{sidebar_color(palette.text_secondary),
                                        sidebar_color(palette.hover), sidebar_color(palette.text),
                                        sidebar_color(palette.neutral_active)};
    // Calling an empty std::function throws, so the handler is tested first.
    const auto attach_drop = [&](Div& element, FavoritesDropSite site) {
        if (handlers.attach_drop)
            handlers.attach_drop(element, site);
    };

    const uikit::ElementId list_id("favorite-folders");
    Div list = div();
    list.id(list_id)
        .w_full()
        .h_full()
        .overflow_x_hidden()
        .overflow_y_scroll()
        .track_scroll(sidebar.scroll)
        .flex()
        .flex_col()
        .gap(px(1))
        .pt(px(2))
        .pr(px(4))
        .pb(px(2));
    if (sidebar.wheel)
        list.on_scroll_wheel(
            [state = sidebar.wheel, handle = sidebar.scroll](const uikit::ScrollWheelEvent& event,
                                                             uikit::Window& window, uikit::App&) {
                smooth_wheel_on_scroll(state, handle, event, window);
            });

    // The All row.
    {
        Div all = render_header_text_button(colors, sidebar.root_current, tokens);
        all.id("favorite-all").relative().pl(px(2));
        // An empty box in place of the toggle, so that the star takes the same column as the icons
        // of top-level folders.
        all.child(div().w(px(kToggleBox)).flex_none());
        all.child(render_named_icon(
            tokens, "star", sidebar_color(sidebar.root_current ? palette.text : palette.text_muted),
            icon));
        all.child(truncated_label(std::string(process_ui_text("全部", "All"))));
        // An empty row path means the root, which can only be dropped into; with any other
        // placement nothing is drawn. shown_indication follows the same rule and must change along
        // with this one.
        if (sidebar.indicated && sidebar.indicated->row_path.empty() &&
            sidebar.indicated->placement == DropPlacement::Into)
            all.child(into_overlay(palette, layout));
        attach_tooltip(all, std::string(process_ui_text("全部收藏", "All favorites")), tokens,
                       sidebar.dark);
        if (handlers.open_root)
            all.on_click([open = handlers.open_root](const uikit::ClickEvent&,
                                                     uikit::Window& window,
                                                     uikit::App& app) { open(window, app); });
        attach_drop(all, FavoritesDropSite{FavoritesDropSiteKind::SidebarAll, {}, {}, {}, 0});
        list.child(std::move(all));
    }

    for (std::size_t i = 0; i < sidebar.rows.size(); ++i) {
        const FavoritesSidebarRow& row = sidebar.rows[i];
        const bool selected = row.path == sidebar.active_folder;
        const float indent = favorites_sidebar_row_indent(row.depth, limit);
        Div folder = render_header_text_button(colors, selected, tokens);
        folder.id("favorite-folder", i).relative().pl(px(indent));

        // The toggle box is added even when it stays empty, so that folders with and without
        // sub-folders keep their icons aligned.
        Div toggle = div();
        toggle.id("favorite-expand", i)
            .size(px(kToggleBox))
            .flex()
            .items_center()
            .justify_center()
            .flex_none();
        if (row.has_child_folders) {
            toggle.child(render_named_icon(tokens, row.expanded ? "collapse" : "chevron-right",
                                           sidebar_color(palette.text_muted), kToggleBox));
            if (handlers.toggle_expanded)
                toggle.on_click(
                    [toggle_expanded = handlers.toggle_expanded, path = row.path](
                        const uikit::ClickEvent&, uikit::Window& window, uikit::App& app) {
                        // The toggle is inside the row: the row must not open the folder as well.
                        window.stop_propagation();
                        toggle_expanded(path, window, app);
                    });
        }
        folder.child(std::move(toggle));
        folder.child(render_named_icon(tokens, selected ? "folder-open" : "folder-closed",
                                       sidebar_color(selected ? palette.text : palette.text_muted),
                                       icon));
        folder.child(truncated_label(row.title).flex_1());

        // The empty path belongs to the All row and is left out here. Rows match by path, so a
        // folder shown at two places is marked only at the indicated one.
        if (sidebar.indicated && !sidebar.indicated->row_path.empty() &&
            sidebar.indicated->row_path == row.path) {
            if (sidebar.indicated->placement == DropPlacement::Into)
                folder.child(into_overlay(palette, layout));
            else
                folder.child(insertion_marker(palette, sidebar.indicated->placement, indent + 13));
        }
        // The tooltip carries the full title, which the label may have cut off.
        attach_tooltip(folder, row.title, tokens, sidebar.dark);
        if (handlers.open_folder)
            folder.on_click([open = handlers.open_folder, path = row.path](
                                const uikit::ClickEvent&, uikit::Window& window, uikit::App& app) {
                open(path, window, app);
            });
        if (handlers.right_press)
            folder.on_mouse_down(uikit::MouseButton::Right,
                                 [press = handlers.right_press, id = row.id](
                                     const uikit::MouseDownEvent&, uikit::Window& window,
                                     uikit::App& app) { press(id, window, app); });
        FavoritesDropSite site{FavoritesDropSiteKind::SidebarFolder, row.path, row.id, {}, i};
        // The next row is the first child when its path is this path plus one element: after row
        // A, a next row A, B sets B's id, while a sibling C does not. The length test comes first
        // and also keeps std::equal within the next row's path.
        if (row.expanded && i + 1 < sidebar.rows.size() &&
            sidebar.rows[i + 1].path.size() == row.path.size() + 1 &&
            std::equal(row.path.begin(), row.path.end(), sidebar.rows[i + 1].path.begin()))
            site.first_child_id = sidebar.rows[i + 1].id;
        attach_drop(folder, std::move(site));
        if (handlers.attach_drag)
            handlers.attach_drag(folder, row.path);
        list.child(std::move(folder));
    }
    return list;
}

// What the folder list is drawn from, kept to compare with the next frame's.
struct FolderListInputs {
    // A copy and not a reference, since the key has to outlive the call that made it.
    FavoritesSidebar sidebar;  // without its tokens (see `tokens`) and scrollbar
    // Held by value, so that tokens changed in place behind the same pointer still count as a
    // difference.
    DesignTokens tokens;
    // Only presence is recorded, because std::function objects cannot be compared with each other.
    std::array<bool, 6> handlers{};  // which handlers are bound
    UiLanguageCode language = UiLanguageCode::English;
};

// The drop indication as the list shows it: on the All row or on one of its folder rows.
std::optional<FavoriteIndicatedTarget> shown_indication(const FavoritesSidebar& sidebar) {
    // Reduces the target to what the list would draw, so that a target without a visible mark
    // equals no target and does not make two lists differ.
    if (!sidebar.indicated)
        return std::nullopt;
    const FavoriteIndicatedTarget& target = *sidebar.indicated;
    if (target.row_path.empty())
        return target.placement == DropPlacement::Into ? sidebar.indicated : std::nullopt;
    // A target whose row is not listed, such as a folder under a closed parent, leaves no mark.
    if (std::ranges::any_of(sidebar.rows, [&](const FavoritesSidebarRow& row) {
            return row.path == target.row_path;
        }))
        return sidebar.indicated;
    return std::nullopt;
}

// Which handlers are bound: the list's elements differ by them.
std::array<bool, 6> bound_handlers(const FavoritesSidebarHandlers& handlers) {
    // The scrolled handler is left out because the scrollbar uses it, not the list. A further
    // handler used by the list needs an entry here and a larger array in FolderListInputs.
    return {bool(handlers.open_root),   bool(handlers.open_folder), bool(handlers.toggle_expanded),
            bool(handlers.right_press), bool(handlers.attach_drop), bool(handlers.attach_drag)};
}

// Two frames' lists are drawn alike: the same rows and marks, looks, language, scroll handle,
// wheel and handlers (bound by the same owner).
struct FolderListKey {
    std::shared_ptr<const FolderListInputs> inputs;

    bool operator==(const FolderListKey& other) const {
        // Compares what the pointers refer to: each frame makes a new record, so the pointers
        // themselves would differ. Both must be non-null.
        const FolderListInputs& a = *inputs;
        const FolderListInputs& b = *other.inputs;
        // The && chain stops at the first difference, with the rows and tokens last as the
        // bulkiest parts. A new input that affects the list has to be added here, or an outdated
        // list could stay on screen. Equal owners stand for equal handlers, so a handler must not
        // depend on anything else that changes between frames.
        return a.sidebar.owner == b.sidebar.owner && a.sidebar.width == b.sidebar.width &&
               a.sidebar.root_current == b.sidebar.root_current &&
               a.sidebar.dark == b.sidebar.dark && a.language == b.language &&
               a.sidebar.scroll == b.sidebar.scroll && a.sidebar.wheel == b.sidebar.wheel &&
               a.handlers == b.handlers && a.sidebar.active_folder == b.sidebar.active_folder &&
               shown_indication(a.sidebar) == shown_indication(b.sidebar) &&
               a.sidebar.rows == b.sidebar.rows && a.tokens == b.tokens;
    }
};

}  // namespace

Div render_favorites_sidebar(const FavoritesSidebar& sidebar,
                             const FavoritesSidebarHandlers& handlers) {
    // Without tokens there are no colors or sizes to draw with, so an empty element is returned
    // and no handler is attached.
    if (sidebar.tokens == nullptr)
        return div();
    const DesignTokens& tokens = *sidebar.tokens;
    const ThemeTokens& palette = sidebar.dark ? tokens.themes.dark : tokens.themes.light;
    const auto attach_drop = [&](Div& element, FavoritesDropSite site) {
        if (handlers.attach_drop)
            handlers.attach_drop(element, site);
    };

    // A drag's pointer moves redraw the page without changing the folder list: the list is
    // drawn again from the last frame while what it is drawn from stays the same.
    auto inputs = std::make_shared<FolderListInputs>();
    inputs->sidebar = sidebar;
    // The key has its own copy of the tokens; clearing the pointer keeps it from dangling in a
    // record that lives on.
    inputs->sidebar.tokens = nullptr;
    // The list does not draw the scrollbar; dropping the shared pointer keeps the key from
    // extending its state's life.
    inputs->sidebar.scrollbar = nullptr;
    inputs->tokens = tokens;
    inputs->handlers = bound_handlers(handlers);
    // The All row's texts depend on the process language, which the sidebar record does not hold,
    // so it is recorded separately.
    inputs->language = process_resolved_ui_language();
    // The list is an argument and is therefore built on every call. It reads the sidebar and not
    // the moved inputs, so the order in which the arguments are evaluated does not matter.
    auto list = uikit::reused_subtree(uikit::ElementId("favorite-folder-list"),
                                      FolderListKey{std::move(inputs)},
                                      render_folder_list(sidebar, handlers));
    list.w_full().h_full();

    Div region = div();
    // Relative, so that the absolutely placed scrollbar is positioned against this region and not
    // against an outer element.
    region.id("favorite-folders-scroll-region")
        .relative()
        .flex_none()
        .w(px(sidebar.width))
        .h_full()
        .pr(px(0))
        .border_r(1)
        .border_color(sidebar_color(palette.border));
    // Attached to the region and not the list, so it stays outside the reused part and is bound
    // anew on each call.
    attach_drop(region, FavoritesDropSite{FavoritesDropSiteKind::SidebarRegion, {}, {}, {}, 0});
    region.child(std::move(list));
    if (sidebar.scrollbar) {
        ScrollbarAppearance look{sidebar_color(palette.text), tokens.scrollbar, false};
        // Added after the list and pinned to the top, right and bottom, the scrollbar lies over
        // the list's right edge and takes no width from it. It shares the list's scroll handle,
        // which ties the two together.
        region.child(build_overlay_scrollbar(
                         sidebar.scrollbar, uikit::ElementId("favorite-folder-scrollbar"),
                         sidebar.scroll, 1, look,
                         [scrolled = handlers.scrolled](uikit::Window& window, uikit::App& app) {
                             if (scrolled)
                                 scrolled(window, app);
                             else
                                 window.refresh();
                         })
                         .absolute()
                         .top(px(0))
                         .right(px(0))
                         .bottom(px(0)));
    }
    return region;
}

}  // namespace qm
