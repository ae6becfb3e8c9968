/*
 * Makes the legacy document code callable from SQL. Each callback that takes arguments runs inside
 * guarded and reads them through Arguments, which has already set the statement's error when a
 * read comes back empty, so the body just returns. The decoded values go to the legacy document
 * functions, and their result or error text becomes the SQL result. What a callback needs besides
 * its arguments is bound at registration and comes back through sqlite3_user_data.
 */
#include "core/store/store_sql_functions.h"

#include <sqlite3.h>

#include <exception>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/store/legacy_documents/legacy_document_read.h"
#include "core/store/legacy_documents/legacy_document_write.h"
#include "core/store/legacy_documents/legacy_revision.h"
#include "core/store/sqlite_statement.h"
#include "core/util/expected.h"

namespace qm {

namespace {

// Shares ownership of the flag, so the flag lives at least as long as the SQL function that reads
// it.
struct LoadingFlagState {
    std::shared_ptr<std::atomic<bool>> cache_loading;
};

// Each function that needs the folder gets its own copy of the path, so the caller's path may go
// away after registration.
struct FolderState {
    std::filesystem::path legacy_data_folder;
};

// Reports a failure to SQLite: the statement ends with this text and the result code
// SQLITE_CONSTRAINT_FUNCTION (the code must be set after the text, which resets it).
void fail(sqlite3_context* context, std::string_view message) {
    sqlite3_result_error(context, message.data(), static_cast<int>(message.size()));
    sqlite3_result_error_code(context, SQLITE_CONSTRAINT_FUNCTION);
}

void result_text(sqlite3_context* context, const std::string& text) {
    // SQLITE_TRANSIENT makes SQLite take its own copy at once. This is needed because callers pass
    // strings that die when the callback returns.
    sqlite3_result_text64(context, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
}

// One argument of a call, read by its expected SQL type; a wrong type is the call's failure.
class Arguments {
public:
    // Stores pointers and a view only. The value array belongs to SQLite and is valid just for the
    // running call, so an object of this class must not outlive it.
    Arguments(sqlite3_context* context, std::string_view function, sqlite3_value** values)
        : context_(context), function_(function), values_(values) {}

    bool is_null(int index) const { return sqlite3_value_type(values_[index]) == SQLITE_NULL; }

    // Checks the type without converting: the integer 5 is refused here, not read as "5". SQL NULL
    // is refused as well, so callers that allow it ask is_null first. The returned view points
    // into SQLite's memory and must not be kept after the callback.
    std::optional<std::string_view> text(int index) const {
        sqlite3_value* value = values_[index];
        if (sqlite3_value_type(value) != SQLITE_TEXT) {
            type_error(index, "text");
            return std::nullopt;
        }
        const unsigned char* bytes = sqlite3_value_text(value);
        // Asked for after sqlite3_value_text, because that call may convert the value to UTF-8 and
        // the size has to be that of the converted bytes.
        const int size = sqlite3_value_bytes(value);
        // The type is known to be text here, so a null pointer means that SQLite ran out of
        // memory.
        if (bytes == nullptr) {
            sqlite3_result_error_nomem(context_);
            return std::nullopt;
        }
        return std::string_view(reinterpret_cast<const char*>(bytes),
                                static_cast<std::size_t>(size));
    }

    // `expected` is only wording for the error message, which lets a caller that also takes NULL
    // say so. A REAL such as 2.0 is refused, not rounded.
    std::optional<std::int64_t> integer(int index, std::string_view expected) const {
        sqlite3_value* value = values_[index];
        if (sqlite3_value_type(value) != SQLITE_INTEGER) {
            type_error(index, expected);
            return std::nullopt;
        }
        return sqlite3_value_int64(value);
    }

    void type_error(int index, std::string_view expected) const {
        std::string message(function_);
        message += ": argument ";
        // Messages count arguments from 1 while the code counts from 0: index 0 of
        // stowlark_timestamp_ms is reported as "stowlark_timestamp_ms: argument 1 must be text,
        // found ...".
        message += std::to_string(index + 1);
        message += " must be ";
        message += expected;
        message += ", found ";
        message += sqlite_type_class_name(sqlite3_value_type(values_[index]));
        fail(context_, message);
    }

private:
    sqlite3_context* context_;
    std::string_view function_;
    sqlite3_value** values_;
};

// Runs a function body; nothing may escape into SQLite's C frames.
template <typename Body>
void guarded(sqlite3_context* context, Body&& body) {
    try {
        body();
    } catch (const std::bad_alloc&) {
        // Caught ahead of std::exception, its base class, so that a lack of memory keeps its own
        // result code and no message has to be built for it.
        sqlite3_result_error_nomem(context);
    } catch (const std::exception& error) {
        fail(context, error.what());
    }
}

// Runs without guarded because nothing in it can throw. The flag pointer is not checked, so a
// non-null one has to be registered.
void cache_loading_function(sqlite3_context* context, int /*argc*/, sqlite3_value** /*argv*/) {
    const auto* state = static_cast<const LoadingFlagState*>(sqlite3_user_data(context));
    sqlite3_result_int(context, state->cache_loading->load() ? 1 : 0);
}

// Takes the table, the new record as JSON text, and the stored document as JSON text or NULL. The
// result is the document to store, as compact JSON. A failure at any step ends the statement with
// that step's text, so no partial document comes out.
void document_function(sqlite3_context* context, int /*argc*/, sqlite3_value** argv) {
    guarded(context, [&] {
        const auto* state = static_cast<const FolderState*>(sqlite3_user_data(context));
        const Arguments args(context, "stowlark_document", argv);
        const std::optional<std::string_view> table = args.text(0);
        if (!table) {
            return;
        }
        const std::optional<std::string_view> record_text = args.text(1);
        if (!record_text) {
            return;
        }
        std::optional<std::string_view> current_text;
        // NULL means that there is no stored document. Testing for it first matters because text()
        // also returns nothing for a wrong type, and that case must end the call.
        if (!args.is_null(2)) {
            current_text = args.text(2);
            if (!current_text) {
                return;
            }
        }

        LegacyResult<Json> record = parse_legacy_document_object(*record_text);
        if (!record) {
            fail(context, record.error());
            return;
        }
        std::optional<Json> current;
        if (current_text) {
            LegacyResult<Json> parsed = parse_legacy_document_object(*current_text);
            if (!parsed) {
                fail(context, parsed.error());
                return;
            }
            current = std::move(*parsed);
        }
        // Stays empty when the record is no object or its "id" is missing or not a string; {"id":
        // 7}, for example, leaves it empty. That alone does not fail the call.
        std::string id;
        if (record->is_object()) {
            if (const auto found = record->find("id");
                found != record->end() && found->is_string()) {
                id = found->get<std::string>();
            }
        }
        if (current) {
            // A document this system cannot read is never overwritten.
            if (LegacyResult<void> kept = keep_stored_relative_image_path(
                    *record, *table, id, *current, state->legacy_data_folder);
                !kept) {
                fail(context, kept.error());
                return;
            }
        }
        // A null pointer tells the writer that there is no stored document. Otherwise it points
        // into `current`, which lives until the callback ends.
        LegacyResult<Json> document =
            write_legacy_document(*table, *record, current ? &*current : nullptr);
        if (!document) {
            fail(context, document.error());
            return;
        }
        result_text(context, dump_json_compact(*document));
    });
}

// Takes the key, the time of last use in milliseconds or NULL, the count, and the stored document
// or NULL. The stored document is handed on as raw text; unlike in document_function, it is not
// parsed here.
void usage_document_function(sqlite3_context* context, int /*argc*/, sqlite3_value** argv) {
    guarded(context, [&] {
        const Arguments args(context, "stowlark_usage_document", argv);
        const std::optional<std::string_view> key = args.text(0);
        if (!key) {
            return;
        }
        std::optional<std::int64_t> last_use_ms;
        if (!args.is_null(1)) {
            // An empty optional after this read means a wrong type, already reported. An empty one
            // that skipped this branch means SQL NULL and is passed on as "no last use".
            last_use_ms = args.integer(1, "an integer or NULL");
            if (!last_use_ms) {
                return;
            }
        }
        const std::optional<std::int64_t> count = args.integer(2, "an integer");
        if (!count) {
            return;
        }
        // SQL integers have 64 bits, so the range is checked before the cast below: 2147483647
        // passes, while 2147483648 fails the statement where the cast would have changed its
        // value.
        if (*count < std::numeric_limits<std::int32_t>::min() ||
            *count > std::numeric_limits<std::int32_t>::max()) {
            fail(context, "stowlark_usage_document: argument 3 must be a 32-bit integer, found " +
                              std::to_string(*count));
            return;
        }
        std::optional<std::string_view> current;
        if (!args.is_null(3)) {
            current = args.text(3);
            if (!current) {
                return;
            }
        }
        LegacyResult<std::string> document =
            encode_usage_document(*key, last_use_ms, static_cast<std::int32_t>(*count), current);
        if (!document) {
            fail(context, document.error());
            return;
        }
        result_text(context, *document);
    });
}

// Takes the table, the row's id and its stored data, all of them required to be text. A NULL in
// any of them fails the statement.
void read_document_function(sqlite3_context* context, int /*argc*/, sqlite3_value** argv) {
    guarded(context, [&] {
        const auto* state = static_cast<const FolderState*>(sqlite3_user_data(context));
        const Arguments args(context, "stowlark_read_document", argv);
        const std::optional<std::string_view> table = args.text(0);
        if (!table) {
            return;
        }
        const std::optional<std::string_view> id = args.text(1);
        if (!id) {
            return;
        }
        const std::optional<std::string_view> data = args.text(2);
        if (!data) {
            return;
        }
        LegacyResult<std::string> decoded =
            decode_legacy_row(*table, *id, *data, state->legacy_data_folder);
        if (!decoded) {
            fail(context, decoded.error());
            return;
        }
        result_text(context, *decoded);
    });
}

void timestamp_ms_function(sqlite3_context* context, int /*argc*/, sqlite3_value** argv) {
    guarded(context, [&] {
        const Arguments args(context, "stowlark_timestamp_ms", argv);
        // NULL in gives NULL out, so a row without a timestamp does not end the statement. Text
        // that cannot be parsed does end it.
        if (args.is_null(0)) {
            sqlite3_result_null(context);
            return;
        }
        const std::optional<std::string_view> text = args.text(0);
        if (!text) {
            return;
        }
        const Expected<Instant, std::string> instant = parse_legacy_rfc3339(*text);
        if (!instant) {
            fail(context, instant.error());
            return;
        }
        sqlite3_result_int64(context, unix_millis(*instant));
    });
}

// The second argument, the token, may be NULL and is then passed on as absent. The computation
// returns plain text with no error value, so only an argument of the wrong type or an exception
// can fail this call.
void document_revision_function(sqlite3_context* context, int /*argc*/, sqlite3_value** argv) {
    guarded(context, [&] {
        const Arguments args(context, "stowlark_document_revision", argv);
        const std::optional<std::string_view> data = args.text(0);
        if (!data) {
            return;
        }
        std::optional<std::string_view> token;
        if (!args.is_null(1)) {
            token = args.text(1);
            if (!token) {
                return;
            }
        }
        result_text(context, compute_legacy_revision(*data, token));
    });
}

using ScalarFunction = void (*)(sqlite3_context*, int, sqlite3_value**);

// Promises SQLite that equal arguments give equal results, which lets it reuse a result within a
// statement. The loading flag's function is registered without it, since the flag can change
// between two calls with the same (empty) argument list.
constexpr int kDeterministic = SQLITE_UTF8 | SQLITE_DETERMINISTIC;

// Registers one function; SQLite owns `state` from here on and destroys it with the
// connection (or at once when the registration fails).
template <typename State>
StoreResult<void> register_function(sqlite3* db, const char* name, int arguments, int flags,
                                    std::unique_ptr<State> state, ScalarFunction function) {
    // Stays null for a function without state: release() then yields a null pointer too, and there
    // is nothing to destroy.
    void (*destroy)(void*) = nullptr;
    if (state) {
        destroy = [](void* pointer) { std::unique_ptr<State>(static_cast<State*>(pointer)); };
    }
    // SQLite enforces the exact argument count given here, which is why the callbacks index argv
    // without looking at argc.
    const int code = sqlite3_create_function_v2(db, name, arguments, flags, state.release(),
                                                function, nullptr, nullptr, destroy);
    if (code != SQLITE_OK) {
        return std::unexpected(sqlite_failure(db, code));
    }
    return {};
}

}  // namespace

// Stops at the first function that fails to register and returns that error. Those registered
// before it stay on the connection, so after a failure the set may be incomplete.
StoreResult<void> register_store_sql_functions(sqlite3* db,
                                               std::shared_ptr<std::atomic<bool>> cache_loading,
                                               const std::filesystem::path& legacy_data_folder) {
    if (auto done = register_function(
            db, "stowlark_cache_loading", 0, SQLITE_UTF8,
            std::make_unique<LoadingFlagState>(LoadingFlagState{std::move(cache_loading)}),
            &cache_loading_function);
        !done) {
        return done;
    }
    if (auto done = register_function(
            db, "stowlark_document", 3, kDeterministic,
            std::make_unique<FolderState>(FolderState{legacy_data_folder}), &document_function);
        !done) {
        return done;
    }
    // The state type is named only because the template needs one. The pointer is null, so this
    // callback must not read its user data; the same holds for the timestamp and revision
    // functions below.
    if (auto done = register_function(db, "stowlark_usage_document", 4, kDeterministic,
                                      std::unique_ptr<FolderState>(), &usage_document_function);
        !done) {
        return done;
    }
    if (auto done =
            register_function(db, "stowlark_read_document", 3, kDeterministic,
                              std::make_unique<FolderState>(FolderState{legacy_data_folder}),
                              &read_document_function);
        !done) {
        return done;
    }
    if (auto done = register_function(db, "stowlark_timestamp_ms", 1, kDeterministic,
                                      std::unique_ptr<FolderState>(), &timestamp_ms_function);
        !done) {
        return done;
    }
    return register_function(db, "stowlark_document_revision", 2, kDeterministic,
                             std::unique_ptr<FolderState>(), &document_revision_function);
}

}  // namespace qm
