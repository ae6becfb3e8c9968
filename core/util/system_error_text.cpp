#include "core/util/system_error_text.h"

#include <system_error>

namespace qm {

std::string format_system_error(int error_number) {
    const std::string code = "os error " + std::to_string(error_number);
    if (error_number == 0) {
        return code;
    }
    const std::string description = std::system_category().message(error_number);
    if (description.empty()) {
        return code;
    }
    return description + " (" + code + ")";
}

}  // namespace qm
