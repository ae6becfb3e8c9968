/*
 * Computes eased values from plain tween data and an instant passed in, so the same inputs give
 * the same result. Sampling turns elapsed time into a fraction of the duration and bends it
 * through the bezier solver, which the element easing shares. The one thing kept between calls is
 * the motion preference, stored as a global of the App.
 */
#include "ui/widgets/tween.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "uikit/app.h"
#include "uikit/platform_queries.h"

namespace qm {
namespace {

constexpr float kTweenEpsilon = std::numeric_limits<float>::epsilon();

// A duration as single-precision seconds: whole seconds plus nanoseconds / 1e9.
float seconds_f32(std::chrono::nanoseconds d) {
    const auto whole = std::chrono::duration_cast<std::chrono::seconds>(d);
    const auto nanos = d - whole;
    return static_cast<float>(whole.count()) + static_cast<float>(nanos.count()) / 1e9f;
}

float bezier_coordinate(float s, float p1, float p2) {
    // The end points 0 and 1 are built in. With s = 0.5 and both control values 0.25 this gives
    // 0.09375 + 0.09375 + 0.125 = 0.3125.
    const float m = 1 - s;
    return 3 * m * m * s * p1 + 3 * m * s * s * p2 + s * s * s;
}

// The App's motion preference, read once.
struct MotionPreference {
    bool reduced = false;
};

}  // namespace

float solve_cubic_bezier(CubicBezier curve, float u) {
    // Exactly 24 halvings and no early exit: the error in s stays below 2^-25 and every caller
    // gets the same value for the same u.
    float lo = 0;
    float hi = 1;
    for (int i = 0; i < 24; ++i) {
        const float mid = (lo + hi) * 0.5f;
        // Halving relies on x rising with s, which holds while x1 and x2 lie in 0..1. For the ease
        // curve and u = 0.5, the first midpoint gives x = 0.3125, so lo moves up to 0.5.
        if (bezier_coordinate(mid, curve.x1, curve.x2) < u) {
            lo = mid;
        } else {
            hi = mid;
        }
    }
    const float s = (lo + hi) * 0.5f;
    return bezier_coordinate(s, curve.y1, curve.y2);
}

float sample_bezier_tween(const BezierTween& tween, uikit::Instant now) {
    if (tween.from == tween.to)
        return tween.to;
    // Without a duration the tween is at its target at every instant, even before its start.
    if (tween.duration <= std::chrono::nanoseconds::zero())
        return tween.to;
    const auto elapsed =
        now < tween.start ? std::chrono::nanoseconds::zero()
                          : std::chrono::duration_cast<std::chrono::nanoseconds>(now - tween.start);
    if (elapsed >= tween.duration)
        return tween.to;
    const float u = std::min(seconds_f32(elapsed) / seconds_f32(tween.duration), 1.0f);
    // The ends bypass the solver because it only approaches them: for u = 0 it would stop at s =
    // 2^-25, not 0.
    const float eased = (u == 0 || u == 1) ? u : solve_cubic_bezier(tween.curve, u);
    return tween.from + (tween.to - tween.from) * eased;
}

uikit::Easing cubic_bezier_easing(CubicBezier curve) {
    return [curve](float t) {
        t = std::clamp(t, 0.0f, 1.0f);
        if (t == 0 || t == 1)
            return t;
        return solve_cubic_bezier(curve, t);
    };
}

bool reduced_motion(uikit::App& app) {
    if (!app.has_global<MotionPreference>())
        app.set_global(MotionPreference{uikit::reduced_motion_setting()});
    return app.global<MotionPreference>().reduced;
}

namespace detail {

BezierTween settled_tween(uikit::Instant now, float target) {
    // Equal ends make sampling return the target whatever the instant.
    return BezierTween{now, std::chrono::nanoseconds::zero(), kEaseCurve, target, target};
}

bool tween_target_changed(const BezierTween& tween, float target) {
    // The tolerance is absolute, about 1.19e-7; a target nearer than that does not restart a keyed
    // tween.
    return std::abs(tween.to - target) > kTweenEpsilon;
}

}  // namespace detail

}  // namespace qm
