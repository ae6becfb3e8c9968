#include "core/shell/explorer/explorer_history.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/model/tables/payload_tables.h"
#include "tests/core/shell/explorer/path_probes.h"
#include "tests/core/store/store_fixture.h"

namespace qm {
namespace {

using Paths = std::vector<std::string>;

TEST(ExplorerHistory, ClosedFoldersAreThoseNoLongerOpen) {
    struct Case {
        Paths previous;
        Paths current;
        Paths closed;
    };
    const Case cases[] = {
        {{"/a", "/b"}, {"/b"}, {"/a"}},
        // A window that went from /a to /b closed /a.
        {{"/a"}, {"/b"}, {"/a"}},
        // Two windows on /a, one closed: /a is still open.
        {{"/a", "/a"}, {"/a"}, {}},
        // Both closed in the same tick: /a comes out twice.
        {{"/a", "/a"}, {}, {"/a", "/a"}},
        // Letter case counts; empty paths never count.
        {{"/A", ""}, {"/a"}, {"/A"}},
        {{}, {"/new"}, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(closed_folders(c.previous, c.current), c.closed);
    }
}

// Lists what a test sets.
class SetWindows final : public ExplorerWindows {
public:
    std::vector<ExplorerWindowEntry> open;
    Expected<std::vector<ExplorerWindowEntry>, std::string> list_explorer_windows() const override {
        return open;
    }
};

class ExplorerHistoryRecording : public test::StoreFixture {
protected:
    void SetUp() override {
        inputs_.store = std::make_shared<Guarded<StoreConnection>>(open_native_store());
        inputs_.windows = std::make_shared<SetWindows>();
        inputs_.save_flag = std::make_shared<std::atomic<bool>>(true);
        inputs_.history_limit = std::make_shared<std::atomic<std::uint32_t>>(20);
    }

    Paths recorded() {
        auto store = inputs_.store->lock();
        return test::query_rows(store->handle(),
                                "SELECT path FROM explorer_record ORDER BY update_time DESC");
    }

    ExplorerHistoryInputs inputs_;
};

TEST_F(ExplorerHistoryRecording, ClosedFoldersAreRecordedUnlessKnownToBeGone) {
    const PathProbe probe = test::probe_from({{"/gone", PathPresence::Missing},
                                              {"/nfs/slow", PathPresence::Unknown},
                                              {"shell:::{x}", PathPresence::Missing}});
    record_closed_folders(inputs_,
                          {" /home/u/a ", "/gone", "/nfs/slow", "shell:::{x}", "  ", "/open"},
                          {"/open"}, probe);
    EXPECT_EQ(recorded(), (Paths{"shell:::{x}", "/nfs/slow", "/home/u/a"}));
}

TEST_F(ExplorerHistoryRecording, NothingIsRecordedWhileRecordingIsOff) {
    inputs_.save_flag->store(false);
    record_closed_folders(inputs_, {"/a"}, {}, test::probe_from({}));
    EXPECT_EQ(recorded(), Paths{});
    inputs_.save_flag->store(true);
    record_closed_folders(inputs_, {"/b"}, {}, test::probe_from({}));
    EXPECT_EQ(recorded(), Paths{"/b"});
}

TEST_F(ExplorerHistoryRecording, TheLimitIsReadForEachFolder) {
    inputs_.history_limit->store(2);
    record_closed_folders(inputs_, {"/a", "/b", "/c"}, {}, test::probe_from({}));
    EXPECT_EQ(recorded(), (Paths{"/c", "/b"}));
}

TEST(ExplorerHistory, OpenFolderPathsAreEmptyWhenTheWindowsCannotBeListed) {
    EXPECT_EQ(open_folder_paths(UnavailableExplorerWindows()), Paths{});
    SetWindows windows;
    windows.open = {{"/a", "a", 1}, {"/b", "b", 1}};
    EXPECT_EQ(open_folder_paths(windows), (Paths{"/a", "/b"}));
}

// Serves one scripted listing per look (the last one again once the script ran out) and lets a
// test wait for a look.
class ScriptedWindows final : public ExplorerWindows {
public:
    explicit ScriptedWindows(std::vector<Paths> script) : script_(std::move(script)) {}

    Expected<std::vector<ExplorerWindowEntry>, std::string> list_explorer_windows() const override {
        std::vector<ExplorerWindowEntry> entries;
        {
            const std::lock_guard lock(lock_);
            const Paths& paths = script_[std::min(looks_, script_.size() - 1)];
            for (const std::string& path : paths) {
                entries.push_back({path, "folder", 1});
            }
            ++looks_;
        }
        looked_.notify_all();
        return entries;
    }

    // Whether `count` looks have begun, waiting for them as long as a hung loop would take.
    bool wait_for_looks(std::size_t count) const {
        std::unique_lock lock(lock_);
        return looked_.wait_for(lock, std::chrono::seconds(60), [&] { return looks_ >= count; });
    }

private:
    std::vector<Paths> script_;
    mutable std::mutex lock_;
    mutable std::condition_variable looked_;
    mutable std::size_t looks_ = 0;
};

TEST_F(ExplorerHistoryRecording, TheLoopLooksAtAWindowChangeAndOnceMoreAfterItWithoutATick) {
    // A window opens on the folder: the listing at the change is still the one kept from before
    // it, the look after it finds the folder; then the window goes. The folder exists: the loop
    // does not record a folder that is gone.
    const std::string folder = std::filesystem::current_path().string();
    auto windows = std::make_shared<ScriptedWindows>(std::vector<Paths>{{}, {}, {folder}, {}});
    inputs_.windows = windows;
    std::mutex watch_lock;
    std::function<void()> changed;
    bool unwatched = false;
    inputs_.watch_changes = [&](std::function<void()> callback) {
        const std::lock_guard lock(watch_lock);
        changed = std::move(callback);
        return std::optional<std::function<void()>>([&] {
            const std::lock_guard unwatch_lock(watch_lock);
            unwatched = true;
        });
    };
    const auto change = [&] {
        const std::lock_guard lock(watch_lock);
        changed();
    };
    auto stop = std::make_shared<std::atomic<bool>>(false);
    // A tick this long never comes within the test: every look is a change's or the one after it.
    std::thread loop(
        [this, stop] { run_explorer_history_loop(inputs_, stop, std::chrono::hours(1)); });

    ASSERT_TRUE(windows->wait_for_looks(1));
    change();
    ASSERT_TRUE(windows->wait_for_looks(3));  // the change's look and the one after it
    change();
    ASSERT_TRUE(windows->wait_for_looks(4));  // the window went
    change();
    ASSERT_TRUE(windows->wait_for_looks(5));  // begun after the fourth look's recording
    EXPECT_EQ(recorded(), Paths{folder});

    stop->store(true);
    change();
    loop.join();
    EXPECT_TRUE(unwatched);
}

}  // namespace
}  // namespace qm
