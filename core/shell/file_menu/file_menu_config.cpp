/*
 * Loads, saves and edits the file menu's settings together with its custom path lines and opened
 * folders. The two lists exist twice, in FileMenuSettings and in FileMenuPaths: loading splits the
 * Files text into lines, and both loading and saving write the paths back over the settings, so
 * FileMenuPaths wins where they differ. A stored version of 0 makes loading take in the earlier
 * file and save at the current version. The editing functions change only the FileMenuPaths they
 * are given, so a change lasts only once save_file_menu_config has run.
 */
#include "core/shell/file_menu/file_menu_config.h"

#include <algorithm>
#include <array>
#include <optional>
#include <tuple>
#include <utility>

#include "core/config/config_batch_writer.h"
#include "core/config/config_json.h"
#include "core/config/config_record_loading.h"
#include "core/config/records/json_field_reader.h"
#include "core/util/text.h"

namespace qm {
namespace {

// The legacy file's record, read and worded as the settings records are.
constexpr std::tuple kLegacyFields{
    record_json::field("lines", &FileMenuPaths::lines),
    record_json::field("openedFolders", &FileMenuPaths::opened_folders),
};
constexpr record_json::SettingsWording kLegacyWording{"struct FileMenuPaths",
                                                      "struct FileMenuPaths with 2 elements"};

// A message about the storage version, ending in the field's name as the record readers end it.
std::string in_version_field(std::string message) {
    return record_json::SettingsWording{}.in_field(std::move(message), kFileMenuPathsVersionKey);
}

// The storage version of a normalized file: 0 when the key is absent, else an unsigned 32-bit
// integer, or the reader's message.
Expected<std::uint32_t, std::string> read_paths_version(const Json& value) {
    if (!value.is_object()) {
        return 0U;
    }
    const auto found = value.find(std::string(kFileMenuPathsVersionKey));
    if (found == value.end()) {
        return 0U;
    }
    // A number such as 1 passes, while 1.0 or the string "1" is a type error.
    if (!found->is_number_integer()) {
        return std::unexpected(in_version_field(record_json::type_error(*found, "u32")));
    }
    // Integers that do not fit, such as -1 or 4294967296, are reported with their value instead of
    // being wrapped.
    const auto version = integer_in_range<std::uint32_t>(*found);
    if (!version) {
        return std::unexpected(
            in_version_field("invalid value: integer `" + found->dump() + "`, expected u32"));
    }
    return *version;
}

// Reads the legacy FileMenuCustomPaths.json: none when it does not exist.
Expected<std::optional<FileMenuPaths>, std::string> load_legacy_paths(
    const std::filesystem::path& legacy_path) {
    auto loaded = load_config_json_file(legacy_path);
    if (!loaded) {
        return std::unexpected(std::move(loaded.error()));
    }
    if (!loaded->has_value()) {
        // None differs from a file whose lists are empty: the latter still replaces the lists read
        // from Files.
        return std::optional<FileMenuPaths>{};
    }
    // The compatibility pass brings the file to the empty record's form.
    const Json template_value =
        record_json::to_json_object<record_json::SettingsForm>(FileMenuPaths{}, kLegacyFields);
    auto normalized =
        normalize_config_json(config_file_name(legacy_path), "", **loaded, template_value);
    if (!normalized) {
        return std::unexpected(std::move(normalized.error()));
    }
    auto paths = record_json::read_settings_record(*normalized, kLegacyFields, FileMenuPaths{},
                                                   kLegacyWording);
    if (!paths) {
        return std::unexpected(config_fields_incompatible_message(legacy_path, paths.error()));
    }
    return std::optional<FileMenuPaths>{std::move(*paths)};
}

// The template the compatibility pass brings FileMenuConfig.json into: the defaults with
// version 0, and an empty opened-folders list so that the list is found in any letter case.
Json persisted_file_menu_template() {
    Json template_value = write_file_menu_config_json({default_file_menu_config(), 0});
    // The writer sets no opened-folders key for an empty list, so the template has to add it here.
    template_value[std::string(kFileMenuOpenedFoldersKey)] = Json::array();
    return template_value;
}

// True for an empty line too, so callers test for blank lines first.
bool is_separator_line(std::string_view line) {
    return std::ranges::all_of(line, [](char c) { return c == '-'; });
}

}  // namespace

FileMenuSettings default_file_menu_config() {
    return FileMenuSettings{};
}

FileMenuSettings clone_file_menu_config(const FileMenuSettings& settings) {
    return settings;
}

FileMenuSettingsField file_menu_settings_field_id(std::string_view key) {
    // The settings fields lead the record's field list; the opened folders follow them.
    const auto position = file_menu_settings_field_position(key);
    // Ignored doubles as the upper bound: an unknown key and a field at or after that position
    // both map to it.
    if (!position || *position >= static_cast<std::size_t>(FileMenuSettingsField::Ignored)) {
        return FileMenuSettingsField::Ignored;
    }
    // The cast holds only while the enumerators stand in the same order as the record's leading
    // fields.
    return static_cast<FileMenuSettingsField>(*position);
}

// A missing config file is not an error: it yields the defaults at version 0, so the first load
// also looks for the legacy file and writes the config file. A failure in any step, that save
// included, fails the whole load.
Expected<LoadedFileMenuConfig, std::string> load_file_menu_config(
    const std::filesystem::path& config_path, const std::filesystem::path& legacy_path) {
    auto loaded = load_config_json_file(config_path);
    if (!loaded) {
        return std::unexpected(std::move(loaded.error()));
    }

    LoadedFileMenuConfig result{default_file_menu_config(), {}};
    std::uint32_t version = 0;
    if (loaded->has_value()) {
        auto normalized = normalize_config_json(config_file_name(config_path), "", **loaded,
                                                persisted_file_menu_template());
        if (!normalized) {
            return std::unexpected(std::move(normalized.error()));
        }
        auto settings = read_file_menu_settings(*normalized);
        if (!settings) {
            return std::unexpected(
                config_fields_incompatible_message(config_path, settings.error()));
        }
        auto stored_version = read_paths_version(*normalized);
        if (!stored_version) {
            return std::unexpected(
                config_fields_incompatible_message(config_path, stored_version.error()));
        }
        result.settings = std::move(*settings);
        version = *stored_version;
    }
    // Tested before anything is written, so a file with a newer version is left as it is.
    if (version > kFileMenuPathsVersion) {
        return std::unexpected("Unsupported file-menu storage version: " + std::to_string(version));
    }

    result.paths.lines = split_custom_path_text(result.settings.files);
    result.paths.opened_folders = result.settings.opened_folders;

    if (version == 0) {
        auto legacy = load_legacy_paths(legacy_path);
        if (!legacy) {
            return std::unexpected(std::move(legacy.error()));
        }
        if (legacy->has_value()) {
            // The earlier file's lists replace the ones of Files as they stand.
            result.paths = std::move(**legacy);
        }
        // Saving at the current version keeps later loads from reading the legacy file again and
        // overriding newer edits. The settings may still hold the old lists here, since the save
        // takes both lists from the paths.
        if (auto saved = save_file_menu_config(result.paths, result.settings, config_path);
            !saved) {
            return std::unexpected(std::move(saved.error()));
        }
    }

    // Rebuilt so that settings and paths agree: a Files text of "a", a blank line and " b " comes
    // back as "a\r\nb".
    result.settings.files = join_custom_path_lines(result.paths.lines);
    result.settings.opened_folders = result.paths.opened_folders;
    return result;
}

Expected<void, std::string> save_file_menu_config(const FileMenuPaths& paths,
                                                  const FileMenuSettings& settings,
                                                  const std::filesystem::path& config_path) {
    // The lists inside the given settings are ignored; those of the paths replace them in this
    // copy.
    PersistedFileMenu persisted{clone_file_menu_config(settings), kFileMenuPathsVersion};
    persisted.settings.files = join_custom_path_lines(paths.lines);
    persisted.settings.opened_folders = paths.opened_folders;
    const std::array<ConfigFileWrite, 1> batch{
        ConfigFileWrite{config_path, write_file_menu_config_json(persisted)}};
    return save_config_files(batch);
}

Json write_file_menu_config_json(const PersistedFileMenu& persisted) {
    FileMenuSettings settings = persisted.settings;
    // The folders are taken out before the settings are turned into JSON, and their key is set
    // below only when there are some.
    std::vector<std::string> opened_folders = std::move(settings.opened_folders);
    settings.opened_folders.clear();
    Json object = file_menu_settings_to_json(settings);
    object[std::string(kFileMenuPathsVersionKey)] = persisted.custom_paths_version;
    if (!opened_folders.empty()) {
        object[std::string(kFileMenuOpenedFoldersKey)] = std::move(opened_folders);
    }
    return object;
}

// Strips white space, then all quotes at both ends, then the white space they enclosed: `" C:\a b
// "` becomes `C:\a b`. Text made only of quotes becomes empty.
std::string clean_custom_path(std::string_view text) {
    std::string_view cleaned = trim_unicode(text);
    while (!cleaned.empty() && cleaned.front() == '"') {
        cleaned.remove_prefix(1);
    }
    while (!cleaned.empty() && cleaned.back() == '"') {
        cleaned.remove_suffix(1);
    }
    return std::string(trim_unicode(cleaned));
}

// Letter case is ignored for ASCII only: "C:\Docs" equals " c:\docs", but "É" and "é" differ.
// Quotes count as part of the path.
bool custom_path_equals(std::string_view a, std::string_view b) {
    return equals_ascii_ci(trim_unicode(a), trim_unicode(b));
}

std::string join_custom_path_lines(const std::vector<std::string>& lines) {
    return join(lines, "\r\n");
}

// Drops blank lines only; duplicates, comment lines and separators stay, in their order.
std::vector<std::string> normalize_path_lines(std::span<const std::string> lines) {
    std::vector<std::string> normalized;
    for (const auto& line : lines) {
        const std::string_view trimmed = trim_unicode(line);
        if (!trimmed.empty()) {
            normalized.emplace_back(trimmed);
        }
    }
    return normalized;
}

std::vector<std::string> split_custom_path_text(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    // Start may equal the size, as after a final line break; the piece is then empty and is
    // skipped.
    while (start <= text.size()) {
        // Without a further break, find gives npos; capping it at the size makes the next start
        // size + 1 and ends the loop, where npos + 1 would wrap to 0 and start over.
        const std::size_t end = std::min(text.find('\n', start), text.size());
        // Breaking at '\n' leaves the '\r' of a "\r\n" on the line, and the trim removes it.
        const std::string_view trimmed = trim_unicode(text.substr(start, end - start));
        if (!trimmed.empty()) {
            lines.emplace_back(trimmed);
        }
        start = end + 1;
    }
    return lines;
}

void assign_trimmed_lines(std::vector<std::string>& lines, std::span<const std::string> texts) {
    // The new list is complete before the assignment, so the texts may be a view of the same
    // lines.
    lines = normalize_path_lines(texts);
}

// Gives only the lines that name a path: from "# work", "---" and " C:\a " just "C:\a" remains.
// The stored lines keep the comments and separators.
std::vector<std::string> parse_custom_path_lines(std::span<const std::string> lines) {
    std::vector<std::string> entries;
    for (const auto& line : lines) {
        const std::string_view trimmed = trim_unicode(line);
        if (trimmed.empty() || trimmed.front() == '#' || is_separator_line(trimmed)) {
            continue;
        }
        entries.emplace_back(trimmed);
    }
    return entries;
}

// False, with the lines unchanged, when nothing is left after cleaning or the path is already an
// entry: with "C:\Docs" stored, a quoted "c:\docs" is not added.
bool add_custom_path_line(FileMenuPaths& paths, std::string_view path) {
    std::string cleaned = clean_custom_path(path);
    if (cleaned.empty()) {
        return false;
    }
    const auto entries = parse_custom_path_lines(paths.lines);
    if (std::ranges::any_of(entries, [&](const std::string& entry) {
            return custom_path_equals(entry, cleaned);
        })) {
        return false;
    }
    paths.lines.push_back(std::move(cleaned));
    return true;
}

// Removes every equal line, not just the first, and compares with the raw lines, so a comment or
// separator line can be removed by its own text.
bool remove_custom_path_lines(FileMenuPaths& paths, std::string_view path) {
    const auto removed = std::erase_if(
        paths.lines, [&](const std::string& line) { return custom_path_equals(line, path); });
    return removed > 0;
}

// Swaps the first equal line with the one delta places away; the lines between stay put, so moving
// a by 2 in a, b, c gives c, b, a. Comments and separators count as places.
bool move_custom_path_line(FileMenuPaths& paths, std::string_view path, std::int32_t delta) {
    const auto found = std::ranges::find_if(
        paths.lines, [&](const std::string& line) { return custom_path_equals(line, path); });
    if (found == paths.lines.end()) {
        return false;
    }
    const auto index = static_cast<std::int64_t>(found - paths.lines.begin());
    // Computed in 64 bits so that a large delta cannot overflow; a target outside the list is
    // refused, not clamped.
    const std::int64_t target = index + delta;
    if (target < 0 || target >= static_cast<std::int64_t>(paths.lines.size())) {
        return false;
    }
    std::swap(paths.lines[static_cast<std::size_t>(index)],
              paths.lines[static_cast<std::size_t>(target)]);
    return true;
}

// Gives both views of one list: "lines" as stored, for editing, and "paths" without comments and
// separators.
Json list_file_menu_custom_paths(const FileMenuPaths& paths) {
    Json object = Json::object();
    object["lines"] = paths.lines;
    object["paths"] = parse_custom_path_lines(paths.lines);
    return object;
}

Json list_opened_folder_entries(const FileMenuPaths& paths) {
    Json object = list_file_menu_custom_paths(paths);
    object["openedFolders"] = paths.opened_folders;
    return object;
}

}  // namespace qm
