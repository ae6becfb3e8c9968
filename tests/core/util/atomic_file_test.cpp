/*
 * Checks file reading, temporary files and atomic replacement against the real file system, using
 * FIFOs, permission bits, read-only mounts and a full disk where a failure has to be genuine. The
 * fixture supplies a folder and a search for leftover temporary files, which tests use to show
 * that a finished or failed write cleans up. Replacement takes its move and wait steps from a
 * ReplaceOps value, so some tests keep the system's move and only count waits, while the
 * parameterised ones feed in chosen error codes. A scoped guard drops root's capabilities on the
 * calling thread so that folder permissions can produce a real EACCES.
 */
#include "core/util/atomic_file.h"

#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/scoped_mount.h"
#include "tests/support/temp_folder.h"

namespace qm {
namespace {

namespace fs = std::filesystem;

// Each test works in a fresh folder under the test root.
class AtomicFileTest : public ::testing::Test {
protected:
    // Every temporary file left in a folder.
    static std::vector<fs::path> temp_files(const fs::path& folder) {
        std::vector<fs::path> found;
        for (const auto& entry : fs::directory_iterator(folder)) {
            // The prefix is the one that the naming test below pins. The search covers just this
            // folder, not its subfolders, which is enough because temporary files are made beside
            // their target.
            if (entry.path().filename().string().starts_with(".tmp")) {
                found.push_back(entry.path());
            }
        }
        return found;
    }

    test::TempFolder folder_;
    // Initialised from folder_, so it must stay declared after it: members are built in
    // declaration order.
    const fs::path root_ = folder_.path();
};

// Folder rights stop the calling thread even when it runs as the superuser, for as long as this
// lives: the capabilities that pass over them (CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH) leave the
// thread's effective set and come back at the end. Other threads keep theirs. error() says why
// when the system refuses.
class FolderRightsHold {
public:
    // Under an effective user other than root nothing is lowered and error() stays empty, so the
    // caller carries on. A failed system call also leaves lowered_ false, but sets error().
    FolderRightsHold() {
        if (::geteuid() != 0) {
            return;
        }
        if (!call(SYS_capget, saved_)) {
            error_ = std::string("cannot read the thread's capabilities: ") + std::strerror(errno);
            return;
        }
        Data lowered;
        // Starts from a full copy so that capset changes nothing but the two bits cleared next.
        // The permitted set in particular must stay as it was, because the destructor can raise
        // the effective bits again only while they are still permitted.
        std::memcpy(lowered, saved_, sizeof lowered);
        // Shifts bind tighter than |, so the mask is bit 1 | bit 2 = 0b110 before it is inverted.
        // Both capability numbers are below 32, which puts them in element 0; element 1 holds the
        // capabilities from 32 up.
        lowered[0].effective &= ~(1u << CAP_DAC_OVERRIDE | 1u << CAP_DAC_READ_SEARCH);
        if (!call(SYS_capset, lowered)) {
            error_ = std::string("cannot lower the thread's capabilities: ") + std::strerror(errno);
            return;
        }
        lowered_ = true;
    }
    ~FolderRightsHold() {
        // Restores only after a successful capset; otherwise saved_ may never have been filled,
        // and writing it back would clear the thread's capabilities.
        if (lowered_) {
            (void)call(SYS_capset, saved_);
        }
    }
    // A copy would put the saved capabilities back when it died, while the first guard was still
    // meant to hold them down.
    FolderRightsHold(const FolderRightsHold&) = delete;
    FolderRightsHold& operator=(const FolderRightsHold&) = delete;

    const std::optional<std::string>& error() const { return error_; }

private:
    using Data = __user_cap_data_struct[_LINUX_CAPABILITY_U32S_3];

    // capget or capset on the calling thread (pid 0).
    static bool call(long number, Data& data) {
        // Version 3 of the interface carries 64 capability bits in two 32-bit elements, so the
        // header version and the size of Data have to agree.
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        return ::syscall(number, &header, data) == 0;
    }

    Data saved_{};
    bool lowered_ = false;
    std::optional<std::string> error_;
};

TEST(OsErrorText, NamesTheSystemErrorAndItsNumber) {
    EXPECT_EQ(os_error_text(ENOENT), "No such file or directory (os error 2)");
}

TEST_F(AtomicFileTest, ReadFileIfExistsTellsAbsentFromUnreadable) {
    // The result has two layers: the outer one says whether the read worked, the inner one whether
    // the file exists. A missing file is therefore a success holding an empty optional.
    const auto missing = read_file_if_exists(root_ / "missing.json");
    ASSERT_TRUE(missing.has_value());
    EXPECT_FALSE(missing->has_value());

    // The explicit length of 6 (a, NUL, b and three high bytes) is needed because construction
    // from a plain C string would stop at the NUL and leave one byte.
    const std::string bytes("a\0b\xEF\xBB\xBF", 6);
    test::write_test_file(root_ / "data.bin", bytes);
    const auto present = read_file_if_exists(root_ / "data.bin");
    ASSERT_TRUE(present.has_value());
    EXPECT_EQ(present->value(), bytes);

    const auto folder = read_file_if_exists(root_);
    ASSERT_FALSE(folder.has_value());
    EXPECT_EQ(folder.error(), os_error_text(EISDIR));
}

// A FIFO nobody writes to and a device that never ends, named directly or through a link, are
// refused at once: a reader given such a name would otherwise hang its thread.
TEST_F(AtomicFileTest, ReadFileIfExistsRefusesWhatIsNotARegularFile) {
    const fs::path fifo = root_ / "pipe.png";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const fs::path linked = root_ / "link.png";
    fs::create_symlink(fifo, linked);
    for (const fs::path& path : {fifo, linked, fs::path("/dev/zero")}) {
        SCOPED_TRACE(path.string());
        const auto read = read_file_if_exists(path);
        ASSERT_FALSE(read.has_value());
        EXPECT_EQ(read.error(), "not a regular file");
    }
}

TEST_F(AtomicFileTest, TempFileIsNamedBesideTheTargetAndDeletedWhenDropped) {
    // Neither "sub" nor "deeper" exists yet, so the call has to create both before it can place
    // the file.
    const fs::path target = root_ / "sub" / "deeper" / "target.json";
    fs::path temp_path;
    {
        auto temp = write_temp_file_beside(target, "payload");
        ASSERT_TRUE(temp.has_value()) << temp.error();
        temp_path = temp->path();
        EXPECT_EQ(temp_path.parent_path(), target.parent_path());
        const std::string name = temp_path.filename().string();
        // Four characters of ".tmp" plus six alphanumeric ones make ten.
        ASSERT_EQ(name.size(), 10u);
        EXPECT_TRUE(name.starts_with(".tmp"));
        for (const char c : name.substr(4)) {
            // The cast matters because isalnum is undefined for negative values, which a plain
            // char can hold.
            EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c))) << name;
        }
        EXPECT_EQ(test::read_test_file(temp_path), "payload");
        EXPECT_FALSE(fs::exists(target));
    }
    EXPECT_FALSE(fs::exists(temp_path));
}

TEST_F(AtomicFileTest, KeptTempFileSurvivesBeingDropped) {
    fs::path temp_path;
    {
        auto temp = write_temp_file_beside(root_ / "target.json", "backup");
        ASSERT_TRUE(temp.has_value());
        temp_path = temp->path();
        // Without this call the file would be deleted at the closing brace, as the previous test
        // shows.
        temp->keep();
    }
    EXPECT_EQ(test::read_test_file(temp_path), "backup");
}

TEST_F(AtomicFileTest, TempFileFailsWhenTheFolderCannotBeCreated) {
    // A regular file stands where the parent folder should be, so no folder can be made there. The
    // check below looks for the error suffix without fixing the number, and then confirms that the
    // obstacle itself was left untouched.
    test::write_test_file(root_ / "plain", "x");
    const auto temp = write_temp_file_beside(root_ / "plain" / "target.json", "y");
    ASSERT_FALSE(temp.has_value());
    EXPECT_NE(temp.error().find("(os error "), std::string::npos) << temp.error();
    EXPECT_EQ(test::read_test_file(root_ / "plain"), "x");
}

TEST_F(AtomicFileTest, WriteFileAtomicallyCreatesAndReplaces) {
    const fs::path target = root_ / "new" / "file.json";
    ASSERT_TRUE(write_file_atomically(target, "first").has_value());
    EXPECT_EQ(test::read_test_file(target), "first");
    ASSERT_TRUE(write_file_atomically(target, "second").has_value());
    EXPECT_EQ(test::read_test_file(target), "second");
    EXPECT_TRUE(temp_files(target.parent_path()).empty());
}

TEST_F(AtomicFileTest, ReplacementKeepsTheAccessRightsOfTheReplacedFile) {
    const fs::path target = root_ / "private.json";
    test::write_test_file(target, "old");
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write);
    ASSERT_TRUE(write_file_atomically(target, "new").has_value());
    EXPECT_EQ(test::read_test_file(target), "new");
    EXPECT_EQ(fs::status(target).permissions(), fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(AtomicFileTest, ReplaceFailureKeepsTargetAndTempFile) {
    // A folder holding a file cannot be replaced by a file: a real, lasting failure that is
    // not retried.
    const fs::path target = root_ / "occupied";
    fs::create_directories(target);
    test::write_test_file(target / "inner", "keep");
    auto temp = write_temp_file_beside(target, "new");
    ASSERT_TRUE(temp.has_value());

    int waits = 0;
    ReplaceOps ops = system_replace_ops();
    // Only the wait is swapped for a counter; the move is still the system's own. A count of zero
    // thus shows that the error was returned without a retry, and the test never sleeps.
    ops.wait = [&](std::chrono::milliseconds) { ++waits; };
    const auto replaced = replace_file_with_retry(*temp, target, ops);
    ASSERT_FALSE(replaced.has_value());
    EXPECT_EQ(replaced.error(), os_error_text(EISDIR));
    EXPECT_EQ(waits, 0);
    // Failure leaves ownership with the temporary file object, so the new contents are still on
    // disk for the caller and are deleted once temp is dropped.
    EXPECT_TRUE(temp->owned());
    EXPECT_EQ(test::read_test_file(temp->path()), "new");
    EXPECT_EQ(test::read_test_file(target / "inner"), "keep");
}

TEST_F(AtomicFileTest, MoveIntoAFolderWithoutWriteRightsFailsAtOnce) {
    // Must be in force before the move, since root would otherwise pass over the folder's
    // permission bits and the rename would succeed.
    const FolderRightsHold rights;
    if (rights.error()) {
        GTEST_SKIP() << "folder rights do not stop the superuser here: " << *rights.error();
    }
    const fs::path folder = root_ / "locked";
    const fs::path target = folder / "target.json";
    test::write_test_file(target, "old");
    auto temp = write_temp_file_beside(target, "new");
    ASSERT_TRUE(temp.has_value());
    // Comes after the temporary file is written, so that the rename is what fails and not the
    // creation. Read and search rights remain, but changing entries in the folder needs the write
    // right.
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);

    int waits = 0;
    ReplaceOps ops = system_replace_ops();
    ops.wait = [&](std::chrono::milliseconds) { ++waits; };
    const auto replaced = replace_file_with_retry(*temp, target, ops);
    // Put back before the assertions, because a failing ASSERT returns at once, and deleting the
    // temporary file and the folder's contents needs the write right again.
    fs::permissions(folder, fs::perms::owner_all);

    ASSERT_FALSE(replaced.has_value());
    EXPECT_EQ(replaced.error(), os_error_text(EACCES));
    EXPECT_EQ(waits, 0);
    EXPECT_EQ(test::read_test_file(target), "old");
}

struct RetryCase {
    const char* name;
    std::vector<int> failures;  // errors of the first attempts; later attempts rename for real
    bool succeeds;
    // Counts the final attempt too, so two failures followed by a success give 3.
    int attempts;
    int error;  // the reported error when it fails
};

class ReplaceRetryTest : public AtomicFileTest, public ::testing::WithParamInterface<RetryCase> {};

// Runs the retry loop with scripted errors and recorded delays, so even the nine-attempt cases
// take no real waiting time. EBUSY and ETXTBSY lead to another attempt; the other errors listed
// end the loop at once.
TEST_P(ReplaceRetryTest, RetriesOnlyBusyMovesUpToNineAttempts) {
    const RetryCase& c = GetParam();
    const fs::path target = root_ / "target.json";
    test::write_test_file(target, "old");
    auto temp = write_temp_file_beside(target, "new");
    ASSERT_TRUE(temp.has_value());

    int attempts = 0;
    std::vector<std::chrono::milliseconds> waits;
    ReplaceOps ops{
        .move =
            [&](const fs::path& from, const fs::path& to) {
                // The old count serves as the index and is then raised. With failures {EBUSY,
                // ETXTBSY}, calls 0 and 1 return those errors and call 2 does the real rename.
                const auto index = static_cast<std::size_t>(attempts++);
                if (index < c.failures.size()) {
                    return c.failures[index];
                }
                // A move reports 0 for success or an errno value, so errno is read directly after
                // the failed rename.
                return std::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
            },
        .wait = [&](std::chrono::milliseconds delay) { waits.push_back(delay); },
    };
    const auto replaced = replace_file_with_retry(*temp, target, ops);

    EXPECT_EQ(replaced.has_value(), c.succeeds);
    EXPECT_EQ(attempts, c.attempts);
    // Waits fall between attempts, never after the last: 9 attempts give 8 waits of 50 ms, and a
    // single attempt gives an empty list.
    EXPECT_EQ(waits, std::vector<std::chrono::milliseconds>(
                         static_cast<std::size_t>(c.attempts - 1), std::chrono::milliseconds(50)));
    if (c.succeeds) {
        EXPECT_EQ(test::read_test_file(target), "new");
        // After the move the object no longer owns a file, so dropping it has nothing to delete.
        EXPECT_FALSE(temp->owned());
        EXPECT_TRUE(temp_files(root_).empty());
    } else {
        EXPECT_EQ(replaced.error(), os_error_text(c.error));
        EXPECT_EQ(test::read_test_file(target), "old");
        EXPECT_EQ(test::read_test_file(temp->path()), "new");
    }
}

// The boundary lies between eight and nine failures: with eight, the ninth call finds no scripted
// error and renames; with nine, the limit is reached and the last error is reported. In
// BusyThenDenied the first error is retried and the second stops the loop, giving 2 attempts. The
// case names become part of the test names, so they must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReplaceRetryTest,
    ::testing::Values(RetryCase{"FirstAttempt", {}, true, 1, 0},
                      RetryCase{"BusyThenLocked", {EBUSY, ETXTBSY}, true, 3, 0},
                      RetryCase{"LockedUntilTheLastAttempt", std::vector<int>(8, ETXTBSY), true, 9,
                                0},
                      RetryCase{"BusyNineTimes", std::vector<int>(9, EBUSY), false, 9, EBUSY},
                      RetryCase{"LockedTenTimes", std::vector<int>(10, ETXTBSY), false, 9, ETXTBSY},
                      RetryCase{"DeniedNotRetried", {EACCES, EACCES}, false, 1, EACCES},
                      RetryCase{"NotPermittedNotRetried", {EPERM, EPERM}, false, 1, EPERM},
                      RetryCase{"BusyThenDenied", {EBUSY, EACCES}, false, 2, EACCES},
                      RetryCase{"OtherErrorNotRetried", {ENOSPC}, false, 1, ENOSPC}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// A real read-only folder and a real full disk: the old file stays whole and no temporary file is
// left behind; the error names the system's reason.
TEST_F(AtomicFileTest, FailedWritesOnReadOnlyAndFullFoldersKeepTheOldFile) {
    QM_REQUIRE_MOUNTS();
    const fs::path locked = root_ / "locked";
    test::write_test_file(locked / "settings.json", "old");
    {
        // The inner block bounds the read-only state: it has to end before the write further down,
        // which is expected to succeed on the same folder.
        test::ReadOnlyFolder read_only(locked);
        ASSERT_EQ(read_only.error(), "");
        const auto written = write_file_atomically(locked / "settings.json", "new");
        ASSERT_FALSE(written.has_value());
        // Searches for the system's text instead of comparing the whole message, so other words
        // around it are accepted.
        EXPECT_NE(written.error().find(os_error_text(EROFS)), std::string::npos) << written.error();
        EXPECT_EQ(test::read_test_file(locked / "settings.json"), "old");
        EXPECT_TRUE(temp_files(locked).empty());
    }
    EXPECT_TRUE(write_file_atomically(locked / "settings.json", "new").has_value());

    test::FullFolder full(root_ / "full");
    ASSERT_EQ(full.error(), "");
    // The old file has to be written before the disk is filled, so that there is something to
    // preserve when the next write fails.
    ASSERT_TRUE(write_file_atomically(full.path() / "settings.json", "old").has_value());
    ASSERT_TRUE(full.fill());
    const auto written =
        write_file_atomically(full.path() / "settings.json", std::string(9000, 'n'));
    ASSERT_FALSE(written.has_value());
    EXPECT_NE(written.error().find(os_error_text(ENOSPC)), std::string::npos) << written.error();
    EXPECT_EQ(test::read_test_file(full.path() / "settings.json"), "old");
    EXPECT_TRUE(temp_files(full.path()).empty());
    // Once there is room the same target can be written again, which shows that the failed attempt
    // left nothing behind that blocks a later one.
    full.make_room();
    EXPECT_TRUE(write_file_atomically(full.path() / "settings.json", "new").has_value());
    EXPECT_EQ(test::read_test_file(full.path() / "settings.json"), "new");
}

}  // namespace
}  // namespace qm
