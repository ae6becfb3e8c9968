#include "core/util/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "core/util/atomic_file.h"

namespace qm {

Expected<UniqueFd, int> open_regular_file(const std::filesystem::path& path) {
    // O_NONBLOCK lets the open of a FIFO return at once so that fstat can refuse it; on a
    // regular file the flag changes nothing.
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (!fd) {
        return std::unexpected(errno);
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

Expected<std::string, std::string> read_regular_file_head(const std::filesystem::path& path,
                                                          std::size_t count) {
    auto fd = open_regular_file(path);
    if (!fd) {
        return std::unexpected(regular_file_error_text(fd.error()));
    }
    std::string head(count, '\0');
    std::size_t have = 0;
    while (have < count) {
        const ssize_t got = ::read(fd->get(), head.data() + have, count - have);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return std::unexpected(os_error_text(errno));
        }
        if (got == 0) {
            break;
        }
        have += static_cast<std::size_t>(got);
    }
    head.resize(have);
    return head;
}

}  // namespace qm
