#include "core/menu/files/recent_files.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <future>

#include "tests/support/temp_folder.h"

namespace qm::menu_files {
namespace {

using namespace std::chrono_literals;

std::string bookmark(std::string_view href, std::string_view modified,
                     std::string_view visited = "") {
    std::string text =
        "  <bookmark href=\"" + std::string(href) + "\" added=\"2020-01-01T00:00:00Z\"";
    if (!modified.empty()) {
        text += " modified=\"" + std::string(modified) + "\"";
    }
    if (!visited.empty()) {
        text += " visited=\"" + std::string(visited) + "\"";
    }
    return text +
           ">\n    <info><metadata owner=\"http://freedesktop.org\"/></info>\n  </bookmark>\n";
}

std::string xbel(const std::string& bookmarks) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<xbel version=\"1.0\" xmlns:bookmark=\"http://www.freedesktop.org/standards/"
           "desktop-bookmarks\">\n" +
           bookmarks + "</xbel>\n";
}

void write_file(const std::filesystem::path& path, const std::string& text) {
    // Replaced by a rename, as the desktop writes it.
    const auto temporary = path.string() + ".new";
    std::ofstream(temporary, std::ios::binary) << text;
    std::filesystem::rename(temporary, path);
}

constexpr std::int64_t kXbelSecond = 1'000'000'000;

TEST(RecentXbel, ReadsTheBookmarksOfLocalFiles) {
    const std::string text = xbel(bookmark("file:///home/ann/a%20b.txt", "2024-05-01T10:00:00.5Z") +
                                  bookmark("file://localhost/home/ann/%E6%96%87.md",
                                           "2024-05-01T09:00:00Z", "2024-05-02T09:00:00Z") +
                                  bookmark("file:///home/ann/x&amp;y.txt", "") +
                                  "<!-- <bookmark href=\"file:///commented\"> -->\n" +
                                  bookmark("https://example.com/a", "2024-05-01T10:00:00Z") +
                                  bookmark("recent:///abc", "2024-05-01T10:00:00Z") +
                                  bookmark("file://otherhost/home/ann/a", "2024-05-01T10:00:00Z") +
                                  bookmark("file:///bad%zzescape", "2024-05-01T10:00:00Z") +
                                  bookmark("file:///nul%00byte", "2024-05-01T10:00:00Z") +
                                  bookmark("file:relative/path", "2024-05-01T10:00:00Z") +
                                  bookmark("FILE:///home/ann/q.txt?x#y", "bad time"));
    std::string error;
    const auto entries = parse_recently_used_xbel(text, &error);
    ASSERT_TRUE(entries.has_value()) << error;
    ASSERT_EQ(entries->size(), 4u);
    EXPECT_EQ((*entries)[0].path, "/home/ann/a b.txt");
    EXPECT_EQ((*entries)[0].time, 1714557600 * kXbelSecond + kXbelSecond / 2);
    EXPECT_EQ((*entries)[1].path, "/home/ann/文.md");
    EXPECT_EQ((*entries)[1].time, 1714640400 * kXbelSecond);  // visited is newer than modified
    EXPECT_EQ((*entries)[2].path, "/home/ann/x&y.txt");
    EXPECT_EQ((*entries)[2].time, 1577836800 * kXbelSecond);  // only added
    EXPECT_EQ((*entries)[3].path, "/home/ann/q.txt");
    EXPECT_EQ((*entries)[3].time, 1577836800 * kXbelSecond);
}

TEST(RecentXbel, MalformedDocumentsAreRefused) {
    for (const std::string& text :
         {std::string(""), std::string("not xml at all"), std::string("<xbelish></xbelish>"),
          // cut off while being written
          xbel(bookmark("file:///a", "2024-05-01T10:00:00Z")).substr(0, 120),
          xbel("  <bookmark href=\"file:///a\n"),
          xbel("  <bookmark href=\"file:///a&bogus;\">\n</bookmark>\n"),
          xbel("  <bookmark href=file:///a>\n</bookmark>\n"), xbel("  <!-- never closed\n")}) {
        std::string error;
        EXPECT_EQ(parse_recently_used_xbel(text, &error), std::nullopt) << text;
        EXPECT_FALSE(error.empty());
    }
    EXPECT_EQ(parse_recently_used_xbel(xbel("")), std::vector<RecentEntry>{});
}

TEST(RecentXbel, WhereTheListIs) {
    EXPECT_EQ(recent_files_xbel_path("/x/data", "/home/ann"), "/x/data/recently-used.xbel");
    EXPECT_EQ(recent_files_xbel_path("/x/data/", "/home/ann"), "/x/data/recently-used.xbel");
    EXPECT_EQ(recent_files_xbel_path("relative", "/home/ann"),
              "/home/ann/.local/share/recently-used.xbel");
    EXPECT_EQ(recent_files_xbel_path("", "/home/ann/"),
              "/home/ann/.local/share/recently-used.xbel");
    EXPECT_EQ(recent_files_xbel_path("", ""), "");
}

class RecentListTest : public ::testing::Test {
protected:
    std::string make(std::string_view name) {
        const auto path = folder_ / std::string(name);
        std::ofstream(path) << "x";
        return path.string();
    }
    std::string uri(const std::string& path) { return "file://" + path; }
    std::string xbel_path() const { return (folder_ / "recently-used.xbel").string(); }

    test::TempFolder folder_;
};

TEST_F(RecentListTest, NewestFirstWithoutRepeatsOrMissingTargets) {
    const auto a = make("a.txt");
    const auto b = make("b.txt");
    const auto c = make("c.txt");
    write_file(
        xbel_path(),
        xbel(bookmark(uri(a), "2024-01-01T00:00:01Z") + bookmark(uri(b), "2024-01-01T00:00:03Z") +
             bookmark(uri((folder_ / "gone.txt").string()), "2024-01-01T00:00:09Z") +
             bookmark(uri(a), "2024-01-01T00:00:05Z") + bookmark(uri(c), "2024-01-01T00:00:02Z")));
    EXPECT_EQ(build_recent_file_list(xbel_path(), 50, 120), (std::vector<std::string>{a, b, c}));
    EXPECT_EQ(build_recent_file_list(xbel_path(), 2, 120), (std::vector<std::string>{a, b}));
    // Only the three newest bookmarks are looked at: gone, a, b.
    EXPECT_EQ(build_recent_file_list(xbel_path(), 50, 3), (std::vector<std::string>{a, b}));
    EXPECT_EQ(build_recent_file_list(xbel_path(), 0, 120), std::vector<std::string>{});
}

TEST_F(RecentListTest, MissingHugeMalformedAndSpecialFiles) {
    EXPECT_EQ(build_recent_file_list(xbel_path(), 50, 120), std::vector<std::string>{});
    EXPECT_EQ(build_recent_file_list("", 50, 120), std::vector<std::string>{});

    write_file(xbel_path(), "<xbel>\n  <bookmark href=\"file:///a\"");
    EXPECT_EQ(build_recent_file_list(xbel_path(), 50, 120), std::nullopt);

    std::string huge = xbel(bookmark(uri(make("a")), "2024-01-01T00:00:01Z"));
    huge.insert(huge.size() - 8, std::string(kMaxRecentFileBytes, ' '));
    write_file(xbel_path(), huge);
    EXPECT_EQ(build_recent_file_list(xbel_path(), 50, 120), std::nullopt);

    // A FIFO in place of the list is refused without waiting for a writer.
    std::filesystem::remove(xbel_path());
    ASSERT_EQ(::mkfifo(xbel_path().c_str(), 0600), 0);
    EXPECT_EQ(build_recent_file_list(xbel_path(), 50, 120), std::nullopt);
}

// The process's thread names, to see the watcher.
std::vector<std::string> thread_names() {
    std::vector<std::string> names;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        std::getline(comm, name);
        names.push_back(name);
    }
    return names;
}

TEST_F(RecentListTest, TheIndexBuildsAndFollowsChangesOfTheFile) {
    const auto a = make("a.txt");
    const auto b = make("b.txt");
    write_file(xbel_path(), xbel(bookmark(uri(a), "2024-01-01T00:00:01Z")));
    {
        auto index = RecentFilesIndex::create({.xbel_path = xbel_path()});
        EXPECT_TRUE(index->watching());
        const auto names = thread_names();
        EXPECT_NE(std::find(names.begin(), names.end(), "stowlark-recent"), names.end());

        index->wait_for_recent_files(30s);
        EXPECT_EQ(index->get_recent_files(), (std::vector<std::string>{a}));
        const auto built = index->wait_for_rebuilds(1, 30s);

        // A change to the file is seen by the watcher, which rebuilds the list.
        write_file(xbel_path(), xbel(bookmark(uri(a), "2024-01-01T00:00:01Z") +
                                     bookmark(uri(b), "2024-01-01T00:00:02Z")));
        std::vector<std::string> seen;
        for (std::uint64_t wanted = built + 1; wanted < built + 5; ++wanted) {
            index->wait_for_rebuilds(wanted, 30s);
            seen = index->get_recent_files();
            if (seen.size() == 2) {
                break;
            }
        }
        EXPECT_EQ(seen, (std::vector<std::string>{b, a}));

        // A file caught half-written keeps the list that was there.
        const auto before = index->wait_for_rebuilds(0, 0ms);
        write_file(xbel_path(), "<xbel>\n  <bookmark href=");
        index->wait_for_rebuilds(before + 1, 30s);
        index->wait_for_rebuilds(index->rebuilds_started(), 30s);
        EXPECT_EQ(index->get_recent_files(), (std::vector<std::string>{b, a}));
    }
    // The watcher stopped with its index.
    const auto names = thread_names();
    EXPECT_EQ(std::find(names.begin(), names.end(), "stowlark-recent"), names.end());
}

TEST_F(RecentListTest, HeadlessStartsNoWatcherButStillBuilds) {
    const auto a = make("a.txt");
    write_file(xbel_path(), xbel(bookmark(uri(a), "2024-01-01T00:00:01Z")));
    auto index = RecentFilesIndex::create({.xbel_path = xbel_path(), .headless = true});
    EXPECT_FALSE(index->watching());
    index->wait_for_recent_files(30s);
    index->wait_for_rebuilds(1, 30s);
    EXPECT_EQ(index->get_recent_files(), (std::vector<std::string>{a}));
}

TEST_F(RecentListTest, AMissingFolderStartsNoWatcher) {
    auto index =
        RecentFilesIndex::create({.xbel_path = (folder_ / "no" / "recently-used.xbel").string()});
    EXPECT_FALSE(index->watching());
    index->wait_for_rebuilds(1, 30s);
    EXPECT_EQ(index->get_recent_files(), std::vector<std::string>{});
}

TEST_F(RecentListTest, AListOlderThanThreeMinutesIsRebuiltOnceAtTheNextRead) {
    const auto a = make("a.txt");
    write_file(xbel_path(), xbel(bookmark(uri(a), "2024-01-01T00:00:01Z")));
    auto clock = std::make_shared<std::atomic<std::int64_t>>(0);
    const auto start = std::chrono::steady_clock::now();
    auto index = RecentFilesIndex::create(
        {.xbel_path = xbel_path(), .headless = true, .now = [clock, start] {
             return start + std::chrono::seconds(clock->load());
         }});
    index->wait_for_rebuilds(1, 30s);
    ASSERT_EQ(index->rebuilds_started(), 1u);

    clock->store(180);
    EXPECT_EQ(index->get_recent_files(), (std::vector<std::string>{a}));
    EXPECT_EQ(index->rebuilds_started(), 1u);

    clock->store(181);
    EXPECT_EQ(index->get_recent_files(), (std::vector<std::string>{a}));  // the old copy
    EXPECT_EQ(index->rebuilds_started(), 2u);
    index->wait_for_rebuilds(2, 30s);
    EXPECT_EQ(index->get_recent_files(), (std::vector<std::string>{a}));
    EXPECT_EQ(index->rebuilds_started(), 2u);  // refreshed at 181: fresh again
}

// The first rebuild is held where it stores its list (its clock reading); meanwhile reads and
// requests start no second worker, and a change of the file made meanwhile is not lost: the
// worker reads the file once more.
TEST_F(RecentListTest, OneWorkerAtATimeAndAChangeDuringARebuildIsNotLost) {
    const auto a = make("a.txt");
    const auto b = make("b.txt");
    write_file(xbel_path(), xbel(bookmark(uri(a), "2024-01-01T00:00:01Z")));
    auto reached = std::make_shared<std::promise<void>>();
    auto release = std::make_shared<std::promise<void>>();
    std::shared_future<void> released = release->get_future().share();
    auto first = std::make_shared<std::atomic<bool>>(true);
    auto index =
        RecentFilesIndex::create({.xbel_path = xbel_path(), .now = [reached, released, first] {
                                      if (first->exchange(false)) {
                                          reached->set_value();
                                          released.wait();
                                      }
                                      return std::chrono::steady_clock::now();
                                  }});
    ASSERT_TRUE(index->watching());
    ASSERT_EQ(reached->get_future().wait_for(30s), std::future_status::ready);

    EXPECT_EQ(index->get_recent_files(), std::vector<std::string>{});  // no list yet
    index->schedule_rebuild();
    EXPECT_EQ(index->rebuilds_started(), 1u);

    write_file(xbel_path(), xbel(bookmark(uri(a), "2024-01-01T00:00:01Z") +
                                 bookmark(uri(b), "2024-01-01T00:00:02Z")));
    // The watcher's request arrives on its own thread; wait until it has been absorbed into the
    // running worker (the worker's second pass is counted as started when it begins).
    release->set_value();
    std::vector<std::string> seen;
    for (std::uint64_t wanted = 1; wanted < 5 && seen.size() != 2; ++wanted) {
        index->wait_for_rebuilds(wanted, 30s);
        index->wait_for_rebuilds(index->rebuilds_started(), 30s);
        seen = index->get_recent_files();
    }
    EXPECT_EQ(seen, (std::vector<std::string>{b, a}));
}

TEST_F(RecentListTest, WaitingWithAListReturnsAtOnce) {
    auto index = RecentFilesIndex::create({.xbel_path = xbel_path(), .headless = true});
    index->wait_for_rebuilds(1, 30s);
    index->wait_for_recent_files(std::chrono::hours(1));  // would hang the test if it waited
    SUCCEED();
}

}  // namespace
}  // namespace qm::menu_files
