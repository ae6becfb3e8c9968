#pragma once
// FileMenuConfig.json as the file menu keeps it: its settings, its custom path lines (paths,
// "#" comments and "---" separators shown at the menu's root) and its list of opened folders,
// with the storage version and the one-time migration from the earlier separate file
// FileMenuCustomPaths.json. Pure file reading and writing; the host operations that change the
// lists live in core/shell/service.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/config/records/global_config.h"
#include "core/util/json.h"

namespace qm {

// The file names in the configuration folder.
inline constexpr std::string_view kFileMenuConfigFile = "FileMenuConfig.json";
inline constexpr std::string_view kFileMenuLegacyPathsFile = "FileMenuCustomPaths.json";
// The key of the storage version; a file without it is version 0 and is migrated once.
inline constexpr std::string_view kFileMenuPathsVersionKey = "CorvoCustomPathsVersion";
// The storage version every save writes.
inline constexpr std::uint32_t kFileMenuPathsVersion = 1;

// The file menu's own lists, kept with its settings in FileMenuConfig.json.
struct FileMenuPaths {
    std::vector<std::string> lines;           // custom path lines in menu order
    std::vector<std::string> opened_folders;  // stored under kFileMenuOpenedFoldersKey
    bool operator==(const FileMenuPaths&) const = default;
};

// The root object of FileMenuConfig.json: the settings (their opened_folders is the stored
// list) and the storage version.
struct PersistedFileMenu {
    FileMenuSettings settings;
    std::uint32_t custom_paths_version = kFileMenuPathsVersion;
    bool operator==(const PersistedFileMenu&) const = default;
};

// What a load gives: the settings (Files = the lines joined with CR LF, opened_folders = the
// paths' list) and the lists.
struct LoadedFileMenuConfig {
    FileMenuSettings settings;
    FileMenuPaths paths;
    bool operator==(const LoadedFileMenuConfig&) const = default;
};

// The settings fields by their exact JSON key; Ignored for any other key.
enum class FileMenuSettingsField : std::uint8_t {
    ExpandOpenedFolder = 0,
    Files = 1,
    FileSortType = 2,
    ShowType = 3,
    ShowExtension = 4,
    FileSearchParttern = 5,
    ShowHiddenFiles = 6,
    SplitDirAndFile = 7,
    Ignored = 8,
};

// The default settings (also the value of every key a file lacks).
FileMenuSettings default_file_menu_config();
// An independent copy: operations change copies and publish them only after a successful save.
FileMenuSettings clone_file_menu_config(const FileMenuSettings& settings);
// The field a key names, matched exactly and case-sensitively.
FileMenuSettingsField file_menu_settings_field_id(std::string_view key);

// Reads FileMenuConfig.json (config_path) through the compatibility pass; a file of version 0
// (or none) takes its lists from the legacy file when that exists and is saved at once as
// version 1. Any unreadable, invalid or incompatible file, a version above 1 or a failed
// migration save gives the message and nothing is overwritten with defaults.
Expected<LoadedFileMenuConfig, std::string> load_file_menu_config(
    const std::filesystem::path& config_path, const std::filesystem::path& legacy_path);

// Writes the settings with Files = the lines joined with CR LF, the paths' opened folders and
// version 1, merged into the stored file (keys it does not know stay). All or nothing.
Expected<void, std::string> save_file_menu_config(const FileMenuPaths& paths,
                                                  const FileMenuSettings& settings,
                                                  const std::filesystem::path& config_path);

// The JSON form of a PersistedFileMenu: the eight settings keys, the version, then the opened
// folders only when there are any.
Json write_file_menu_config_json(const PersistedFileMenu& persisted);

// Line text --------------------------------------------------------------------------------

// The text trimmed of Unicode white space, stripped of every double quote at both ends and
// trimmed again: how a path given by the user is cleaned before it is compared or stored.
std::string clean_custom_path(std::string_view text);
// Whether two lines name the same path: both trimmed, ASCII letters compared case-blind, every
// other byte exactly.
bool custom_path_equals(std::string_view a, std::string_view b);
// The lines joined with CR LF, no trailing line break (the Files text).
std::string join_custom_path_lines(const std::vector<std::string>& lines);
// Every line trimmed of Unicode white space, empty lines dropped, order kept.
std::vector<std::string> normalize_path_lines(std::span<const std::string> lines);
// A Files text split at line feeds, each part trimmed (a CR before the LF goes with it),
// empty parts dropped.
std::vector<std::string> split_custom_path_text(std::string_view text);
// Replaces `lines` with the trimmed, non-empty texts in order.
void assign_trimmed_lines(std::vector<std::string>& lines, std::span<const std::string> texts);

// The entries of the lines: each trimmed; empty lines, "#" comments and lines made only of "-"
// (separators) skipped.
std::vector<std::string> parse_custom_path_lines(std::span<const std::string> lines);

// Appends the cleaned path as the last line unless it is empty or already an entry; true when
// a line was appended. Comments and separators are not compared ("---" is appended).
bool add_custom_path_line(FileMenuPaths& paths, std::string_view path);
// Removes every line (entries, comments and separators alike) equal to the path; true when at
// least one went.
bool remove_custom_path_lines(FileMenuPaths& paths, std::string_view path);
// Swaps the first line equal to the path with the line `delta` places away (negative: towards
// the top); false when no line matches or the target lies beyond either end.
bool move_custom_path_line(FileMenuPaths& paths, std::string_view path, std::int32_t delta);

// JSON forms ---------------------------------------------------------------------------------

// {"lines": [every line], "paths": [the entries]}.
Json list_file_menu_custom_paths(const FileMenuPaths& paths);
// The path list plus "openedFolders": [the stored list].
Json list_opened_folder_entries(const FileMenuPaths& paths);

}  // namespace qm
