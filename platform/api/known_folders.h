#pragma once
// The user's folders that the data location code asks the system for, in their Linux meaning:
// the local application-data folder (XDG data home), the Documents folder (XDG user dirs) and
// the folder of the running program.

#include <filesystem>
#include <optional>
#include <string>

#include "core/util/expected.h"
#include "platform/api/environment.h"

namespace qm::platform {

// The local application-data folder: $LOCALAPPDATA when set and not empty, else
// $XDG_DATA_HOME when it is an absolute path, else $HOME/.local/share; none when HOME is not
// set either.
std::optional<std::filesystem::path> local_app_data_folder(const Environment& env);

// The Documents folder: XDG_DOCUMENTS_DIR of user-dirs.dirs in $XDG_CONFIG_HOME (when absolute)
// or $HOME/.config, as "$HOME/..." or an absolute path, else $HOME/Documents. Fails with a text
// when HOME is needed but not set, or when user-dirs.dirs exists but cannot be read.
Expected<std::filesystem::path, std::string> documents_folder(const Environment& env);

// The path of the running program's executable; none when the system cannot tell it.
std::optional<std::filesystem::path> running_executable_path();

}  // namespace qm::platform
