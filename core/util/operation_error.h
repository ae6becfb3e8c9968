#pragma once
// The failure of a host operation that clients call (through the method router, the loopback
// routes or the windows): how it failed, and its message. The kind is set where the failure is
// made, so that whoever reports it by kind (the router's reply codes) never reads the message.

#include <string>
#include <type_traits>
#include <utility>

#include "core/util/core_error.h"
#include "core/util/expected.h"

namespace qm {

enum class OperationErrorKind {
    Failed,         // a fault of the program or of what it relies on (a file, a peer, the store)
    InvalidParams,  // the request itself is refused: a value its parameter does not take
    NotFound,       // what the request names does not exist
    WriteConflict,  // an edit based on a revision that is no longer the stored one
    NotSupported,   // the operation does not exist or does not take this request
};

struct OperationError {
    OperationErrorKind kind = OperationErrorKind::Failed;
    // The text shown to the client; for a write conflict the explanation alone.
    std::string message;

    static OperationError failed(std::string message) {
        return {OperationErrorKind::Failed, std::move(message)};
    }
    static OperationError invalid_params(std::string message) {
        return {OperationErrorKind::InvalidParams, std::move(message)};
    }
    static OperationError not_found(std::string message) {
        return {OperationErrorKind::NotFound, std::move(message)};
    }
    static OperationError write_conflict(std::string message) {
        return {OperationErrorKind::WriteConflict, std::move(message)};
    }
    static OperationError not_supported(std::string message) {
        return {OperationErrorKind::NotSupported, std::move(message)};
    }
    // A core error with its display text: NotFound for a missing record, Failed otherwise.
    static OperationError from_core(const CoreError& error);

    bool operator==(const OperationError&) const = default;
};

// The failure as one text, for callers that pass a message on without a kind: the message,
// after "WRITE_CONFLICT:" for a write conflict.
std::string display_operation_error(const OperationError& error);

template <typename T>
using OperationResult = Expected<T, OperationError>;

// The result with its failure as that one text, for callers that hand failures on as text.
template <typename T>
Expected<T, std::string> with_error_text(OperationResult<T> result) {
    if (!result) {
        return std::unexpected(display_operation_error(result.error()));
    }
    if constexpr (std::is_void_v<T>) {
        return {};
    } else {
        return std::move(*result);
    }
}

}  // namespace qm
