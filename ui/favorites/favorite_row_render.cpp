/*
 * Turns the data of one favorites row and a set of callbacks into an element tree.
 * render_favorite_row works out the key, indent, metrics, content width and category once and puts
 * them into a RowScope that the piece builders read. Leading cell, content column and meta line
 * stand side by side, with the hover buttons and a drop mark placed over the row; a missing tree
 * reference leaves early for a row of its own. The path key links element ids and hover groups,
 * and the inner controls stop their mouse events so that the row does not react too.
 */
#include "ui/favorites/favorite_row_render.h"

#include <blake3.h>

#include <algorithm>
#include <array>
#include <utility>

#include <fmt/format.h>

#include "core/config/ui_language/process_ui_language.h"
#include "core/util/json.h"
#include "core/util/text.h"
#include "ui/content/step_list.h"
#include "ui/content_drag/drop_indicator.h"
#include "ui/favorites/favorite_titles.h"
#include "ui/favorites/favorites_row_content.h"
#include "ui/favorites/favorites_row_pieces.h"
#include "ui/lists/favorites_content_sync.h"
#include "ui/lists/hover_action_bar.h"
#include "ui/lists/row_frame.h"
#include "ui/theme/theme_colors.h"
#include "uikit/text_element.h"
#include "uikit/window.h"

namespace qm {
namespace {

using uikit::AnyElement;
using uikit::Div;
using uikit::div;
using uikit::px;

uikit::Rgba row_color(std::string_view value) {
    return theme_color_hsla(value);
}

// The one pair of readers handed to the content helpers, so that body, summary, title and badge
// interpret a row alike.
FavoriteRowReaders row_readers() {
    return FavoriteRowReaders{favorite_row_category, strip_favorites_add_marker};
}

// Characters (code points) of a UTF-8 text.
std::size_t character_count(std::string_view text) {
    // Counts the bytes that are not UTF-8 continuation bytes (binary 10xxxxxx). For "é", stored as
    // C3 A9, C3 counts and A9 does not, which gives 1; an emoji of four bytes also gives 1, while
    // a combining mark counts as a character of its own.
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

// Everything the pieces of one row share.
struct RowScope {
    // The four references point at render_favorite_row's arguments and into its tokens, so a scope
    // is valid during that call only. Callbacks that run later must copy what they need out of it,
    // as the lambdas below do.
    const FavoriteRowRender& in;
    const FavoriteRowHandlers& handlers;
    const DesignTokens& tokens;
    const ThemeTokens& palette;
    std::string key;
    // Still at its default when a missing row is drawn, as are the content width and the category;
    // missing_row therefore reads just the key and the indent from the computed fields.
    FavoriteRowMetrics metrics;
    float indent = 0;
    float content_width = 1;
    std::uint8_t category = 6;
};

// The image of a row's cached resources under `key`, when it is loaded.
const ContentImage* loaded_image(const ContentResources* resources, std::string_view key) {
    // Absent resources, an unknown key and an entry without a picture all come back as null, so
    // callers have one case to handle. The pointer leads into `resources` and must not be kept
    // beyond them.
    if (resources == nullptr)
        return nullptr;
    const auto found = resources->images.find(key);
    if (found == resources->images.end() || !found->second.image)
        return nullptr;
    return &found->second;
}

// The picture of an image row (or of a single image file), or the placeholder in its place.
AnyElement picture_or_placeholder(const RowScope& scope, const ContentResources* resources,
                                  std::string_view image_key) {
    if (const ContentImage* image = loaded_image(resources, image_key))
        return render_favorite_thumbnail(
            *image, scope.content_width,
            static_cast<float>(scope.in.appearance.image_preview_max_height_px), scope.in.scale);
    // Resources that exist but lack the picture give the "unavailable" text; no resources at all
    // gives the "loading" text.
    const std::string_view text = resources != nullptr
                                      ? process_ui_text("图片不可用", "Image unavailable")
                                      : process_ui_text("图片加载中…", "Loading image…");
    return AnyElement(div()
                          .id("favorite-image-placeholder-" + scope.key)
                          .min_h(px(48))
                          .flex()
                          .items_center()
                          .text_color(row_color(scope.palette.text_muted))
                          .child(uikit::text(std::string(text))));
}

// An unset open_file handler leaves the argument unset too. Wrapping it regardless would hide that
// it is empty, and calling an empty std::function throws.
BodyHoverArgs body_handlers(const RowScope& scope) {
    BodyHoverArgs args;
    args.open = scope.handlers.open_link;
    if (scope.handlers.open_file)
        args.open_file = [open = scope.handlers.open_file](const FileOpenRequest& request,
                                                           uikit::Window& window, uikit::App& app) {
            open(request.path, window, app);
        };
    return args;
}

AnyElement content_body(const RowScope& scope, const ItemContentModel& model,
                        const ContentResources* resources) {
    // A named object rather than a temporary: both sides of the conditional below are then const
    // lvalues, and the cached resources are passed by reference instead of being copied.
    static const ContentResources kNoResources;
    const InlineFlowStyle layout{scope.metrics.lines, scope.content_width,
                                 scope.tokens.typography.font_size, scope.metrics.line_height};
    return AnyElement(div()
                          .flex()
                          .flex_col()
                          .w(px(scope.content_width))
                          .child(render_step_list(
                              scope.key, model, resources != nullptr ? *resources : kNoResources,
                              layout, scope.tokens, scope.in.dark, body_handlers(scope))));
}

// The single image file of a file row: its picture, then its name and an Open link.
AnyElement single_image_file(const RowScope& scope, const FileEntry& entry,
                             const ContentResources* resources) {
    Div column = div();
    column.flex().flex_col().gap(px(4));
    // A file's picture is looked up under the file's path, whereas an image row uses
    // kFavoritePrimaryImageKey.
    column.child(picture_or_placeholder(scope, resources, entry.path));
    Div open = div();
    open.id(fmt::format("favorite-file-open-{}-{}", scope.in.row.id, entry.source_index))
        .flex_none()
        .text_size(11)
        .text_color(row_color(scope.palette.accent))
        .cursor(uikit::CursorStyle::PointingHand)
        .on_mouse_down(uikit::MouseButton::Left,
                       [](const uikit::MouseDownEvent&, uikit::Window& window, uikit::App&) {
                           // Keeps the press from reaching the row frame, whose left-button
                           // handler would otherwise treat it as a press on the row.
                           window.stop_propagation();
                       })
        .child(uikit::text(std::string(process_ui_text("打开", "Open"))));
    // The handler and the path are copied into the callback, because the click arrives after this
    // call has returned and `entry` may be gone by then.
    if (scope.handlers.open_file)
        open.on_click([on_open = scope.handlers.open_file, path = entry.path](
                          const uikit::ClickEvent&, uikit::Window& window, uikit::App& app) {
            window.stop_propagation();
            on_open(path, window, app);
        });
    column.child(div()
                     .flex()
                     .items_center()
                     .gap(uikit::rems(0.5f))
                     .child(div()
                                .flex_1()
                                .min_w(px(0))
                                .text_size(11)
                                .whitespace_nowrap()
                                .overflow_hidden()
                                .text_ellipsis()
                                .child(uikit::text(entry.name)))
                     .child(std::move(open)));
    return AnyElement(std::move(column));
}

// The content column's first child.
AnyElement row_body(const RowScope& scope, bool& single_image) {
    // Chooses the body by kind and sets `single_image` when a files row is drawn as one picture,
    // which content_column needs to know for the badge. Folders are settled first, so they never
    // reach the content cache.
    const FavorItemDto& row = scope.in.row;
    const FavoriteRowReaders readers = row_readers();
    if (row.is_folder)
        return content_body(scope, favorite_row_text_content(row, readers), nullptr);
    const std::optional<ItemContentModel> rich = build_favorite_rich_content(row, readers);
    // Looked up only when the row has rich content and a cache was given; otherwise this is null
    // and the pieces draw without resources. The appearance key is part of the lookup, so the
    // theme and the dark flag take part in choosing the entry.
    const ContentResources* resources =
        rich && scope.in.content_cache != nullptr
            ? lookup_row_content(*scope.in.content_cache, scope.in.content_owner, row.id, *rich, 0,
                                 favorites_appearance_key(scope.tokens.themes, scope.in.dark))
            : nullptr;
    if (scope.category == kFavoriteCategoryImages)
        return picture_or_placeholder(scope, resources, kFavoritePrimaryImageKey);
    if (scope.category == kFavoriteCategoryFiles) {
        FileListModel files = favorite_row_file_entries(row, readers);
        // One entry that is an image becomes a picture with its name below. Two images, or a
        // single file that is not an image, go through the ordinary file list.
        if (files.entries.size() == 1 && files.entries.front().is_image) {
            single_image = true;
            return single_image_file(scope, files.entries.front(), resources);
        }
        return content_body(scope, ItemContentModel(std::move(files)), resources);
    }
    // A row without rich content falls back to its text content, so there is a body in either
    // case.
    return content_body(scope, rich ? *rich : favorite_row_text_content(row, readers), resources);
}

// The hover buttons the row shows: pinning is a history row's action, a favorite has nothing to
// pin.
std::vector<HoverAction> row_hover_actions(const RowScope& scope) {
    std::vector<HoverAction> actions;
    for (const HoverAction action : parse_favorite_hover_actions(scope.in.display.hover))
        if (action != HoverAction::Pin)
            actions.push_back(action);
    return actions;
}

// The hover buttons lie over the right end of the row: what the row shows there (its count, its
// time, the folder's chevron) gives way to them while the pointer is over the row.
template <class E>
E give_way_to_hover_buttons(E element, const RowScope& scope) {
    // With no button to show, the element is returned unchanged; otherwise the count or time would
    // vanish under the pointer with nothing in its place.
    if (visible_hover_actions(row_hover_actions(scope), false).empty())
        return element;
    // The group name must be the one render_favorite_row gives the frame, or hovering the row
    // would not fade this element.
    element.group_hover("favorite-group-" + scope.key,
                        [](uikit::Style& style) { style.opacity = 0; });
    return element;
}

// Placed in the lower right corner of content_column's column, which is marked relative for that
// purpose. The nearly opaque surface colour keeps the count legible over text that runs beneath
// it.
AnyElement count_badge(const RowScope& scope, std::string text) {
    return AnyElement(give_way_to_hover_buttons(div(), scope)
                          .absolute()
                          .right(px(0))
                          .bottom(px(0))
                          .rounded(3)
                          .px_(px(3))
                          .text_size(10)
                          .line_height(px(14))
                          .text_color(row_color(scope.palette.text_muted))
                          .bg(row_color(scope.palette.surface).opacity(0.9f))
                          .child(uikit::text(std::move(text))));
}

AnyElement content_column(const RowScope& scope) {
    const FavorItemDto& row = scope.in.row;
    Div column = div();
    column.relative().flex().flex_col().min_h(px(20)).gap(px(scope.metrics.content_gap));
    bool single_image = false;
    // Has to run before the badge test at the end, because row_body is what sets `single_image`.
    column.child(row_body(scope, single_image));
    // The compact display stops here: it has neither a summary line nor a count badge.
    if (!scope.in.display.detailed)
        return AnyElement(std::move(column));
    const FavoriteRowReaders readers = row_readers();
    // Image and file rows get no summary; for the others it is limited to one line.
    if (scope.category != kFavoriteCategoryImages && scope.category != kFavoriteCategoryFiles) {
        const std::string summary =
            collapse_unicode_white_space(favorite_row_summary(row, readers));
        // A summary equal to the title is left out, as the row would say the same thing twice.
        // White space is collapsed before the comparison, so a summary left empty by that is
        // dropped as well.
        if (!summary.empty() && summary != favorite_row_title_text(row, readers)) {
            const InlineFlowStyle style{1, scope.content_width,
                                        scope.tokens.typography.small_font_size,
                                        scope.metrics.line_height};
            column.child(
                div()
                    .id("favorite-summary-" + scope.key)
                    .text_size(scope.tokens.typography.small_font_size)
                    .text_color(row_color(scope.palette.text_secondary))
                    .child(render_step_list("favorite-summary-" + scope.key,
                                            ItemContentModel(build_linked_text(summary, {})),
                                            ContentResources{}, style, scope.tokens, scope.in.dark,
                                            body_handlers(scope))));
        }
    }
    // A lone picture already shows that there is one file, so its badge is suppressed.
    if (!row.is_folder && !single_image)
        if (std::optional<std::string> badge = favorite_count_badge_text(row))
            column.child(count_badge(scope, std::move(*badge)));
    return AnyElement(std::move(column));
}

// The expand toggle of a tree folder row or of a tree row with children.
AnyElement expand_toggle(const RowScope& scope, const TreeRow& tree_row) {
    // A folder shows its state by an open or closed folder icon, any other row by a chevron
    // pointing down or right.
    const bool folder = scope.in.row.is_folder;
    const char* icon = folder ? (tree_row.expanded ? "folder-open" : "folder-closed")
                              : (tree_row.expanded ? "chevron-down" : "chevron-right");
    Div box = div();
    box.id("favorite-tree-expand", scope.in.index)
        .size(px(18))
        .flex()
        .items_center()
        .justify_center()
        .flex_none()
        .child(render_named_icon(scope.tokens, icon, row_color(scope.palette.text_secondary), 16));
    // Reached by a folder without children: it keeps the icon but gets no pointer cursor, tooltip
    // or handlers, so a click on it counts as a click on the row.
    if (!tree_row.has_children)
        return AnyElement(std::move(box));
    box.cursor(uikit::CursorStyle::PointingHand)
        .on_mouse_down(uikit::MouseButton::Left,
                       [](const uikit::MouseDownEvent&, uikit::Window& window, uikit::App&) {
                           window.stop_propagation();
                       });
    // Names what the click will do and not the present state: an expanded row offers "Collapse".
    attach_tooltip(box,
                   std::string(tree_row.expanded ? process_ui_text("折叠", "Collapse")
                                                 : process_ui_text("展开", "Expand")),
                   scope.tokens, scope.in.dark);
    if (scope.handlers.toggle_expanded)
        box.on_click([toggle = scope.handlers.toggle_expanded](
                         const uikit::ClickEvent&, uikit::Window& window, uikit::App& app) {
            // Without this the same click would also reach the frame's click handler and act on
            // the row as well as expanding it.
            window.stop_propagation();
            toggle(window, app);
        });
    return AnyElement(std::move(box));
}

AnyElement leading_cell(const RowScope& scope) {
    const FavorItemDto& row = scope.in.row;
    Div cell = div();
    cell.flex_none().flex().min_h(px(20)).items_center();
    auto kind_icon = [&] {
        return render_favorite_icon(scope.tokens, scope.palette, favorite_kind_icon_name(row), 16);
    };
    const std::optional<TreeRow>& tree_row = scope.in.tree_row;
    // Requiring `tree_row` here is what makes the dereference further down valid. In a tree, a
    // folder has a toggle even when empty, while another favorite has one only if it has children;
    // in the flat layout none does.
    const bool toggle =
        scope.in.tree_layout && tree_row && (row.is_folder || tree_row->has_children);
    if (!toggle) {
        cell.child(kind_icon());
        return AnyElement(std::move(cell));
    }
    Div pair = div();
    pair.flex().items_center().gap(uikit::rems(0.25f)).min_w(px(0));
    pair.child(expand_toggle(scope, *tree_row));
    // A folder's toggle already shows the folder.
    if (row.is_folder)
        pair.child(div());
    else
        pair.child(kind_icon());
    cell.child(std::move(pair));
    return AnyElement(std::move(cell));
}

AnyElement meta_line(const RowScope& scope) {
    const FavorItemDto& row = scope.in.row;
    // The fade is put on the whole line, so time, count and chevron disappear together when the
    // hover buttons appear.
    Div meta = give_way_to_hover_buttons(div(), scope);
    meta.flex_none()
        .flex()
        .items_center()
        .gap(px(6))
        .text_size(11)
        .text_color(row_color(scope.palette.text_muted))
        .whitespace_nowrap();
    if (scope.in.display.show_time) {
        const std::string stamp = format_rfc3339_utc(row.update_time);
        // A time given by the caller is used as the reference moment; without one the formatter is
        // called without a reference time.
        const RelativeTimeText time =
            scope.in.now ? format_relative_time(row.source_process_name, stamp, *scope.in.now)
                         : format_relative_time(row.source_process_name, stamp);
        // An empty text adds no element, so it does not take up one of the line's gaps either.
        if (!time.relative.empty())
            meta.child(div().id("favorite-time-" + scope.key).child(uikit::text(time.relative)));
    }
    // The count is the larger of the stored number of children and the number of ids in the tree,
    // as favorite_folder_child_count works it out.
    if (row.is_folder && scope.in.display.show_count)
        meta.child(div()
                       .id("favorite-count-" + scope.key)
                       .child(uikit::text(fmt::format(
                           "{}", favorite_folder_child_count(row, scope.in.tree_child_ids)))));
    // Left out in the tree layout, where the toggle in the leading cell already marks a folder.
    if (row.is_folder && !scope.in.tree_layout)
        meta.child(render_named_icon(scope.tokens, "chevron-right",
                                     row_color(scope.palette.text_muted), 12));
    return AnyElement(std::move(meta));
}

AnyElement hover_buttons(const RowScope& scope) {
    HoverActionBarArgs args;
    args.row_id = scope.in.row.id;
    args.execute_mode = scope.in.execute_mode;
    args.row_width = scope.in.list_width;
    // The same group name as the frame's, so the bar is tied to the pointer being anywhere over
    // this row and not just over the buttons.
    args.hover_group = "favorite-group-" + scope.key;
    // The row id that the bar passes along is ignored, because the handler already belongs to this
    // one row.
    if (scope.handlers.hover_action)
        args.on_action = [on_action = scope.handlers.hover_action](
                             const std::string&, HoverActionKind kind, uikit::Window& window,
                             uikit::App& app) { on_action(kind, window, app); };
    RowAppearance bar;
    bar.hover_actions = row_hover_actions(scope);
    bar.minimal = false;  // a plain row of buttons inside the placed box below
    return AnyElement(div()
                          .absolute()
                          .top(px(3))
                          .right(px(scope.metrics.padding_x))
                          .child(render_hover_action_bar(args, bar, scope.tokens, scope.in.dark)));
}

AnyElement drop_mark(const RowScope& scope, DropPlacement placement) {
    const uikit::Rgba accent = row_color(scope.palette.accent);
    // Dropping into a row outlines and tints the whole row; the other placements draw a line at
    // its edge.
    if (placement == DropPlacement::Into)
        return AnyElement(div()
                              .id("favorite-drop-into-" + scope.key)
                              .absolute()
                              .inset(px(0))
                              .border(2)
                              .border_color(accent)
                              .rounded(scope.metrics.radius)
                              .bg(accent.opacity(0.12f)));
    // After passes true and whatever placement is left passes false. The line follows the row's
    // indentation: with an indent of 32 and a padding of 10 it starts at 32 + 10 - 3 = 39.
    Div line =
        render_drop_indicator(placement == DropPlacement::After, accent,
                              scope.indent + scope.metrics.padding_x - 3, scope.metrics.padding_x);
    line.id("favorite-drop-line-" + scope.key);
    return AnyElement(std::move(line));
}

AnyElement missing_row(const RowScope& scope) {
    // The caller must have checked that `tree_row` holds a value, since it is dereferenced below.
    // The same string serves as element id and as hover group, which is what reveals the remove
    // button.
    const std::string id = "favorite-missing-" + scope.key;
    Div box = div();
    box.id(id)
        .group(id)
        .flex()
        .items_center()
        .py(uikit::rems(0.5f))
        .pr(px(8))
        .pl(px(scope.indent))
        .text_color(row_color(scope.palette.text_muted))
        .child(div().flex_1().min_w(px(0)).child(uikit::text(
            std::string(process_ui_text("失效的收藏引用", "Missing favorite reference")))));
    const FavoriteIdPath& path = scope.in.tree_row->path;
    // Removing needs the parent that holds the reference: for the path a, b, c the parent is b and
    // the child c. A path of one id has no parent, and `path.size() - 2` would wrap around to a
    // huge index.
    if (path.size() >= 2) {
        const uikit::Rgba hover_background = row_color(scope.palette.text).opacity(0.1f);
        Div remove = div();
        remove.id(id + "-remove")
            .flex()
            .items_center()
            .px_(px(6))
            .h(px(22))
            .flex_none()
            .rounded(4)
            .text_size(12)
            .text_color(row_color(scope.palette.text_secondary))
            .cursor(uikit::CursorStyle::PointingHand)
            .opacity(0)
            .group_hover(id, [](uikit::Style& style) { style.opacity = 1; })
            .hover([hover_background](uikit::Style& style) {
                style.background = uikit::solid_background(hover_background);
            })
            .on_mouse_down(uikit::MouseButton::Left,
                           [](const uikit::MouseDownEvent&, uikit::Window& window, uikit::App&) {
                               window.stop_propagation();
                           })
            .child(uikit::text(std::string(process_ui_text("移除", "Remove"))));
        // Both ids are copied into the callback, as the path belongs to the row data of this
        // render and the click comes later.
        if (scope.handlers.remove_missing)
            remove.on_click([on_remove = scope.handlers.remove_missing,
                             parent = path[path.size() - 2], child = path.back()](
                                const uikit::ClickEvent&, uikit::Window& window, uikit::App& app) {
                window.stop_propagation();
                on_remove(parent, child, window, app);
            });
        box.child(std::move(remove));
    }
    return AnyElement(div().w_full().child(std::move(box)));
}

}  // namespace

// Derives the key from the whole path, so a favorite that appears under two folders gets two
// different element ids. Writing the path as a JSON array keeps the borders between ids: the two
// ids a and b give ["a","b"], the single id "a,b" gives ["a,b"], and a plain join with commas
// would make them equal. An empty path hashes "[]" and so has a fixed key.
std::string favorite_row_path_key(std::span<const std::string> path) {
    Json array = Json::array();
    for (const std::string& id : path)
        array.push_back(id);
    const std::string text = array.dump();
    blake3_hasher hasher;
    blake3_hasher_init(&hasher);
    blake3_hasher_update(&hasher, text.data(), text.size());
    std::array<std::uint8_t, BLAKE3_OUT_LEN> digest{};
    blake3_hasher_finalize(&hasher, digest.data(), digest.size());
    std::string hex;
    // Each byte becomes two lower-case hex digits with a leading zero where needed, so 0x0a is
    // written 0a and the 32-byte digest gives 64 characters.
    hex.reserve(digest.size() * 2);
    for (const std::uint8_t byte : digest)
        hex += fmt::format("{:02x}", byte);
    return hex;
}

// Combines the list's appearance with the frame's own metrics, so that the content lines up with
// the frame built from the same appearance.
FavoriteRowMetrics favorite_row_metrics(const ListAppearance& appearance, bool detailed) {
    const RowAppearance resolved = resolve_row_appearance(appearance);
    const RowFrameMetrics frame =
        row_frame_metrics(resolved.chrome, resolved.minimal, appearance.relaxed);
    FavoriteRowMetrics metrics;
    metrics.padding_x = frame.padding_x;
    metrics.radius = frame.corner_radius;
    metrics.content_gap = frame.gap_below;
    metrics.line_height = appearance.relaxed ? 1.52f : 1.45f;
    // The compact display has one line whatever the style; a detailed row has three in the minimal
    // style and two otherwise.
    metrics.lines = !detailed ? 1 : resolved.minimal ? 3 : 2;
    return metrics;
}

// Each level adds 16, up to the list's width less 80. In a list 300 wide, depth 3 gives 48, while
// depth 20 would give 320 and is held at 220. A list narrower than 80 has a limit of 0, so the
// indent cannot turn negative.
float favorite_row_indent(std::uint64_t depth, float list_width) {
    const float limit = std::max(list_width - 80.0f, 0.0f);
    return std::min(static_cast<float>(depth) * 16.0f, limit);
}

// For a width of 300, an indent of 32 and a padding of 10 this gives 300 - 32 - 20 - 24 - 48 =
// 176. At the largest indent for that width, 220, the sum is -12 and the floor of 1 applies, so
// the layout is never handed a zero or negative width.
float favorite_content_width(float list_width, float indent, float padding_x) {
    return std::max(list_width - indent - 2 * padding_x - 24 - 48, 1.0f);
}

std::optional<std::string> favorite_count_badge_text(const FavorItemDto& row) {
    if (row.is_folder)
        return std::nullopt;
    const FavoriteRowReaders readers = row_readers();
    const std::uint8_t category = favorite_row_category(row);
    if (category == kFavoriteCategoryText) {
        // The stored length wins when there is one. A negative value is raised to 0 before the
        // cast, which would otherwise turn it into an enormous count. Without a stored length the
        // characters of the row's title text are counted.
        const std::size_t n = row.text_length
                                  ? static_cast<std::size_t>(std::max(*row.text_length, 0))
                                  : character_count(favorite_row_title_text(row, readers));
        return process_ui_count_text(n, "字符", "char", "chars");
    }
    if (category == kFavoriteCategoryFiles) {
        // A stored count below 1 is not used; the row's entries are counted instead, and with none
        // found the result is 1, so the badge never reports zero files.
        const std::size_t n =
            row.file_count >= 1
                ? static_cast<std::size_t>(row.file_count)
                : std::max<std::size_t>(favorite_row_file_entries(row, readers).entries.size(), 1);
        return process_ui_count_text(n, "个文件", "file", "files");
    }
    return std::nullopt;
}

// The two sources can disagree, so the larger one is shown: 2 ids in the tree and a stored count
// of 5 give 5. A negative stored count becomes 0 before it is made unsigned.
std::uint64_t favorite_folder_child_count(const FavorItemDto& row, std::size_t tree_child_ids) {
    return std::max<std::uint64_t>(tree_child_ids,
                                   static_cast<std::uint64_t>(std::max(row.children_count, 0)));
}

AnyElement render_favorite_row(const FavoriteRowRender& in, const FavoriteRowHandlers& handlers) {
    // Without tokens there are no colours or sizes to draw with, so the row is an empty element;
    // the check must precede the dereference below.
    if (in.tokens == nullptr)
        return AnyElement(div());
    const DesignTokens& tokens = *in.tokens;
    const ThemeTokens& palette = in.dark ? tokens.themes.dark : tokens.themes.light;
    RowScope scope{in, handlers, tokens, palette};
    // Key and indent are filled in ahead of the missing-row branch because missing_row uses both.
    scope.key = favorite_row_path_key(in.context_path);
    // Outside the tree layout the indent stays 0, even if a tree row was supplied.
    if (in.tree_layout && in.tree_row)
        scope.indent = favorite_row_indent(in.tree_row->depth, in.list_width);
    if (in.tree_layout && in.tree_row && in.tree_row->is_missing)
        return missing_row(scope);
    // The order matters: the content width is computed from the indent and from the padding in
    // these metrics.
    scope.metrics = favorite_row_metrics(in.appearance, in.display.detailed);
    scope.content_width =
        favorite_content_width(in.list_width, scope.indent, scope.metrics.padding_x);
    scope.category = favorite_row_category(in.row);

    RowFrameFlags flags;
    flags.selected = in.selected;
    flags.last = in.last;
    // The second name is the hover group that the count, the meta line and the button bar refer
    // to; changing it here means changing it in those places too.
    Div frame = build_item_row_frame("favorite-" + scope.key, "favorite-group-" + scope.key,
                                     in.appearance, tokens, in.dark, flags);
    frame.cursor(uikit::CursorStyle::PointingHand)
        .text_size(tokens.typography.font_size)
        .line_height(scope.metrics.line_height);
    // The middle cell takes the free width and may shrink below its text's natural width, so long
    // content does not push the meta line out of the row.
    frame.child(div()
                    .flex()
                    .flex_row()
                    .items_start()
                    .gap(px(8))
                    .pl(px(scope.indent))
                    .child(leading_cell(scope))
                    .child(div().flex_1().min_w(px(0)).child(content_column(scope)))
                    .child(div().flex().min_h(px(20)).items_center().child(meta_line(scope))));
    frame.child(hover_buttons(scope));
    if (in.drop_placement)
        frame.child(drop_mark(scope, *in.drop_placement));

    // Called while the frame can still be changed; at the end it is moved into the outer element.
    if (handlers.attach_drag)
        handlers.attach_drag(frame);
    // The handlers are optional and are copied into their callbacks, because events arrive after
    // this call has returned and `handlers` may no longer exist.
    if (handlers.press)
        frame.on_mouse_down(
            uikit::MouseButton::Left,
            [press = handlers.press](const uikit::MouseDownEvent& event, uikit::Window& window,
                                     uikit::App& app) { press(event.modifiers, window, app); });
    if (handlers.click)
        frame.on_click([click = handlers.click](const uikit::ClickEvent& event,
                                                uikit::Window& window, uikit::App& app) {
            // The modifiers are those held when the button went down, not those at its release, so
            // they agree with what the press handler was given.
            click(event.click_count(), event.down.modifiers, window, app);
        });
    if (handlers.right_press)
        frame.on_mouse_down(uikit::MouseButton::Right,
                            [right = handlers.right_press](const uikit::MouseDownEvent& event,
                                                           uikit::Window& window, uikit::App& app) {
                                // Ends the event at this row, so that an element around it does
                                // not answer the same right press as well.
                                window.stop_propagation();
                                right(event.position, window, app);
                            });
    return AnyElement(div().w_full().child(std::move(frame)));
}

}  // namespace qm
