#pragma once
// div(): the box element every window is built of. It lays out its children with its style
// (flex or grid), paints shadows, background and border behind them, clips and scrolls them,
// and carries the interactivity of the box: mouse, wheel, key and action listeners, hover,
// active, focus and group styles, focus tracking and key contexts, tooltips, scrolling with a
// ScrollHandle and typed internal drag and drop.
//
// Wheel order on a scrollable div (overflow scroll): when the box is hovered, its default wheel
// step runs first (a Lines delta moves the offset by lines x the window's current text line
// height rounded to whole pixels, a Pixels delta by the pixels, clamped to [-max, 0]); then the
// div's own on_scroll_wheel listeners run in the order they were added and see the moved
// offset. Both happen in the div's turn of the bubble phase; the step stops propagation (to
// enclosing scroll areas) only when it moved the offset.

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <typeinfo>
#include <utility>
#include <vector>

#include "uikit/action.h"
#include "uikit/drag_drop.h"
#include "uikit/element.h"
#include "uikit/focus.h"
#include "uikit/input_events.h"
#include "uikit/key_context.h"
#include "uikit/scroll_handle.h"
#include "uikit/style.h"
#include "uikit/styled.h"

namespace qm::uikit {

class App;
class Window;

// A click: a left-button press and release on the same element.
struct ClickEvent {
    MouseDownEvent down;
    MouseUpEvent up;

    // 1 for a single click, 2 for a double click, ... (as counted by the window at the press).
    std::size_t click_count() const { return down.click_count; }
};

using MouseDownListener = std::function<void(const MouseDownEvent&, Window&, App&)>;
using MouseUpListener = std::function<void(const MouseUpEvent&, Window&, App&)>;
using MouseMoveListener = std::function<void(const MouseMoveEvent&, Window&, App&)>;
using ClickListener = std::function<void(const ClickEvent&, Window&, App&)>;
using HoverListener = std::function<void(bool hovered, Window&, App&)>;
using ScrollWheelListener = std::function<void(const ScrollWheelEvent&, Window&, App&)>;
using KeyDownListener = std::function<void(const KeyDownEvent&, Window&, App&)>;
using KeyUpListener = std::function<void(const KeyUpEvent&, Window&, App&)>;
using ModifiersChangedListener = std::function<void(const ModifiersChangedEvent&, Window&, App&)>;
using ActionHandler = std::function<void(const Action&, Window&, App&)>;
using StyleRefiner = std::function<void(Style&)>;
// Builds a tooltip's content each time it is shown.
using TooltipBuilder = std::function<AnyElement(Window&, App&)>;

// How long the pointer rests on an element before its tooltip shows.
inline constexpr int kTooltipDelayMs = 500;
// How far the pointer moves with the left button down before a drag starts.
inline constexpr float kDragThresholdPx = 3;

// Declares a builder method in both forms, like the style methods: `Div& name(...) &` for
// named elements (defined in div.cpp) and `Div&& name(...) &&` for chains on temporaries.
#define QM_UIKIT_DIV_METHOD(NAME, PARAMS, ARGS) \
    Div& NAME PARAMS&;                          \
    Div&& NAME PARAMS&& {                       \
        return std::move(NAME ARGS);            \
    }

class Div : public Element, public Styled<Div> {
public:
    Div();
    Div(Div&&) noexcept;
    Div& operator=(Div&&) noexcept;
    ~Div() override;

    // The style the builder methods of Styled fill.
    Style& style() { return style_; }

    // Children, painted in order: any element or component.
    template <class E>
    Div& child(E&& element) & {
        push_child(AnyElement(std::forward<E>(element)));
        return *this;
    }
    template <class E>
    Div&& child(E&& element) && {
        return std::move(child(std::forward<E>(element)));
    }
    // Every element of a range (moved out of it).
    template <class Range>
    Div& children(Range&& range) & {
        for (auto&& element : range)
            push_child(AnyElement(std::move(element)));
        return *this;
    }
    template <class Range>
    Div&& children(Range&& range) && {
        return std::move(children(std::forward<Range>(range)));
    }

    // The element id. The state of clicks, on_hover, the active style, tooltips, drags and an
    // own scroll offset lives under it across frames; without an id it lasts one frame only
    // (a redraw between press and release loses a click), so give such boxes an id.
    QM_UIKIT_DIV_METHOD(id, (ElementId value), (std::move(value)))
    QM_UIKIT_DIV_METHOD(id, (std::string name), (std::move(name)))
    QM_UIKIT_DIV_METHOD(id, (std::string name, std::size_t index), (std::move(name), index))

    // Mouse listeners, called while the element is hovered: in the bubble phase (innermost
    // first), or with capture_ in the capture phase (outermost first).
    QM_UIKIT_DIV_METHOD(on_mouse_down, (MouseButton button, MouseDownListener listener),
                        (button, std::move(listener)))
    QM_UIKIT_DIV_METHOD(capture_mouse_down, (MouseButton button, MouseDownListener listener),
                        (button, std::move(listener)))
    QM_UIKIT_DIV_METHOD(on_mouse_up, (MouseButton button, MouseUpListener listener),
                        (button, std::move(listener)))
    QM_UIKIT_DIV_METHOD(capture_mouse_up, (MouseButton button, MouseUpListener listener),
                        (button, std::move(listener)))
    QM_UIKIT_DIV_METHOD(on_mouse_move, (MouseMoveListener listener), (std::move(listener)))
    QM_UIKIT_DIV_METHOD(capture_mouse_move, (MouseMoveListener listener), (std::move(listener)))
    // A left press and release both on this element; the event carries the click count.
    QM_UIKIT_DIV_METHOD(on_click, (ClickListener listener), (std::move(listener)))
    // A press (any button) outside this element's bounds; capture phase.
    QM_UIKIT_DIV_METHOD(on_mouse_down_out, (MouseDownListener listener), (std::move(listener)))
    // The pointer entered (true) or left (false) the element.
    QM_UIKIT_DIV_METHOD(on_hover, (HoverListener listener), (std::move(listener)))
    // Wheel events while hovered (bubble), after the default step of a scrollable div.
    QM_UIKIT_DIV_METHOD(on_scroll_wheel, (ScrollWheelListener listener), (std::move(listener)))
    // Key listeners on this element's dispatch node (focus path; bubble unless capture_).
    QM_UIKIT_DIV_METHOD(on_key_down, (KeyDownListener listener), (std::move(listener)))
    QM_UIKIT_DIV_METHOD(capture_key_down, (KeyDownListener listener), (std::move(listener)))
    QM_UIKIT_DIV_METHOD(on_key_up, (KeyUpListener listener), (std::move(listener)))
    QM_UIKIT_DIV_METHOD(capture_key_up, (KeyUpListener listener), (std::move(listener)))
    QM_UIKIT_DIV_METHOD(on_modifiers_changed, (ModifiersChangedListener listener),
                        (std::move(listener)))
    // Action listeners by name (bubble; capture_action: capture phase).
    QM_UIKIT_DIV_METHOD(on_action, (std::string_view action_name, ActionHandler listener),
                        (action_name, std::move(listener)))
    QM_UIKIT_DIV_METHOD(capture_action, (std::string_view action_name, ActionHandler listener),
                        (action_name, std::move(listener)))
    // Typed action listeners: `fn(const A&, Window&, App&)`.
    template <class A, class F>
    Div& on_action(F&& listener) & {
        return on_action(A::kActionName, typed_action<A>(std::forward<F>(listener)));
    }
    template <class A, class F>
    Div&& on_action(F&& listener) && {
        return std::move(on_action<A>(std::forward<F>(listener)));
    }
    template <class A, class F>
    Div& capture_action(F&& listener) & {
        return capture_action(A::kActionName, typed_action<A>(std::forward<F>(listener)));
    }
    template <class A, class F>
    Div&& capture_action(F&& listener) && {
        return std::move(capture_action<A>(std::forward<F>(listener)));
    }
    // The key context this element adds to the focus path ("ClipPreview", "mode=full").
    QM_UIKIT_DIV_METHOD(key_context, (std::string_view context), (context))
    QM_UIKIT_DIV_METHOD(key_context, (KeyContext context), (std::move(context)))
    // Makes this element the one `handle` focuses: it becomes a node of the focus path, and a
    // left press on it focuses the handle.
    QM_UIKIT_DIV_METHOD(track_focus, (const FocusHandle& handle), (handle))
    // The tracked focus handle's place in tab order (lower first).
    QM_UIKIT_DIV_METHOD(tab_index, (int index), (index))

    // Style changes while hovered, while the left button is down on it, while its tracked
    // handle is focused, and while a named group (an ancestor with group(name)) is hovered.
    QM_UIKIT_DIV_METHOD(hover, (StyleRefiner refine), (std::move(refine)))
    QM_UIKIT_DIV_METHOD(active, (StyleRefiner refine), (std::move(refine)))
    QM_UIKIT_DIV_METHOD(focus, (StyleRefiner refine), (std::move(refine)))
    QM_UIKIT_DIV_METHOD(group, (std::string name), (std::move(name)))
    QM_UIKIT_DIV_METHOD(group_hover, (std::string name, StyleRefiner refine),
                        (std::move(name), std::move(refine)))
    // Hides what lies behind this element from hit testing.
    QM_UIKIT_DIV_METHOD(occlude, (), ())
    // A tooltip shown after the pointer rests on the element for kTooltipDelayMs, below the
    // pointer and inside the window; a press, a wheel turn or leaving the element hides it.
    QM_UIKIT_DIV_METHOD(tooltip, (TooltipBuilder build), (std::move(build)))

    // Scrolls with `handle` (overflow scroll); without it, an element with an id keeps its own.
    QM_UIKIT_DIV_METHOD(track_scroll, (const ScrollHandle& handle), (handle))

    // Starts an internal drag carrying `payload` (copyable) once the pointer moves
    // kDragThresholdPx with the left button down; `preview` builds what follows the pointer:
    // fn(const T&, Point offset, Window&, App&) returning an element or view, offset being the
    // press position within this element (the preview is drawn where the element was, moved
    // with the pointer).
    template <class T, class F>
    Div& on_drag(T payload, F&& preview) & {
        auto value = std::make_shared<const T>(std::move(payload));
        auto build = std::make_shared<std::decay_t<F>>(std::forward<F>(preview));
        set_drag([value, build](WindowId source, Point offset) {
            return AnyDrag(
                *value, source,
                [value, build, offset](Window& w, App& a) {
                    return AnyElement((*build)(*value, offset, w, a));
                },
                Point{-offset.x, -offset.y});
        });
        return *this;
    }
    template <class T, class F>
    Div&& on_drag(T payload, F&& preview) && {
        return std::move(on_drag(std::move(payload), std::forward<F>(preview)));
    }
    // Called on pointer moves while a drag of T is active (capture phase, with this element's
    // bounds), wherever the pointer is: fn(const DragMoveEvent<T>&, Window&, App&).
    template <class T, class F>
    Div& on_drag_move(F&& listener) & {
        std::function<void(const DragMoveEvent<T>&, Window&, App&)> f(std::forward<F>(listener));
        add_drag_move(std::type_index(typeid(T)), [f](const MouseMoveEvent& event, Bounds bounds,
                                                      const AnyDrag& drag, Window& w, App& a) {
            if (const T* payload = drag.payload<T>())
                f(DragMoveEvent<T>{event, bounds, *payload}, w, a);
        });
        return *this;
    }
    template <class T, class F>
    Div&& on_drag_move(F&& listener) && {
        return std::move(on_drag_move<T>(std::forward<F>(listener)));
    }
    // A drag of T released over this element: fn(const T&, Window&, App&). With T =
    // ExternalPaths: files dropped from another program.
    template <class T, class F>
    Div& on_drop(F&& listener) & {
        std::function<void(const T&, Window&, App&)> f(std::forward<F>(listener));
        if constexpr (std::is_same_v<T, ExternalPaths>) {
            add_external_drop(std::move(f));
        } else {
            add_drop(std::type_index(typeid(T)), [f](const AnyDrag& drag, Window& w, App& a) {
                if (const T* payload = drag.payload<T>())
                    f(*payload, w, a);
            });
        }
        return *this;
    }
    template <class T, class F>
    Div&& on_drop(F&& listener) && {
        return std::move(on_drop<T>(std::forward<F>(listener)));
    }
    // Style changes while a drag of T is over this element.
    template <class T>
    Div& drag_over(StyleRefiner refine) & {
        add_drag_over(std::type_index(typeid(T)), std::move(refine));
        return *this;
    }
    template <class T>
    Div&& drag_over(StyleRefiner refine) && {
        return std::move(drag_over<T>(std::move(refine)));
    }

    // Element protocol.
    std::optional<ElementId> id() const override { return id_; }
    LayoutId request_layout(Window& window, App& app) override;
    void prepaint(Bounds bounds, Window& window, App& app) override;
    void paint(Bounds bounds, Window& window, App& app) override;

    struct Interactivity;

private:
    template <class A, class F>
    static ActionHandler typed_action(F&& listener) {
        std::function<void(const A&, Window&, App&)> f(std::forward<F>(listener));
        return [f](const Action& action, Window& w, App& a) {
            if (const A* typed = action_cast<A>(action))
                f(*typed, w, a);
        };
    }

    void push_child(AnyElement element);
    Interactivity& interactivity();
    // `start` makes the drag from the source window and the press offset within the element.
    void set_drag(std::function<AnyDrag(WindowId, Point)> start);
    void add_drag_move(
        std::type_index type,
        std::function<void(const MouseMoveEvent&, Bounds, const AnyDrag&, Window&, App&)> listener);
    void add_drop(std::type_index type,
                  std::function<void(const AnyDrag&, Window&, App&)> listener);
    void add_external_drop(std::function<void(const ExternalPaths&, Window&, App&)> listener);
    void add_drag_over(std::type_index type, StyleRefiner refine);
    // The style painted this frame: the base refined by focus, hover, group hover, drag-over
    // and active styles that apply.
    Style paint_style(Window& window, App& app) const;
    // Registers this frame's key and action listeners on the dispatch node.
    void register_key_listeners(Window& window);
    // Registers this frame's mouse, wheel and drag listeners.
    void register_mouse_listeners(Bounds bounds, Window& window);

    Style style_;
    std::optional<ElementId> id_;
    std::vector<AnyElement> children_;
    // Shared with this frame's listeners, which outlive the element.
    std::shared_ptr<Interactivity> interactivity_;
    // Per-frame results of the phases.
    struct Frame;
    std::unique_ptr<Frame> frame_;
};

#undef QM_UIKIT_DIV_METHOD

// A new empty box.
Div div();

}  // namespace qm::uikit
