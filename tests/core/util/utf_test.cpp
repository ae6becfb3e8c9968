#include "core/util/utf.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

TEST(Utf, CountsUtf16UnitsAndScalars) {
    EXPECT_EQ(utf16_length("a\xF0\x9F\x98\x80" "b"), 4u);
    EXPECT_EQ(scalar_count("a\xF0\x9F\x98\x80" "b"), 3u);
}

}  // namespace
}  // namespace qm
