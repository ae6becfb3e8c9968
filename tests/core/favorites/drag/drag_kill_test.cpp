// A real process runs drags in a loop and is killed at a random point; the store, the journal
// and FavorConfig.json must then hold one committed state, whole.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "core/config/config_writers.h"
#include "core/config/files/global_config_set.h"
#include "core/favorites/drag/drag_journal.h"
#include "core/favorites/drag/drag_request.h"
#include "core/favorites/drag/favorite_drag_transaction.h"
#include "core/favorites/drag/favorite_index.h"
#include "core/favorites/tree/favorites_revision.h"
#include "core/model/tables/favor_table.h"
#include "core/store/store_connection.h"
#include "core/util/uuid.h"
#include "tests/core/model/tables/tables_test_support.h"
#include "tests/support/temp_folder.h"

namespace qm {
namespace {

using Ids = std::vector<std::string>;

// Five folders with six items each make 35 records, the total that the consistency check expects
// after any number of drags.
constexpr int kFolders = 5;
constexpr int kItemsPerFolder = 6;

// One line to the parent in one write, so that a kill never leaves half a line.
void report(int fd, const std::string& line) {
    const std::string text = line + "\n";
    std::size_t written = 0;
    // A write can take fewer bytes than asked or be interrupted by a signal, so the loop continues
    // from where the last one stopped.
    while (written < text.size()) {
        const ssize_t step = ::write(fd, text.data() + written, text.size() - written);
        if (step < 0 && errno == EINTR) {
            continue;
        }
        if (step <= 0) {
            // Leaves the forked child at once, without running destructors or the test framework's
            // exit work, which belong to the parent. The codes differ by cause: 2 for the store, 3
            // for the pipe, 4 for reading the state and 5 for a malformed request.
            _exit(3);
        }
        written += static_cast<std::size_t>(step);
    }
}

// The child: drags until it is killed. Before each drop it reports "T <params>", after each
// commit "D <revision>".
[[noreturn]] void run_drags(const DataLayout& layout, int fd, unsigned seed) {
    // The child opens a connection of its own after the fork and shares none with the parent.
    auto opened = open_store_connection(layout.database);
    if (!opened) {
        _exit(2);
    }
    StoreConnection store = std::move(*opened);
    std::mt19937 random(seed);
    while (true) {
        // Everything is read again for each drop, because the request must carry the current
        // revision and the last drop may have changed order and parents.
        auto revision = read_drag_revision_locked(store, layout);
        auto records = select_all_favor_items(store);
        auto settings = load_favor_config(favor_config_file(layout));
        if (!revision || !records || !settings) {
            _exit(4);
        }
        const FavoriteIndex index = build_favorite_index(*records, settings->root_children);
        const Ids& roots = index.roots;
        Json params = Json::object();
        params["expectedRevision"] = *revision;
        // A new id for every drop, so that its receipt can later be told from those of all earlier
        // drops.
        params["operationId"] = new_uuid_hex();
        // The modulo needs at least one top-level folder. That holds because items are dropped
        // into folders and folders only change places among themselves.
        const std::string from = roots[random() % roots.size()];
        const std::string to = roots[random() % roots.size()];
        const Ids& items = index.children.at(from);
        // An empty source folder has no item to move, so a reorder of the folders is the only
        // choice left; otherwise it happens about one time in three.
        if (from != to && (items.empty() || random() % 3 == 0)) {
            // A top-level reorder: the journal and FavorConfig.json change with the store.
            params["itemIds"] = Ids{from};
            params["sourceParentId"] = nullptr;
            params["targetParentId"] = nullptr;
            params["anchorId"] = to;
            params["placement"] = random() % 2 ? "before" : "after";
        } else if (from == to) {
            // A reorder inside one folder (refused harmlessly when the folder is empty).
            params["itemIds"] = Ids{items.empty() ? from : items.front()};
            params["sourceParentId"] = from;
            params["targetParentId"] = from;
            params["placement"] = "into";
        } else {
            params["itemIds"] = Ids{items[random() % items.size()]};
            params["sourceParentId"] = from;
            params["targetParentId"] = to;
            params["placement"] = "into";
        }
        auto request = read_drag_request(params);
        if (!request) {
            _exit(5);
        }
        // Must come before the drop runs. Were it sent afterwards, a kill between the commit and
        // the report would leave the parent with a new revision and no request to explain it.
        report(fd, "T " + dump_json_compact(params));
        auto outcome = run_favorite_drag(store, layout, *request);
        if (outcome) {
            report(fd, "D " + (*outcome).result["revision"].get<std::string>());
        }
        // A refusal (a folder dropped into itself) changes nothing; the loop goes on.
    }
}

// Holds the files that parent and child both work on. The child changes them through the same
// layout, and the parent reads them again once the child is dead.
class DragKill : public ::testing::Test {
protected:
    test::TempFolder folder;
    DataLayout layout = make_data_layout(folder / "data");
    Ids all_items;

    void SetUp() override {
        std::filesystem::create_directories(layout.configs);
        auto opened = open_store_connection(layout.database);
        ASSERT_TRUE(opened.has_value()) << display_core_error(opened.error());
        StoreConnection store = std::move(*opened);
        FavorSettings settings;
        for (int f = 0; f < kFolders; ++f) {
            const std::string id = "folder" + std::to_string(f);
            Ids children;
            for (int i = 0; i < kItemsPerFolder; ++i) {
                children.push_back(id + "-item" + std::to_string(i));
            }
            // The link is stored on both sides: the folder lists its children, and each child
            // below names the folder as parent. The consistency check compares the two.
            ASSERT_TRUE(
                insert_favor_item_row(store, test::favorite(id, std::nullopt, true, 0, children), -1)
                    .has_value());
            for (const std::string& child : children) {
                ASSERT_TRUE(
                    insert_favor_item_row(store, test::favorite(child, id, false), -1).has_value());
                all_items.push_back(child);
            }
            settings.root_children.push_back(id);
        }
        // The top-level order lives in this file and not in the folder rows, so the starting state
        // is complete only after this save.
        ASSERT_TRUE(save_favor_config(favor_config_file(layout), settings).has_value());
    }

    // Reads the child's lines until `wanted` commits were reported (or the pipe ends).
    static std::vector<std::string> read_lines(int fd, int wanted, std::string& buffer) {
        std::vector<std::string> lines;
        int commits = 0;
        char chunk[4096];
        // A negative count means reading up to the end of the pipe. With a positive one the result
        // may hold more commits than wanted, since one read can bring several lines and all
        // complete ones are returned.
        while (wanted < 0 || commits < wanted) {
            const ssize_t got = ::read(fd, chunk, sizeof chunk);
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got <= 0) {
                break;
            }
            buffer.append(chunk, static_cast<std::size_t>(got));
            std::size_t end;
            // Takes out the complete lines only. A partial one stays in the caller's buffer, so
            // the next call can finish it.
            while ((end = buffer.find('\n')) != std::string::npos) {
                lines.push_back(buffer.substr(0, end));
                buffer.erase(0, end + 1);
                if (lines.back().starts_with("D ")) {
                    ++commits;
                }
            }
        }
        return lines;
    }

    // The tree is whole: each item in exactly one folder's list, with that folder as parent; the
    // top level is the folders, in FavorConfig.json's order.
    void check_consistent(StoreConnection& store, const FavorSettings& settings) {
        // A failed ASSERT in this function returns from it alone; the calling test goes on with
        // its round.
        auto records = select_all_favor_items(store);
        ASSERT_TRUE(records.has_value());
        std::map<std::string, FavorRecord> by_id;
        for (const FavorRecord& record : *records) {
            // The map refuses a second record with the same id, which is how a duplicate is
            // noticed.
            ASSERT_TRUE(by_id.emplace(record.id, record).second) << "duplicate " << record.id;
        }
        ASSERT_EQ(by_id.size(), static_cast<std::size_t>(kFolders + kFolders * kItemsPerFolder));
        std::map<std::string, int> listed;
        for (const auto& [id, record] : by_id) {
            if (!record.is_folder) {
                continue;
            }
            EXPECT_FALSE(record.parent_id) << id;
            for (const std::string& child : record.children) {
                // Counts the lists that name a child. A half-applied move would leave 2 (in the
                // old and the new folder) or 0 (in neither).
                ++listed[child];
                ASSERT_TRUE(by_id.contains(child)) << id << " lists " << child;
                EXPECT_EQ(by_id.at(child).parent_id, id) << child;
            }
        }
        for (const std::string& item : all_items) {
            // An item that no folder lists has no entry yet; the lookup creates it as 0, so the
            // comparison fails as it should.
            EXPECT_EQ(listed[item], 1) << item;
        }
        const FavoriteIndex index = build_favorite_index(*records, settings.root_children);
        // The index is built from the records and the saved order together, so equality shows that
        // the file needs no folder added, dropped or moved.
        EXPECT_EQ(index.roots, settings.root_children);
        EXPECT_EQ(settings.root_children.size(), static_cast<std::size_t>(kFolders));
    }
};

TEST_F(DragKill, AKilledDragLeavesOneCommittedStateAndTheJournalRecovers) {
    // Seeded differently on every run, so the kills fall at other points each time; a failure need
    // not repeat on the next run.
    std::mt19937 random(std::random_device{}());
    // The rounds share one data folder, so each starts from the state that the previous one
    // recovered.
    for (int round = 0; round < 6; ++round) {
        std::string initial;
        {
            // This block closes the parent's connection before the fork, so the child inherits no
            // open store.
            auto store = open_store_connection(layout.database);
            ASSERT_TRUE(store.has_value());
            auto revision = read_drag_revision_locked(*store, layout);
            ASSERT_TRUE(revision.has_value()) << revision.error();
            initial = *revision;
        }
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        const unsigned seed = random();
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(fds[0]);
            run_drags(layout, fds[1], seed);
        }
        ::close(fds[1]);
        // Between 1 and 25 commits. The child doesn't wait for the parent, so by the time the
        // signal arrives it is somewhere inside a later drop or between two.
        const int wanted = 1 + static_cast<int>(random() % 25);
        std::string buffer;
        std::vector<std::string> lines = read_lines(fds[0], wanted, buffer);
        ::kill(child, SIGKILL);
        int status = 0;
        // Waits until the child is gone before the files are judged; until then it could still be
        // writing.
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // Only a death by signal counts. An exit code means that the child gave up on an error,
        // and the round would prove nothing.
        ASSERT_TRUE(WIFSIGNALED(status)) << "the child stopped by itself: " << status;
        // Collects what the child wrote before it died, starting with the rest kept in the buffer.
        // The read ends because the parent has closed its own write end, and the child's went with
        // the process.
        for (std::string& line : read_lines(fds[0], -1, buffer)) {
            lines.push_back(std::move(line));
        }
        ::close(fds[0]);

        std::string last_done = initial;
        // The last drop announced without a reported commit. From "T a", "D r1", "T b" the loop
        // ends with r1 as the last revision and b pending; a refused drop stays pending until the
        // next "T" replaces it.
        std::optional<std::string> pending;
        for (const std::string& line : lines) {
            if (line.starts_with("D ")) {
                last_done = line.substr(2);
                pending.reset();
            } else if (line.starts_with("T ")) {
                pending = line.substr(2);
            }
        }

        auto opened = open_store_connection(layout.database);
        ASSERT_TRUE(opened.has_value());
        StoreConnection store = std::move(*opened);
        FavorSettings settings;
        // Comes before the configuration is loaded, since recovery may rewrite the top-level order
        // that is then checked.
        auto recovered = recover_favorite_drag_journal(store, layout, settings);
        ASSERT_TRUE(recovered.has_value()) << recovered.error();
        EXPECT_FALSE(favorite_drag_journal_path(layout.root)) << "round " << round;
        auto loaded = load_favor_config(favor_config_file(layout));
        ASSERT_TRUE(loaded.has_value()) << loaded.error();
        check_consistent(store, *loaded);

        auto revision = read_drag_revision_locked(store, layout);
        ASSERT_TRUE(revision.has_value());
        // Equal revisions mean that the pending drop, if there was one, left no trace. A different
        // one is allowed only if that drop was committed.
        if (*revision != last_done) {
            // Killed after the commit of the last drop it started, before it could report: the
            // drop's receipt answers a resend with that committed state.
            ASSERT_TRUE(pending) << "round " << round << ": a state nobody committed";
            auto request = read_drag_request(parse_json_strict(*pending).value());
            ASSERT_TRUE(request.has_value());
            // The resend repeats the same operation id and the revision from before the drop,
            // which is out of date by now. It can succeed only because the receipt is found.
            auto replay = run_favorite_drag(store, layout, *request);
            ASSERT_TRUE(replay.has_value()) << replay.error();
            EXPECT_EQ(replay->result["revision"], *revision) << "round " << round;
            EXPECT_FALSE(replay->settings) << "answered by the receipt, nothing written";
        }
    }
}

}  // namespace
}  // namespace qm
