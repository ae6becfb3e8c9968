/*
 * Folders and files are made on disk under several umasks, and their permission bits are read back
 * and compared with octal modes. Each test sets its mask before it makes its temporary folder.
 * Private folders and atomically written new files must ignore the mask, while user folders and
 * apply_user_file_mode must follow it.
 */
#include "core/util/file_modes.h"

#include <gtest/gtest.h>

#include <fstream>

#include "core/util/atomic_file.h"
#include "tests/support/scoped_umask.h"
#include "tests/support/temp_folder.h"

namespace qm {
namespace {

namespace fs = std::filesystem;
using test::mode_bits;
using test::ScopedUmask;

TEST(FileModes, PrivateFoldersAre0700WhateverTheUmask) {
    // Mask 0 strips nothing, so 0700 then has to come from the call itself.
    for (const mode_t mask : {mode_t{0}, mode_t{022}, mode_t{002}}) {
        const ScopedUmask scoped(mask);
        test::TempFolder folder;
        // None of the three levels exists yet, so the mode must hold for the intermediate folders
        // as well as the last one.
        ASSERT_TRUE(create_private_folders(folder / "a" / "b" / "c").has_value());
        for (const char* made : {"a", "a/b", "a/b/c"}) {
            EXPECT_EQ(mode_bits(folder / made), 0700u) << made << " umask " << mask;
        }
        // a folder that exists keeps its mode; a file in the way is an error
        fs::permissions(folder / "a",
                        fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
        ASSERT_TRUE(create_private_folders(folder / "a" / "d").has_value());
        EXPECT_EQ(mode_bits(folder / "a"), 0750u);
        test::write_test_file(folder / "file", "x");
        // "file" is a regular file used as a parent folder, hence ENOTDIR.
        const auto blocked = create_private_folders(folder / "file" / "e");
        ASSERT_FALSE(blocked.has_value());
        EXPECT_EQ(blocked.error().value(), ENOTDIR);
    }
}

TEST(FileModes, WhatIsMadeForTheUserFollowsTheUmask) {
    struct Case {
        mode_t mask;
        mode_t folder;
        mode_t file;
    };
    // The expected modes are 0777 and 0666 without the mask's bits: 027 gives 0750 and 0640.
    for (const Case& c : {Case{022, 0755, 0644}, Case{027, 0750, 0640}, Case{077, 0700, 0600}}) {
        const ScopedUmask scoped(c.mask);
        // The mask changes with each round, so a value remembered from the first would fail here.
        EXPECT_EQ(user_umask(), c.mask);
        test::TempFolder folder;
        ASSERT_TRUE(create_user_folders(folder / "out" / "sub").has_value());
        EXPECT_EQ(mode_bits(folder / "out"), c.folder);
        EXPECT_EQ(mode_bits(folder / "out" / "sub"), c.folder);
        // The atomic write leaves 0600 under each mask; the file gets the user's mode in the
        // separate step that follows.
        ASSERT_TRUE(write_file_atomically(folder / "out" / "report.json", "{}").has_value());
        EXPECT_EQ(mode_bits(folder / "out" / "report.json"), 0600u);
        ASSERT_TRUE(apply_user_file_mode(folder / "out" / "report.json").has_value());
        EXPECT_EQ(mode_bits(folder / "out" / "report.json"), c.file);
    }
}

TEST(FileModes, AtomicWritesMakePrivateFilesAndKeepAReplacedFilesRights) {
    // Under 022 an ordinary create would give 0644 and 0755, so the private modes below can't come
    // from the mask.
    const ScopedUmask scoped(022);
    test::TempFolder folder;
    const fs::path target = folder / "new" / "Configs" / "ClipConfig.json";
    ASSERT_TRUE(write_file_atomically(target, "{}").has_value());
    EXPECT_EQ(mode_bits(target), 0600u);
    EXPECT_EQ(mode_bits(target.parent_path()), 0700u);
    EXPECT_EQ(mode_bits(target.parent_path().parent_path()), 0700u);
    auto temp = write_temp_file_beside(target, "{\"a\":1}");
    ASSERT_TRUE(temp.has_value());
    EXPECT_EQ(mode_bits(temp->path()), 0600u);
    ASSERT_TRUE(replace_file_with_retry(*temp, target).has_value());
    EXPECT_EQ(mode_bits(target), 0600u);

    // a file the user gave other rights keeps them through a save
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    // 0640 is neither the 0600 of a new file nor the 0644 of this mask, so it must be taken from
    // the file being replaced.
    ASSERT_TRUE(write_file_atomically(target, "{}").has_value());
    EXPECT_EQ(mode_bits(target), 0640u);
}

}  // namespace
}  // namespace qm
