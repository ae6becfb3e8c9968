#pragma once
// Keyed one-shot animations: with_animation(id, animation, element, animator) rebuilds the
// element each frame through animator(element, delta), delta running from 0 to 1 along the
// animation's easing. The start time is element state under `id`, so the animation plays once
// for as long as the id keeps being rendered: when it is done the element stays at the final
// delta and no more frames are asked for; an id that leaves the tree for a frame and comes back
// (or a new id) plays it again. While it runs the window is asked for another frame.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

#include "uikit/element.h"
#include "uikit/executor.h"

namespace qm::uikit {

// Maps the linear time fraction t (0..1) to the animation's progress.
using Easing = std::function<float(float)>;

float linear(float t);
// Slow start and end (cubic).
float ease_in_out(float t);
// 1 - (1 - t)^5.
float ease_out_quint(float t);
// The CSS cubic-bezier(x1, y1, x2, y2) timing curve (x1 and x2 clamped to 0..1).
Easing bezier(float x1, float y1, float x2, float y2);

struct Animation {
    std::chrono::nanoseconds duration{0};
    Easing easing = linear;
    // Starts over each time it ends (and keeps asking for frames).
    bool repeat = false;
};

// Element state of an animation, kept under its id: when it started.
struct AnimationState {
    std::optional<Instant> started;
};

// The eased delta `elapsed` after the start (a zero duration is done at once).
float animation_delta(const Animation& animation, std::chrono::nanoseconds elapsed);

class AnimationElement : public Element {
public:
    // Builds the element of one frame from the delta.
    using Animator = std::function<AnyElement(float delta)>;

    AnimationElement(ElementId id, Animation animation, Animator animator);

    std::optional<ElementId> id() const override { return id_; }
    LayoutId request_layout(Window& window, App& app) override;
    void prepaint(Bounds bounds, Window& window, App& app) override;
    void paint(Bounds bounds, Window& window, App& app) override;

private:
    ElementId id_;
    Animation animation_;
    Animator animator_;
    AnyElement child_;
};

// Animates `element` (any element or component, moved in) under `id`: each frame draws
// animator(std::move(element), delta), which returns the element to draw, e.g.
//   with_animation(element_id("toast-enter", id), {380ms, ease_out_quint}, div()...,
//                  [](Div d, float t) { return std::move(d).opacity(t); })
template <class E, class F>
AnimationElement with_animation(ElementId id, Animation animation, E element, F animator) {
    auto held = std::make_shared<std::optional<E>>(std::move(element));
    auto fn = std::make_shared<F>(std::move(animator));
    return AnimationElement(std::move(id), std::move(animation),
                            [held, fn](float delta) -> AnyElement {
                                if (!held->has_value())
                                    return AnyElement();
                                E taken = std::move(**held);
                                held->reset();
                                return AnyElement((*fn)(std::move(taken), delta));
                            });
}

}  // namespace qm::uikit
