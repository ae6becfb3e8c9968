/*
 * Answers the requests to get, save and import the shared presets. Each runs its body while
 * holding the store lock, so that loading, comparing revisions and committing act as one step.
 * Save and import first read their parameters strictly, then refuse a request whose expected
 * revision differs from the stored one, and commit a whole new document only if something has to
 * be recorded. Their result then passes through announce, which sends the change event once the
 * lock is free; get sends none. Bad requests, stale revisions and store failures are kept apart as
 * different kinds of error.
 */
#include "core/search/service/process_filter_presets.h"

#include <array>
#include <cstddef>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "core/config/ui_language/unavailable.h"
#include "core/host/host_core.h"
#include "core/host/host_events.h"
#include "core/search/presets/process_filter_document.h"
#include "core/store/store_connection.h"
#include "core/util/expected.h"
#include "core/util/text.h"

namespace qm {

namespace {

constexpr std::string_view kChangedEvent = "processFilterPresetsChanged";
constexpr std::string_view kLegacyDamagedPrefix = "旧进程筛选预设损坏，未迁移或覆盖：";
constexpr std::string_view kUnconfirmedOrigin = "未确认旧 WebView 来源，未迁移进程筛选预设。";

template <typename T>
using Answer = Expected<T, std::string>;

// Carries the complete new list, not a change to it: a stored preset that is absent from `presets`
// is deleted by the save.
struct SaveRequest {
    // The revision the client last saw, or "0" for a list that was never written.
    std::string expected_revision;
    std::vector<Preset> presets;
};

// `source_json` is a JSON array of presets inside a string. It is parsed only once the origin is
// known to be new.
struct ImportRequest {
    std::string expected_revision;
    std::string origin;
    std::string source_json;
};

// Text of the "expected ..." part of an unknown-field message: `a` or `b`, or one of `a`, ...
template <std::size_t N>
std::string expected_keys(const std::array<std::string_view, N>& keys) {
    std::string text = N > 2 ? "one of " : "";
    for (std::size_t i = 0; i < N; ++i) {
        if (i > 0) {
            text += N > 2 ? ", " : " or ";
        }
        text += '`';
        text += keys[i];
        text += '`';
    }
    return text;
}

// Walks a request object: every key must be one of `keys` and appear once; each member goes to
// `read_member(index, value)`; afterwards every key must have been given.
template <std::size_t N, typename ReadMember>
Answer<void> read_request_members(const Json& params, std::string_view record_name,
                                  const std::array<std::string_view, N>& keys,
                                  ReadMember&& read_member) {
    if (!params.is_object()) {
        return std::unexpected("invalid type: " + json_type_description(params) + ", expected " +
                               std::string(record_name));
    }
    std::array<bool, N> seen{};
    for (const auto& [key, member] : params.items()) {
        // Stays empty when the key matches none of `keys`, which is how an unknown key is told
        // from position 0.
        std::optional<std::size_t> index;
        for (std::size_t i = 0; i < N; ++i) {
            if (key == keys[i]) {
                index = i;
                break;
            }
        }
        // Stricter than the reader of stored records, which ignores unknown keys: a misspelt
        // request key is named in the answer instead of surfacing as a missing field.
        if (!index) {
            return std::unexpected("unknown field `" + key + "`, expected " + expected_keys(keys));
        }
        if (seen[*index]) {
            return std::unexpected("duplicate field `" + key + "`");
        }
        seen[*index] = true;
        if (auto read = read_member(*index, member); !read) {
            return read;
        }
    }
    // Requests have no optional keys. The check follows the walk, so a wrong or unknown member is
    // reported before an absent one.
    for (std::size_t i = 0; i < N; ++i) {
        if (!seen[i]) {
            return std::unexpected("missing field `" + std::string(keys[i]) + "`");
        }
    }
    return {};
}

// Writes `out` only on success. The key is needed just for the message, since the caller has
// already picked the value.
Answer<void> read_string_member(const Json& value, std::string_view key, std::string& out) {
    if (!value.is_string()) {
        return std::unexpected("invalid type: " + json_type_description(value) +
                               ", expected a string at `" + std::string(key) + "`");
    }
    out = value.get<std::string>();
    return {};
}

Answer<SaveRequest> read_save_request(const Json& params) {
    static constexpr std::array<std::string_view, 2> kKeys = {"expectedRevision", "presets"};
    SaveRequest request;
    auto read = read_request_members(params, "struct SaveRequest", kKeys,
                                     [&](std::size_t index, const Json& member) -> Answer<void> {
                                         if (index == 0) {
                                             return read_string_member(member, kKeys[0],
                                                                       request.expected_revision);
                                         }
                                         // Within the presets the rules of the document reader
                                         // apply: unknown keys are ignored there, and errors bring
                                         // their own path, such as `presets[0].id`.
                                         auto presets = read_presets_from_json_value(member);
                                         if (!presets) {
                                             return std::unexpected(std::move(presets.error()));
                                         }
                                         request.presets = std::move(*presets);
                                         return {};
                                     });
    if (!read) {
        return std::unexpected(std::move(read.error()));
    }
    return request;
}

Answer<ImportRequest> read_import_request(const Json& params) {
    static constexpr std::array<std::string_view, 3> kKeys = {"expectedRevision", "origin",
                                                              "sourceJson"};
    ImportRequest request;
    auto read = read_request_members(params, "struct ImportRequest", kKeys,
                                     [&](std::size_t index, const Json& member) {
                                         // The positions follow kKeys, so the order of the array
                                         // and this choice must change together.
                                         std::string& out = index == 0   ? request.expected_revision
                                                            : index == 1 ? request.origin
                                                                         : request.source_json;
                                         return read_string_member(member, kKeys[index], out);
                                     });
    if (!read) {
        return std::unexpected(std::move(read.error()));
    }
    return request;
}

// Runs `body` on the store connection with its lock held for the whole call. The HostState
// lock is held only while the store handle is cloned, never together with the store lock.
template <typename Body>
OperationResult<PresetsState> with_locked_store(const HostCore& host, Body&& body) {
    // Declared before `connection` and therefore destroyed after it, so the lock is given up while
    // this handle still exists.
    SharedStore store = host.store;
    if (!store) {
        return std::unexpected(OperationError::failed(operation_unavailable_message("The store")));
    }
    auto connection = store->lock();
    // The result is complete before `connection` goes out of scope, so `body` runs wholly under
    // the lock. It should return values and no references into the connection.
    return body(*connection);
}

// A refusal of what the request holds, and a fault of the store or of the program.
std::unexpected<OperationError> refused(std::string message) {
    return std::unexpected(OperationError::invalid_params(std::move(message)));
}

std::unexpected<OperationError> failed(std::string message) {
    return std::unexpected(OperationError::failed(std::move(message)));
}

// A save or import based on a revision that is no longer the stored one: the client reloads.
std::unexpected<OperationError> stale(std::string message) {
    return std::unexpected(OperationError::write_conflict(std::move(message)));
}

// A failed commit is a fault of the store and not of the request, so it must not go through
// `refused`.
OperationResult<PresetsState> committed(Answer<PresetsState> state) {
    if (!state) {
        return failed(std::move(state.error()));
    }
    return std::move(*state);
}

// Answers the state as JSON; a state (also one written by nobody) is announced to every window
// with a copy of the answer, queued after the store lock was released.
OperationResult<Json> announce(const HostCore& host, OperationResult<PresetsState> state) {
    // An error is passed on without an event, so windows are told only of states that were really
    // reached.
    if (!state) {
        return std::unexpected(std::move(state.error()));
    }
    Json reply = presets_state_to_json(*state);
    emit_host_event(*host.state, std::string(kChangedEvent), reply);
    return reply;
}

// The save's tombstones: the ids of current presets that the new list drops are appended (once
// each, in stored order), and ids that the new list brings back are taken out.
std::vector<std::string> next_deleted_ids(const Document& document,
                                          const std::vector<Preset>& new_presets) {
    // Holds views into `new_presets`, so the caller must not move that list away before this
    // function returns.
    std::set<std::string_view> new_ids;
    for (const Preset& preset : new_presets) {
        new_ids.insert(preset.id);
    }
    std::vector<std::string> deleted = document.deleted_ids;
    // Views the ids in `document`, not those in the copy `deleted`: push_back may move the copy's
    // strings and leave such views dangling.
    std::set<std::string_view> already(document.deleted_ids.begin(), document.deleted_ids.end());
    for (const Preset& preset : document.presets) {
        if (!new_ids.contains(preset.id) && already.insert(preset.id).second) {
            deleted.push_back(preset.id);
        }
    }
    // Example: with stored presets a, b, tombstone c and a new list b, c, the loop appends a,
    // giving c, a, and this step removes c, leaving a. Without it, c would be both current and
    // deleted, and the next load would refuse the document.
    std::erase_if(deleted, [&](const std::string& id) { return new_ids.contains(id); });
    return deleted;
}

OperationResult<PresetsState> save_locked(StoreConnection& store, const Json& params) {
    // The request is read and validated before the store is touched, so a malformed one is refused
    // as such even when the stored document cannot be loaded.
    auto request = read_save_request(params);
    if (!request) {
        return refused(std::move(request.error()));
    }
    if (auto valid = validate_process_filter_presets(request->presets); !valid) {
        return refused(std::move(valid.error()));
    }
    auto document = load_process_filter_document(store);
    if (!document) {
        return failed(std::move(document.error()));
    }
    // Both sides are compared while the lock is held, so no save through this lock can slip in
    // between the comparison and the commit.
    if (request->expected_revision != document->revision) {
        return stale(std::string(kProcessFilterPresetsConflictMessage));
    }
    // The first save always writes, so that even an empty list becomes initialized.
    if (document->revision != kUninitializedPresetsRevision &&
        request->presets == document->presets) {
        // An unchanged list is not written and keeps its revision, so other clients' revisions
        // stay valid. Order counts as content: the same presets rearranged are a change.
        return build_process_filter_state(*document);
    }
    // The revision is left at its default, because the commit replaces it.
    Document next;
    next.version = document->version;
    // Must come before the next line, which moves the presets out of the request that this call
    // still reads.
    next.deleted_ids = next_deleted_ids(*document, request->presets);
    next.presets = std::move(request->presets);
    // Import records outlive every save; dropping them would let an old source be imported again.
    next.imports = std::move(document->imports);
    return committed(commit_process_filter_document(store, std::move(next)));
}

OperationResult<PresetsState> import_locked(StoreConnection& store, const Json& params) {
    auto request = read_import_request(params);
    if (!request) {
        return refused(std::move(request.error()));
    }
    if (is_blank(request->origin)) {
        return refused(std::string(kUnconfirmedOrigin));
    }
    auto document = load_process_filter_document(store);
    if (!document) {
        return failed(std::move(document.error()));
    }
    if (request->expected_revision != document->revision) {
        return stale(std::string(kProcessFilterPresetsConflictMessage));
    }
    // A known origin is answered with the current state, without parsing or comparing the source
    // text. This follows the revision check, so repeating an import with an outdated revision is
    // still a conflict.
    for (const LegacyImport& entry : document->imports) {
        if (entry.origin == request->origin) {
            return build_process_filter_state(*document);
        }
    }
    auto legacy = read_presets_from_json_text(request->source_json);
    if (!legacy) {
        return refused(format_legacy_presets_error(legacy.error()));
    }
    // Unlike a reader failure, a failure here keeps its own text without the legacy prefix. The
    // check also ensures that no blank id or empty name list is added, which the next load would
    // refuse.
    if (auto valid = validate_process_filter_presets(*legacy); !valid) {
        return refused(std::move(valid.error()));
    }
    // Owns its strings instead of viewing them, because the loop below grows `document->presets`
    // and may relocate the ids stored there.
    std::set<std::string> known(document->deleted_ids.begin(), document->deleted_ids.end());
    for (const Preset& preset : document->presets) {
        known.insert(preset.id);
    }
    // Stored presets stay as they are and where they are; a deleted one is not brought back.
    for (Preset& preset : *legacy) {
        // The id is inserted before the preset is moved from. Example: with a deleted, b stored
        // and a, b, c in the source, only c is appended.
        if (known.insert(preset.id).second) {
            document->presets.push_back(std::move(preset));
        }
    }
    // Recorded even when no preset was added, so the same origin is not processed again. The
    // strings are moved here, after their last use.
    document->imports.push_back(
        LegacyImport{std::move(request->origin), std::move(request->source_json)});
    return committed(commit_process_filter_document(store, std::move(*document)));
}

}  // namespace

OperationResult<Json> get_process_filter_presets(const HostCore& host, const Json& /*params*/) {
    // Only reads: a list that was never written is answered as an empty, uninitialized state, and
    // no row is created for it.
    auto state =
        with_locked_store(host, [](StoreConnection& store) -> OperationResult<PresetsState> {
            auto document = load_process_filter_document(store);
            if (!document) {
                return failed(std::move(document.error()));
            }
            return build_process_filter_state(*document);
        });
    if (!state) {
        return std::unexpected(std::move(state.error()));
    }
    return presets_state_to_json(*state);
}

OperationResult<Json> save_process_filter_presets(const HostCore& host, const Json& params) {
    // The inner call finishes, and its lock is released, before announce begins, so the event is
    // never emitted under the store lock.
    return announce(host, with_locked_store(host, [&](StoreConnection& store) {
                        return save_locked(store, params);
                    }));
}

OperationResult<Json> import_legacy_process_filter_presets(const HostCore& host,
                                                           const Json& params) {
    // Same order as for a save; an import that finds its origin already recorded is announced as
    // well.
    return announce(host, with_locked_store(host, [&](StoreConnection& store) {
                        return import_locked(store, params);
                    }));
}

// Used for source text that cannot be parsed or read as presets; the reader's message follows the
// prefix unchanged.
std::string format_legacy_presets_error(std::string_view reader_error) {
    return std::string(kLegacyDamagedPrefix) + std::string(reader_error);
}

}  // namespace qm
