/*
 * Checks that the message for an operation this process lacks names it in English, and in Chinese
 * while the scoped language object lives.
 */
#include "core/config/ui_language/unavailable.h"

#include <gtest/gtest.h>

#include "tests/support/scoped_ui_language.h"

namespace qm {
namespace {

TEST(Unavailable, OperationNamesItselfInTheUiLanguage) {
    EXPECT_EQ(operation_unavailable_message("Restart"),
              "Restart is not available in this process.");
    test::ScopedProcessLanguage lang(UiLanguageCode::Chinese);
    EXPECT_EQ(operation_unavailable_message("局域网互传服务"), "此进程中没有局域网互传服务。");
}

}  // namespace
}  // namespace qm
