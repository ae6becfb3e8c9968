// The one bounded reader of files a user or a peer names: only regular files, judged on the open
// descriptor without waiting on a FIFO, and never more than the bound held.

#include "core/util/regular_file.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/bound_socket.h"
#include "tests/support/temp_folder.h"

namespace qm {
namespace {

constexpr std::uint64_t kBound = 1u << 20;

TEST(ReadRegularFile, RefusesWhatIsNoFileWithinTheBoundBeforeHoldingIt) {
    test::TempFolder folder;
    const std::filesystem::path base = folder.path();
    const auto sized = [&](const char* name, std::uint64_t size) {
        const std::filesystem::path path = base / name;
        test::write_test_file(path, "start");
        EXPECT_EQ(::truncate(path.c_str(), static_cast<off_t>(size)), 0);
        return path;
    };
    const std::filesystem::path fifo = base / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::filesystem::path socket_path = base / "socket";
    const UniqueFd listener = test::bind_unix_socket_at(socket_path);

    struct Case {
        std::string what;
        std::filesystem::path path;
        FileReadRefusal refusal;
    };
    const std::vector<Case> cases = {
        {"a sparse file one byte past the bound", sized("past", kBound + 1),
         FileReadRefusal::TooLarge},
        {"a sparse file far past the bound", sized("far", std::uint64_t{1} << 40),
         FileReadRefusal::TooLarge},
        // It claims no size and holds far more than the bound: it grows as it is read.
        {"a kernel file larger than its size", "/proc/self/pagemap", FileReadRefusal::TooLarge},
        {"a FIFO without a writer", fifo, FileReadRefusal::NotRegular},
        {"a device", "/dev/zero", FileReadRefusal::NotRegular},
        {"a socket", socket_path, FileReadRefusal::NotRegular},
        {"a folder", base, FileReadRefusal::Folder},
        {"nothing", base / "none", FileReadRefusal::Missing},
        {"below a file", base / "past" / "x", FileReadRefusal::Missing},
    };
    for (const Case& c : cases) {
        const auto read = read_regular_file(c.path, kBound);
        ASSERT_FALSE(read) << c.what;
        EXPECT_EQ(read.error().refusal, c.refusal) << c.what;
    }
    EXPECT_EQ(file_read_error_text({FileReadRefusal::TooLarge, 0}, kBound),
              "larger than 1048576 bytes");
    EXPECT_EQ(file_read_error_text({FileReadRefusal::NotRegular, 0}, kBound), "not a regular file");

    const auto at_bound = read_regular_file(sized("at", kBound), kBound);
    ASSERT_TRUE(at_bound);
    EXPECT_EQ(at_bound->size(), kBound);
    EXPECT_EQ(at_bound->substr(0, 5), "start");
}

// A file opened while small and grown past the bound before the read is judged by what it holds
// when read, not when opened.
TEST(ReadRegularFile, AFileGrownSinceItWasOpenedIsJudgedAsItIsRead) {
    test::TempFolder folder;
    const std::filesystem::path path = folder / "grows";
    test::write_test_file(path, std::string(100, 'a'));
    auto fd = open_regular_file(path);
    ASSERT_TRUE(fd);
    // Opened at 100 bytes, then rewritten in place past the bound.
    test::write_test_file(path, std::string(kBound + 1, 'b'));
    const auto grown = read_open_regular_file(fd->get(), kBound);
    ASSERT_FALSE(grown);
    EXPECT_EQ(grown.error().refusal, FileReadRefusal::TooLarge);

    test::write_test_file(path, std::string(kBound, 'c'));
    auto again = open_regular_file(path);
    ASSERT_TRUE(again);
    EXPECT_EQ(read_open_regular_file(again->get(), kBound).value(), std::string(kBound, 'c'));
}

TEST(ReadRegularFileHead, ReadsAtMostTheCountAndRefusesSpecialFiles) {
    test::TempFolder folder;
    test::write_test_file(folder / "text", "0123456789");
    EXPECT_EQ(read_regular_file_head(folder / "text", 4).value(), "0123");
    EXPECT_EQ(read_regular_file_head(folder / "text", 40).value(), "0123456789");
    EXPECT_EQ(read_regular_file_head("/dev/zero", 4).error(), "not a regular file");
}

}  // namespace
}  // namespace qm
