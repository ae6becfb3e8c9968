#include "ui/favorites/favorites_page_render.h"

#include <algorithm>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "core/host/service/ui_language_service.h"
#include "ui/favorites/favorite_row_render.h"
#include "ui/favorites/favorite_titles.h"
#include "ui/favorites/favorites_display_popover.h"
#include "ui/favorites/favorites_menus.h"
#include "ui/favorites/favorites_row_pieces.h"
#include "ui/hover/hover_content.h"
#include "ui/hover/hover_row_element.h"
#include "ui/lists/count_text.h"
#include "ui/theme/theme_colors.h"
#include "ui/widgets/scrollable_list.h"
#include "uikit/div.h"
#include "uikit/text_element.h"

namespace qm {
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

const ThemeTokens& palette_of(const View& view) {
    return view.dark ? view.tokens.themes.dark : view.tokens.themes.light;
}

uikit::Rgba color(std::string_view value) {
    return theme_color_hsla(value);
}

// The title of the folder on display, or the top level's name.
std::string folder_caption(const View& view) {
    if (!view.list.open_folder_id)
        return std::string(process_ui_text("全部收藏", "All favorites"));
    const auto it = view.tree.items.find(*view.list.open_folder_id);
    if (it == view.tree.items.end())
        return std::string(process_ui_text("全部收藏", "All favorites"));
    return strip_favorites_add_marker(it->second.title);
}

// The kind the rows are filtered to (routed Tab steps through them), none for all.
std::optional<std::string> category_caption(std::uint8_t category) {
    switch (category) {
        case kFavoriteCategoryText:
            return std::string(process_ui_text("文本", "Text"));
        case kFavoriteCategoryImages:
            return std::string(process_ui_text("图片", "Images"));
        case kFavoriteCategoryFiles:
            return std::string(process_ui_text("文件", "Files"));
        case kFavoriteCategoryLinks:
            return std::string(process_ui_text("链接", "Links"));
        case kFavoriteCategoryFolders:
            return std::string(process_ui_text("收藏夹", "Folders"));
        case kFavoriteCategoryOther:
            return std::string(process_ui_text("其他", "Other"));
        default:
            return std::nullopt;
    }
}

// The parent of the folder on display (none: the top level).
std::optional<std::string> parent_folder(const View& view) {
    if (view.list.navigation_path.size() < 2)
        return std::nullopt;
    return view.list.navigation_path[view.list.navigation_path.size() - 2];
}

// A bar across the page (the folder header, the footer): one row of controls.
Div page_bar(const View& view, std::string id) {
    Div bar = div();
    bar.id(std::move(id))
        .flex()
        .flex_row()
        .items_center()
        .flex_none()
        .gap(px(8))
        .px_(px(view.tokens.layout.content_padding_x))
        .py(px(6));
    return bar;
}

AnyElement render_header(View& view, Context<View>& cx) {
    const ThemeTokens& palette = palette_of(view);
    Div header = page_bar(view, "favorite-header");
    if (view.list.open_folder_id) {
        header.child(div()
                         .id("favorite-up")
                         .flex_none()
                         .px_(px(6))
                         .py(px(2))
                         .rounded(4)
                         .cursor(uikit::CursorStyle::PointingHand)
                         .text_color(color(palette.accent))
                         .hover([hover = color(palette.secondary)](uikit::Style& style) {
                             style.background = uikit::solid_background(hover);
                         })
                         .on_click(cx.listener(
                             [](View& v, const uikit::ClickEvent&, Window& w, Context<View>& vcx) {
                                 open_favorites_folder(v, parent_folder(v), w, vcx);
                             }))
                         .child(text(std::string(process_ui_text("‹ 上一级", "‹ Up")))));
    }
    header.child(div()
                     .id("favorite-folder-title")
                     .flex_1()
                     .min_w(px(0))
                     .overflow_hidden()
                     .whitespace_nowrap()
                     .text_ellipsis()
                     .child(text(folder_caption(view))));
    if (const std::optional<std::string> category = category_caption(view.list.category_filter))
        header.child(div()
                         .id("favorite-category")
                         .flex_none()
                         .px_(px(6))
                         .rounded(4)
                         .bg(color(palette.secondary))
                         .text_color(color(palette.text_muted))
                         .child(text(*category)));
    header.child(div()
                     .id("favorite-count")
                     .flex_none()
                     .text_color(color(palette.text_muted))
                     .child(text(view.in_flight && view.list.rows.empty()
                                     ? std::string(process_ui_text("加载中…", "Loading…"))
                                     : format_count(view.total))));
    return header;
}

// The width the rows may use: the page's width less its side paddings and the scrollbar's
// gutter, at least 80 px.
float list_width_of(const View& view, const Window& window) {
    const float width = window.viewport_size().width;
    return std::max(width - 2 * view.tokens.layout.content_padding_x - 3, 80.0f);
}

// What the row at `ix` shows, read from the view.
FavoriteRowRender row_record(const View& view, std::size_t ix, const Window& window) {
    FavoriteRowRender in;
    in.row = view.list.rows[ix];
    in.index = ix;
    in.last = ix + 1 == view.list.rows.size();
    in.tree_layout = is_favorites_tree_layout(view.list.layout);
    if (in.tree_layout && ix < view.list.tree_rows.size()) {
        in.tree_row = view.list.tree_rows[ix];
        if (ix + 1 < view.list.tree_rows.size())
            in.next_tree_row = view.list.tree_rows[ix + 1];
    }
    in.context_path = row_context_path(view, ix);
    // While a multi-selection has its anchor, the set decides which rows are selected.
    if (view.selection_anchor)
        in.selected = view.selection_set.contains(in.context_path);
    else
        in.selected = in.tree_row && !view.selected_path.empty()
                          ? in.tree_row->path == view.selected_path
                          : in.row.id == view.selected_id;
    if (const auto children = view.tree.children_by_id.find(in.row.id);
        children != view.tree.children_by_id.end())
        in.tree_child_ids = children->second.size();
    in.display = view.view_state.display;
    in.appearance = view.list_appearance;
    in.tokens = &view.tokens;
    in.dark = view.dark;
    in.list_width = list_width_of(view, window);
    in.scale = window.scale_factor();
    in.execute_mode = view.execute_mode;
    in.content_cache = view.content_cache.get();
    in.content_owner = view.rows_generation;
    return in;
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
        case HoverActionKind::PinToggle:
        case HoverActionKind::Favorite:
            break;
    }
    return {};
}

// The row's handlers: the view's row click, its row menu, its hover buttons and its file opens.
FavoriteRowHandlers row_handlers(const FavoriteRowRender& in, Context<View>& cx) {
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
        current.rows_generation = v.rows_generation;
        run_favorite_row_click(v, current, count, false, modifiers, w, vcx);
    });
    handlers.right_press = cx.listener(
        [ix = in.index, id = in.row.id](View& v, uikit::Point, Window& w, Context<View>& vcx) {
            if (ix >= v.list.rows.size() || v.list.rows[ix].id != id)
                return;
            select_favorite_row(v, ix);
            open_favorite_row_menu(v, id, w, vcx);
        });
    handlers.hover_action =
        cx.listener([id = in.row.id](View& v, HoverActionKind kind, Window& w, Context<View>& vcx) {
            const std::string_view command = hover_action_command(kind);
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
    return handlers;
}

AnyElement render_row(View& view, std::size_t ix, Window& window, Context<View>& cx) {
    if (ix >= view.list.rows.size())
        return div();
    const FavoriteRowRender in = row_record(view, ix, window);
    return render_favorite_row(in, row_handlers(in, cx));
}

// A favorite's fields as the row previews read them.
HoverRowFields hover_fields(const FavorItemDto& row) {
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
    const std::optional<HoverOwner> owner = view.interactions->hover_owner();
    if (!owner)
        return row;
    const FavorItemDto& item = view.list.rows[ix];
    std::shared_ptr<HoverBinding> binding = bind_hover_target(
        view.hover_bindings,
        HoverBindingKey{"favorite-" + favorite_row_path_key(row_context_path(view, ix)), ix,
                        static_cast<std::uintptr_t>(view.rows_generation),
                        static_cast<std::uintptr_t>(owner->key().epoch)},
        build_hover_content(HoverOwnerKind::favorite, hover_fields(item)), true);
    HoverRowPointerHandler on_pointer =
        cx.listener([](View& v, HoverBinding& bound, std::uint64_t generation,
                       const HoverPointerEvent& event, Window& w, Context<View>& vcx) {
            const std::optional<HoverOwner> current = v.interactions->hover_owner();
            if (!current || v.hover_previews_disabled || !favorites_page_takes_input(v)) {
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

AnyElement render_rows(View& view, Window&, Context<View>& cx) {
    const ThemeTokens& palette = palette_of(view);
    if (view.list.rows.empty()) {
        std::string empty =
            view.in_flight ? std::string(process_ui_text("加载中…", "Loading…"))
            : view.list.search_text.empty()
                ? std::string(process_ui_text("暂无收藏", "No favorites here"))
                : std::string(process_ui_text("没有匹配的收藏", "No matching favorites"));
        return div()
            .id("favorite-empty")
            .flex_1()
            .p(px(16))
            .text_color(color(palette.text_muted))
            .child(text(std::move(empty)));
    }
    ScrollableListBar bar{view.scrollbar, uikit::ElementId("favorite-list-scrollbar"), 0,
                          ScrollbarAppearance{color(palette.text), view.tokens.scrollbar, false},
                          [](Window& w, App&) { w.refresh(); }};
    return scrollable_list(uikit::ElementId("favorite-list"), view.list.list_state,
                           cx.listener([](View& v, std::size_t ix, Window& w, Context<View>& vcx) {
                               if (ix >= v.list.rows.size())
                                   return AnyElement(div());
                               return bind_row_preview(v, ix, render_row(v, ix, w, vcx), vcx);
                           }),
                           std::move(bar))
        .id("favorite-list-scroll-region")
        .flex_1()
        .min_h(px(0))
        .w_full();
}

AnyElement render_footer(View& view, Context<View>& cx) {
    const ThemeTokens& palette = palette_of(view);
    Div footer = page_bar(view, "favorite-footer");
    footer.border_t(1).border_color(color(palette.border_secondary));
    footer.child(
        div()
            .id("favorite-add")
            .flex_none()
            .px_(px(10))
            .py(px(3))
            .rounded(4)
            .cursor(uikit::CursorStyle::PointingHand)
            .bg(color(palette.accent))
            .text_color(color(palette.background))
            .on_click(cx.listener([](View& v, const uikit::ClickEvent&, Window& w,
                                     Context<View>& vcx) { open_favorites_add_menu(v, w, vcx); }))
            .child(text(std::string(process_ui_text("＋ 添加", "+ Add")))));
    if (view.has_more)
        footer.child(
            div()
                .id("favorite-more")
                .flex_none()
                .cursor(uikit::CursorStyle::PointingHand)
                .text_color(color(palette.accent))
                .on_click(cx.listener([](View& v, const uikit::ClickEvent&, Window& w,
                                         Context<View>& vcx) { load_more_favorites(v, w, vcx); }))
                .child(text(std::string(process_ui_text("加载更多", "Load more")))));
    footer.child(div().flex_1());
    HeaderIconButton settings;
    settings.id = "favorite-list-settings";
    settings.icon = "sliders";
    settings.active = view.list_settings_open;
    settings.hover = color(palette.hover);
    settings.tooltip = std::string(process_ui_text("列表显示设置", "List display"));
    settings.on_click = cx.listener([](View& v, Window&, Context<View>& vcx) {
        v.list_settings_open = !v.list_settings_open;
        vcx.notify();
    });
    Div settings_button = render_header_icon_button(settings, view.tokens, view.dark);
    if (view.list_settings_open)
        settings_button.bg(color(palette.neutral_active));
    footer.child(std::move(settings_button));
    return footer;
}

}  // namespace

AnyElement render_favorites_page(View& view, Window& window, Context<View>& cx) {
    const ThemeTokens& palette = palette_of(view);
    Div page = div();
    page.id("favorites-view")
        .key_context("ClipFavorites")
        .track_focus(view.focus_handle)
        .relative()
        .size_full()
        .flex()
        .flex_col()
        .overflow_hidden()
        .text_color(color(palette.text))
        .capture_mouse_down(
            uikit::MouseButton::Left,
            cx.listener([](View& v, const uikit::MouseDownEvent&, Window& w, Context<View>& vcx) {
                on_favorites_mouse_down(v, w, vcx);
            }))
        .on_key_down(
            cx.listener([](View& v, const uikit::KeyDownEvent& event, Window& w,
                           Context<View>& vcx) { handle_favorites_key_down(v, event, w, vcx); }));
    page.child(render_header(view, cx));
    if (view.notice)
        page.child(div()
                       .id("favorite-notice")
                       .flex_none()
                       .px_(px(view.tokens.layout.content_padding_x))
                       .py(px(4))
                       .text_size(px(view.tokens.typography.small_font_size))
                       .text_color(color(palette.error))
                       .child(text(*view.notice)));
    page.child(render_rows(view, window, cx));
    page.child(render_footer(view, cx));
    if (view.list_settings_open)
        page.child(render_favorites_display_popover(view, cx));
    if (auto dialog = render_favorites_page_dialog(view, window, cx))
        page.child(std::move(*dialog));
    return page;
}

}  // namespace qm
