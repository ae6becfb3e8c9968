// The favorites cache never answers with a stale copy: writes through the host's connection,
// through the favorites operations and by another program on the same file are seen by the next
// read, on both editions of the store, and rows read inside a transaction that was rolled back
// are not kept.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "core/favorites/drag/drag_request.h"
#include "core/favorites/drag/favorite_drag_transaction.h"
#include "core/favorites/records/favorite_records_cache.h"
#include "core/favorites/service/favorite_drag.h"
#include "core/favorites/service/favorite_item_methods.h"
#include "core/favorites/service/favorite_tree.h"
#include "core/favorites/tree/favorites_revision.h"
#include "core/host/host_favorites_context.h"
#include "core/model/tables/favor_table.h"
#include "core/store/store_connection.h"
#include "core/store/store_execution.h"
#include "core/util/uuid.h"
#include "tests/core/favorites/drag/drag_test_host.h"
#include "tests/core/favorites/service/favorites_test_host.h"
#include "tests/core/model/tables/tables_test_support.h"
#include "tests/core/store/legacy_fixture.h"

namespace qm::test {
namespace {

using Ids = std::vector<std::string>;

// Runs each test against a native and a legacy store, since changes must be noticed in both.
// Parameterized by the edition, which GetParam() supplies.
class FavoriteRecordsCacheTest : public ::testing::TestWithParam<StoreEdition> {
protected:
    FavoritesHost favorites{GetParam()};
    // Refers into favorites, so it must be declared after it.
    HostCore& host = favorites.host;

    // Reads through the host's own cache and takes the store lock for the one call. A test that
    // already holds the lock asks the cache directly instead.
    FavoriteRecords read() {
        auto records =
            read_favorite_records(*host.store->lock(), favorites_context(host).records.get());
        EXPECT_TRUE(records.has_value()) << (records ? "" : display_core_error(records.error()));
        // On failure an empty list is returned, so the test reports the error and carries on
        // without a null pointer.
        return records.value_or(std::make_shared<const std::vector<FavorRecord>>());
    }

    Ids read_ids() {
        Ids ids;
        // Keeps the shared list alive while the loop walks over it.
        const FavoriteRecords records = read();
        for (const FavorRecord& record : *records) {
            ids.push_back(record.id);
        }
        // Sorted because these tests ask which rows are seen, not in what order.
        std::ranges::sort(ids);
        return ids;
    }
};

TEST_P(FavoriteRecordsCacheTest, TheKeptCopyServesUntilTheConnectionWrites) {
    favorites.insert(favorite("a", std::nullopt, true));
    const FavoriteRecords first = read();
    // Compares pointers, not contents: the second read must return the very same list. A fresh
    // read with equal rows would fail.
    EXPECT_EQ(read(), first) << "an unchanged store answers with the kept copy";

    favorites.insert(favorite("b", "a", false, 1'700'000'000'100));
    EXPECT_EQ(read_ids(), (Ids{"a", "b"}));

    FavorRecord renamed = favorites.read("b");
    renamed.name = "renamed";
    // Writes through the table function on the host's connection, past the favorites operations,
    // so the cache cannot count on them to tell it. The number of rows stays the same, so only a
    // check that notices updates can pass.
    ASSERT_TRUE(update_favor_item_row(*host.store->lock(), renamed).has_value());
    const FavoriteRecords after = read();
    const auto b = std::ranges::find(*after, std::string("b"), &FavorRecord::id);
    // Stops here if b is gone, as the next line would read past the end.
    ASSERT_NE(b, after->end());
    EXPECT_EQ(b->name, "renamed");
}

TEST_P(FavoriteRecordsCacheTest, AWriteByAnotherProgramIsSeenByTheNextRead) {
    favorites.insert(favorite("a", std::nullopt, true));
    EXPECT_EQ(read_ids(), (Ids{"a"}));

    // Each edition is written by its own means, on the same database file but not through the
    // host's connection. The cache gets no call and has to find the change in the store.
    if (GetParam() == StoreEdition::Legacy) {
        LegacyFile other(host.layout->database);
        ASSERT_TRUE(other.insert_row("favor_item", "x",
                                     legacy_favorite_text_document("x", "from outside", "text")));
    } else {
        auto other = open_store_connection(host.layout->database);
        ASSERT_TRUE(other.has_value()) << display_core_error(other.error());
        ASSERT_TRUE(insert_favor_item_row(*other, favorite("x", std::nullopt, true), -1));
    }
    EXPECT_EQ(read_ids(), (Ids{"a", "x"}));
    // Two reads in a row give the same pointer again, so a foreign write costs one reload and does
    // not turn the cache off.
    EXPECT_EQ(read(), read()) << "the new copy is kept again";
}

TEST_P(FavoriteRecordsCacheTest, RowsReadInsideARolledBackTransactionAreNotKept) {
    favorites.insert(favorite("a", std::nullopt, true));
    EXPECT_EQ(read_ids(), (Ids{"a"}));
    {
        // Declared before the transaction, so it is destroyed after it: the rollback at the end of
        // the block still runs under the lock.
        auto store = host.store->lock();
        auto transaction = begin_store_transaction(*store);
        ASSERT_TRUE(transaction.has_value());
        ASSERT_TRUE(insert_favor_item_row(*store, favorite("t", std::nullopt, true), -1));
        // Uses the cache with the lock already held; read() would lock a second time.
        auto inside = favorites_context(host).records->read(*store);
        ASSERT_TRUE(inside.has_value());
        // Two rows, the committed a and the uncommitted t.
        EXPECT_EQ((*inside)->size(), 2U) << "a read inside sees the transaction's own write";
    }  // released without a commit: rolled back
    // Had the list read inside been kept, t would still show here although the store never got it.
    EXPECT_EQ(read_ids(), (Ids{"a"}));
}

TEST_P(FavoriteRecordsCacheTest, TheTreeAndTheSearchSeeADeleteThroughTheOperations) {
    favorites.insert(favorite("a", std::nullopt, true));
    favorites.insert(favorite("gone", "a", false, 1'700'000'000'100));
    // Fills the cache while the item still exists. Without this the reads after the delete would
    // load fresh rows and prove nothing.
    ASSERT_TRUE(get_favor_tree(favorites_context(host)).has_value());
    // Shows that the search finds the item beforehand, so that its absence later is due to the
    // delete.
    ASSERT_NE(
        search_favor_items(favorites_context(host), Json{{"parentId", "a"}})->dump().find("gone"),
        std::string::npos);

    ASSERT_TRUE(delete_favor_item(favorites_context(host), Json{{"id", "gone"}}).has_value());

    // Tree and search are checked separately, as each builds its own answer and either could work
    // from old rows.
    auto tree = get_favor_tree(favorites_context(host));
    ASSERT_TRUE(tree.has_value()) << tree.error().message;
    EXPECT_EQ(tree->dump().find("gone"), std::string::npos);
    auto page = search_favor_items(favorites_context(host), Json{{"parentId", "a"}});
    ASSERT_TRUE(page.has_value());
    EXPECT_EQ(page->dump().find("gone"), std::string::npos);
}

// Runs the suite once per edition, with the edition in the name of each test.
INSTANTIATE_TEST_SUITE_P(Stores, FavoriteRecordsCacheTest,
                         ::testing::Values(StoreEdition::Native, StoreEdition::Legacy),
                         edition_name);

// After a drop the kept copy and its revision are what the store holds: the next tree has the
// moved item in its new folder and the revision a fresh read gives.
class FavoriteRecordsAfterDrag : public ::testing::Test, public DragHost {
protected:
    void SetUp() override {
        open_native_store();
        // A lists a1 as a child and a1 names A as its parent, so both sides of the link agree
        // before the drop.
        insert(favorite("A", std::nullopt, true, 1'700'000'000'000, {"a1"}));
        insert(favorite("B", std::nullopt, true, 1'700'000'000'001));
        insert(favorite("a1", "A", false, 1'700'000'000'002));
        write_roots({"A", "B"});
    }

    // The measure for the revisions below: reads the rows straight from the table, past the cache,
    // and computes the revision from them and the saved root order.
    std::string fresh_revision() {
        auto records = select_all_favor_items(*host.store->lock());
        EXPECT_TRUE(records.has_value());
        return compute_favorites_revision(records.value_or(std::vector<FavorRecord>{}),
                                          saved_roots())
            .value_or("");
    }
};

TEST_F(FavoriteRecordsAfterDrag, TheNextTreeHasTheDropAndItsRevision) {
    // The cache must hold a copy from before the drop; otherwise the next tree would simply load
    // the new state.
    ASSERT_TRUE(get_favor_tree(favorites_context(host)).has_value())
        << "fills the cache before the drop";
    auto dropped = drag({.items = {"a1"}, .source = "A", .target = "B", .placement = "into"});
    ASSERT_TRUE(dropped.has_value()) << dropped.error().message;

    auto tree = get_favor_tree(favorites_context(host));
    ASSERT_TRUE(tree.has_value()) << tree.error().message;
    // The same revision comes back by three ways: in the tree, in the drop's own reply and from a
    // separate query. If one differed, a client that sends it back as the expected revision would
    // be working from a state that is not the stored one.
    EXPECT_EQ((*tree)["dragRevision"], fresh_revision());
    EXPECT_EQ((*dropped)["revision"], fresh_revision());
    EXPECT_EQ(revision(), fresh_revision());

    // The undo is found by the id that the drop returned, and it has to bring the cache up to date
    // just as the drop did.
    auto undone =
        undo_favorite_drag(favorites_context(host), Json{{"undoId", (*dropped)["undoId"]}});
    ASSERT_TRUE(undone.has_value()) << undone.error().message;
    EXPECT_EQ(revision(), fresh_revision());
    // Looks in A, the folder a1 was dragged out of, since a correct revision alone does not show
    // where the item is.
    auto page = search_favor_items(favorites_context(host), Json{{"parentId", "A"}});
    ASSERT_TRUE(page.has_value());
    EXPECT_NE(page->dump().find("a1"), std::string::npos) << "the undo is seen";
}
// Every kind of drop patches the kept copy, its revision items and its revision instead of
// reading and hashing everything again: after each one they must equal what a fresh full read
// computes, in the store's order of rows. The items of A, and the folders D and E, are made in
// one instant and stored out of id order, so that only the store's order of rows separates them (D
// and E also share a name, which leaves their top-level order to the store as well).
class FavoriteRecordsAfterEveryDrop : public FavoriteRecordsCacheTest {
protected:
    // Base time for the rows. The offsets make some rows differ in time and leave others equal on
    // purpose.
    static constexpr std::int64_t kInstant = 1'700'000'000'000;

    void SetUp() override {
        favorites.insert(favorite("A", std::nullopt, true, kInstant));
        favorites.insert(favorite("B", std::nullopt, true, kInstant + 1));
        // One record is stored twice under two ids, E first and then D. Time and name are equal,
        // so sorting by id would give D, E and the order of storing E, D.
        FavorRecord d = favorite("E", std::nullopt, true, kInstant + 2);
        d.name = "same";
        favorites.insert(d);
        d.id = "D";
        favorites.insert(d);
        // A folder inside B, so that a drop can also go to a nested target.
        favorites.insert(favorite("N", "B", true, kInstant + 3));
        // One batch, as an import stores them: a native store appends them to A's list as
        // rows of their own, which a rewrite of A's list takes in.
        std::vector<FavorRecord> items;
        // Four items with the same time in an order that is not alphabetical. A patched copy that
        // sorted them by id would give a, c, m, x and differ from the store.
        for (const char* id : {"m", "c", "x", "a"}) {
            items.push_back(favorite(id, "A", false, kInstant + 4));
        }
        ASSERT_TRUE(insert_favor_items(*host.store->lock(), items, -1).has_value());
        favorites.insert(favorite("b", "B", false, kInstant + 4));
        Json config = Json::object();
        // Only B has a saved place. A, D and E are roots too, so their order has to be worked out.
        config["RootChildren"] = Ids{"B"};
        // The stream is a temporary and closes at the end of the statement, so the whole file is
        // written before anything reads it.
        std::ofstream(favor_config_file(*host.layout)) << dump_json_compact(config);
    }

    // Completes a drop with what changes from call to call: the revision it is based on and an
    // operation id of its own. Must be called just before the drop, since an earlier drop makes an
    // older revision out of date.
    Json params(const Json& drop) {
        Json params = drop;
        auto revision = read_favorite_drag_revision(favorites_context(host));
        EXPECT_TRUE(revision.has_value()) << (revision ? "" : revision.error().message);
        params["expectedRevision"] = revision.value_or("");
        params["operationId"] = new_uuid_hex();
        return params;
    }

    // The kept copy, its revision items and the revision against a fresh read of everything.
    void expect_fresh(const std::string& step, const std::optional<Json>& result = std::nullopt) {
        // Adds the step to the messages of the checks below, which many steps share.
        SCOPED_TRACE(step);
        // Held for the whole comparison, so that no write through the host's connection falls
        // between the kept copy and the fresh read. The caller must therefore have released the
        // lock.
        auto store = host.store->lock();
        auto kept = favorites_context(host).records->read(*store);
        ASSERT_TRUE(kept.has_value());
        auto fresh = select_all_favor_items(*store);
        ASSERT_TRUE(fresh.has_value());
        const auto ids_of = [](const std::vector<FavorRecord>& records) {
            Ids ids;
            for (const FavorRecord& record : records) {
                ids.push_back(record.id);
            }
            return ids;
        };
        // The ids are compared on their own first, because a failure then prints the two orders;
        // the comparison of whole records only says that they differ.
        EXPECT_EQ(ids_of(**kept), ids_of(*fresh)) << "the store's order of rows";
        EXPECT_TRUE(**kept == *fresh) << "the records as stored";

        // The revision depends on the saved root order as well as on the rows, so the list is
        // loaded from the configuration file anew at each step.
        auto roots = load_favor_config(favor_config_file(*host.layout));
        ASSERT_TRUE(roots.has_value());
        const std::string expected =
            compute_favorites_revision(*fresh, roots->root_children).value_or("");
        // Asks for the revision in two ways, from the cache itself and from its kept revision
        // items. Both are patched state and could drift apart from the rows, or from each other.
        EXPECT_EQ(favorites_context(host).records->revision(*kept, roots->root_children), expected);
        auto items = favorites_context(host).records->revision_items(*kept);
        ASSERT_TRUE(items.has_value());
        EXPECT_EQ((*items)->revision(roots->root_children), expected);
        // Only steps that return a result have a revision to compare; the first read and the
        // failed drop pass none.
        if (result) {
            EXPECT_EQ((*result)["revision"], expected);
        }
    }

    // One full round: complete the request, apply it, compare everything. The steps build on each
    // other, so an error left in the kept copy would be carried into the next drop.
    void drop(const std::string& step, const Json& drop) {
        auto result = apply_favorite_drag(favorites_context(host), params(drop));
        ASSERT_TRUE(result.has_value()) << step << ": " << result.error().message;
        expect_fresh(step, *result);
    }
};

// Builds the part of a drop request that stays the same from run to run. A null source or target
// stands for the top level, and a null anchor goes with "into", which needs no neighbour.
Json move(const Ids& items, const Json& source, const Json& target, const Json& anchor,
          const std::string& placement, bool copy = false) {
    return Json{{"sourceKind", "favorite"},
                {"sourceParentId", source},
                {"itemIds", items},
                {"targetParentId", target},
                {"anchorId", anchor},
                {"placement", placement},
                {"copy", copy}};
}

TEST_P(FavoriteRecordsAfterEveryDrop, TheKeptCopyAndRevisionEqualAFreshRead) {
    // Loads the cache first, so that the drops find a kept copy to patch.
    expect_fresh("the first read");
    // Takes c and a out of A and puts them after b in B, in the order given and not the stored
    // one. A keeps m and x.
    drop("a move between folders", move({"c", "a"}, "A", "B", "b", "after"));
    drop("a reorder within a folder", move({"x"}, "A", "A", "m", "before"));
    // D and E are not in the saved root list, so this drop has to change the saved order and not
    // only rows.
    drop("a top-level reorder", move({"E"}, nullptr, nullptr, "D", "before"));
    drop("a move into a nested folder", move({"m"}, "A", "N", nullptr, "into"));
    // The anchor is the moved item itself. The drop must succeed, and the revision must stay right
    // though nothing moves.
    drop("a drop that changes nothing", move({"x"}, "A", "A", "x", "before"));
    // Unlike the moves so far, a copy adds rows, so the kept list must grow and have them in the
    // store's order.
    drop("a copy, which makes rows", move({"N"}, "B", "A", nullptr, "into", true));

    // Parsed by hand, so that the drop can be run one level lower with a commit step of the test's
    // choosing.
    auto request = read_drag_request(params(move({"b"}, "B", "A", nullptr, "into")));
    ASSERT_TRUE(request.has_value()) << request.error();
    // Stands in for the commit and returns an error without committing, so the transaction is
    // rolled back after the drop has done its writes.
    const StoreCommit failing = [](StoreTransaction&) -> StoreResult<void> {
        return std::unexpected(store_message_error("disk full"));
    };
    {
        // The block releases the lock before expect_fresh takes it again.
        auto store = host.store->lock();
        // The cache is handed in, so this drop could patch it. After the failure it must match the
        // store as it was before.
        auto failed = run_favorite_drag(*store, *host.layout, *request, failing,
                                        favorites_context(host).records.get());
        ASSERT_FALSE(failed.has_value());
    }
    expect_fresh("a failed drop, rolled back");

    // The same move as the failed one. It works only if b is still in B and the revision is the
    // one from before the failure.
    drop("the move again", move({"b"}, "B", "A", nullptr, "into"));
    // a has been in B since the first step, hence the source. Not run through drop(), because the
    // undo needs the undoId from the result.
    auto last =
        apply_favorite_drag(favorites_context(host), params(move({"a"}, "B", "A", "x", "after")));
    ASSERT_TRUE(last.has_value()) << last.error().message;
    auto undone = undo_favorite_drag(favorites_context(host), Json{{"undoId", (*last)["undoId"]}});
    ASSERT_TRUE(undone.has_value()) << undone.error().message;
    // The undo returns a revision too, and it must match the rows it has restored.
    expect_fresh("an undo", *undone);
}

// GoogleTest treats this as a suite of its own in spite of the shared base, so it needs its own
// instantiation. The tests of the base are not run again.
INSTANTIATE_TEST_SUITE_P(Stores, FavoriteRecordsAfterEveryDrop,
                         ::testing::Values(StoreEdition::Native, StoreEdition::Legacy),
                         edition_name);


}  // namespace
}  // namespace qm::test
