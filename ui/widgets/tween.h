#pragma once
// Eased tweens: a value moving from one number to another over a duration along a cubic-bezier
// curve, sampled whenever a frame is drawn (no timer drives it), and keyed maps of them that
// views retarget with animate_keyed_value. Also the reduced-motion preference every animation
// of the program consults.

#include <chrono>
#include <cstdint>
#include <unordered_map>

#include "uikit/animation.h"
#include "uikit/executor.h"

namespace qm::uikit {
class App;
}

namespace qm {

// The two inner control points of a cubic-bezier curve from (0, 0) to (1, 1).
struct CubicBezier {
    float x1 = 0;
    float y1 = 0;
    float x2 = 0;
    float y2 = 0;

    bool operator==(const CubicBezier&) const = default;
};

// The ease curve (0.25, 0.1, 0.25, 1.0): the only curve the keyed tweens use.
inline constexpr CubicBezier kEaseCurve{0.25f, 0.1f, 0.25f, 1.0f};

// One tween: `from` at `start`, `to` once `duration` has passed, eased in between.
struct BezierTween {
    uikit::Instant start{};
    std::chrono::nanoseconds duration{0};
    CubicBezier curve = kEaseCurve;
    float from = 0;
    float to = 0;

    bool operator==(const BezierTween&) const = default;
};

// Tweens of one view keyed by what they animate (a text, a small code, a row index).
template <class Key, class Hash = std::hash<Key>>
using KeyedTweens = std::unordered_map<Key, BezierTween, Hash>;

// The eased progress at `u` strictly between 0 and 1: x(s) = u solved by 24 halvings of [0, 1]
// in single precision, then y at the final midpoint.
float solve_cubic_bezier(CubicBezier curve, float u);

// The tween's value at `now` (`from` before its start, `to` from its end on).
float sample_bezier_tween(const BezierTween& tween, uikit::Instant now);

// The value to draw now for `key`, retargeting its tween from the value it shows when `target`
// changed. A key seen for the first time, and every key under reduced motion, jumps to the
// target.
template <class Key, class Hash>
float animate_keyed_value(KeyedTweens<Key, Hash>& map, const Key& key, std::uint32_t duration_ns,
                          uikit::Instant now, float target, bool reduced_motion);

// The cubic-bezier curve as the easing of a uikit element animation (t clamped to 0..1).
uikit::Easing cubic_bezier_easing(CubicBezier curve);

// Whether animations are reduced for this App: read once from the desktop (uikit's
// reduced_motion_setting, which honours STOWLARK_UI_REDUCED_MOTION) on first use and kept for
// the App's life.
bool reduced_motion(uikit::App& app);

// ----- Implementation

namespace detail {
// A tween standing at `target` from `now` on.
BezierTween settled_tween(uikit::Instant now, float target);
bool tween_target_changed(const BezierTween& tween, float target);
}  // namespace detail

template <class Key, class Hash>
float animate_keyed_value(KeyedTweens<Key, Hash>& map, const Key& key, std::uint32_t duration_ns,
                          uikit::Instant now, float target, bool reduced_motion) {
    auto it = map.find(key);
    if (reduced_motion || it == map.end()) {
        map.insert_or_assign(key, ::qm::detail::settled_tween(now, target));
        return target;
    }
    BezierTween& tween = it->second;
    if (::qm::detail::tween_target_changed(tween, target)) {
        const float shown = sample_bezier_tween(tween, now);
        tween = BezierTween{now, std::chrono::nanoseconds(duration_ns), kEaseCurve, shown, target};
    }
    return sample_bezier_tween(tween, now);
}

}  // namespace qm
