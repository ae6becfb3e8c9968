#pragma once
// Which folder is the data root: the override variable, else the data-root file, else the
// older edition's data folder, else the built-in default folder. The first decision taken
// without a data-root file is pinned in that file. Also the rules every folder must pass
// before it may become the data root, and the path comparison all of this uses.
// Messages are fixed Chinese texts (except data_folder_place_unknown_text(), in the UI language).

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/config/data_layout.h"
#include "core/util/expected.h"
#include "platform/api/environment.h"

namespace qm {

// The built-in default data folder, under the local application-data folder.
inline constexpr std::string_view kDefaultDataFolderName = "StowLark";
// The variable that overrides every other choice of the data root.
inline constexpr std::string_view kDataRootOverrideVariable = "STOWLARK_HOST_DATA_ROOT";
// The older edition's variable naming its data folder.
inline constexpr std::string_view kLegacyDataRootVariable = "QUILLMARSH_DATA_ROOT";
// The data-root file, inside the default root.
inline constexpr std::string_view kDataRootFileName = "application-data-root.json";

// What data-root decisions read from the environment. The host keeps a copy.
struct DataLocationSettings {
    // The local application-data folder joined with "StowLark"; none when that folder is
    // unknown (LOCALAPPDATA, XDG_DATA_HOME and HOME all unset).
    std::optional<std::filesystem::path> default_root;
    // The folder of the running executable; none when it cannot be told.
    std::optional<std::filesystem::path> program_folder;
    // STOWLARK_HOST_DATA_ROOT trimmed; none when unset, not valid UTF-8 or blank.
    std::optional<std::string> override_root;
    // QUILLMARSH_DATA_ROOT trimmed; none when unset, not valid UTF-8 or blank.
    std::optional<std::string> legacy_root_variable;
    // The user's Documents folder, or why it cannot be told.
    Expected<std::filesystem::path, std::string> documents_folder;
    // The data root the command line named (--data-root); it decides the folder at every start,
    // so the form cannot move it.
    std::optional<std::filesystem::path> command_line_root;
};

// Reads the settings from the environment; `executable` is the running program's path.
DataLocationSettings data_location_settings_from_env(
    const platform::Environment& env, const std::optional<std::filesystem::path>& executable);

// What the data-root file says.
struct DataRootConfig {
    std::filesystem::path path;  // trimmed, not yet validated
    bool use_default = false;    // the path is the built-in default root

    bool operator==(const DataRootConfig&) const = default;
};

// The data-root file's path, or data_folder_place_unknown_text().
Expected<std::filesystem::path, std::string> data_root_config_path(
    const DataLocationSettings& settings);

// Reads the data-root file: none when it does not exist, else its content or what is wrong.
Expected<std::optional<DataRootConfig>, std::string> read_data_root_config(
    const DataLocationSettings& settings);

// The normalised absolute folder a path names, when it may become the data root: absolute,
// not in the sibling edition's folder, not the program's folder or inside it. Else the reason.
Expected<std::filesystem::path, std::string> validate_data_folder(
    const DataLocationSettings& settings, std::string_view path);

// The existing part of the folder resolved by the system (links followed), with the names
// that do not exist yet appended again.
Expected<std::filesystem::path, std::string> canonicalize_existing_prefix(
    const std::filesystem::path& path);

// Whether two paths name the same folder by their comparison keys: trailing separators
// ignored; Windows-style paths also ignore letter case, the separator kind and "\\?\".
bool same_data_path(const std::filesystem::path& a, const std::filesystem::path& b);
// Whether `child` is `parent` or lies under it, by the same keys.
bool is_same_or_inside(const std::filesystem::path& child, const std::filesystem::path& parent);

// Where the older edition may keep its data.
struct LegacyLocations {
    std::optional<std::string> environment_root;  // QUILLMARSH_DATA_ROOT
    std::filesystem::path older_data_root_file;   // <parent of default root>/Quillmarsh/...
    // <Documents>/Ulvoran/Orustld, or why the Documents folder cannot be told.
    Expected<std::filesystem::path, std::string> documents_candidate;
    std::filesystem::path older_default_folder;  // <parent of default root>/Quillmarsh/userdata
};

// The older edition's locations, derived from the default root's parent folder.
Expected<LegacyLocations, std::string> legacy_locations_for(const DataLocationSettings& settings);

// The older edition's data root: QUILLMARSH_DATA_ROOT alone when set, else the older
// data-root file's folder when it holds userdata.db, else the Documents candidate or the older
// default folder, whichever first holds userdata.db. None when nothing is found.
Expected<std::optional<std::filesystem::path>, std::string> find_legacy_data_root(
    const LegacyLocations& locations);

// Whether the folder holds a userdata.db file.
Expected<bool, std::string> legacy_folder_has_database(const std::filesystem::path& folder);

// Succeeds when the folder holds a userdata.db that can be opened for reading.
Expected<void, std::string> check_legacy_data_folder(const std::filesystem::path& folder);

// The older edition's root, validated and with a readable database; none when not found.
Expected<std::optional<std::filesystem::path>, std::string> detect_legacy_data_root(
    const DataLocationSettings& settings);

// Whether two folders are the same data folder once validated and resolved; false when
// either cannot be validated.
bool is_same_data_folder(const DataLocationSettings& settings, const std::filesystem::path& a,
                         const std::filesystem::path& b);

// Writes the data-root file: `dataRoot` with the folder's text, then `useDefault` when given.
Expected<void, std::string> write_data_root_config(const DataLocationSettings& settings,
                                                   const std::filesystem::path& root,
                                                   std::optional<bool> use_default);

// Decides the data root at start-up (writing the data-root file on the first start) and
// returns its layout. The folders are not created here.
Expected<DataLayout, DataLocationError> resolve_data_root(const DataLocationSettings& settings);

}  // namespace qm
