#pragma once
// The sample files under tests/uikit/data.

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/test_root.h"

namespace qm::uikit::test_support {

// The bytes of the data file `name`; empty when it cannot be read.
inline std::vector<std::uint8_t> read_data_file(const std::string& name) {
    std::ifstream in(qm::test::source_file(QM_UIKIT_TEST_DATA) + "/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace qm::uikit::test_support
