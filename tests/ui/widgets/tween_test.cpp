// Eased tweens: the ease curve's values, sampling at the edges of a tween, keyed retargets and
// reduced motion.
#include "ui/widgets/tween.h"

#include <chrono>
#include <string>

#include <gtest/gtest.h>

#include "tests/ui/widgets/motion_test_support.h"
#include "uikit/app.h"

namespace qm {
namespace {

using namespace std::chrono_literals;

TEST(EaseCurve, MatchesTheCssEaseCurveAtKeyPoints) {
    // Reference values solved in double precision.
    struct Case {
        float u;
        float eased;
    };
    for (const Case& c : {Case{0.1f, 0.0947963f}, Case{0.25f, 0.4085106f}, Case{0.5f, 0.8024034f},
                          Case{0.75f, 0.9604590f}, Case{0.9f, 0.9943165f}}) {
        EXPECT_NEAR(solve_cubic_bezier(kEaseCurve, c.u), c.eased, 2e-6f) << c.u;
    }
    // The easing handed to element animations clamps and keeps its ends exact.
    uikit::Easing ease = cubic_bezier_easing(kEaseCurve);
    EXPECT_EQ(ease(-0.5f), 0.0f);
    EXPECT_EQ(ease(0.0f), 0.0f);
    EXPECT_EQ(ease(1.0f), 1.0f);
    EXPECT_EQ(ease(7.0f), 1.0f);
    EXPECT_NEAR(ease(0.5f), 0.8024034f, 2e-6f);
}

TEST(BezierTween, SamplesFromBeforeItsStartToPastItsEnd) {
    const uikit::Instant start = std::chrono::steady_clock::now();
    const BezierTween tween{start, 120ms, kEaseCurve, 10, 20};
    EXPECT_EQ(sample_bezier_tween(tween, start - 1s), 10.0f);  // clock behind the start
    EXPECT_EQ(sample_bezier_tween(tween, start), 10.0f);
    EXPECT_NEAR(sample_bezier_tween(tween, start + 60ms), 10 + 10 * 0.8024034f, 1e-4f);
    EXPECT_EQ(sample_bezier_tween(tween, start + 120ms), 20.0f);
    EXPECT_EQ(sample_bezier_tween(tween, start + 1h), 20.0f);

    // Equal ends, or no duration: always the end value.
    EXPECT_EQ(sample_bezier_tween({start, 120ms, kEaseCurve, 5, 5}, start + 30ms), 5.0f);
    EXPECT_EQ(sample_bezier_tween({start, 0ns, kEaseCurve, 0, 5}, start - 1s), 5.0f);
}

TEST(AnimateKeyedValue, RetargetsFromTheShownValueForAFullDuration) {
    KeyedTweens<std::string> tweens;
    const uikit::Instant t0 = std::chrono::steady_clock::now();
    // First sight of a key: no animation.
    EXPECT_EQ(animate_keyed_value(tweens, std::string("hover"), 120'000'000, t0, 0.0f, false),
              0.0f);
    // 0 -> 1 over 120 ms; the same target again does not restart it.
    EXPECT_EQ(animate_keyed_value(tweens, std::string("hover"), 120'000'000, t0, 1.0f, false),
              0.0f);
    EXPECT_NEAR(
        animate_keyed_value(tweens, std::string("hover"), 120'000'000, t0 + 30ms, 1.0f, false),
        0.4085106f, 1e-5f);
    // Back to 0 at 60 ms: continues from about 0.8024 and runs another full 120 ms.
    const float shown =
        animate_keyed_value(tweens, std::string("hover"), 120'000'000, t0 + 60ms, 0.0f, false);
    EXPECT_NEAR(shown, 0.8024034f, 1e-5f);
    EXPECT_NEAR(
        animate_keyed_value(tweens, std::string("hover"), 120'000'000, t0 + 120ms, 0.0f, false),
        0.1585522f, 1e-5f);
    EXPECT_GT(
        animate_keyed_value(tweens, std::string("hover"), 120'000'000, t0 + 179ms, 0.0f, false),
        0.0f);
    EXPECT_EQ(
        animate_keyed_value(tweens, std::string("hover"), 120'000'000, t0 + 180ms, 0.0f, false),
        0.0f);
    // Other keys are independent.
    EXPECT_EQ(animate_keyed_value(tweens, std::string("focus"), 140'000'000, t0, 1.0f, false),
              1.0f);
}

TEST(AnimateKeyedValue, JumpsToEveryTargetUnderReducedMotion) {
    KeyedTweens<std::uint8_t> tweens;
    const uikit::Instant t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(animate_keyed_value(tweens, std::uint8_t{1}, 90'000'000, t0, 0.0f, true), 0.0f);
    EXPECT_EQ(animate_keyed_value(tweens, std::uint8_t{1}, 90'000'000, t0, 1.0f, true), 1.0f);
    EXPECT_EQ(animate_keyed_value(tweens, std::uint8_t{1}, 90'000'000, t0 + 1ms, 0.0f, true), 0.0f);
}

TEST(ReducedMotion, IsReadOncePerApp) {
    {
        widgets_test::ReducedMotionEnv reduce(true);
        uikit::App app;
        EXPECT_TRUE(reduced_motion(app));
        widgets_test::ReducedMotionEnv animate(false);
        EXPECT_TRUE(reduced_motion(app));  // kept for the App's life
    }
    widgets_test::ReducedMotionEnv animate(false);
    uikit::App app;
    EXPECT_FALSE(reduced_motion(app));
}

}  // namespace
}  // namespace qm
