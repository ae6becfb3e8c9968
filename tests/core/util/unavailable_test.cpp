/*
 * Checks that the message puts the given operation name into one fixed sentence.
 */
#include "core/util/unavailable.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

TEST(Unavailable, OperationNamesItself) {
    EXPECT_EQ(operation_unavailable_message("Restart"),
              "Restart is not available in this process.");
}

}  // namespace
}  // namespace qm
