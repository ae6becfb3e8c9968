/*
 * Builds the file-paths page of the editor and applies its edits: typing, adding, removing,
 * sorting, and moving rows by button, key or drag. The draft's path list holds the data, and a
 * parallel list of text inputs, matched by index, shows it. A typed change goes from the input
 * straight into the draft, while a change to the list's order or length edits the draft first and
 * then goes through file_paths_changed, which rebuilds the inputs. The handlers refuse such
 * changes while an input method composes, because a rebuild would destroy the input being composed
 * in. A rebuild also loses the focus, so the handlers that want it set it again afterwards.
 */
#include "ui/editor/editor_file_paths.h"

#include <algorithm>
#include <utility>

#include <fmt/format.h>

#include "core/config/ui_language/process_ui_language.h"
#include "ui/editor/editor_content.h"
#include "ui/editor/editor_controls.h"
#include "ui/editor/editor_events.h"
#include "ui/editor/editor_path_import.h"
#include "ui/editor/model/editor_paths.h"
#include "ui/editor/model/editor_style.h"
#include "ui/theme/theme_colors.h"
#include "ui/widgets/search_input.h"
#include "ui/widgets/smooth_wheel.h"
#include "uikit/div.h"
#include "uikit/text_element.h"

namespace qm {

using uikit::AnyElement;
using uikit::Context;
using uikit::Div;
using uikit::div;
using uikit::px;
using uikit::Window;
using widgets::SearchInput;
using widgets::SearchInputEvent;

namespace {

// The sizes of the page, read anew on every render.
struct FilePathsMetrics {
    float content_gap = editor_dock_token("contentGap", 10);
    float control_gap = editor_dock_token("contentControlGap", 5);
    float list_gap = editor_dock_token("fileListGap", 8);
    float head_gap = editor_dock_token("fileHeadGap", 6);
    float action_gap = editor_dock_token("fileActionGap", 2);
    float action_size = editor_dock_token("fileActionSize", 23);
    float path_height = editor_dock_token("filePathHeight", 29);
    float field_gap = editor_dock_token("contentFieldGap", 7);
    float card_radius = editor_dock_token("contentCardRadius", 6);
    float control_radius = editor_dock_token("contentControlRadius", 5);
    float input_padding_y = editor_dock_token("contentInputPaddingY", 9);
    float control_padding_x = editor_dock_token("controlPaddingX", 10);
};

bool paths_composing(const EditorWindow& editor, const uikit::App& app) {
    return any_input_composing(editor, app);
}

void paths_focus_input(EditorWindow& editor, std::size_t index, Window& window, uikit::App& app) {
    // An index past the last input is ignored, so callers may pass a row that does not exist. The
    // focus and the scroll go together, so a row out of sight comes into view when it gets the
    // focus.
    if (index < editor.file_path_inputs.size()) {
        editor.file_path_inputs[index].input.read(app).focus_handle.focus(window);
        // The rows are the list's children, in order.
        editor.file_path_scroll.scroll_to_item(index);
    }
}

// Runs `fn(editor, window, cx)` on the editor's window; nothing once the window is gone.
template <class F>
void paths_on_window(EditorWindow& editor, uikit::AnyWindowHandle handle, Context<EditorWindow>& cx,
                     F&& fn) {
    (void)handle.update(cx.app(), [&](Window& window, uikit::App&) { fn(editor, window, cx); });
}

void paths_input_event(EditorWindow& editor, std::size_t index, const SearchInputEvent& event,
                       Window& window, Context<EditorWindow>& cx) {
    switch (event.kind) {
        case SearchInputEvent::Kind::Changed:
            // The row number was fixed when the input was built, so it is checked against the
            // draft, which may have become shorter since. The inputs are not rebuilt here: the
            // input already shows the text, and replacing it would take the focus away from the
            // user at each keystroke.
            if (index < editor.draft.file_paths.size()) {
                editor.draft.file_paths[index] = event.text;
                note_editor_draft_edit(editor, cx);
            }
            return;
        case SearchInputEvent::Kind::Submit: {
            if (paths_composing(editor, cx.app())) {
                return;
            }
            // Enter moves to the next row, and on the last row it adds an empty one first. With
            // three rows, Enter in row 0 focuses row 1; Enter in row 2 gives next = 3, which
            // equals the number of inputs, so a fourth path is appended, the inputs are rebuilt
            // and row 3 gets the focus.
            const std::size_t next = index + 1;
            if (next == editor.file_path_inputs.size()) {
                editor.draft.file_paths.emplace_back();
                // The composition check above means this call rebuilds at once, so the input for
                // the new row exists when the focus is set below.
                file_paths_changed(editor, window, cx);
            }
            paths_focus_input(editor, next, window, cx.app());
            return;
        }
        case SearchInputEvent::Kind::Escape:
            // No composition check is needed here, because request_editor_close makes its own.
            request_editor_close(editor, window, cx);
            return;
    }
}

// A row button of the list: the editor button identified by (name, row), square and padless,
// its label centred.
Div paths_row_button(EditorWindow& editor, std::string_view name, std::size_t index,
                     std::string label, uikit::Hsla label_color, const FilePathsMetrics& m,
                     Context<EditorWindow>& cx) {
    const ThemeTokens& palette = editor.palette();
    // The row is part of both identities, so the same button in two rows is kept apart: for
    // "path-up" in row 2 the editor button is named "path-up.2" and the element id is the pair
    // ("path-up", 2).
    Div button =
        editor_button(editor, fmt::format("{}.{}", name, index), std::move(label), label_color,
                      theme_color_hsla(palette.surface), theme_color_hsla(palette.hover), cx);
    button.id(std::string(name), index)
        .w(px(m.action_size))
        .h(px(m.action_size))
        .p(px(0))
        .flex_none()
        .justify_center()
        .items_center();
    return button;
}

Div paths_header(EditorWindow& editor, const FilePathsMetrics& m, Context<EditorWindow>& cx) {
    const ThemeTokens& palette = editor.palette();
    // The number in the title comes from count_listed_paths over the draft, not from the number of
    // inputs on the page.
    const std::string title = fmt::format(
        "{}  {}", process_ui_text("文件路径", "File paths"),
        process_ui_count_text(count_listed_paths(editor.draft.file_paths), "项", "item", "items"));
    Div sort = editor_action_button(editor, "paths-sort",
                                    std::string(process_ui_text("排序", "Sort")), false, cx);
    sort.on_click(
        cx.listener([](EditorWindow& e, const uikit::ClickEvent&, Window& w,
                       Context<EditorWindow>& ecx) { sort_file_paths_clicked(e, w, ecx); }));
    Div bulk = editor_action_button(
        editor, "paths-bulk", std::string(process_ui_text("批量输入", "Bulk input")), false, cx);
    bulk.on_click(cx.listener([](EditorWindow& e, const uikit::ClickEvent&, Window& w,
                                 Context<EditorWindow>& ecx) { toggle_bulk_panel(e, w, ecx); }));
    Div add = editor_action_button(editor, "path-add", std::string(process_ui_text("添加", "Add")),
                                   false, cx);
    add.on_click(cx.listener([](EditorWindow& e, const uikit::ClickEvent&, Window& w,
                                Context<EditorWindow>& ecx) { add_file_path_clicked(e, w, ecx); }));
    return div()
        .id("editor-file-paths-header")
        .flex()
        .flex_row()
        .flex_wrap()
        .items_center()
        .justify_between()
        .gap(px(m.control_gap))
        .child(div().text_color(theme_color_hsla(palette.text_secondary)).child(uikit::text(title)))
        .child(div()
                   .flex()
                   .flex_row()
                   .items_center()
                   .gap(px(m.control_gap))
                   .child(std::move(sort))
                   .child(std::move(bulk))
                   .child(std::move(add)));
}

Div paths_import_row(EditorWindow& editor, const FilePathsMetrics& m, Context<EditorWindow>& cx) {
    Div clipboard = editor_action_button(
        editor, "paths-clipboard", std::string(process_ui_text("从剪贴板导入", "Import clipboard")),
        false, cx);
    clipboard.on_click(
        cx.listener([](EditorWindow& e, const uikit::ClickEvent&, Window& w,
                       Context<EditorWindow>& ecx) { import_clipboard_paths(e, w, ecx); }));
    // The label alone depends on the pick token; the click handler is installed either way, so
    // start_file_pick has to cope with a click while a pick is under way.
    const std::string pick_label = editor.file_pick_token
                                       ? std::string(process_ui_text("选择中…", "Choosing…"))
                                       : std::string(process_ui_text("选择文件", "Choose files"));
    Div pick = editor_action_button(editor, "paths-pick", pick_label, false, cx);
    pick.on_click(cx.listener([](EditorWindow& e, const uikit::ClickEvent&, Window& w,
                                 Context<EditorWindow>& ecx) { start_file_pick(e, w, ecx); }));
    return div()
        .id("editor-file-paths-import")
        .flex()
        .flex_row()
        .items_center()
        .gap(px(m.control_gap))
        .child(std::move(clipboard))
        .child(std::move(pick));
}

Div paths_row(EditorWindow& editor, std::size_t index, const FilePathsMetrics& m,
              Context<EditorWindow>& cx) {
    const ThemeTokens& palette = editor.palette();
    // A row can outlive its path while the inputs are stale, so a missing path gives an empty
    // string instead of an access past the end.
    const std::string& path =
        index < editor.draft.file_paths.size() ? editor.draft.file_paths[index] : std::string();
    // The payload is a snapshot taken at this render, with the item, load generation and edit
    // version of the moment. file_path_dropped compares them with the editor's values to tell
    // whether the row number still means the same path.
    const FilePathDrag payload = file_path_drag_for_row(editor, index);

    Div handle =
        paths_row_button(editor, "path-drag", index, "≡", theme_color_hsla(palette.text), m, cx);
    handle.on_drag(payload,
                   [](const FilePathDrag& drag, uikit::Point offset, Window&, uikit::App& app) {
                       // The preview is a copy of the payload plus the point where the row was
                       // grabbed, which is known only when the drag starts. It becomes an entity
                       // of its own and draws itself through FilePathDrag::render.
                       return app.make<FilePathDrag>([&](Context<FilePathDrag>&) {
                           FilePathDrag preview = drag;
                           preview.grab_x = offset.x;
                           preview.grab_y = offset.y;
                           return preview;
                       });
                   });

    Div buttons = div().flex().flex_row().items_center().gap(px(m.action_gap)).flex_none();
    struct RowAction {
        std::string_view name;
        std::string_view label;
        int delta;
    };
    // The three buttons share one handler and differ by the delta: -1 moves the row up, 1 moves it
    // down, and 0 stands for removal.
    for (const RowAction& action : {RowAction{"path-up", "↑", -1}, RowAction{"path-down", "↓", 1},
                                    RowAction{"path-remove", "×", 0}}) {
        Div button = paths_row_button(editor, action.name, index, std::string(action.label),
                                      theme_color_hsla(palette.text_muted), m, cx);
        button.on_click(
            cx.listener([index, delta = action.delta](EditorWindow& e, const uikit::ClickEvent&,
                                                      Window& w, Context<EditorWindow>& ecx) {
                file_path_row_button_clicked(e, index, delta, w, ecx);
            }));
        buttons.child(std::move(button));
    }

    // The name may shrink to nothing (min_w 0) and ends in an ellipsis, so a long path cannot push
    // the row buttons out of the card. The buttons are flex_none and keep their size.
    Div head = div()
                   .flex()
                   .flex_row()
                   .items_center()
                   .gap(px(m.field_gap))
                   .child(std::move(handle))
                   .child(content_icon(editor, "file", 15))
                   .child(div()
                              .id("file-path-name")
                              .flex_1()
                              .min_w(px(0))
                              .overflow_hidden()
                              .font_weight(uikit::FontWeight::Medium)
                              .whitespace_nowrap()
                              .text_ellipsis()
                              .child(uikit::text(path_row_label(path))))
                   .child(std::move(buttons));

    Div field = div()
                    .w_full()
                    .h(px(m.path_height))
                    .bg(theme_color_hsla(palette.secondary))
                    .rounded(m.control_radius)
                    .overflow_hidden();
    if (index < editor.file_path_inputs.size()) {
        field.child(uikit::AnyView(editor.file_path_inputs[index].input));
    }

    Div row = div()
                  .id("file-path-row", index)
                  .flex()
                  .flex_col()
                  .w_full()
                  .flex_none()
                  .bg(theme_color_hsla(palette.surface))
                  .border(1.0f)
                  .border_color(theme_color_hsla(palette.border))
                  .rounded(m.card_radius)
                  .py(px(m.input_padding_y))
                  .px_(px(m.control_padding_x))
                  .gap(px(m.head_gap))
                  .child(std::move(head))
                  .child(std::move(field));
    const PathDropMarker& marker = editor.path_drop_marker;
    // Only the row named by the marker shows it: a thicker accent border on top means the dragged
    // path would land before this row, at the bottom after it. This has to come after the plain
    // border above, which it overrides.
    if (marker.side != PathDropSide::None && marker.index == index) {
        row.border_color(theme_color_hsla(palette.accent));
        if (marker.side == PathDropSide::Before) {
            row.border_t(2.0f);
        } else {
            row.border_b(2.0f);
        }
    }
    row.on_key_down(cx.listener([index](EditorWindow& e, const uikit::KeyDownEvent& event,
                                        Window& w, Context<EditorWindow>& ecx) {
        // Only a key that moved the row is stopped here. Any other key goes on to the handlers
        // further out, so Escape and Ctrl+S can still work from within a row.
        if (file_path_row_key_down(e, index, event, w, ecx)) {
            w.stop_propagation();
        }
    }));
    // Each row installs its own move and drop listeners with its index captured, so the handlers
    // learn the target row from the listener and the source row from the payload.
    row.on_drag_move<FilePathDrag>(
        cx.listener([index](EditorWindow& e, const uikit::DragMoveEvent<FilePathDrag>& event,
                            Window&, Context<EditorWindow>& ecx) {
            file_path_drag_moved(e, index, event.event.position, event.bounds, ecx);
        }));
    row.on_drop<FilePathDrag>(cx.listener(
        [index](EditorWindow& e, const FilePathDrag& drag, Window& w, Context<EditorWindow>& ecx) {
            file_path_dropped(e, drag, index, w, ecx);
        }));
    return row;
}

AnyElement paths_list(EditorWindow& editor, const FilePathsMetrics& m, Context<EditorWindow>& cx) {
    // The list takes the height left on the page and scrolls inside it; without min_h 0 a flex
    // child would grow to fit its rows instead. The tracked scroll handle is the one
    // paths_focus_input uses to bring a row into view.
    Div list = div()
                   .id(std::string(kFilePathListId))
                   .flex()
                   .flex_col()
                   .flex_1()
                   .min_h(px(0))
                   .overflow_y_scroll()
                   .track_scroll(editor.file_path_scroll)
                   .gap(px(m.list_gap));
    if (editor.file_path_inputs.empty()) {
        list.child(content_empty_state(
            editor, "editor-file-paths-empty", "file", 26,
            std::string(process_ui_text("尚未添加文件路径", "No file paths yet"))));
    } else {
        // Rows are counted by the inputs, not by the draft. While path_inputs_stale is set the two
        // lengths can differ, which is why paths_row checks its index against the draft before
        // reading it.
        for (std::size_t i = 0; i < editor.file_path_inputs.size(); ++i) {
            list.child(paths_row(editor, i, m, cx));
        }
    }
    // The wheel handling gets the same element id and scroll handle as the list itself, so both
    // act on one scroll position.
    return install_smooth_wheel_with_handle(std::move(list),
                                            uikit::element_id(std::string(kFilePathListId)),
                                            editor.file_path_scroll, cx);
}

}  // namespace

// Draws from the payload's own fields alone, so the preview does not need the editor while it
// follows the pointer.
AnyElement FilePathDrag::render(Window&, Context<FilePathDrag>&) {
    return render_file_path_drag_preview(FilePathDragPreview{.grab_x = grab_x,
                                                             .grab_y = grab_y,
                                                             .background = preview_background,
                                                             .text = preview_text,
                                                             .label = label});
}

FilePathDrag file_path_drag_for_row(const EditorWindow& editor, std::size_t index) {
    const ThemeTokens& palette = editor.palette();
    const std::string& path =
        index < editor.draft.file_paths.size() ? editor.draft.file_paths[index] : std::string();
    // Colours and label are copied in for the preview. The grab point stays 0 here and is filled
    // in when the drag starts.
    return FilePathDrag{.favorite = editor.item_key.is_favorite,
                        .item_id = editor.item_key.id,
                        .label = path_row_label(path),
                        .load_generation = editor.load_generation,
                        .edit_version = editor.edit_version,
                        .source_index = index,
                        .grab_x = 0,
                        .grab_y = 0,
                        .preview_background = theme_color_hsla(palette.secondary),
                        .preview_text = theme_color_hsla(palette.text)};
}

AnyElement render_file_paths_page(EditorWindow& editor, Window& window, Context<EditorWindow>& cx) {
    // The sizes are read once and passed down, so all parts of one render use the same values.
    const FilePathsMetrics m;
    Div page = div()
                   .id("editor-file-paths")
                   .flex()
                   .flex_col()
                   .w_full()
                   .flex_1()
                   .min_h(px(0))
                   .gap(px(m.content_gap))
                   .child(paths_header(editor, m, cx))
                   .child(paths_import_row(editor, m, cx));
    // The bulk panel takes the place of the list, so the rows and their drag and key listeners are
    // not on the page while it is open.
    if (editor.bulk_panel_open) {
        page.child(render_bulk_panel(editor, window, cx));
    } else {
        page.child(paths_list(editor, m, cx));
    }
    page.child(muted_note(editor, std::string(process_ui_text(
                                      "修改或移除路径只影响本条记录，不会移动或删除文件。",
                                      "Changing paths affects this record; it does not move or "
                                      "delete files."))));
    return page;
}

// Replaces all inputs with fresh ones, one per path of the draft in the same order. The old inputs
// and their subscriptions go together, and the focus goes with them. It must not run during a
// composition; file_paths_changed makes that check before calling it.
void rebuild_file_path_inputs(EditorWindow& editor, Window& window, Context<EditorWindow>& cx) {
    editor.path_inputs_stale = false;
    editor.file_path_inputs.clear();
    const ThemeTokens& palette = editor.palette();
    // The theme's values are clamped before use: text size and height to at least 1, padding to at
    // least 0. A height token of -3 would thus give 1, and the input keeps a usable size.
    const float text_size = std::max(editor.theme_snapshot.typography.small_font_size, 1.0f);
    const float height = std::max(editor_dock_token("filePathHeight", 29), 1.0f);
    const float padding_x = std::max(editor_dock_token("filePathPaddingX", 7), 0.0f);
    const uikit::AnyWindowHandle handle = window.handle();
    editor.file_path_inputs.reserve(editor.draft.file_paths.size());
    for (std::size_t i = 0; i < editor.draft.file_paths.size(); ++i) {
        const std::string& path = editor.draft.file_paths[i];
        auto input = cx.app().make<SearchInput>([&](Context<SearchInput>& icx) {
            SearchInput field = widgets::new_search_input(icx.app());
            field.placeholder_by_language = std::array<std::string, 2>{"文件路径", "File path"};
            field.font_size = text_size;
            field.height = height;
            field.padding_x = padding_x;
            field.background_color = theme_color_hsla(palette.search_background);
            field.text_color = theme_color_hsla(palette.text);
            field.placeholder_color = theme_color_hsla(palette.text_muted);
            field.border_color = theme_color_hsla(palette.border);
            field.selection_color = theme_color_hsla(palette.selected);
            field.caret_color = theme_color_hsla(palette.accent);
            // The text is filled in while the input is being built, before the subscription below
            // exists, so it is not an edit by the user.
            widgets::set_input_text(field, path, icx);
            return field;
        });
        // The closure keeps the row number, not the path, so it is right only as long as the order
        // and length of the list stay the same. That is why each such change needs a rebuild. The
        // window handle is kept too, because the event arrives without a window.
        uikit::Subscription subscription = cx.subscribe<SearchInputEvent>(
            input, [i, handle](EditorWindow& e, const uikit::Entity<SearchInput>&,
                               const SearchInputEvent& event, Context<EditorWindow>& ecx) {
                paths_on_window(e, handle, ecx,
                                [&](EditorWindow& ed, Window& w, Context<EditorWindow>& wcx) {
                                    paths_input_event(ed, i, event, w, wcx);
                                });
            });
        // Input and subscription are stored side by side, so removing a row's entry also ends its
        // events.
        editor.file_path_inputs.push_back(
            FilePathInput{.input = std::move(input), .subscription = std::move(subscription)});
    }
    cx.notify();
}

// The common end of each change to the order or length of the list; the draft must already be
// changed. The edit is recorded in any case, which also makes drags begun before it invalid.
void file_paths_changed(EditorWindow& editor, Window& window, Context<EditorWindow>& cx) {
    note_editor_draft_edit(editor, cx);
    if (paths_composing(editor, cx.app())) {
        // Rebuilding now would destroy the input being composed in, so the inputs are only marked
        // stale and keep showing the old rows. The handlers in this file test for a composition
        // before they change the list and so do not come this way.
        editor.path_inputs_stale = true;
        return;
    }
    rebuild_file_path_inputs(editor, window, cx);
}

void sort_file_paths_clicked(EditorWindow& editor, Window& window, Context<EditorWindow>& cx) {
    // Checked before the sort, not left to file_paths_changed: that would put off the rebuild, and
    // with the draft already sorted the next typed character would be written to the path now at
    // that row's index, which may be another one.
    if (paths_composing(editor, cx.app())) {
        return;
    }
    sort_file_paths(editor.draft.file_paths);
    file_paths_changed(editor, window, cx);
}

void add_file_path_clicked(EditorWindow& editor, Window& window, Context<EditorWindow>& cx) {
    if (paths_composing(editor, cx.app())) {
        return;
    }
    editor.draft.file_paths.emplace_back();
    file_paths_changed(editor, window, cx);
    // The new row is the last one: with two paths before, the third is at index 2. The test keeps
    // size() - 1 from wrapping round when there are no inputs.
    if (!editor.file_path_inputs.empty()) {
        paths_focus_input(editor, editor.file_path_inputs.size() - 1, window, cx.app());
    }
}

void file_path_row_button_clicked(EditorWindow& editor, std::size_t index, int delta,
                                  Window& window, Context<EditorWindow>& cx) {
    if (paths_composing(editor, cx.app())) {
        return;
    }
    // A move that changes nothing returns before file_paths_changed, so it neither counts as an
    // edit nor rebuilds the inputs.
    if (!move_file_path(editor.draft.file_paths, index, delta)) {
        return;
    }
    file_paths_changed(editor, window, cx);
}

bool file_path_row_key_down(EditorWindow& editor, std::size_t index,
                            const uikit::KeyDownEvent& event, Window& window,
                            Context<EditorWindow>& cx) {
    const std::string& key = event.keystroke.key;
    // Alt with the up or down arrow moves the row; the arrows without Alt are left to the text
    // input.
    if (!event.keystroke.modifiers.alt || (key != "up" && key != "down")) {
        return false;
    }
    // False leaves the key to whoever handles it next, here the input method's composition; the
    // same goes for a move that was not possible.
    if (paths_composing(editor, cx.app())) {
        return false;
    }
    const auto moved = keyboard_move_file_path(editor.draft.file_paths, index, key == "up");
    if (!moved) {
        return false;
    }
    file_paths_changed(editor, window, cx);
    // The focus follows the path to its new row, so that pressing the key again moves the same
    // path on. If the path of row 1 goes to row 2, input 2 gets the focus. It has to come after
    // the rebuild, which replaced the input that had it.
    paths_focus_input(editor, *moved, window, cx.app());
    return true;
}

void file_path_drag_moved(EditorWindow& editor, std::size_t index, uikit::Point pointer,
                          uikit::Bounds row_bounds, Context<EditorWindow>& cx) {
    const float left = row_bounds.origin.x;
    const float top = row_bounds.origin.y;
    const float right = left + row_bounds.size.width;
    const float bottom = top + row_bounds.size.height;
    // A pointer outside this row is ignored and leaves the marker alone, since it may belong to
    // another row. The edges count as inside: for a row at top 100 with height 60, y = 160 still
    // counts and y = 161 does not.
    if (pointer.x < left || pointer.x > right || pointer.y < top || pointer.y > bottom) {
        return;
    }
    const PathDropMarker marker =
        path_drop_marker_at(index, pointer.y, top, row_bounds.size.height);
    // Moves come in quick succession, so the page is rendered again only when the marker goes to
    // another row or side.
    if (marker == editor.path_drop_marker) {
        return;
    }
    editor.path_drop_marker = marker;
    cx.notify();
}

void file_path_dropped(EditorWindow& editor, const FilePathDrag& drag, std::size_t index,
                       Window& window, Context<EditorWindow>& cx) {
    if (paths_composing(editor, cx.app())) {
        return;
    }
    // The payload names its row by number, which holds only for the list it was taken from. A drag
    // begun at edit version 7 is refused once an edit has made it 8, and so is one from another
    // item or an earlier load; otherwise the drop could move a different path.
    if (drag.favorite != editor.item_key.is_favorite || drag.item_id != editor.item_key.id ||
        drag.load_generation != editor.load_generation ||
        drag.edit_version != editor.edit_version) {
        return;
    }
    // The marker is taken and cleared in one step: its side still decides where the path lands,
    // while the next render no longer draws the drop line.
    const PathDropMarker marker = std::exchange(editor.path_drop_marker, PathDropMarker{});
    const auto target = drop_file_path(editor.draft.file_paths, drag.source_index, index, marker);
    if (!target) {
        // Without a move file_paths_changed is not reached, so the re-render that removes the drop
        // line has to be asked for here.
        cx.notify();
        return;
    }
    file_paths_changed(editor, window, cx);
    // The target is the path's index after the move, so the focus lands on the dropped path in the
    // rebuilt inputs.
    paths_focus_input(editor, *target, window, cx.app());
}

}  // namespace qm
