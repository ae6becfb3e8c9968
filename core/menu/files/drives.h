#pragma once
// The drives of the file menu: the mounted file systems a user sees, as file managers list
// them. Read from /proc/self/mountinfo and kept when the mount is the root, the home folder, or
// removable or extra media under /media, /run/media or /mnt, and its source is a real block
// device (never proc, sysfs, cgroup, tmpfs, overlay and the other kernel or container file
// systems). A drive's volume name is the device's label from /dev/disk/by-label when one
// names it, else the mount point's last name.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm::menu_files {

// One line of mountinfo, the fields the filter reads (escapes such as "\040" decoded).
struct MountEntry {
    std::string mount_point;
    std::string root;  // the part of the source file system mounted there ("/" for all of it)
    std::string fs_type;
    std::string source;
    bool operator==(const MountEntry&) const = default;
};

// One drive: where it is mounted and its volume name (empty when it has none).
struct DriveEntry {
    std::string root;  // the mount point
    std::string volume_name;
    bool operator==(const DriveEntry&) const = default;
};

// The lines of a mountinfo text in order; malformed lines are skipped.
std::vector<MountEntry> parse_mountinfo(std::string_view text);

// Whether a file-system type is a kernel, memory or container one that is never a drive.
bool is_pseudo_file_system(std::string_view fs_type);

// Whether a file-system type reaches its files over the network or through a user-space server
// (nfs, cifs, sshfs and every other FUSE file system but fuseblk; autofs, which mounts on first
// use): a question about a path on one can hang.
bool is_remote_file_system(std::string_view fs_type);
// The mount points of such file systems, in mountinfo order.
std::vector<std::string> remote_mount_points(const std::vector<MountEntry>& mounts);

// The mounts that are drives, ordered by mount point (the root first), one per mount point
// (a later mount over the same point wins). `home` is the user's home folder (may be empty).
std::vector<MountEntry> filter_user_drives(const std::vector<MountEntry>& mounts,
                                           std::string_view home);

// A /dev/disk/by-label name decoded ("\x20" is a blank).
std::string decode_device_label(std::string_view name);

// Where the drive facts come from; the defaults are the live system's.
struct DriveSources {
    std::string mountinfo_path = "/proc/self/mountinfo";
    std::string by_label_dir = "/dev/disk/by-label";
    std::string home;  // the HOME variable as the caller read it
};

// What a menu build knows of the mounts, read once per build: the drives and the remote mounts.
struct FileFacts {
    std::vector<DriveEntry> drives;
    std::vector<std::string> remote_mounts;
    bool operator==(const FileFacts&) const = default;
};

// The drives now mounted, with their volume names, and the remote mounts; empty when mountinfo
// cannot be read.
FileFacts read_file_facts(const DriveSources& sources);
// The drives alone.
std::vector<DriveEntry> list_drives(const DriveSources& sources);
// Their root texts in the same order.
std::vector<std::string> list_drive_roots(const std::vector<DriveEntry>& drives);

// The drive text of a root: the path with its trailing slashes removed ("/" stays "/").
std::string drive_text(std::string_view root);
// The label of a drive root: the volume name + "(" + drive text + ")", or, when the volume has
// no name, "文件系统(/)" for the root and "卷(" + drive text + ")" for another mount (in English
// "File system (/)", "Volume (/mnt/data)"); none when the path is not one of the drives' roots
// (trailing slashes ignored).
std::optional<std::string> drive_label(std::string_view path,
                                       const std::vector<DriveEntry>& drives);

}  // namespace qm::menu_files
