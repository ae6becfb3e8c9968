#include "core/util/atomic_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

namespace qm {
namespace {

namespace fs = std::filesystem;

// A fresh folder under the test root, removed with everything in it afterwards.
class AtomicFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        for (char& c : name) {
            c = (c == '/') ? '_' : c;
        }
        root_ = fs::path(QM_TEST_ROOT) / ("atomic_file_" + name + "_" + std::to_string(::getpid()));
        fs::remove_all(root_);
        fs::create_directories(root_);
    }
    void TearDown() override { fs::remove_all(root_); }

    static void write_bytes(const fs::path& path, std::string_view bytes) {
        std::ofstream out(path, std::ios::binary);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    static std::string read_bytes(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // Every temporary file left in a folder.
    static std::vector<fs::path> temp_files(const fs::path& folder) {
        std::vector<fs::path> found;
        for (const auto& entry : fs::directory_iterator(folder)) {
            if (entry.path().filename().string().starts_with(".tmp")) {
                found.push_back(entry.path());
            }
        }
        return found;
    }

    fs::path root_;
};

TEST(OsErrorText, NamesTheSystemErrorAndItsNumber) {
    EXPECT_EQ(os_error_text(ENOENT), "No such file or directory (os error 2)");
}

TEST_F(AtomicFileTest, ReadFileIfExistsTellsAbsentFromUnreadable) {
    const auto missing = read_file_if_exists(root_ / "missing.json");
    ASSERT_TRUE(missing.has_value());
    EXPECT_FALSE(missing->has_value());

    const std::string bytes("a\0b\xEF\xBB\xBF", 6);
    write_bytes(root_ / "data.bin", bytes);
    const auto present = read_file_if_exists(root_ / "data.bin");
    ASSERT_TRUE(present.has_value());
    EXPECT_EQ(present->value(), bytes);

    const auto folder = read_file_if_exists(root_);
    ASSERT_FALSE(folder.has_value());
    EXPECT_EQ(folder.error(), os_error_text(EISDIR));
}

TEST_F(AtomicFileTest, TempFileIsNamedBesideTheTargetAndDeletedWhenDropped) {
    const fs::path target = root_ / "sub" / "deeper" / "target.json";
    fs::path temp_path;
    {
        auto temp = write_temp_file_beside(target, "payload");
        ASSERT_TRUE(temp.has_value()) << temp.error();
        temp_path = temp->path();
        EXPECT_EQ(temp_path.parent_path(), target.parent_path());
        const std::string name = temp_path.filename().string();
        ASSERT_EQ(name.size(), 10u);
        EXPECT_TRUE(name.starts_with(".tmp"));
        for (const char c : name.substr(4)) {
            EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c))) << name;
        }
        EXPECT_EQ(read_bytes(temp_path), "payload");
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
        temp->keep();
    }
    EXPECT_EQ(read_bytes(temp_path), "backup");
}

TEST_F(AtomicFileTest, TempFileFailsWhenTheFolderCannotBeCreated) {
    write_bytes(root_ / "plain", "x");
    const auto temp = write_temp_file_beside(root_ / "plain" / "target.json", "y");
    ASSERT_FALSE(temp.has_value());
    EXPECT_NE(temp.error().find("(os error "), std::string::npos) << temp.error();
    EXPECT_EQ(read_bytes(root_ / "plain"), "x");
}

TEST_F(AtomicFileTest, WriteFileAtomicallyCreatesAndReplaces) {
    const fs::path target = root_ / "new" / "file.json";
    ASSERT_TRUE(write_file_atomically(target, "first").has_value());
    EXPECT_EQ(read_bytes(target), "first");
    ASSERT_TRUE(write_file_atomically(target, "second").has_value());
    EXPECT_EQ(read_bytes(target), "second");
    EXPECT_TRUE(temp_files(target.parent_path()).empty());
}

TEST_F(AtomicFileTest, ReplacementKeepsTheAccessRightsOfTheReplacedFile) {
    const fs::path target = root_ / "private.json";
    write_bytes(target, "old");
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write);
    ASSERT_TRUE(write_file_atomically(target, "new").has_value());
    EXPECT_EQ(read_bytes(target), "new");
    EXPECT_EQ(fs::status(target).permissions(), fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(AtomicFileTest, ReplaceFailureKeepsTargetAndTempFile) {
    // A folder holding a file cannot be replaced by a file: a real, lasting failure that is
    // not retried.
    const fs::path target = root_ / "occupied";
    fs::create_directories(target);
    write_bytes(target / "inner", "keep");
    auto temp = write_temp_file_beside(target, "new");
    ASSERT_TRUE(temp.has_value());

    int waits = 0;
    ReplaceOps ops = system_replace_ops();
    ops.wait = [&](std::chrono::milliseconds) { ++waits; };
    const auto replaced = replace_file_with_retry(*temp, target, ops);
    ASSERT_FALSE(replaced.has_value());
    EXPECT_EQ(replaced.error(), os_error_text(EISDIR));
    EXPECT_EQ(waits, 0);
    EXPECT_TRUE(temp->owned());
    EXPECT_EQ(read_bytes(temp->path()), "new");
    EXPECT_EQ(read_bytes(target / "inner"), "keep");
}

struct RetryCase {
    const char* name;
    std::vector<int> failures;  // errors of the first attempts; later attempts rename for real
    bool succeeds;
    int attempts;
    int error;  // the reported error when it fails
};

class ReplaceRetryTest : public AtomicFileTest, public ::testing::WithParamInterface<RetryCase> {};

TEST_P(ReplaceRetryTest, RetriesOnlyBusyOrDeniedMovesUpToNineAttempts) {
    const RetryCase& c = GetParam();
    const fs::path target = root_ / "target.json";
    write_bytes(target, "old");
    auto temp = write_temp_file_beside(target, "new");
    ASSERT_TRUE(temp.has_value());

    int attempts = 0;
    std::vector<std::chrono::milliseconds> waits;
    ReplaceOps ops{
        .move =
            [&](const fs::path& from, const fs::path& to) {
                const auto index = static_cast<std::size_t>(attempts++);
                if (index < c.failures.size()) {
                    return c.failures[index];
                }
                return std::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
            },
        .wait = [&](std::chrono::milliseconds delay) { waits.push_back(delay); },
    };
    const auto replaced = replace_file_with_retry(*temp, target, ops);

    EXPECT_EQ(replaced.has_value(), c.succeeds);
    EXPECT_EQ(attempts, c.attempts);
    EXPECT_EQ(waits, std::vector<std::chrono::milliseconds>(
                         static_cast<std::size_t>(c.attempts - 1), std::chrono::milliseconds(50)));
    if (c.succeeds) {
        EXPECT_EQ(read_bytes(target), "new");
        EXPECT_FALSE(temp->owned());
        EXPECT_TRUE(temp_files(root_).empty());
    } else {
        EXPECT_EQ(replaced.error(), os_error_text(c.error));
        EXPECT_EQ(read_bytes(target), "old");
        EXPECT_EQ(read_bytes(temp->path()), "new");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReplaceRetryTest,
    ::testing::Values(RetryCase{"FirstAttempt", {}, true, 1, 0},
                      RetryCase{"DeniedThenBusy", {EACCES, EBUSY}, true, 3, 0},
                      RetryCase{"LockedUntilTheLastAttempt", std::vector<int>(8, ETXTBSY), true, 9,
                                0},
                      RetryCase{"DeniedNineTimes", std::vector<int>(9, EACCES), false, 9, EACCES},
                      RetryCase{"PermissionTenTimes", std::vector<int>(10, EPERM), false, 9, EPERM},
                      RetryCase{"OtherErrorNotRetried", {ENOSPC}, false, 1, ENOSPC},
                      RetryCase{"DeniedThenOtherError", {EACCES, EXDEV}, false, 2, EXDEV}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace qm
