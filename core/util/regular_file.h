#pragma once
// Opening a file the user or a peer named, for reading: only a regular file is read, and the
// open never waits on whatever else the name stands for (a FIFO nobody writes to would hold the
// open forever, a device the read). A symbolic link is followed, as a name the user gave means.

#include <cstddef>
#include <filesystem>
#include <string>

#include "core/util/expected.h"
#include "core/util/unique_fd.h"

namespace qm {

// The error of a name that stands for a FIFO, a device or a socket.
inline constexpr int kNotRegularFileError = -1;

// The regular file at the path, open for reading (close-on-exec, never a controlling terminal);
// else the error number: the system's, EISDIR for a folder, kNotRegularFileError for the rest.
Expected<UniqueFd, int> open_regular_file(const std::filesystem::path& path);

// What an error of open_regular_file says: "not a regular file", or the system's text.
std::string regular_file_error_text(int error);

// At most `count` bytes from the start of the regular file at the path; else the error's text.
Expected<std::string, std::string> read_regular_file_head(const std::filesystem::path& path,
                                                          std::size_t count);

}  // namespace qm
