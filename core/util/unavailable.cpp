/*
 * Builds the one fixed sentence that names the unavailable operation.
 */
#include "core/util/unavailable.h"

namespace qm {

std::string operation_unavailable_message(std::string_view operation) {
    return std::string(operation) + " is not available in this process.";
}

}  // namespace qm
