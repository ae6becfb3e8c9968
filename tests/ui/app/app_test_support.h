#pragma once
// What the start-up and report tests of the application share: reading back what a task wrote
// into a temporary stream, and the process language for one test.

#include <cstdio>
#include <string>

#include "tests/support/scoped_ui_language.h"

namespace qm::app_test {

using test::ScopedProcessLanguage;

// Everything written to `file` so far (flushed and read from its start).
inline std::string read_stream(std::FILE* file) {
    std::fflush(file);
    std::rewind(file);
    std::string out;
    char buffer[4096];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
        out.append(buffer, got);
    }
    return out;
}

}  // namespace qm::app_test
