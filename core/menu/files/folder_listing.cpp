#include "core/menu/files/folder_listing.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>

#include "core/menu/files/path_presentation.h"
#include "core/util/text.h"
#include "core/util/utf.h"

namespace qm::menu_files {

namespace {

std::int64_t nanos_of(const struct statx_timestamp& stamp) {
    return static_cast<std::int64_t>(stamp.tv_sec) * 1'000'000'000 + stamp.tv_nsec;
}

std::int64_t time_key(const FolderEntry& entry, FolderSortKey key) {
    if (!entry.times) {
        return 0;
    }
    switch (key) {
        case FolderSortKey::Creation:
            return entry.times->creation;
        case FolderSortKey::Access:
            return entry.times->last_access;
        case FolderSortKey::Write:
            return entry.times->last_write;
        default:
            return 0;
    }
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

char fold(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The end of the digit run starting at `at`.
std::size_t digits_end(std::string_view text, std::size_t at) {
    while (at < text.size() && is_digit(text[at])) {
        ++at;
    }
    return at;
}

// -1, 0 or 1 as `a` reads before, like or after `b`: digit runs by their value (leading zeros
// aside), everything else byte by byte with ASCII letters folded.
int compare_reading(std::string_view a, std::string_view b) {
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < a.size() && j < b.size()) {
        if (is_digit(a[i]) && is_digit(b[j])) {
            const std::size_t end_a = digits_end(a, i);
            const std::size_t end_b = digits_end(b, j);
            std::string_view run_a = a.substr(i, end_a - i);
            std::string_view run_b = b.substr(j, end_b - j);
            run_a.remove_prefix(std::min(run_a.find_first_not_of('0'), run_a.size()));
            run_b.remove_prefix(std::min(run_b.find_first_not_of('0'), run_b.size()));
            if (run_a.size() != run_b.size()) {
                return run_a.size() < run_b.size() ? -1 : 1;
            }
            if (const int order = run_a.compare(run_b); order != 0) {
                return order < 0 ? -1 : 1;
            }
            i = end_a;
            j = end_b;
            continue;
        }
        const auto ca = static_cast<unsigned char>(fold(a[i]));
        const auto cb = static_cast<unsigned char>(fold(b[j]));
        if (ca != cb) {
            return ca < cb ? -1 : 1;
        }
        ++i;
        ++j;
    }
    const std::size_t rest_a = a.size() - i;
    const std::size_t rest_b = b.size() - j;
    return rest_a == rest_b ? 0 : (rest_a < rest_b ? -1 : 1);
}

std::string join_path(std::string_view folder, std::string_view name) {
    std::string path(folder);
    if (path.empty() || path.back() != '/') {
        path.push_back('/');
    }
    path.append(name);
    return path;
}

}  // namespace

std::optional<FileTimes> read_file_times(const std::string& path) {
    if (path.empty() || path.find('\0') != std::string::npos) {
        return std::nullopt;
    }
    struct statx info {};
    if (::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW,
                STATX_BTIME | STATX_ATIME | STATX_MTIME, &info) != 0) {
        return std::nullopt;
    }
    FileTimes times;
    if ((info.stx_mask & STATX_BTIME) != 0) {
        times.creation = nanos_of(info.stx_btime);
    }
    times.last_access = nanos_of(info.stx_atime);
    times.last_write = nanos_of(info.stx_mtime);
    return times;
}

FolderSortKey folder_sort_key(std::string_view file_sort_type) {
    const std::string key = ascii_lower(file_sort_type);
    if (key == "name") {
        return FolderSortKey::Name;
    }
    if (key == "createtime") {
        return FolderSortKey::Creation;
    }
    if (key == "accesstime") {
        return FolderSortKey::Access;
    }
    if (key == "edittime") {
        return FolderSortKey::Write;
    }
    return FolderSortKey::Listing;
}

void order_file_entries_by_time(std::vector<FolderEntry>& entries, FolderSortKey key) {
    if (key != FolderSortKey::Creation && key != FolderSortKey::Access &&
        key != FolderSortKey::Write) {
        return;
    }
    std::stable_sort(entries.begin(), entries.end(),
                     [key](const FolderEntry& a, const FolderEntry& b) {
                         return time_key(a, key) > time_key(b, key);
                     });
}

bool name_reads_before(std::string_view a, std::string_view b) {
    const int order = compare_reading(a, b);
    return order != 0 ? order < 0 : a < b;
}

void sort_folder_entries(std::vector<FolderEntry>& entries, FolderSortKey key) {
    // The directory's own order is the file system's (a hash order on most), which no reader
    // can follow: every key starts from the reading order, and the time keys reorder it stably.
    std::vector<std::pair<std::string, FolderEntry>> keyed;
    keyed.reserve(entries.size());
    for (FolderEntry& entry : entries) {
        keyed.emplace_back(path_last_component(entry.path), std::move(entry));
    }
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
        return name_reads_before(a.first, b.first);
    });
    for (std::size_t i = 0; i < keyed.size(); ++i) {
        entries[i] = std::move(keyed[i].second);
    }
    order_file_entries_by_time(entries, key);
}

std::string prepare_name_filter(std::string_view pattern) {
    const std::string_view trimmed = trim_unicode(pattern);
    return trimmed.empty() ? std::string("*") : ascii_lower(trimmed);
}

bool name_matches_filter(std::string_view lowered_name, std::string_view filter) {
    if (filter.starts_with("*.")) {
        return lowered_name.ends_with(filter.substr(1));
    }
    std::string remainder;
    remainder.reserve(filter.size());
    for (char c : filter) {
        if (c != '*') {
            remainder.push_back(c);
        }
    }
    return remainder.empty() || lowered_name.find(remainder) != std::string_view::npos;
}

std::vector<FolderEntry> list_folder_entries(std::string_view folder,
                                             const FileMenuSettings& settings) {
    const std::string folder_text(folder);
    if (folder_text.empty() || folder_text.find('\0') != std::string::npos) {
        return {};
    }
    DIR* dir = ::opendir(folder_text.c_str());
    if (dir == nullptr) {
        return {};
    }
    const std::string filter = prepare_name_filter(settings.file_search_parttern);
    const std::string show_type = ascii_lower(settings.show_type);
    const bool dirs_only = show_type == "dir";
    const bool files_only = show_type == "file";
    const bool split = !dirs_only && !files_only && settings.split_dir_and_file;

    std::vector<FolderEntry> folders;
    std::vector<FolderEntry> files;
    while (const dirent* item = ::readdir(dir)) {
        const std::string_view name = item->d_name;
        if (name == "." || name == "..") {
            continue;
        }
        if (!name_matches_filter(ascii_lower(name), filter)) {
            continue;
        }
        std::string path = join_path(folder_text, name);
        struct statx info {};
        if (::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW,
                    STATX_TYPE | STATX_BTIME | STATX_ATIME | STATX_MTIME, &info) != 0) {
            continue;
        }
        // Hidden: the name starts with a dot. This system has no "system" attribute.
        if (name.starts_with('.') && !settings.show_hidden_files) {
            continue;
        }
        const bool is_link = S_ISLNK(info.stx_mode);
        const bool is_directory = !is_link && S_ISDIR(info.stx_mode);
        struct stat target {};
        const bool leads_to_directory =
            is_directory ||
            (is_link && ::stat(path.c_str(), &target) == 0 && S_ISDIR(target.st_mode));
        if ((dirs_only && !is_directory) || (files_only && is_directory)) {
            continue;
        }
        FileTimes times;
        if ((info.stx_mask & STATX_BTIME) != 0) {
            times.creation = nanos_of(info.stx_btime);
        }
        times.last_access = nanos_of(info.stx_atime);
        times.last_write = nanos_of(info.stx_mtime);
        FolderEntry entry{.path = std::move(path),
                          .times = times,
                          .is_directory = is_directory,
                          .is_link = is_link,
                          .leads_to_directory = leads_to_directory};
        // A link to a folder opens as a folder, so it stands among the folders.
        if (split && leads_to_directory) {
            folders.push_back(std::move(entry));
        } else {
            files.push_back(std::move(entry));
        }
    }
    ::closedir(dir);

    const FolderSortKey key = folder_sort_key(settings.file_sort_type);
    sort_folder_entries(folders, key);
    sort_folder_entries(files, key);
    if (folders.empty()) {
        return files;
    }
    folders.reserve(folders.size() + files.size());
    std::move(files.begin(), files.end(), std::back_inserter(folders));
    return folders;
}

}  // namespace qm::menu_files
