/*
 * Checks how errors from the core become operation errors and how these become one display text.
 * from_core sets the kind and message, display_operation_error flattens them to a string, and
 * with_error_text does the same inside a result while passing a success through.
 */
#include "core/util/operation_error.h"

#include <gtest/gtest.h>

#include <string>

namespace qm {
namespace {

TEST(OperationError, ACoreErrorKeepsItsDisplayTextAndIsNotFoundOnlyForAMissingRecord) {
    EXPECT_EQ(OperationError::from_core(CoreError::not_found("a1")),
              OperationError::not_found("not found: a1"));
    // The words look like a missing record, but the kind follows the core error's own kind, so
    // this stays a plain failure.
    EXPECT_EQ(OperationError::from_core(CoreError::sqlite("Item not found")),
              OperationError::failed("sqlite: Item not found"));
    EXPECT_EQ(OperationError::from_core(CoreError::io("x")), OperationError::failed("io: x"));
    EXPECT_EQ(OperationError::from_core(CoreError::json("y")), OperationError::failed("json: y"));
}

TEST(OperationError, TheOneTextPutsTheWriteConflictMarkerBeforeItsExplanation) {
    EXPECT_EQ(display_operation_error(OperationError::write_conflict("changed")),
              "WRITE_CONFLICT:changed");
    // The marker and its colon remain even with no explanation.
    EXPECT_EQ(display_operation_error(OperationError::write_conflict("")), "WRITE_CONFLICT:");
    // These kinds add no prefix: "NOT_SUPPORTED: b" already carries its own in the message.
    for (const OperationError& error :
         {OperationError::failed("a"), OperationError::not_found("Item not found."),
          OperationError::not_supported("NOT_SUPPORTED: b")}) {
        EXPECT_EQ(display_operation_error(error), error.message);
    }
}

TEST(OperationError, WithErrorTextKeepsTheValueOrGivesTheOneText) {
    EXPECT_EQ(with_error_text(OperationResult<int>(7)), 7);
    EXPECT_EQ(with_error_text(
                  OperationResult<int>(std::unexpected(OperationError::write_conflict("stale"))))
                  .error(),
              "WRITE_CONFLICT:stale");
    EXPECT_TRUE(with_error_text(OperationResult<void>()).has_value());
    EXPECT_EQ(
        with_error_text(OperationResult<void>(std::unexpected(OperationError::not_found("gone"))))
            .error(),
        "gone");
}

}  // namespace
}  // namespace qm
