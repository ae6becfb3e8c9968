#pragma once
// Opening and reading a file the user or a peer named: only a regular file is read, checked on
// the open descriptor, and the open never waits on whatever else the name stands for (a FIFO
// nobody writes to would hold the open forever, a device the read). A symbolic link is followed,
// as a name the user gave means. Every read has a bound: a file whose size is past it is refused
// before a byte is read, and one that grows past it while read is refused at the first byte
// beyond it, so no more than the bound is ever held.

#include <cstddef>
#include <cstdint>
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

// Why a bounded read gave no bytes.
enum class FileReadRefusal : std::uint8_t {
    Missing,     // nothing at the path (or a part of it is not a folder)
    Folder,      // a folder
    NotRegular,  // a FIFO, device or socket
    TooLarge,    // more bytes than the bound, before or while it was read
    Unreadable,  // any other error of the open, the size or the read
};

struct FileReadError {
    FileReadRefusal refusal = FileReadRefusal::Unreadable;
    // The system's error number for Missing and Unreadable; 0 otherwise.
    int error = 0;
};

// The refusal's text for logs and replies that are not shown as the UI's own: "not a regular
// file", "is a folder", "larger than N bytes" or the system's text.
std::string file_read_error_text(const FileReadError& error, std::uint64_t max_bytes);

// The whole of the regular file open on `fd`, at most `max_bytes`: refused as TooLarge when its
// size is past the bound (nothing read) or when a byte beyond the bound is there once the bound
// is read. Reads from the descriptor's current offset.
Expected<std::string, FileReadError> read_open_regular_file(int fd, std::uint64_t max_bytes);

// open_regular_file, then read_open_regular_file.
Expected<std::string, FileReadError> read_regular_file(const std::filesystem::path& path,
                                                       std::uint64_t max_bytes);

// At most `count` bytes from the start of the regular file at the path; else the error's text.
Expected<std::string, std::string> read_regular_file_head(const std::filesystem::path& path,
                                                          std::size_t count);

}  // namespace qm
