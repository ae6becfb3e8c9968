/*
 * Computes eased progress from elapsed time and drives an element with it. On the first layout of
 * a frame the element reads its start time from window state, builds its child from the delta and
 * asks for another frame while the animation runs. Prepaint and paint then only forward to that
 * child, so layout has to come first.
 */
#include "uikit/animation.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "uikit/app.h"
#include "uikit/window.h"

namespace qm::uikit {

float linear(float t) {
    return t;
}

float ease_in_out(float t) {
    // Both halves meet at 0.5: 4 * 0.125 on this side, and 1 - 1 / 2 on the other, where u is 1.
    if (t < 0.5f)
        return 4 * t * t * t;
    float u = -2 * t + 2;
    return 1 - u * u * u / 2;
}

float ease_out_quint(float t) {
    return 1 - std::pow(1 - t, 5.0f);
}

// The curve is x(s), y(s) for a parameter s in 0..1; for a time fraction t we solve x(s) = t
// (x is monotonic once x1 and x2 are in 0..1) by Newton steps with a bisection fallback.
Easing bezier(float x1, float y1, float x2, float y2) {
    x1 = std::clamp(x1, 0.0f, 1.0f);
    x2 = std::clamp(x2, 0.0f, 1.0f);
    auto coordinate = [](float s, float p1, float p2) {
        float u = 1 - s;
        return 3 * u * u * s * p1 + 3 * u * s * s * p2 + s * s * s;
    };
    // The derivative of coordinate with respect to s, needed for the Newton step.
    auto slope = [](float s, float p1, float p2) {
        float u = 1 - s;
        return 3 * u * u * p1 + 6 * u * s * (p2 - p1) + 3 * s * s * (1 - p2);
    };
    return [=](float t) {
        if (t <= 0)
            return 0.0f;
        if (t >= 1)
            return 1.0f;
        float s = t;
        for (int i = 0; i < 8; ++i) {
            float error = coordinate(s, x1, x2) - t;
            if (std::abs(error) < 1e-6f)
                return coordinate(s, y1, y2);
            float d = slope(s, x1, x2);
            // A nearly flat x curve would make the division below blow up, so bisection takes
            // over.
            if (std::abs(d) < 1e-6f)
                break;
            s = std::clamp(s - error / d, 0.0f, 1.0f);
        }
        // Bisection keeps the solution between lo and hi. It restarts from t, not from the last
        // Newton guess.
        float lo = 0;
        float hi = 1;
        s = t;
        for (int i = 0; i < 40; ++i) {
            float x = coordinate(s, x1, x2);
            if (std::abs(x - t) < 1e-6f)
                break;
            if (x < t) {
                lo = s;
            } else {
                hi = s;
            }
            s = (lo + hi) / 2;
        }
        return coordinate(s, y1, y2);
    };
}

float animation_delta(const Animation& animation, std::chrono::nanoseconds elapsed) {
    float t = 1;
    if (animation.duration.count() > 0) {
        auto duration = animation.duration.count();
        // A clock reading before the start counts as the start.
        auto at = std::max<std::int64_t>(0, elapsed.count());
        // With a duration of 200 ms, 500 ms elapsed leaves 100 ms, so t is 0.5. An exact multiple
        // wraps to 0.
        if (animation.repeat)
            at %= duration;
        t = std::min(1.0f,
                     static_cast<float>(static_cast<double>(at) / static_cast<double>(duration)));
    }
    // An empty easing function acts as linear.
    return animation.easing ? animation.easing(t) : t;
}

AnimationElement::AnimationElement(ElementId id, Animation animation, Animator animator)
    : id_(std::move(id)), animation_(std::move(animation)), animator_(std::move(animator)) {}

LayoutId AnimationElement::request_layout(Window& window, App& app) {
    // The layout may be requested again (an element laid out as a root more than once): the
    // element of this frame is built once.
    if (child_.is_empty() && animator_) {
        auto state = window.element_state<AnimationState>(window.global_element_id());
        Instant now = app.now();
        if (!state->started)
            state->started = now;
        auto elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(now - *state->started);
        bool running = animation_.repeat || elapsed < animation_.duration;
        child_ = animator_(animation_delta(animation_, elapsed));
        // Dropping the animator releases what it captured and marks the child as built, even if
        // the child came out empty.
        animator_ = nullptr;
        if (running)
            window.request_animation_frame();
    }
    return child_.request_layout(window, app);
}

void AnimationElement::prepaint(Bounds, Window& window, App& app) {
    child_.prepaint(window, app);
}

void AnimationElement::paint(Bounds, Window& window, App& app) {
    child_.paint(window, app);
}

}  // namespace qm::uikit
