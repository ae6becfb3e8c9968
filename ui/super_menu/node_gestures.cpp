/*
 * Turns hovers, clicks and wheel turns on menu rows into opened columns, closed columns, page
 * loads or invoked items. A row carries the origin recorded by menu_gesture_origin, and
 * menu_gesture_applies compares it with the view before a handler acts, so gestures from an
 * earlier session or reset do nothing. Opening goes through open_node_column, which trims the
 * deeper columns, appends a loading placeholder and calls start_column_load; the wheel calls
 * start_column_load directly to append a page. Columns and their tasks share the same index and
 * must be trimmed together. Each load takes a fresh column_load_seq, stored both in the column and
 * in the load.
 */
#include "ui/super_menu/node_gestures.h"

#include <cmath>
#include <string>
#include <utility>

#include "core/util/text.h"
#include "ui/super_menu/custom_dirs_editor.h"
#include "ui/super_menu/super_menu_view.h"

namespace qm {

namespace {

// Closes every column after `column` and cancels their loads.
void close_columns_after(SuperMenuView& view, std::size_t column) {
    // resize would add empty columns if the list were already shorter, hence the test.
    if (view.columns.size() > column + 1) {
        view.columns.resize(column + 1);
    }
    // Tasks are keyed by column index, so upper_bound keeps the load of `column` itself and erases
    // those of the deeper ones.
    view.column_tasks.erase(view.column_tasks.upper_bound(column), view.column_tasks.end());
}

// Folds only A to Z; other bytes must match exactly.
bool ascii_equal_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) {
            return false;
        }
    }
    return true;
}

// "/...", "\\...", or a drive letter's "X:\" / "X:/".
bool is_absolute_path_text(std::string_view text) {
    if (text.starts_with('/') || text.starts_with("\\\\")) {
        return true;
    }
    return text.size() >= 3 && text[1] == ':' && (text[2] == '\\' || text[2] == '/');
}

// A node that is neither a separator nor disabled.
bool node_is_active(const Json& node) {
    return !menu_node_is_kind(node, "Separator") && menu_node_enabled(node);
}

}  // namespace

MenuGestureOrigin menu_gesture_origin(const SuperMenuView& view) {
    return MenuGestureOrigin{view.core.session, view.reset_generation};
}

// Sessions are compared by value, and both must be present before they are dereferenced. The reset
// generation catches a reset that left the same session in place; the host is asked last whether
// that session is still current.
bool menu_gesture_applies(const SuperMenuView& view, const MenuGestureOrigin& origin) {
    return origin.session && view.core.session && *view.core.session == *origin.session &&
           view.reset_generation == origin.reset_generation &&
           view.host->session_current(*origin.session);
}

// Opens the child column of `node`, which sits in column `column`. It returns without a change
// when the session is stale, the column limit is reached, the node is inactive or the wanted
// column is already open.
void open_node_column(SuperMenuView& view, uikit::Context<SuperMenuView>& cx, std::size_t column,
                      const Json& node, std::string_view mode, float anchor_y) {
    if (!view.core.session || !view.host->session_current(*view.core.session)) {
        return;
    }
    const std::size_t index = column + 1;
    if (index >= kMaxMenuColumns) {
        return;
    }
    const bool context_menu = mode == kMenuContextMenuMode;
    // A context menu opens for a disabled node too; only child columns need an active one.
    if (!context_menu && !node_is_active(node)) {
        return;
    }
    std::string node_id = menu_node_id(node);
    // Must come before the closing below: hovering the same row again then keeps its column, any
    // load running for it and all deeper columns.
    if (index < view.columns.size() && view.columns[index].node_id == node_id &&
        view.columns[index].mode == mode) {
        return;
    }
    // Columns after `column` are closed; the column at `column` itself stays (it holds the node).
    close_columns_after(view, column);
    if (view.columns.size() < index) {
        // The node's own column is no longer open: nothing to open from.
        return;
    }
    view.column_load_seq += 1;
    MenuColumn opened = build_menu_column(std::move(node_id),
                                          context_menu ? kMenuContextMenuMode : kMenuChildrenMode,
                                          Json(), anchor_y);
    opened.load_seq = view.column_load_seq;
    opened.loading = true;
    // After the trim and the size test the list holds exactly `index` columns, so the new one
    // lands at `index`, where start_column_load looks for it.
    view.columns.push_back(std::move(opened));
    start_column_load(view, cx, index, false, *view.core.session, view.column_load_seq);
    cx.notify();
}

// Packs everything the load needs into a ColumnLoad of its own, so the task reads nothing through
// a reference to the column, which may be closed meanwhile. The caller has already set the
// column's load_seq and loading flag.
void start_column_load(SuperMenuView& view, uikit::Context<SuperMenuView>& cx, std::size_t index,
                       bool after_cursor, const SuperMenuSessionRef& session,
                       std::uint64_t load_seq) {
    if (index >= view.columns.size()) {
        return;
    }
    const MenuColumn& column = view.columns[index];
    ColumnLoad load;
    load.host = view.host;
    load.session = session;
    load.column_index = index;
    load.node_id = column.node_id;
    load.mode = column.mode;
    // Without `after_cursor` the load carries no cursor and asks for the first page; with it, the
    // answer is appended.
    if (after_cursor) {
        load.cursor = column.next_cursor;
    }
    load.load_seq = load_seq;
    load.append = after_cursor;
    load.reset_generation = view.reset_generation;
    auto task = cx.spawn([load = std::move(load)](uikit::WeakEntity<SuperMenuView> self,
                                                  uikit::AsyncApp& acx) mutable {
        return column_load_task(std::move(self), std::move(load), acx);
    });
    // Replacing the entry drops, and so cancels, a load still running for the index.
    view.column_tasks.insert_or_assign(index, std::move(task));
}

namespace {

// A hover that counts: opens the row's column, or closes the deeper ones.
void act_on_row_hover(SuperMenuView& view, uikit::Context<SuperMenuView>& cx,
                      const NodeRowGesture& row) {
    // Hovering a separator or a disabled row leaves the deeper columns open.
    if (!node_is_active(row.node) || !menu_gesture_applies(view, row.origin)) {
        return;
    }
    if (node_opens_column(row.node)) {
        open_node_column(view, cx, row.column, row.node, kMenuChildrenMode, row.anchor_y);
        return;
    }
    // Redraws only if something closes, so moving along rows without children costs no repaint.
    if (view.columns.size() > row.column + 1) {
        close_columns_after(view, row.column);
        cx.notify();
    }
}

}  // namespace

// The pointer leaving a row changes nothing, so its column stays open while the pointer travels to
// it.
void on_node_row_hover(SuperMenuView& view, uikit::Context<SuperMenuView>& cx,
                       const NodeRowGesture& row, bool hovered) {
    // A row that came under the pointer while the pointer stayed where the wheel turned was slid
    // there: the frames of the smooth scroll and the window's changes tell the rows of it with
    // move events at the same place.
    if (!hovered || view.pointer_still.wheel_at) {
        return;
    }
    act_on_row_hover(view, cx, row);
}

void note_menu_wheel(SuperMenuView& view, uikit::Point position) {
    view.pointer_still.wheel_at = position;
}

void note_menu_pointer_move(SuperMenuView& view, uikit::Point position) {
    // A hand resting on the mouse moves it by a pixel or two; a move onto another row is more.
    constexpr float kMoved = 4;
    std::optional<uikit::Point>& wheel_at = view.pointer_still.wheel_at;
    // Distance is measured per axis from where the wheel last turned, not from the previous move,
    // so slow movement adds up. An offset of (3, 3) keeps hovers muted; (4, 0) ends that.
    if (wheel_at && (std::abs(position.x - wheel_at->x) >= kMoved ||
                     std::abs(position.y - wheel_at->y) >= kMoved)) {
        wheel_at.reset();
    }
}

// Decides in order: an invoking "invokeMode", then a node that opens no column, then an absolute
// path. An unrecognised "invokeMode" does not forbid invoking; it only passes the decision on.
bool node_click_invokes(const Json& node) {
    if (node.is_object()) {
        const auto mode = node.find("invokeMode");
        if (mode != node.end()) {
            if (mode->is_string()) {
                const auto& text = mode->get_ref<const std::string&>();
                if (ascii_equal_ignoring_case(text, "invoke") ||
                    ascii_equal_ignoring_case(text, "InvokeAndExpand")) {
                    return true;
                }
            } else if (mode->is_number_unsigned()) {
                const auto number = mode->get<std::uint64_t>();
                if (number == 1 || number == 2) {
                    return true;
                }
            }
        }
    }
    if (!node_opens_column(node)) {
        return true;
    }
    std::string text;
    if (node.is_object()) {
        const auto payload = node.find("payload");
        if (payload != node.end() && payload->is_object()) {
            // A "path" text wins even if it is not absolute; the description is used only when
            // there is no such text. A folder with path "/home/u" is invoked, one described as "3
            // items" opens its column.
            if (auto path = menu_node_text(*payload, "path")) {
                text = std::move(*path);
            } else if (auto description = menu_node_text(node, "description")) {
                text = std::move(*description);
            }
        } else if (auto description = menu_node_text(node, "description")) {
            text = std::move(*description);
        }
    }
    return is_absolute_path_text(trim_unicode(text));
}

void on_node_row_click(SuperMenuView& view, uikit::Context<SuperMenuView>& cx,
                       const NodeRowGesture& row) {
    // "Value" rows need their own test: they open no column, so node_click_invokes could only
    // answer true for them.
    if (!node_is_active(row.node) || menu_node_is_kind(row.node, "Value") ||
        !menu_gesture_applies(view, row.origin)) {
        return;
    }
    if (node_click_invokes(row.node)) {
        view.host->invoke_item(view, row.node);
        return;
    }
    open_node_column(view, cx, row.column, row.node, kMenuChildrenMode, row.anchor_y);
}

// Returns whether the press belonged to the current menu; a stale row reports nothing.
bool on_node_row_left_mouse_down(SuperMenuView& view, const NodeRowGesture& row) {
    if (!menu_gesture_applies(view, row.origin)) {
        return false;
    }
    report_menu_content_pointer(view);
    return true;
}

bool on_node_row_right_mouse_down(SuperMenuView& view, uikit::Context<SuperMenuView>& cx,
                                  const NodeRowGesture& row) {
    if (!menu_gesture_applies(view, row.origin)) {
        return false;
    }
    report_menu_content_pointer(view);
    // A row without a context menu still returns true, since the press was on valid menu content.
    if (menu_node_flag(row.node, "hasContextMenu")) {
        open_node_column(view, cx, row.column, row.node, kMenuContextMenuMode, row.anchor_y);
    }
    return true;
}

// Gives a way into the children of a node whose plain click would invoke it. True means that the
// gesture applied, not that a column was opened.
bool on_expand_arrow_click(SuperMenuView& view, uikit::Context<SuperMenuView>& cx,
                           const NodeRowGesture& row) {
    if (!menu_gesture_applies(view, row.origin)) {
        return false;
    }
    open_node_column(view, cx, row.column, row.node, kMenuChildrenMode, row.anchor_y);
    return true;
}

void on_column_wheel(SuperMenuView& view, uikit::Context<SuperMenuView>& cx,
                     const MenuGestureOrigin& origin, std::size_t index, std::uint64_t identity,
                     float delta_y_px) {
    // Written as a negation so that NaN is turned away as well.
    if (!(delta_y_px < 0) || index >= view.columns.size()) {
        return;
    }
    const MenuColumn& column = view.columns[index];
    // The index may by now belong to another column, which the identity reveals. The loading flag
    // keeps further wheel turns from requesting the same page twice.
    if (column.identity != identity || column.loading || !column.next_cursor) {
        return;
    }
    if (!menu_gesture_applies(view, origin)) {
        return;
    }
    view.column_load_seq += 1;
    // Number and flag are set before the load starts, so the column already expects exactly this
    // load.
    view.columns[index].load_seq = view.column_load_seq;
    view.columns[index].loading = true;
    start_column_load(view, cx, index, true, *origin.session, view.column_load_seq);
    cx.notify();
}

void start_custom_dirs_document_load(SuperMenuView& view, uikit::Context<SuperMenuView>& cx) {
    begin_custom_dirs_document_load(view, cx);
}

}  // namespace qm
