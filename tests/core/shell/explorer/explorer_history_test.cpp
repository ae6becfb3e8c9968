#include "core/shell/explorer/explorer_history.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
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

}  // namespace
}  // namespace qm
