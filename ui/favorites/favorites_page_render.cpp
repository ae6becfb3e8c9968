/*
 * Builds the favorites page's elements from the view's state. render_favorites_view settles the
 * list width first, then stacks the category bar, the body with its optional sidebar, the status
 * lines and the footer, with popover, dialog and drag layers after them. Rows are made on demand
 * by the virtual list: a record is read from the view, joined with handlers and bound to a hover
 * preview. Handlers run later on the live view, so they carry copies of the ids, paths or
 * generations they need, and several recheck their row. Sizes and labels come from small functions
 * without side effects.
 */
#include "ui/favorites/favorites_page_render.h"

#include <algorithm>
#include <array>
#include <string>
#include <utility>

#include "ui/favorites/favorite_row_render.h"
#include "ui/favorites/favorite_titles.h"
#include "ui/favorites/favorites_display_popover.h"
#include "ui/favorites/favorites_drop.h"
#include "ui/favorites/favorites_menus.h"
#include "ui/favorites/favorites_row_pieces.h"
#include "ui/favorites/favorites_view_state_file.h"
#include "ui/hover/hover_content.h"
#include "ui/hover/hover_row_element.h"
#include "ui/theme/theme_colors.h"
#include "ui/widgets/scrollable_list.h"
#include "ui/widgets/smooth_wheel.h"
#include "ui/widgets/text_measure.h"
#include "uikit/div.h"
#include "uikit/text_element.h"

namespace qm {

// --- sizes

float favorites_sidebar_width(std::uint8_t layout, float window_width) {
    // Zero without a sidebar lets favorites_list_width subtract the result in any layout. With a
    // sidebar, a window of 300 gives 75 raised to 96, one of 440 gives 110, and one of 800 gives
    // 200 lowered to 120.
    if (!favorites_sidebar_layout(layout))
        return 0;
    // Raised to 96 first, then lowered to 120 (so that a narrow window still gets 96).
    return std::min(std::max(0.25f * window_width, 96.0f), 120.0f);
}

float favorites_list_width(std::uint8_t layout, float window_width, float content_padding_x) {
    // The gap counts just beside a sidebar. With a window of 480 and a padding of 10 the list gets
    // 480 - 120 - 8 - 20 - 3 = 329 with a sidebar and 457 without. The floor of 80 keeps the width
    // positive in very narrow windows.
    const float gap = favorites_sidebar_layout(layout) ? 8.0f : 0.0f;
    return std::max(window_width - favorites_sidebar_width(layout, window_width) - gap -
                        2 * content_padding_x - 3,
                    80.0f);
}

bool favorites_chips_icon_only(float label_widths, float window_width, const LayoutTokens& layout) {
    // Five chips are reckoned: four with a label and padding on both sides, and the All chip as
    // one icon button, with four gaps between them. For labels of 120, chip padding 8, button 24
    // and gap 4 this is 120 + 64 + 24 + 16 = 224.
    const float needed = label_widths + 4 * 2 * layout.chip_padding_x + layout.icon_button_size +
                         4 * layout.chip_gap;
    // With a content padding of 8, 20 is taken off the window's width: the 224 above fit exactly
    // into 244 and keep their labels, while a window of 243 switches to icons.
    return needed > window_width - 2 * (layout.content_padding_x + 2);
}

// --- what the page shows

bool favorites_sidebar_layout(std::uint8_t layout) {
    // The layout is a plain byte, so a value outside the enumeration counts as having no sidebar.
    return layout == static_cast<std::uint8_t>(FavoritesLayout::SidebarList) ||
           layout == static_cast<std::uint8_t>(FavoritesLayout::SidebarTree);
}

bool favorites_up_row_shown(std::uint8_t layout, const FavoriteIdPath& active_folder,
                            std::string_view search_text, std::uint8_t category_filter) {
    // The test for a non-empty folder path is also what render_up_row depends on, since it reads
    // the path's last element. A search or a category filter hides the row even inside a folder.
    return layout == static_cast<std::uint8_t>(FavoritesLayout::List) && !active_folder.empty() &&
           search_text.empty() && category_filter == kFavoriteCategoryAll;
}

std::string favorites_sort_label(std::uint8_t layout, bool name_sort) {
    // Tested first because sorting by name reads the same in every layout; just the other order is
    // named differently in trees and lists.
    if (name_sort)
        return std::string(
            process_ui_text("排序：名称（点击切换）", "Sort: name (click to switch)"));
    if (is_favorites_tree_layout(layout))
        return std::string(process_ui_text("排序：原有顺序（点击切换）",
                                           "Sort: original order (click to switch)"));
    return std::string(
        process_ui_text("排序：更新时间（点击切换）", "Sort: updated (click to switch)"));
}

std::string favorites_sidebar_toggle_tooltip(std::uint8_t layout) {
    return favorites_sidebar_layout(layout)
               ? std::string(process_ui_text("隐藏目录栏", "Hide folders"))
               : std::string(process_ui_text("显示目录栏", "Show folders"));
}

std::string_view favorites_layout_button_icon(std::uint8_t layout) {
    return is_favorites_tree_layout(layout) ? "list" : "tree";
}

std::string favorites_layout_button_tooltip(std::uint8_t layout) {
    return is_favorites_tree_layout(layout)
               ? std::string(process_ui_text("切换为列表", "Show as list"))
               : std::string(process_ui_text("切换为树状", "Show as tree"));
}

std::uint64_t favorites_footer_count(std::uint8_t layout, std::size_t rows, std::uint64_t total,
                                     std::size_t folder_matches) {
    // Folder matches are added in the list layouts alone, as render_footer passes 0 for trees.
    // With a total of 10 and 3 matching folders the list counts 13.
    const std::uint64_t counted =
        is_favorites_tree_layout(layout) ? total : total + std::uint64_t{folder_matches};
    // The count does not fall below the rows on screen: 12 rows against a counted 8 show 12.
    return std::max<std::uint64_t>(rows, counted);
}

std::string favorites_count_text(std::uint64_t count) {
    return process_ui_count_text(count, "项", "item", "items");
}

bool favorites_loading_afresh(const NativeFavoritesView& view) {
    // A load that stays on the same page does not count, so during it the footer shows no
    // refreshing mark and an empty list keeps its usual text.
    return view.in_flight && !view.in_flight_same_page;
}

std::string favorites_empty_text(bool loading_afresh, bool filtered) {
    // Loading comes before the filter test, so that a search still under way is not reported as
    // having no matches.
    if (loading_afresh)
        return std::string(process_ui_text("加载中…", "Loading…"));
    return std::string(filtered ? process_ui_text("没有匹配的项目", "No matching items")
                                : process_ui_text("暂无收藏项", "No favorites"));
}

// (The drag code's attach points, favorites_page_drop_marks and
// attach_favorites_drop_handlers, are in favorites_drop.cpp.)

namespace {

using uikit::AnyElement;
using uikit::App;
using uikit::Context;
using uikit::div;
using uikit::Div;
using uikit::px;
using uikit::text;
using uikit::Window;
using View = NativeFavoritesView;

uikit::Rgba color(std::string_view value) {
    return theme_color_hsla(value);
}

// A flex item does not by itself shrink below its content; the zero minimum width allows it, and
// without it a long title would push its neighbours instead of ending in an ellipsis.
Div truncated(std::string value) {
    return div().min_w(px(0)).overflow_hidden().whitespace_nowrap().text_ellipsis().child(
        text(std::move(value)));
}

// What the row at `ix` shows, read from the view.
FavoriteRowRender row_record(const View& view, std::size_t ix, const Window& window) {
    // The index must be within the rows; render_row checks that before it calls. The record also
    // takes raw pointers to the view's tokens and content cache, so it must not outlive them.
    FavoriteRowRender in;
    in.row = view.list.rows[ix];
    in.index = ix;
    in.last = ix + 1 == view.list.rows.size();
    in.tree_layout = is_favorites_tree_layout(view.list.layout);
    // Tree rows run parallel to the rows by index. Where the tree list is shorter, the row simply
    // gets no tree row, and the code that follows treats it like a list row.
    if (in.tree_layout && ix < view.list.tree_rows.size()) {
        in.tree_row = view.list.tree_rows[ix];
        if (ix + 1 < view.list.tree_rows.size())
            in.next_tree_row = view.list.tree_rows[ix + 1];
    }
    // Has to be set before the selection and the drop placement below, which both look the row up
    // by this path.
    in.context_path = row_context_path(view, ix);
    // While a multi-selection has its anchor, the set decides which rows are selected.
    if (view.selection_anchor)
        in.selected = view.selection_set.contains(in.context_path);
    else
        in.selected = in.tree_row && !view.selected_path.empty()
                          ? in.tree_row->path == view.selected_path
                          : in.row.id == view.selected_id;
    // A favorite without an entry in the child index keeps the record's default child count.
    if (const auto children = view.tree.children_by_id.find(in.row.id);
        children != view.tree.children_by_id.end())
        in.tree_child_ids = children->second.size();
    in.display = view.view_state.display;
    in.appearance = view.list_appearance;
    in.tokens = &view.tokens;
    in.dark = view.dark;
    in.list_width = view.list_width;
    in.scale = window.scale_factor();
    in.execute_mode = view.execute_mode;
    in.content_cache = view.content_cache.get();
    // The rows generation marks whose content this is, the same number the row's link handler
    // captures when the row is drawn.
    in.content_owner = view.rows_generation;
    in.drop_placement = favorite_row_drop_placement(view, in.context_path);
    return in;
}

// Whether row `ix` is still the row `id` (and, in the trees, at `path`) that was drawn.
bool row_still_there(const View& view, std::size_t ix, std::string_view id,
                     const std::optional<FavoriteIdPath>& path) {
    // The bound is tested before the element is read, as the rows may have become fewer since
    // drawing. An index that now holds another favorite fails on the id.
    if (ix >= view.list.rows.size() || view.list.rows[ix].id != id)
        return false;
    // In a tree the id alone is not enough: the same id at another path counts as a different row.
    // Without a path, as in the lists, this test is skipped.
    if (path && (ix >= view.list.tree_rows.size() || view.list.tree_rows[ix].path != *path))
        return false;
    return true;
}

// The view takes a row press: active, and no command, dialog or menu in progress.
bool takes_row_press(const View& view) {
    // Asked at the moment of the press, so that a row drawn before a command began or a dialog
    // opened does not change the selection beneath it.
    return view.page_active && !view.busy && !view.dialog.open() && !view.menu_open;
}

// The menu command a hover button runs on its row.
std::string_view hover_action_command(HoverActionKind kind) {
    switch (kind) {
        case HoverActionKind::Copy:
            return "copy-only";
        case HoverActionKind::Paste:
            return "paste";
        case HoverActionKind::Edit:
            return "edit";
        case HoverActionKind::Delete:
            return "delete";
        // These two kinds have no command on this page; they give an empty text, which the
        // hover_action handler takes as nothing to do.
        case HoverActionKind::PinToggle:
        case HoverActionKind::Favorite:
            break;
    }
    return {};
}

// The row's handlers: the view's row click, its row menu, its hover buttons and its file opens.
FavoriteRowHandlers row_handlers(const View& view, const FavoriteRowRender& in, Context<View>& cx) {
    // The handlers keep copies of the row's values, because the record belongs to render_row and
    // is gone by the time an event arrives.
    FavoriteRowClick click;
    click.index = in.index;
    click.favorite_id = in.row.id;
    click.is_folder = in.row.is_folder;
    if (in.tree_row) {
        click.path = in.tree_row->path;
        click.expandable = in.tree_row->has_children;
    }
    FavoriteRowHandlers handlers;
    handlers.click = cx.listener([click](View& v, std::size_t count, uikit::Modifiers modifiers,
                                         Window& w, Context<View>& vcx) {
        FavoriteRowClick current = click;
        // The generation is that of the click and not of the drawing, whereas open_link below
        // passes on the one captured when the row was drawn.
        current.rows_generation = v.rows_generation;
        run_favorite_row_click(v, current, count, false, modifiers, w, vcx);
    });
    handlers.right_press = cx.listener(
        [ix = in.index, id = in.row.id](View& v, uikit::Point, Window& w, Context<View>& vcx) {
            // The list may have been rebuilt since the row was drawn; without this test the menu
            // could open for one favorite while another is selected.
            if (ix >= v.list.rows.size() || v.list.rows[ix].id != id)
                return;
            // Selected first, so that the highlighted row is the one the menu is about.
            select_favorite_row(v, ix);
            open_favorite_row_menu(v, id, w, vcx);
        });
    // Stays empty in the list layouts, which makes row_still_there compare the id alone.
    std::optional<FavoriteIdPath> drawn_path;
    if (in.tree_row)
        drawn_path = in.tree_row->path;
    handlers.press =
        cx.listener([ix = in.index, id = in.row.id, drawn_path](View& v, uikit::Modifiers modifiers,
                                                                Window& w, Context<View>& vcx) {
            if (!takes_row_press(v) || !row_still_there(v, ix, id, drawn_path))
                return;
            cancel_favorites_hover(v);
            // Control and the platform key are joined into one flag, so either works as the
            // modifier, and shift is passed separately. The view state is saved and the host's
            // chrome refreshed afterwards, when the new selection is in place.
            select_favorite_row_with_modifiers(v, ix, modifiers.control || modifiers.platform,
                                               modifiers.shift);
            queue_favorites_view_state_save(v, vcx);
            refresh_favorites_host_chrome(v, w, vcx);
            // Loads ahead when the press is among the last ten rows: with 50 rows that starts at
            // index 40. Adding to the index avoids the unsigned underflow that size - 10 would
            // bring in a short list, where any press asks for more.
            if (ix + 10 >= v.list.rows.size())
                load_more_favorites(v, w, vcx);
            vcx.notify();
        });
    // Rows without children keep an empty handler, so there is nothing to run for them.
    if (in.tree_row && in.tree_row->has_children)
        handlers.toggle_expanded =
            cx.listener([path = in.tree_row->path](View& v, Window& w, Context<View>& vcx) {
                toggle_favorite_expanded(v, path, w, vcx);
            });
    handlers.hover_action =
        cx.listener([id = in.row.id](View& v, HoverActionKind kind, Window& w, Context<View>& vcx) {
            const std::string_view command = hover_action_command(kind);
            // The page's state is asked again on the press, since the button may have been drawn
            // while the page still took input.
            if (command.empty() || !favorites_page_takes_input(v))
                return;
            run_favorites_menu_command(v, command, id, w, vcx);
        });
    handlers.open_file = cx.listener(
        [id = in.row.id](View& v, const std::string& path, Window& w, Context<View>& vcx) {
            if (!favorites_page_takes_input(v))
                return;
            open_favorite_path(v, path, id, w, vcx);
        });
    // Both generations are fixed at drawing time and handed on, so that the click can be judged
    // against the view's present ones, as favorite_link_click_may_start does.
    handlers.open_link =
        cx.listener([generation = view.rows_generation, interaction = view.interaction_generation](
                        View& v, const LinkOpenRequest& link, Window& w, Context<View>& vcx) {
            // Any kind of content link other than a path is opened as a URI.
            FavoriteLink target{link.kind == ContentLinkKind::Path ? FavoriteLink::Kind::Path
                                                                   : FavoriteLink::Kind::Uri,
                                link.target};
            open_favorite_link(v, std::move(target), generation, interaction, w, vcx);
        });
    handlers.attach_drag = favorite_row_drag_attach(in, cx);
    return handlers;
}

AnyElement render_row(View& view, std::size_t ix, Window& window, Context<View>& cx) {
    // An index past the end gives an empty element, so row_record can index the rows without a
    // test of its own.
    if (ix >= view.list.rows.size())
        return div();
    const FavoriteRowRender in = row_record(view, ix, window);
    return render_favorite_row(in, row_handlers(view, in, cx));
}

// A favorite's fields as the row previews read them.
HoverRowFields hover_fields(const FavorItemDto& row) {
    // The summary is given twice because the preview has two text fields and a favorite's row
    // supplies one text for both.
    return HoverRowFields{row.id,      row.kind,       row.title,           row.summary,
                          row.summary, row.file_paths, row.im_rich_segments};
}

// Binds the row to the window's hover owner, while the page takes input and previews are on:
// resting the pointer on it shows the whole favorite beside the window.
AnyElement bind_row_preview(View& view, std::size_t ix, AnyElement row, Context<View>& cx) {
    // Folders have nothing to preview.
    if (view.hover_previews_disabled || !favorites_page_takes_input(view) ||
        view.list.rows[ix].is_folder)
        return row;
    // Without a hover owner the row goes back unwrapped and works as usual, just without a
    // preview.
    const std::optional<HoverOwner> owner = view.interactions->hover_owner();
    if (!owner)
        return row;
    const FavorItemDto& item = view.list.rows[ix];
    // The key joins the row's path, its index, the rows generation and the owner's epoch. The path
    // gives a favorite shown at two places in the tree two separate bindings; a reload or a new
    // owner yields a new key, so an old binding is not taken for the new row.
    std::shared_ptr<HoverBinding> binding = bind_hover_target(
        view.hover_bindings,
        HoverBindingKey{"favorite-" + favorite_row_path_key(row_context_path(view, ix)), ix,
                        static_cast<std::uintptr_t>(view.rows_generation),
                        static_cast<std::uintptr_t>(owner->key().epoch)},
        build_hover_content(HoverOwnerKind::favorite, hover_fields(item)), true);
    HoverRowPointerHandler on_pointer =
        cx.listener([](View& v, HoverBinding& bound, std::uint64_t generation,
                       const HoverPointerEvent& event, Window& w, Context<View>& vcx) {
            // The owner is fetched anew for each pointer event, since it may have gone or changed
            // after the row was bound.
            const std::optional<HoverOwner> current = v.interactions->hover_owner();
            if (!current || v.hover_previews_disabled || !favorites_page_takes_input(v)) {
                // A pointer event that arrives when previews are no longer possible retires the
                // binding, instead of leaving it waiting to show something.
                retire_hover_binding(bound);
                return;
            }
            if (auto error = handle_hover_pointer(bound, generation, event, *current, v.dark,
                                                  double(w.scale_factor()))) {
                v.notice = std::move(*error);
                vcx.notify();
            }
        });
    return HoverRowElement(std::move(binding), std::move(row), std::move(on_pointer));
}

// The attach callback the sidebar hands its drop-taking elements to.
FavoritesDropAttach drop_attach(View& view, Context<View>& cx) {
    // The callback holds references to the view and the context of this render. It may be called
    // while the sidebar is being built but must not be stored for later, when the context
    // reference would dangle.
    return [&view, &cx](Div& element, const FavoritesDropSite& site) {
        attach_favorites_drop_handlers(element, site, view, cx);
    };
}

// The smooth wheel's state of the sidebar's folder list (kept per window and element id).
std::shared_ptr<SmoothWheelState> sidebar_wheel(Context<View>& cx) {
    return smooth_wheel_handles(uikit::ElementId("favorite-folders"), cx).state;
}

Div render_sidebar(View& view, float width, const FavoritesPageDropMarks& marks,
                   Context<View>& cx) {
    FavoritesSidebar sidebar;
    // The rows come through the cache kept in the view, built from the tree, its index and the set
    // of expanded folders, so drawing the page need not flatten the tree each time.
    sidebar.rows = cached_favorites_sidebar_rows(view.sidebar_rows, view.tree,
                                                 favorite_tree_index(view), view.sidebar_expanded);
    sidebar.width = width;
    // The root entry is the current one exactly when no folder is open.
    sidebar.root_current = !view.list.open_folder_id.has_value();
    sidebar.active_folder = view.view_state.active_folder;
    // The target comes from the marks computed once for the whole page, so the sidebar's
    // indication agrees with the page's border and refusal line.
    sidebar.indicated = marks.target;
    sidebar.tokens = &view.tokens;
    sidebar.dark = view.dark;
    sidebar.scroll = view.sidebar_scroll;
    sidebar.scrollbar = view.sidebar_scrollbar;
    sidebar.wheel = sidebar_wheel(cx);
    sidebar.owner = cx.weak_entity().id();

    FavoritesSidebarHandlers handlers;
    handlers.open_root = cx.listener([](View& v, Window& w, Context<View>& vcx) {
        open_favorites_folder(v, std::nullopt, w, vcx);
    });
    handlers.open_folder =
        cx.listener([](View& v, const FavoriteIdPath& path, Window& w, Context<View>& vcx) {
            open_favorites_folder_path(v, path, w, vcx);
        });
    handlers.toggle_expanded =
        cx.listener([](View& v, const FavoriteIdPath& path, Window&, Context<View>& vcx) {
            // Folding changes how many rows the sidebar has, so the scrollbar's state is reset
            // before the redraw. The changed set is then queued for saving and the view told to
            // draw again.
            toggle_favorites_sidebar_path(v.sidebar_expanded, path);
            reset_list_scroll_state(*v.sidebar_scrollbar);
            queue_favorites_view_state_save(v, vcx);
            vcx.notify();
        });
    handlers.right_press =
        cx.listener([](View& v, const std::string& id, Window& w, Context<View>& vcx) {
            open_favorite_row_menu(v, id, w, vcx);
        });
    // Scrolling changes nothing in the view's own data, so the window is refreshed without
    // notifying the view.
    handlers.scrolled = cx.listener([](View&, Window& w, Context<View>&) { w.refresh(); });
    handlers.attach_drop = drop_attach(view, cx);
    return render_favorites_sidebar(sidebar, handlers);
}

// The category bar: the chips of All, Text, Images, Files and Links.
Div render_category_bar(View& view, Window& window, Context<View>& cx) {
    const ThemeTokens& palette = favorites_palette(view);
    const DesignTokens& tokens = view.tokens;
    // Four labels are measured, with the category font's family and size; the All chip is left out
    // because favorites_chips_icon_only adds it as one icon button.
    float label_widths = 0;
    for (const std::uint8_t category : {kFavoriteCategoryText, kFavoriteCategoryImages,
                                        kFavoriteCategoryFiles, kFavoriteCategoryLinks})
        label_widths += widgets::measure_text_width(window, favorite_category_label(category),
                                                    tokens.typography.font_family,
                                                    tokens.typography.category_font_size);
    FavoriteCategoryStrip strip;
    strip.categories = {kFavoriteCategoryAll, kFavoriteCategoryText, kFavoriteCategoryImages,
                        kFavoriteCategoryFiles, kFavoriteCategoryLinks};
    strip.active = view.list.category_filter;
    // The full window width goes in; the function itself takes off content_padding_x + 2 on both
    // sides, the same padding the bar gets below. A change to one has to be made in the other, or
    // the chips switch to icons at the wrong width.
    strip.icon_only =
        favorites_chips_icon_only(label_widths, window.viewport_size().width, tokens.layout);
    strip.active_text = color(palette.text);
    strip.active_background = color(palette.neutral_active);
    strip.inactive_text = color(palette.text_secondary);
    strip.hover = color(palette.hover);
    strip.tokens = &tokens;
    strip.dark = view.dark;
    strip.on_select = cx.listener([](View& v, std::uint8_t category, Window&, Context<View>& vcx) {
        // The filter is set before the rows are rebuilt, because the rebuild reads it from the
        // view. No load is requested here.
        v.list.category_filter = category;
        rebuild_favorites_rows(v);
        vcx.notify();
    });
    Div chips = div();
    chips.id("favorite-categories")
        .min_w(px(0))
        .overflow_hidden()
        .flex()
        .flex_row()
        .items_center()
        .gap(px(tokens.layout.chip_gap))
        .flex_none()
        .children(render_category_chips(strip));
    return div()
        .id("favorite-category-bar")
        .h(px(tokens.layout.toolbar_height))
        .px_(px(tokens.layout.content_padding_x + 2))
        .flex()
        .flex_row()
        .items_center()
        .flex_none()
        .child(std::move(chips));
}

// The up row of the List layout: back to the parent of the folder shown.
Div render_up_row(View& view, Context<View>& cx) {
    const ThemeTokens& palette = favorites_palette(view);
    const LayoutTokens& layout = view.tokens.layout;
    // The path must not be empty: back() and end() - 1 are undefined on an empty one.
    // render_main_column ensures this by asking favorites_up_row_shown first.
    const FavoriteIdPath& active = view.view_state.active_folder;
    std::string title;
    // A folder that is not in the tree's items leaves the title empty, and the row still leads
    // upwards.
    if (const auto it = view.tree.items.find(active.back()); it != view.tree.items.end())
        title = strip_favorites_add_marker(it->second.title);
    // Dropping the last element gives the parent: a, b, c becomes a, b, and a top-level folder
    // gives the empty path.
    FavoriteIdPath parent(active.begin(), active.end() - 1);
    Div up = div();
    up.id("favorite-up")
        .flex_none()
        .h(px(34))
        .flex()
        .flex_row()
        .items_center()
        .gap(px(8))
        .px_(px(layout.minimal_row_padding_x))
        .mx(px(layout.row_inset_x))
        .rounded(layout.row_radius)
        .cursor(uikit::CursorStyle::PointingHand)
        .hover([hover = color(palette.hover)](uikit::Style& style) {
            style.background = uikit::solid_background(hover);
        })
        .on_click(
            cx.listener([parent](View& v, const uikit::ClickEvent&, Window& w, Context<View>& vcx) {
                // This handler holds its own copy of the parent path, which is what allows the
                // original to be moved into the drop site further down. Attaching the drop site
                // before the handler is made would leave the click with a moved-from path.
                open_favorites_folder_path(v, parent, w, vcx);
            }))
        .child(
            render_named_icon(view.tokens, "level-up", color(palette.text_muted), layout.icon_size))
        .child(div()
                   .flex_1()
                   .min_w(px(0))
                   .flex()
                   .flex_col()
                   .child(div()
                              .id("favorite-up-label")
                              .text_size(13)
                              .text_color(color(palette.text_secondary))
                              .child(text(std::string(process_ui_text("上级", "Up")))))
                   .child(truncated(std::move(title))
                              .id("favorite-up-title")
                              .text_size(11)
                              .text_color(color(palette.text_muted))));
    attach_favorites_drop_handlers(
        up, FavoritesDropSite{FavoritesDropSiteKind::UpRow, std::move(parent), {}, {}, 0}, view,
        cx);
    return up;
}

// The list region: the virtual list of rows with its overlay scrollbar.
Div render_list_region(View& view, const FavoriteIdPath& shown, Context<View>& cx) {
    const ThemeTokens& palette = favorites_palette(view);
    // The bar works on the scrollbar state stored in the view, so its position carries over from
    // one render to the next.
    ScrollableListBar bar{view.scrollbar, uikit::ElementId("favorite-list-scrollbar"), 0,
                          ScrollbarAppearance{color(palette.text), view.tokens.scrollbar, false},
                          [](Window& w, App&) { w.refresh(); }};
    Div rows =
        scrollable_list(uikit::ElementId("favorite-list"), view.list.list_state,
                        cx.listener([](View& v, std::size_t ix, Window& w, Context<View>& vcx) {
                            // The list asks for rows after this function has returned, and the
                            // rows may have changed by then. bind_row_preview indexes them without
                            // a test, so this check covers it as well as render_row.
                            if (ix >= v.list.rows.size())
                                return AnyElement(div());
                            return bind_row_preview(v, ix, render_row(v, ix, w, vcx), vcx);
                        }),
                        std::move(bar));
    // The zero minimum height lets the list be shorter than its content and scroll; otherwise a
    // long list could stretch the column and push the footer out.
    rows.flex_1().min_h(px(0)).w_full();
    Div region = div();
    region.id("favorite-list-scroll-region")
        .relative()
        .flex_1()
        .min_h(px(0))
        .pr(px(0))
        .flex()
        .flex_col()
        .child(std::move(rows));
    // The region names the folder shown as its place, so a drop on free space below the last row
    // still has a folder to go to.
    attach_favorites_drop_handlers(
        region, FavoritesDropSite{FavoritesDropSiteKind::ListRegion, shown, {}, {}, 0}, view, cx);
    return region;
}

Div render_main_column(View& view, Context<View>& cx) {
    const ThemeTokens& palette = favorites_palette(view);
    // With no folder open the path is looked up for an empty id. The list region and the whole
    // column receive this same path, so a drop beside the list means the same folder as one on it.
    const FavoriteIdPath shown =
        favorite_context_path(view, view.list.open_folder_id.value_or(std::string()));
    Div column = div();
    column.id("favorite-main").flex_1().flex().flex_col().min_w(px(0)).min_h(px(0));
    if (favorites_up_row_shown(view.list.layout, view.view_state.active_folder,
                               view.list.search_text, view.list.category_filter))
        column.child(render_up_row(view, cx));
    column.child(render_list_region(view, shown, cx));
    // The empty text is added below the list region and does not replace it, so the region's drop
    // handlers stay in place for an empty folder.
    if (view.list.rows.empty())
        column.child(div()
                         .id("favorite-empty")
                         .p(px(16))
                         .text_color(color(palette.text_muted))
                         .child(text(favorites_empty_text(
                             favorites_loading_afresh(view),
                             !view.list.search_text.empty() || view.list.category_filter != 0))));
    // While the next page loads, the element remains and just its text changes, so the layout does
    // not jump.
    if (view.has_more)
        column.child(
            div()
                .id("favorite-more")
                .flex_none()
                .py(px(4))
                .px_(px(8))
                .cursor(uikit::CursorStyle::PointingHand)
                .text_color(color(palette.accent))
                .on_click(cx.listener([](View& v, const uikit::ClickEvent&, Window& w,
                                         Context<View>& vcx) { load_more_favorites(v, w, vcx); }))
                .child(text(view.next_page_running
                                ? std::string(process_ui_text("加载中…", "Loading…"))
                                : std::string(process_ui_text("加载更多", "Load more")))));
    attach_favorites_drop_handlers(
        column, FavoritesDropSite{FavoritesDropSiteKind::MainColumn, shown, {}, {}, 0}, view, cx);
    return column;
}

// A status line under the body (the drop refusal, the notice).
Div status_line(std::string id, std::string value, uikit::Rgba tint) {
    return div()
        .id(std::move(id))
        .flex_none()
        .py(px(4))
        .px_(px(8))
        .text_size(12)
        .text_color(tint)
        .child(text(std::move(value)));
}

HeaderIconButton footer_button(const View& view, std::string id, std::string_view icon, bool active,
                               std::string tooltip) {
    // Fills in what the footer's buttons share and leaves on_click empty; render_footer sets it
    // before the button is rendered.
    HeaderIconButton button;
    button.id = std::move(id);
    button.icon = std::string(icon);
    button.active = active;
    button.hover = color(favorites_palette(view).hover);
    button.tooltip = std::move(tooltip);
    return button;
}

Div render_footer(View& view, Context<View>& cx) {
    const ThemeTokens& palette = favorites_palette(view);
    const DesignTokens& tokens = view.tokens;
    // Taken by value because two click handlers capture it. They switch to the partner of the
    // layout that was drawn, so two clicks handled before a redraw ask for the same layout and do
    // not cancel out.
    const std::uint8_t layout = view.list.layout;
    Div footer = div();
    footer.id("favorite-footer")
        .h(px(tokens.layout.footer_height))
        .flex_none()
        .flex()
        .flex_row()
        .items_center()
        .gap(px(tokens.layout.chrome_button_gap))
        .px_(px(tokens.layout.content_padding_x))
        .border_t(1)
        .border_color(color(palette.border))
        .text_size(tokens.typography.small_font_size)
        .text_color(color(palette.text_muted));

    HeaderIconButton sidebar =
        footer_button(view, "favorite-sidebar-toggle", "layout-sidebar",
                      favorites_sidebar_layout(layout), favorites_sidebar_toggle_tooltip(layout));
    sidebar.on_click = cx.listener([layout](View& v, Window& w, Context<View>& vcx) {
        set_favorites_layout(v, favorites_sidebar_partner(layout), w, vcx);
    });
    footer.child(render_header_icon_button(sidebar, tokens, view.dark));

    // The folders a search finds are listed after the core's hits (the page total counts
    // items only then); without a search text the folders are already among the page's rows.
    const std::size_t folder_matches =
        is_favorites_tree_layout(layout) || view.list.search_text.empty()
            ? 0
            : search_favorite_folders(view.tree, view.list.open_folder_id, view.list.search_text)
                  .size();
    // The count takes the width the buttons leave over, which pushes them to the right edge. Its
    // zero minimum width and hidden overflow let it be cut first in a narrow window.
    Div count = div();
    count.id("favorite-count")
        .pl(px(2))
        .min_w(px(0))
        .flex_1()
        .overflow_hidden()
        .whitespace_nowrap()
        .text_ellipsis()
        .child(text(favorites_count_text(
            favorites_footer_count(layout, view.list.rows.size(), view.total, folder_matches))));
    if (favorites_loading_afresh(view))
        count.child(text(std::string(process_ui_text(" · 更新中…", " · Refreshing…"))));
    footer.child(std::move(count));

    HeaderIconButton add = footer_button(view, "favorite-add", "plus", false,
                                         std::string(process_ui_text("添加", "Add")));
    add.on_click = cx.listener(
        [](View& v, Window& w, Context<View>& vcx) { open_favorites_add_menu(v, w, vcx); });
    footer.child(render_header_icon_button(add, tokens, view.dark));

    HeaderIconButton sort = footer_button(view, "favorite-sort", "sort", view.list.name_sort,
                                          favorites_sort_label(layout, view.list.name_sort));
    sort.on_click = cx.listener([](View& v, Window&, Context<View>& vcx) {
        // The sort order is flipped from its live value, not from the one drawn, so two quick
        // clicks return to the first order. The rebuild must follow the change, as it reads the
        // new value.
        v.list.name_sort = !v.list.name_sort;
        rebuild_favorites_rows(v);
        vcx.notify();
    });
    footer.child(render_header_icon_button(sort, tokens, view.dark));

    HeaderIconButton switch_layout =
        footer_button(view, "favorite-layout", favorites_layout_button_icon(layout), false,
                      favorites_layout_button_tooltip(layout));
    switch_layout.on_click = cx.listener([layout](View& v, Window& w, Context<View>& vcx) {
        set_favorites_layout(v, favorites_list_tree_partner(layout), w, vcx);
    });
    footer.child(render_header_icon_button(switch_layout, tokens, view.dark));

    HeaderIconButton panel = footer_button(view, "favorite-open-panel", "open-panel", false,
                                           std::string(process_ui_text("打开面板", "Open panel")));
    panel.on_click = cx.listener([](View& v, Window& w, Context<View>& vcx) {
        // The open folder is read when the button is clicked; at the root the event carries an
        // empty id.
        emit_favorites_event(
            v, {FavoritesViewEvent::Kind::OpenPanel, v.list.open_folder_id.value_or(std::string())},
            w, vcx);
    });
    footer.child(render_header_icon_button(panel, tokens, view.dark));

    HeaderIconButton settings =
        footer_button(view, "favorite-list-settings", "sliders", view.list_settings_open,
                      std::string(process_ui_text("列表显示设置", "List display")));
    settings.on_click = cx.listener([](View& v, Window&, Context<View>& vcx) {
        // Flips a flag and nothing more: the popover itself appears or goes at the next render,
        // where render_favorites_view reads it.
        v.list_settings_open = !v.list_settings_open;
        vcx.notify();
    });
    Div settings_button = render_header_icon_button(settings, tokens, view.dark);
    // The background is added to the finished element, beyond the active flag already given to the
    // button, and marks it as long as the popover is open.
    if (view.list_settings_open)
        settings_button.bg(color(palette.neutral_active));
    footer.child(std::move(settings_button));

    HeaderIconButton app_settings = footer_button(
        view, "favorite-settings", "gear", false,
        std::string(process_ui_text("设置（含帮助与关于）", "Settings (help and about)")));
    app_settings.on_click = cx.listener([](View& v, Window& w, Context<View>& vcx) {
        emit_favorites_event(v, {FavoritesViewEvent::Kind::OpenSettings, {}}, w, vcx);
    });
    footer.child(render_header_icon_button(app_settings, tokens, view.dark));
    return footer;
}

// An invisible full-size layer for the drag code's window-level listeners.
Div drag_layer(View& view, std::string id, FavoritesDropSiteKind kind, Context<View>& cx) {
    // Absolute placement keeps the layer out of the page's column, so it covers the page without
    // taking height from the body or the footer.
    Div layer = div();
    layer.id(std::move(id)).absolute().top(px(0)).left(px(0)).size_full();
    // The site carries its kind alone, with empty paths and ids, because the layer stands for no
    // folder or row.
    attach_favorites_drop_handlers(layer, FavoritesDropSite{kind, {}, {}, {}, 0}, view, cx);
    return layer;
}

}  // namespace

AnyElement render_favorites_view(View& view, Window& window, Context<View>& cx) {
    const ThemeTokens& palette = favorites_palette(view);
    const float width = window.viewport_size().width;
    const std::uint8_t layout = view.list.layout;
    // Before anything else: the rows lay their text out against this width.
    const float sidebar_width = favorites_sidebar_width(layout, width);
    // Rendering writes this to the view because rows are drawn later through the list's callback,
    // where row_record reads it; a resized window thus reaches the rows without a separate event.
    view.list_width = favorites_list_width(layout, width, view.tokens.layout.content_padding_x);
    // Read once per render and shared by the border, the sidebar and the refusal line, so that
    // they cannot show different states of one drag.
    const FavoritesPageDropMarks marks = favorites_page_drop_marks(view);

    Div page = div();
    page.id("favorites-view")
        .key_context("ClipFavorites")
        .track_focus(view.focus_handle)
        .relative()
        .size_full()
        .flex()
        .flex_col()
        .min_h(px(0))
        .overflow_hidden()
        .bg(color(palette.background))
        .text_color(color(palette.text))
        .capture_mouse_down(
            uikit::MouseButton::Left,
            cx.listener([](View& v, const uikit::MouseDownEvent&, Window& w, Context<View>& vcx) {
                // Registered for the capture phase, so it runs before the handlers of the rows and
                // buttons beneath the pointer.
                on_favorites_mouse_down(v, w, vcx);
            }))
        .on_scroll_wheel(cx.listener([](View& v, const uikit::ScrollWheelEvent&, Window&,
                                        Context<View>&) { cancel_favorites_hover(v); }))
        .on_key_down(cx.listener(
            [](View& v, const uikit::KeyDownEvent& event, Window& w, Context<View>& vcx) {
                // The preview is cancelled before the key is handled, since the key may move the
                // selection or open something over the row it belongs to.
                cancel_favorites_hover(v);
                handle_favorites_key_down(v, event, w, vcx);
            }));
    if (marks.highlight)
        page.border(2).border_color(color(palette.accent));
    attach_favorites_drop_handlers(page, FavoritesDropSite{FavoritesDropSiteKind::Page}, view, cx);

    page.child(render_category_bar(view, window, cx));
    Div body = div();
    // The body takes the height left between the bars. Its zero minimum height allows it to shrink
    // when status lines appear, instead of pushing the footer out of the window.
    body.id("favorite-body").flex().flex_row().flex_1().min_h(px(0)).gap(px(2)).pr(px(3));
    if (favorites_sidebar_layout(layout))
        body.child(render_sidebar(view, sidebar_width, marks, cx));
    body.child(render_main_column(view, cx));
    page.child(std::move(body));
    if (marks.refusal)
        page.child(status_line("favorite-drop-refusal", *marks.refusal, color(palette.text_muted)));
    // An open dialog holds the notice back without clearing it, so it shows on the page once the
    // dialog closes, unless it was replaced or cleared meanwhile.
    if (view.notice && !view.dialog.open())
        page.child(status_line("favorite-notice", *view.notice, color(palette.error)));
    // Added after the status lines, so a refusal or a notice appears directly above the footer.
    page.child(render_footer(view, cx));
    // The popover and the dialog come after the regular content because later children are painted
    // over earlier ones.
    if (view.list_settings_open)
        page.child(render_favorites_display_popover(view, cx));
    if (auto dialog = render_favorites_page_dialog(view, window, cx))
        page.child(std::move(*dialog));
    // The two drag layers are added last and so lie over everything else, including an open
    // dialog. Keep them at the end when adding parts to the page.
    page.child(drag_layer(view, "favorite-release-layer", FavoritesDropSiteKind::ReleaseLayer, cx));
    page.child(drag_layer(view, "favorite-press-layer", FavoritesDropSiteKind::PressLayer, cx));
    return page;
}

}  // namespace qm
