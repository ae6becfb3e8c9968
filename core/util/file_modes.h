#pragma once
// Who may read what the program writes. Its data is the user's alone: the folders it makes are
// 0700 and its files 0600 whatever the umask, because the process runs under umask 077 (set first
// thing in main) and, for code that runs without main (the tests, the tools), because the
// functions that make the data root, the store and the program's files give those modes
// themselves. What is made for the user or another program (a report the user asked for, a
// program the user starts) gets the user's own umask instead.

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "core/util/expected.h"

namespace qm {

inline constexpr mode_t kPrivateFolderMode = 0700;
inline constexpr mode_t kPrivateFileMode = 0600;

// Sets the process umask to 077 and keeps the one the process was started with for
// user_umask(). Called once, at the start of main, before any file or thread exists.
void make_new_files_private();

// The umask the user started the process with; the process's current umask when
// make_new_files_private was never called (a test, a tool).
mode_t user_umask();

// Creates a folder and its missing parents, each new one with mode 0700; folders that exist
// keep their mode. The system's error when a folder cannot be made.
Expected<void, std::error_code> create_private_folders(const std::filesystem::path& folder);

// Creates a folder and its missing parents with the modes the user's umask gives new folders
// (0777 & ~user_umask()), for folders the user asked for outside the data root.
Expected<void, std::error_code> create_user_folders(const std::filesystem::path& folder);

// Gives a file made for the user or another program the mode the user's umask gives a new file
// (0666 & ~user_umask()).
Expected<void, std::string> apply_user_file_mode(const std::filesystem::path& file);

}  // namespace qm
