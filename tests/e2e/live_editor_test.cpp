// The editor's saves against the real program killed in the middle of them: a writer sends the
// editor's two host writes (a history item's patch and a favorite's update, each with the
// revision its previous save returned, as the editor's write worker does) back to back, and the
// program is killed with SIGKILL while one is in flight. Afterwards sqlite3 finds the store
// intact and every item either as it was before the save in flight or as that save left it,
// title and body together; a new start of the program reads the same item and saves on from it.

#include <gtest/gtest.h>

#include <signal.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/util/json.h"
#include "tests/e2e/program_process.h"
#include "tests/support/temp_folder.h"

namespace qm {
namespace {

using test::Child;
using test::Clock;
using test::ProgramHost;

// A body large enough that a save takes a while to write: the version's line repeated.
std::string version_body(int version) {
    const std::string line = "body of version " + std::to_string(version) + "\n";
    std::string body;
    while (body.size() < 256 * 1024) {
        body += line;
    }
    return body;
}

std::string version_title(int version) {
    return "version " + std::to_string(version);
}

// One item the writer saves, and what became of its saves.
struct SavedItem {
    std::string id;
    bool favorite = false;
    std::string revision;      // of the last answered save
    int acknowledged = 0;      // the last version the program answered
    std::atomic<int> sent{0};  // the last version sent
};

class LiveEditor : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::getenv("QM_LIVE_E2E") == nullptr) {
            GTEST_SKIP() << "runs only on the private X server of the desktop run";
        }
    }

    void start() {
        host_ = std::make_unique<ProgramHost>(folder_ / "data",
                                              std::vector<std::string>{"--test-instance"});
        ASSERT_TRUE(host_->ready());
    }

    std::filesystem::path database() const { return folder_ / "data" / "userdata.db"; }
    std::filesystem::path journal() const { return folder_ / "data" / "userdata.db-journal"; }

    // One call whose failure is expected once the program is gone: the reply, or none.
    std::optional<Json> try_rpc(const std::string& method, const Json& params, int call) {
        const std::filesystem::path body = folder_ / ("request-" + std::to_string(call) + ".json");
        std::ofstream(body, std::ios::binary) << dump_json_compact(
            {{"id", "editor-" + std::to_string(call)}, {"method", method}, {"params", params}});
        Child child({"curl", "-s", "--max-time", "60", "-X", "POST", host_->url("/api/rpc"), "-H",
                     "Content-Type: application/json", "--data-binary", "@" + body.string()});
        const std::string out = child.finished_out();
        std::filesystem::remove(body);
        if (child.exit_code() != 0) {
            return std::nullopt;
        }
        try {
            return Json::parse(out);
        } catch (const Json::exception&) {
            return std::nullopt;
        }
    }

    // The item as the running program reads it.
    Json detail(const SavedItem& item) {
        return host_->ok(item.favorite ? "favor.item.get" : "clip.items.detail.get",
                         {{"id", item.id}});
    }

    // Saves both items, version after version, until a save is not answered.
    void save_until_gone(SavedItem& clip, SavedItem& favorite) {
        int call = 0;
        for (;;) {
            for (SavedItem* item : {&clip, &favorite}) {
                const int version = item->acknowledged + 1;
                Json params = {{"id", item->id},
                               {"title", version_title(version)},
                               {"bodyText", version_body(version)},
                               {"expectedRevision", item->revision}};
                item->sent.store(version);
                const std::optional<Json> reply = try_rpc(
                    item->favorite ? "favor.item.update" : "clip.items.patch", params, ++call);
                if (!reply || !reply->value("ok", false)) {
                    return;
                }
                item->revision = reply->at("result").value("revision", "");
                item->acknowledged = version;
                {
                    std::lock_guard lock(mutex_);
                    ++acknowledged_;
                }
                answered_.notify_all();
            }
        }
    }

    // The version the store holds for the item (title and body agreeing), or -1.
    int stored_version(const SavedItem& item) {
        const std::string table = item.favorite ? "favor_item" : "clip_item";
        const std::string title_column = item.favorite ? "name" : "title";
        const std::optional<std::string> title =
            test::sqlite_output(database(), "SELECT " + title_column + " FROM " + table +
                                                " WHERE id = '" + item.id + "'");
        const std::optional<std::string> body = test::sqlite_output(
            database(), "SELECT body_text FROM " + table + " WHERE id = '" + item.id + "'");
        if (!title || !body) {
            return -1;
        }
        for (int version = item.acknowledged; version <= item.sent.load(); ++version) {
            if (*title == version_title(version) + "\n" && *body == version_body(version) + "\n") {
                return version;
            }
        }
        ADD_FAILURE() << item.id << " holds neither the answered version " << item.acknowledged
                      << " nor the one in flight " << item.sent.load() << ": title " << *title
                      << ", body of " << body->size() << " bytes";
        return -1;
    }

    // Waits until `count` saves were answered in this round (false when the writer stopped or
    // the hang guard passed first).
    bool wait_for_answers(int count) {
        std::unique_lock lock(mutex_);
        return answered_.wait_for(lock, test::kHangGuard, [&] {
            return acknowledged_ >= count || writer_done_;
        }) && acknowledged_ >= count;
    }

    test::TempFolder folder_;
    std::unique_ptr<ProgramHost> host_;
    std::mutex mutex_;
    std::condition_variable answered_;
    int acknowledged_ = 0;
    bool writer_done_ = false;
};

TEST_F(LiveEditor, KilledWhileSavingLeavesTheOldOrTheNewItemAndAnIntactStore) {
    start();
    SavedItem clip;
    clip.id = host_->ok("clip.items.addText", {{"text", version_title(0)}})
                  .at("createdIds")[0]
                  .get<std::string>();
    SavedItem favorite;
    favorite.favorite = true;
    const std::string folder =
        host_->ok("favor.folder.create", {{"title", "Edits"}, {"parentId", "ROOT"}})
            .at("id")
            .get<std::string>();
    const Json added =
        host_->ok("favor.textItems.add", {{"parentId", folder}, {"text", version_title(0)}});
    ASSERT_EQ(added.value("count", 0), 1) << added.dump();
    favorite.id = added.at("createdIds")[0].get<std::string>();
    // A first save of each, so that both start from a version of the writer's. (Its body is
    // too large for a command line: the request goes in a file, as every save's does.)
    int call = 0;
    for (SavedItem* item : {&clip, &favorite}) {
        const std::optional<Json> saved =
            try_rpc(item->favorite ? "favor.item.update" : "clip.items.patch",
                    {{"id", item->id},
                     {"title", version_title(1)},
                     {"bodyText", version_body(1)},
                     {"expectedRevision", detail(*item).value("revision", "")}},
                    --call);
        ASSERT_TRUE(saved && saved->value("ok", false)) << (saved ? saved->dump() : "no answer");
        item->revision = saved->at("result").value("revision", "");
        ASSERT_FALSE(item->revision.empty()) << saved->dump();
        item->acknowledged = 1;
        item->sent.store(1);
    }

    // Each round kills the program after a different number of answered saves, while the next
    // one is on its way.
    for (const int answered : {1, 4, 9}) {
        SCOPED_TRACE("killed after " + std::to_string(answered) + " answered saves");
        {
            std::lock_guard lock(mutex_);
            acknowledged_ = 0;
            writer_done_ = false;
        }
        std::thread writer([&] {
            save_until_gone(clip, favorite);
            {
                std::lock_guard lock(mutex_);
                writer_done_ = true;
            }
            answered_.notify_all();
        });
        const bool reached = wait_for_answers(answered);
        // Killed inside a save: while the store's rollback journal exists, a write transaction
        // is open (the writer keeps saving until the program is gone).
        const bool inside_a_save = reached && test::wait_for_path(journal());
        host_->process().send_signal(SIGKILL);
        ASSERT_TRUE(host_->process().exit_status(test::kExitBound));
        writer.join();
        ASSERT_TRUE(reached) << host_->process().err();
        EXPECT_TRUE(inside_a_save);

        EXPECT_EQ(test::sqlite_output(database(), "PRAGMA integrity_check"),
                  std::optional<std::string>("ok\n"));
        const int clip_version = stored_version(clip);
        const int favorite_version = stored_version(favorite);
        ASSERT_GE(clip_version, 0);
        ASSERT_GE(favorite_version, 0);

        // The program starts again on the store and reads what sqlite3 read; the next save
        // continues from the revision it hands out.
        start();
        for (SavedItem* item : {&clip, &favorite}) {
            const Json read = detail(*item);
            const int version = item == &clip ? clip_version : favorite_version;
            EXPECT_EQ(read.value("title", ""), version_title(version)) << item->id;
            EXPECT_EQ(read.value("bodyText", ""), version_body(version)) << item->id;
            item->revision = read.value("revision", "");
            item->acknowledged = version;
            item->sent.store(version);
        }
    }
    EXPECT_EQ(test::sqlite_output(database(), "PRAGMA integrity_check"),
              std::optional<std::string>("ok\n"));
}

}  // namespace
}  // namespace qm
