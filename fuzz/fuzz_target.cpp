/*
 * Ends the process at the first fault reported.
 */
#include "fuzz/fuzz_target.h"

#include <cstdio>
#include <cstdlib>

namespace qm::fuzz {

void fail(const char* what, const char* detail) {
    std::fprintf(stderr, "fuzz target fault: %s %s\n", what, detail);
    // abort() need not flush buffered output.
    std::fflush(stderr);
    std::abort();
}

}  // namespace qm::fuzz
