#pragma once
// Starting the program at sign-in: one XDG autostart entry ($XDG_CONFIG_HOME/autostart, else
// ~/.config/autostart) that runs the running executable with --background, written when the
// setting is on and removed when it is off; in both cases the entry an earlier build of the
// desktop program wrote under another name is removed first. The entry is replaced atomically
// and gets the mode the user's umask gives a new file.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/util/expected.h"

namespace qm {

inline constexpr std::string_view kStartupEntryName = "Galvorine.StowLark";
inline constexpr std::string_view kLegacyStartupEntryName = "Galvorine.StowLark.Tauri";
// The prefix of the one warning a failed sync logs.
inline constexpr std::string_view kStartupSyncFailure =
    "Failed to sync the autostart entry: ";
inline constexpr std::string_view kEmptyStartupPath =
    "Cannot enable startup because process path is empty.";

// The autostart folder the environment names: $XDG_CONFIG_HOME/autostart when that variable
// holds an absolute path, else $HOME/.config/autostart; none without either.
std::optional<std::filesystem::path> autostart_folder(
    const std::function<std::optional<std::string>(std::string_view)>& variable);

// The entry's file name for an entry name ("NAME.desktop").
std::string startup_entry_file(std::string_view name);

// The entry's text for the executable: a desktop entry whose Exec line quotes the path (so
// blanks, quotes, backslashes, "$", "`" and "%" stay part of it) and adds --background.
std::string startup_entry_text(std::string_view executable);

// Brings the folder in line with the setting; the error text when something failed (a removal
// of an absent entry is no failure). `executable` is asked only when `enabled`.
std::optional<std::string> sync_startup_entry(
    bool enabled, const std::optional<std::filesystem::path>& folder,
    const std::function<Expected<std::string, std::string>()>& executable);

}  // namespace qm
