#pragma once
// The folder under which tests keep what they write and the data roots of the instances they
// start (STOWLARK_TEST_ROOT for those instances), and the checkout's and the build's own files.

#include <string>
#include <string_view>

namespace qm::test {

// The test root this build was configured with: the checkout's .tmp.
const char* test_root();

// A file of the checkout, named from its root ("tests/uikit/data").
std::string source_file(std::string_view relative);

// A file the build made, named from the build folder ("ui/app/quillmarsh").
std::string built_file(std::string_view relative);

}  // namespace qm::test
