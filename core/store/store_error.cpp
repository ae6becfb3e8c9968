#include "core/store/store_error.h"

#include <sqlite3.h>

#include <utility>

namespace qm {

StoreError store_message_error(std::string text) {
    return StoreError{std::nullopt, std::move(text)};
}

StoreError store_error_from_display(std::string_view display) {
    return StoreError{std::nullopt, std::string(display)};
}

StoreError sqlite_failure(sqlite3* db, int code) {
    if (db == nullptr) {
        return StoreError{code, sqlite3_errstr(code)};
    }
    // The connection knows the extended code (for example a function's constraint failure)
    // while the API call returned only the primary one.
    const int extended = sqlite3_extended_errcode(db);
    if ((extended & 0xff) != (code & 0xff)) {
        // The connection's message belongs to another failure; use SQLite's text for the code.
        return StoreError{code, sqlite3_errstr(code)};
    }
    return StoreError{extended, sqlite3_errmsg(db)};
}

StoreError store_no_rows_error() {
    return StoreError{SQLITE_DONE, "Query returned no rows"};
}

const std::string& display_store_error(const StoreError& error) {
    return error.message;
}

CoreError to_core_error(const StoreError& error) {
    return CoreError::sqlite(error.message);
}

}  // namespace qm
