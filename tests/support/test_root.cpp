#include "tests/support/test_root.h"

namespace qm::test {

// The one place that sees the configured path, so that the other test sources compile alike in
// every checkout.
const char* test_root() {
    return QM_TEST_ROOT;
}

}  // namespace qm::test
