#include "core/menu/files/bounded_probe.h"

#include <sys/stat.h>

#include "core/menu/files/path_presentation.h"

namespace qm::menu_files {

namespace {

bool has_nul(const std::string& path) {
    return path.find('\0') != std::string::npos;
}

}  // namespace

bool path_exists_now(const std::string& path) {
    if (path.empty() || has_nul(path)) {
        return false;
    }
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

bool is_directory_now(const std::string& path) {
    if (path.empty() || has_nul(path)) {
        return false;
    }
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool is_regular_file_now(const std::string& path) {
    if (path.empty() || has_nul(path)) {
        return false;
    }
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

PathState probe_path_state(std::string_view path, std::chrono::milliseconds bound) {
    if (path.empty()) {
        return PathState::Missing;
    }
    auto answer =
        ask_bounded<bool>(bound, [copy = std::string(path)] { return path_exists_now(copy); });
    if (!answer) {
        return PathState::Unknown;
    }
    return *answer ? PathState::Present : PathState::Missing;
}

bool probe_path_exists(std::string_view path, std::chrono::milliseconds bound) {
    if (path.empty()) {
        return false;
    }
    return ask_bounded<bool>(bound, [copy = std::string(path)] { return path_exists_now(copy); })
        .value_or(false);
}

bool probe_is_directory(std::string_view path, std::chrono::milliseconds bound) {
    if (path.empty()) {
        return false;
    }
    return ask_bounded<bool>(bound, [copy = std::string(path)] { return is_directory_now(copy); })
        .value_or(false);
}

bool probe_is_file(std::string_view path, std::chrono::milliseconds bound) {
    if (path.empty()) {
        return false;
    }
    return ask_bounded<bool>(bound,
                             [copy = std::string(path)] { return is_regular_file_now(copy); })
        .value_or(false);
}

bool probe_is_hidden(std::string_view path, std::chrono::milliseconds bound) {
    return ask_bounded<bool>(bound, [copy = std::string(path)] { return is_hidden_path(copy); })
        .value_or(false);
}

}  // namespace qm::menu_files
