#pragma once
// Counts as the lists show them to the user: digits grouped in threes with a comma, the way
// both UI languages write long numbers ("100,000 items", "100,000 条").

#include <cstdint>
#include <string>

namespace qm {

// The count in decimal with a comma before every group of three digits from the right.
std::string format_count(std::uint64_t count);

}  // namespace qm
