#pragma once
// Hexadecimal writing of byte strings.

#include <string>
#include <string_view>

namespace qm {

std::string hex_lower(std::string_view bytes);
std::string hex_upper(std::string_view bytes);

}  // namespace qm
