/*
 * Builds canvases in their starting state, maps keystrokes to actions, and wires those actions and
 * the pointer events to free functions that take the canvas. A creation function installs the
 * bindings before it makes the canvas, then sets colours and, for plain text, size and history.
 * Each render builds a fresh element whose key context is the one the bindings were installed
 * under, so a key press becomes an action and the action reaches its listener. While a drag
 * selects, render also adds an overlay that follows the pointer beyond the element. No text is
 * changed here directly; the called functions do that.
 */
#include "ui/widgets/native_canvas.h"

#include <memory>
#include <utility>

#include "ui/theme/theme_colors.h"
#include "ui/widgets/text_field_keys.h"
#include "uikit/canvas.h"
#include "uikit/div.h"
#include "uikit/keymap.h"

namespace qm::widgets {

namespace {

using uikit::App;
using uikit::Context;

// Marks an App whose keymap holds the canvas's bindings.
struct NativeCanvasBindingsInstalled {};

// Registers each action type by its name; building one from JSON ignores the value.
template <class... A>
void register_native_canvas_actions(App& app) {
    app.actions().add_all<A...>();
}

// While a drag selects, the pointer may leave the canvas: a move outside it still extends the
// selection (and scrolls past an edge), a left release outside it ends the drag. The canvas's
// own listeners take the pointer while it is over the canvas.
uikit::AnyElement drag_outside_listener(uikit::WeakEntity<NativeCanvas> weak) {
    using uikit::Bounds;
    using uikit::DispatchPhase;
    using uikit::Window;
    // The prepaint callback is empty because the overlay draws nothing; it exists to learn its
    // painted area and to register window-wide listeners. Absolute with zero insets makes it cover
    // the box that render marks as relative.
    return uikit::canvas(
               [](Bounds, Window&, App&) {},
               [weak](Bounds area, Window& window, App&) {
                   // The listener holds a weak handle, so it does not keep the canvas alive, and
                   // the discarded update result means a canvas that is gone is simply ignored.
                   window.on_mouse_event<uikit::MouseMoveEvent>(
                       [weak, area](const uikit::MouseMoveEvent& e, DispatchPhase phase, Window& w,
                                    App& app) {
                           // The two conditions keep one move from being handled twice: one phase
                           // is accepted, and points inside the area are left to the box's own
                           // listener. With an area from y 0 to 300, a pointer at 320 is handled
                           // here and one at 120 is not.
                           if (phase != DispatchPhase::Capture || area.contains(e.position))
                               return;
                           (void)weak.update(app, [&](NativeCanvas& c, Context<NativeCanvas>& cx) {
                               canvas_mouse_move(c, e, w, cx);
                           });
                       });
                   window.on_mouse_event<uikit::MouseUpEvent>(
                       [weak, area](const uikit::MouseUpEvent& e, DispatchPhase phase, Window& w,
                                    App& app) {
                           // Releases of other buttons are passed over, so they do not end a
                           // left-button drag.
                           if (phase != DispatchPhase::Capture ||
                               e.button != uikit::MouseButton::Left || area.contains(e.position))
                               return;
                           (void)weak.update(app, [&](NativeCanvas& c, Context<NativeCanvas>& cx) {
                               canvas_mouse_up(c, e, w, cx);
                           });
                       });
               })
        .absolute()
        .inset(uikit::px(0));
}

}  // namespace

// The initialisers are positional and must follow the field order of CanvasColors. All seven have
// the same type, so exchanging two still compiles: swapping the fifth and sixth would paint the
// selection in the caret's colour.
CanvasColors canvas_colors_from_palette(const ThemeTokens& palette) {
    return CanvasColors{
        theme_color_hsla(palette.search_background), theme_color_hsla(palette.text),
        theme_color_hsla(palette.text_muted),        theme_color_hsla(palette.border),
        theme_color_hsla(palette.selected),          theme_color_hsla(palette.accent),
        theme_color_hsla(palette.secondary),
    };
}

void install_native_canvas_bindings(App& app) {
    using namespace clip_native_canvas;
    // The marker is not set in this function itself; its type goes to install_text_field_bindings
    // at the end, and the same type must be tested here.
    if (app.has_global<NativeCanvasBindingsInstalled>())
        return;
    // A new action needs an entry in this list, a row in the table below if it has a key, and an
    // on_action listener in render.
    register_native_canvas_actions<Left, Right, SelectLeft, SelectRight, Up, Down, SelectUp,
                                   SelectDown, Home, End, SelectHome, SelectEnd, DocumentHome,
                                   DocumentEnd, SelectDocumentHome, SelectDocumentEnd, SelectAll,
                                   Backspace, Delete, Copy, Cut, Paste>(app);
    // Each row owns its action through a unique_ptr, which cannot be copied; a plain array
    // constructs the rows in place.
    const TextFieldBinding table[] = {
        {"left", std::make_unique<Left>()},
        {"right", std::make_unique<Right>()},
        {"shift-left", std::make_unique<SelectLeft>()},
        {"shift-right", std::make_unique<SelectRight>()},
        {"up", std::make_unique<Up>()},
        {"down", std::make_unique<Down>()},
        {"shift-up", std::make_unique<SelectUp>()},
        {"shift-down", std::make_unique<SelectDown>()},
        {"home", std::make_unique<Home>()},
        {"end", std::make_unique<End>()},
        {"shift-home", std::make_unique<SelectHome>()},
        {"shift-end", std::make_unique<SelectEnd>()},
        {"ctrl-home", std::make_unique<DocumentHome>()},
        {"ctrl-end", std::make_unique<DocumentEnd>()},
        {"ctrl-shift-home", std::make_unique<SelectDocumentHome>()},
        {"ctrl-shift-end", std::make_unique<SelectDocumentEnd>()},
        {"ctrl-a", std::make_unique<SelectAll>()},
        {"backspace", std::make_unique<Backspace>()},
        {"delete", std::make_unique<Delete>()},
        {"ctrl-c", std::make_unique<Copy>()},
        {"ctrl-x", std::make_unique<Cut>()},
        {"ctrl-v", std::make_unique<Paste>()},
    };
    install_text_field_bindings<NativeCanvasBindingsInstalled>(app, kNativeCanvasKeyContext, table);
}

NativeCanvas::NativeCanvas(App& app, DesignTokens tokens)
    : theme(std::move(tokens)), focus_handle(app) {
    // This field is inherited from the editing core, so it cannot stand in the constructor's
    // initialiser list and is assigned in the body.
    reveal_caret = true;
}

NativeCanvas create_native_canvas(const DesignTokens& theme, bool dark, Context<NativeCanvas>& cx) {
    install_native_canvas_bindings(cx.app());
    NativeCanvas canvas(cx.app(), theme);
    // The colours are computed once from the chosen palette; the canvas does not remember `dark`,
    // so a later theme change has to assign `colors` again.
    canvas.colors = canvas_colors_from_palette(dark ? theme.themes.dark : theme.themes.light);
    return canvas;
}

NativeCanvas create_plain_text_canvas(const DesignTokens& theme, bool dark, bool single_line,
                                      Context<NativeCanvas>& cx) {
    NativeCanvas canvas = create_native_canvas(theme, dark, cx);
    canvas.single_line = single_line;
    canvas.min_height = single_line ? 30.0f : 300.0f;
    canvas.padding_y = single_line ? 3.0f : 6.0f;
    // Having a history is what sets a plain text canvas apart from a rich one, which keeps none.
    // It must exist before the next line reaches into it, and that snapshot gives it the still
    // empty text as its starting state.
    canvas.history = TextUndoHistory{};
    canvas.history->last_state = snapshot_text_state(canvas.edit);
    return canvas;
}

uikit::AnyElement NativeCanvas::render(uikit::Window&, Context<NativeCanvas>& cx) {
    using namespace clip_native_canvas;
    // The action argument is only a tag from which A is deduced. Editing functions need no details
    // of the action, so the listener drops it; `fn` is captured by value because the listener
    // outlives this call.
    auto change = [&cx]<class A>(A, void (*fn)(NativeCanvas&, Context<NativeCanvas>&)) {
        return cx.listener([fn](NativeCanvas& canvas, const A&, uikit::Window&,
                                Context<NativeCanvas>& c) { fn(canvas, c); });
    };
    // Unlike `change`, this passes the action on, since all 17 caret and selection actions share
    // move_canvas_caret, which has to tell them apart.
    auto move = [&cx]<class A>(A) {
        return cx.listener([](NativeCanvas& canvas, const A& action, uikit::Window&,
                              Context<NativeCanvas>& c) { move_canvas_caret(canvas, action, c); });
    };
    uikit::Div box = uikit::div();
    // min_height applies in both modes: it is the height itself normally, and the lower bound when
    // fill_height takes the parent's height, so a parent shorter than 300 still gives a 300 px
    // multiline field.
    box.relative()
        .w_full()
        .h(fill_height ? uikit::relative(1) : uikit::px(min_height))
        .min_h(uikit::px(min_height))
        .px_(uikit::px(padding_x))
        .pt(uikit::px(padding_y))
        .pb(uikit::px(padding_y))
        .bg(colors.search_background)
        .text_color(colors.text)
        .key_context(kNativeCanvasKeyContext)
        .track_focus(focus_handle)
        .cursor(uikit::CursorStyle::IBeam)
        .on_action<Left>(move(Left{}))
        .on_action<Right>(move(Right{}))
        .on_action<SelectLeft>(move(SelectLeft{}))
        .on_action<SelectRight>(move(SelectRight{}))
        .on_action<Up>(move(Up{}))
        .on_action<Down>(move(Down{}))
        .on_action<SelectUp>(move(SelectUp{}))
        .on_action<SelectDown>(move(SelectDown{}))
        .on_action<Home>(move(Home{}))
        .on_action<End>(move(End{}))
        .on_action<SelectHome>(move(SelectHome{}))
        .on_action<SelectEnd>(move(SelectEnd{}))
        .on_action<DocumentHome>(move(DocumentHome{}))
        .on_action<DocumentEnd>(move(DocumentEnd{}))
        .on_action<SelectDocumentHome>(move(SelectDocumentHome{}))
        .on_action<SelectDocumentEnd>(move(SelectDocumentEnd{}))
        .on_action<SelectAll>(move(SelectAll{}))
        .on_action<Backspace>(change(Backspace{}, &canvas_backspace))
        .on_action<Delete>(change(Delete{}, &canvas_delete))
        .on_action<Copy>(change(Copy{}, &canvas_copy))
        .on_action<Cut>(change(Cut{}, &canvas_cut))
        .on_action<Paste>(change(Paste{}, &canvas_paste))
        .on_key_down(cx.listener(&handle_canvas_key_down))
        .on_mouse_down(uikit::MouseButton::Left, cx.listener(&canvas_mouse_down))
        .on_mouse_move(cx.listener(&canvas_mouse_move))
        .on_mouse_up(uikit::MouseButton::Left, cx.listener(&canvas_mouse_up))
        .on_scroll_wheel(cx.listener(&canvas_scroll_wheel))
        .child(native_canvas_element(cx.entity()));
    // The flag is read at render time, so the overlay appears or goes with the next render after
    // the flag changes. The weak handle avoids an element that keeps its own canvas alive.
    if (drag_selecting)
        box.child(drag_outside_listener(cx.weak_entity()));
    return box;
}

}  // namespace qm::widgets
