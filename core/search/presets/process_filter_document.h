#pragma once
// The shared process-filter preset list: one JSON document in the store's key-value table,
// read strictly, checked on every load (a damaged document is never repaired), rewritten whole
// with a fresh random revision on every write, and shown outward as a `PresetsState`.
// Callers hold the store connection's lock from the load through the commit.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/util/expected.h"
#include "core/util/json.h"

namespace qm {

struct StoreConnection;

// The key of the document's row in the key-value table.
inline constexpr std::string_view kProcessFilterPresetsKey = "clip.processFilterPresets.v1";
// The revision of the never-written list.
inline constexpr std::string_view kUninitializedPresetsRevision = "0";

// One named set of process file names; everything is kept exactly as received.
struct Preset {
    std::string id;
    std::string display_name;  // "" when the JSON has none
    std::vector<std::string> include_exe_names;

    bool operator==(const Preset&) const = default;
};

// A legacy source already imported: its origin (untrimmed) and its JSON text as received.
struct LegacyImport {
    std::string origin;
    std::string source_json;

    bool operator==(const LegacyImport&) const = default;
};

// The stored document; a default-constructed one is the document of a missing row.
struct Document {
    std::uint32_t version = 1;
    std::string revision = std::string(kUninitializedPresetsRevision);
    std::vector<Preset> presets;
    std::vector<std::string> deleted_ids;  // tombstones of presets a save removed, oldest first
    std::vector<LegacyImport> imports;

    bool operator==(const Document&) const = default;
};

// The outward view of a document: what get, save and import answer and what the change event
// carries (no tombstones, legacy texts or version).
struct PresetsState {
    std::string revision;
    bool initialized = false;  // false exactly when the revision is "0"
    std::vector<Preset> presets;
    std::vector<std::string> imported_origins;

    bool operator==(const PresetsState&) const = default;
};

// The state as JSON: {"revision", "initialized", "presets": [{"id", "displayName",
// "includeExeNames"}], "importedOrigins"}.
Json presets_state_to_json(const PresetsState& state);

// A JSON array of presets from text (the stored presets, a legacy source): strict JSON (a key
// given twice fails), `id` and `includeExeNames` required, unknown keys ignored.
Expected<std::vector<Preset>, std::string> read_presets_from_json_text(std::string_view text);
// The same from an already parsed value (the presets of a save request).
Expected<std::vector<Preset>, std::string> read_presets_from_json_value(const Json& value);
// A JSON array of legacy imports from text; both keys required, unknown keys ignored.
Expected<std::vector<LegacyImport>, std::string> read_legacy_imports_from_json_text(
    std::string_view text);

// The stored document, or the default document when no row exists; fails with the text that
// names what is wrong (store failure, damaged JSON, bad version or revision, bad presets,
// bad tombstones or imports). Never writes.
Expected<Document, std::string> load_process_filter_document(StoreConnection& store);

// Checks ids (non-blank, no repeats byte for byte) and exe names (at least one, none blank);
// fails with the text of the first failing preset.
Expected<void, std::string> validate_process_filter_presets(std::span<const Preset> presets);

// The document's outward state.
PresetsState build_process_filter_state(const Document& document);

// Gives the document a new random revision and upserts its row; the state as written, or the
// store's failure text (the row then keeps its previous value).
Expected<PresetsState, std::string> commit_process_filter_document(StoreConnection& store,
                                                                   Document document);

}  // namespace qm
