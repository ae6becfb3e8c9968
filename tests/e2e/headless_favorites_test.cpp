// The favorites over the loopback API of the real program, started headless, on a native store
// and on an older edition's document database (served in place), driven with curl.

#include <signal.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "core/util/json.h"
#include "tests/core/store/legacy_fixture.h"
#include "tests/e2e/program_process.h"
#include "tests/support/temp_folder.h"

namespace qm {
namespace {

using test::Child;
using test::kHangGuard;
using Ids = std::vector<std::string>;

class FavoritesHost : public test::ProgramHost {
public:
    explicit FavoritesHost(std::filesystem::path data_root)
        : ProgramHost(std::move(data_root), {"--headless"}) {}
};

// Keeps the order of the array, which the callers compare as well as the ids themselves.
Ids favorite_ids(const Json& array) {
    Ids ids;
    for (const Json& id : array) {
        ids.push_back(id.get<std::string>());
    }
    return ids;
}

// The same for arrays of objects, such as search results, where the id is a field of each row.
Ids favorite_row_ids(const Json& rows) {
    Ids ids;
    for (const Json& row : rows) {
        ids.push_back(row.at("id").get<std::string>());
    }
    return ids;
}

// Names of the tables alone, without indexes or views. The set is sorted, which the
// std::ranges::includes check at the end of the test relies on.
std::set<std::string> database_tables(test::LegacyFile& file) {
    std::set<std::string> names;
    for (const auto& row : file.query("SELECT name FROM sqlite_master WHERE type = 'table'")
                               .value_or(std::vector<test::FixtureRow>{})) {
        names.insert(row.at(0).value_or(""));
    }
    return names;
}

// Native store, or an older edition's database with one folder holding one text.
class HeadlessFavorites : public ::testing::TestWithParam<bool> {
protected:
    // True selects the older edition's database, false the native store.
    bool legacy() const { return GetParam(); }

    // Seeds the data root before a host exists, so the program already finds the database at its
    // first start. The native case leaves the data folder empty.
    void SetUp() override {
        std::filesystem::create_directories(data);
        std::ofstream(existing_file) << "a file to favorite";
        if (legacy()) {
            test::LegacyFile file = test::LegacyFile::create(data / "userdata.db");
            // The two documents refer to each other: the folder lists seedtext as its child, and
            // the text names seedfolder as its parent.
            file.query(
                "INSERT INTO favor_item (Id, Data, ObjectType, CreatedTime, UpdateTime) "
                "VALUES (?1, ?2, 'Favor', '2024-01-02 03:04:05', '2024-01-02 03:04:05'), "
                "(?3, ?4, 'Favor', '2024-01-02 03:04:06', '2024-01-02 03:04:06')",
                {std::string("seedfolder"),
                 test::legacy_favorite_folder_document("seedfolder", "Seeded", {"seedtext"}),
                 std::string("seedtext"),
                 test::legacy_favorite_text_document("seedtext", "seeded text", "seeded body",
                                                     "seedfolder")});
            // Taken before the program has opened the file, as the baseline for the table check
            // after the restart.
            tables_before = database_tables(file);
        }
    }

    // Must stay the first member: the paths below are initialized from it, and members are
    // initialized in the order of their declaration.
    test::TempFolder folder;
    std::filesystem::path data = folder / "data";
    std::filesystem::path existing_file = folder / "notes.txt";
    std::set<std::string> tables_before;
};

TEST_P(HeadlessFavorites, EveryMethodFamilyWorksOverTheApi) {
    // These two ids outlive the first host, since the restarted program is asked for the same
    // items.
    std::string work;
    std::string link;
    {
        FavoritesHost host(data);
        ASSERT_TRUE(host.ready());
        // With -N curl passes on each event as it arrives. The stream has to be connected before
        // the first write, or the change event awaited further down could be missed.
        Child stream({"curl", "-s", "-N", "--max-time", "60", host.url("/api/events")});
        ASSERT_TRUE(stream.wait_for_out("event: connected")) << stream.err();

        // Folders, texts, a link and paths.
        work = host.ok("favor.folder.create", {{"title", "Work"}, {"parentId", "ROOT"}})
                   .at("id")
                   .get<std::string>();
        const std::string home =
            host.ok("favor.folder.create", {{"name", "Home"}}).at("id").get<std::string>();
        const Json texts = host.ok(
            "favor.textItems.add",
            {{"parentId", work}, {"text", "alpha one\r\nbeta two\n"}, {"lineByLine", true}});
        // Two lines with different endings give two texts, and the final newline adds no empty
        // third. The check is fatal because text_ids[0] and text_ids[1] are used from here on.
        ASSERT_EQ(texts.value("count", 0), 2) << texts.dump();
        const Ids text_ids = favorite_ids(texts.at("createdIds"));
        link = host.ok("favor.link.add", {{"parentId", work},
                                          {"url", " https://example.org/page "},
                                          {"title", "Example"}})
                   .at("id")
                   .get<std::string>();
        const Json paths =
            host.ok("favor.paths.add",
                    {{"parentId", home}, {"paths", {existing_file.string(), "/no/such/file", 5}}});
        // Of the three entries two count, so an unusable entry does not make the whole call fail.
        EXPECT_EQ(paths.value("count", 0), 2) << paths.dump();
        EXPECT_TRUE(stream.wait_for_out(R"("eventName":"favoritesChanged")")) << stream.out();
        // The parent id exists but belongs to a link, not a folder, and is answered as not found.
        // Refusals go through rpc, which hands back the whole reply with its error.
        const Json refused = host.rpc("favor.textItems.add", {{"parentId", link}, {"text", "x"}});
        EXPECT_EQ(refused.value("ok", true), false);
        EXPECT_EQ(refused.at("error").value("code", ""), "NOT_FOUND") << refused.dump();

        // The tree and the search see them.
        Json tree = host.ok("favor.tree.get");
        EXPECT_EQ(favorite_ids(tree.at("childrenById").at(work)),
                  (Ids{text_ids[0], text_ids[1], link}));
        EXPECT_EQ(tree.at("dragRevision").get<std::string>().size(), 64u);
        const Ids roots = favorite_ids(tree.at("orderedRootItems"));
        // Counts only these two ids, because the legacy store has the seeded folder at the top
        // level as well.
        EXPECT_EQ(std::ranges::count(roots, work) + std::ranges::count(roots, home), 2);
        if (legacy()) {
            EXPECT_EQ(favorite_ids(tree.at("childrenById").at("seedfolder")), Ids{"seedtext"});
        }
        const Json found = host.ok("favor.search", {{"query", "alpha"}});
        EXPECT_EQ(favorite_row_ids(found.at("items")), Ids{text_ids[0]}) << found.dump();
        // Without a query the search lists the folder's content: two texts and the link.
        EXPECT_EQ(host.ok("favor.search", {{"parentId", work}}).value("total", 0), 3);
        if (legacy()) {
            EXPECT_EQ(favorite_row_ids(host.ok("favor.search", {{"query", "seeded"}}).at("items")),
                      Ids{"seedtext"});
        }

        // Moves and reorders, in a folder and at the top level.
        host.ok("panel.move", {{"itemId", text_ids[1]}, {"targetFolderId", home}});
        host.ok("panel.reorder", {{"folderId", work}, {"orderedChildIds", {link, text_ids[0]}}});
        // Names only two of the top-level folders. In the legacy store the seeded one is left out,
        // and the check below expects the named ones in front.
        host.ok("panel.reorder", {{"folderId", "root"}, {"orderedChildIds", {home, work}}});
        tree = host.ok("favor.tree.get");
        EXPECT_EQ(favorite_ids(tree.at("childrenById").at(work)), (Ids{link, text_ids[0]}));
        const Ids home_children = favorite_ids(tree.at("childrenById").at(home));
        // Only the presence of the moved text is checked, not its place among the paths.
        EXPECT_EQ(std::ranges::count(home_children, text_ids[1]), 1);
        const Ids reordered = favorite_ids(tree.at("orderedRootItems"));
        ASSERT_GE(reordered.size(), 2u);
        EXPECT_EQ((Ids{reordered[0], reordered[1]}), (Ids{home, work}));

        // The panels.
        EXPECT_GE(host.ok("panel.catalog.get").at("panels").size(), 2u);
        EXPECT_EQ(host.ok("panel.layout.get").value("mode", ""), "multiRoot");
        const Json page = host.ok("panel.page.get", {{"favorId", work}});
        EXPECT_EQ(page.value("currentFavorId", ""), work) << page.dump();
        // The link and the first text; the second text has moved to Home.
        EXPECT_EQ(page.at("items").size(), 2u) << page.dump();

        // An edit checks the revision it was given.
        const Json detail = host.ok("favor.item.get", {{"id", link}});
        const Json updated =
            host.ok("favor.item.update", {{"id", link},
                                          {"expectedRevision", detail.at("revision")},
                                          {"linkTitle", "Example page"}});
        EXPECT_NE(updated.at("revision"), detail.at("revision"));
        // Sends the revision from before the accepted update again. The title read afterwards
        // shows that the refused write left nothing behind.
        const Json stale = host.rpc(
            "favor.item.update",
            {{"id", link}, {"expectedRevision", detail.at("revision")}, {"linkTitle", "lost"}});
        EXPECT_EQ(stale.at("error").value("code", ""), "WRITE_CONFLICT") << stale.dump();
        EXPECT_EQ(host.ok("favor.item.get", {{"id", link}}).value("title", ""), "Example page");

        // Deletes.
        host.ok("favor.item.delete", {{"id", text_ids[0]}});
        // The folder with its two paths and the moved text.
        EXPECT_EQ(host.ok("favor.batchDelete", {{"ids", {home}}}).value("count", 0), 4);
        // Ids that no longer exist are left out of the answer and do not turn it into an error.
        EXPECT_TRUE(host.ok("favor.item.getByIds", {{"ids", {text_ids[0], home}}}).empty());

        // SIGKILL cannot be handled, so the program gets no chance to save on exit. Its end is
        // awaited before a second host starts on the same data root.
        host.process().send_signal(SIGKILL);
        ASSERT_TRUE(host.process().exit_status(kHangGuard).has_value());
    }
    // What was answered survives a kill.
    FavoritesHost restarted(data);
    ASSERT_TRUE(restarted.ready());
    const Json tree = restarted.ok("favor.tree.get");
    // Of the three items created in Work, one text was deleted there and the other went with Home,
    // which leaves the link.
    EXPECT_EQ(favorite_ids(tree.at("childrenById").at(work)), Ids{link});
    EXPECT_EQ(restarted.ok("favor.item.get", {{"id", link}}).value("title", ""), "Example page");
    if (legacy()) {
        // Served in place: the documents hold the favorites (the seeded two, the folder and
        // the link), and the document tables were not converted.
        test::LegacyFile file(data / "userdata.db");
        const std::set<std::string> tables = database_tables(file);
        // Tables may have been added, but each one from before the first start must still be
        // there.
        EXPECT_TRUE(std::ranges::includes(tables, tables_before));
        const auto rows = file.query("SELECT Data FROM favor_item WHERE Id = ?1", {link});
        // Fatal, since the next line reads the row, which a failed or empty query would not have.
        ASSERT_TRUE(rows && rows->size() == 1u);
        EXPECT_NE(rows->at(0).at(0).value_or("").find("Example page"), std::string::npos);
        EXPECT_EQ(file.query("SELECT count(*) FROM favor_item")->at(0).at(0), "4");
    }
}

// Runs the whole scenario once per store, with Native or Legacy as the last part of the test's
// name.
INSTANTIATE_TEST_SUITE_P(Stores, HeadlessFavorites, ::testing::Values(false, true),
                         [](const auto& instance) { return instance.param ? "Legacy" : "Native"; });

}  // namespace
}  // namespace qm
