#pragma once
// The folder under which tests keep what they write and the data roots of the instances they
// start (STOWLARK_TEST_ROOT for those instances).

namespace qm::test {

// The test root this build was configured with: the checkout's .tmp.
const char* test_root();

}  // namespace qm::test
