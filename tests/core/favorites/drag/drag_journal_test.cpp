/*
 * Exercises the journal that keeps the top-level order in FavorConfig.json in step with the store
 * when a drag is cut short. The journal holds an operation id with the order before and after;
 * recovery looks for that operation's receipt in the store and settles on one of the two orders.
 * Other tests make the commit itself fail, and the last one follows the picture copies a drag
 * makes, which live or die with their guard.
 */
#include "core/favorites/drag/drag_journal.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/config/config_writers.h"
#include "core/config/files/global_config_set.h"
#include "core/favorites/drag/drag_commit.h"
#include "core/favorites/drag/drag_files.h"
#include "core/favorites/drag/drag_state.h"
#include "core/store/store_connection.h"
#include "tests/support/temp_folder.h"

namespace qm {
namespace {

using Ids = std::vector<std::string>;

// Each test gets a new fixture, so a new folder, store and configuration. The connection is
// optional because opening it can fail; SetUp fills it before a test body runs.
class DragJournal : public ::testing::Test {
protected:
    test::TempFolder folder;
    DataLayout layout = make_data_layout(folder / "data");
    std::optional<StoreConnection> store;

    void SetUp() override {
        std::filesystem::create_directories(layout.configs);
        auto opened = open_store_connection(layout.database);
        ASSERT_TRUE(opened.has_value());
        store.emplace(std::move(*opened));
    }
    std::filesystem::path journal() const { return favorite_drag_journal_file(layout.root); }
    std::filesystem::path config() const { return favor_config_file(layout); }
    void write_journal(const std::string& text) const { test::write_test_file(journal(), text); }
    // Plays the part of a committed drag: recovery takes a saved receipt with the journal's
    // operation id as proof of the commit. The state starts empty here and is not loaded first.
    void commit_receipt(const std::string& operation_id) {
        DragState state;
        push_drag_receipt(state, operation_id, "hash", Json::object());
        ASSERT_TRUE(save_drag_state(*store, state).has_value());
    }
    void write_roots(const Ids& roots) {
        FavorSettings settings;
        // A marker: recovery rewrites the order in this file, and the first test checks that 20.0
        // is still there afterwards.
        settings.font_size = 20.0;
        settings.root_children = roots;
        ASSERT_TRUE(save_favor_config(config(), settings).has_value());
    }
    Ids roots() const { return load_favor_config(config()).value().root_children; }
};

TEST_F(DragJournal, RecoveryMakesFavorConfigAgreeWithTheStore) {
    struct Case {
        Ids file;
        bool committed;
        Ids expected;
    };
    // The receipt alone decides, whichever order the file holds. In the first row the file still
    // has a, b but the operation is committed, so recovery moves it forward to b, a; in the last
    // row the file already has b, a without a commit, so it goes back to a, b.
    const Case cases[] = {
        {{"a", "b"}, true, {"b", "a"}},
        {{"a", "b"}, false, {"a", "b"}},
        {{"b", "a"}, true, {"b", "a"}},
        {{"b", "a"}, false, {"a", "b"}},
    };
    int round = 0;
    for (const Case& c : cases) {
        // A new id for each round, since receipts of earlier rounds may still be in the store and
        // would make an uncommitted case look committed.
        const std::string id = "op" + std::to_string(round++);
        if (c.committed) {
            commit_receipt(id);
        }
        write_roots(c.file);
        // The unknown key "extra" and the changed key order are deliberate input: neither may
        // count as damage.
        write_journal(R"({"before":["a","b"],"extra":1,"operation_id":")" + id +
                      R"(","after":["b","a"]})");
        FavorSettings settings;
        auto recovered = recover_favorite_drag_journal(*store, layout, settings);
        ASSERT_TRUE(recovered.has_value()) << recovered.error();
        EXPECT_EQ(roots(), c.expected) << id;
        // Recovery also hands the settings back through its last argument, so the caller's copy
        // must agree with the file.
        EXPECT_EQ(settings.root_children, c.expected) << id;
        EXPECT_EQ(settings.font_size, 20.0) << "the other options stay";
        EXPECT_FALSE(std::filesystem::exists(journal())) << id;
    }
}

TEST_F(DragJournal, AThirdOrderOrADamagedJournalIsRefusedAndKept) {
    write_roots({"a", "b"});
    // The first journal is readable, but the file's a, b is neither its "before" (b, a) nor its
    // "after" (a, c), so choosing one would overwrite somebody else's order. The second lacks
    // "after", and the third has text behind the closing brace.
    const std::pair<std::string, std::string> cases[] = {
        {R"({"operation_id":"x","before":["b","a"],"after":["a","c"]})",
         root_order_changed_after_drag_text() + journal_way_out_text()},
        {R"({"operation_id":"x","before":[]})",
         "The favorites drag recovery record is damaged and was kept: "},
        {R"({"operation_id":"x","before":[],"after":[]} x)",
         "The favorites drag recovery record is damaged and was kept: "},
    };
    for (const auto& [text, message] : cases) {
        write_journal(text);
        FavorSettings settings;
        auto refused = recover_favorite_drag_journal(*store, layout, settings);
        ASSERT_FALSE(refused.has_value()) << text;
        // Compared as a prefix, because the damage message goes on after its colon.
        EXPECT_TRUE(refused.error().starts_with(message)) << refused.error();
        // The journal must survive byte for byte, as it is the only record of the interrupted
        // drag.
        EXPECT_EQ(test::read_test_file(journal()), text);
        EXPECT_EQ(roots(), (Ids{"a", "b"}));
    }
}

TEST_F(DragJournal, EmptyOrdersWithoutAFileCreateNoFileAndACommittedOneCreatesIt) {
    // No receipt exists for "none", so the order to restore is the empty one. A missing file
    // already means that, and recovery must not create one just to say so.
    write_journal(R"({"operation_id":"none","before":[],"after":[]})");
    FavorSettings settings;
    ASSERT_TRUE(recover_favorite_drag_journal(*store, layout, settings).has_value());
    EXPECT_FALSE(std::filesystem::exists(config()));
    EXPECT_FALSE(std::filesystem::exists(journal()));

    // Now the receipt exists and "after" is not empty, so the file has to be created, with default
    // values for the options the journal doesn't carry.
    commit_receipt("made");
    write_journal(R"({"operation_id":"made","before":[],"after":["a"]})");
    ASSERT_TRUE(recover_favorite_drag_journal(*store, layout, settings).has_value());
    EXPECT_EQ(roots(), Ids{"a"});
    EXPECT_TRUE(load_favor_config(config()).value().show_tooltip_for_node) << "defaults";

    // No journal: nothing is touched.
    settings.root_children = {"untouched"};
    ASSERT_TRUE(recover_favorite_drag_journal(*store, layout, settings).has_value());
    EXPECT_EQ(settings.root_children, Ids{"untouched"});
}

TEST_F(DragJournal, AFailedCommitPutsTheOldOrderBackUnlessAnotherProgramChangedIt) {
    // Takes the place of the store's own commit and reports an error, which lets the test reach
    // the path that undoes the configuration change.
    const StoreCommit failing = [](StoreTransaction&) -> StoreResult<void> {
        return std::unexpected(store_message_error("disk full"));
    };
    FavorSettings start;
    start.root_children = {"a", "b"};
    FavorSettings next = start;
    next.root_children = {"b", "a"};
    write_roots(start.root_children);

    // The commit takes the transaction by move, so every attempt below begins a new one.
    auto transaction = begin_store_transaction(*store);
    ASSERT_TRUE(transaction.has_value());
    auto failed = commit_favorite_drag(std::move(*transaction), layout, start, next, "op", failing);
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error(), "disk full");
    EXPECT_EQ(roots(), (Ids{"a", "b"}));
    EXPECT_FALSE(std::filesystem::exists(journal()));

    // Writes a third order while the commit is running and then fails. The file now holds c, which
    // is neither the a, b to restore nor the b, a of the drag, so putting the old order back would
    // destroy the other change.
    const StoreCommit meddling = [&](StoreTransaction&) -> StoreResult<void> {
        FavorSettings third;
        third.root_children = {"c"};
        (void)save_favor_config(config(), third);
        return std::unexpected(store_message_error("disk full"));
    };
    transaction = begin_store_transaction(*store);
    ASSERT_TRUE(transaction.has_value());
    failed = commit_favorite_drag(std::move(*transaction), layout, start, next, "op", meddling);
    ASSERT_FALSE(failed.has_value());
    // Both failures are reported, the store's first, and the journal stays because the order could
    // not be restored.
    EXPECT_EQ(failed.error(),
              "disk full; the top-level order waits to be restored: Another program changed the "
              "top level after the failed commit; the recovery record is kept.");
    EXPECT_TRUE(std::filesystem::exists(journal()));

    // An order edited since the operation read it stops the commit before anything is written.
    std::filesystem::remove(journal());
    // The operation started from a, b but the file now says z. The journal kept by the previous
    // attempt was removed first, so the last check can tell that this attempt leaves none.
    write_roots({"z"});
    transaction = begin_store_transaction(*store);
    ASSERT_TRUE(transaction.has_value());
    failed = commit_favorite_drag(std::move(*transaction), layout, start, next, "op");
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error(), drag_write_conflict_text());
    EXPECT_FALSE(std::filesystem::exists(journal()));
}

TEST_F(DragJournal, CopiedFilesGetNewNamesAndGoAgainWhenTheDragFails) {
    // The suffix keeps its case, and "img" stands in when there is none; a leading dot alone
    // doesn't start one. Twelve characters still pass, thirteen don't.
    EXPECT_EQ(drag_copy_extension("/p/photo.PNG"), "PNG");
    EXPECT_EQ(drag_copy_extension("/p/photo"), "img");
    EXPECT_EQ(drag_copy_extension("/p/.hidden"), "img");
    EXPECT_EQ(drag_copy_extension("/p/a.abcdefghijklm"), "img");
    EXPECT_EQ(drag_copy_extension("/p/a.abcdefghijkl"), "abcdefghijkl");

    const std::filesystem::path source = folder / "some image.png";
    test::write_test_file(source, "png bytes");
    std::vector<std::string> made;
    {
        // The inner block matters: the guard's destructor runs at its end, and the loop after it
        // looks for the files that should be gone.
        DragFileGuard guard;
        auto first = copy_favorite_image_file(source.string(), guard, layout.images);
        // The same picture given as a file URL, with the space as %20. It must decode to the same
        // path and still yield a copy under another name.
        auto second = copy_favorite_image_file(
            "file://" + std::string(folder.path().string()) + "/some%20image.png", guard,
            layout.images);
        ASSERT_TRUE(first.has_value()) << first.error();
        ASSERT_TRUE(second.has_value()) << second.error();
        EXPECT_NE(*first, *second);
        for (const std::string& path : {*first, *second}) {
            const std::string name = std::filesystem::path(path).filename().string();
            EXPECT_TRUE(name.starts_with("drag-copy-") && name.ends_with(".png")) << name;
            // Ten characters of "drag-copy-", 32 of the unique part and four of ".png" make 46.
            EXPECT_EQ(name.size(), 10U + 32U + 4U);
            EXPECT_EQ(test::read_test_file(path), "png bytes");
            made.push_back(path);
        }
        EXPECT_EQ(copy_favorite_image_file("file://other-host/x.png", guard, layout.images).error(),
                  "The favorite's picture path is not valid.");
        EXPECT_EQ(copy_favorite_image_file("/no/such.png", guard, layout.images).error(),
                  "The copy's picture is not available: /no/such.png");
    }
    for (const std::string& path : made) {
        EXPECT_FALSE(std::filesystem::exists(path)) << "an uncommitted guard removes " << path;
    }

    // The record names the same picture twice, once as its image path and once inside the rich
    // text. Each mention gets a copy of its own, in that order, hence two files in the guard.
    DragFileGuard kept;
    FavorRecord record;
    record.image_path = source.string();
    record.qq_rich_text = "<QQRichEditFormat><EditElement type=\"1\" filepath=\"" +
                          source.string() + "\" shortcut=\"\"></EditElement></QQRichEditFormat>";
    ASSERT_TRUE(copy_favorite_payload_files(record, kept, layout.images).has_value());
    // After this the guard no longer removes the copies when it goes out of scope.
    kept.commit();
    ASSERT_EQ(kept.files().size(), 2U);
    EXPECT_EQ(*record.image_path, kept.files()[0].string());
    EXPECT_NE(record.qq_rich_text->find(kept.files()[1].string()), std::string::npos)
        << *record.qq_rich_text;
    // The old path must be replaced in the rich text; a leftover would still point at the source's
    // file.
    EXPECT_EQ(record.qq_rich_text->find(source.string()), std::string::npos);
}

}  // namespace
}  // namespace qm
