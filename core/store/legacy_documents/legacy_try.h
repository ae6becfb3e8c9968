#pragma once
// Early returns on the failure of a LegacyResult, for the document readers and writers, whose
// every step can fail with a message that is handed up unchanged.

#include <expected>
#include <utility>

// Assigns the value of a LegacyResult expression to `target`, or returns its failure.
#define QM_TRY_ASSIGN(target, expression)                            \
    do {                                                             \
        auto qm_try_value = (expression);                            \
        if (!qm_try_value) {                                         \
            return std::unexpected(std::move(qm_try_value.error())); \
        }                                                            \
        target = std::move(*qm_try_value);                           \
    } while (false)

// Returns the failure of a LegacyResult<void> expression.
#define QM_TRY(expression)                                           \
    do {                                                             \
        auto qm_try_value = (expression);                            \
        if (!qm_try_value) {                                         \
            return std::unexpected(std::move(qm_try_value.error())); \
        }                                                            \
    } while (false)
