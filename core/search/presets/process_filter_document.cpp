/*
 * Turns JSON into presets, legacy imports and the stored document, checks them, and writes the
 * document back as one key-value row. The readers nest: a record reader hands each known member to
 * a lambda, which calls the list, string or number reader for it, and the first failure travels
 * back up as text with the path of the bad value. Loading goes in stages, first the JSON shape,
 * then version and revision, then presets, then tombstones and imports, so later checks work on
 * typed fields. Committing checks no content, so callers validate new presets before they hand a
 * document over. Nothing is remembered between calls; the store row is the only lasting state.
 */
#include "core/search/presets/process_filter_document.h"

#include <array>
#include <cstddef>
#include <optional>
#include <set>
#include <string_view>
#include <utility>

#include "core/config/ui_language/process_ui_language.h"
#include "core/model/tables/kv_table.h"
#include "core/store/store_connection.h"
#include "core/util/core_error.h"
#include "core/util/expected.h"
#include "core/util/text.h"
#include "core/util/uuid.h"

namespace qm {

namespace {

// The refusals reach the history window (and the loopback API's answers): each in both
// languages, chosen by the UI language when the refusal is made.
struct Refusal {
    std::string_view chinese;
    std::string_view english;

    std::string text() const { return process_ui_string(chinese, english); }
};

// Ends in a colon because load_process_filter_document appends the parser's or reader's own
// message to it; the other refusals are complete sentences.
constexpr Refusal kDamagedStorePrefix{
    "进程筛选共享存储损坏；原数据未更改：",
    "The shared process filter store is damaged; nothing was changed: "};
constexpr Refusal kBadVersionOrRevision{
    "进程筛选共享存储版本或修订无效；原数据未更改。",
    "The shared process filter store has an invalid version or revision; nothing was changed."};
constexpr Refusal kBadPresetId{"进程筛选预设 ID 为空或重复；原数据未更改。",
                               "A process filter ID is empty or repeated; nothing was changed."};
// Covers both an empty name list and a blank name inside a list.
constexpr Refusal kBadPresetMembers{
    "进程筛选预设成员为空或损坏；原数据未更改。",
    "A process filter has no processes or a damaged one; nothing was changed."};
constexpr Refusal kBadMigrationRecord{
    "进程筛选迁移记录损坏；原数据未更改。",
    "The process filter migration record is damaged; nothing was changed."};

template <typename T>
using ReadResult = Expected<T, std::string>;

// Reader messages name the place of the fault as a path below the value that was read
// (`presets[1].includeExeNames[0]`); the place of a fault in the top value itself is left out.
std::string located(std::string message, std::string_view path) {
    if (!path.empty()) {
        message += " at `";
        message += path;
        message += '`';
    }
    return message;
}

// The dot is added only below a non-empty path, so a top-level key gives `presets` and a nested
// one `presets[1].id`.
std::string member_path(std::string_view path, std::string_view key) {
    std::string out(path);
    if (!out.empty()) {
        out += '.';
    }
    out += key;
    return out;
}

// The index counts from zero, as in the JSON array: the second preset is `presets[1]`.
std::string element_path(std::string_view path, std::size_t index) {
    return std::string(path) + "[" + std::to_string(index) + "]";
}

std::string invalid_type(const Json& found, std::string_view expected, std::string_view path) {
    std::string message = "invalid type: ";
    message += json_type_description(found);
    message += ", expected ";
    message += expected;
    return located(std::move(message), path);
}

// The path is that of the record which lacks the key, since the key has no place of its own: a
// second preset without an id gives "missing field `id` at `presets[1]`".
std::string missing_field(std::string_view key, std::string_view path) {
    return located("missing field `" + std::string(key) + "`", path);
}

// Nothing is converted: null or a number is refused. An empty string passes, because blank checks
// belong to the validation that runs after reading.
ReadResult<std::string> read_string(const Json& value, std::string_view path) {
    if (!value.is_string()) {
        return std::unexpected(invalid_type(value, "a string", path));
    }
    return value.get<std::string>();
}

// An empty array gives an empty list. One bad element fails the whole list, and the message
// carries its index.
ReadResult<std::vector<std::string>> read_string_list(const Json& value, std::string_view path) {
    if (!value.is_array()) {
        return std::unexpected(invalid_type(value, "a sequence", path));
    }
    std::vector<std::string> texts;
    texts.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
        auto text = read_string(value[i], element_path(path, i));
        if (!text) {
            return std::unexpected(std::move(text.error()));
        }
        texts.push_back(std::move(*text));
    }
    return texts;
}

// The type is tested before the range, so the string "1" is reported by its type, while -1 is
// reported by its value. Zero and numbers above 1 pass here; load_process_filter_document is the
// one to insist on version 1.
ReadResult<std::uint32_t> read_version(const Json& value, std::string_view path) {
    if (!value.is_number_integer()) {
        return std::unexpected(invalid_type(value, "u32", path));
    }
    const auto number = integer_in_range<std::uint32_t>(value);
    if (!number) {
        return std::unexpected(
            located("invalid value: integer `" + value.dump() + "`, expected u32", path));
    }
    return *number;
}

// Walks the members of a record object: each member whose key is one of `keys` goes to
// `read_member(index, value, path)`; other keys are ignored. A key of the record given twice
// fails (a parsed value cannot normally hold one twice; the check keeps the rule explicit).
// Afterwards the first required key that was not given fails as a missing field.
template <std::size_t N, typename ReadMember>
ReadResult<void> read_record_members(const Json& value, std::string_view record_name,
                                     const std::array<std::string_view, N>& keys,
                                     const std::array<bool, N>& required, std::string_view path,
                                     ReadMember&& read_member) {
    if (!value.is_object()) {
        return std::unexpected(invalid_type(value, record_name, path));
    }
    // The braces set every flag to false; without them the array would hold indeterminate values.
    std::array<bool, N> seen{};
    for (const auto& [key, member] : value.items()) {
        for (std::size_t i = 0; i < N; ++i) {
            if (key != keys[i]) {
                continue;
            }
            if (seen[i]) {
                return std::unexpected(located("duplicate field `" + std::string(key) + "`", path));
            }
            seen[i] = true;
            // A failure here can leave the caller's record half filled, so callers must look at
            // the result before they use the record.
            if (auto read = read_member(i, member, member_path(path, key)); !read) {
                return read;
            }
            break;
        }
    }
    // Runs only after all given members were read, so a bad member is reported before a missing
    // one: a preset `{"id": 5}` fails on the type of `id`, not on the absent `includeExeNames`.
    // When several keys are missing, the order of `keys` decides which is named.
    for (std::size_t i = 0; i < N; ++i) {
        if (required[i] && !seen[i]) {
            return std::unexpected(missing_field(keys[i], path));
        }
    }
    return {};
}

// Checks shape only. A blank id or an empty name list is read without complaint and left to
// validate_process_filter_presets.
ReadResult<Preset> read_preset(const Json& value, std::string_view path) {
    // The lambda below receives positions in this array, so its index tests must change together
    // with the order here. Swapping `id` and `displayName` would still compile and would fill the
    // wrong fields.
    static constexpr std::array<std::string_view, 3> kKeys = {"id", "displayName",
                                                              "includeExeNames"};
    static constexpr std::array<bool, 3> kRequired = {true, false, true};
    Preset preset;
    auto read = read_record_members(
        value, "struct Preset", kKeys, kRequired, path,
        [&](std::size_t index, const Json& member, const std::string& at) -> ReadResult<void> {
            if (index == 2) {
                auto names = read_string_list(member, at);
                if (!names) {
                    return std::unexpected(std::move(names.error()));
                }
                preset.include_exe_names = std::move(*names);
                return {};
            }
            // Optional means that the key may be absent: a `displayName` that is present but null
            // still fails as a wrong type.
            auto text = read_string(member, at);
            if (!text) {
                return std::unexpected(std::move(text.error()));
            }
            (index == 0 ? preset.id : preset.display_name) = std::move(*text);
            return {};
        });
    if (!read) {
        return std::unexpected(std::move(read.error()));
    }
    return preset;
}

// Keeps the order of the array, which matters because a save compares whole lists, order included.
ReadResult<std::vector<Preset>> read_preset_list(const Json& value, std::string_view path) {
    if (!value.is_array()) {
        return std::unexpected(invalid_type(value, "a sequence", path));
    }
    std::vector<Preset> presets;
    presets.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
        auto preset = read_preset(value[i], element_path(path, i));
        if (!preset) {
            return std::unexpected(std::move(preset.error()));
        }
        presets.push_back(std::move(*preset));
    }
    return presets;
}

// `sourceJson` is JSON carried inside a string. It is taken as plain text and not parsed here, so
// its content cannot make a stored document fail to load.
ReadResult<LegacyImport> read_legacy_import(const Json& value, std::string_view path) {
    static constexpr std::array<std::string_view, 2> kKeys = {"origin", "sourceJson"};
    static constexpr std::array<bool, 2> kRequired = {true, true};
    LegacyImport entry;
    auto read = read_record_members(
        value, "struct LegacyImport", kKeys, kRequired, path,
        [&](std::size_t index, const Json& member, const std::string& at) -> ReadResult<void> {
            auto text = read_string(member, at);
            if (!text) {
                return std::unexpected(std::move(text.error()));
            }
            (index == 0 ? entry.origin : entry.source_json) = std::move(*text);
            return {};
        });
    if (!read) {
        return std::unexpected(std::move(read.error()));
    }
    return entry;
}

ReadResult<std::vector<LegacyImport>> read_legacy_import_list(const Json& value,
                                                              std::string_view path) {
    if (!value.is_array()) {
        return std::unexpected(invalid_type(value, "a sequence", path));
    }
    std::vector<LegacyImport> imports;
    imports.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
        auto entry = read_legacy_import(value[i], element_path(path, i));
        if (!entry) {
            return std::unexpected(std::move(entry.error()));
        }
        imports.push_back(std::move(*entry));
    }
    return imports;
}

// Reads with an empty starting path, so messages name members from the top, such as
// `imports[0].origin`, and a fault of the document itself has no path.
ReadResult<Document> read_document(const Json& value) {
    static constexpr std::array<std::string_view, 5> kKeys = {"version", "revision", "presets",
                                                              "deletedIds", "imports"};
    // Every key must be present, even for empty lists: a row without `imports` is damaged rather
    // than read as having none. serialize_document therefore writes all five each time.
    static constexpr std::array<bool, 5> kRequired = {true, true, true, true, true};
    Document document;
    auto read = read_record_members(
        value, "struct Document", kKeys, kRequired, "",
        [&](std::size_t index, const Json& member, const std::string& at) -> ReadResult<void> {
            // The case numbers are positions in kKeys and must follow any change of its order.
            switch (index) {
                case 0: {
                    auto version = read_version(member, at);
                    if (!version) {
                        return std::unexpected(std::move(version.error()));
                    }
                    document.version = *version;
                    return {};
                }
                case 1: {
                    auto revision = read_string(member, at);
                    if (!revision) {
                        return std::unexpected(std::move(revision.error()));
                    }
                    document.revision = std::move(*revision);
                    return {};
                }
                case 2: {
                    auto presets = read_preset_list(member, at);
                    if (!presets) {
                        return std::unexpected(std::move(presets.error()));
                    }
                    document.presets = std::move(*presets);
                    return {};
                }
                case 3: {
                    auto ids = read_string_list(member, at);
                    if (!ids) {
                        return std::unexpected(std::move(ids.error()));
                    }
                    document.deleted_ids = std::move(*ids);
                    return {};
                }
                // Position 4, `imports`. Written as the default so that each path through the
                // lambda returns a result.
                default: {
                    auto imports = read_legacy_import_list(member, at);
                    if (!imports) {
                        return std::unexpected(std::move(imports.error()));
                    }
                    document.imports = std::move(*imports);
                    return {};
                }
            }
        });
    if (!read) {
        return std::unexpected(std::move(read.error()));
    }
    return document;
}

// Strict JSON text (a repeated key fails; white space may follow, nothing else).
ReadResult<Json> parse_text(std::string_view text) {
    // Keeps only the detail text of a parse error, so that parse faults and reader faults share
    // one error type and callers can treat them alike.
    auto parsed = parse_json_strict(text);
    if (!parsed) {
        return std::unexpected(std::move(parsed.error().detail));
    }
    return std::move(*parsed);
}

// Tombstones: each non-blank, never the id of a current preset, each once. Imports: each
// origin non-blank and recorded once.
bool migration_record_is_sound(const Document& document) {
    // The sets in this function hold views into `document`, which stays unchanged while they
    // exist, so no id or origin is copied.
    std::set<std::string_view> preset_ids;
    for (const Preset& preset : document.presets) {
        preset_ids.insert(preset.id);
    }
    std::set<std::string_view> deleted;
    for (const std::string& id : document.deleted_ids) {
        // The insert stands last and does the duplicate test: it reports false when the id is
        // already there, so tombstones b, b fail at the second b. An id that is both current and
        // deleted would be contradictory, and next_deleted_ids keeps the two lists apart on every
        // save.
        if (is_blank(id) || preset_ids.contains(id) || !deleted.insert(id).second) {
            return false;
        }
    }
    std::set<std::string_view> origins;
    // An origin is the key by which an import is recognised as done, so it may occur once. The
    // source text is not examined.
    for (const LegacyImport& entry : document.imports) {
        if (is_blank(entry.origin) || !origins.insert(entry.origin).second) {
            return false;
        }
    }
    return true;
}

// The key names must match those in read_document, read_preset and read_legacy_import, or the next
// load fails on a missing field.
std::string serialize_document(const Document& document) {
    std::string out;
    JsonWriter writer(out);
    writer.begin_object();
    writer.key("version").unsigned_integer(document.version);
    writer.key("revision").string(document.revision);
    writer.key("presets").begin_array();
    for (const Preset& preset : document.presets) {
        writer.begin_object();
        writer.key("id").string(preset.id);
        // Written even when empty, so a preset read without a `displayName` is stored with "".
        writer.key("displayName").string(preset.display_name);
        writer.key("includeExeNames").string_array(preset.include_exe_names);
        writer.end_object();
    }
    writer.end_array();
    writer.key("deletedIds").string_array(document.deleted_ids);
    writer.key("imports").begin_array();
    for (const LegacyImport& entry : document.imports) {
        writer.begin_object();
        writer.key("origin").string(entry.origin);
        writer.key("sourceJson").string(entry.source_json);
        writer.end_object();
    }
    writer.end_array();
    writer.end_object();
    return out;
}

}  // namespace

Json presets_state_to_json(const PresetsState& state) {
    // Starts as an explicit array, so an empty list is sent as [] and not as null.
    Json presets = Json::array();
    for (const Preset& preset : state.presets) {
        presets.push_back(Json{{"id", preset.id},
                               {"displayName", preset.display_name},
                               {"includeExeNames", preset.include_exe_names}});
    }
    return Json{{"revision", state.revision},
                {"initialized", state.initialized},
                {"presets", std::move(presets)},
                {"importedOrigins", state.imported_origins}};
}

// Parses the text and then shares the reader for parsed values, so both entry points accept the
// same presets.
Expected<std::vector<Preset>, std::string> read_presets_from_json_text(std::string_view text) {
    auto parsed = parse_text(text);
    if (!parsed) {
        return std::unexpected(std::move(parsed.error()));
    }
    return read_presets_from_json_value(*parsed);
}

Expected<std::vector<Preset>, std::string> read_presets_from_json_value(const Json& value) {
    // The name serves as the root of error paths, so a fault in a bare array still reads as
    // `presets[0].id`.
    return read_preset_list(value, "presets");
}

Expected<std::vector<LegacyImport>, std::string> read_legacy_imports_from_json_text(
    std::string_view text) {
    auto parsed = parse_text(text);
    if (!parsed) {
        return std::unexpected(std::move(parsed.error()));
    }
    // As with presets, the root name only serves the messages; the text itself is a bare array.
    return read_legacy_import_list(*parsed, "imports");
}

Expected<Document, std::string> load_process_filter_document(StoreConnection& store) {
    auto stored = read_kv_value(store, kProcessFilterPresetsKey);
    if (!stored) {
        return std::unexpected(display_core_error(stored.error()));
    }
    // The outer result tells whether the store could be read, the inner one whether a row exists.
    // Only a missing row counts as never written; an empty or broken value goes on to the parser.
    if (!*stored) {
        // Returns before the checks below, which would refuse the default document for its
        // revision "0".
        return Document{};
    }
    auto parsed = parse_text(**stored);
    // Folds a parse failure and a reader failure into one result, so both get the same
    // damaged-store prefix.
    ReadResult<Document> document =
        parsed ? read_document(*parsed) : ReadResult<Document>(std::unexpected(parsed.error()));
    if (!document) {
        return std::unexpected(kDamagedStorePrefix.text() + document.error());
    }
    // A stored row can never rightly carry revision "0", because every commit sets a new UUID
    // first. Accepting it would make a written list look uninitialized.
    if (document->version != 1 || document->revision.empty() ||
        document->revision == kUninitializedPresetsRevision) {
        return std::unexpected(kBadVersionOrRevision.text());
    }
    // The same check that guards incoming presets is applied to stored ones, and its text is
    // passed on without the damaged-store prefix.
    if (auto valid = validate_process_filter_presets(document->presets); !valid) {
        return std::unexpected(std::move(valid.error()));
    }
    if (!migration_record_is_sound(*document)) {
        return std::unexpected(kBadMigrationRecord.text());
    }
    return std::move(*document);
}

// Stops at the first fault, so one message describes one preset. Ids are compared as bytes: "a"
// and "A" are two presets. A display name may be empty, and a repeated exe name is accepted.
Expected<void, std::string> validate_process_filter_presets(std::span<const Preset> presets) {
    std::set<std::string_view> ids;
    for (const Preset& preset : presets) {
        // The blank test comes first, so only usable ids enter the set; the insert then fails for
        // an id seen earlier in the list.
        if (is_blank(preset.id) || !ids.insert(preset.id).second) {
            return std::unexpected(kBadPresetId.text());
        }
        if (preset.include_exe_names.empty()) {
            return std::unexpected(kBadPresetMembers.text());
        }
        for (const std::string& name : preset.include_exe_names) {
            if (is_blank(name)) {
                return std::unexpected(kBadPresetMembers.text());
            }
        }
    }
    return {};
}

// Copies out of the document and leaves it untouched. It works for the default document too, which
// gives an empty, uninitialized state with revision "0".
PresetsState build_process_filter_state(const Document& document) {
    PresetsState state;
    state.revision = document.revision;
    state.initialized = document.revision != kUninitializedPresetsRevision;
    state.presets = document.presets;
    state.imported_origins.reserve(document.imports.size());
    for (const LegacyImport& entry : document.imports) {
        state.imported_origins.push_back(entry.origin);
    }
    return state;
}

Expected<PresetsState, std::string> commit_process_filter_document(StoreConnection& store,
                                                                   Document document) {
    // Must happen before serializing, so that the row and the returned state carry the same
    // revision. Whatever revision the caller passed is overwritten, and clients that hold the
    // previous one are refused at their next save. No comparison is made here: the caller does
    // that under the same lock.
    document.revision = new_uuid_hyphenated();
    if (auto written =
            write_kv_value(store, kProcessFilterPresetsKey, serialize_document(document));
        !written) {
        return std::unexpected(display_core_error(written.error()));
    }
    // Built only after the write succeeded, so a caller never receives a revision that was not
    // stored.
    return build_process_filter_state(document);
}

}  // namespace qm
