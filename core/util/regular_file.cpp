#include "core/util/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <new>
#include <stdexcept>

#include "core/util/atomic_file.h"

namespace qm {
namespace {

constexpr std::size_t kPiece = 65536;

// One read, repeated when the system interrupted it.
ssize_t read_some(int fd, char* into, std::size_t count) {
    for (;;) {
        const ssize_t got = ::read(fd, into, count);
        if (got >= 0 || errno != EINTR) {
            return got;
        }
    }
}

// Appends to `out` until the end of the file or until `limit` bytes are held, in pieces, so
// that a file longer than it claims costs no more than the limit. The error number of a failed
// read; 0 once done. `at_end` tells whether the end was seen.
int read_up_to(int fd, std::uint64_t limit, std::string& out, bool& at_end) {
    at_end = false;
    while (out.size() < limit) {
        const std::size_t have = out.size();
        const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(kPiece, limit - have));
        out.resize(have + want);
        const ssize_t got = read_some(fd, out.data() + have, want);
        if (got < 0) {
            const int error = errno;
            out.resize(have);
            return error;
        }
        out.resize(have + static_cast<std::size_t>(got));
        if (got == 0) {
            at_end = true;
            return 0;
        }
    }
    return 0;
}

FileReadError open_refusal(int error) {
    switch (error) {
        case ENOENT:
        case ENOTDIR:
            return {FileReadRefusal::Missing, error};
        case EISDIR:
            return {FileReadRefusal::Folder, 0};
        case kNotRegularFileError:
            return {FileReadRefusal::NotRegular, 0};
        default:
            return {FileReadRefusal::Unreadable, error};
    }
}

}  // namespace

Expected<UniqueFd, int> open_regular_file(const std::filesystem::path& path) {
    // O_NONBLOCK lets the open of a FIFO return at once so that fstat can refuse it; on a
    // regular file the flag changes nothing.
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (!fd) {
        // A socket cannot be opened at all (ENXIO), nor a device without its driver (ENXIO,
        // ENODEV): neither is ever a regular file.
        const int error = errno;
        return std::unexpected(error == ENXIO || error == ENODEV ? kNotRegularFileError : error);
    }
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) {
        return std::unexpected(errno);
    }
    if (S_ISDIR(info.st_mode)) {
        return std::unexpected(EISDIR);
    }
    if (!S_ISREG(info.st_mode)) {
        return std::unexpected(kNotRegularFileError);
    }
    return fd;
}

std::string regular_file_error_text(int error) {
    return error == kNotRegularFileError ? std::string("not a regular file") : os_error_text(error);
}

std::string file_read_error_text(const FileReadError& error, std::uint64_t max_bytes) {
    switch (error.refusal) {
        case FileReadRefusal::Folder:
            return "is a folder";
        case FileReadRefusal::NotRegular:
            return "not a regular file";
        case FileReadRefusal::TooLarge:
            return "larger than " + std::to_string(max_bytes) + " bytes";
        case FileReadRefusal::Missing:
        case FileReadRefusal::Unreadable:
            break;
    }
    return os_error_text(error.error);
}

Expected<std::string, FileReadError> read_open_regular_file(int fd, std::uint64_t max_bytes) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        return std::unexpected(FileReadError{FileReadRefusal::Unreadable, errno});
    }
    if (!S_ISREG(info.st_mode)) {
        return std::unexpected(FileReadError{
            S_ISDIR(info.st_mode) ? FileReadRefusal::Folder : FileReadRefusal::NotRegular, 0});
    }
    // A sparse file claims its size without the disk holding it: the size alone refuses it.
    if (static_cast<std::uint64_t>(info.st_size) > max_bytes) {
        return std::unexpected(FileReadError{FileReadRefusal::TooLarge, 0});
    }
    std::string bytes;
    try {
        // The kernel's own files report a size of 0 and are read to their end all the same.
        bytes.reserve(static_cast<std::size_t>(info.st_size));
        bool at_end = false;
        if (const int error = read_up_to(fd, max_bytes, bytes, at_end); error != 0) {
            return std::unexpected(FileReadError{FileReadRefusal::Unreadable, error});
        }
        if (!at_end) {
            // The bound is read: a byte more means the file grew past it since its size was
            // read. Eight bytes, as the kernel's record files read only whole records.
            char probe[8];
            const ssize_t got = read_some(fd, probe, sizeof probe);
            if (got < 0) {
                return std::unexpected(FileReadError{FileReadRefusal::Unreadable, errno});
            }
            if (got > 0) {
                return std::unexpected(FileReadError{FileReadRefusal::TooLarge, 0});
            }
        }
    } catch (const std::bad_alloc&) {
        return std::unexpected(FileReadError{FileReadRefusal::Unreadable, ENOMEM});
    } catch (const std::length_error&) {
        return std::unexpected(FileReadError{FileReadRefusal::Unreadable, ENOMEM});
    }
    return bytes;
}

Expected<std::string, FileReadError> read_regular_file(const std::filesystem::path& path,
                                                       std::uint64_t max_bytes) {
    auto fd = open_regular_file(path);
    if (!fd) {
        return std::unexpected(open_refusal(fd.error()));
    }
    return read_open_regular_file(fd->get(), max_bytes);
}

Expected<std::string, std::string> read_regular_file_head(const std::filesystem::path& path,
                                                          std::size_t count) {
    auto fd = open_regular_file(path);
    if (!fd) {
        return std::unexpected(regular_file_error_text(fd.error()));
    }
    std::string head;
    bool at_end = false;
    if (const int error = read_up_to(fd->get(), count, head, at_end); error != 0) {
        return std::unexpected(os_error_text(error));
    }
    return head;
}

}  // namespace qm
