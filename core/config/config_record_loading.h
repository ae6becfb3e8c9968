#pragma once
// How a configuration record is loaded from its file while the host starts: an absent file gives
// the record's defaults and is not created; a file that exists is brought into the form of the
// default record's JSON by the compatibility pass and then read strictly. A file that cannot be
// read, is not JSON or does not fit stops the start with a message; the defaults never stand in
// for a damaged file ("未使用默认值" in the messages says so). Messages are in Chinese only.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/util/expected.h"
#include "core/util/json.h"

namespace qm {

// A configuration file after the compatibility pass, and the file that was read (the file the
// older edition wrote under another letter case of the name may stand in for the given one).
struct NormalizedConfigFile {
    std::filesystem::path path;
    Json value;
};

// Reads the file at `path` and passes it through the compatibility pass against
// `template_value` (the JSON form of the record's default; the rules are chosen by the file
// name). None when the file does not exist; else the normalised value; or the read, invalid-JSON
// or compatibility message.
Expected<std::optional<NormalizedConfigFile>, std::string> read_normalized_config_file(
    const std::filesystem::path& path, const Json& template_value);

// "配置 {path} 字段不兼容，未使用默认值：{reason}": the record reader refused the file's fields.
std::string config_fields_incompatible_message(const std::filesystem::path& path,
                                               std::string_view reason);

// Loads one configuration record with the common scheme: `defaults` when the file at `path` does
// not exist (nothing is written); else the file normalised against `template_value` and read by
// `read` (callable as Json -> Expected<Record, std::string>); a reader error comes back as
// config_fields_incompatible_message of the file that was read.
template <typename Record, typename Reader>
Expected<Record, std::string> load_config_record(const std::filesystem::path& path, Record defaults,
                                                 const Json& template_value, const Reader& read) {
    auto loaded = read_normalized_config_file(path, template_value);
    if (!loaded) {
        return std::unexpected(std::move(loaded.error()));
    }
    if (!loaded->has_value()) {
        return defaults;
    }
    Expected<Record, std::string> record = read((*loaded)->value);
    if (!record) {
        return std::unexpected(config_fields_incompatible_message((*loaded)->path, record.error()));
    }
    return std::move(*record);
}

// Moves a loaded record into `target`; a failed load leaves `target` alone and passes its
// message on.
template <typename Record>
Expected<void, std::string> assign_loaded(Record& target, Expected<Record, std::string> loaded) {
    if (!loaded) {
        return std::unexpected(std::move(loaded.error()));
    }
    target = std::move(*loaded);
    return {};
}

}  // namespace qm
