#pragma once
// The core's error: what store, record and file operations fail with, and its display text.
// It sits at the bottom of the library graph so that every core module can return it.

#include <string>

#include "core/util/expected.h"

namespace qm {

enum class CoreErrorKind { Sqlite, Io, Json, NotFound };

struct CoreError {
    CoreErrorKind kind;
    // The detail text: the store error's text, the system error's text, the JSON error's text,
    // or what was looked for.
    std::string detail;

    static CoreError sqlite(std::string detail) {
        return {CoreErrorKind::Sqlite, std::move(detail)};
    }
    static CoreError io(std::string detail) { return {CoreErrorKind::Io, std::move(detail)}; }
    static CoreError json(std::string detail) { return {CoreErrorKind::Json, std::move(detail)}; }
    static CoreError not_found(std::string detail) {
        return {CoreErrorKind::NotFound, std::move(detail)};
    }

    bool operator==(const CoreError&) const = default;
};

// "sqlite: ", "io: ", "json: " or "not found: " followed by the detail.
std::string display_core_error(const CoreError& error);

template <typename T>
using Result = Expected<T, CoreError>;

}  // namespace qm
