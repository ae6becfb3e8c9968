/*
 * Checks a move and its undo on a store in the legacy format, where a favorite's parent and
 * children live inside a JSON document. The rows are seeded through the fixture, the same file is
 * then opened as the host's store, and the results are read back from the documents with SQL
 * instead of through the host's own record functions.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/favorites/service/favorite_drag.h"
#include "core/host/host_favorites_context.h"
#include "core/store/legacy_cache.h"
#include "tests/core/favorites/drag/drag_test_host.h"
#include "tests/core/store/legacy_fixture.h"
#include "tests/support/favorites_test_context.h"

namespace qm {
namespace {

using test::Ids;
using test::LegacyFile;

// For an array, json_each gives the element's index as its key, so ordering by it keeps the stored
// order. A failed query reads as an empty list, and an SQL null as the text "NULL".
Ids children_in_document(LegacyFile& legacy, const std::string& id) {
    auto rows = legacy.query(
        "SELECT j.value FROM favor_item f, json_each(json_extract(f.Data, '$.Children')) j "
        "WHERE f.Id=?1 ORDER BY j.key",
        {id});
    Ids children;
    for (const auto& row : rows.value_or(std::vector<test::FixtureRow>{})) {
        children.push_back(row.front().value_or("NULL"));
    }
    return children;
}

TEST(FavoriteDragLegacy, AMoveAndItsUndoAreWrittenInPlaceIntoTheOlderEditionsDocuments) {
    test::DragHost drag;
    // The folder has to exist before the fixture can create the database file in it.
    std::filesystem::create_directories(drag.host.layout->root);
    LegacyFile legacy = LegacyFile::create(drag.host.layout->database, {});
    legacy.insert_row("favor_item", "A", test::legacy_favorite_folder_document("A", "A", {"a"}),
                      "t1");
    legacy.insert_row("favor_item", "B", test::legacy_favorite_folder_document("B", "B", {}), "t2");
    legacy.insert_row("favor_item", "a", test::legacy_favorite_text_document("a", "a", "text", "A"),
                      "t3");
    // Takes the place of open_native_store: the legacy check makes sure the test runs on the
    // intended format, and the bridge is prepared before the connection moves into the host.
    auto opened = open_store_connection(drag.host.layout->database);
    ASSERT_TRUE(opened.has_value());
    ASSERT_TRUE(opened->is_legacy());
    ASSERT_TRUE(prepare_legacy_bridge(*opened).has_value());
    drag.host.store = std::make_shared<Guarded<StoreConnection>>(std::move(*opened));
    test::install_favorites_test_context(drag.host);

    auto moved = drag.drag({.items = {"a"}, .source = "A", .target = "B"});
    ASSERT_TRUE(moved.has_value()) << moved.error().message;
    EXPECT_EQ(children_in_document(legacy, "A"), Ids{});
    EXPECT_EQ(children_in_document(legacy, "B"), Ids{"a"});
    EXPECT_EQ(legacy.value("SELECT json_extract(Data, '$.ParentId') FROM favor_item WHERE Id='a'"),
              "B");

    // No expectedRevision is sent, so the undo is not tied to a revision.
    auto undone =
        undo_favorite_drag(favorites_context(drag.host), Json{{"undoId", (*moved)["undoId"]}});
    ASSERT_TRUE(undone.has_value()) << undone.error().message;
    EXPECT_EQ(children_in_document(legacy, "A"), Ids{"a"});
    EXPECT_EQ(children_in_document(legacy, "B"), Ids{});
    EXPECT_EQ(legacy.value("SELECT json_extract(Data, '$.ParentId') FROM favor_item WHERE Id='a'"),
              "A");
    // Still the three seeded rows: the move and the undo changed documents and added no row.
    EXPECT_EQ(legacy.count("SELECT count(*) FROM favor_item"), 3);
}

}  // namespace
}  // namespace qm
