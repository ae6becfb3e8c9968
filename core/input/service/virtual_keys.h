#pragma once
// Virtual-key numbers the routing and the hook's swallow scopes read.

#include <cstdint>

namespace qm {

// Virtual-key numbers the routing reads.
inline constexpr std::uint32_t kVkBack = 0x08;
inline constexpr std::uint32_t kVkTab = 0x09;
inline constexpr std::uint32_t kVkReturn = 0x0D;
inline constexpr std::uint32_t kVkCapital = 0x14;  // Caps Lock
inline constexpr std::uint32_t kVkEscape = 0x1B;

}  // namespace qm
