#pragma once
// The text a failed system call is shown or logged with.

#include <string>

namespace qm {

// The system's description of an error number, a blank and "(os error N)"; for 0, which stands
// for no error code at all, only "os error 0". Any thread may call it.
std::string format_system_error(int error_number);

}  // namespace qm
