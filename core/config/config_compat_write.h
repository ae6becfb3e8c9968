#pragma once
// Writing a record back into a configuration file that the older edition shares: the record's
// JSON is merged into the JSON the file holds, so the file keeps its key spellings, its numeric
// enumerations and locations, its nulls that stand for defaults, its flat list-appearance keys
// and every key the record does not know. Messages are in Chinese only.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/util/expected.h"
#include "core/util/json.h"

namespace qm {

// Whether the path names one of the twelve shared configuration files (ClipConfig.json,
// UserConfig.json, ..., user_favorMenu.json; last component compared ignoring ASCII case).
bool is_compat_config_file(const std::filesystem::path& path);

// Whether an existing object is written in the older edition's style (ClipConfig.json: one of
// its older marker keys; any other file: a key that begins with an ASCII capital letter).
bool is_legacy_style_config_object(std::string_view file, const Json& existing);

// The key under which a field the file does not hold yet is added to an object of the older
// style: an older name where the file has one, else the key with its first character upper-cased.
std::string legacy_style_config_key(std::string_view file, std::string_view key);

// The numeric code of a new value of a window-location or enumeration field, or none.
std::optional<std::uint64_t> config_enum_code(std::string_view file, std::string_view path,
                                              const Json& value);

// The value to write: `new_value` merged into `existing` (the file's value at that field path,
// null where it has none) in the file's own dialect; or a message. Callers pass the file name
// (config_file_name) and an empty path for the whole file.
Expected<Json, std::string> merge_config_for_save(std::string_view file, std::string_view path,
                                                  const Json& existing, const Json& new_value);

}  // namespace qm
