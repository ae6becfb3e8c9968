#pragma once
// div(): the box element every window is built of. It lays out its children with its style
// (flex or grid), paints shadows, background and border behind them, clips and scrolls them
// (inside its border), and carries the interactivity of the box: mouse, wheel, key and action
// listeners, hover, active, focus and group styles, focus tracking and key contexts, tooltips,
// scrolling with a ScrollHandle and typed internal drag and drop.
//
// Wheel order on a scrollable div (overflow scroll): when the box is hovered, its default wheel
// step runs first. A Lines delta counts lines x L pixels, L being the window's text line height
// at the event (its base text style at its rem size, not the div's inherited text size)
// rounded to whole pixels, halves away from zero; a Pixels delta counts its pixels. The step
// adds the delta to the offset of each scrolling axis WITHOUT clamping; then the div's own
// on_scroll_wheel listeners run in the order they were added and see that stepped offset, so
// `lines x L - offset.y` is exactly the position before the step, also at the ends (smooth
// scrolling takes the step back from there). When they return, the offset is clamped to
// [-max_offset, 0]. All of this happens in the div's turn of the bubble phase; the div stops
// propagation (to enclosing scroll areas) only when the clamped offset differs from the one
// before the event, so an area at its end lets the wheel through.
//
// Element state. Clicks, on_hover, the active style, tooltips, drags and the own scroll offset
// of a scroll area without a tracked handle keep state across frames. A div with an id keeps it
// under its global id. A div without an id keeps it by its place: the n-th id-less stateful
// div under the same nearest ancestor id. That survives redraws while the tree keeps its shape,
// but follows the place, not the content, when boxes before it come or go: give rows of lists
// that change (and anything rendered by a virtual list) an id.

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
#include "uikit/window.h"

namespace qm::uikit {

class App;
class Window;

namespace detail {
// Whether a drag preview builder returned a view.
template <class T>
inline constexpr bool kIsEntity = false;
template <class V>
inline constexpr bool kIsEntity<Entity<V>> = true;
}  // namespace detail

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

    // The element id: names the element's state across frames (see "Element state" above)
    // and the element in inspection.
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
    // A left press and a left release both on this element (the pointer may leave and come
    // back in between); the event carries the press's click count. A press that became a drag
    // and a release that ends a drag are no clicks.
    QM_UIKIT_DIV_METHOD(on_click, (ClickListener listener), (std::move(listener)))
    // A press (any button) outside this element's bounds; capture phase.
    QM_UIKIT_DIV_METHOD(on_mouse_down_out, (MouseDownListener listener), (std::move(listener)))
    // The pointer entered (true) or left (false) the element.
    QM_UIKIT_DIV_METHOD(on_hover, (HoverListener listener), (std::move(listener)))
    // Wheel events while hovered (bubble), after the default step of a scrollable div (see
    // "Wheel order" above).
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
    // left press on it focuses the handle unless one of its own on_mouse_down listeners (or an
    // inner focusable element) calls prevent_default().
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
    // A tooltip shown once the pointer has been over the element for kTooltipDelayMs with no
    // button down, below the pointer's latest position and inside the window; a press, a wheel
    // turn, or leaving the element or the window hides it. Its timer ends with the element.
    QM_UIKIT_DIV_METHOD(tooltip, (TooltipBuilder build), (std::move(build)))

    // Scrolls with `handle` (overflow scroll); without it, the element keeps its own offset
    // (see "Element state" above).
    QM_UIKIT_DIV_METHOD(track_scroll, (const ScrollHandle& handle), (handle))

    // Starts an internal drag carrying `payload` (copyable; on_drop<T> and drag_over<T> match
    // it by its exact type) once the pointer moves kDragThresholdPx or more from a left press
    // on this element with the button still down. `preview` is fn(const T&, Point offset,
    // Window&, App&), offset being the press position within this element; the preview is
    // drawn where the element was and moves with the pointer. A preview that is a view
    // (Entity<V>) is built once, when the drag starts, and rendered every frame; one that is an
    // element is rebuilt every frame of the drag.
    template <class T, class F>
    Div& on_drag(T payload, F&& preview) & {
        using Fn = std::decay_t<F>;
        using Built =
            std::remove_cvref_t<std::invoke_result_t<Fn&, const T&, Point, Window&, App&>>;
        auto value = std::make_shared<const T>(std::move(payload));
        auto build = std::make_shared<Fn>(std::forward<F>(preview));
        set_drag([value, build](WindowId source, Point offset, Window& window, App& app) {
            const Point cursor_offset{-offset.x, -offset.y};
            if constexpr (detail::kIsEntity<Built>) {
                auto view = std::make_shared<const AnyView>((*build)(*value, offset, window, app));
                return AnyDrag(
                    *value, source, [view](Window&, App&) { return AnyElement(view->fresh()); },
                    cursor_offset);
            } else {
                return AnyDrag(
                    *value, source,
                    [value, build, offset](Window& w, App& a) {
                        return AnyElement((*build)(*value, offset, w, a));
                    },
                    cursor_offset);
            }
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
    void set_drag(std::function<AnyDrag(WindowId, Point, Window&, App&)> start);
    void add_drag_move(
        std::type_index type,
        std::function<void(const MouseMoveEvent&, Bounds, const AnyDrag&, Window&, App&)> listener);
    void add_drop(std::type_index type,
                  std::function<void(const AnyDrag&, Window&, App&)> listener);
    void add_external_drop(std::function<void(const ExternalPaths&, Window&, App&)> listener);
    void add_drag_over(std::type_index type, StyleRefiner refine);
    // The style painted this frame: the base refined by focus, hover, group hover, drag-over
    // and active styles that apply (the base itself, uncopied, when none does).
    const Style& paint_style(Window& window, App& app);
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
