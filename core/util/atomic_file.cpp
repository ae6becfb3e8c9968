#include "core/util/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <system_error>
#include <thread>

#include "core/util/expected.h"
#include "core/util/file_modes.h"
#include "core/util/regular_file.h"
#include "core/util/system_error_text.h"
#include "core/util/unique_fd.h"
#include "core/util/uuid.h"

namespace qm {
namespace {

constexpr int kMaxNameAttempts = 100;
constexpr std::string_view kNameAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

std::string random_temp_name() {
    unsigned char random[6];
    fill_system_random(random, sizeof random);
    std::string name = ".tmp";
    for (const unsigned char byte : random) {
        name.push_back(kNameAlphabet[byte % kNameAlphabet.size()]);
    }
    return name;
}

// Writes every byte, resuming after short writes and interruptions; 0 or the error number.
int write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return 0;
}

// The rename itself is atomic, but the new directory entry reaches the disk only when the
// folder is flushed; a failure here leaves a correct file and is not reported.
void flush_folder(const std::filesystem::path& file) {
    std::filesystem::path folder = file.parent_path();
    if (folder.empty()) {
        folder = ".";
    }
    const UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd) {
        ::fsync(fd.get());
    }
}

}  // namespace

std::string os_error_text(int error_number) {
    return format_system_error(error_number);
}

Expected<void, std::string> append_rest_of_file(int fd, std::string& out) {
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return std::unexpected(os_error_text(errno));
        }
        if (got == 0) {
            return {};
        }
        out.append(buffer, static_cast<std::size_t>(got));
    }
}

Expected<std::optional<std::string>, std::string> read_file_if_exists(
    const std::filesystem::path& path) {
    auto fd = open_regular_file(path);
    if (!fd) {
        if (fd.error() == ENOENT) {
            return std::optional<std::string>{};
        }
        return std::unexpected(regular_file_error_text(fd.error()));
    }
    std::string content;
    struct stat info {};
    if (::fstat(fd->get(), &info) == 0 && info.st_size > 0) {
        content.reserve(static_cast<std::size_t>(info.st_size));
    }
    QM_TRY(append_rest_of_file(fd->get(), content));
    return std::optional<std::string>{std::move(content)};
}

TempFile::TempFile(TempFile&& other) noexcept
    : path_(std::move(other.path_)), owned_(other.owned_) {
    other.owned_ = false;
}

TempFile& TempFile::operator=(TempFile&& other) noexcept {
    if (this != &other) {
        if (owned_) {
            ::unlink(path_.c_str());
        }
        path_ = std::move(other.path_);
        owned_ = other.owned_;
        other.owned_ = false;
    }
    return *this;
}

TempFile::~TempFile() {
    if (owned_) {
        ::unlink(path_.c_str());
    }
}

Expected<void, std::string> TempFile::remove() {
    if (!owned_) {
        return {};
    }
    if (::unlink(path_.c_str()) != 0 && errno != ENOENT) {
        return std::unexpected(os_error_text(errno));
    }
    owned_ = false;
    return {};
}

Expected<TempFile, std::string> write_temp_file_beside(const std::filesystem::path& target,
                                                       std::string_view bytes) {
    return write_temp_file_filled_by(target, [bytes](int fd) { return write_all(fd, bytes); });
}

Expected<TempFile, std::string> write_temp_file_filled_by(const std::filesystem::path& target,
                                                          const std::function<int(int fd)>& fill) {
    std::filesystem::path folder = target.parent_path();
    if (folder.empty()) {
        folder = ".";
    }
    if (auto made = create_private_folders(folder); !made) {
        return std::unexpected(os_error_text(made.error().value()));
    }

    int fd = -1;
    std::filesystem::path temp_path;
    for (int attempt = 0; attempt < kMaxNameAttempts; ++attempt) {
        temp_path = folder / random_temp_name();
        fd = ::open(temp_path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, kPrivateFileMode);
        if (fd >= 0 || errno != EEXIST) {
            break;
        }
    }
    if (fd < 0) {
        return std::unexpected(os_error_text(errno));
    }
    TempFile temp(temp_path);

    // A new file is private (0600 whatever the umask); a replacement keeps the access rights of
    // the file it replaces, so a private file does not become readable by others through a save.
    int failure = 0;
    struct stat target_info {};
    const mode_t mode = ::stat(target.c_str(), &target_info) == 0 && S_ISREG(target_info.st_mode)
                            ? target_info.st_mode & 07777
                            : kPrivateFileMode;
    if (::fchmod(fd, mode) != 0) {
        failure = errno;
    }
    if (failure == 0) {
        failure = fill(fd);
    }
    if (failure == 0 && ::fsync(fd) != 0) {
        failure = errno;
    }
    if (::close(fd) != 0 && failure == 0) {
        failure = errno;
    }
    if (failure != 0) {
        return std::unexpected(os_error_text(failure));  // the temporary file is dropped
    }
    return temp;
}

ReplaceOps system_replace_ops() {
    return ReplaceOps{
        .move =
            [](const std::filesystem::path& from, const std::filesystem::path& to) {
                return std::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
            },
        .wait = [](std::chrono::milliseconds delay) { std::this_thread::sleep_for(delay); },
    };
}

bool is_retryable_replace_error(int error_number) {
    // Missing rights (EACCES, EPERM) do not pass while we wait, so only a busy file is retried.
    return error_number == EBUSY || error_number == ETXTBSY;
}

Expected<void, std::string> replace_file_with_retry(TempFile& temp,
                                                    const std::filesystem::path& target) {
    return replace_file_with_retry(temp, target, system_replace_ops());
}

Expected<void, std::string> replace_file_with_retry(TempFile& temp,
                                                    const std::filesystem::path& target,
                                                    const ReplaceOps& ops) {
    for (int attempt = 1;; ++attempt) {
        const int error = ops.move(temp.path(), target);
        if (error == 0) {
            temp.keep();  // the file now is the target
            flush_folder(target);
            return {};
        }
        if (!is_retryable_replace_error(error) || attempt >= kReplaceAttempts) {
            return std::unexpected(os_error_text(error));
        }
        ops.wait(kReplaceRetryDelay);
    }
}

Expected<void, std::string> write_file_atomically(const std::filesystem::path& target,
                                                  std::string_view bytes) {
    return write_file_filled_by_atomically(target,
                                           [bytes](int fd) { return write_all(fd, bytes); });
}

Expected<void, std::string> write_file_filled_by_atomically(
    const std::filesystem::path& target, const std::function<int(int fd)>& fill) {
    auto temp = write_temp_file_filled_by(target, fill);
    if (!temp) {
        return std::unexpected(std::move(temp.error()));
    }
    return replace_file_with_retry(*temp, target);
}

}  // namespace qm
