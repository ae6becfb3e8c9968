#pragma once
// The four looks the favorites page's renders are checked in: light and dark, in English and in
// Chinese, and their names in the parameterised tests.

#include <string>

#include <gtest/gtest.h>

namespace qm::favorites_test {

struct Look {
    bool dark;
    bool chinese;
};

inline std::string look_name(const ::testing::TestParamInfo<Look>& info) {
    return std::string(info.param.dark ? "Dark" : "Light") +
           (info.param.chinese ? "Chinese" : "English");
}

// Every look, for INSTANTIATE_TEST_SUITE_P.
inline auto all_looks() {
    return ::testing::Values(Look{false, false}, Look{true, false}, Look{false, true},
                             Look{true, true});
}

}  // namespace qm::favorites_test
