#pragma once
// What a window shows of an operation's failure text (display_operation_error): the message
// without the machine-readable code a write conflict's text begins with.

#include <string_view>

namespace qm {

// The text without a leading "WRITE_CONFLICT:"; any other text as it is.
std::string_view operation_error_message(std::string_view text);

}  // namespace qm
