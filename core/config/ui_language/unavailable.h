#pragma once
// The answer of a service that this process does not have.

#include <string>
#include <string_view>

namespace qm {

// "<operation> is not available in this process." / "此进程中没有<operation>。" in the UI
// language; the operation's name is the caller's own and is shown as given.
std::string operation_unavailable_message(std::string_view operation);

}  // namespace qm
