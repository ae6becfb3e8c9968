#include "core/menu/files/drives.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <map>
#include <system_error>

#include "core/config/ui_language/process_ui_language.h"
#include "core/util/hex.h"
#include "core/util/path.h"
#include "core/util/regular_file.h"

namespace qm::menu_files {

namespace {

// mountinfo is read only up to this size.
constexpr std::uint64_t kMaxMountinfoBytes = 4u << 20;

// mountinfo writes a blank, tab, line feed and backslash of a path as three octal digits.
std::string decode_octal_escapes(std::string_view field) {
    std::string out;
    out.reserve(field.size());
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && field.size() - i >= 4) {
            const char a = field[i + 1], b = field[i + 2], c = field[i + 3];
            if (a >= '0' && a <= '3' && b >= '0' && b <= '7' && c >= '0' && c <= '7') {
                out.push_back(static_cast<char>((a - '0') * 64 + (b - '0') * 8 + (c - '0')));
                i += 3;
                continue;
            }
        }
        out.push_back(field[i]);
    }
    return out;
}

std::vector<std::string_view> split_blanks(std::string_view line) {
    std::vector<std::string_view> fields;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && line[i] == ' ') {
            ++i;
        }
        const std::size_t start = i;
        while (i < line.size() && line[i] != ' ') {
            ++i;
        }
        if (i > start) {
            fields.push_back(line.substr(start, i - start));
        }
    }
    return fields;
}

bool is_under(std::string_view path, std::string_view folder) {
    return path.size() > folder.size() && path.starts_with(folder) && path[folder.size()] == '/';
}

std::string without_trailing_slashes(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') {
        path.remove_suffix(1);
    }
    return std::string(path);
}

}  // namespace

std::vector<MountEntry> parse_mountinfo(std::string_view text) {
    std::vector<MountEntry> mounts;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        const auto fields = split_blanks(line);
        // id parent major:minor root mount-point options [optional fields...] - type source super
        const auto dash = std::find(fields.begin(), fields.end(), std::string_view("-"));
        if (fields.size() < 6 || dash == fields.end() || dash - fields.begin() < 6 ||
            fields.end() - dash < 3) {
            continue;
        }
        mounts.push_back(MountEntry{.mount_point = decode_octal_escapes(fields[4]),
                                    .root = decode_octal_escapes(fields[3]),
                                    .fs_type = decode_octal_escapes(dash[1]),
                                    .source = decode_octal_escapes(dash[2])});
    }
    return mounts;
}

bool is_pseudo_file_system(std::string_view fs_type) {
    static constexpr std::array<std::string_view, 32> kPseudo = {
        "proc",      "sysfs",     "devtmpfs",    "devpts",          "tmpfs",   "ramfs",
        "cgroup",    "cgroup2",   "overlay",     "securityfs",      "pstore",  "efivarfs",
        "bpf",       "debugfs",   "tracefs",     "configfs",        "fusectl", "mqueue",
        "hugetlbfs", "autofs",    "binfmt_misc", "rpc_pipefs",      "nsfs",    "squashfs",
        "aufs",      "selinuxfs", "fuse.portal", "fuse.gvfsd-fuse", "nfsd",    "rootfs",
        "zram",      "none"};
    return std::find(kPseudo.begin(), kPseudo.end(), fs_type) != kPseudo.end();
}

bool is_remote_file_system(std::string_view fs_type) {
    static constexpr std::array<std::string_view, 14> kRemote = {
        "nfs", "nfs4",      "cifs",  "smb3", "smbfs",  "9p",     "ceph",
        "afs", "glusterfs", "davfs", "fuse", "lustre", "autofs", "sshfs"};
    if (fs_type.starts_with("fuse.")) {
        return true;
    }
    return std::find(kRemote.begin(), kRemote.end(), fs_type) != kRemote.end();
}

std::vector<std::string> remote_mount_points(const std::vector<MountEntry>& mounts) {
    std::vector<std::string> points;
    for (const MountEntry& mount : mounts) {
        if (is_remote_file_system(mount.fs_type)) {
            points.push_back(mount.mount_point);
        }
    }
    return points;
}

std::vector<MountEntry> filter_user_drives(const std::vector<MountEntry>& mounts,
                                           std::string_view home) {
    const std::string home_point = without_trailing_slashes(home);
    std::map<std::string, MountEntry> by_point;  // ordered by mount point, "/" first
    for (const MountEntry& mount : mounts) {
        if (is_pseudo_file_system(mount.fs_type) || !mount.source.starts_with("/dev/")) {
            continue;
        }
        const std::string& point = mount.mount_point;
        const bool shown =
            point == "/" || (!home_point.empty() && home_point != "/" && point == home_point) ||
            is_under(point, "/media") || is_under(point, "/run/media") || is_under(point, "/mnt");
        if (!shown) {
            continue;
        }
        by_point.insert_or_assign(point, mount);
    }
    std::vector<MountEntry> drives;
    drives.reserve(by_point.size());
    for (auto& [point, mount] : by_point) {
        drives.push_back(std::move(mount));
    }
    return drives;
}

std::string decode_device_label(std::string_view name) {
    std::string out;
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (name[i] == '\\' && name.size() - i >= 4 && name[i + 1] == 'x') {
            const int high = hex_digit_value(name[i + 2]);
            const int low = hex_digit_value(name[i + 3]);
            if (high >= 0 && low >= 0) {
                out.push_back(static_cast<char>(high * 16 + low));
                i += 3;
                continue;
            }
        }
        out.push_back(name[i]);
    }
    return out;
}

FileFacts read_file_facts(const DriveSources& sources) {
    const auto file = file_system_path(sources.mountinfo_path);
    if (!file || sources.mountinfo_path.empty()) {
        return {};
    }
    const auto read = read_regular_file(*file, kMaxMountinfoBytes);
    if (!read) {
        return {};
    }
    const std::string* text = &*read;
    const auto all_mounts = parse_mountinfo(*text);
    FileFacts facts{.remote_mounts = remote_mount_points(all_mounts)};
    const auto mounts = filter_user_drives(all_mounts, sources.home);

    // The labelled devices, by their resolved device path.
    std::map<std::string, std::string> labels;
    std::error_code error;
    std::filesystem::directory_iterator it(sources.by_label_dir, error);
    for (; !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
        std::error_code resolve_error;
        const auto target = std::filesystem::canonical(it->path(), resolve_error);
        if (!resolve_error) {
            labels.emplace(target.string(), decode_device_label(it->path().filename().string()));
        }
    }

    for (const MountEntry& mount : mounts) {
        DriveEntry drive{.root = mount.mount_point};
        std::error_code resolve_error;
        const auto device = std::filesystem::canonical(mount.source, resolve_error);
        if (auto found = labels.find(resolve_error ? mount.source : device.string());
            found != labels.end()) {
            drive.volume_name = found->second;
        } else if (mount.mount_point != "/") {
            drive.volume_name = posix_path_file_name(mount.mount_point);
        }
        facts.drives.push_back(std::move(drive));
    }
    return facts;
}

std::vector<DriveEntry> list_drives(const DriveSources& sources) {
    return read_file_facts(sources).drives;
}

std::vector<std::string> list_drive_roots(const std::vector<DriveEntry>& drives) {
    std::vector<std::string> roots;
    roots.reserve(drives.size());
    for (const DriveEntry& drive : drives) {
        roots.push_back(drive.root);
    }
    return roots;
}

std::string drive_text(std::string_view root) {
    return without_trailing_slashes(root);
}

std::optional<std::string> drive_label(std::string_view path,
                                       const std::vector<DriveEntry>& drives) {
    if (path.empty()) {
        return std::nullopt;
    }
    const std::string wanted = without_trailing_slashes(path);
    for (const DriveEntry& drive : drives) {
        if (without_trailing_slashes(drive.root) != wanted) {
            continue;
        }
        const std::string text = drive_text(drive.root);
        // Without a label the root is the file system and any other mount a volume, as the
        // desktop's file managers call them.
        const std::string name =
            !drive.volume_name.empty() ? drive.volume_name
            : wanted == "/"            ? process_ui_string("文件系统", "File system")
                                       : process_ui_string("卷", "Volume");
        return name + process_ui_string("(", " (") + text + ")";
    }
    return std::nullopt;
}

}  // namespace qm::menu_files
