#pragma once
// Colour checks of the drawing tests: a drawn colour (none when nothing was drawn there) against
// the expected one, channel by channel within the rounding a renderer may add.

#include <gtest/gtest.h>

#include <optional>
#include <string_view>

#include "uikit/color.h"

namespace qm::test {

inline void expect_rgba_near(std::optional<uikit::Rgba> actual, uikit::Rgba expected,
                             std::string_view what) {
    ASSERT_TRUE(actual.has_value()) << what;
    EXPECT_NEAR(actual->r, expected.r, 2e-3) << what;
    EXPECT_NEAR(actual->g, expected.g, 2e-3) << what;
    EXPECT_NEAR(actual->b, expected.b, 2e-3) << what;
    EXPECT_NEAR(actual->a, expected.a, 2e-3) << what;
}

}  // namespace qm::test
