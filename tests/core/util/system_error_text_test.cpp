#include "core/util/system_error_text.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "core/util/atomic_file.h"

namespace qm {
namespace {

TEST(SystemErrorText, DescriptionThenTheCodeAndOnlyTheCodeForNone) {
    struct Case {
        int error_number;
        std::string text;
    };
    const std::vector<Case> cases = {
        {EACCES, "Permission denied (os error 13)"},
        {ENOENT, "No such file or directory (os error 2)"},
        {ETIMEDOUT, "Connection timed out (os error 110)"},
        // No error code at all is not "Success".
        {0, "os error 0"},
        {9999, "Unknown error 9999 (os error 9999)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(format_system_error(c.error_number), c.text) << c.error_number;
        // The files' error texts are the same text.
        EXPECT_EQ(os_error_text(c.error_number), c.text) << c.error_number;
    }
}

}  // namespace
}  // namespace qm
