#include "core/util/operation_error.h"

namespace qm {

OperationError OperationError::from_core(const CoreError& error) {
    return {error.kind == CoreErrorKind::NotFound ? OperationErrorKind::NotFound
                                                  : OperationErrorKind::Failed,
            display_core_error(error)};
}

std::string display_operation_error(const OperationError& error) {
    if (error.kind == OperationErrorKind::WriteConflict) {
        return "WRITE_CONFLICT:" + error.message;
    }
    return error.message;
}

}  // namespace qm
