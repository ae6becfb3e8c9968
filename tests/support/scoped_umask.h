#pragma once
// Sets the process umask for one test and puts the old one back afterwards, so that a test can
// show what a mode does not owe to the umask.

#include <sys/stat.h>

#include <filesystem>

#include "core/util/file_modes.h"

namespace qm::test {

class ScopedUmask {
public:
    explicit ScopedUmask(mode_t mask) : old_(::umask(mask)) {}
    ~ScopedUmask() { ::umask(old_); }
    ScopedUmask(const ScopedUmask&) = delete;
    ScopedUmask& operator=(const ScopedUmask&) = delete;

private:
    mode_t old_;
};

// The process as main leaves it for one test: started with `user` as its umask and now running
// under 077 (make_new_files_private); afterwards the umask and the saved one are the test
// binary's own again.
class ScopedPrivateProcess {
public:
    explicit ScopedPrivateProcess(mode_t user) : old_(::umask(user)) { make_new_files_private(); }
    ~ScopedPrivateProcess() {
        ::umask(old_);
        make_new_files_private();
        ::umask(old_);
    }
    ScopedPrivateProcess(const ScopedPrivateProcess&) = delete;
    ScopedPrivateProcess& operator=(const ScopedPrivateProcess&) = delete;

private:
    mode_t old_;
};

// The permission bits of a path, not following a link.
inline mode_t mode_bits(const std::filesystem::path& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

}  // namespace qm::test
