#include "core/util/file_modes.h"

#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <fstream>
#include <string>
#include <vector>

#include "core/util/atomic_file.h"

namespace qm {
namespace {

// The umask the process started with, -1 until main has replaced it. Written once, before any
// thread exists, like the umask itself.
std::atomic<int>& saved_user_umask() {
    static std::atomic<int> saved{-1};
    return saved;
}

// The process's umask as the kernel reports it: umask(2) can only be read by changing it,
// which would widen the mode of a file another thread creates at that moment.
mode_t current_umask() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with("Umask:")) {
            return static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8) & 0777);
        }
    }
    return 022;  // the usual default, should the kernel not say
}

// Makes the missing folders of `folder`, outermost first, each with `mode` exactly (the umask
// does not narrow or widen it).
Expected<void, std::error_code> create_folders_with_mode(const std::filesystem::path& folder,
                                                         mode_t mode) {
    std::vector<std::filesystem::path> missing;
    for (std::filesystem::path at = folder; !at.empty(); at = at.parent_path()) {
        struct stat info {};
        if (::stat(at.c_str(), &info) == 0) {
            if (!S_ISDIR(info.st_mode)) {
                return std::unexpected(std::error_code(ENOTDIR, std::system_category()));
            }
            break;
        }
        if (errno != ENOENT) {
            return std::unexpected(std::error_code(errno, std::system_category()));
        }
        missing.push_back(at);
        if (at == at.parent_path()) {
            break;
        }
    }
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        if (::mkdir(it->c_str(), mode) != 0) {
            if (errno == EEXIST) {
                // made meanwhile by someone else (it keeps its mode), or a dangling link
                struct stat info {};
                if (::stat(it->c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
                    continue;
                }
                return std::unexpected(std::error_code(EEXIST, std::system_category()));
            }
            return std::unexpected(std::error_code(errno, std::system_category()));
        }
        if (::chmod(it->c_str(), mode) != 0) {
            return std::unexpected(std::error_code(errno, std::system_category()));
        }
    }
    return {};
}

}  // namespace

void make_new_files_private() {
    const mode_t user = ::umask(077);
    saved_user_umask().store(static_cast<int>(user));
}

mode_t user_umask() {
    const int saved = saved_user_umask().load();
    return saved >= 0 ? static_cast<mode_t>(saved) : current_umask();
}

Expected<void, std::error_code> create_private_folders(const std::filesystem::path& folder) {
    return create_folders_with_mode(folder, kPrivateFolderMode);
}

Expected<void, std::error_code> create_user_folders(const std::filesystem::path& folder) {
    return create_folders_with_mode(folder, 0777 & ~user_umask());
}

Expected<void, std::string> apply_user_file_mode(const std::filesystem::path& file) {
    if (::chmod(file.c_str(), 0666 & ~user_umask()) != 0) {
        return std::unexpected(os_error_text(errno));
    }
    return {};
}

}  // namespace qm
