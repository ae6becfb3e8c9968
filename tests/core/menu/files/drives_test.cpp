#include "core/menu/files/drives.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "core/util/regular_file.h"
#include "tests/support/scoped_ui_language.h"
#include "tests/support/temp_folder.h"

namespace qm::menu_files {
namespace {

// A desktop's mountinfo: the root, a separate home, a USB stick with a blank in its name,
// a second mount over the same point, and the kernel's and containers' file systems.
constexpr std::string_view kMountinfo =
    "22 1 8:2 / / rw,relatime shared:1 - ext4 /dev/sda2 rw\n"
    "23 22 0:21 / /proc rw,nosuid - proc proc rw\n"
    "24 22 0:22 / /sys rw,nosuid - sysfs sysfs rw\n"
    "25 24 0:23 / /sys/fs/cgroup rw - cgroup2 cgroup2 rw\n"
    "26 22 0:24 / /run rw - tmpfs tmpfs rw,size=800k\n"
    "27 22 0:25 / /dev rw - devtmpfs udev rw\n"
    "28 22 8:3 / /home/ann rw,relatime shared:2 - ext4 /dev/sda3 rw\n"
    "29 22 8:17 / /media/ann/MY\\040STICK rw,nosuid shared:3 - vfat /dev/sdb1 rw\n"
    "30 22 8:18 / /run/media/ann/Photos rw - exfat /dev/sdc1 rw\n"
    "31 22 0:40 / /var/lib/docker/overlay2/x/merged rw - overlay overlay rw\n"
    "32 22 7:0 / /snap/core/1 ro - squashfs /dev/loop0 ro\n"
    "33 22 8:4 / /boot/efi rw - vfat /dev/sda4 rw\n"
    "34 22 8:19 / /mnt/data rw - ext4 /dev/sdd1 rw\n"
    "35 22 8:20 / /mnt/data rw - xfs /dev/sdd2 rw\n"
    "36 22 0:50 / /media/ann/net rw - tmpfs tmpfs rw\n"
    "garbage line\n"
    "37 22 8:2 /\n";

TEST(Drives, MountinfoIsParsedWithEscapesDecoded) {
    const auto mounts = parse_mountinfo(kMountinfo);
    ASSERT_EQ(mounts.size(), 15u);  // the two malformed lines are skipped
    EXPECT_EQ(mounts[0], (MountEntry{"/", "/", "ext4", "/dev/sda2"}));
    EXPECT_EQ(mounts[7].mount_point, "/media/ann/MY STICK");
    EXPECT_EQ(mounts[7].fs_type, "vfat");
    EXPECT_EQ(mounts[7].source, "/dev/sdb1");
}

TEST(Drives, OnlyTheDrivesAUserSeesAreKeptInMountPointOrder) {
    const auto drives = filter_user_drives(parse_mountinfo(kMountinfo), "/home/ann/");
    std::vector<std::string> points;
    for (const auto& mount : drives) {
        points.push_back(mount.mount_point);
    }
    EXPECT_EQ(points, (std::vector<std::string>{"/", "/home/ann", "/media/ann/MY STICK",
                                                "/mnt/data", "/run/media/ann/Photos"}));
    EXPECT_EQ(drives[3].fs_type, "xfs");  // the later mount over /mnt/data wins
}

TEST(Drives, HomeIsADriveOnlyWhenItIsItsOwnMount) {
    const auto drives = filter_user_drives(parse_mountinfo(kMountinfo), "/home/bob");
    for (const auto& mount : drives) {
        EXPECT_NE(mount.mount_point, "/home/ann");
    }
}

TEST(Drives, PseudoFileSystemsAreNeverDrives) {
    for (std::string_view type : {"proc", "sysfs", "cgroup", "cgroup2", "tmpfs", "overlay",
                                  "devtmpfs", "squashfs", "autofs"}) {
        EXPECT_TRUE(is_pseudo_file_system(type)) << type;
    }
    for (std::string_view type : {"ext4", "btrfs", "vfat", "exfat", "ntfs3", "xfs"}) {
        EXPECT_FALSE(is_pseudo_file_system(type)) << type;
    }
}

TEST(Drives, RemoteFileSystemsAndTheirMounts) {
    for (std::string_view type :
         {"nfs", "nfs4", "cifs", "smb3", "fuse.sshfs", "fuse.gvfsd-fuse", "fuse", "9p", "autofs"}) {
        EXPECT_TRUE(is_remote_file_system(type)) << type;
    }
    for (std::string_view type : {"ext4", "fuseblk", "vfat", "tmpfs", "proc"}) {
        EXPECT_FALSE(is_remote_file_system(type)) << type;
    }
    const auto mounts = parse_mountinfo(
        "1 0 8:2 / / rw - ext4 /dev/sda2 rw\n"
        "2 1 0:60 / /mnt/nas rw - nfs4 nas:/export rw\n"
        "3 1 0:61 / /home/ann/remote rw - fuse.sshfs ann@host:/ rw\n");
    EXPECT_EQ(remote_mount_points(mounts),
              (std::vector<std::string>{"/mnt/nas", "/home/ann/remote"}));
    // A network share is no drive: its source is not a block device.
    EXPECT_EQ(filter_user_drives(mounts, "/home/ann").size(), 1u);
}

TEST(Drives, LabelsAndDriveTexts) {
    test::ScopedProcessLanguage chinese(UiLanguageCode::Chinese);
    const std::vector<DriveEntry> drives = {
        {"/", ""}, {"/media/ann/Data", "Data"}, {"/mnt/backup", ""}};
    EXPECT_EQ(drive_label("/", drives), "文件系统(/)");
    // Another mount without a label is a volume, as the desktop's file managers call it.
    EXPECT_EQ(drive_label("/mnt/backup", drives), "卷(/mnt/backup)");
    EXPECT_EQ(drive_label("/media/ann/Data", drives), "Data(/media/ann/Data)");
    EXPECT_EQ(drive_label("/media/ann/Data/", drives), "Data(/media/ann/Data)");
    EXPECT_EQ(drive_label("/media/ann/Data/x", drives), std::nullopt);
    EXPECT_EQ(drive_label("/media", drives), std::nullopt);
    {
        const test::ScopedProcessLanguage english(UiLanguageCode::English);
        EXPECT_EQ(drive_label("/", drives), "File system (/)");
        EXPECT_EQ(drive_label("/mnt/backup", drives), "Volume (/mnt/backup)");
    }
    EXPECT_EQ(drive_label("", drives), std::nullopt);
    EXPECT_EQ(drive_text("/media/x//"), "/media/x");
    EXPECT_EQ(drive_text("/"), "/");
    EXPECT_EQ(list_drive_roots(drives),
              (std::vector<std::string>{"/", "/media/ann/Data", "/mnt/backup"}));
}

TEST(Drives, DeviceLabelNamesAreDecoded) {
    EXPECT_EQ(decode_device_label("MY\\x20STICK"), "MY STICK");
    EXPECT_EQ(decode_device_label("plain"), "plain");
    EXPECT_EQ(decode_device_label("bad\\xZZ"), "bad\\xZZ");
}

// The whole reading over a mountinfo file and a label folder of the test: a label comes from a
// by-label link that resolves to the mount's source device, else from the mount point's last
// name; the root without a label has no name; a dangling link is ignored.
TEST(Drives, ListDrivesReadsLabelsFromTheLabelFolder) {
    test::TempFolder folder;
    const auto by_label = folder / "by-label";
    std::filesystem::create_directories(by_label);
    const std::string mountinfo = (folder / "mountinfo").string();
    std::ofstream(mountinfo) << "1 0 8:2 / / rw - ext4 /dev/null rw\n"
                             << "2 1 8:17 / /media/ann/USB rw - vfat /dev/zero rw\n"
                             << "3 1 8:18 / /media/ann/Other rw - vfat /dev/full rw\n"
                             << "4 1 0:60 / /mnt/nas rw - nfs4 nas:/export rw\n";
    std::filesystem::create_symlink("/dev/zero", by_label / "Backup\\x20Disk");
    std::filesystem::create_symlink(folder / "gone", by_label / "Dangling");
    const auto drives = list_drives(DriveSources{
        .mountinfo_path = mountinfo, .by_label_dir = by_label.string(), .home = "/home/ann"});
    ASSERT_EQ(drives.size(), 3u);
    EXPECT_EQ(drives[0], (DriveEntry{"/", ""}));
    EXPECT_EQ(drives[1], (DriveEntry{"/media/ann/Other", "Other"}));
    EXPECT_EQ(drives[2], (DriveEntry{"/media/ann/USB", "Backup Disk"}));
    EXPECT_EQ(read_file_facts(
                  DriveSources{.mountinfo_path = mountinfo, .by_label_dir = by_label.string()})
                  .remote_mounts,
              std::vector<std::string>{"/mnt/nas"});
    EXPECT_TRUE(list_drives(DriveSources{.mountinfo_path = (folder / "none").string()}).empty());
}

// The kernel reports the size of its /proc files as 0: they are still read to their end. Special
// files are refused without blocking, and the bound holds.
TEST(BoundedRead, ProcFilesFifosAndTheBound) {
    const auto live = read_regular_file("/proc/self/mountinfo", std::uint64_t{4} << 20);
    ASSERT_TRUE(live);
    EXPECT_FALSE(parse_mountinfo(*live).empty());

    test::TempFolder folder;
    const std::string fifo = (folder / "fifo").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(read_regular_file(fifo, 100).error().refusal, FileReadRefusal::NotRegular);
    EXPECT_EQ(read_regular_file(folder.path(), 100).error().refusal, FileReadRefusal::Folder);
    EXPECT_EQ(read_regular_file(folder / "none", 100).error().refusal, FileReadRefusal::Missing);
    std::ofstream(folder / "big") << std::string(101, 'x');
    EXPECT_EQ(read_regular_file(folder / "big", 100).error().refusal, FileReadRefusal::TooLarge);
    EXPECT_EQ(read_regular_file(folder / "big", 101).value(), std::string(101, 'x'));
}

}  // namespace
}  // namespace qm::menu_files
