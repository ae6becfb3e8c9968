#include "core/menu/files/bounded_read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "core/util/unique_fd.h"

namespace qm::menu_files {

std::variant<std::string, ReadFailure> read_file_bounded(const std::string& path,
                                                         std::uint64_t max_bytes) {
    if (path.empty() || path.find('\0') != std::string::npos) {
        return ReadFailure::Missing;
    }
    // Non-blocking: opening a FIFO without a writer must not wait.
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (!fd) {
        return errno == ENOENT || errno == ENOTDIR ? ReadFailure::Missing : ReadFailure::Unreadable;
    }
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) {
        return ReadFailure::Unreadable;
    }
    if (!S_ISREG(info.st_mode)) {
        return ReadFailure::NotRegular;
    }
    if (static_cast<std::uint64_t>(info.st_size) > max_bytes) {
        return ReadFailure::TooLarge;
    }
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(info.st_size));
    char buffer[16384];
    while (true) {
        const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return ReadFailure::Unreadable;
        }
        if (got == 0) {
            return bytes;
        }
        if (bytes.size() + static_cast<std::size_t>(got) > max_bytes) {
            return ReadFailure::TooLarge;  // grew past the bound while being read
        }
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
}

}  // namespace qm::menu_files
