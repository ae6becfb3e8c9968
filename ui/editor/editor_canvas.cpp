// The editor's text canvases over the widgets' text canvas: the window's construction, reads,
// whole-text replacements, settings, event translation and probe.

#include "ui/editor/editor_canvas.h"

#include <algorithm>
#include <utility>

#include "ui/widgets/native_canvas_edit.h"
#include "ui/widgets/text_edit.h"

namespace qm {

namespace {

using uikit::App;
using uikit::Context;
using uikit::Window;

// After a change of a setting the layout depends on: a new revision, the layout dropped.
void canvas_look_changed(EditorCanvas& canvas, Context<EditorCanvas>& cx) {
    ++canvas.revision;
    canvas.layout.reset();
    cx.notify();
}

// Sets one setting of the canvas; a change of it is a change of the look.
template <typename T>
void set_canvas_look(EditorCanvas& canvas, T& setting, T value, Context<EditorCanvas>& cx) {
    if (setting == value)
        return;
    setting = std::move(value);
    canvas_look_changed(canvas, cx);
}

}  // namespace

CanvasColors canvas_colors_from_theme(const ThemeTokens& colors) {
    return widgets::canvas_colors_from_palette(colors);
}

std::optional<EditorCanvasEvent> editor_canvas_event(const widgets::NativeCanvasEvent& event) {
    using Kind = widgets::NativeCanvasEvent::Kind;
    switch (event.kind) {
        case Kind::Edited:
            return EditorCanvasEvent{EditorCanvasEvent::Kind::Changed, event.text, event.start,
                                     event.end};
        case Kind::Submitted:
            return EditorCanvasEvent{EditorCanvasEvent::Kind::Submit, {}, 0, 0};
        case Kind::Cancelled:
            return EditorCanvasEvent{EditorCanvasEvent::Kind::Cancel, {}, 0, 0};
        case Kind::PasteRequested:
        case Kind::BlockBoundaryKey:
        case Kind::SelectionChanged:
            return std::nullopt;
    }
    return std::nullopt;
}

// ----- Construction

EditorCanvas create_editor_canvas(const DesignTokens& tokens, bool dark,
                                  Context<EditorCanvas>& cx) {
    return widgets::create_native_canvas(tokens, dark, cx);
}

EditorCanvas make_editor_canvas(const DesignTokens& tokens, bool dark, bool single_line,
                                Context<EditorCanvas>& cx) {
    EditorCanvas canvas = widgets::create_plain_text_canvas(tokens, dark, single_line, cx);
    // A multi-line canvas fills its page, at least its minimum height.
    canvas.fill_height = !single_line;
    return canvas;
}

// ----- Reading

const std::string& canvas_text(const EditorCanvas& canvas, const App&) {
    return canvas.edit.text;
}

const std::string& canvas_text(const App& app, const uikit::Entity<EditorCanvas>& canvas) {
    return app.read(canvas).edit.text;
}

TextSnapshot canvas_snapshot(const EditorCanvas& canvas, const App&) {
    return widgets::snapshot_text_state(canvas.edit);
}

bool canvas_composing(const EditorCanvas& canvas, const App&) {
    return canvas.composing();
}

bool canvas_composing(const App& app, const uikit::Entity<EditorCanvas>& canvas) {
    return app.read(canvas).composing();
}

std::optional<uikit::FocusHandle> canvas_focus_handle(const EditorCanvas& canvas, const App&) {
    return canvas.focus_handle;
}

void focus_editor_canvas(const App& app, const uikit::Entity<EditorCanvas>& canvas,
                         Window& window) {
    window.focus(app.read(canvas).focus_handle);
}

// ----- Text

void replace_canvas_text(App& app, const uikit::Entity<EditorCanvas>& canvas,
                         std::string_view text) {
    canvas.update(app, [&](EditorCanvas& c, Context<EditorCanvas>& cx) {
        widgets::replace_canvas_text(c, text, cx);
    });
}

void set_canvas_text_recorded(EditorCanvas& canvas, std::string_view text,
                              Context<EditorCanvas>& cx) {
    if (canvas.composing())
        return;
    std::string next = widgets::normalize_inserted_text(canvas.single_line, text);
    TextSnapshot current = widgets::snapshot_text_state(canvas.edit);
    if (next == current.text)
        return;
    TextSnapshot after{std::move(next), current.selected_range, current.selection_reversed};
    widgets::normalize_snapshot_selection(after);
    if (canvas.history) {
        const std::size_t old_end = current.text.size();
        const std::string inserted = after.text;
        widgets::NativeCanvasEditHost host(canvas, cx);
        record_text_edit(*canvas.history, std::move(current), after, 0, old_end, inserted,
                         TextEditKind::Replace, host.now());
    }
    widgets::restore_canvas_state(canvas, after, cx);
}

void set_canvas_text_recorded(App& app, const uikit::Entity<EditorCanvas>& canvas,
                              std::string_view text) {
    canvas.update(app, [&](EditorCanvas& c, Context<EditorCanvas>& cx) {
        set_canvas_text_recorded(c, text, cx);
    });
}

void apply_text_snapshot(EditorCanvas& canvas, const TextSnapshot& snapshot,
                         Context<EditorCanvas>& cx) {
    widgets::restore_canvas_state(canvas, snapshot, cx);
}

void replace_canvas_range(EditorCanvas& canvas, std::optional<uikit::Utf16Range> range,
                          std::string_view text, Window&, Context<EditorCanvas>& cx) {
    widgets::replace_canvas_text_in_range(canvas, range, text, cx);
}

// ----- Modes, layout and look

void set_canvas_single_line(EditorCanvas& canvas, bool single_line, Context<EditorCanvas>& cx) {
    if (canvas.single_line == single_line)
        return;
    // The heights a new canvas of the mode has: the one-row height (the owner sets its own row
    // height next) or the multi-line least height, filling the page.
    canvas.min_height = single_line ? 30.0f : 300.0f;
    canvas.fill_height = !single_line;
    set_canvas_look(canvas, canvas.single_line, single_line, cx);
}

void set_canvas_read_only(EditorCanvas& canvas, bool read_only, Context<EditorCanvas>& cx) {
    set_canvas_look(canvas, canvas.edit.read_only, read_only, cx);
}

void set_canvas_monospace(EditorCanvas& canvas, bool monospace, Context<EditorCanvas>& cx) {
    set_canvas_look(canvas, canvas.monospace, monospace, cx);
}

void set_canvas_padding(EditorCanvas& canvas, float padding_x, float padding_y,
                        Context<EditorCanvas>& cx) {
    padding_x = std::max(padding_x, 0.0f);
    padding_y = std::max(padding_y, 0.0f);
    if (canvas.padding_x == padding_x && canvas.padding_y == padding_y)
        return;
    canvas.padding_x = padding_x;
    canvas.padding_y = padding_y;
    canvas_look_changed(canvas, cx);
}

void set_canvas_row_height(EditorCanvas& canvas, float row_height, Context<EditorCanvas>& cx) {
    if (!canvas.single_line)
        return;
    set_canvas_look(canvas, canvas.min_height, std::max(row_height, 0.0f), cx);
}

void set_canvas_text_size(EditorCanvas& canvas, float text_size, Context<EditorCanvas>& cx) {
    set_canvas_look(canvas, canvas.theme.typography.font_size, std::max(text_size, 1.0f), cx);
}

void set_canvas_min_height(EditorCanvas& canvas, float min_height, Context<EditorCanvas>& cx) {
    set_canvas_look(canvas, canvas.min_height, std::max(min_height, 0.0f), cx);
}

void set_canvas_colors(EditorCanvas& canvas, const CanvasColors& colors,
                       Context<EditorCanvas>& cx) {
    set_canvas_look(canvas, canvas.colors, colors, cx);
}

void set_canvas_placeholder(EditorCanvas& canvas, std::string placeholder,
                            Context<EditorCanvas>& cx) {
    std::optional<std::string> value;
    if (!placeholder.empty())
        value = std::move(placeholder);
    set_canvas_look(canvas, canvas.placeholder, std::move(value), cx);
}

// ----- Probe

Json canvas_probe_snapshot(const EditorCanvas& canvas, const App&) {
    Json out = widgets::write_canvas_probe(canvas);
    out["undoDepth"] = canvas.history ? canvas.history->undo_stack.size() : 0;
    out["redoDepth"] = canvas.history ? canvas.history->redo_stack.size() : 0;
    return out;
}

}  // namespace qm
