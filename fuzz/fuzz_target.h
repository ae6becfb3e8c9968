#pragma once
// What every fuzz target defines: libFuzzer's entry point, which runs one input and returns 0
// (a fault aborts the process), and the inputs the target makes itself because they are too
// large to commit; the replay runs those after the committed corpus.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace qm::fuzz {

// Inputs made by the target (none for most).
std::vector<std::string> generated_inputs();

// Prints the fault and aborts, so that libFuzzer and the replay report the input that led to it.
[[noreturn]] void fail(const char* what, const char* detail = "");

}  // namespace qm::fuzz
