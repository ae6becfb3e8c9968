#pragma once
// Whether two colours are the same within a tolerance per channel (0..1), with both shown when
// they are not.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "uikit/color.h"

namespace qm::test {

inline ::testing::AssertionResult rgba_near(uikit::Rgba actual, uikit::Rgba expected,
                                            float tolerance) {
    const float d = std::max({std::abs(actual.r - expected.r), std::abs(actual.g - expected.g),
                              std::abs(actual.b - expected.b), std::abs(actual.a - expected.a)});
    if (d <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "(" << actual.r << ", " << actual.g << ", " << actual.b << ", " << actual.a
           << ") vs (" << expected.r << ", " << expected.g << ", " << expected.b << ", "
           << expected.a << ")";
}

}  // namespace qm::test
