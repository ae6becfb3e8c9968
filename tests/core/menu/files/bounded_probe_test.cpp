#include "core/menu/files/bounded_probe.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <future>

#include "tests/support/temp_folder.h"

namespace qm::menu_files {
namespace {

using namespace std::chrono_literals;

TEST(BoundedProbe, AnswersOfPresentAndMissingPaths) {
    test::TempFolder folder;
    const std::string file = (folder / "a.txt").string();
    std::ofstream(file) << "x";
    const std::string dir = folder.path().string();
    const std::string missing = (folder / "none").string();
    const std::string dangling = (folder / "link").string();
    ASSERT_EQ(::symlink(missing.c_str(), dangling.c_str()), 0);

    // Generous bounds: the answers themselves are checked, not the timing.
    EXPECT_EQ(probe_path_state(file, 5s), PathState::Present);
    EXPECT_EQ(probe_path_state(dir, 5s), PathState::Present);
    EXPECT_EQ(probe_path_state(dangling, 5s), PathState::Present);
    EXPECT_EQ(probe_path_state(missing, 5s), PathState::Missing);
    EXPECT_EQ(probe_path_state("", 5s), PathState::Missing);
    EXPECT_EQ(probe_path_state(std::string("a\0b", 3), 5s), PathState::Missing);

    EXPECT_TRUE(probe_path_exists(file, 5s));
    EXPECT_FALSE(probe_path_exists(missing, 5s));
    EXPECT_TRUE(probe_is_directory(dir, 5s));
    EXPECT_FALSE(probe_is_directory(file, 5s));
    EXPECT_FALSE(probe_is_directory("", 5s));
    EXPECT_TRUE(probe_is_file(file, 5s));
    EXPECT_FALSE(probe_is_file(dir, 5s));
    EXPECT_FALSE(probe_is_file(dangling, 5s));
}

// The question opens a FIFO for reading with no writer, which blocks until a writer comes: the
// caller must get the fallback within the bound while the question still hangs, and the late
// answer, once the writer unblocks it, must go nowhere.
TEST(BoundedProbe, ABlockingQuestionGivesTheFallbackAndItsLateAnswerIsDropped) {
    test::TempFolder folder;
    const std::string fifo = (folder / "pipe").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

    auto opened = std::make_shared<std::promise<void>>();
    auto opened_future = opened->get_future();
    auto result = std::async(std::launch::async, [fifo, opened] {
        return ask_bounded<bool>(kExistenceProbeBound, [fifo, opened] {
            const int fd = ::open(fifo.c_str(), O_RDONLY);  // blocks: no writer yet
            if (fd >= 0) {
                ::close(fd);
            }
            opened->set_value();
            return true;
        });
    });
    // Generous outer limit: a caller that waited for the question would never return.
    ASSERT_EQ(result.wait_for(30s), std::future_status::ready);
    EXPECT_EQ(result.get(), std::nullopt);

    // Release the question; it finishes on its own thread.
    const int writer = ::open(fifo.c_str(), O_WRONLY);
    ASSERT_GE(writer, 0);
    EXPECT_EQ(opened_future.wait_for(30s), std::future_status::ready);
    ::close(writer);
}

TEST(BoundedProbe, AnAnswerInTimeIsTaken) {
    EXPECT_EQ(ask_bounded<int>(30s, [] { return 7; }), 7);
}

}  // namespace
}  // namespace qm::menu_files
