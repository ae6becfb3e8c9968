/*
 * Each kind of error selects the prefix put before its detail.
 */
#include "core/util/core_error.h"

namespace qm {

std::string display_core_error(const CoreError& error) {
    switch (error.kind) {
        case CoreErrorKind::Sqlite:
            return "sqlite: " + error.detail;
        case CoreErrorKind::Io:
            return "io: " + error.detail;
        case CoreErrorKind::Json:
            return "json: " + error.detail;
        case CoreErrorKind::NotFound:
            return "not found: " + error.detail;
    }
    // Reached only with a value outside the four enumerators, which gets no prefix.
    return error.detail;
}

}  // namespace qm
