#include "tests/support/test_root.h"

namespace qm::test {

// The one place that sees the configured paths, so that the other test sources compile alike in
// every checkout and build folder (and ccache shares them); they name files relative to these.
const char* test_root() {
    return QM_TEST_ROOT;
}

std::string source_file(std::string_view relative) {
    return std::string(QM_SOURCE_ROOT) + "/" + std::string(relative);
}

std::string built_file(std::string_view relative) {
    return std::string(QM_BUILD_ROOT) + "/" + std::string(relative);
}

}  // namespace qm::test
