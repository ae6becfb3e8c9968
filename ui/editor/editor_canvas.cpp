// The editor's text canvas over the program's two plain text fields: the field that shows the
// text, the settings pushed into it, the recording of the changes it reports, the canvas keys,
// the history steps and the probe object.

#include "ui/editor/editor_canvas.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <utility>

#include "core/util/utf.h"
#include "ui/editor/model/editor_canvas_keys.h"
#include "ui/theme/theme_colors.h"
#include "ui/widgets/text_edit.h"
#include "ui/widgets/text_field_edit.h"
#include "uikit/canvas.h"
#include "uikit/div.h"

namespace qm {

namespace {

using uikit::AnyElement;
using uikit::App;
using uikit::Bounds;
using uikit::Context;
using uikit::Window;
using widgets::MultilineInput;
using widgets::SearchInput;

// The App's motion clock as the history's instant (tests step it without sleeping).
TextEditInstant canvas_clock_now(const App& app) {
    const auto since = app.now().time_since_epoch();
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since);
    const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(since - seconds);
    return {seconds.count(), static_cast<std::uint32_t>(nanos.count())};
}

const widgets::TextEditState& field_state(const EditorCanvas& canvas, const App& app) {
    if (canvas.single_line && canvas.single)
        return app.read(*canvas.single).edit;
    if (!canvas.single_line && canvas.multi)
        return app.read(*canvas.multi).edit;
    static const widgets::TextEditState kEmpty;
    return kEmpty;
}

// Runs fn(TextEditState&, Context<Field>&, Field&) on the field that shows the text.
template <class F>
void update_field(EditorCanvas& canvas, App& app, F&& fn) {
    if (canvas.single_line && canvas.single) {
        canvas.single->update(app,
                              [&](SearchInput& in, Context<SearchInput>& icx) { fn(in, icx); });
    } else if (!canvas.single_line && canvas.multi) {
        canvas.multi->update(
            app, [&](MultilineInput& in, Context<MultilineInput>& icx) { fn(in, icx); });
    }
}

void on_field_edit(EditorCanvas& canvas, std::uint64_t field_id, const widgets::TextFieldEdit& e,
                   Context<EditorCanvas>& cx);

// The entity id of the field that shows the text (0: none yet).
std::uint64_t shown_field_id(const EditorCanvas& canvas) {
    if (canvas.single_line)
        return canvas.single ? canvas.single->id() : 0;
    return canvas.multi ? canvas.multi->id() : 0;
}

// Makes the field the current mode needs, when it does not exist yet.
void ensure_field(EditorCanvas& canvas, Context<EditorCanvas>& cx) {
    if (canvas.single_line && !canvas.single) {
        auto field = cx.app().make<SearchInput>([](Context<SearchInput>& icx) {
            SearchInput in = widgets::new_search_input(icx.app());
            in.reporting.enabled = true;
            // A double click selects: the editor's fields never empty themselves.
            in.clear_on_double_click = false;
            in.placeholder.clear();
            return in;
        });
        canvas.subscriptions.push_back(cx.subscribe<widgets::TextFieldEdit>(
            field, [](EditorCanvas& c, const uikit::Entity<SearchInput>& emitter,
                      const widgets::TextFieldEdit& e,
                      Context<EditorCanvas>& ccx) { on_field_edit(c, emitter.id(), e, ccx); }));
        canvas.single = std::move(field);
    } else if (!canvas.single_line && !canvas.multi) {
        auto field = cx.app().make<MultilineInput>([](Context<MultilineInput>& icx) {
            MultilineInput in = widgets::new_multiline_input(icx.app());
            in.reporting.enabled = true;
            in.fill_height = true;
            return in;
        });
        canvas.subscriptions.push_back(cx.subscribe<widgets::TextFieldEdit>(
            field, [](EditorCanvas& c, const uikit::Entity<MultilineInput>& emitter,
                      const widgets::TextFieldEdit& e,
                      Context<EditorCanvas>& ccx) { on_field_edit(c, emitter.id(), e, ccx); }));
        canvas.multi = std::move(field);
    }
}

// The one-row field's own height: the row less the vertical padding.
float single_field_height(const EditorCanvas& canvas) {
    return std::max(canvas.row_height - 2 * canvas.padding_y, 0.0f);
}

// Gives the shown field the canvas's settings; drops its layout.
void push_settings(EditorCanvas& canvas, App& app) {
    if (canvas.single_line && canvas.single) {
        canvas.single->update(app, [&](SearchInput& in, Context<SearchInput>& icx) {
            in.background_color = canvas.colors.background;
            in.text_color = canvas.colors.text;
            in.placeholder_color = canvas.colors.placeholder;
            in.border_color = canvas.colors.border;
            in.selection_color = canvas.colors.selection;
            in.caret_color = canvas.colors.caret;
            in.placeholder = canvas.placeholder;
            in.font_size = canvas.text_size;
            in.padding_x = canvas.padding_x;
            in.height = single_field_height(canvas);
            in.edit.read_only = canvas.read_only;
            in.last_layout.reset();
            icx.notify();
        });
    } else if (!canvas.single_line && canvas.multi) {
        canvas.multi->update(app, [&](MultilineInput& in, Context<MultilineInput>& icx) {
            in.background_color = canvas.colors.background;
            in.text_color = canvas.colors.text;
            in.selection_color = canvas.colors.selection;
            in.caret_color = canvas.colors.caret;
            in.font_size = canvas.text_size;
            in.padding_x = canvas.padding_x;
            in.padding_y = canvas.padding_y;
            in.height = canvas.min_height;
            in.fill_height = true;
            in.edit.read_only = canvas.read_only;
            in.layout_current = false;
            icx.notify();
        });
    }
}

// After a change of the canvas's look: a new layout version, the field re-laid out.
void look_changed(EditorCanvas& canvas, Context<EditorCanvas>& cx) {
    ++canvas.layout_version;
    push_settings(canvas, cx.app());
    cx.notify();
}

// Sets one look setting of the canvas; a change of it is a change of the look.
template <typename T>
void set_canvas_look(EditorCanvas& canvas, T EditorCanvas::*setting, T value,
                     Context<EditorCanvas>& cx) {
    if (canvas.*setting == value)
        return;
    canvas.*setting = std::move(value);
    look_changed(canvas, cx);
}

// Puts a state into the shown field (no composition afterwards); emits nothing.
void show_state(EditorCanvas& canvas, const TextSnapshot& state, App& app) {
    if (canvas.single_line && canvas.single) {
        canvas.single->update(app, [&](SearchInput& in, Context<SearchInput>& icx) {
            widgets::set_input_state(in, state.text, state.selected_range, state.selection_reversed,
                                     icx);
        });
    } else if (!canvas.single_line && canvas.multi) {
        canvas.multi->update(app, [&](MultilineInput& in, Context<MultilineInput>& icx) {
            widgets::set_multiline_state(in, state.text, state.selected_range,
                                         state.selection_reversed, icx);
        });
    }
}

void on_field_edit(EditorCanvas& canvas, std::uint64_t field_id, const widgets::TextFieldEdit& e,
                   Context<EditorCanvas>& cx) {
    // A field the canvas no longer shows reports nothing that counts.
    if (field_id != shown_field_id(canvas))
        return;
    if (canvas.history) {
        TextSnapshot before;
        if (canvas.pending_before) {
            before = std::move(*canvas.pending_before);
            canvas.pending_before.reset();
        } else {
            // The baseline is the text before the change (when the history still follows the
            // field; record_text_edit starts over otherwise).
            if (canvas.history->last_state) {
                before.text = std::move(canvas.history->last_state->text);
                canvas.history->last_state.reset();
            }
            before.selected_range = e.selection_before;
            before.selection_reversed = e.reversed_before;
        }
        record_text_edit(*canvas.history, std::move(before), canvas_snapshot(canvas, cx.app()),
                         e.start, e.old_end, e.inserted, e.kind, canvas_clock_now(cx.app()));
    }
    ++canvas.content_revision;
    cx.emit(EditorCanvasEvent{EditorCanvasEvent::Kind::Changed, e.inserted, e.start, e.old_end});
    cx.notify();
}

void run_history_step(EditorCanvas& canvas, TextHistoryStep step, Context<EditorCanvas>& cx) {
    if (!canvas.history)
        return;
    TextSnapshot current = canvas_snapshot(canvas, cx.app());
    const std::size_t length_before = current.text.size();
    std::optional<TextSnapshot> shown =
        step_text_history(*canvas.history, std::move(current), step);
    if (!shown)
        return;
    apply_text_snapshot(canvas, *shown, cx);
    cx.emit(EditorCanvasEvent{EditorCanvasEvent::Kind::Changed, std::move(shown->text), 0,
                              length_before});
    cx.notify();
}

Json number_or_null(float value) {
    return std::isfinite(value) ? Json(value) : Json(nullptr);
}

Json bounds_json(const Bounds& b) {
    Json out = Json::object();
    out["x"] = number_or_null(b.origin.x);
    out["y"] = number_or_null(b.origin.y);
    out["width"] = number_or_null(b.size.width);
    out["height"] = number_or_null(b.size.height);
    return out;
}

Json offset_pair(std::size_t a, std::size_t b) {
    return Json::array({a, b});
}

// The caret's rectangle and the text area of the shown field at its last paint.
struct FieldGeometry {
    std::optional<Bounds> caret;
    std::optional<Bounds> visible;
    bool layout_ready = false;
};

FieldGeometry field_geometry(const EditorCanvas& canvas, const App& app) {
    FieldGeometry g;
    if (canvas.single_line && canvas.single) {
        const SearchInput& in = app.read(*canvas.single);
        g.visible = in.last_bounds;
        g.layout_ready = in.last_layout.has_value();
        if (in.last_bounds && in.last_layout) {
            const float x = in.last_layout->x_for_index(in.edit.caret());
            g.caret = Bounds{{in.last_bounds->origin.x + x - in.scroll_x, in.last_bounds->origin.y},
                             {1, in.last_bounds->size.height}};
        }
    } else if (!canvas.single_line && canvas.multi) {
        const MultilineInput& in = app.read(*canvas.multi);
        g.visible = in.last_bounds;
        const widgets::MultilineLayout* layout = in.last_layout();
        g.layout_ready = layout != nullptr;
        if (in.last_bounds && layout) {
            const uikit::Point p = widgets::caret_position(*layout, in.caret());
            g.caret = Bounds{
                {in.last_bounds->origin.x + p.x, in.last_bounds->origin.y + p.y - in.scroll_y},
                {1, in.line_height()}};
        }
    }
    return g;
}

std::size_t code_point_count(std::string_view text) {
    std::size_t count = 0;
    for (std::size_t at = 0; at < text.size(); ++count)
        at += std::max<std::size_t>(decode_utf8_at(text, at).length, 1);
    return count;
}

}  // namespace

CanvasColors canvas_colors_from_theme(const ThemeTokens& colors) {
    return {theme_color_hsla(colors.search_background), theme_color_hsla(colors.text),
            theme_color_hsla(colors.text_muted),        theme_color_hsla(colors.border),
            theme_color_hsla(colors.selected),          theme_color_hsla(colors.accent),
            theme_color_hsla(colors.secondary)};
}

// ----- Construction

EditorCanvas create_editor_canvas(const DesignTokens& tokens, bool dark,
                                  Context<EditorCanvas>& cx) {
    EditorCanvas canvas;
    canvas.colors = canvas_colors_from_theme(dark ? tokens.themes.dark : tokens.themes.light);
    canvas.text_size = std::max(tokens.typography.font_size, 1.0f);
    ensure_field(canvas, cx);
    push_settings(canvas, cx.app());
    return canvas;
}

EditorCanvas make_editor_canvas(const DesignTokens& tokens, bool dark, bool single_line,
                                Context<EditorCanvas>& cx) {
    EditorCanvas canvas = create_editor_canvas(tokens, dark, cx);
    set_canvas_single_line(canvas, single_line, cx);
    set_canvas_min_height(canvas, single_line ? 30 : 300, cx);
    set_canvas_padding(canvas, canvas.padding_x, single_line ? 3 : 6, cx);
    canvas.history.emplace();
    reset_text_history(*canvas.history, canvas_snapshot(canvas, cx.app()));
    return canvas;
}

// ----- Reading

const std::string& canvas_text(const EditorCanvas& canvas, const App& app) {
    return field_state(canvas, app).text;
}

const std::string& canvas_text(const App& app, const uikit::Entity<EditorCanvas>& canvas) {
    return canvas_text(app.read(canvas), app);
}

TextSnapshot canvas_snapshot(const EditorCanvas& canvas, const App& app) {
    const widgets::TextEditState& state = field_state(canvas, app);
    return {state.text, state.selected_range, state.selection_reversed};
}

bool canvas_composing(const EditorCanvas& canvas, const App& app) {
    return field_state(canvas, app).composing();
}

bool canvas_composing(const App& app, const uikit::Entity<EditorCanvas>& canvas) {
    return canvas_composing(app.read(canvas), app);
}

std::optional<uikit::FocusHandle> canvas_focus_handle(const EditorCanvas& canvas, const App& app) {
    if (canvas.single_line && canvas.single)
        return app.read(*canvas.single).focus_handle;
    if (!canvas.single_line && canvas.multi)
        return app.read(*canvas.multi).focus_handle;
    return std::nullopt;
}

void focus_editor_canvas(const App& app, const uikit::Entity<EditorCanvas>& canvas,
                         Window& window) {
    if (std::optional<uikit::FocusHandle> handle = canvas_focus_handle(app.read(canvas), app))
        window.focus(*handle);
}

// ----- Text

void replace_canvas_text(EditorCanvas& canvas, std::string_view text, Context<EditorCanvas>& cx) {
    if (canvas_composing(canvas, cx.app()))
        return;
    TextSnapshot state;
    state.text = widgets::normalize_inserted_text(canvas.single_line, text);
    const std::size_t caret = canvas.single_line ? state.text.size() : 0;
    state.selected_range = {caret, caret};
    if (canvas.history)
        reset_text_history(*canvas.history, state);
    apply_text_snapshot(canvas, state, cx);
}

void replace_canvas_text(App& app, const uikit::Entity<EditorCanvas>& canvas,
                         std::string_view text) {
    canvas.update(
        app, [&](EditorCanvas& c, Context<EditorCanvas>& cx) { replace_canvas_text(c, text, cx); });
}

void set_canvas_text_recorded(EditorCanvas& canvas, std::string_view text,
                              Context<EditorCanvas>& cx) {
    if (canvas_composing(canvas, cx.app()))
        return;
    std::string next = widgets::normalize_inserted_text(canvas.single_line, text);
    TextSnapshot current = canvas_snapshot(canvas, cx.app());
    if (next == current.text)
        return;
    TextSnapshot after{std::move(next), current.selected_range, current.selection_reversed};
    widgets::normalize_snapshot_selection(after);
    if (canvas.history) {
        const std::size_t old_end = current.text.size();
        const std::string inserted = after.text;
        record_text_edit(*canvas.history, std::move(current), after, 0, old_end, inserted,
                         TextEditKind::Replace, canvas_clock_now(cx.app()));
    }
    apply_text_snapshot(canvas, after, cx);
}

void set_canvas_text_recorded(App& app, const uikit::Entity<EditorCanvas>& canvas,
                              std::string_view text) {
    canvas.update(app, [&](EditorCanvas& c, Context<EditorCanvas>& cx) {
        set_canvas_text_recorded(c, text, cx);
    });
}

void apply_text_snapshot(EditorCanvas& canvas, const TextSnapshot& snapshot,
                         Context<EditorCanvas>& cx) {
    canvas.pending_before.reset();
    show_state(canvas, snapshot, cx.app());
    ++canvas.content_revision;
    cx.notify();
}

void replace_canvas_range(EditorCanvas& canvas, std::optional<uikit::Utf16Range> range,
                          std::string_view text, Window& window, Context<EditorCanvas>& cx) {
    if (canvas.read_only)
        return;
    const std::optional<TextEditKind> kind = std::exchange(canvas.pending_kind, std::nullopt);
    update_field(canvas, cx.app(), [&](auto& in, auto& icx) {
        if (kind)
            in.reporting.pending_kind = *kind;
        in.ime_replace(range, text, window, icx);
    });
}

void set_canvas_selection(EditorCanvas& canvas, std::size_t start, std::size_t end, bool reversed,
                          Context<EditorCanvas>& cx) {
    if (canvas_composing(canvas, cx.app()))
        return;
    update_field(canvas, cx.app(), [&](auto& in, auto& icx) {
        widgets::select_range(in.edit, {start, end});
        in.edit.selection_reversed = reversed && !in.edit.selected_range.empty();
        if constexpr (std::is_same_v<std::decay_t<decltype(in)>, MultilineInput>)
            in.scroll_to_caret = true;
        icx.notify();
    });
    cx.notify();
}

// ----- Modes, layout and look

void set_canvas_single_line(EditorCanvas& canvas, bool single_line, Context<EditorCanvas>& cx) {
    if (canvas.single_line == single_line)
        return;
    const TextSnapshot state = canvas_snapshot(canvas, cx.app());
    // The field that stops showing the text lets it go.
    show_state(canvas, TextSnapshot{}, cx.app());
    canvas.single_line = single_line;
    ensure_field(canvas, cx);
    push_settings(canvas, cx.app());
    show_state(canvas, state, cx.app());
    if (canvas.history) {
        // A flattened text is a change the history did not see: it starts over then.
        TextSnapshot now = canvas_snapshot(canvas, cx.app());
        (void)sync_text_history(*canvas.history, now);
    }
    ++canvas.layout_version;
    cx.notify();
}

void set_canvas_read_only(EditorCanvas& canvas, bool read_only, Context<EditorCanvas>& cx) {
    set_canvas_look(canvas, &EditorCanvas::read_only, read_only, cx);
}

void set_canvas_monospace(EditorCanvas& canvas, bool monospace, Context<EditorCanvas>& cx) {
    set_canvas_look(canvas, &EditorCanvas::monospace, monospace, cx);
}

void set_canvas_padding(EditorCanvas& canvas, float padding_x, float padding_y,
                        Context<EditorCanvas>& cx) {
    padding_x = std::max(padding_x, 0.0f);
    padding_y = std::max(padding_y, 0.0f);
    if (canvas.padding_x == padding_x && canvas.padding_y == padding_y)
        return;
    canvas.padding_x = padding_x;
    canvas.padding_y = padding_y;
    look_changed(canvas, cx);
}

void set_canvas_row_height(EditorCanvas& canvas, float row_height, Context<EditorCanvas>& cx) {
    set_canvas_look(canvas, &EditorCanvas::row_height, std::max(row_height, 0.0f), cx);
}

void set_canvas_text_size(EditorCanvas& canvas, float text_size, Context<EditorCanvas>& cx) {
    set_canvas_look(canvas, &EditorCanvas::text_size, std::max(text_size, 1.0f), cx);
}

void set_canvas_min_height(EditorCanvas& canvas, float min_height, Context<EditorCanvas>& cx) {
    set_canvas_look(canvas, &EditorCanvas::min_height, std::max(min_height, 0.0f), cx);
}

void set_canvas_colors(EditorCanvas& canvas, const CanvasColors& colors,
                       Context<EditorCanvas>& cx) {
    canvas.colors = colors;
    look_changed(canvas, cx);
}

void set_canvas_placeholder(EditorCanvas& canvas, std::string placeholder,
                            Context<EditorCanvas>& cx) {
    if (canvas.placeholder == placeholder)
        return;
    canvas.placeholder = std::move(placeholder);
    push_settings(canvas, cx.app());
    cx.notify();
}

// ----- Keys

void handle_canvas_keys(EditorCanvas& canvas, const uikit::KeyDownEvent& event, Window& window,
                        Context<EditorCanvas>& cx) {
    const uikit::Modifiers& m = event.keystroke.modifiers;
    const CanvasKeyPress press{event.keystroke.key, m.control,  m.alt,        m.shift,
                               m.platform,          m.function, event.is_held};
    const CanvasKeyFacts facts{
        canvas.history.has_value(),         canvas.rich, canvas.single_line, canvas.read_only,
        canvas_composing(canvas, cx.app()), false};
    const CanvasKeyDecision decision = decide_canvas_key(press, facts);
    if (!decision.consumed)
        return;
    window.stop_propagation();
    using Kind = EditorCanvasEvent::Kind;
    switch (decision.effect) {
        case CanvasKeyEffect::None:
        case CanvasKeyEffect::BlockBoundaryEnter:  // plain canvases have no blocks
            return;
        case CanvasKeyEffect::Undo:
            run_history_step(canvas, TextHistoryStep::Undo, cx);
            return;
        case CanvasKeyEffect::Redo:
            run_history_step(canvas, TextHistoryStep::Redo, cx);
            return;
        case CanvasKeyEffect::Submit:
            cx.emit(EditorCanvasEvent{Kind::Submit, {}, 0, 0});
            return;
        case CanvasKeyEffect::Cancel:
            cx.emit(EditorCanvasEvent{Kind::Cancel, {}, 0, 0});
            return;
        case CanvasKeyEffect::InsertLineBreak:
            replace_canvas_range(canvas, std::nullopt, "\n", window, cx);
            return;
        case CanvasKeyEffect::InsertTab:
            replace_canvas_range(canvas, std::nullopt, "\t", window, cx);
            return;
    }
}

// ----- Render

AnyElement EditorCanvas::render(Window&, Context<EditorCanvas>& cx) {
    ensure_field(*this, cx);
    uikit::Div box = uikit::div();
    box.key_context(kEditorCanvasKeyContext)
        .relative()
        .w_full()
        .flex()
        .bg(colors.background)
        .capture_key_down(cx.listener(&handle_canvas_keys));
    if (monospace)
        box.font_family(std::string(kEditorMonospaceFamily));
    if (single_line) {
        // One row: the field grows along it, centred in the row less its vertical padding.
        box.flex_row()
            .items_center()
            .h(uikit::px(row_height))
            .py(uikit::px(padding_y))
            .overflow_hidden();
        box.child(uikit::AnyView(*single));
    } else {
        box.flex_col().h_full().min_h(uikit::px(min_height));
        box.child(uikit::AnyView(*multi));
    }
    // Records what each paint saw, for the probe.
    uikit::WeakEntity<EditorCanvas> weak = cx.weak_entity();
    box.child(uikit::canvas([](Bounds, Window&, App&) {},
                            [weak](Bounds, Window& window, App& app) {
                                (void)weak.update(
                                    app, [&](EditorCanvas& c, Context<EditorCanvas>&) {
                                        c.painted = true;
                                        c.painted_revision = c.content_revision;
                                        c.painted_layout_version = c.layout_version;
                                        c.painted_scale = window.scale_factor();
                                        const std::optional<uikit::FocusHandle> handle =
                                            canvas_focus_handle(c, app);
                                        c.focus_observed = handle && handle->is_focused(window);
                                    });
                            })
                  .absolute()
                  .inset(uikit::px(0)));
    return box;
}

// ----- Probe

Json canvas_probe_snapshot(const EditorCanvas& canvas, const App& app) {
    const widgets::TextEditState& state = field_state(canvas, app);
    const std::string& text = state.text;
    const FieldGeometry geometry = field_geometry(canvas, app);
    const bool painted_current = canvas.painted &&
                                 canvas.painted_revision == canvas.content_revision &&
                                 canvas.painted_layout_version == canvas.layout_version;
    Json out = Json::object();
    out["paintCompleted"] = painted_current;
    out["coordinateSpace"] = "window-client-logical-pixels";
    out["scaleFactor"] = canvas.painted ? number_or_null(canvas.painted_scale) : Json(nullptr);
    out["inputMode"] = canvas.rich          ? "rich-canvas"
                       : canvas.single_line ? "single-line"
                                            : "multiline";
    out["textLengthBytes"] = text.size();
    out["textLengthUtf16"] = widgets::utf8_range_to_utf16(text, 0, text.size()).end;
    const widgets::ByteRange sel = state.selected_range;
    out["selectionBytes"] = offset_pair(sel.start, sel.end);
    const uikit::Utf16Range sel16 = widgets::utf8_range_to_utf16(text, sel);
    out["selectionUtf16"] = offset_pair(sel16.start, sel16.end);
    out["selectionReversed"] = state.selection_reversed;
    if (state.marked_range) {
        const uikit::Utf16Range m = widgets::utf8_range_to_utf16(text, *state.marked_range);
        out["markedRangeUtf16"] = offset_pair(m.start, m.end);
    } else {
        out["markedRangeUtf16"] = nullptr;
    }
    out["composing"] = state.composing();
    out["undoDepth"] = canvas.history ? canvas.history->undo_stack.size() : 0;
    out["redoDepth"] = canvas.history ? canvas.history->redo_stack.size() : 0;
    out["focusObserved"] = canvas.focus_observed;
    out["layoutReady"] = geometry.layout_ready;
    out["caretBounds"] = geometry.caret ? bounds_json(*geometry.caret) : Json(nullptr);
    out["visibleBounds"] = geometry.visible ? bounds_json(*geometry.visible) : Json(nullptr);
    out["caretStops"] = code_point_count(text) + 1;
    out["terminalNewline"] = !text.empty() && text.back() == '\n';
    return out;
}

}  // namespace qm
