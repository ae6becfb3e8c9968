/*
 * Pins the favorites revision, a SHA-256 over a compact JSON document made of the records and the
 * root order. Two fixed digests tie down the exact bytes of that document, and the other tests
 * compare revisions with each other to show which differences count. The order of the records does
 * not, since they are keyed by id in byte order; the order of the roots does.
 */
#include "core/favorites/tree/favorites_revision.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/core/model/tables/tables_test_support.h"

namespace qm {
namespace {

using Ids = std::vector<std::string>;
using test::favorite;

std::string revision(const std::vector<FavorRecord>& records, const Ids& roots) {
    auto computed = compute_favorites_revision(records, roots);
    // error() is evaluated only when the check fails, as the macro skips the streamed part on
    // success. A failure is recorded here, so the empty string returned after it cannot make a
    // later comparison hide it.
    EXPECT_TRUE(computed.has_value()) << computed.error();
    return computed.value_or("");
}

// A folder f holding the item a (which the older edition's store gave a storage revision) and a
// root order naming f and an id without a record.
std::vector<FavorRecord> small_tree() {
    FavorRecord item = favorite("a", "f", false, 1'700'000'000'500);
    item.storage_revision = "3-x";
    // The tests change these by index: 0 is the folder, 1 the item.
    return {favorite("f", std::nullopt, true, 1'700'000'000'000, {"a"}), item};
}

TEST(FavoritesRevision, IsTheSha256OfTheCompactDocument) {
    // sha256 of {"schema":1,"items":{},"roots":[]} (34 bytes).
    EXPECT_EQ(revision({}, {}), "69e88190d7ced95def54e0c24be0a09be42821ca5600f78a6b495cab738128db");
    // Worked out by hand from
    // {"schema":1,"items":{"a":{"record":{..."subIndex":0,"icon":"","executeParam":""},
    //  "storageRevision":"3-x"},"f":{"record":{...},"storageRevision":null}},"roots":["f","gone"]}
    EXPECT_EQ(revision(small_tree(), {"f", "gone"}),
              "01ad6c70b623bd591c33a4ecb2a8e9ceb8a42a23c81e43adfa2880b6b0c0961c");
}

TEST(FavoritesRevision, RecordOrderDoesNotMatterButEveryStateChangeDoes) {
    const std::vector<FavorRecord> tree = small_tree();
    const std::string base = revision(tree, {"f", "gone"});
    EXPECT_EQ(revision({tree[1], tree[0]}, {"f", "gone"}), base);

    std::vector<FavorRecord> later = tree;
    later[1].update_time = from_unix_millis(1'700'000'009'000);
    std::vector<FavorRecord> relisted = tree;
    relisted[0].children.push_back("a");
    std::vector<FavorRecord> rerevised = tree;
    rerevised[1].storage_revision = "4-y";
    std::vector<FavorRecord> unrevised = tree;
    unrevised[1].storage_revision.reset();
    // Each entry differs from the base in one respect. Roots count by order and by content, even
    // an id without a record, and clearing a storage revision changes the result just as replacing
    // it does.
    for (const auto& [changed, roots] : std::vector<std::pair<std::vector<FavorRecord>, Ids>>{
             {tree, {"gone", "f"}},
             {tree, {"f", "gone", "other"}},
             {tree, {"f"}},
             {later, {"f", "gone"}},
             {relisted, {"f", "gone"}},
             {rerevised, {"f", "gone"}},
             {unrevised, {"f", "gone"}},
         }) {
        EXPECT_NE(revision(changed, roots), base);
    }
}

TEST(FavoritesRevision, IdsSortByBytesAndTheLastRecordOfAnIdStands) {
    const FavorRecord first = favorite("x", std::nullopt, false, 1'000);
    const FavorRecord second = favorite("x", std::nullopt, false, 2'000);
    EXPECT_EQ(revision({first, second}, {}), revision({second}, {}));
    EXPECT_NE(revision({first, second}, {}), revision({first}, {}));

    const std::vector<FavorRecord> ids{favorite("b", std::nullopt, false),
                                       favorite("ab", std::nullopt, false),
                                       favorite("B", std::nullopt, false),
                                       favorite("a", std::nullopt, false)};
    // The second list is already in byte order: B (0x42), a (0x61), ab, which follows its own
    // prefix, and b (0x62).
    EXPECT_EQ(revision(ids, {}), revision({ids[2], ids[3], ids[1], ids[0]}, {}));
}

}  // namespace
}  // namespace qm
