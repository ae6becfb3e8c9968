#include "core/util/operation_error.h"
#include "core/util/operation_error_text.h"

namespace qm {

OperationError OperationError::from_core(const CoreError& error) {
    return {error.kind == CoreErrorKind::NotFound ? OperationErrorKind::NotFound
                                                  : OperationErrorKind::Failed,
            display_core_error(error)};
}

namespace {
constexpr std::string_view kWriteConflictCode = "WRITE_CONFLICT:";
}  // namespace

std::string display_operation_error(const OperationError& error) {
    if (error.kind == OperationErrorKind::WriteConflict) {
        return std::string(kWriteConflictCode) + error.message;
    }
    return error.message;
}

std::string_view operation_error_message(std::string_view text) {
    if (text.starts_with(kWriteConflictCode)) {
        text.remove_prefix(kWriteConflictCode.size());
    }
    return text;
}

}  // namespace qm
