#pragma once
// The store's error: an SQLite failure (result code and SQLite's message) or a plain message
// whose display text is the message alone. The core wraps it in the SQLite case of CoreError.

#include <optional>
#include <string>
#include <string_view>

#include "core/util/core_error.h"
#include "core/util/expected.h"

struct sqlite3;

namespace qm {

struct StoreError {
    // Set: an SQLite failure with its (extended) result code; absent: a message error.
    std::optional<int> sqlite_code;
    // SQLite's message for a failure, or the message text itself.
    std::string message;

    bool operator==(const StoreError&) const = default;
};

// A message error whose display text is exactly `text`.
StoreError store_message_error(std::string text);
// A message error carrying the display text of another module's error.
StoreError store_error_from_display(std::string_view display);
// The failure `code` of a call on `db`, with the connection's current error message (SQLite's
// generic text for the code when there is no connection).
StoreError sqlite_failure(sqlite3* db, int code);
// The failure of a read that found no row where it needed one: SQLite's "done" result code
// (SQLITE_DONE) with the text "Query returned no rows", the same wherever a row is missing.
StoreError store_no_rows_error();
// The text shown for the error: the message, with nothing added.
const std::string& display_store_error(const StoreError& error);
// The error as the core sees it: CoreError::sqlite with the display text.
CoreError to_core_error(const StoreError& error);

template <class T>
using StoreResult = Expected<T, StoreError>;

}  // namespace qm
