#pragma once
// The answer of a service that this process does not have.

#include <string>
#include <string_view>

namespace qm {

// "<operation> is not available in this process."
std::string operation_unavailable_message(std::string_view operation);

}  // namespace qm
