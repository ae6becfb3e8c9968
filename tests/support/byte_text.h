#pragma once
// Byte strings written out value by value (for layouts with NULs and high bytes).

#include <initializer_list>
#include <string>

namespace qm::test {

// The bytes `values` (each 0..255) in their order.
inline std::string bytes(std::initializer_list<int> values) {
    std::string out;
    for (const int v : values) {
        out.push_back(static_cast<char>(v));
    }
    return out;
}

}  // namespace qm::test
