#pragma once
// The process's resident memory, for the benchmarks that report what an action costs in RSS.

#include <unistd.h>

#include <cstdint>
#include <fstream>

namespace qm::bench {

// The process's resident bytes.
inline std::uint64_t resident_bytes() {
    std::ifstream statm("/proc/self/statm");
    std::uint64_t size = 0;
    std::uint64_t resident = 0;
    statm >> size >> resident;
    return resident * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
}

inline double mib(std::uint64_t bytes) {
    return static_cast<double>(bytes) / (1 << 20);
}

}  // namespace qm::bench
